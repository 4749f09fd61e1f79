// Powder rings: the reflections of one radius merge into one ring, which is
// labelled by the strongest of them and as strong as all of them together
// (the sum of |V_g|^2, the kinematical powder intensity).

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
            // Its outline is drawn, and the label, where a label stands,
            // names that reflection.
            const auto outline =
                std::find_if(device.engine.ellipses.begin(), device.engine.ellipses.end(),
                             [&](const RecordedEllipse& e) { return static_cast<int>(e.rect.width()) / 2 == rho; });
            ASSERT_NE(outline, device.engine.ellipses.end()) << "ring at " << rho << " px";
            char index[64];
            std::snprintf(index, sizeof index, "[%d,%d,%d]", drawn.h, drawn.k, drawn.l);
            // (A label that gave way to a neighbour's moved along its own ring,
            // off the axis: the one on the axis at the ring's top is its own.)
            const QFontMetrics metrics(QFont(QStringLiteral("monaco"), patternLabelSize(lattice.scale)), &device);
            auto onAxis = [&](const RecordedText& t) {
                const int width = metrics.boundingRect(QString::fromStdString(t.text)).width();
                return std::abs(static_cast<int>(t.position.x()) - (lattice.centreX - width / 2)) <= 1;
            };
            for (const RecordedText& t : device.engine.texts) {
                if (t.position.y() == lattice.centreY - rho + 6 && onAxis(t)) {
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

namespace {

struct Shell {
    double g, sum, strongest;
};

struct ReferenceCrystal {
    double cell[6] = {};
    std::vector<CrystalTestSite> sites;
    std::vector<Shell> shells;
};

// tools/ring_references.py: cells, unit-cell sites and the shells of equal
// |g| with their sums of |V_g|^2 (python3-gemmi).
std::vector<std::pair<std::string, ReferenceCrystal>> readRingReference()
{
    std::vector<std::pair<std::string, ReferenceCrystal>> out;
    std::ifstream in(std::string(QUARVEX_TEST_DATA_DIR) + "/ring_strength_reference.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "crystal") {
            out.emplace_back();
            f >> out.back().first;
            for (double& v : out.back().second.cell)
                f >> v;
        } else if (tag == "site" && !out.empty()) {
            CrystalTestSite s{};
            f >> s.z >> s.x >> s.y >> s.zz >> s.B;
            s.occupancy = 1.0;
            out.back().second.sites.push_back(s);
        } else if (tag == "shell" && !out.empty()) {
            Shell shell{};
            int multiplicity = 0;
            f >> shell.g >> shell.sum >> multiplicity >> shell.strongest;
            out.back().second.shells.push_back(shell);
        }
    }
    return out;
}

} // namespace

// A ring is as strong as the sum of |V_g|^2 over its reflections: the value
// drawn is that sum over its table entries, and against the sums of an
// independent structure-factor computation every pair of rings of a cubic,
// a hexagonal, a monoclinic and a triclinic crystal is in the same order,
// with the stronger ring never drawn lighter. (Silicon's {3 1 1}, 24
// reflections, is stronger than {4 0 0}, 6, though each (4 0 0) is stronger.)
TEST(RingPattern, RingStrengthIsThePowderIntensityOfItsReflections)
{
    const auto reference = readRingReference();
    ASSERT_EQ(reference.size(), 4u);
    int orderedByStrongestOnly = 0; // pairs the strongest reflection alone would order wrongly
    for (const auto& [name, c] : reference) {
        SCOPED_TRACE(name);
        TRecipLattice lattice(newTestCrystal(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5],
                                             c.sites, 1),
                              kRingPattern, true);
        ASSERT_NEAR(lattice.maxGVector, 1.5f, 1e-6f);
        lattice.bounds = kView;
        lattice.grayScale = true;
        RecordingPaintDevice device(kView.width(), kView.height());
        {
            QPainter painter(&device);
            painter.setBackground(Qt::white);
            lattice.draw(&painter);
        }
        const float gMax2 = lattice.maxGVector * lattice.maxGVector;
        const double cl = lattice.cameraLength, vMin = lattice.minStructureFactor;
        std::map<int, double> tableSum;
        std::map<int, const Reflection*> drawn;
        for (const Reflection& r : lattice.reflections) {
            if (r.gSquared == 0.0f || !(r.gSquared < gMax2) || !(r.potential > lattice.minStructureFactor))
                continue;
            const int rho = saturatingRound<int>(r.gLength * lattice.cameraLength);
            tableSum[rho] += static_cast<double>(r.potential) * r.potential;
            if (r.drawn)
                drawn[rho] = &r;
        }
        std::map<int, int> grey;
        for (const RecordedEllipse& e : device.engine.ellipses)
            grey[static_cast<int>(e.rect.width()) / 2] = qGray(e.pen.rgb());
        ASSERT_GT(tableSum.size(), 8u);
        ASSERT_EQ(drawn.size(), tableSum.size());
        for (const auto& [rho, sum] : tableSum) {
            ASSERT_EQ(drawn.count(rho), 1u) << "ring at " << rho << " px";
            ASSERT_EQ(grey.count(rho), 1u) << "ring at " << rho << " px";
            EXPECT_NEAR(drawn.at(rho)->intensity, sum, 1e-4 * sum) << "ring at " << rho << " px";
        }

        // The reference's rings: its shells by rounded radius, those with a
        // reflection above the minimum. A ring whose radius or minimum lies
        // within rounding of the drawing's is left out.
        std::map<int, Shell> rings;
        std::map<int, bool> unclear;
        for (const Shell& shell : c.shells) {
            if (!(shell.g * shell.g < gMax2))
                continue;
            const int rho = saturatingRound<int>(shell.g * cl);
            const double fraction = shell.g * cl - std::floor(shell.g * cl);
            if (std::fabs(fraction - 0.5) < 0.01 || std::fabs(shell.strongest - vMin) < 0.05 * vMin)
                unclear[rho] = true;
            if (!(shell.strongest > vMin))
                continue;
            Shell& ring = rings[rho];
            ring.sum += shell.sum;
            ring.strongest = std::max(ring.strongest, shell.strongest);
        }
        for (const auto& [rho, shell] : rings) {
            if (!unclear[rho]) {
                EXPECT_EQ(drawn.count(rho), 1u) << "reference ring at " << rho << " px";
            }
        }
        int pairs = 0, misordered = 0, misshaded = 0;
        for (auto a = rings.begin(); a != rings.end(); ++a)
            for (auto b = std::next(a); b != rings.end(); ++b) {
                if (unclear[a->first] || unclear[b->first] || !drawn.count(a->first) || !drawn.count(b->first))
                    continue;
                // Equal within the two computations' agreement: no order to keep.
                if (std::fabs(a->second.sum - b->second.sum) <= 0.01 * std::max(a->second.sum, b->second.sum))
                    continue;
                const bool aStronger = a->second.sum > b->second.sum;
                const auto& stronger = aStronger ? *a : *b;
                const auto& weaker = aStronger ? *b : *a;
                ++pairs;
                misordered += !(drawn.at(stronger.first)->intensity > drawn.at(weaker.first)->intensity);
                misshaded += grey.at(stronger.first) > grey.at(weaker.first);
                orderedByStrongestOnly += stronger.second.strongest < weaker.second.strongest;
            }
        EXPECT_GT(pairs, 30);
        EXPECT_EQ(misordered, 0) << "of " << pairs << " ring pairs";
        EXPECT_EQ(misshaded, 0) << "of " << pairs << " ring pairs";
        std::printf("    %-10s %zu rings, %d pairs ordered\n", name.c_str(), rings.size(), pairs);
    }
    EXPECT_GT(orderedByStrongestOnly, 10);
}
