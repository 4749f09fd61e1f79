#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "core/system_memory.h"
#include "model/crystal/crystal.h"
#include "interface_test_support.h"
#include "scripted_user_interaction.h"

namespace {

std::vector<Vector3> positionsOf(const TInterface& interface, const TCrystal* grain)
{
    std::vector<Vector3> out;
    for (int i = 0; i < interface.displayCount; ++i) {
        const DisplayAtom& d = interface.displayAtoms[i];
        if (d.owner == grain) {
            const AtomSite& a = interface.cellAtoms[d.cellAtomIndex];
            out.emplace_back(a.x, a.y, a.z);
        }
    }
    return out;
}

} // namespace

TEST(InterfaceBuild, StraightCutPenetratingAndProximity)
{
    CubicPair pair;
    TInterface cut(pair.a.get(), pair.b.get(), defaultParameters());
    ASSERT_EQ(cut.displayCount, 169);
    const std::vector<Vector3> a = positionsOf(cut, cut.crystalA), b = positionsOf(cut, cut.crystalB);
    ASSERT_EQ(a.size(), 91u);
    ASSERT_EQ(b.size(), 78u);
    for (const Vector3& p : a) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 48 && p.y >= 0 && p.y <= 24) << p.x << " " << p.y;
        EXPECT_EQ(p.z, 4.0); // depth 0 stored as D - 0
    }
    for (const Vector3& p : b)
        EXPECT_TRUE(p.y <= -4 && p.y >= -24) << p.y; // the row at y = 0 lies on A's atoms
    for (int i = 1; i < cut.displayCount; ++i)
        EXPECT_LE(cut.displayAtoms[i - 1].viewZ, cut.displayAtoms[i].viewZ);

    TInterface penetrating(pair.a.get(), pair.b.get(), defaultParameters(true));
    EXPECT_EQ(penetrating.displayCount, 338);
    EXPECT_EQ(penetrating.buildMode, 4);

    // A kept 1 A above the interface; with no smallest distance B keeps its y = 0 row.
    InterfaceOptions o;
    cut.getOptions(o);
    o.proximityTop = 1.0f;
    cut.setOptions(o);
    cut.minDistance = 0.0f;
    cut.applyOptions();
    for (const Vector3& p : positionsOf(cut, cut.crystalA))
        EXPECT_GE(p.y, 1.0);
    EXPECT_EQ(positionsOf(cut, cut.crystalA).size(), 78u);
    EXPECT_EQ(positionsOf(cut, cut.crystalB).size(), 91u);
}

TEST(InterfaceBuild, DistanceTestOfTurnedGrains)
{
    // Both grains turned about the view: B's candidates meet A's atoms at
    // all distances. The build must keep exactly the candidates that no
    // atom of A comes closer to than 1.5 A (checked here pair by pair).
    const auto a = cubicCrystal(3.1, "A"), b = cubicCrystal(2.7, "B");
    InterfaceParameters p = defaultParameters();
    p.orientation.rotationCrystalA = 17.0f;
    p.orientation.rotationCrystalB = -23.0f;
    TInterface interface(a.get(), b.get(), p);
    const std::vector<Vector3> keptB = positionsOf(interface, interface.crystalB);
    const std::vector<Vector3> placedA = positionsOf(interface, interface.crystalA);

    interface.minDistance = 0.0f;
    interface.applyOptions();
    const std::vector<Vector3> candidates = positionsOf(interface, interface.crystalB);
    ASSERT_EQ(positionsOf(interface, interface.crystalA).size(), placedA.size());
    std::vector<Vector3> expected;
    for (const Vector3& c : candidates) {
        bool close = false;
        for (const Vector3& q : placedA) {
            const float dx = float(c.x) - float(q.x), dy = float(c.y) - float(q.y), dz = float(c.z) - float(q.z);
            close = close || dx * dx + dy * dy + dz * dz < 1.5f * 1.5f;
        }
        if (!close)
            expected.push_back(c);
    }
    ASSERT_LT(expected.size(), candidates.size());
    auto key = [](const Vector3& v) { return std::make_tuple(v.x, v.y, v.z); };
    std::set<std::tuple<double, double, double>> got, want;
    for (const Vector3& v : keptB)
        got.insert(key(v));
    for (const Vector3& v : expected)
        want.insert(key(v));
    EXPECT_EQ(got, want);
}

TEST(InterfaceBuild, TranslatedGrainFillsItsHalf)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    InterfaceOptions o;
    interface.getOptions(o);
    o.translationA = Vector4(10.0, 0.0, 0.0, 0.0); // 2.5 cells
    interface.setOptions(o);
    interface.applyOptions();
    const std::vector<Vector3> a = positionsOf(interface, interface.crystalA);
    EXPECT_EQ(a.size(), 13u * 7u); // x = 2, 6, ... 50 and y = 0, 4, ... 24
    double lowest = 1e9, highest = -1e9;
    for (const Vector3& p : a) {
        lowest = std::min(lowest, p.x);
        highest = std::max(highest, p.x);
    }
    EXPECT_EQ(lowest, 2.0);
    EXPECT_EQ(highest, 50.0);
}

TEST(InterfaceBuild, Profile)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    interface.zoom = 10.0f;
    interface.viewCentre = Vector3(100, 300, 0);
    auto pixel = [&](double x, double y) {
        const Vector3 s = interface.slabToScreen(Vector3(x, y, 0));
        return QPoint(int(std::lround(s.x)), int(std::lround(s.y)));
    };
    scriptedUi().clear();
    interface.addProfilePoint(pixel(5, 0), false);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"First TPoint must be to the left of cross-section or at boundary !"});
    interface.addProfilePoint(pixel(-1, 2), false);
    interface.addProfilePoint(pixel(20, 2), false);
    scriptedUi().clear();
    interface.addProfilePoint(pixel(10, 2), false);
    EXPECT_EQ(scriptedUi().messages(), QStringList{"You cannot backtrack !"});
    // A steep constrained step goes straight up, one tenth of an angstrom wide.
    interface.addProfilePoint(pixel(20.5, 8), true);
    ASSERT_EQ(interface.profile->segmentCount(), 2);
    const ProfileSegment& up = interface.profile->segments[1];
    EXPECT_EQ(up.x0, 20.0);
    EXPECT_NEAR(up.x1, 20.1, 1e-9);
    EXPECT_NEAR(up.y1, 8.0, 1e-9);
    EXPECT_TRUE(interface.isBeyondProfile(15.0f, 3.0f, true));
    EXPECT_FALSE(interface.isBeyondProfile(15.0f, 1.0f, true));
    EXPECT_FALSE(interface.isBeyondProfile(30.0f, 9.0f, true)); // no segment there yet

    // Reaching the right edge builds along the line and forgets it.
    interface.addProfilePoint(pixel(55, 8), false);
    EXPECT_EQ(interface.profile, nullptr);
    EXPECT_EQ(interface.buildMode, 3);
    for (const Vector3& p : positionsOf(interface, interface.crystalA))
        EXPECT_GE(p.y, p.x <= 20.0 ? 2.0 : 8.0);
    for (const Vector3& p : positionsOf(interface, interface.crystalB))
        EXPECT_LE(p.y, p.x <= 20.0 ? 2.0 : 8.0);
}

// A size whose atoms the machine cannot hold, once the user agrees to a
// build of that many atoms, is refused with the memory message before
// anything is allocated; the interface keeps its atoms.
TEST(InterfaceBuild, SizeBeyondMemoryKeepsTheAtoms)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    ASSERT_EQ(interface.displayCount, 169);
    const AtomSite* atoms = interface.cellAtoms;
    scriptedUi().clear();
    scriptedUi().queueAnswer(0); // Build, when told the count
    {
        const ScopedMemoryFigures scarce(qint64(1) << 20);
        interface.applyDimensions(1e6f, 1e6f, false);
    }
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"There is not enough memory for 275009900079 atoms of an interface (159820.7 GB); "
                          "1.0 MB can still be given."})
        << scriptedUi().messages().join(" | ").toStdString();
    EXPECT_EQ(interface.cellAtoms, atoms);
    EXPECT_EQ(interface.displayCount, 169);
    EXPECT_EQ(interface.blockWidth, 50.0f);
    EXPECT_EQ(interface.parameters.interfaceWidth, 50.0f);
}
