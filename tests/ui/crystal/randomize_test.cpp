#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/annotations/selection.h"
#include "ui/frame/log_window.h"
#include "model/crystal/crystal.h"
#include "model/crystal/randomize_settings.h"
#include "crystal_edits_support.h"

namespace {

Vector3 cartesianOf(TCrystal& crystal, const AtomSite& atom)
{
    return crystal.fractionalToCartesian(Vector3(atom.x, atom.y, atom.z));
}

// A 3 x 3 x 3 block of a simple cubic cell of 3 angstrom.
void buildBlock(TCrystal& crystal)
{
    buildTestCrystal(crystal, 3.0, 3.0, 3.0, {{29, 0.0, 0.0, 0.0}});
    crystal.setNumberOfUnitCells(3, 3, 3);
    crystal.buildDisplayList();
    crystal.projectDisplayList();
}


} // namespace

TEST(Randomize, ShownAtomsKeepTheSmallestDistance)
{
    TCrystal crystal;
    buildBlock(crystal);
    std::vector<Vector3> before;
    for (int i = 0; i < crystal.displayCount; ++i)
        before.push_back(cartesianOf(crystal, crystal.displayAtoms[i].atom));

    RandomizeSettings settings;
    settings.maxDisplacementAmplitude = 0.5f;
    settings.commonDistance = 2.5f;
    settings.maxAttempts = 500;
    crystal.modified = false;
    showLogWindow();
    ASSERT_NE(gLogWindow, nullptr);
    gLogWindow->textEdit->clear();
    crystal.randomizeAtomsInSelection(&settings, nullptr);
    EXPECT_TRUE(crystal.modified);
    // Neighbours 3 A apart that both move 0.5 A can leave a later atom no
    // room (the seed follows the clock); such an atom is placed anyway and
    // reported as a failure, close to at most its six neighbours.
    int failures = 0;
    std::sscanf(gLogWindow->textEdit->toPlainText().toLatin1().constData(), "There were %d failures", &failures);

    int closePairs = 0;
    for (int i = 0; i < crystal.displayCount; ++i) {
        const Vector3 p = cartesianOf(crystal, crystal.displayAtoms[i].atom);
        for (int j = 0; j < i; ++j)
            closePairs += vectorLength(p - cartesianOf(crystal, crystal.displayAtoms[j].atom)) < 2.5 - 1e-6;
        const AtomSite& cell = crystal.cellAtoms[crystal.displayAtoms[i].cellAtomIndex];
        EXPECT_TRUE(cell.x >= 0.0 && cell.x < 1.0 && cell.z >= 0.0 && cell.z < 1.0);
    }
    EXPECT_LE(closePairs, 6 * failures);

    // Atoms moved by the amplitude in angstroms (the depth wrap aside); the
    // list was re-sorted, so each is matched with any starting position.
    int movedByAmplitude = 0;
    for (int i = 0; i < crystal.displayCount; ++i) {
        const Vector3 p = cartesianOf(crystal, crystal.displayAtoms[i].atom);
        bool found = false;
        for (const Vector3& start : before)
            found = found || std::fabs(vectorLength(p - start) - 0.5) < 1e-4;
        movedByAmplitude += found;
    }
    EXPECT_GT(movedByAmplitude, crystal.displayCount / 2);
    // The list is in depth order again.
    for (int i = 1; i < crystal.displayCount; ++i)
        EXPECT_LE(crystal.displayAtoms[i - 1].viewZ, crystal.displayAtoms[i].viewZ);
}

TEST(Randomize, FailuresAreCountedInTheLog)
{
    showLogWindow();
    ASSERT_NE(gLogWindow, nullptr);
    gLogWindow->textEdit->clear();
    TCrystal crystal;
    buildBlock(crystal);
    RandomizeSettings settings;
    settings.commonDistance = 100.0f; // nothing fits
    settings.maxAttempts = 0;
    crystal.randomizeAtomsInSelection(&settings, nullptr);
    const QString expected = QString("There were %1 failures to place atoms at required distance in 0 attempts\n")
                                 .arg(crystal.displayCount - 1);
    EXPECT_EQ(gLogWindow->textEdit->toPlainText(), expected);
}

TEST(Randomize, OnlyAtomsOnTheChosenSideOfA3DSelectionMove)
{
    T3DCuboidSelection box(QPoint(0, 0), nullptr);
    placeSelectionBox(box, Vector3(-1, -1, -1), Vector3(2, 11, 11));
    T3DSelection* selection = &box;
    for (bool insideMoves : {true, false}) {
        TCrystal crystal;
        buildTestCrystal(crystal, 10.0, 10.0, 10.0, {{29, 0.1, 0.5, 0.5}, {8, 0.5, 0.5, 0.5}});
        RandomizeSettings settings;
        settings.randomizeInsideSelection = insideMoves;
        settings.maxDisplacementAmplitude = 0.3f;
        crystal.modified = false;
        crystal.randomizeAtomsIn3DSelection(&settings, selection);
        EXPECT_TRUE(crystal.modified);
        const AtomSite* copper = crystal.basisAtoms[0].atomicNumber == 29 ? &crystal.basisAtoms[0]
                                                                          : &crystal.basisAtoms[1];
        const AtomSite* oxygen = copper == &crystal.basisAtoms[0] ? &crystal.basisAtoms[1] : &crystal.basisAtoms[0];
        const bool copperStayed = copper->x == 0.1 && copper->y == 0.5 && copper->z == 0.5;
        const bool oxygenStayed = oxygen->x == 0.5 && oxygen->y == 0.5 && oxygen->z == 0.5;
        EXPECT_EQ(copperStayed, !insideMoves);
        EXPECT_EQ(oxygenStayed, insideMoves);
        EXPECT_EQ(crystal.unitCellAtomCount, 2);
    }
}

TEST(Randomize, OnlyShownAtomsOnTheChosenSideOfA2DSelectionMove)
{
    for (bool insideMoves : {true, false}) {
        TCrystal crystal;
        buildBlock(crystal);
        // A rectangle in view coordinates over the atoms left of the block's middle.
        double low = 1e300, high = -1e300;
        for (int i = 0; i < crystal.displayCount; ++i) {
            low = std::min(low, crystal.displayAtoms[i].viewX);
            high = std::max(high, crystal.displayAtoms[i].viewX);
        }
        const double middle = (low + high) / 2 + 0.1;
        TSelection selection(QPoint(0, 0), static_cast<TWindow*>(nullptr));
        selection.modelRect = DoubleRect{-1e6, -1e6, 1e6, middle};

        std::vector<Vector3> inside, outside;
        for (int i = 0; i < crystal.displayCount; ++i) {
            const DisplayAtom& shown = crystal.displayAtoms[i];
            (shown.viewX <= middle ? inside : outside).push_back(cartesianOf(crystal, shown.atom));
        }
        ASSERT_FALSE(inside.empty());
        ASSERT_FALSE(outside.empty());

        RandomizeSettings settings;
        settings.randomizeInsideSelection = insideMoves;
        settings.maxDisplacementAmplitude = 0.5f;
        settings.commonDistance = 0.0f;
        crystal.randomizeAtomsInSelection(&settings, &selection);

        // Atoms that were to stay are found at their old places; none of the others is.
        std::vector<Vector3> after;
        for (int i = 0; i < crystal.displayCount; ++i)
            after.push_back(cartesianOf(crystal, crystal.displayAtoms[i].atom));
        const auto stayed = [&](const Vector3& p) {
            for (const Vector3& q : after)
                if (vectorLength(p - q) < 1e-9)
                    return true;
            return false;
        };
        for (const Vector3& p : insideMoves ? outside : inside)
            EXPECT_TRUE(stayed(p)) << insideMoves;
        for (const Vector3& p : insideMoves ? inside : outside)
            EXPECT_FALSE(stayed(p)) << insideMoves;
    }
}

TEST(Randomize, BasisStaysInTheCell)
{
    TCrystal crystal;
    buildTestCrystal(crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.99, 0.5, 0.01}});
    const float amplitude = 0.8f;
    crystal.randomizeAtomPositions(&amplitude, true);
    for (int i = 0; i < crystal.basisAtomCount; ++i) {
        const AtomSite& atom = crystal.basisAtoms[i];
        EXPECT_TRUE(atom.x >= 0.0 && atom.x < 1.0 && atom.y >= 0.0 && atom.y < 1.0 && atom.z >= 0.0 && atom.z < 1.0);
    }
    EXPECT_TRUE(crystal.modified);
}
