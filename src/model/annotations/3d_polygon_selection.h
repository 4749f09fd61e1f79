#pragma once

// T3DPolygonSelection: the atoms inside a prism over a polygon drawn on the
// view. Each click adds a vertex at the front and one at the back of the
// structure's depth range; a click near the first vertex closes it. While
// it is built the points alternate (front 0, back 0, front 1, back 1, ...);
// once complete the n front vertices come first, followed by the n back
// vertices in the same order, point k + n behind point k. A complete prism
// can be moved, its vertices dragged, and vertices inserted on an edge or
// removed.

#include "model/annotations/3d_selection.h"

class T3DPolygonSelection : public T3DSelection
{
public:
    // The first front and back vertex at the press point.
    T3DPolygonSelection(const QPoint& press, TCrystalObject* owner);
    ~T3DPolygonSelection() override;

    // The front polyline while built; both rings and the side lines after.
    void draw(QPainter* painter) override;

    // A click within sqrt 30 pixels of the first vertex completes the prism;
    // any other click adds a front/back pair.
    void addVertex(const QPoint& point) override;
    // Reorders the alternating points into the front and back rings, once.
    void setCompleted(bool value) override;
    bool isDegenerate() override;
    // A vertex square (the last one hit wins), else an edge (a move).
    bool hitTestHandle(const DoublePoint& point, bool inScreen) override;
    // Between the end rings, within the farthest vertex's distance from the
    // axis, and inside the polygon by the odd-even rule.
    bool contains3D(const Vector3& point, bool inScreen) override;
    std::unique_ptr<T3DContainmentTest> containmentTest() override;
    // A pair on the first front or back edge near the point.
    void insertVertexAt(const QPoint& point) override;
    // The pair of the first vertex whose square holds the point.
    void deleteVertexAt(const QPoint& point) override;
    // The grabbed vertex jumps under the mouse (with its partner), or its
    // whole ring slides along the side edges when the drag runs more along
    // them than across.
    void dragCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    void dragMove(const DoublePoint& point) override;

    // The previous and next vertex on the vertex's own ring and its partner
    // on the other ring, in the completed layout.
    void ringNeighbours(int vertex, int& previous, int& next, int& partner) const;

    std::int32_t grabbedVertex = -1;

private:
    int vertexCount() const; // per ring
    // Index of front or back vertex k in the current layout.
    int frontIndex(int k) const;
    int backIndex(int k) const;
    // The first edge near the screen point, in the order front edges, back
    // edges and (when sides) the side edges; false when none is.
    bool findEdgeNear(const QPointF& q, bool sides, int& from, int& to, Vector3& anchorOnEdge);
    // The screen volume replaced by the given points; the model one follows.
    void replaceVolumes(TVolume* screen);
};
