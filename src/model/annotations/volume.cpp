#include "model/annotations/volume.h"

#include "model/nano/geometry3d.h"

#include <algorithm>
#include <cmath>

// --- TVolume ---------------------------------------------------------------------------

TVolume::TVolume(int n) : points(size_t(n > 0 ? n : 0)) {}

TVolume::TVolume(const TVolume& other) : points(other.points) {}

TVolume::~TVolume() = default;

void TVolume::assign(const TVolume& other)
{
    const size_t n = std::min(points.size(), other.points.size());
    for (size_t i = 0; i < n; ++i)
        points[i] = other.points[i];
}

namespace {

template <typename Better>
float extreme(const std::vector<Vector3>& points, int axis, double start, Better better)
{
    double value = start;
    for (const Vector3& p : points)
        if (better(p[axis], value))
            value = p[axis];
    return float(value);
}

bool less(double a, double b)
{
    return a < b;
}

bool greater(double a, double b)
{
    return a > b;
}

} // namespace

float TVolume::minX() const
{
    return extreme(points, 0, 1e10, less);
}

float TVolume::maxX() const
{
    return extreme(points, 0, -1e10, greater);
}

float TVolume::minY() const
{
    return extreme(points, 1, 1e10, less);
}

float TVolume::maxY() const
{
    return extreme(points, 1, -1e10, greater);
}

float TVolume::minZ() const
{
    return extreme(points, 2, 1e10, less);
}

float TVolume::maxZ() const
{
    return extreme(points, 2, -1e10, greater);
}

float TVolume::width() const
{
    return std::fabs(maxX() - minX());
}

float TVolume::height() const
{
    return std::fabs(maxY() - minY());
}

float TVolume::depth() const
{
    return std::fabs(maxZ() - minZ());
}

void TVolume::inset(float dx, float dy, float dz)
{
    const int n = count();
    for (int i = 0; i < n; ++i) {
        Vector3& p = points[size_t(i)];
        if (i < 8) {
            const bool low = i == 0 || i == 3 || i == 4 || i == 7;
            p.x += low ? dx : -dx;
            const bool upper = i == 0 || i == 1 || i == 4 || i == 5;
            p.y += upper ? dy : -dy;
        }
        p.z += i < n / 2 ? dz : -dz;
    }
}

void TVolume::translate(const Vector3& v)
{
    for (Vector3& p : points)
        p += v;
}

void TVolume::translate(float dx, float dy, float dz)
{
    translate(Vector3(dx, dy, dz));
}

void TVolume::moveBy(Vector3 v)
{
    translate(v);
}

void TVolume::moveBy(float dx, float dy, float dz)
{
    translate(dx, dy, dz);
}

Vector3 TVolume::pointAt(int i) const
{
    return i >= 0 && i < count() ? points[size_t(i)] : Vector3();
}

Vector3 TVolume::faceCentre(int) const
{
    return Vector3();
}

Vector3 TVolume::edgeMidpoint(int) const
{
    return Vector3();
}

Vector3 TVolume::centroid() const
{
    if (points.empty())
        return Vector3();
    Vector3 sum;
    for (const Vector3& p : points)
        sum += p;
    const double n = double(points.size());
    return Vector3(sum.x / n, sum.y / n, sum.z / n);
}

bool TVolume::contains(const Vector3&) const
{
    return false;
}

void TVolume::setPoint(int i, const Vector3& p)
{
    if (i >= 0 && i < count())
        points[size_t(i)] = p;
}

void TVolume::movePoint(int i, const Vector3& d)
{
    if (i >= 0 && i < count())
        points[size_t(i)] += d;
}

int TVolume::count() const
{
    return int(points.size());
}

void TVolume::append(const Vector3& p)
{
    points.push_back(p);
}

void TVolume::insertAt(int i, const Vector3& p)
{
    if (i < 0 || i >= count())
        points.push_back(p);
    else
        points.insert(points.begin() + i, p);
}

void TVolume::removeAt(int i)
{
    if (i >= 0 && i < count())
        points.erase(points.begin() + i);
}

// --- TCuboid ---------------------------------------------------------------------------

const int TCuboid::kFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 4, 7},
                                         {0, 1, 4, 5}, {1, 2, 5, 6}, {2, 3, 6, 7}};
const int TCuboid::kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

TCuboid::TCuboid() : TVolume(8) {}

Vector3 TCuboid::faceCentre(int face) const
{
    if (face < 0 || face > 5 || count() < 8)
        return Vector3();
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int corner : kFaceCorners[face])
        for (int axis = 0; axis < 3; ++axis)
            sum[axis] += float(points[size_t(corner)][axis]);
    return Vector3(double(sum[0]) * 0.25, double(sum[1]) * 0.25, double(sum[2]) * 0.25);
}

Vector3 TCuboid::edgeMidpoint(int edge) const
{
    if (edge < 0 || edge > 11 || count() < 8)
        return Vector3();
    const Vector3& a = points[size_t(kEdgeCorners[edge][0])];
    const Vector3& b = points[size_t(kEdgeCorners[edge][1])];
    const float x = float(a.x) + float(b.x), y = float(a.y) + float(b.y), z = float(a.z) + float(b.z);
    return Vector3(double(x) * 0.5, double(y) * 0.5, double(z) * 0.5);
}

bool TCuboid::contains(const Vector3& p) const
{
    return TCuboidInside(*this).contains(p);
}

TCuboidInside::TCuboidInside(const TCuboid& box) : centre(box.centroid())
{
    for (int face = 0; face < 6; ++face) {
        faces[face] = box.faceCentre(face) - centre;
        faceLengths[face] = vectorLength(faces[face]);
        const int pair = face / 2, lane = face % 2;
        faceX[pair][lane] = faces[face].x;
        faceY[pair][lane] = faces[face].y;
        faceZ[pair][lane] = faces[face].z;
        const double square = faceLengths[face] * faceLengths[face];
        upperBounds[pair][lane] = square * (1.0 + 1e-5);
        lowerBounds[pair][lane] = square * (1.0 - 1e-5);
    }
    // The rounding of f.d (a few parts in 10^16 of |f| |d|) stays below a
    // tenth of the margin while |d| is at most 10^10 |f|.
    largestPoint = 1e10 * *std::min_element(faceLengths, faceLengths + 6);
}

bool TCuboidInside::quickContains(const Vector3& p) const
{
    // contains rejects at a face when, up to the rounding of its single-
    // precision steps (a few parts in 10^7), f.d exceeds |f|^2. Outside a
    // margin of 10^-5 |f|^2 (plus the rounding of f.d itself) the answer is
    // certain; within it contains decides.
    const double dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
    // Accumulated without early returns: whether a point lies in or out
    // follows no pattern along the display list, so branches would mostly
    // be guessed wrong.
    if (!(std::fabs(dx) + std::fabs(dy) + std::fabs(dz) < largestPoint))
        return contains(p);
    // Each lane computes f.d for its face exactly as a plain double would.
    using Mask = long long __attribute__((vector_size(16)));
    const FacePair x = {dx, dx}, y = {dy, dy}, z = {dz, dz};
    Mask outsideMask = {0, 0}, unsureMask = {0, 0};
    for (int pair = 0; pair < 3; ++pair) {
        const FacePair g = faceX[pair] * x + faceY[pair] * y + faceZ[pair] * z;
        outsideMask |= g > upperBounds[pair];
        unsureMask |= ~(g < lowerBounds[pair]);
    }
    const bool outside = (outsideMask[0] | outsideMask[1]) != 0;
    const bool unsure = (unsureMask[0] | unsureMask[1]) != 0;
    if (unsure && !outside)
        return contains(p);
    return !outside;
}

bool TCuboidInside::contains(const Vector3& p) const
{
    // Beyond a face when the distance along the direction to the point,
    // projected on the direction to the face centre, exceeds that centre's
    // distance. At the centroid the direction is not a number and no face
    // rejects the point. (Written out in place: the same operations as
    // with the vector helpers, without a call per operation.)
    const double dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
    const float e = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    const double ux = dx / e, uy = dy / e, uz = dz / e;
    for (int face = 0; face < 6; ++face) {
        const Vector3& f = faces[face];
        const double fl = faceLengths[face];
        const float k = float((f.x * ux + f.y * uy + f.z * uz) / fl);
        if (k > 0.0f && double(k * e) > fl)
            return false;
    }
    return true;
}

// --- signedOffsetOnLine --------------------------------------------------------------

float signedOffsetOnLine(const DoublePoint& p, const Segment3D& line, const Segment3D& direction)
{
    const Vector3& a = line.start;
    const Vector3& b = line.end;
    const Vector3& c = direction.start;
    const Vector3& d = direction.end;
    if (c.x == d.x && c.y == d.y)
        return 0.0f; // no direction to follow
    double qx = 0.0, qy = 0.0;
    if (std::fabs(a.x - b.x) > 1.0) {
        const double mA = (b.y - a.y) / (b.x - a.x);
        const double kA = b.y - b.x * mA;
        if (c.x == d.x) {
            qx = p.x;
            qy = mA * p.x + kA;
        } else {
            const double mB = (d.y - c.y) / (d.x - c.x);
            if (mB == mA)
                return 0.0f; // parallel: no crossing
            const double kP = p.y - mB * p.x;
            qx = (kA - kP) / (mB - mA);
            qy = mA * qx + kA;
        }
    } else {
        if (c.x == d.x)
            return 0.0f; // both vertical: no crossing
        const double mB = (d.y - c.y) / (d.x - c.x);
        qx = a.x;
        qy = p.y - mB * p.x + mB * a.x;
    }
    const double r = std::hypot(qx - b.x, qy - b.y);
    const double fromA = std::hypot(a.x - qx, a.y - qy);
    const double ab = std::hypot(a.x - b.x, a.y - b.y);
    const double result = fromA > ab ? r : -r;
    return std::isfinite(result) ? float(result) : 0.0f;
}
