/*
 * Checks the nanotube dialog from its opening to the record it stores, then the command that opens
 * it and the building of a tube. The fixture gives each test a fresh parameter record and a shown
 * dialog on it; some tests open further dialogs on the same record. Edits go in as key strokes and
 * change the dialog's own per-wall arrays, which the tests read next to the shown texts. Create
 * validates these values and copies them to the record, while Cancel and a refused Create leave
 * the record as it was. The expected numbers follow from the chiral indices (n, m).
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/system_memory.h"
#include "ui/frame/command_codes.h"
#include "ui/frame/window_list.h"
#include "core/four_char_code.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/crystal_window.h"
#include "model/nano/particle_parameters.h"
#include "ui/nano/create_nanotube_dialog.h"
#include "dialog_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// Reads a text whether the dialog shows it in a line edit or in a label. An unknown name is
// recorded as a failure with that name, and the empty result lets the test carry on.
QString shown(QDialog* dialog, const char* name)
{
    if (auto* edit = dialog->findChild<QLineEdit*>(name))
        return edit->text();
    if (auto* label = dialog->findChild<QLabel*>(name))
        return label->text();
    ADD_FAILURE() << name;
    return {};
}

// Replaces the field's text as a user does in one edit: select all, paste.
void enter(QDialog* dialog, const char* name, const QString& text)
{
    // Key strokes are used instead of setText because QLineEdit emits textEdited for a user's
    // edits alone. Pasting over the selection brings the whole new text in one change, without the
    // prefixes that typing would produce.
    QLineEdit* edit = field<QLineEdit>(dialog, name);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Types into the spin box key by key.
void typeIncrement(QDialog* dialog, const char* text)
{
    // Here the intermediate values matter: 4.14 passes through 4 and 4.1 on its way, and the spin
    // box may report each of them.
    auto* spin = field<QDoubleSpinBox>(dialog, "diameterIncrement");
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, text);
}

// The radii are loaded once, before the first test of the suite. Each test gets a fixture of its
// own, so changes to the record do not carry over to the next.
struct DialogFixture : ::testing::Test {
    static void SetUpTestSuite() { loadCovalentRadii(); }
    void SetUp() override
    {
        dialog = std::make_unique<TCreateNanotubeDialog>(&record, nullptr);
        dialog->show();
    }
    // Declared before the dialog so that it is destroyed after it, since the dialog works on a
    // pointer to this record.
    NanotubeParameters record;
    std::unique_ptr<TCreateNanotubeDialog> dialog;
};

} // namespace

using CreateNanotubeDialog = DialogFixture;

TEST_F(CreateNanotubeDialog, OpensOnTheRecord)
{
    TCreateNanotubeDialog* d = dialog.get();
    EXPECT_EQ(d->windowTitle(), "Create Nanotube");
    EXPECT_EQ(d->size(), QSize(385, 431));
    // The texts fit together for (20, 10): sqrt(400 + 200 + 100) = 26.4575 times 2.45951 over pi
    // is the diameter 20.7132, and two repeats of 11.2709 along the axis give the length 22.5418.
    const std::map<const char*, const char*> texts = {
        {"parameterN", "20"},      {"parameterM", "10"},      {"parameterL", "2"},
        {"numberOfWalls", "1"},    {"diameter", "20.7132"},   {"chiralAngle", "19.1066"},
        {"length", "22.5418"},     {"minDistance", "1.03566"}, {"wallDiameter", "20.7132"},
        {"atomName1", "C"},        {"atomName2", "C"},
    };
    for (const auto& [name, text] : texts)
        EXPECT_EQ(shown(d, name).toStdString(), text) << name;
    auto* spin = field<QDoubleSpinBox>(d, "diameterIncrement");
    EXPECT_EQ(spin->value(), 0.0);
    EXPECT_EQ(spin->decimals(), 2);
    // The limit is five times the diameter, 5 x 20.7132 = 103.566. With two decimals the spin box
    // rounds its limit to 103.57, which the tolerance of 0.005 allows for.
    EXPECT_NEAR(spin->maximum(), 103.566, 0.005);
    // One step is the diameter of the base tube: 20 and 10 share the factor 10, so the base is (2,
    // 1) and its diameter is 20.7132 / 10. The step is not rounded as the limit is.
    EXPECT_NEAR(spin->singleStep(), 2.07132, 1e-5);
    auto* options = field<QComboBox>(d, "options");
    EXPECT_EQ(options->count(), 1);
    EXPECT_EQ(options->itemText(0), "Wall #1");
    for (const char* name : {"options", "translation", "rotation", "wallDiameter"})
        EXPECT_FALSE(field<QWidget>(d, name)->isEnabled()) << name;
    EXPECT_EQ(field<QLineEdit>(d, "parameterN")->font().pointSize(), 8);
    // Wall k starts 4 (k - 1) base tubes outside the tube (n, m).
    EXPECT_EQ(d->wallIncrement[2], 8);
    // Index 2 is the third wall, 8 base steps out: 20.7132 + 8 x 2.07132 = 37.2838.
    EXPECT_NEAR(d->wallDiameter[2], 37.2838, 1e-4);

    // Tab order.
    const char* order[] = {"atomName1", "atomName2", "parameterN", "parameterM", "diameter",
                           "parameterL", "numberOfWalls", "translation", "rotation", "options"};
    QWidget* w = field<QWidget>(d, order[0]);
    // Follows the focus chain and passes over widgets that Tab would not stop at. With one wall
    // the last three names are disabled, so the comparison covers the steps up to numberOfWalls.
    for (int i = 1; i < 10; ++i) {
        w = w->nextInFocusChain();
        while (w && (!w->isEnabled() || w->focusPolicy() == Qt::NoFocus || !w->isVisible()))
            w = w->nextInFocusChain();
        // Disabled fields are skipped by Tab; compare with the next enabled one.
        QWidget* expected = field<QWidget>(d, order[i]);
        if (!expected->isEnabled())
            continue;
        EXPECT_EQ(w->objectName(), order[i]) << i;
    }
}

// The handlers' cases: each row edits a fresh dialog and checks the indices
// of the current wall and the texts shown.
TEST_F(CreateNanotubeDialog, EditsRecomputeAndSnap)
{
    struct Edit {
        const char* field;
        const char* text;
    };
    // The edits of a row are entered in order into one dialog. The texts list just the fields
    // worth checking, and a negative storedAngle means that the angle is not checked.
    struct Row {
        const char* what;
        std::vector<Edit> edits;
        int n, m;
        std::map<const char*, const char*> texts;
        float storedAngle = -1.0f;
    };
    // Diameter and angle snap to a tube that exists. A diameter of 30 is 14.48 base steps of
    // 2.07132, so 14 are taken: (28, 14) at 28.9985. An angle of 10 gives (23, 5), whose true
    // angle is 9.6374. Text that is no number counts as angle 0 and gives the same (26, 0).
    const Row rows[] = {
        {"m may pass n", {{"parameterM", "20"}, {"parameterM", "25"}}, 20, 25, {}},
        {"n may fall below m", {{"parameterN", "10"}, {"parameterN", "5"}}, 5, 10, {}},
        {"n 0 leaves the tube", {{"parameterN", "0"}}, 20, 10, {{"parameterN", "0"}, {"diameter", "20.7132"}}},
        {"m -3 leaves the tube", {{"parameterM", "-3"}}, 20, 10, {{"parameterM", "-3"}, {"diameter", "20.7132"}}},
        {"empty m is zigzag", {{"parameterM", ""}}, 20, 0, {{"chiralAngle", "0"}}},
        {"n then repeats", {{"parameterN", "10"}, {"parameterN", "30"}, {"parameterL", "3"}}, 30, 10,
         {{"length", "46.0789"}}},
        {"repeats 0 ignored", {{"parameterL", "0"}}, 20, 10, {{"length", "22.5418"}}},
        {"diameter 30", {{"diameter", "30"}}, 28, 14, {{"diameter", "28.9985"}, {"wallDiameter", "28.9985"}}},
        {"diameter 3 ignored", {{"diameter", "3"}}, 20, 10, {{"diameter", "3"}}},
        {"angle 30", {{"chiralAngle", "30"}}, 15, 15, {{"diameter", "20.34"}, {"chiralAngle", "30"}}, 30.0f},
        {"angle 10", {{"chiralAngle", "10"}}, 23, 5, {{"diameter", "20.2494"}}, 9.6374f},
        {"angle 0", {{"chiralAngle", "0"}}, 26, 0, {{"diameter", "20.3551"}}},
        {"angle 45 mirrors", {{"chiralAngle", "45"}}, 8, 22, {}},
        // No tube with m >= 0 exists at these angles.
        {"angle -10", {{"chiralAngle", "-10"}}, 20, 10, {{"diameter", "20.7132"}}},
        {"angle 60", {{"chiralAngle", "60"}}, 20, 10, {{"diameter", "20.7132"}}},
        {"angle 90", {{"chiralAngle", "90"}}, 20, 10, {{"diameter", "20.7132"}}},
        {"angle not a number", {{"chiralAngle", "x"}}, 26, 0, {}},
        {"sub-lattice 1 sets both", {{"atomName1", "B"}}, 20, 10, {{"atomName1", "B"}, {"atomName2", "B"}}},
        {"unknown element stays typed", {{"atomName1", "Xx"}}, 20, 10, {{"atomName1", "Xx"}, {"atomName2", "Xx"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts again from (20, 10), because the dialog is dropped without Create and
        // the record keeps its values.
        TCreateNanotubeDialog d(&record, nullptr);
        d.show();
        for (const Edit& e : r.edits)
            enter(&d, e.field, e.text);
        EXPECT_EQ(d.n[0], r.n);
        EXPECT_EQ(d.m[0], r.m);
        for (const auto& [name, text] : r.texts)
            EXPECT_EQ(shown(&d, name).toStdString(), text) << name;
        if (r.storedAngle >= 0)
            EXPECT_NEAR(d.chiralAngle[0], r.storedAngle, 1e-4);
    }
}

// The read-outs follow the chiral indices as typed, in any order, and OK
// stores the tube they show: diameter a sqrt(n^2 + nm + m^2) / pi.
TEST_F(CreateNanotubeDialog, ReadOutsFollowTheIndicesAsTyped)
{
    // The indices are set before this dialog is made, because it reads the record when it opens.
    // The fixture's own dialog was opened earlier on the default tube.
    record.n[0] = 7;
    record.m[0] = 3;
    TCreateNanotubeDialog d(&record, nullptr);
    d.show();
    struct Step {
        const char* field;
        const char* text;
        int n, m;
        double angle; // degrees
    };
    // The steps pass through n = m, m = 0 and m > n, and through an empty n, which leaves the last
    // valid tube (1, 5) in place. The sequence returns to (3, 5) and (3, 0), so a value left over
    // from an earlier step would show.
    const Step steps[] = {
        {"parameterN", "3", 3, 3, 30.0}, {"parameterM", "0", 3, 0, 0.0},  {"parameterM", "5", 3, 5, 38.2132},
        {"parameterN", "1", 1, 5, 51.0517}, {"parameterN", "", 1, 5, 51.0517}, {"parameterN", "3", 3, 5, 38.2132},
        {"parameterM", "0", 3, 0, 0.0},
    };
    const double a = 1.42 * std::sqrt(3.0);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.field) + " " + step.text);
        enter(&d, step.field, step.text);
        ASSERT_EQ(d.n[0], step.n);
        ASSERT_EQ(d.m[0], step.m);
        const double diameter = a * std::sqrt(double(step.n * step.n + step.n * step.m + step.m * step.m)) / M_PI;
        // The texts carry six significant digits, so the tolerance is relative to the diameter and
        // a little wider than their rounding.
        EXPECT_NEAR(shown(&d, "diameter").toDouble(), diameter, 2e-5 * diameter);
        EXPECT_NEAR(shown(&d, "wallDiameter").toDouble(), diameter, 2e-5 * diameter);
        EXPECT_NEAR(shown(&d, "chiralAngle").toDouble(), step.angle, 1e-4);
    }
    // For (3, 0) the root is 3, and 3 x 2.45951 / pi = 2.34866.
    EXPECT_EQ(shown(&d, "diameter"), "2.34866");
    clickButton(&d, QDialogButtonBox::Ok);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(record.n[0], 3);
    EXPECT_EQ(record.m[0], 0);
    EXPECT_NEAR(record.diameter[0], 2.34866, 1e-5);
}

TEST_F(CreateNanotubeDialog, WallListAndIncrement)
{
    TCreateNanotubeDialog* d = dialog.get();
    auto* options = field<QComboBox>(d, "options");

    enter(d, "numberOfWalls", "3");
    ASSERT_EQ(options->count(), 3);
    EXPECT_EQ(options->itemText(2), "Wall #3");
    EXPECT_TRUE(options->isEnabled());
    // Raising the number of walls selects the outermost one, index 2, so the rotation and
    // translation entered below belong to that wall.
    EXPECT_EQ(d->currentWall, 2);
    EXPECT_EQ(options->currentIndex(), 2);
    EXPECT_TRUE(field<QWidget>(d, "translation")->isEnabled());
    // 8 base steps out; the spin box shows and hands back 16.57 (two decimals).
    EXPECT_EQ(d->wallIncrement[2], 8);
    // The increment 8 x 2.07132 = 16.5706 is cut to 16.57 by the spin box, and 20.7132 + 16.57 =
    // 37.2832. Turned back into steps, 16.57 / 2.07132 is slightly under 8, so the count has to be
    // rounded and not truncated.
    EXPECT_EQ(shown(d, "wallDiameter"), "37.2832");

    enter(d, "rotation", "30");
    enter(d, "translation", "5");
    EXPECT_EQ(d->rotation[2], 30.0f);
    EXPECT_EQ(d->translation[2], 5.0f);

    // Going back to one wall empties the list, turns off the placement fields and resets the
    // values stored for the third wall, so they do not return when walls are added again.
    enter(d, "numberOfWalls", "1");
    EXPECT_EQ(options->count(), 0);
    EXPECT_FALSE(options->isEnabled());
    EXPECT_EQ(d->currentWall, 0);
    for (const char* name : {"translation", "rotation"}) {
        EXPECT_FALSE(field<QWidget>(d, name)->isEnabled());
        EXPECT_EQ(shown(d, name), "0.0");
    }
    EXPECT_EQ(d->rotation[2], 0.0f);
    EXPECT_EQ(d->translation[2], 0.0f);

    // Too many walls are brought down to 10, the largest number allowed, while 0 is ignored and
    // leaves the 10 in place.
    enter(d, "numberOfWalls", "25");
    EXPECT_EQ(d->numberOfWalls, 10);
    EXPECT_EQ(options->count(), 10);
    enter(d, "numberOfWalls", "0");
    EXPECT_EQ(d->numberOfWalls, 10);

    // Picking wall 1 shows it again, placement disabled.
    options->setCurrentIndex(0);
    EXPECT_EQ(d->currentWall, 0);
    EXPECT_FALSE(field<QWidget>(d, "rotation")->isEnabled());
    EXPECT_EQ(shown(d, "wallDiameter"), "20.7132");

    // The diameter shown adds the typed value as it stands, 20.7132 + 4.14 = 24.8532. The stored
    // step count is the nearest whole one, as 4.14 / 2.07132 is just under 2.
    typeIncrement(d, "4.14");
    EXPECT_EQ(shown(d, "wallDiameter"), "24.8532");
    EXPECT_EQ(d->wallIncrement[0], 2);
}

// Each edit is judged whole: a text that names no element leaves the
// sub-lattice without one (never the element of a prefix typed on the way,
// "O" of "Og"), and Create refuses it naming the field and the text.
TEST_F(CreateNanotubeDialog, ElementSymbols)
{
    TCreateNanotubeDialog* d = dialog.get();
    // The first field sets both sub-lattices and the second sets its own alone. A test that wants
    // two different elements therefore has to fill in the first field before the second.
    enter(d, "atomName1", "B");
    EXPECT_EQ(d->subLatticeType1[0], 5);
    EXPECT_EQ(d->subLatticeType2[0], 5);
    enter(d, "atomName2", "N");
    EXPECT_EQ(d->subLatticeType1[0], 5);
    EXPECT_EQ(d->subLatticeType2[0], 7);
    // Case does not matter in a symbol: a lower-case b is still boron.
    enter(d, "atomName2", "b");
    EXPECT_EQ(d->subLatticeType2[0], 5);
    for (const char* text : {"B2", "Xx", "Np", "Og"}) {
        // A valid element goes in first, so the 0 that follows shows that the bad text cleared it
        // and not that nothing had been set.
        enter(d, "atomName2", "C");
        enter(d, "atomName2", text);
        EXPECT_EQ(d->subLatticeType2[0], 0) << text;
    }
    // An overlong text is kept as typed, so the user can still see and correct it, but it stands
    // for no element.
    enter(d, "atomName1", QString(40, 'C'));
    EXPECT_EQ(d->subLatticeType1[0], 0);
    EXPECT_EQ(shown(d, "atomName1"), QString(40, 'C'));
    // Typed key by key, Og passes through O on the way.
    QLineEdit* first = field<QLineEdit>(d, "atomName1");
    QTest::keyClick(first, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(first, "Og");
    EXPECT_EQ(d->subLatticeType1[0], 0);
    // Typing in the first field also changed the second sub-lattice. Silicon makes the second one
    // valid again, so the refusal can concern the first field alone.
    enter(d, "atomName2", "Si");
    scriptedUi().clear();
    clickButton(d, QDialogButtonBox::Ok);
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"\"Sub-Lattice1\" must be the symbol of an element from H to U: \"Og\" names the element Og "
                          "(Z = 118); Quarvex holds the elements up to uranium (Z = 92)."});
    enter(d, "atomName1", "Si");
    enter(d, "atomName2", "Np");
    scriptedUi().clear();
    clickButton(d, QDialogButtonBox::Ok);
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"\"Sub-Lattice2\" must be the symbol of an element from H to U: \"Np\" names the element Np "
                          "(Z = 93); Quarvex holds the elements up to uranium (Z = 92)."});
    // The dialog stayed open through both refusals with its other entries kept, so correcting this
    // one field is enough for Create to succeed.
    enter(d, "atomName2", "N");
    clickButton(d, QDialogButtonBox::Ok);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(record.subLatticeType1[0], 14);
    EXPECT_EQ(record.subLatticeType2[0], 7);
}

TEST_F(CreateNanotubeDialog, OkStoresTheWallsInUse)
{
    TCreateNanotubeDialog* d = dialog.get();
    enter(d, "numberOfWalls", "3");
    // With three walls the current one is index 2, so boron goes to that wall. The wall at index 1
    // is checked to be still carbon, atomic number 6.
    enter(d, "atomName1", "B");
    record.n[5] = 77; // slots beyond the walls in use are not written
    clickButton(d, QDialogButtonBox::Ok);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(record.numberOfWalls, 3);
    // Each wall lies 4 base steps beyond the one inside it, and a base step is (2, 1). The wall at
    // index 1 is thus (8, 4) and the one at index 2 is (16, 8) beyond the tube, while n itself
    // stays 20 in each slot.
    const int increments[3][2] = {{0, 0}, {8, 4}, {16, 8}};
    for (int w = 0; w < 3; ++w) {
        EXPECT_EQ(record.nIncrement[w], increments[w][0]) << w;
        EXPECT_EQ(record.mIncrement[w], increments[w][1]) << w;
        EXPECT_EQ(record.wallIncrement[w], 4 * w);
        EXPECT_EQ(record.n[w], 20);
        EXPECT_NEAR(record.baseRadius[w], 1.03566, 1e-5);
        // The length of a single repeat, half of the 22.5418 that the dialog shows for two.
        EXPECT_NEAR(record.translationLength[w], 11.2709, 1e-4);
    }
    EXPECT_EQ(record.subLatticeType1[2], 5);
    EXPECT_EQ(record.subLatticeType1[1], 6);
    EXPECT_EQ(record.n[5], 77);
    EXPECT_EQ(nanotubeName(record), "B-B Nanotube20_10");
}

TEST_F(CreateNanotubeDialog, OkRefusesAWallItCannotBuild)
{
    struct Row {
        const char* field;
        const char* text;
        const char* message;
    };
    // The counts in the messages follow from 4 (n^2 + nm + m^2) / g atoms in a repeat, g being the
    // common divisor of 2n + m and 2m + n. For (20, 10) this is 2800 / 10 = 280, times 1000000
    // repeats. For n = 1000000 the divisor is 30, and two repeats give 266669333360.
    const Row rows[] = {
        {"parameterL", "0", "\"Number of repeats along tube axis\" must be a whole number of 1 or more."},
        {"parameterN", "0", "\"Chiral Vector Ch(n,m): n\" must be a whole number of 1 or more."},
        {"parameterM", "-3", "\"Chiral Vector Ch(n,m): m\" must be a whole number of 0 or more."},
        {"parameterN", "abc", "\"Chiral Vector Ch(n,m): n\" must be a whole number of 1 or more."},
        // Hundreds of millions of atoms: refused before anything is built.
        {"parameterL", "1000000",
         "There is not enough memory for 280000000 atoms of a nanotube (358.8 GB); 1.0 MB can still be given."},
        {"parameterN", "1000000",
         "There is not enough memory for 266669333360 atoms of a nanotube (341736.7 GB); 1.0 MB can still be given."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        scriptedUi().clear();
        // A copy from before the attempt, compared byte by byte at the end, covers the whole
        // record without naming its fields.
        NanotubeParameters before = record;
        TCreateNanotubeDialog d(&record, nullptr);
        d.show();
        // Typed without passing the live checks (the handlers ignore these).
        field<QLineEdit>(&d, r.field)->setText(r.text);
        {
            // For the click alone the program is told that 2^20 bytes are free, the 1.0 MB of the
            // messages. The outcome then does not depend on the memory of the machine that runs
            // the test.
            const ScopedMemoryFigures scarce(qint64(1) << 20);
            clickButton(&d, QDialogButtonBox::Ok);
        }
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        // Exactly one message is expected, so a bad field must stop Create before the memory check
        // adds a second one.
        EXPECT_EQ(scriptedUi().messages(), QStringList{r.message}) << scriptedUi().messages().join(" | ").toStdString();
        EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
    }
}

TEST_F(CreateNanotubeDialog, CancelStoresNothing)
{
    const NanotubeParameters before = record;
    TCreateNanotubeDialog* d = dialog.get();
    // These edits do reach the dialog's own arrays. The record must still match its copy, because
    // the values are written to it on acceptance and not while typing.
    enter(d, "numberOfWalls", "3");
    enter(d, "parameterN", "30");
    clickButton(d, QDialogButtonBox::Cancel);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

// The command: the dialog on the program's record, the tube on OK.
TEST(CreateNanotubeCommand, CodeTubeOpensTheTube)
{
    // This test does not use the fixture, so it loads the radii itself.
    loadCovalentRadii();
    // The command works on the program's global record. Both globals are saved here and put back
    // at the end so that later tests find them unchanged.
    const NanotubeParameters saved = gNanotubeParameters;
    // A crystal window offers its first element to the particle dialogs.
    const ParticleParameters savedParticle = icosahedralParticleParameters;

    // The first run is cancelled and must open no window. The count of one after the second run
    // then belongs to the accepted dialog.
    scriptedUi().queueDialog([](QDialog* d) { d->reject(); });
    handleCommandCode(fourCharCode("tube"));
    EXPECT_TRUE(gCrystalWindowList.isEmpty());

    scriptedUi().queueDialog([](QDialog* d) {
        EXPECT_EQ(d->parent(), nullptr);
        EXPECT_TRUE(d->isModal());
        d->accept();
    });
    handleCommandCode(fourCharCode("tube"));
    ASSERT_EQ(gCrystalWindowList.size(), 1);
    TCrystalWindow* window = gCrystalWindowList.first();
    EXPECT_EQ(window->windowTitle(), "C-C Nanotube20_10");
    EXPECT_EQ(window->colorKind, 1);
    EXPECT_TRUE(window->isVisible());
    // A null override cursor means that any busy cursor set while building was taken off again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The loop relies on a deleted window leaving the list. Taking index 0 each time avoids
    // skipping entries as the list shrinks.
    while (gWindowList.count > 0)
        delete gWindowList.at(0);
    gNanotubeParameters = saved;
    icosahedralParticleParameters = savedParticle;
}

// A tube beyond what an atom list can hold is reported and opens nothing.
TEST(CreateNanotubeCommand, TooLargeIsReported)
{
    NanotubeParameters huge;
    // The number still fits in a 32-bit int, but at 280 atoms a repeat the tube would need 5.6 x
    // 10^11 atoms, far more than such an int can count. The message accordingly gives no number of
    // atoms.
    huge.repeats[0] = 2000000000;
    {
        const ScopedMemoryFigures scarce(qint64(1) << 20);
        // Called directly, without the dialog and its checks, so the builder itself has to report
        // the problem, open no window and leave no busy cursor behind.
        createNanotube(&huge);
    }
    EXPECT_TRUE(gCrystalWindowList.isEmpty());
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"There is not enough memory for a nanotube; 1.0 MB can still be given."});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
