#include "dialog_test_support.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "../../model/crystal/test_crystal_builder.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/create_new_cross_section_dialog.h"

namespace {

// What the crystal window proposes for a cubic crystal of a = 4 A.
struct CubicSection {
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
    s.parameters.zoneAxisH = 0.5; // shown truncated, measured as given
    TCreateNewCrossSectionDialog dialog(&s.parameters, nullptr);
    EXPECT_EQ(child<QLineEdit>(&dialog, "zoneAxisH")->text(), "0");
    EXPECT_EQ(label(dialog, "zoneAxisDepth"), "4.47");
    EXPECT_EQ(child<QLineEdit>(&dialog, "width")->text(), "50");

    child<QLineEdit>(&dialog, "zoneAxisH")->setText("1");
    child<QLineEdit>(&dialog, "zoneAxisK")->setText("1");
    child<QLineEdit>(&dialog, "zoneAxisL")->setText("0");
    EXPECT_EQ(label(dialog, "zoneAxisDepth"), "5.66");
    child<QLineEdit>(&dialog, "timesRepeatDistance")->setText("3");
    EXPECT_EQ(label(dialog, "integralDepth"), "16.97");

    child<QLineEdit>(&dialog, "zoneAxisH")->setText("0");
    EXPECT_EQ(label(dialog, "integralDepth"), "12.00");
    // Three zeros, or n <= 0, leave both labels.
    child<QLineEdit>(&dialog, "zoneAxisK")->setText("0");
    child<QLineEdit>(&dialog, "timesRepeatDistance")->setText("-2");
    EXPECT_EQ(label(dialog, "zoneAxisDepth"), "4.00");
    EXPECT_EQ(label(dialog, "integralDepth"), "12.00");
}

TEST_F(CrossSectionDialogTest, SaveStoresTheDepthOfTheChoice)
{
    CubicSection s;
    TCreateNewCrossSectionDialog dialog(&s.parameters, nullptr);
    child<QGroupBox>(&dialog, "useFixedDepth")->setChecked(true);
    child<QLineEdit>(&dialog, "timesRepeatDistance")->setText("2");
    EXPECT_EQ(label(dialog, "integralDepth"), "8.00");
    child<QRadioButton>(&dialog, "specifiedDepthButton")->setChecked(true);
    EXPECT_FALSE(child<QRadioButton>(&dialog, "integralDepthButton")->isChecked());
    child<QLineEdit>(&dialog, "specifiedDepth")->setText("12.5");
    child<QRadioButton>(&dialog, "viewDirectionHKL")->setChecked(true);
    dialog.show();
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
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
        const QString kept = field->text();
        field->setText(r.text);
        scriptedUi().calls.clear();
        dialog.accept();
        EXPECT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(dialog.isVisible());
        field->setText(kept);
    }
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
