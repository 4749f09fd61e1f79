#pragma once

// TPolygonSelection: a polygon built click by click. Each click adds a
// vertex until one lands near the first vertex, which closes it; afterwards
// single vertices can be dragged, a vertex inserted on an edge, and the whole
// polygon moved. The outlines hold one point per vertex and, once closed,
// the first vertex again as closing point.

#include "model/annotations/selection.h"
#include "model/crystal/linked_list.h"

#include <QPolygonF>

class TPolygonSelection : public TSelection
{
public:
    TPolygonSelection(const QPoint& press, TDrawingArea* area);
    TPolygonSelection(const QPoint& press, TWindow* window);
    TPolygonSelection(const QPoint& press, TObjectOwner* window, TObjectOwner* drawingArea);
    ~TPolygonSelection() override;

    void draw(QPainter* painter) override;
    // A step of (dx, dy) screen pixels, kept inside the limits.
    void moveBy(short dx, short dy) override;
    // Closes the outlines once (later calls add no closing point).
    void setCompleted(bool value) override;
    // A click near the first vertex (squared distance below 30) closes the
    // polygon; any other click adds a vertex.
    void addVertex(const QPoint& point) override;
    // A vertex square (the last one hit wins), else an edge, else the inside
    // of a selected polygon.
    bool hitTestHandle(const DoublePoint& point, bool inScreen) override;
    // On a closed polygon: a vertex on the first edge near the point, after
    // that edge's first vertex.
    void insertVertexAt(const DoublePoint& point, bool inScreen) override;
    bool contains2D(const DoublePoint& point, bool inScreen) override;
    // Moves the vertex the last hit test grabbed.
    void dragCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    // Carries the vertices along with the bounding rectangle (syncVertices).
    void updateHandles() override;

    void syncVertices();
    bool isClosed() const;

    TLinkedList<DoublePoint>* vertices = nullptr; // owned; model coordinates
    QPolygonF modelOutline;
    QPolygonF screenOutline;
    std::int32_t draggedVertex = -1;

private:
    void initialise(const QPoint& press);
    // Both outlines rewritten from the vertices (exact model values), with the
    // closing point when closed.
    void rebuildOutlines(bool closed);
};
