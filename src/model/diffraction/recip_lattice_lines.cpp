// Kikuchi lines, HOLZ lines and double-diffraction spots of a pattern.

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"
#include "model/diffraction/recip_lattice_painting.h"

namespace {

bool isSelectedLine(const Vector4& selected, const Reflection& r)
{
    return selected.x == r.h && selected.y == r.k && selected.z == r.l;
}

// Double-diffraction sums closer than this (1/angstrom) to the origin, or
// between two crystals to a drawn spot, add nothing to the pattern.
constexpr float kSameSpot = 0.001f;

// The places (view frame, 1/angstrom) of the drawn spots of two patterns,
// sorted along x, to tell whether a point falls on one of them.
class SpotPlaces
{
public:
    SpotPlaces() = default;
    SpotPlaces(const TRecipLattice& a, const Matrix4& da, const TRecipLattice& b, const Matrix4& db)
    {
        add(a, da);
        add(b, db);
        std::sort(places.begin(), places.end());
    }
    bool contain(double x, double y) const
    {
        auto it = std::lower_bound(places.begin(), places.end(), std::pair(x - kSameSpot, -HUGE_VAL));
        for (; it != places.end() && it->first <= x + kSameSpot; ++it)
            if (std::hypot(it->first - x, it->second - y) < kSameSpot)
                return true;
        return false;
    }

private:
    void add(const TRecipLattice& lattice, const Matrix4& d)
    {
        for (const Reflection& r : lattice.reflections) {
            if (!r.drawn)
                continue;
            float x, y, z;
            projectReflection(d, r.h, r.k, r.l, x, y, z);
            places.emplace_back(x, y);
        }
    }
    std::vector<std::pair<double, double>> places;
};

// The zero-order Laue zone of a CBED beam, whose reflections draw no HOLZ
// line. The orientation is built in single precision, so the beam's indices
// read from it carry rounding (3.00000043 for 3): against such indices a
// reflection of the zero layer has a zone index of a few 1e-7, which no
// fixed threshold tells from a genuine one. Where the beam lies on a zone of
// whole indices the test is therefore exact, on those indices; only a beam
// along no such zone (turned off it by hand) is tested with a tolerance,
// one that grows with the indices as their rounding does.
class ZeroOrderZone
{
public:
    explicit ZeroOrderZone(TRecipLattice& pattern)
    {
        // The zone the user set, while the beam lies on it: a typed tilt
        // moves the incident beam inside the disc, not the zone.
        if (!pattern.beamOffZoneAxis() && setWhole(pattern.zoneAxis))
            return;
        Vector4 c;
        pattern.zoneAxisIndices(c);
        Vector4 whole(std::round(c.x), std::round(c.y), std::round(c.z), 0.0);
        bool nearWhole = true;
        for (int i = 0; i < 3; ++i)
            nearWhole = nearWhole && std::fabs(c[i] - whole[i]) <= kWholeIndex * std::max(1.0, std::fabs(whole[i]));
        if (nearWhole && setWhole(whole))
            return;
        zone = c;
        largest = std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    }

    bool contains(int h, int k, int l) const
    {
        const double n = h * zone.x + k * zone.y + l * zone.z;
        if (exact)
            return n == 0.0; // whole numbers well below 2^53: no rounding
        const double rounding = kIndexRounding * largest * (std::abs(h) + std::abs(k) + std::abs(l));
        return std::fabs(n) <= std::max(kSmallestZoneIndex, rounding);
    }

private:
    // Indices within this (relative) of whole ones are those whole ones.
    static constexpr double kWholeIndex = 1e-4;
    // Relative rounding of indices read from a single-precision orientation,
    // with a margin.
    static constexpr double kIndexRounding = 1e-6;
    static constexpr double kSmallestZoneIndex = 1e-6;

    bool setWhole(const Vector4& v)
    {
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(v[i]) || v[i] != std::round(v[i]) || std::fabs(v[i]) > 1e6)
                return false;
        if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0)
            return false;
        zone = Vector4(v.x, v.y, v.z, 0.0);
        exact = true;
        return true;
    }

    Vector4 zone;
    bool exact = false;
    double largest = 0.0;
};

QString indexText(int h, int k, int l)
{
    char text[64];
    std::snprintf(text, sizeof text, "[%d,%d,%d]", h, k, l);
    return QString::fromLatin1(text);
}

// Draws a recorded line: highlighted 2 pixels wide with its indices at its
// midpoint when it is the selected one, else in the plain colour.
void drawPatternLine(QPainter* painter, const PatternLine& line, bool highlighted, const ColorRGB& highlight,
                     const ColorRGB& plain)
{
    const float x1 = static_cast<float>(line.x1), y1 = static_cast<float>(line.y1);
    const float x2 = static_cast<float>(line.x2), y2 = static_cast<float>(line.y2);
    if (highlighted) {
        drawLine(painter, x1, y1, x2, y2, 2.0f, highlight);
        drawLabel(painter, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f,
                  indexText(static_cast<int>(line.h), static_cast<int>(line.k), static_cast<int>(line.l)), highlight,
                  14);
    } else {
        drawLine(painter, x1, y1, x2, y2, -1.0f, plain);
    }
}

} // namespace

void TRecipLattice::paintKikuchiLines(QPainter* painter)
{
    kikuchiLines.clear();
    if (!hasTable())
        return;
    Matrix4 d;
    drawingProjection(d);
    // The zero-order Laue zone is that of the zone axis the user set, not of
    // the beam: a beam tilted off the zone points along some high-index
    // direction whose zero layer holds hardly a reflection near the sphere.
    const Vector4 c = zoneAxis;
    setPatternFont(painter);
    const float G2 = maxGVector * maxGVector;
    const float cx = static_cast<float>(centreX), cy = static_cast<float>(centreY), cl = cameraLength;
    // With |D g| = |g|, x^2 + y^2 = g^2 - z^2: the depth alone decides the
    // Ewald test (with a margin for rounding) before the full projection.
    const bool depthTest = projectionKeepsLengths(d, reciprocalMetric);
    const double limit = maxExcitationError * 1.001 + 1e-6;
    for (const Reflection& r : reflections) {
        if (r.h == 0 && r.k == 0 && r.l == 0)
            continue;
        if (!includeHOLZLines) {
            const double n = static_cast<double>(r.h) * c.x + static_cast<double>(r.k) * c.y
                             + static_cast<double>(r.l) * c.z;
            if (std::fabs(static_cast<float>(n)) > 1e-5f)
                continue;
        }
        if (!(r.gSquared < G2) || !(r.potential > minStructureFactor))
            continue;
        // Near the Ewald sphere: the reflection itself, and (for the second
        // line of the pair) its opposite -g.
        const double depth = depthTest ? projectedDepth(d, r.h, r.k, r.l) : 0.0;
        auto nearSphere = [&](double sign) {
            return !depthTest
                   || std::fabs((r.gSquared - depth * depth) * 0.5 * wavelength - sign * depth) < limit;
        };
        if (!nearSphere(1.0))
            continue;
        float x, y, z;
        projectReflection(d, r.h, r.k, r.l, x, y, z);
        if (!(std::fabs((x * x + y * y) * 0.5f * wavelength - z) < maxExcitationError)
            || !(r.potential > minStructureFactor))
            continue;
        // The Bragg condition of g for a beam k = (X, Y, -1/lambda) of the
        // pattern: x X + y Y = z / lambda + g^2 / 2 (the line on g's side)
        // and z / lambda - g^2 / 2 (the other one). A zero-layer reflection
        // of an untilted pattern has z = 0: its line is the bisector at g/2,
        // and -g, which meets the sphere as well, draws the one at -g/2. A
        // reflection off the zero layer draws both lines itself unless -g is
        // drawn too.
        const float g2 = x * x + y * y + z * z;
        // A lattice without a wavelength draws on a flat sphere.
        const float kz = wavelength > 0.0f ? z / wavelength : 0.0f;
        const bool opposite =
            nearSphere(-1.0) && std::fabs((x * x + y * y) * 0.5f * wavelength + z) < maxExcitationError;
        const float sides[2] = {kz + g2 / 2.0f, kz - g2 / 2.0f};
        for (int side = 0; side < (opposite ? 1 : 2); ++side) {
            // The line x X + y Y = C within the circle of radius G.
            const float C = sides[side];
            PatternLine line{static_cast<double>(r.h), static_cast<double>(r.k), static_cast<double>(r.l), 0.0};
            if (std::fabs(y) < 1e-5f) {
                const float x0 = C / x;
                const float h2 = G2 - x0 * x0;
                if (!(h2 > 0.0f))
                    continue;
                const float root = std::sqrt(h2);
                line.x1 = cx + cl * x0;
                line.y1 = cy - cl * root;
                line.x2 = cx + cl * x0;
                line.y2 = cy + cl * root;
            } else if (std::fabs(x) < 1e-5f) {
                const float y0 = C / y;
                const float h2 = G2 - y0 * y0;
                if (!(h2 > 0.0f))
                    continue;
                const float root = std::sqrt(h2);
                line.x1 = cx - cl * root;
                line.y1 = cy - cl * y0;
                line.x2 = cx + cl * root;
                line.y2 = cy - cl * y0;
            } else {
                // From the normal form (foot of the perpendicular, half chord
                // along (-y, x)), which stays exact however steep the line;
                // the left end first.
                const float n2 = x * x + y * y;
                const float d2 = C * C / n2;
                if (!(G2 - d2 > 0.0f))
                    continue;
                const float S = std::sqrt(G2 - d2), nLength = std::sqrt(n2);
                const float fx = C * x / n2, fy = C * y / n2;
                float ux = -y / nLength, uy = x / nLength;
                if (ux > 0.0f) {
                    ux = -ux;
                    uy = -uy;
                }
                line.x1 = cx + cl * (fx + S * ux);
                line.y1 = cy - cl * (fy + S * uy);
                line.x2 = cx + cl * (fx - S * ux);
                line.y2 = cy - cl * (fy - S * uy);
            }
            kikuchiLines.push_back(line);
            drawPatternLine(painter, line, isSelectedLine(selectedKikuchiLine, r), kOrangeColor, lineColor);
        }
    }
}

void TRecipLattice::tiltedBeam(float& tx, float& ty, float& k1) const
{
    k1 = 1.0f / wavelength;
    tx = ty = 0.0f;
    if (crystal
        && std::sqrt(tiltDirection.x * tiltDirection.x + tiltDirection.y * tiltDirection.y
                      + tiltDirection.z * tiltDirection.z)
               > 0.0) {
        const float gt = static_cast<float>(crystal->reciprocalVectorLength(tiltDirection));
        double phi = rotationPhi, theta = rotationTheta;
        degreesToRadians(phi);
        degreesToRadians(theta);
        tx = gt * static_cast<float>(std::cos(phi));
        ty = gt * static_cast<float>(std::sin(phi));
        k1 = static_cast<float>(std::cos(theta)) / wavelength;
    }
}

void TRecipLattice::paintHOLZLines(QPainter* painter)
{
    holzLines.clear();
    if (!hasTable() || !crystal)
        return;
    Matrix4 d;
    multiplyMatrices(d, orientation, reciprocalMetric);
    const ZeroOrderZone zeroOrder(*this);
    setPatternFont(painter);

    float tx, ty, k1;
    tiltedBeam(tx, ty, k1);
    const float R2 = centralDiskRadius * centralDiskRadius;
    const float G2 = maxGVector * maxGVector;
    const int cx = centreX, cy = centreY;
    const float cl = cameraLength;
    auto px = [cl](float v) { return saturatingRound<int>(static_cast<float>(v * cl)); };
    int labelled = 0;
    for (const Reflection& r : reflections) {
        if (r.h == 0 && r.k == 0 && r.l == 0)
            continue;
        if (zeroOrder.contains(r.h, r.k, r.l))
            continue;
        if (!(r.gSquared < G2) || !(r.potential > minStructureFactor))
            continue;
        float x, y, z;
        projectReflection(d, r.h, r.k, r.l, x, y, z);
        const float g2 = r.gSquared;
        // The incident directions inside the central disc for which g meets
        // the Bragg condition: x X + y Y = x Tx + y Ty + z K' - g^2 / 2. The
        // chord is taken from the line's normal form, which holds for every
        // direction of (x, y): a slope -x / y would blow up rounding when y
        // is tiny but not zero.
        const float n2 = x * x + y * y;
        if (!(n2 > 1e-12f))
            continue;
        const float C = x * tx + y * ty + z * k1 - g2 / 2.0f;
        const float d2 = C * C / n2; // squared distance of the line from the disc centre
        if (!(R2 > d2))
            continue;
        const float nLength = std::sqrt(n2);
        const float S = std::sqrt(R2 - d2);
        // Foot of the perpendicular, then half the chord either way along (-y, x).
        const float fx = C * x / n2, fy = C * y / n2;
        const float ux = -y / nLength, uy = x / nLength;
        const int x1 = cx + px(fx - S * ux), y1 = cy - px(fy - S * uy);
        const int x2 = cx + px(fx + S * ux), y2 = cy - px(fy + S * uy);
        const PatternLine line{static_cast<double>(r.h), static_cast<double>(r.k), static_cast<double>(r.l), 0.0,
                               static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                               static_cast<double>(y2)};
        holzLines.push_back(line);
        drawPatternLine(painter, line, isSelectedLine(selectedHOLZLine, r), kYellowColor, cbedLineColor);
        if (indexHOLZLines) {
            // Successive labels stand at 1/5, 2/5, 3/5 and 4/5 of their lines.
            const int step = labelled % 4 + 1;
            const QString label = indexText(r.h, r.k, r.l);
            painter->setFont(QFont(QStringLiteral("monaco"), 10));
            const int half = textWidth(painter, label) / 2;
            const double lx = x1 + (x2 - x1) * step / 5.0, ly = y1 + (y2 - y1) * step / 5.0;
            drawLabel(painter, static_cast<float>(lx - half), static_cast<float>(ly), label, cbedLineColor, 10);
            ++labelled;
        }
    }
}

void TRecipLattice::drawDoubleDiffraction(QPainter* painter, TRecipLattice& other, float sensitivity)
{
    if (!painter || !hasTable() || !other.hasTable())
        return;
    TRecipLattice& a = *this;
    // The indices of two different lattices do not add up to a reflection of
    // either: between two crystals the sum is the vector g1 + g2 in the view
    // frame they share, and it falls on a spot only where it lies on one.
    const bool sameLattice = &other == this;
    const ColorRGB spot = a.drawWhiteOnBlack ? kWhiteColor
                                             : ColorRGB{(a.spotColor.red + other.spotColor.red) * 0.5f,
                                                        (a.spotColor.green + other.spotColor.green) * 0.5f,
                                                        (a.spotColor.blue + other.spotColor.blue) * 0.5f};
    setPatternFont(painter);
    const int labelSize = patternLabelSize(a.scale);
    const double threshold = std::pow(10.0, -static_cast<double>(sensitivity));
    const double piT = 2.0 * std::asin(1.0) * a.thickness;
    const float lambda = a.wavelength;
    const float limit = 1.0f / a.thickness;
    int largestRadius = -10;
    // A minimum of zero or less would make every radius infinite: no spots.
    const bool spots = a.minStructureFactor > 0.0f;
    Matrix4 da, db;
    if (!sameLattice) {
        a.drawingProjection(da);
        other.drawingProjection(db);
    }

    // B's spots that take part, in scan order, listed once; between two
    // crystals with their place in the view frame.
    struct Partner {
        int h, k, l;
        int dx, dy;
        double potential;
        float x, y, z;
    };
    std::vector<Partner> partners;
    for (const Reflection& r : other.reflections) {
        if ((r.h == 0 && r.k == 0 && r.l == 0) || !r.drawn)
            continue;
        if (!(std::sqrt(r.gSquared) * lambda / 2.0f <= limit))
            continue;
        Partner p{r.h, r.k, r.l, r.x - other.centreX, r.y - other.centreY, r.potential, 0.0f, 0.0f, 0.0f};
        if (!sameLattice)
            projectReflection(db, r.h, r.k, r.l, p.x, p.y, p.z);
        partners.push_back(p);
    }
    const SpotPlaces taken = sameLattice ? SpotPlaces() : SpotPlaces(a, da, other, db);
    std::vector<QPoint> labelledSums;

    for (size_t i = 0; spots && i < a.reflections.size(); ++i) {
        const Reflection& g1 = a.reflections[i];
        if ((g1.h == 0 && g1.k == 0 && g1.l == 0) || !(g1.gSquared >= 1e-5f) || !g1.drawn)
            continue;
        if (!(std::sqrt(g1.gSquared) * lambda / 2.0f <= limit))
            continue;
        const double v1 = g1.potential;
        const int h1 = g1.h, k1 = g1.k, l1 = g1.l;
        float x1 = 0.0f, y1 = 0.0f, z1 = 0.0f;
        if (!sameLattice)
            projectReflection(da, h1, k1, l1, x1, y1, z1);
        for (const Partner& g2 : partners) {
            Reflection* g3 = nullptr;
            float g3Length;
            double x = 0.0, y = 0.0; // the sum between two crystals, view frame
            int X, Y;
            if (sameLattice) {
                // Sums outside this lattice's table have no entry: skipped.
                g3 = a.findReflection(h1 + g2.h, k1 + g2.k, l1 + g2.l);
                if (!g3 || g3->drawn)
                    continue;
                g3Length = std::sqrt(g3->gSquared);
                X = g1.x + g2.dx;
                Y = g1.y + g2.dy;
            } else {
                x = static_cast<double>(x1) + g2.x;
                y = static_cast<double>(y1) + g2.y;
                const double z = static_cast<double>(z1) + g2.z;
                g3Length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
                // Each part at the scale of the pattern it is drawn in.
                X = saturatingRound<int>(a.centreX + static_cast<double>(a.cameraLength) * x1
                                         + static_cast<double>(other.cameraLength) * g2.x);
                Y = saturatingRound<int>(a.centreY - static_cast<double>(a.cameraLength) * y1
                                         - static_cast<double>(other.cameraLength) * g2.y);
            }
            if (g3Length < kSameSpot || g3Length * lambda / 2.0f > limit)
                continue;
            if (!sameLattice && taken.contain(x, y))
                continue;
            const double arg = piT * g3Length;
            const double sinc = arg < 1e-4 ? 1.0 : std::sin(arg) / arg;
            const double weight = v1 * g2.potential * std::fabs(sinc);
            if (weight < threshold)
                continue;
            double radius = std::sqrt(a.spotSizeFactor * 4.0 * weight / a.minStructureFactor);
            if (!a.lockDiskRadius)
                radius *= a.scale;
            const int rho = saturatingRound<int>(radius);
            if (static_cast<int16_t>(rho) > static_cast<int16_t>(largestRadius))
                largestRadius = rho;
            if (rho < 1)
                continue;
            QRect rect;
            rect.setCoords(X - rho, Y - rho, X + rho, Y + rho);
            const ColorRGB color = a.grayScale ? patternShade(a, weight, spot) : spot;
            fillEllipse(painter, rect, color);
            drawEllipseOutline(painter, rect, color, -1);
            // Each sum is labelled once, at its first spot.
            if (g3) {
                if (!g3->labelled) {
                    drawSpotLabels(painter, a, *g3, X, Y, rho, labelSize);
                    g3->labelled = true;
                }
            } else if (a.indexDiffractionSpots
                       && std::find(labelledSums.begin(), labelledSums.end(), QPoint(X, Y)) == labelledSums.end()) {
                // No reflection of either crystal lies there: the label names the two.
                drawIndexLabel(painter, a, indexText(h1, k1, l1) + QLatin1Char('+') + indexText(g2.h, g2.k, g2.l),
                               X, Y, rho, labelSize);
                labelledSums.push_back(QPoint(X, Y));
            }
        }
    }
    // Still -10 when no pair got as far as a radius: an empty rectangle.
    const int e = largestRadius == -10 ? -10 : largestRadius + 10;
    bounds.setCoords(centreX - e, centreY - e, centreX + e, centreY + e);
    if (selected)
        drawRectOutline(painter, QRect(QPoint(centreX - 4, centreY - 4), QPoint(centreX + 4, centreY + 4)),
                        kRedColor);
    if (drawKikuchiLines)
        paintKikuchiLines(painter);
}
