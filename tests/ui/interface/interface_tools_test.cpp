#include <gtest/gtest.h>

#include <cmath>

#include "model/annotations/measurements.h"
#include "core/object_list.h"
#include "interface_test_support.h"

namespace {

class ReadOutWindow : public SlabWindowLink
{
public:
    QWidget* linkWidget() override { return nullptr; }
    void showInfoText(const QString& text) override { lines.append(text); }
    QStringList lines;
};

QPoint screenOf(const DisplayAtom& d)
{
    return QPoint(int(std::lround(d.screenX)), int(std::lround(d.screenY)));
}

// The first two records of the grain that stand apart on the screen.
std::pair<const DisplayAtom*, const DisplayAtom*> twoAtomsOf(const TInterface& interface, const TCrystal* grain)
{
    const DisplayAtom* first = nullptr;
    for (int i = 0; i < interface.displayCount; ++i) {
        const DisplayAtom& d = interface.displayAtoms[i];
        if (d.owner != grain)
            continue;
        if (!first)
            first = &d;
        else if (std::fabs(d.screenX - first->screenX) > 20 || std::fabs(d.screenY - first->screenY) > 20)
            return {first, &d};
    }
    return {nullptr, nullptr};
}

} // namespace

// The interface's atom-info, distance and angle tools mark a picked atom
// down to its slab atom; distance and angle take free points where asked.
TEST(InterfaceTools, ReadOutPicks)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    ReadOutWindow window;
    interface.ownerWindow = &window;
    const auto [a1, a2] = twoAtomsOf(interface, interface.crystalA);
    ASSERT_TRUE(a1 && a2);
    const int a1Slab = a1->cellAtomIndex;

    // A press shows the atom, a second press on it clears the read-out.
    interface.showAtomInfo(screenOf(*a1), false);
    EXPECT_EQ(interface.currentAtom, a1);
    EXPECT_EQ(interface.cellAtoms[a1Slab].state, kAtomSelected);
    ASSERT_EQ(window.lines.size(), 1);
    EXPECT_TRUE(window.lines[0].startsWith("Cu: at\tx: ")) << window.lines[0].toStdString();
    interface.showAtomInfo(screenOf(*a1), false);
    EXPECT_EQ(interface.currentAtom, nullptr);
    EXPECT_EQ(interface.cellAtoms[a1Slab].state, kAtomNormal);
    ASSERT_EQ(window.lines.size(), 2);
    EXPECT_EQ(window.lines[1], QString());
    window.lines.clear();

    interface.measureDistance(screenOf(*a1), false);
    EXPECT_EQ(interface.distanceToolStage, 1);
    EXPECT_EQ(interface.cellAtoms[a1Slab].state, kAtomSelected);
    interface.measureDistance(screenOf(*a2), false);
    EXPECT_EQ(interface.distanceToolStage, 0);
    ASSERT_EQ(window.lines.size(), 1);
    EXPECT_TRUE(window.lines[0].startsWith("Dist. between Cu' and 'Cu' :Real: ")) << window.lines[0].toStdString();

    // Three free points at a right angle, in the plane of the screen.
    for (const QPoint& p : {QPoint(100, 100), QPoint(200, 100), QPoint(200, 200)})
        interface.measureAngle(p, true);
    EXPECT_EQ(interface.angleToolStage, 0);
    ASSERT_EQ(window.lines.size(), 2);
    EXPECT_EQ(window.lines[1], "Measured Angle:  90.00 Deg. Projected: 90.00\n");
    EXPECT_EQ(interface.annotations->count, 2);
}
