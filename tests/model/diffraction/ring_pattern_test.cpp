// Powder rings: the reflections of one radius merge into one ring, which is
// shaded and labelled by the strongest of them.

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "../crystal/test_crystal_builder.h"
#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"
#include "model/diffraction/recip_lattice_painting.h"
#include "recording_paint_device.h"

namespace {

const QRect kView(0, 0, 750, 620);

struct Ring {
    const Reflection* strongest = nullptr;
    std::vector<const Reflection*> drawn;
};

// The rings a painting should show: per rounded radius, the reflections above
// the minimum inside the largest g.
std::map<int, Ring> ringsOf(const TRecipLattice& lattice)
{
    std::map<int, Ring> rings;
    const float gMax2 = lattice.maxGVector * lattice.maxGVector;
    for (const Reflection& r : lattice.reflections) {
        if (r.gSquared == 0.0f || !(r.gSquared < gMax2) || !(r.potential > lattice.minStructureFactor))
            continue;
        Ring& ring = rings[saturatingRound<int>(r.gLength * lattice.cameraLength)];
        if (!ring.strongest || r.potential > ring.strongest->potential)
            ring.strongest = &r;
        if (r.drawn)
            ring.drawn.push_back(&r);
    }
    return rings;
}

} // namespace

// In Bi2Te2Se the weak (0 0 24) shares the ring at 1.2406 angstrom with the
// strong {3 0 0}; the other crystals have rings of many reflections of
// different strengths too (oblique, hexagonal and centred cells).
TEST(RingPattern, EachRingTakesItsStrongestReflection)
{
    struct Case {
        const char* name;
        TCrystal* crystal;
    } cases[] = {
        {"Bi2Te2Se", newTestCrystal(4.2976, 4.2976, 29.774, 90, 90, 120,
                                 {{34, 0, 0, 0}, {52, 0, 0, 0.2118}, {83, 0, 0, 0.3958}}, 166)},
        {"garnet", newTestCrystal(11.85, 11.85, 11.85, 90, 90, 90,
                               {{20, 0.125, 0, 0.25}, {13, 0, 0, 0}, {14, 0.375, 0, 0.25}, {8, 0.0381, 0.0449, 0.6514}},
                               230)},
        {"ZnO", newTestCrystal(3.2495, 3.2495, 5.2069, 90, 90, 120,
                            {{30, 1.0 / 3, 2.0 / 3, 0}, {8, 1.0 / 3, 2.0 / 3, 0.382}}, 186)},
        {"monoclinic", newTestCrystal(5.1, 6.3, 7.7, 90, 104.7, 90, {{26, 0.1, 0.2, 0.3}, {8, 0.35, 0.05, 0.7}}, 14)},
    };
    int sharedRings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecipLattice lattice(c.crystal, kRingPattern, true);
        lattice.bounds = kView;
        lattice.grayScale = true;
        lattice.indexDiffractionSpots = true;
        RecordingPaintDevice device(kView.width(), kView.height());
        {
            QPainter painter(&device);
            painter.setBackground(Qt::white);
            lattice.draw(&painter);
        }
        const std::map<int, Ring> rings = ringsOf(lattice);
        ASSERT_GT(rings.size(), 8u);
        for (const auto& entry : rings) {
            // Named copies, not structured bindings: the lambdas below capture them.
            const int rho = entry.first;
            const Ring& ring = entry.second;
            ASSERT_EQ(ring.drawn.size(), 1u) << "ring at " << rho << " px";
            const Reflection& drawn = *ring.drawn.front();
            EXPECT_NEAR(drawn.potential, ring.strongest->potential, 1e-4 * ring.strongest->potential)
                << "ring at " << rho << " px";
            // Its outline has the grey of that reflection ...
            const ColorRGB shade = patternShade(lattice, drawn.potential, lattice.lineColor);
            const auto outline =
                std::find_if(device.engine.ellipses.begin(), device.engine.ellipses.end(),
                             [&](const RecordedEllipse& e) { return static_cast<int>(e.rect.width()) / 2 == rho; });
            ASSERT_NE(outline, device.engine.ellipses.end()) << "ring at " << rho << " px";
            EXPECT_EQ(outline->pen.rgb(), shade.toQColor().rgb()) << "ring at " << rho << " px";
            // ... and the label, where a label stands, names it.
            char index[64];
            std::snprintf(index, sizeof index, "[%d,%d,%d]", drawn.h, drawn.k, drawn.l);
            for (const RecordedText& t : device.engine.texts) {
                if (t.position.y() == lattice.centreY - rho + 6) {
                    EXPECT_EQ(t.text, index) << "ring at " << rho << " px";
                }
            }
            sharedRings += std::count_if(lattice.reflections.begin(), lattice.reflections.end(), [&](const Reflection& r) {
                               return r.gSquared > 0.0f && r.potential > lattice.minStructureFactor
                                      && r.gSquared < lattice.maxGVector * lattice.maxGVector
                                      && saturatingRound<int>(r.gLength * lattice.cameraLength) == rho
                                      && r.potential < 0.5f * ring.strongest->potential;
                           }) > 0;
        }
    }
    // The crystals do test the point: rings with a much weaker member.
    EXPECT_GT(sharedRings, 2);

    // The ring of (0 0 24) in Bi2Te2Se: drawn with 3.6 V of {3 0 0}, not 0.16 V.
    TRecipLattice bismuth(newTestCrystal(4.2976, 4.2976, 29.774, 90, 90, 120,
                                      {{34, 0, 0, 0}, {52, 0, 0, 0.2118}, {83, 0, 0, 0.3958}}, 166),
                          kRingPattern, true);
    bismuth.bounds = kView;
    RecordingPaintDevice device(kView.width(), kView.height());
    {
        QPainter painter(&device);
        bismuth.draw(&painter);
    }
    const Reflection* weak = bismuth.findReflection(0, 0, 24);
    ASSERT_NE(weak, nullptr);
    EXPECT_LT(weak->potential, 0.5f);
    EXPECT_FALSE(weak->drawn);
    const Ring ring = ringsOf(bismuth).at(saturatingRound<int>(weak->gLength * bismuth.cameraLength));
    ASSERT_EQ(ring.drawn.size(), 1u);
    const Reflection& drawn = *ring.drawn.front();
    EXPECT_GT(drawn.potential, 3.0f);
    EXPECT_EQ(drawn.l, 0);
    EXPECT_EQ(drawn.h * drawn.h + drawn.k * drawn.k + drawn.h * drawn.k, 9) << drawn.h << " " << drawn.k;
}
