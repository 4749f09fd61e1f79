// The first Brillouin zone of a crystal: the polyhedron bounded by the planes
// that bisect +-a*, +-b* and +-c*, with the bisecting planes of the strong
// reflections around the origin listed to the log window.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/log.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"
#include "model/nano/geometry3d.h"
#include "model/nano/plane.h"
#include "model/nano/shape.h"

namespace {

constexpr float kStrongPotential = 0.1f; // volts

bool finiteVector(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void logPlaneLine(int index, const Vector3& p)
{
    char text[160];
    std::snprintf(text, sizeof text, "Plane [ %d]; g-vector (%.4f, %.4f, %.4f); Length = %f\n", index, p.x, p.y, p.z,
                  vectorLength(p));
    logText(text);
}

bool samePoint(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= 1e-5 && std::fabs(a.y - b.y) <= 1e-5 && std::fabs(a.z - b.z) <= 1e-5;
}

// An index bound: trunc(R / sin / (|g*| / 2) + 0.5), held to the table's
// extent (indices beyond it count as absent reflections anyway).
int indexBound(double r, double sine, double length, int tableExtent)
{
    const double bound = r / sine / (length * 0.5) + 0.5;
    if (!(bound >= 0.0))
        return 0;
    return bound > tableExtent ? tableExtent : static_cast<int>(bound);
}

} // namespace

TShape* TCrystal::createBrillouinZone()
{
    if (!reciprocalLattice)
        reciprocalLattice = new TRecipLattice(this, kSADPattern);
    TRecipLattice& lattice = *reciprocalLattice;

    const Vector3 a(structureMatrix[0][0], structureMatrix[0][1], structureMatrix[0][2]);
    const Vector3 b(structureMatrix[1][0], structureMatrix[1][1], structureMatrix[1][2]);
    const Vector3 c(structureMatrix[2][0], structureMatrix[2][1], structureMatrix[2][2]);
    const double v = volume;
    // A cell without a volume has no reciprocal cell to bound.
    if (!(v > 0.0) || !std::isfinite(v))
        return nullptr;
    const Vector3 as = cross(b, c) * (1.0 / v), bs = cross(c, a) * (1.0 / v), cs = cross(a, b) * (1.0 / v);
    if (!finiteVector(as) || !finiteVector(bs) || !finiteVector(cs))
        return nullptr;
    const double r = vectorLength(as + bs + cs);
    const int hBound = indexBound(r, sinAlphaStar, vectorLength(as), lattice.hMax);
    const int kBound = indexBound(r, sinBetaStar, vectorLength(bs), lattice.kMax);
    const int lBound = indexBound(r, sinGammaStar, vectorLength(cs), lattice.lMax);

    // The bisecting planes of the strong reflections, by their points g/2.
    std::vector<Vector4> points;
    std::vector<float> lengths;
    for (int l = -lBound; l <= lBound; ++l)
        for (int k = -kBound; k <= kBound; ++k)
            for (int h = -hBound; h <= hBound; ++h) {
                if (h == 0 && k == 0 && l == 0)
                    continue;
                const Reflection* reflection = lattice.findReflection(h, k, l);
                if (!reflection || !(reflection->potential > kStrongPotential))
                    continue;
                const Vector3 p = (as * h + bs * k + cs * l) * 0.5;
                points.emplace_back(p.x, p.y, p.z, 0.0);
                lengths.push_back(static_cast<float>(vectorLength(p)));
            }
    shellSortVectors(points.data(), lengths.data(), static_cast<int>(points.size()));
    std::vector<Vector3> planes;
    for (const Vector4& p : points)
        planes.emplace_back(p.x, p.y, p.z);

    showLogWindow();
    logText("\n\nInitial Plane List ( up to 20 planes) \n");
    for (int j = 0; j < static_cast<int>(std::min<size_t>(planes.size(), 20)); ++j)
        logPlaneLine(j, planes[static_cast<size_t>(j)]);

    // The six faces, through +-a*/2, +-b*/2, +-c*/2 with outward normals;
    // each takes its own plane out of the list.
    const Vector3 halves[3] = {as * 0.5, bs * 0.5, cs * 0.5};
    for (const Vector3& half : halves)
        for (double sign : {1.0, -1.0}) {
            const Vector3 point = half * sign;
            const auto it =
                std::find_if(planes.begin(), planes.end(), [&](const Vector3& p) { return samePoint(p, point); });
            if (it != planes.end())
                planes.erase(it);
        }
    auto facePlane = [&](int axis, int sign) { return planeThroughPointAlongRadius(halves[axis] * sign); };

    // Corner (sa, sb, sc), index (sa < 0) * 4 + (sb < 0) * 2 + (sc < 0).
    std::array<Vector3, 8> corners;
    for (int i = 0; i < 8; ++i) {
        const int sa = i & 4 ? -1 : 1, sb = i & 2 ? -1 : 1, sc = i & 1 ? -1 : 1;
        if (!intersectThreePlanes(facePlane(0, sa), facePlane(1, sb), facePlane(2, sc), corners[static_cast<size_t>(i)]))
            return nullptr;
    }

    logText("\n\nSecond Plane List \n");
    for (size_t j = 0; j < planes.size(); ++j)
        logPlaneLine(static_cast<int>(j), planes[j]);
    logText("\n\nIntercepting planes  \n");
    int intercepting = 0;
    const double lengthA = vectorLength(as), lengthB = vectorLength(bs), lengthC = vectorLength(cs);
    for (const Vector3& p : planes)
        if (std::fabs(dot(p, as) / lengthA) < lengthA / 2 && std::fabs(dot(p, bs) / lengthB) < lengthB / 2
            && std::fabs(dot(p, cs) / lengthC) < lengthC / 2)
            logPlaneLine(intercepting++, p);

    for (Vector3& corner : corners)
        corner = corner * v;
    auto corner = [&](int sa, int sb, int sc) {
        return corners[static_cast<size_t>((sa < 0) * 4 + (sb < 0) * 2 + (sc < 0))];
    };
    const struct {
        int axis, sign;
        int signs[4][3];
    } faces[] = {{0, 1, {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}},
                 {1, 1, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
                 {2, 1, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
                 {0, -1, {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}},
                 {1, -1, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}}},
                 {2, -1, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}}};
    auto* shape = new TShape(nullptr);
    for (const auto& f : faces) {
        TPlane face(facePlane(f.axis, f.sign));
        for (const auto& s : f.signs)
            face.addCorner(corner(s[0], s[1], s[2]));
        shape->faces.append(new TPlane(face));
    }
    return shape;
}
