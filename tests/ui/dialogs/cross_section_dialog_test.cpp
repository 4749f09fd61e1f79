/*
 * Checks that the depth promised by the new cross section dialog is the depth of the slab that
 * gets built. Indices, the kind of direction and the repeat count are set in the widgets, and the
 * labels computed from them are read back. The dialog is then accepted, which validates the
 * fields, and saveParameters writes the choice into the CrossSectionParameters it was opened on.
 * One test goes a step further and builds a TCrossSection from those parameters to compare its
 * depth with the label. Others cover refused input and plane normals that have no repeat.
 */
#include "dialog_test_support.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <memory>
#include <string>

#include "../../model/crystal/test_crystal_builder.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/create_new_cross_section_dialog.h"

namespace {

// What the crystal window proposes for a cubic crystal of a = 4 A.
struct CubicSection {
    // The parameters point at the crystal beside them, so a copy of this struct would still refer
    // to the original's crystal. The angles here are in radians, whereas newTestCrystal below is
    // given degrees.
    CubicSection()
    {
        setTestCell(crystal, 4, 4, 4, M_PI / 2, M_PI / 2, M_PI / 2);
        parameters.crystal = &crystal;
        parameters.integralDepth = parameters.repeatDistance = 4.0f;
    }
    TCrystal crystal;
    CrossSectionParameters parameters;
};

QString label(const QDialog& d, const char* name)
{
    return child<QLabel>(&d, name)->text();
}

} // namespace

using CrossSectionDialogTest = DialogTest;

TEST_F(CrossSectionDialogTest, LabelsFollowTheZoneAxisAndN)
{
    CubicSection s;
    // The length uses 0.5 although the box shows 0: 4 * sqrt(0.25 + 1) = 4.47, where a truncated
    // index would give 4.00.
    s.parameters.zoneAxisH = 0.5; // shown truncated, measured as given
    TCreateNewCrossSectionDialog dialog(&s.parameters, nullptr);
    EXPECT_EQ(child<QLineEdit>(&dialog, "zoneAxisH")->text(), "0");
    EXPECT_EQ(label(dialog, "zoneAxisDepth"), "4.47");
    EXPECT_EQ(child<QLineEdit>(&dialog, "width")->text(), "50");

    child<QLineEdit>(&dialog, "zoneAxisH")->setText("1");
    child<QLineEdit>(&dialog, "zoneAxisK")->setText("1");
    child<QLineEdit>(&dialog, "zoneAxisL")->setText("0");
    // [1 1 0] in a cube of 4 is 4 * sqrt(2) = 5.657 long.
    EXPECT_EQ(label(dialog, "zoneAxisDepth"), "5.66");
    child<QLineEdit>(&dialog, "timesRepeatDistance")->setText("3");
    // The count multiplies the unrounded length: 3 * 5.65685 = 16.97, while three times the
    // displayed 5.66 would read 16.98.
    EXPECT_EQ(label(dialog, "integralDepth"), "16.97");

    child<QLineEdit>(&dialog, "zoneAxisH")->setText("0");
    // [0 1 0] is 4 long, and the count of 3 still applies.
    EXPECT_EQ(label(dialog, "integralDepth"), "12.00");
    // Three zeros, or n <= 0, leave both labels.
    child<QLineEdit>(&dialog, "zoneAxisK")->setText("0");
    child<QLineEdit>(&dialog, "timesRepeatDistance")->setText("-2");
    // These are the values of [0 1 0] with n = 3, kept from the last valid input.
    EXPECT_EQ(label(dialog, "zoneAxisDepth"), "4.00");
    EXPECT_EQ(label(dialog, "integralDepth"), "12.00");
}

TEST_F(CrossSectionDialogTest, SaveStoresTheDepthOfTheChoice)
{
    CubicSection s;
    TCreateNewCrossSectionDialog dialog(&s.parameters, nullptr);
    child<QGroupBox>(&dialog, "useFixedDepth")->setChecked(true);
    child<QLineEdit>(&dialog, "timesRepeatDistance")->setText("2");
    // Two repeats of 4. Switching to hkl further down does not change this, since the normal of a
    // cubic (0 0 1) is [0 0 1].
    EXPECT_EQ(label(dialog, "integralDepth"), "8.00");
    child<QRadioButton>(&dialog, "specifiedDepthButton")->setChecked(true);
    EXPECT_FALSE(child<QRadioButton>(&dialog, "integralDepthButton")->isChecked());
    child<QLineEdit>(&dialog, "specifiedDepth")->setText("12.5");
    child<QRadioButton>(&dialog, "viewDirectionHKL")->setChecked(true);
    dialog.show();
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Saving is a separate call after acceptance. The specified 12.5 becomes the depth, while the
    // integral depth of 8 and its count are stored as well although that choice is off.
    dialog.saveParameters();
    const CrossSectionParameters& p = s.parameters;
    EXPECT_TRUE(p.useFixedDepth);
    EXPECT_FALSE(p.integralDepthButton);
    EXPECT_FLOAT_EQ(p.depth, 12.5f);
    EXPECT_FLOAT_EQ(p.integralDepth, 8.0f);
    EXPECT_EQ(p.timesRepeatDistance, 2);
    EXPECT_TRUE(p.viewDirectionHKL);
}

TEST_F(CrossSectionDialogTest, SlabsWithoutExtentOrDirectionAreRefused)
{
    CubicSection s;
    TCreateNewCrossSectionDialog dialog(&s.parameters, nullptr);
    dialog.show();
    // fixedDepth turns the depth group on for the two rows whose field belongs to it. Clearing
    // zoneAxisL is enough to lose the direction, because the other two indices are 0 here.
    const struct {
        const char* field;
        const char* text;
        bool fixedDepth;
    } refused[] = {{"zoneAxisL", "0", false},
                   {"width", "0", false},
                   {"height", "-3", false},
                   {"timesRepeatDistance", "0", true},
                   {"specifiedDepth", "abc", true}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.field);
        child<QGroupBox>(&dialog, "useFixedDepth")->setChecked(r.fixedDepth);
        (QString(r.field) == "specifiedDepth" ? child<QRadioButton>(&dialog, "specifiedDepthButton")
                                              : child<QRadioButton>(&dialog, "integralDepthButton"))
            ->setChecked(true);
        auto* field = child<QLineEdit>(&dialog, r.field);
        // The old text goes back after each row, so that the next refusal can come only from its
        // own field.
        const QString kept = field->text();
        field->setText(r.text);
        scriptedUi().calls.clear();
        dialog.accept();
        EXPECT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(dialog.isVisible());
        field->setText(kept);
    }
    // With the texts restored, the same dialog accepts, so earlier refusals leave nothing behind.
    // The last row's choice, a specified fixed depth, is still set at this point.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CrossSectionDialogTest, APlaneNormalSlabIsTheDepthTheDialogShows)
{
    // Along a plane normal that is a lattice direction (cubic (2 3 0): [2 3 0];
    // hexagonal (1 0 0): [2 1 0]) the repeat is the length of the shortest
    // lattice vector along it, centring included (fcc (1 1 0): 1/2 [1 1 0];
    // bcc (1 1 1): 1/2 [1 1 1]); along one that is none (monoclinic (1 0 1),
    // triclinic (1 0 0)) |[h k l]|.
    const struct {
        const char* name;
        // A plain function pointer, which lambdas without captures convert to; each pass makes its
        // own crystal.
        TCrystal* (*make)();
        int h, k, l;
        // Worked lengths: cubic 5.64 * sqrt(13) = 20.34; hexagonal [2 1 0] is a * sqrt(4 + 1 - 2)
        // = 5.63; fcc 5.431 / sqrt(2) = 3.84; bcc 2.8665 * sqrt(3) / 2 = 2.48. The monoclinic
        // 15.14 is the length of a + c with the angle of 104.74 degrees between them, and the
        // triclinic 4.10 is simply a.
        const char* shown;
    } rows[] = {
        {"cubic (2 3 0)", [] { return newTestCrystal(5.64, 5.64, 5.64, 90, 90, 90, {{11, 0, 0, 0}, {17, 0.5, 0.5, 0.5}}, 225); },
         2, 3, 0, "20.34"},
        {"hexagonal (1 0 0)",
         [] { return newTestCrystal(3.2495, 3.2495, 5.2069, 90, 90, 120, {{30, 1.0 / 3, 2.0 / 3, 0}, {8, 1.0 / 3, 2.0 / 3, 0.382}}, 186); },
         1, 0, 0, "5.63"},
        {"monoclinic (1 0 1)",
         [] { return newTestCrystal(14.70, 14.88, 8.95, 90, 104.74, 90, {{17, 0.112, 0.187, 0.316}}, 12); }, 1, 0, 1,
         "15.14"},
        {"triclinic (1 0 0)", [] { return newTestCrystal(4.1, 4.6, 5.2, 80, 95, 100, {{26, 0.1, 0.1, 0.1}}, 1); }, 1, 0,
         0, "4.10"},
        {"fcc Si (1 1 0)", [] { return newTestCrystal(5.431, 5.431, 5.431, 90, 90, 90, {{14, 0, 0, 0}}, 227); }, 1, 1, 0,
         "3.84"},
        {"bcc Fe (1 1 1)", [] { return newTestCrystal(2.8665, 2.8665, 2.8665, 90, 90, 90, {{26, 0, 0, 0}}, 229); }, 1, 1,
         1, "2.48"},
    };
    for (const auto& row : rows) {
        // The first pass leaves the depth choice alone and expects a slab one repeat deep; the
        // second fixes the depth at n = 2.
        for (bool twice : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (twice ? ", twice the repeat" : ""));
            // Declared first so that it outlives the dialog and the section, which work from the
            // raw pointer in the parameters.
            std::unique_ptr<TCrystal> crystal(row.make());
            CrossSectionParameters parameters;
            parameters.crystal = crystal.get();
            TCreateNewCrossSectionDialog dialog(&parameters, nullptr);
            child<QRadioButton>(&dialog, "viewDirectionHKL")->setChecked(true);
            child<QLineEdit>(&dialog, "zoneAxisH")->setText(QString::number(row.h));
            child<QLineEdit>(&dialog, "zoneAxisK")->setText(QString::number(row.k));
            child<QLineEdit>(&dialog, "zoneAxisL")->setText(QString::number(row.l));
            EXPECT_EQ(label(dialog, "zoneAxisDepth"), row.shown);
            if (twice) {
                child<QGroupBox>(&dialog, "useFixedDepth")->setChecked(true);
                child<QRadioButton>(&dialog, "integralDepthButton")->setChecked(true);
                child<QLineEdit>(&dialog, "timesRepeatDistance")->setText("2");
            }
            const QString promised = label(dialog, twice ? "integralDepth" : "zoneAxisDepth");
            dialog.show();
            dialog.accept();
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
            dialog.saveParameters();
            TCrossSection section(crystal.get(), parameters);
            // Compared as text with two decimals, the precision of the label. Cubic (2 3 0) taken
            // twice is 40.67, not twice the rounded 20.34.
            EXPECT_EQ(QString::asprintf("%.2f", section.blockDepth()), promised);
        }
    }
}

TEST_F(CrossSectionDialogTest, APlaneNormalAlongNoLatticeVectorIsSaidToHaveNoRepeat)
{
    // The index row is named for what the indices are; a triclinic (1 0 0)
    // has a normal along no lattice vector, and the dialog says the length
    // it shows is no repeat, while cubic (2 3 0) and any zone axis repeat.
    std::unique_ptr<TCrystal> triclinic(newTestCrystal(4.1, 4.6, 5.2, 80, 95, 100, {{26, 0.1, 0.1, 0.1}}, 1));
    CrossSectionParameters parameters;
    parameters.crystal = triclinic.get();
    TCreateNewCrossSectionDialog dialog(&parameters, nullptr);
    auto* note = child<QLabel>(&dialog, "noRepeatNote");
    EXPECT_EQ(label(dialog, "label"), "Zone Axis");
    // isHidden reports the widget's own state. isVisible would be false for every child here,
    // because the dialog is never shown.
    EXPECT_TRUE(note->isHidden());
    child<QLineEdit>(&dialog, "zoneAxisH")->setText("1");
    child<QLineEdit>(&dialog, "zoneAxisK")->setText("0");
    child<QLineEdit>(&dialog, "zoneAxisL")->setText("0");
    // The indices are already 1 0 0, so the change of kind alone must rename the row and bring up
    // the note.
    child<QRadioButton>(&dialog, "viewDirectionHKL")->setChecked(true);
    EXPECT_EQ(label(dialog, "label"), "Plane (hkl)");
    EXPECT_EQ(child<QRadioButton>(&dialog, "integralDepthButton")->text(), "Use n times repeat along the normal");
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "No repeat: the normal of (1 0 0) is along no lattice vector of the crystal, so the slab "
                            "does not repeat in depth (4.10 Å is the length of [1 0 0]) and no Unit Cell can be "
                            "defined in it. Choose uvw to cut along a zone axis.");
    // The same numbers read as a zone axis name a lattice vector, so the note has to go again.
    child<QRadioButton>(&dialog, "viewDirectionUVW")->setChecked(true);
    EXPECT_EQ(label(dialog, "label"), "Zone Axis");
    EXPECT_TRUE(note->isHidden());

    std::unique_ptr<TCrystal> cubic(newTestCrystal(5.64, 5.64, 5.64, 90, 90, 90, {{11, 0, 0, 0}}, 225));
    CrossSectionParameters cubicParameters;
    cubicParameters.crystal = cubic.get();
    // Here the plane is set before the dialog exists, so the opening state must be right without
    // any widget having changed.
    cubicParameters.viewDirectionHKL = true;
    cubicParameters.zoneAxisH = 2;
    cubicParameters.zoneAxisK = 3;
    cubicParameters.zoneAxisL = 0;
    TCreateNewCrossSectionDialog cubicDialog(&cubicParameters, nullptr);
    EXPECT_EQ(label(cubicDialog, "label"), "Plane (hkl)");
    EXPECT_TRUE(child<QLabel>(&cubicDialog, "noRepeatNote")->isHidden());
}
