#pragma once

// Which discs of a back-to-front 2-D paint nearer discs hide completely.
// A large crystal puts millions of atoms into a few hundred thousand
// pixels; painting only those not buried under nearer opaque discs saves
// nearly all of the painter's work.
//
// Two tests, on a grid of whole units of the paint's own coordinates:
// - buried: a disc covers the cells that lie wholly inside its radius less
//   one unit (its anti-aliased rim is not opaque), and a disc is hidden when
//   every cell its bounding square touches, widened by `rim` on each side
//   (the outline pen and its anti-aliasing), is covered by nearer discs;
// - stacked: a disc is hidden behind a nearer opaque disc of the same
//   centre and radius whose outline, if it has one, is drawn as well (atoms
//   in a column along the line of sight, or a few pixels wide). Without
//   anti-aliasing the picture stays the same pixel for pixel; with it, the
//   rim of such a stack shows the front disc over what lies behind the
//   stack, instead of the rims of every disc in it added up.
// Cells outside [0, width) x [0, height) are never covered, and discs
// centred outside it are never stacked.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The crystal objects' 2-D paint leaves out the atoms nearer ones bury
// (TCrystalObject::drawDisplayList); off, it draws every atom (for
// comparing pictures). On by default.
void skipHiddenAtomDiscs(bool skip);

struct OccludingDisc {
    double x = 0.0, y = 0.0; // centre
    double radius = 0.0;
    bool drawn = false;  // the paint draws something for it
    bool opaque = false; // its whole disc is painted opaque
    bool outlined = false; // an outline is drawn around it
};

// discOf(i) gives disc i; index 0 is painted first (farthest). The result
// holds true for the discs that need not be painted.
template <typename DiscOf>
std::vector<bool> discsHiddenByNearer(int count, DiscOf discOf, int width, int height, double rim)
{
    std::vector<bool> hidden(size_t(std::max(count, 0)), false);
    if (count <= 0 || width <= 0 || height <= 0)
        return hidden;
    std::vector<uint8_t> covered(size_t(width) * size_t(height), 0);
    // Per centre cell: bit r for a nearer opaque disc of radius r (r < 16),
    // bit 16 + r when that disc was outlined.
    std::vector<uint32_t> stacked(size_t(width) * size_t(height), 0);
    constexpr int kStackedRadii = 16;
    auto cellRange = [](double low, double high, int limit, int& first, int& last) {
        first = std::max(0, static_cast<int>(std::floor(low)));
        last = std::min(limit - 1, static_cast<int>(std::floor(high)));
    };
    for (int i = count - 1; i >= 0; --i) {
        const OccludingDisc disc = discOf(i);
        if (!disc.drawn || !std::isfinite(disc.x) || !std::isfinite(disc.y) || !std::isfinite(disc.radius))
            continue;
        const int cx = static_cast<int>(std::floor(disc.x)), cy = static_cast<int>(std::floor(disc.y));
        const int r = static_cast<int>(disc.radius);
        uint32_t* stack = cx >= 0 && cy >= 0 && cx < width && cy < height && r == disc.radius && r >= 0
                                  && r < kStackedRadii
                              ? &stacked[size_t(cy) * size_t(width) + size_t(cx)]
                              : nullptr;
        if (stack && (*stack & (uint32_t(1) << (r + (disc.outlined ? kStackedRadii : 0))))) {
            hidden[size_t(i)] = true;
            continue;
        }
        // Hidden: every touched cell of the widened square covered, all of them inside the grid.
        const double reach = disc.radius + rim;
        const double left = disc.x - reach, right = disc.x + reach, top = disc.y - reach, bottom = disc.y + reach;
        if (left >= 0.0 && top >= 0.0 && right < width && bottom < height) {
            const int x0 = static_cast<int>(std::floor(left)), x1 = static_cast<int>(std::floor(right));
            const int y0 = static_cast<int>(std::floor(top)), y1 = static_cast<int>(std::floor(bottom));
            bool all = true;
            for (int y = y0; all && y <= y1; ++y) {
                const uint8_t* row = covered.data() + size_t(y) * size_t(width);
                for (int x = x0; x <= x1; ++x)
                    if (!row[x]) {
                        all = false;
                        break;
                    }
            }
            if (all) {
                hidden[size_t(i)] = true;
                continue;
            }
        }
        if (!disc.opaque)
            continue;
        if (stack)
            *stack |= (uint32_t(1) << r) | (disc.outlined ? uint32_t(1) << (r + kStackedRadii) : 0);
        // Cover the cells whose farthest corner lies within the solid radius.
        const double solid = disc.radius - 1.0;
        if (!(solid > 0.5))
            continue;
        int x0, x1, y0, y1;
        cellRange(disc.x - solid, disc.x + solid, width, x0, x1);
        cellRange(disc.y - solid, disc.y + solid, height, y0, y1);
        const double solid2 = solid * solid;
        for (int y = y0; y <= y1; ++y) {
            const double dy = std::max(std::fabs(y - disc.y), std::fabs(y + 1 - disc.y));
            uint8_t* row = covered.data() + size_t(y) * size_t(width);
            for (int x = x0; x <= x1; ++x) {
                const double dx = std::max(std::fabs(x - disc.x), std::fabs(x + 1 - disc.x));
                if (dx * dx + dy * dy <= solid2)
                    row[x] = 1;
            }
        }
    }
    return hidden;
}
