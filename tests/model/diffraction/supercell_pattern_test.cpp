// A pattern window's table of a large cell holds the structure factors of
// the reflections its drawing reaches, not of every reflection within the
// largest g: the pattern of a silicon supercell must still show exactly the
// spots, intensities, places and lines of the pattern of one cell, also
// after a turn that brings other reflections to the Ewald sphere.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "model/diffraction/recip_lattice.h"
#include "silicon_supercell.h"

namespace {

struct Spot {
    float potential, intensity;
    int x, y;
};
using SpotMap = std::map<std::tuple<int, int, int>, Spot>;

// Paints the pattern and returns its drawn reflections, indices divided by
// the supercell's n (a drawn reflection that is no multiple of n is kept
// under an index that cannot match).
SpotMap paintedSpots(TRecipLattice& lattice, int n)
{
    QImage image(750, 620, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    lattice.draw(&painter);
    SpotMap spots;
    for (const Reflection& r : lattice.reflections) {
        if (!r.drawn)
            continue;
        const bool multiple = r.h % n == 0 && r.k % n == 0 && r.l % n == 0;
        const auto key = multiple ? std::tuple(r.h / n, r.k / n, r.l / n) : std::tuple(1000, int(r.h), int(r.k));
        spots[key] = {r.potential, r.intensity, r.x, r.y};
    }
    return spots;
}

void expectSamePattern(const SpotMap& cell, const SpotMap& supercell)
{
    EXPECT_GT(cell.size(), 10u);
    EXPECT_EQ(cell.size(), supercell.size());
    for (const auto& [index, spot] : cell) {
        const auto it = supercell.find(index);
        if (it == supercell.end()) {
            ADD_FAILURE() << "missing " << std::get<0>(index) << " " << std::get<1>(index) << " " << std::get<2>(index);
            continue;
        }
        EXPECT_NEAR(it->second.potential, spot.potential, 1e-3 * spot.potential);
        EXPECT_NEAR(it->second.intensity, spot.intensity, 1e-3 * spot.potential);
        EXPECT_NEAR(it->second.x, spot.x, 1);
        EXPECT_NEAR(it->second.y, spot.y, 1);
    }
}

// A pattern window's lattice of the supercell, or as the reference the
// crystal's own lattice of one cell, which computes every reflection within
// the largest g, with the options of a pattern window.
struct Pattern {
    std::unique_ptr<TCrystal> crystal; // the reference's (a pattern window's lattice owns its own)
    std::unique_ptr<TRecipLattice> lattice;
};

Pattern newPattern(int n, DiffractionPatternKind kind, const Vector4& zone, float gMax, bool zeroOrder)
{
    Pattern p;
    if (n == 1) {
        p.crystal.reset(siliconSupercell(1));
        p.lattice = std::make_unique<TRecipLattice>(p.crystal.get(), kind);
        p.lattice->minStructureFactor = kind != kKinematicalCBEDPattern ? 0.1f : 0.01f;
        p.lattice->spotSizeFactor = 0.3f;
    } else {
        p.lattice = std::make_unique<TRecipLattice>(siliconSupercell(n), kind, true, false);
    }
    TRecipLattice& lattice = *p.lattice;
    lattice.maxGVector = gMax;
    lattice.zeroOrderZoneOnly = zeroOrder;
    lattice.bounds = QRect(0, 0, 750, 620);
    lattice.setZoneAxis(zone);
    EXPECT_TRUE(lattice.buildReflectionTable(false));
    EXPECT_EQ(lattice.limitsTable(), n > 1);
    lattice.setZoneAxis(zone);
    return p;
}

} // namespace

TEST(SupercellPattern, ShowsTheSpotsAndLinesOfOneCellFromTheReflectionsItReaches)
{
    constexpr int n = 3;
    // A turn that brings reflections left out of the first table into the
    // pattern: the beam off the zone (3-D spots and Kikuchi lines), or the
    // CBED beam tilted (HOLZ lines).
    const auto offZone = [](TRecipLattice& p, int) {
        p.rotateAboutCoordinateAxis(4.0, 0);
        p.rotateAboutCoordinateAxis(-2.5, 1);
    };
    const auto tiltedBeam = [](TRecipLattice& p, int cells) {
        p.tiltDirection = Vector4(2 * cells, -2 * cells, 0); // one reciprocal vector in the indices of either

        p.decomposeTilt(p.tiltDirection, &p.rotationTheta, &p.rotationPhi);
    };
    struct Case {
        const char* name;
        DiffractionPatternKind kind;
        Vector4 zone;
        float gMax;
        bool zeroOrder;
        void (*turn)(TRecipLattice&, int cells);
    } cases[] = {
        {"SAD [110], Kikuchi lines of every layer", kSADPattern, Vector4(1, 1, 0), 2.0f, false, offZone},
        {"SAD [001], zero-order zone only", kSADPattern, Vector4(0, 0, 1), 2.0f, true, nullptr},
        {"CBED [111] with HOLZ lines", kKinematicalCBEDPattern, Vector4(1, 1, 1), 4.0f, false, tiltedBeam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pattern one = newPattern(1, c.kind, c.zone, c.gMax, c.zeroOrder);
        const Pattern many = newPattern(n, c.kind, c.zone, c.gMax, c.zeroOrder);
        TRecipLattice* cell = one.lattice.get();
        TRecipLattice* supercell = many.lattice.get();
        ASSERT_TRUE(cell->hasTable() && supercell->hasTable());
        EXPECT_NEAR(supercell->maxStructureFactor, cell->maxStructureFactor, 1e-3 * cell->maxStructureFactor);
        expectSamePattern(paintedSpots(*cell, 1), paintedSpots(*supercell, n));
        EXPECT_EQ(supercell->kikuchiLines.size(), cell->kikuchiLines.size());
        EXPECT_EQ(supercell->holzLines.size(), cell->holzLines.size());
        if (c.kind == kKinematicalCBEDPattern) {
            EXPECT_GT(cell->holzLines.size(), 0u);
        } else if (!c.zeroOrder) {
            EXPECT_GT(cell->kikuchiLines.size(), 0u);
        }

        // Of the reflections within the largest g, the table computed a small part.
        int64_t inside = 0, computed = 0;
        const float gMax2 = c.gMax * c.gMax;
        for (const Reflection& r : supercell->reflections) {
            inside += r.gSquared < gMax2;
            computed += r.gSquared < gMax2 && r.potential != kPotentialNotComputed;
        }
        EXPECT_LT(computed, inside / 5) << computed << " of " << inside;

        if (!c.turn)
            continue;
        const size_t kikuchiBefore = cell->kikuchiLines.size(), holzBefore = cell->holzLines.size();
        c.turn(*cell, 1);
        c.turn(*supercell, n);
        expectSamePattern(paintedSpots(*cell, 1), paintedSpots(*supercell, n));
        EXPECT_EQ(supercell->kikuchiLines.size(), cell->kikuchiLines.size());
        EXPECT_EQ(supercell->holzLines.size(), cell->holzLines.size());
        // The turn did change the lines.
        EXPECT_TRUE(cell->kikuchiLines.size() != kikuchiBefore || cell->holzLines.size() != holzBefore);
    }
}
