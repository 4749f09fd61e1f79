#include <gtest/gtest.h>

#include <QMouseEvent>

#include "scripted_user_interaction.h"
#include "slab_test_support.h"

namespace {

// A P1 cell 4 x 4 x 2.5 A: along [001] every column holds two atoms 2.5 A apart.
std::unique_ptr<TCrystal> tetragonalCrystal()
{
    auto crystal = std::make_unique<TCrystal>();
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
    section.currentLayer = 1;
    section.measureDistance(column, false);
    EXPECT_EQ(section.distanceToolStage, 1);
    section.measureDistance(QPoint(5, 5), false); // a miss changes nothing
    EXPECT_EQ(section.distanceToolStage, 1);
    section.currentLayer = 0;
    section.measureDistance(column, false);
    EXPECT_EQ(section.distanceToolStage, 0);
    ASSERT_EQ(window.infoLines.size(), 1);
    EXPECT_EQ(window.infoLines[0], "Dist. between Cu' and 'Cu' :Real: 2.50 A,  Proj : 0.00 A\n");
    EXPECT_EQ(recordAt(section, 23, 2, 0)->state, kAtomSelected);

    // Two atoms of a horizontal row: the plane (010), 4 A apart.
    section.measurePlane(screenPointOf(*recordAt(section, 3, -2, 0)), false);
    section.measurePlane(screenPointOf(*recordAt(section, 7, -2, 0)), false);
    ASSERT_EQ(window.infoLines.size(), 2);
    EXPECT_EQ(window.infoLines[1], QString::fromUtf8("Plane: \n(0,1,0)\nd-spac.: \n4.00\u00c5\n"));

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
    section.mousePress(&again, 14);
    EXPECT_TRUE(window.removed.empty());
}
