#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>

#include "model/annotations/3d_cuboid_selection.h"
#include "model/annotations/unit_cell.h"
#include "core/numeric.h"
#include "model/crystal/atom_clipboard.h"
#include "model/crystal/crystal.h"
#include "model/crystal/randomize_settings.h"
#include "interface_test_support.h"
#include "scripted_user_interaction.h"

namespace {

bool removed(const TInterface& interface, const DisplayAtom& d)
{
    return d.state == kAtomRemoved && d.atom.occupancy < 0;
}

// Stands in for the interface window.
class FakeInterfaceWindow : public SlabWindowLink
{
public:
    QWidget* linkWidget() override { return nullptr; }
    void showInfoText(const QString& text) override { lines.append(text); }
    QStringList lines;
};

// The interface as its window shows it: linked to the window, fitted to
// the window's size and projected.
void showIn(TInterface& interface, FakeInterfaceWindow& window)
{
    interface.ownerWindow = &window;
    interface.fitView(880, 657);
    interface.projectAtoms();
}

} // namespace

TEST(InterfaceEdits, PrecipitatesCutsAndHiding)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters(true));
    ASSERT_EQ(interface.displayCount, 338);
    TCrystal* A = interface.crystalA;
    T3DCuboidSelection box(QPoint(0, 0), nullptr);
    placeSelectionBox(box, Vector3(10, -10, -1), Vector3(30, 10, 5));
    auto inBox = [](const DisplayAtom& d) {
        return d.atom.x >= 10 && d.atom.x <= 30 && d.atom.y >= -10 && d.atom.y <= 10;
    };

    // An A precipitate: only A inside the box, only B outside.
    interface.createAPrecipitateIn3DSelection(&box);
    for (int i = 0; i < interface.displayCount; ++i) {
        const DisplayAtom& d = interface.displayAtoms[i];
        EXPECT_EQ(removed(interface, d), inBox(d) != (d.owner == A)) << d.atom.x << " " << d.atom.y;
    }

    // The 2-D A precipitate removes only B's atoms inside the selection.
    TInterface flat(pair.a.get(), pair.b.get(), defaultParameters(true));
    const auto rectangle = modelRectangle(10, -10, 30, 10);
    flat.createAPrecipitateInSelection(rectangle.get());
    int gone = 0;
    for (int i = 0; i < flat.displayCount; ++i) {
        const DisplayAtom& d = flat.displayAtoms[i];
        const bool expected = d.owner == flat.crystalB && inBox(d);
        EXPECT_EQ(d.state == kAtomRemoved, expected);
        EXPECT_EQ(flat.cellAtoms[d.cellAtomIndex].state, kAtomNormal); // the slab atom's state stays
        gone += expected;
    }
    EXPECT_EQ(gone, 25); // x 12 ... 28, y -8 ... 8

    // Cutting outside a selection that holds every atom cuts nothing.
    copyAtomToClipboard(&flat.cellAtoms[0]);
    const auto everything = modelRectangle(-100, -100, 100, 100);
    flat.cutAtomsInSelection(everything.get(), false);
    EXPECT_TRUE(atomClipboardIsEmpty());

    // Hiding A inside the box, then showing everything again.
    TInterface hidden(pair.a.get(), pair.b.get(), defaultParameters(true));
    hidden.dimCrystalAInSelection(&box, true);
    int shown = 0;
    for (int i = 0; i < hidden.displayCount; ++i) {
        const DisplayAtom& d = hidden.displayAtoms[i];
        const bool hide = (d.owner == hidden.crystalA) == inBox(d);
        EXPECT_EQ(hidden.cellAtoms[d.cellAtomIndex].state, hide ? kAtomHidden : kAtomNormal);
    }
    hidden.displayAtoms[0].state = kAtomRemoved;
    hidden.dimCrystalAInSelection(&box, false);
    for (int i = 1; i < hidden.displayCount; ++i)
        shown += hidden.displayAtoms[i].state == kAtomNormal;
    EXPECT_EQ(shown, 337);
    EXPECT_EQ(hidden.displayAtoms[0].state, kAtomRemoved);
}

TEST(InterfaceEdits, Randomizing)
{
    CubicPair pair;
    RandomizeSettings settings;
    settings.maxDisplacementAmplitude = 0.5f;

    // No smallest distance: no failure, z that left the bottom comes back near D.
    TInterface free(pair.a.get(), pair.b.get(), defaultParameters(true));
    settings.commonDistance = 0.0f;
    settings.maxAttempts = 0;
    clearLog();
    free.randomizeAtomsInSelection(&settings, nullptr);
    EXPECT_EQ(loggedText(), QString());
    // All atoms start at depth 0, stored as z = D = 4: half of them move up
    // through the top face and wrap back near 0... or sink below 4.
    int wrapped = 0;
    for (int i = 0; i < free.displayCount; ++i) {
        const double z = free.cellAtoms[i].z;
        EXPECT_GE(z, 0.0);
        EXPECT_LE(z, 4.0);
        wrapped += z < 1.0;
    }
    EXPECT_GT(wrapped, 0);

    // One try each: every atom meets another within 100 A, counts one
    // failure and keeps its draw (compared with every other atom, inside a box).
    TInterface crowded(pair.a.get(), pair.b.get(), defaultParameters(true));
    T3DCuboidSelection box(QPoint(0, 0), nullptr);
    placeSelectionBox(box, Vector3(-1, -30, -1), Vector3(51, 30, 5));
    settings.commonDistance = 100.0f;
    settings.randomizeInsideSelection = true;
    clearLog();
    crowded.randomizeAtomsIn3DSelection(&settings, &box);
    EXPECT_TRUE(loggedText().contains("There were 338 failures to place atoms at required distance in 0 attempts"));

    // The grid and an all-pairs pass agree when every other atom counts.
    TInterface grid(pair.a.get(), pair.b.get(), defaultParameters(true));
    TInterface pairs(pair.a.get(), pair.b.get(), defaultParameters(true));
    settings.commonDistance = 3.6f;
    settings.maxAttempts = 3;
    std::vector<char> all(size_t(grid.displayCount), 1);
    setRandomSeed(-3);
    const int gridFailures = grid.randomizeRecords(settings, all, ConflictSearch::kGrid, true);
    setRandomSeed(-3);
    const int pairFailures = pairs.randomizeRecords(settings, all, ConflictSearch::kAllPairs, true);
    EXPECT_EQ(gridFailures, pairFailures);
    EXPECT_GT(gridFailures, 0);
    for (int i = 0; i < grid.displayCount; ++i) {
        ASSERT_EQ(grid.cellAtoms[i].x, pairs.cellAtoms[i].x) << i;
        ASSERT_EQ(grid.cellAtoms[i].z, pairs.cellAtoms[i].z) << i;
    }

    // A copy of a randomised interface is a fresh build.
    TInterface copy(free);
    TInterface fresh(pair.a.get(), pair.b.get(), defaultParameters(true));
    ASSERT_EQ(copy.displayCount, fresh.displayCount);
    for (int i = 0; i < copy.displayCount; ++i)
        EXPECT_EQ(copy.cellAtoms[i].z, fresh.cellAtoms[i].z);
}

TEST(InterfaceTools, PlaneGrainsAndExports)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    FakeInterfaceWindow window;
    showIn(interface, window);
    auto screenOf = [&](double x, double y) -> QPoint {
        for (int i = 0; i < interface.displayCount; ++i) {
            const DisplayAtom& d = interface.displayAtoms[i];
            if (d.atom.x == x && d.atom.y == y)
                return QPoint(int(d.screenX), int(d.screenY));
        }
        ADD_FAILURE() << "no atom at " << x << ", " << y;
        return QPoint();
    };

    // Two atoms of A along x: the plane (010), 4 A apart.
    interface.measurePlane(screenOf(8, 4), false);
    interface.measurePlane(screenOf(16, 4), false);
    ASSERT_EQ(window.lines.size(), 1);
    EXPECT_EQ(window.lines[0], "Plane: (0,1,0)\td-spac.: 4.00 Å\n");
    // An atom of A, then one of B.
    scriptedUi().clear();
    interface.measurePlane(screenOf(8, 4), false);
    interface.measurePlane(screenOf(8, -4), false);
    EXPECT_EQ(scriptedUi().messages(), QStringList{"The two atoms belong to different grains"});
    EXPECT_EQ(interface.planeToolStage, 1);

    // XYZ: positions relative to the region centre, whatever the view turn.
    QTemporaryDir dir;
    interface.rotateAboutCoordinateAxis(35.0, 1);
    ASSERT_TRUE(interface.writeXYZFile(dir.filePath("i.xyz")));
    QFile file(dir.filePath("i.xyz"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + 169);
    EXPECT_EQ(lines[0], "169");
    double lowX = 1e9, highX = -1e9;
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(' ');
        lowX = std::min(lowX, f[1].toDouble());
        highX = std::max(highX, f[1].toDouble());
        EXPECT_EQ(f[3].toDouble(), 2.0); // z = D - 0 less D/2
    }
    EXPECT_EQ(lowX, -25.0);
    EXPECT_EQ(highX, 23.0);

    // A rebuild forgets the defined cell: Show, Save and Slice do nothing.
    interface.resetView();
    interface.constrainClicks = false;
    interface.defineUnitCell(QPoint(300, 200), false, false);
    interface.defineUnitCell(QPoint(400, 200), false, false);
    interface.defineUnitCell(QPoint(300, 100), false, false);
    ASSERT_TRUE(interface.unitCellDefined);
    EXPECT_TRUE(window.lines.last().startsWith("Lattice parameter C = 4.00"));
    interface.applyOptions();
    EXPECT_FALSE(interface.unitCellDefined);
    EXPECT_EQ(interface.definedUnitCell, nullptr);
    scriptedUi().clear();
    interface.saveDefinedUnitCell();
    interface.sliceDefinedUnitCellToFiles();
    interface.showDefinedUnitCell();
    EXPECT_TRUE(scriptedUi().calls.empty());
}

// Save Unit Cell offers .at, .xyz, .cif and .ems: each suffix it writes is
// written in its own format under the name typed (a bare name as .at), and
// one it cannot write is refused before anything is asked or written. A
// file of a name it writes is asked about once.
TEST(InterfaceTools, SaveUnitCellWritesTheFormatItsNameAsks)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    FakeInterfaceWindow window;
    showIn(interface, window);
    interface.constrainClicks = false;
    QTemporaryDir dir;
    const struct {
        const char* typed;
        const char* written; // none: refused
        const char* begins;  // the first line of each format
        bool there = false;  // a file of that name is there already (always for a refused one)
    } cases[] = {
        {"cell.cif", "cell.cif", "data_Untitled"},
        {"cell.xyz", "cell.xyz", nullptr},
        {"CELL.AT", "CELL.AT", "Vantrel Structure File"},
        {"cell", "cell.at", "Vantrel Structure File"},
        {"old.cif", "old.cif", "data_Untitled", true},
        {"old", "old.at", "Vantrel Structure File", true},
        {"cell.ems", nullptr, nullptr},
        {"cell.txt", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        interface.defineUnitCell(QPoint(300, 200), false, false);
        interface.defineUnitCell(QPoint(400, 200), false, false);
        interface.defineUnitCell(QPoint(300, 100), false, false);
        ASSERT_TRUE(interface.unitCellDefined);
        // A file of a refused name is there already, and is not asked about.
        const QString typed = dir.filePath(c.typed);
        if (!c.written || c.there) {
            QFile earlier(c.written ? dir.filePath(c.written) : typed);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier\n");
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        scriptedUi().clear();
        scriptedUi().queueAnswer(typed);
        scriptedUi().queueAnswer(0); // Replace, when asked
        interface.saveDefinedUnitCell();
        if (!c.written) {
            ASSERT_EQ(scriptedUi().calls.size(), 2u);
            EXPECT_EQ(scriptedUi().calls[0].kind, "save");
            EXPECT_EQ(scriptedUi().calls[1].kind, "message");
            EXPECT_TRUE(scriptedUi().calls[1].text.startsWith("Quarvex cannot save a crystal as " + typed + ":"))
                << scriptedUi().calls[1].text.toStdString();
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
            QFile earlier(typed);
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            EXPECT_EQ(earlier.readAll(), "earlier\n");
            continue;
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        ASSERT_EQ(scriptedUi().calls.size(), c.there ? 2u : 1u);
        if (c.there) {
            EXPECT_EQ(scriptedUi().calls[1].kind, "question");
            EXPECT_EQ(scriptedUi().calls[1].text, QString(c.written) + " already exists.\nDo you want to replace it?");
        }
        QFile file(dir.filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_GT(lines.size(), 2);
        if (c.begins) {
            EXPECT_EQ(lines[0], c.begins);
        } else {
            // XYZ: the count of the atom lines that follow the comment line.
            bool number = false;
            const int count = lines[0].toInt(&number);
            ASSERT_TRUE(number) << lines[0].toStdString();
            EXPECT_GT(count, 0);
            EXPECT_EQ(lines.size(), count + 3); // and the empty text after the last line feed
            EXPECT_TRUE(lines[2].startsWith("Cu ")) << lines[2].toStdString();
        }
        file.remove();
    }
}

TEST(InterfaceBonds, MergedGroupedAndChosen)
{
    // Two copper crystals: one rule per pair after merging.
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    interface.createDefaultBondRules();
    EXPECT_TRUE(interface.defaultBondRulesMade);
    EXPECT_EQ(listCount(&interface.bondRules), listCount(&interface.crystalA->bondRules));

    // Cu-Cu (2.5, 2.8) stays enabled, (3.6, 3.9) is a second shell; every
    // rule of a group names its element first.
    TInterface rules;
    listCreate(&rules.bondRules);
    auto rule = [](int first, int second, float low, float high) {
        auto* r = new BondRule;
        r->firstAtomicNumber = int16_t(first);
        r->secondAtomicNumber = int16_t(second);
        r->minimumDistance = low;
        r->maximumDistance = high;
        r->red = float(first);
        return r;
    };
    listAppend(&rules.bondRules, rule(29, 29, 3.6f, 3.9f));
    listAppend(&rules.bondRules, rule(29, 29, 2.5f, 2.8f));
    listAppend(&rules.bondRules, rule(8, 29, 2.9f, 3.2f));
    listAppend(&rules.bondRules, rule(8, 8, 1.2f, 1.5f));
    rules.sortBondRules();
    // Copper's group first (it is named first), by maximum distance; then oxygen's.
    const int16_t order[4][2] = {{29, 29}, {29, 8}, {29, 29}, {8, 8}};
    for (int i = 0; i < 4; ++i) {
        const BondRule* r = listItemAt(&rules.bondRules, i);
        EXPECT_EQ(r->firstAtomicNumber, order[i][0]) << i;
        EXPECT_EQ(r->secondAtomicNumber, order[i][1]) << i;
    }
    EXPECT_EQ(listItemAt(&rules.bondRules, 1)->red, 8.0f); // the rule moved whole
    EXPECT_EQ(listItemAt(&rules.bondRules, 0)->minimumDistance, 2.5f);
    EXPECT_TRUE(listItemAt(&rules.bondRules, 0)->enabled);
    EXPECT_TRUE(listItemAt(&rules.bondRules, 1)->enabled);
    EXPECT_FALSE(listItemAt(&rules.bondRules, 2)->enabled); // 3.6 - 2.8 > 0.05 x 2.8
    EXPECT_TRUE(listItemAt(&rules.bondRules, 3)->enabled);
}

// The B commands are the A commands with the grains swapped.
TEST(InterfaceEdits, BPrecipitatesAndHidingSwapTheGrains)
{
    CubicPair pair;
    T3DCuboidSelection box(QPoint(0, 0), nullptr);
    placeSelectionBox(box, Vector3(10, -10, -1), Vector3(30, 10, 5));
    const auto rectangle = modelRectangle(10, -10, 30, 10);
    auto inBox = [](const DisplayAtom& d) {
        return d.atom.x >= 10 && d.atom.x <= 30 && d.atom.y >= -10 && d.atom.y <= 10;
    };
    TInterface volume(pair.a.get(), pair.b.get(), defaultParameters(true));
    TInterface flat(pair.a.get(), pair.b.get(), defaultParameters(true));
    TInterface hidden(pair.a.get(), pair.b.get(), defaultParameters(true));
    volume.createBPrecipitateIn3DSelection(&box);
    flat.createBPrecipitateInSelection(rectangle.get());
    hidden.dimCrystalBInSelection(&box, true);
    for (int i = 0; i < volume.displayCount; ++i) {
        const DisplayAtom& d = volume.displayAtoms[i];
        EXPECT_EQ(removed(volume, d), inBox(d) != (d.owner == volume.crystalB));
    }
    for (int i = 0; i < flat.displayCount; ++i) {
        const DisplayAtom& d = flat.displayAtoms[i];
        EXPECT_EQ(d.state == kAtomRemoved, d.owner == flat.crystalA && inBox(d));
    }
    for (int i = 0; i < hidden.displayCount; ++i) {
        const DisplayAtom& d = hidden.displayAtoms[i];
        const bool hide = (d.owner == hidden.crystalB) == inBox(d);
        EXPECT_EQ(hidden.cellAtoms[d.cellAtomIndex].state, hide ? kAtomHidden : kAtomNormal);
    }
}
