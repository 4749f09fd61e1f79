// The crystal window's view dialogs: the view dialog's notations and kinds on
// the window's record, the number-of-cells and extend dialogs, and the
// bounding-volume dialog's linked fields.

#include "dialog_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <cmath>

#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/dialogs/change_bounding_volume_dialog.h"
#include "ui/dialogs/extend_crystal_dialog.h"
#include "ui/dialogs/number_of_unit_cells_dialog.h"
#include "ui/dialogs/view_crystal_dialog.h"

namespace {

// The four boxes in the order they are shown. The third has two roles: it holds w or l in
// three-index notation, and the dependent t or i in four-index notation, where the last index
// moves to the fourth box.
struct IndexFields {
    QLineEdit* uh;
    QLineEdit* vk;
    QLineEdit* ti;
    QLineEdit* wl;
};

IndexFields indexFields(const QDialog& d)
{
    return {child<QLineEdit>(&d, "viewUH"), child<QLineEdit>(&d, "viewVK"), child<QLineEdit>(&d, "viewTI"),
            child<QLineEdit>(&d, "viewWL")};
}

// The fourth box is read only on request, since it is hidden in three-index notation.
QStringList texts(const IndexFields& f, bool four)
{
    QStringList out{f.uh->text(), f.vk->text(), f.ti->text()};
    if (four)
        out << f.wl->text();
    return out;
}

QStringList labels(const QDialog& d)
{
    QStringList out;
    for (const char* name : {"labelH", "labelK", "labelI", "labelL"}) {
        const auto* label = child<QLabel>(&d, name);
        // A hidden label becomes "-", so that one comparison covers both the texts and which
        // labels are hidden. isHidden also works here because it does not depend on the dialog
        // being shown.
        out << (label->isHidden() ? QString("-") : label->text());
    }
    return out;
}

// Takes three-index values and derives the four-index form from them, so that the record holds
// both before a dialog opens on it.
ViewCrystalSettings hexagonalRecord(double u, double v, double w)
{
    ViewCrystalSettings record;
    record.hexagonal = true;
    record.zoneAxis = Vector4(u, v, w, 0.0);
    toWholeFourIndices(record.zoneAxis, false, record.fourIndexDirection);
    return record;
}

} // namespace

using ViewCrystalDialogTest = DialogTest;

TEST_F(ViewCrystalDialogTest, ThreeToFourIndexAndBack)
{
    // Fields U, V, T (disabled), W; [201] does not reduce to integers and is
    // shown in the smallest whole numbers.
    const struct {
        // The rule is U = (2u - v)/3, V = (2v - u)/3, T = -(U + V), W = w, scaled to whole
        // numbers. [1 0 0] gives 2/3, -1/3, -1/3, 0 and so 2 -1 -1 0; [2 0 1] gives 4/3, -2/3,
        // -2/3, 1 and so 4 -2 -2 3.
        double u, v, w;
        QStringList four;
    } cases[] = {
        {1, 0, 0, {"2", "-1", "-1", "0"}},
        {1, 1, 0, {"1", "1", "-2", "0"}},
        {0, 0, 1, {"0", "0", "0", "1"}},
        {1, 0, 1, {"2", "-1", "-1", "3"}},
        {2, 0, 1, {"4", "-2", "-2", "3"}},
    };
    for (const auto& c : cases) {
        ViewCrystalSettings record = hexagonalRecord(c.u, c.v, c.w);
        TViewCrystalDialog dialog(&record, nullptr);
        const IndexFields f = indexFields(dialog);
        EXPECT_TRUE(f.wl->isHidden());
        child<QRadioButton>(&dialog, "fourIndexNotation")->setChecked(true);
        EXPECT_EQ(texts(f, true), c.four) << c.u << c.v << c.w;
        EXPECT_FALSE(f.ti->isEnabled());
        EXPECT_FALSE(f.wl->isHidden());
        // The notation reaches the record as soon as the button changes, without OK.
        EXPECT_TRUE(record.fourIndex);

        child<QRadioButton>(&dialog, "threeIndexNotation")->setChecked(true);
        const Vector4 back = record.zoneAxis;
        Vector4 expected(c.u, c.v, c.w, 0.0);
        // The way back is u = U - T, v = V - T, w = W, then reduced: 4 -2 -2 3 gives 6 0 3, which
        // is 2 0 1 again.
        reduceToSmallestIntegers(expected);
        EXPECT_EQ(texts(f, false), (QStringList{QString::number(expected.x), QString::number(expected.y),
                                                QString::number(expected.z)}));
        EXPECT_DOUBLE_EQ(back.x, expected.x);
        EXPECT_TRUE(f.ti->isEnabled());
        EXPECT_TRUE(f.wl->isHidden());
    }
}

// Plane indices keep h, k and l in four-index notation and gain i =
// -(h + k); the direction rule would show (100) as (2 -1 -1 0).
TEST_F(ViewCrystalDialogTest, PlaneIndicesUseTheMillerBravaisPlaneRule)
{
    const struct {
        // The (2 0 0) row shows that plane indices are not reduced: it must come back as 2 0 0,
        // since (1 0 0) is a different reflection.
        double h, k, l;
        QStringList four; // fields h, k, i (disabled), l
    } cases[] = {
        {1, 0, 0, {"1", "0", "-1", "0"}},
        {1, 1, 0, {"1", "1", "-2", "0"}},
        {0, 0, 1, {"0", "0", "0", "1"}},
        {1, 0, 1, {"1", "0", "-1", "1"}},
        {2, 0, 0, {"2", "0", "-2", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.four.join(' ').toStdString());
        ViewCrystalSettings record = hexagonalRecord(c.h, c.k, c.l);
        // Set after the helper has filled in the four-index form, so the plane numbers expected
        // below have to come from the dialog's own conversion.
        record.directionIsPlaneNormal = true;
        TViewCrystalDialog dialog(&record, nullptr);
        const IndexFields f = indexFields(dialog);
        child<QRadioButton>(&dialog, "fourIndexNotation")->setChecked(true);
        EXPECT_EQ(texts(f, true), c.four);
        EXPECT_EQ(labels(dialog), (QStringList{"h", "k", "i", "l"}));

        child<QRadioButton>(&dialog, "threeIndexNotation")->setChecked(true);
        const QStringList three{QString::number(c.h), QString::number(c.k), QString::number(c.l)};
        EXPECT_EQ(texts(f, false), three);
        EXPECT_EQ(record.zoneAxis, Vector4(c.h, c.k, c.l, 0));
    }

    // OK in four-index notation: (1 0 -1 0) is stored as the plane (100),
    // (1 1 -2 0) as (110); a direction typed the same way keeps its rule.
    const struct {
        // The same boxes mean different things by kind. As a plane, 1 0 -1 0 just drops i; as a
        // direction it gives u = 1 + 1 = 2 and v = 0 + 1 = 1, so [2 1 0] is stored.
        bool plane;
        const char *h, *k, *l;
        Vector4 stored;
    } typed[] = {
        {true, "1", "0", "0", {1, 0, 0, 0}},
        {true, "1", "1", "0", {1, 1, 0, 0}},
        {true, "1", "0", "1", {1, 0, 1, 0}},
        {false, "1", "0", "0", {2, 1, 0, 0}},
    };
    for (const auto& t : typed) {
        ViewCrystalSettings record = hexagonalRecord(0, 0, 1);
        record.fourIndex = true;
        TViewCrystalDialog dialog(&record, nullptr);
        child<QRadioButton>(&dialog, t.plane ? "viewDirectionHKL" : "viewDirectionUVW")->setChecked(true);
        const IndexFields f = indexFields(dialog);
        typeInto(f.uh, t.h);
        typeInto(f.vk, t.k);
        typeInto(f.wl, t.l);
        dialog.saveSettings();
        EXPECT_EQ(record.directionIsPlaneNormal, t.plane);
        EXPECT_EQ(record.zoneAxis, t.stored) << t.h << t.k << f.ti->text().toStdString() << t.l;
    }
}

TEST_F(ViewCrystalDialogTest, FourIndexTypingAndOk)
{
    ViewCrystalSettings record = hexagonalRecord(1, 0, 0);
    // Set before the dialog is built, so it must open with the four-index button checked and all
    // four boxes in use.
    record.fourIndex = true;
    TViewCrystalDialog dialog(&record, nullptr);
    const IndexFields f = indexFields(dialog);
    EXPECT_TRUE(child<QRadioButton>(&dialog, "fourIndexNotation")->isChecked());
    EXPECT_EQ(labels(dialog), (QStringList{"u", "v", "t", "w"}));

    typeInto(f.uh, "2");
    typeInto(f.vk, "1");
    // The third index follows the first two: -(2 + 1).
    EXPECT_EQ(f.ti->text(), "-3");

    // [1 1 -2 3] is [111].
    typeInto(f.uh, "1");
    typeInto(f.vk, "1");
    typeInto(f.wl, "3");
    dialog.saveSettings();
    // u = 1 + 2, v = 1 + 2 and w = 3 make 3 3 3, which reduces to 1 1 1.
    EXPECT_EQ(record.zoneAxis, Vector4(1, 1, 1, 0));
    // The components are stored as U, V, W, T, not in the order of the boxes: the 3 is W and the
    // -2 at the end is T.
    EXPECT_EQ(record.fourIndexDirection, Vector4(1, 1, 3, -2));
}

TEST_F(ViewCrystalDialogTest, KindSwitchChangesOnlyTheLabels)
{
    ViewCrystalSettings record = hexagonalRecord(1, 2, 3);
    TViewCrystalDialog dialog(&record, nullptr);
    const IndexFields f = indexFields(dialog);
    EXPECT_EQ(labels(dialog), (QStringList{"u", "v", "w", "-"}));
    child<QRadioButton>(&dialog, "viewDirectionHKL")->setChecked(true);
    EXPECT_EQ(labels(dialog), (QStringList{"h", "k", "l", "-"}));
    // Like the notation, the kind is written to the record at once; saveSettings is not called in
    // this test.
    EXPECT_TRUE(record.directionIsPlaneNormal);
    EXPECT_EQ(texts(f, false), (QStringList{"1", "2", "3"}));

    child<QRadioButton>(&dialog, "fourIndexNotation")->setChecked(true);
    EXPECT_EQ(labels(dialog), (QStringList{"h", "k", "i", "l"}));
    child<QRadioButton>(&dialog, "viewDirectionUVW")->setChecked(true);
    EXPECT_EQ(labels(dialog), (QStringList{"u", "v", "t", "w"}));
    EXPECT_FALSE(record.directionIsPlaneNormal);
}

TEST_F(ViewCrystalDialogTest, CancelKeepsTheNotationOfTheRecord)
{
    ViewCrystalSettings record = hexagonalRecord(1, 0, 0);
    {
        TViewCrystalDialog dialog(&record, nullptr);
        child<QRadioButton>(&dialog, "fourIndexNotation")->setChecked(true);
        dialog.reject();
    }
    // Cancelling does not undo the switch of notation, so the next dialog opened on the record
    // starts in four-index form.
    EXPECT_TRUE(record.fourIndex);
    TViewCrystalDialog again(&record, nullptr);
    EXPECT_TRUE(child<QRadioButton>(&again, "fourIndexNotation")->isChecked());
    EXPECT_EQ(texts(indexFields(again), true), (QStringList{"2", "-1", "-1", "0"}));
}

TEST_F(ViewCrystalDialogTest, NoNotationButtonsOffHexagonalAxes)
{
    // The hexagonal flag keeps its default, so the notation choice and the fourth box must stay
    // hidden.
    ViewCrystalSettings record;
    record.zoneAxis = Vector4(1, 1, 0, 0);
    TViewCrystalDialog dialog(&record, nullptr);
    EXPECT_TRUE(child<QRadioButton>(&dialog, "fourIndexNotation")->isHidden());
    EXPECT_TRUE(child<QRadioButton>(&dialog, "threeIndexNotation")->isHidden());
    EXPECT_TRUE(child<QLineEdit>(&dialog, "viewWL")->isHidden());
    EXPECT_TRUE(child<QLabel>(&dialog, "labelL")->isHidden());
    EXPECT_EQ(texts(indexFields(dialog), false), (QStringList{"1", "1", "0"}));
}

TEST_F(ViewCrystalDialogTest, PlaneAndCellFields)
{
    ViewCrystalSettings record;
    record.cellsA = 2;
    record.showPlane = true;
    record.plane = Vector4(1, 1, 0, 0.25);
    record.hideAtomsInside = true;
    TViewCrystalDialog dialog(&record, nullptr);
    EXPECT_EQ(child<QLineEdit>(&dialog, "viewNumCellsA")->text(), "2");

    // Unticking the plane keeps what was stored for it.
    auto* show = child<QCheckBox>(&dialog, "viewPlaneHKL");
    // While the box is unticked, saving updates showPlane but neither the plane nor
    // hideAtomsInside, although both widgets are changed below. Setting the text of H from code
    // does not tick the box again.
    show->setChecked(false);
    child<QLineEdit>(&dialog, "viewPlaneH")->setText("3");
    child<QCheckBox>(&dialog, "hideAtomsInside")->setChecked(false);
    child<QLineEdit>(&dialog, "viewNumCellsB")->setText("");
    dialog.saveSettings();
    EXPECT_FALSE(record.showPlane);
    EXPECT_EQ(record.plane, Vector4(1, 1, 0, 0.25));
    EXPECT_TRUE(record.hideAtomsInside);
    EXPECT_EQ(record.cellsB, 0); // the window raises it to 1

    // Typing an index ticks the plane again.
    typeInto(child<QLineEdit>(&dialog, "viewPlaneK"), "2");
    EXPECT_TRUE(show->isChecked());
    dialog.saveSettings();
    EXPECT_EQ(record.plane, Vector4(3, 2, 0, 0.25));
    EXPECT_FALSE(record.hideAtomsInside);
}

TEST_F(DialogTest, NumberOfUnitCellsAndExtendOpenings)
{
    TNumberOfUnitCellsDialog cells(1, 1, 1, nullptr);
    auto* a = child<QLineEdit>(&cells, "numCellsA");
    EXPECT_EQ(a->text(), "1");
    // The text opens selected, so that typing replaces it.
    EXPECT_EQ(a->selectedText(), "1");
    // An emptied box is no count: refused by name, the dialog kept open.
    cells.show();
    a->setText("");
    child<QLineEdit>(&cells, "numCellsC")->setText("7");
    cells.accept();
    EXPECT_TRUE(cells.isVisible());
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"\"Number of unit cells in A direction\" must be a whole number from 1 to 999."});
    a->setText("3");
    cells.accept();
    EXPECT_EQ(cells.na, 3);
    EXPECT_EQ(cells.nb, 1);
    // The 7 was entered before the refused attempt and must survive it.
    EXPECT_EQ(cells.nc, 7);

    int16_t counts[3] = {5, 6, 7};
    TExtendCrystalDialog extend(counts, 1, nullptr);
    // The boxes open at 2 whatever the array holds; 5, 6 and 7 were picked to make that visible.
    for (const char* name : {"numCellsA", "numCellsB", "numCellsC"})
        EXPECT_EQ(child<QLineEdit>(&extend, name)->text(), "2") << name;
    EXPECT_EQ(counts[0], 5); // written only by getNumberOfCells
    child<QLineEdit>(&extend, "numCellsB")->setText("");
    extend.getNumberOfCells();
    EXPECT_EQ(counts[0], 2);
    // An empty box counts as 0 here, where the other dialog's accept refuses it.
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 2);
}

TEST_F(DialogTest, BoundingVolumeFieldsFollowEachOther)
{
    TCrystal crystal; // a = b = c = 4 angstroms
    // The boxes open at 1.2 and 1.2 * 4 = 4.8, not at the factors passed in, which are only
    // written when getScaling runs.
    float factors[3] = {1.0f, 1.0f, 1.0f};
    TChangeBoundingVolumeDialog dialog(&crystal, factors, nullptr);
    auto* scalingA = child<QLineEdit>(&dialog, "scalingA");
    auto* valueA = child<QLineEdit>(&dialog, "valueA");
    for (const char* name : {"scalingA", "scalingB", "scalingC"})
        EXPECT_EQ(child<QLineEdit>(&dialog, name)->text(), "1.2");
    for (const char* name : {"valueA", "valueB", "valueC"})
        EXPECT_EQ(child<QLineEdit>(&dialog, name)->text(), "4.8");
    EXPECT_EQ(valueA->selectedText(), "4.8");

    typeInto(scalingA, "2");
    // Length and factor are tied by the edge of 4: 2 * 4 = 8, and 10 / 4 = 2.5 the other way.
    EXPECT_EQ(valueA->text(), "8");
    typeInto(valueA, "10");
    EXPECT_EQ(scalingA->text(), "2.5");
    // Within the tolerance the other field stays as it is.
    scalingA->setText("2.5001");
    // 2.5001 * 4 is 10.0004, too close to 10 to rewrite the box. The typed factor still counts and
    // is returned below as 2.5001.
    EXPECT_EQ(valueA->text(), "10");
    // Text that is no number counts as 0.
    typeInto(child<QLineEdit>(&dialog, "scalingC"), "x");
    EXPECT_EQ(child<QLineEdit>(&dialog, "valueC")->text(), "0");

    // The factors come from the factor fields, not from the lengths.
    child<QLineEdit>(&dialog, "valueB")->blockSignals(true);
    child<QLineEdit>(&dialog, "valueB")->setText("40");
    dialog.getScaling();
    EXPECT_FLOAT_EQ(factors[0], 2.5001f);
    EXPECT_FLOAT_EQ(factors[1], 1.2f);
    EXPECT_FLOAT_EQ(factors[2], 0.0f);
}
