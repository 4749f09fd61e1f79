/*
 * Drives the distance, plane, atom-info, delete and connector tools of a TCrossSection by calling
 * them with pixel positions, without a real window. Each test fits a small slab to a view first,
 * because screenPointOf turns atoms into click points that depend on the zoom. Read-out lines and
 * removed atoms are collected by a FakeSlabWindow hung on ownerWindow, while annotations and atom
 * states are read from the section itself. The section remembers a stage between clicks, so the
 * order of the clicks is part of each case.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "model/annotations/line_connect.h"
#include "model/annotations/measurements.h"
#include "core/object_list.h"

#include "scripted_user_interaction.h"
#include "slab_test_support.h"

namespace {

// A P1 cell 4 x 4 x 2.5 A: along [001] every column holds two atoms 2.5 A apart.
std::unique_ptr<TCrystal> tetragonalCrystal()
{
    auto crystal = std::make_unique<TCrystal>();
    // The two atoms of a column differ in z alone, so they share one pixel and only the layer
    // tells them apart.
    buildTestCrystal(*crystal, 4.0, 4.0, 2.5, {{29, 0.0, 0.0, 0.0}});
    return crystal;
}

QMouseEvent press(const QPoint& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(p), QPointF(p), Qt::LeftButton, Qt::LeftButton, modifiers);
}

} // namespace

TEST(CrossSectionTools, DistanceAndPlaneReadOuts)
{
    const auto crystal = tetragonalCrystal();
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.fitToViewSize(880, 657);
    FakeSlabWindow window;
    section.ownerWindow = &window;
    ASSERT_EQ(section.layerCount, 2);

    // The two atoms of one column, each picked in its own layer.
    const QPoint column = screenPointOf(*recordAt(section, 23, 2, 0));
    // Both clicks use the same pixel, so changing the layer between them is what makes the second
    // click pick the other atom.
    section.currentLayer = 1;
    section.measureDistance(column, false);
    EXPECT_EQ(section.distanceToolStage, 1);
    section.measureDistance(QPoint(5, 5), false); // a miss changes nothing
    EXPECT_EQ(section.distanceToolStage, 1);
    section.currentLayer = 0;
    section.measureDistance(column, false);
    EXPECT_EQ(section.distanceToolStage, 0);
    ASSERT_EQ(window.infoLines.size(), 1);
    // Real is the full distance, sqrt(0 + 0 + 2.5 * 2.5) = 2.50; Proj leaves out the depth and is
    // 0.00.
    EXPECT_EQ(window.infoLines[0], "Dist. between Cu' and 'Cu' :Real: 2.50 Å,  Proj : 0.00 Å\n");
    EXPECT_EQ(recordAt(section, 23, 2, 0)->state, kAtomSelected);
    ASSERT_EQ(section.annotations->count, 1);
    auto* line = dynamic_cast<TLineMeasurement*>(section.annotations->objectAtIndex(0));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->secondSet);
    EXPECT_NEAR(line->distance, 2.5, 1e-6);

    // Two atoms of a horizontal row: the plane (010), 4 A apart.
    section.measurePlane(screenPointOf(*recordAt(section, 3, -2, 0)), false);
    // The row runs along x and the view along z, so the plane holding both has its normal along y:
    // (0,1,0), with d = 4.00 / 1.
    section.measurePlane(screenPointOf(*recordAt(section, 7, -2, 0)), false);
    ASSERT_EQ(window.infoLines.size(), 2);
    EXPECT_EQ(window.infoLines[1], QString::fromUtf8("Plane: \n(0,1,0)\nd-spac.: \n4.00\u00c5\n"));
    // Asking by kind passes over the distance line that shares the list.
    auto* plane = dynamic_cast<TPlaneMeasurement*>(section.annotations->nthOfType(kObjectKindPlaneMeasurement, 0));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->planeIndices[1], 1.0);
    EXPECT_NEAR(plane->dSpacing, 4.0, 1e-6);
    // Ctrl+Z takes the newest annotation away.
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(section.keyPress(&undo, false));
    EXPECT_EQ(section.annotations->count, 1);

    // The atom-info tool shows an atom, and a second click deselects it.
    const QPoint other = screenPointOf(*recordAt(section, 27, 2, 0));
    section.showAtomInfo(other, false);
    EXPECT_EQ(window.infoLines.last(), "Cu: at\tx: 27.000\ty: 2.000\tz: 0.000\tdw: 0.500\tocc: 1.000\n");
    section.showAtomInfo(other, false);
    EXPECT_EQ(window.infoLines.last(), QString());
    EXPECT_EQ(section.currentAtom, nullptr);
}

TEST(CrossSectionTools, DeleteToolRemovesEveryAtomUnderThePointOnce)
{
    const auto crystal = tetragonalCrystal();
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.fitToViewSize(880, 657);
    FakeSlabWindow window;
    section.ownerWindow = &window;
    const QPoint column = screenPointOf(*recordAt(section, 23, 2, 0));

    QMouseEvent withAlt = press(column, Qt::AltModifier);
    EXPECT_TRUE(section.mousePress(&withAlt, 14));
    ASSERT_EQ(window.removed.size(), 2u);
    for (const AtomSite& atom : window.removed)
        EXPECT_EQ(atom.occupancy, -1.0);
    EXPECT_EQ(recordAt(section, 23, 2, 0)->state, kAtomRemoved);
    EXPECT_EQ(recordAt(section, 23, 2, 2.5)->atom.occupancy, -1.0);
    QMouseEvent again = press(column, Qt::AltModifier);
    // The second press finds the column already removed, so the list of two atoms must be empty
    // after it.
    section.mousePress(&again, 14);
    EXPECT_TRUE(window.removed.empty());
}

TEST(CrossSectionTools, ConnectorsChainWithShift)
{
    const auto crystal = tetragonalCrystal();
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.fitToViewSize(880, 657);
    section.currentLayer = 0;
    const QPoint a = screenPointOf(*recordAt(section, 3, -2, 0));
    const QPoint b = screenPointOf(*recordAt(section, 7, -2, 0));
    const QPoint c = screenPointOf(*recordAt(section, 7, 2, 0));
    // Shift before any connector has an end starts a plain one.
    section.connectAtoms(a, true);
    section.connectAtoms(b, false);
    // With Shift the end of the last connector, b, becomes the start of the new one, so one click
    // completes b to c.
    section.connectAtoms(c, true);
    ASSERT_EQ(section.annotations->count, 2);
    // Entry 0 of a kind is the newest one: here b to c, not a to b. Its length is 2 - (-2) = 4.
    auto* chained = dynamic_cast<TLineConnect*>(section.annotations->nthOfType(kObjectKindLineConnect, 0));
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->firstAtom.atom.x, 7.0);
    EXPECT_EQ(chained->firstAtom.atom.y, -2.0);
    EXPECT_EQ(chained->secondAtom.atom.y, 2.0);
    EXPECT_NEAR(chained->length, 4.0, 1e-6);
    EXPECT_EQ(section.distanceToolStage, 0);
}
