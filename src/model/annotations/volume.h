#pragma once

// TVolume: the ordered point set behind every 3-D selection and the defined
// unit cell, in whatever space its owner keeps it (model: cartesian
// angstroms; screen: pixels in x and y, view depth in z). TCuboid is the
// eight-corner box: corners 0-3 run round the front face and 4-7 round the
// back face, corner i + 4 behind corner i.
//
// Faces: 0 (0,1,2,3) front, 1 (4,5,6,7) back, 2 (0,3,4,7), 3 (0,1,4,5),
// 4 (1,2,5,6), 5 (2,3,6,7). Edges: 0-3 round the front face (0-1, 1-2, 2-3,
// 3-0), 4-7 round the back face (4-5, 5-6, 6-7, 7-4), 8-11 from each front
// corner to the one behind it (0-4, 1-5, 2-6, 3-7).

#include "core/geometry.h"

#include <vector>

struct Segment3D;

class TVolume
{
public:
    TVolume() = default;
    // n points, each (0, 0, 0).
    explicit TVolume(int n);
    TVolume(const TVolume& other);
    TVolume& operator=(const TVolume&) = delete;
    virtual ~TVolume();

    // Point i of this volume becomes point i of other, for every index both
    // volumes hold; the number of points never changes.
    virtual void assign(const TVolume& other);
    // Extremes searched in double from 1e10 (minima) and -1e10 (maxima), so
    // an empty volume answers 1e10 and -1e10; returned in single precision.
    virtual float minX() const;
    virtual float maxX() const;
    virtual float minY() const;
    virtual float maxY() const;
    virtual float minZ() const;
    virtual float maxZ() const;
    virtual float width() const;
    virtual float height() const;
    virtual float depth() const;
    // Screen naming: y grows downward.
    virtual float top() const { return minY(); }
    virtual float left() const { return minX(); }
    virtual float bottom() const { return maxY(); }
    virtual float right() const { return maxX(); }
    // Moves every face of an eight-corner box inward (negative amounts grow
    // it): x of corners 0, 3, 4, 7 up and of 1, 2, 5, 6 down by dx; y of
    // 0, 1, 4, 5 up and of 2, 3, 6, 7 down by dy; z of the first half of the
    // points up and of the rest down by dz.
    virtual void inset(float dx, float dy, float dz);
    virtual void translate(const Vector3& v);
    virtual void translate(float dx, float dy, float dz);
    virtual void moveBy(Vector3 v);
    virtual void moveBy(float dx, float dy, float dz);
    // (0, 0, 0) out of range.
    virtual Vector3 pointAt(int i) const;
    // (0, 0, 0) here; the box gives its face centres and edge midpoints.
    virtual Vector3 faceCentre(int face) const;
    virtual Vector3 edgeMidpoint(int edge) const;
    // The mean of all points; (0, 0, 0) when empty.
    virtual Vector3 centroid() const;
    // False here; the box tests its inside.
    virtual bool contains(const Vector3& p) const;
    // Writes out of range are ignored.
    virtual void setPoint(int i, const Vector3& p);
    virtual void movePoint(int i, const Vector3& d);
    virtual int count() const;

    // Growing and shrinking, for the shapes whose point count changes (the
    // prism and the defined cell's box); out-of-range indices append or do
    // nothing.
    void append(const Vector3& p);
    // Every point replaced by its image under f, in order.
    template <typename F>
    void mapPoints(F f)
    {
        for (Vector3& p : points)
            p = f(p);
    }
    void insertAt(int i, const Vector3& p);
    void removeAt(int i);

protected:
    std::vector<Vector3> points;
};

class TCuboid : public TVolume
{
public:
    // Eight corners at (0, 0, 0).
    TCuboid();
    TCuboid(const TCuboid& other) = default;

    // The mean of the face's four corners, in single precision.
    Vector3 faceCentre(int face) const override;
    // The midpoint of the edge's two corners, in single precision.
    Vector3 edgeMidpoint(int edge) const override;
    // Whether p lies on the inner side of all six faces, seen from the
    // centroid; faces included, and the centroid itself is inside.
    bool contains(const Vector3& p) const override;

    // Corner numbers of each face and each edge.
    static const int kFaceCorners[6][4];
    static const int kEdgeCorners[12][2];
};

// The box's inside test with what depends only on the box (its centroid,
// the directions to its face centres and their lengths) computed once, for
// tests of many points. TCuboid::contains answers through `contains`.
// `quickContains` gives the same answers faster: points clearly inside or
// outside every face are decided without divisions, the few within a
// rounding margin of a face by `contains` itself.
class TCuboidInside
{
public:
    explicit TCuboidInside(const TCuboid& box);
    bool contains(const Vector3& p) const;
    bool quickContains(const Vector3& p) const;

private:
    Vector3 centre;
    Vector3 faces[6];
    double faceLengths[6] = {};
    // The face vectors by component, and |f|^2 widened and narrowed by the
    // rounding margin, two faces to a pair so the quick test works on two
    // faces at once.
    using FacePair = double __attribute__((vector_size(16)));
    FacePair faceX[3] = {}, faceY[3] = {}, faceZ[3] = {};
    FacePair upperBounds[3] = {};
    FacePair lowerBounds[3] = {};
    double largestPoint = 0.0; // beyond this the rounding of f.d needs a wider margin
};

// The signed screen distance from line.end (b) to the point Q where the line
// through p parallel to `direction` crosses the line through `line` (x and y
// only): positive when Q lies farther from line.start than b does. A line
// whose ends lie within one pixel in x counts as vertical. Lines that do not
// cross (parallel, both vertical, or a direction of no length) give 0.
float signedOffsetOnLine(const DoublePoint& p, const Segment3D& line, const Segment3D& direction);
