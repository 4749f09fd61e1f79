/*
 * Keeps a polygon as a list of model vertices and derives from it two point arrays, one in model
 * and one in screen coordinates. Construction stores the first vertex, and addVertex appends more
 * until a click near the start calls setCompleted, whose extra closing point in the arrays is what
 * marks the polygon as closed. hitTestHandle remeasures the rectangle and records the grabbed
 * vertex, which dragCorner needs. Moves of the whole polygon shift the rectangle first, and
 * syncVertices then brings the vertices after it.
 */
#include "model/annotations/polygon_selection.h"

#include "model/annotations/selection_geometry.h"
#include "core/drawing.h"
#include "core/numeric.h"

#include <QPainter>
#include <cmath>

using namespace selection_geometry;

namespace {

// Eight pixels wide and high about a screen point: x = 10.3 gives 6 to 14. The hit test and draw
// share it, so a painted square is exactly the area that grabs the vertex.
IntRect roundedSquare(const QPointF& p)
{
    return IntRect{roundToInt(p.x() - 4.0), roundToInt(p.y() - 4.0), roundToInt(p.x() + 4.0),
                   roundToInt(p.y() + 4.0)};
}

DoublePoint toDoublePoint(const QPointF& p)
{
    return DoublePoint{p.x(), p.y()};
}

} // namespace

TPolygonSelection::TPolygonSelection(const QPoint& press, TObjectOwner* owner, TObjectOwner* area)
    : TSelection(press, owner, area)
{
    initialise(press);
}

void TPolygonSelection::initialise(const QPoint& press)
{
    kind = kObjectKindPolygonSelection;
    vertices = new TLinkedList<DoublePoint>;
    DoublePoint first{double(press.x()), double(press.y())};
    screenToModel(first);
    vertices->append(new DoublePoint(first));
    // The list keeps the exact model value while the outline starts in whole units: 12.7 is held
    // as 12.7 and as 12. hitTestHandle and rebuildOutlines later write the exact value here.
    modelOutline.append(QPointF(std::trunc(first.x), std::trunc(first.y)));
    screenOutline.append(QPointF(press));
    completed = false;
    draggedVertex = -1;
}

TPolygonSelection::~TPolygonSelection()
{
    delete vertices;
    vertices = nullptr;
}

bool TPolygonSelection::isClosed() const
{
    // Three vertices have three outline points while open and four once closed. Code that changes
    // the list must bring the outlines back in step before it asks here.
    return vertices && screenOutline.size() > vertices->count;
}

void TPolygonSelection::rebuildOutlines(bool closed)
{
    // Clearing destroys the count isClosed() reads, so callers settle the closed state before this
    // point.
    modelOutline.clear();
    screenOutline.clear();
    for (auto* node = vertices->first; node; node = node->next) {
        // The conversion works in place; the copy keeps the vertex itself in model coordinates.
        DoublePoint screen = *node->item;
        modelToScreen(screen);
        modelOutline.append(QPointF(node->item->x, node->item->y));
        screenOutline.append(QPointF(screen.x, screen.y));
    }
    if (closed && !modelOutline.isEmpty()) {
        modelOutline.append(modelOutline.first());
        screenOutline.append(screenOutline.first());
    }
}

// --- building ------------------------------------------------------------------------------

void TPolygonSelection::setCompleted(bool value)
{
    if (!isClosed() && !modelOutline.isEmpty()) {
        modelOutline.append(modelOutline.first());
        screenOutline.append(screenOutline.first());
    }
    completed = value;
    if (vertices->first) {
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (auto* node = vertices->first; node; node = node->next) {
            minX = std::min(minX, node->item->x);
            minY = std::min(minY, node->item->y);
            maxX = std::max(maxX, node->item->x);
            maxY = std::max(maxY, node->item->y);
        }
        // The rectangle passes through the integer bounds and so gets whole-unit edges here;
        // hitTestHandle later measures it from the exact vertices.
        bounds.setCoords(clampedInt(minX), clampedInt(minY), clampedInt(maxX), clampedInt(maxY));
        doubleRectFromQRect(modelRect, bounds);
        updateScreenRect();
    }
    setSelected(true);
}

void TPolygonSelection::addVertex(const QPoint& q)
{
    limits = viewBounds();
    if (completed || !vertices->first)
        return;
    // The start is compared in screen pixels, so the closing distance is the same at every zoom.
    DoublePoint first = *vertices->first->item;
    modelToScreen(first);
    const double dx = q.x() - first.x, dy = q.y() - first.y;
    // An offset of (5, 2) gives 29 and closes; (5, 3) gives 34 and adds a vertex.
    if (dx * dx + dy * dy < 30.0) {
        setCompleted(true);
        return;
    }
    DoublePoint vertex{double(q.x()), double(q.y())};
    screenToModel(vertex);
    vertices->append(new DoublePoint(vertex));
    modelOutline.append(QPointF(std::trunc(vertex.x), std::trunc(vertex.y)));
    screenOutline.append(QPointF(q));
}

// --- hit test ----------------------------------------------------------------------------

bool TPolygonSelection::hitTestHandle(const DoublePoint& point, bool inScreen)
{
    if (window && window->isDocumentWindow())
        doubleRectFromQRect(limits, window->documentViewRect());
    else
        limits = viewBounds();
    draggedVertex = -1;
    anchor = point;
    grabbedHandle = 0;
    DoublePoint q = point;
    if (!inScreen)
        modelToScreen(q);
    const QPointF qp(q.x, q.y);
    if (!vertices->first)
        return false;

    const bool closed = isClosed();
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    int i = 0;
    for (auto* node = vertices->first; node; node = node->next, ++i) {
        const DoublePoint& v = *node->item;
        DoublePoint screen = v;
        modelToScreen(screen);
        // Entries are overwritten in place, so the point count, and with it isClosed(), stays as
        // it was.
        if (i < modelOutline.size()) {
            modelOutline[i] = QPointF(v.x, v.y);
            screenOutline[i] = QPointF(screen.x, screen.y);
        }
        // A hit does not end the loop, because the remaining vertices still have to refresh their
        // outline points and the extremes.
        if (pointInIntRect(qp, roundedSquare(QPointF(screen.x, screen.y)))) {
            setSelected(true);
            anchor = q;
            grabbedHandle = 2;
            draggedVertex = i; // the last vertex hit wins
        }
        minX = std::min(minX, v.x);
        minY = std::min(minY, v.y);
        maxX = std::max(maxX, v.x);
        maxY = std::max(maxY, v.y);
    }
    // The closing point is a copy of the first and does not follow it by itself.
    if (closed) {
        modelOutline.last() = modelOutline.first();
        screenOutline.last() = screenOutline.first();
    }
    modelRect = DoubleRect{minY, minX, maxY, maxX};
    updateScreenRect();
    if (grabbedHandle == 2)
        return true;

    const int edges = int(screenOutline.size()) - 1; // the closing edge included once closed
    for (int e = 0; e < edges; ++e) {
        if (isPointNearSegment(qp, toDoublePoint(screenOutline[e]), toDoublePoint(screenOutline[e + 1]))) {
            setSelected(true);
            // Code 1 makes mouseMove call dragMove, which subtracts screen positions; hence the
            // anchor is the converted q, not the point as passed.
            grabbedHandle = 1;
            anchor = q;
            return true;
        }
    }
    if (isSelected() && contains2D(point, inScreen)) {
        grabbedHandle = 1;
        anchor = q;
        return true;
    }
    return false;
}

bool TPolygonSelection::contains2D(const DoublePoint& p, bool inScreen)
{
    // With the odd-even rule, a region enclosed twice by a self-crossing outline, such as the
    // middle of a five-pointed star, counts as outside.
    const QPolygonF& outline = inScreen ? screenOutline : modelOutline;
    return outline.containsPoint(QPointF(p.x, p.y), Qt::OddEvenFill);
}

// --- editing ---------------------------------------------------------------------------------

void TPolygonSelection::insertVertexAt(const DoublePoint& point, bool inScreen)
{
    if (!isClosed())
        return;
    anchor = point;
    DoublePoint q = point;
    if (!inScreen)
        modelToScreen(q);
    const QPointF qp(q.x, q.y);
    const int n = vertices->count;
    // A closed outline has n + 1 points, so k = n - 1 is the closing edge.
    for (int k = 0; k < n && k + 1 < screenOutline.size(); ++k) {
        if (!isPointNearSegment(qp, toDoublePoint(screenOutline[k]), toDoublePoint(screenOutline[k + 1])))
            continue;
        // The vertex goes where the pointer is, not onto the edge, so the outline may bend
        // slightly.
        DoublePoint vertex = q;
        screenToModel(vertex);
        // After vertex k; on the closing edge that is the end of the list.
        vertices->insertAfter(k, new DoublePoint(vertex));
        // Closed is passed outright: after an insertion into a triangle, four vertices face four
        // old points and isClosed() would answer false.
        rebuildOutlines(true);
        setSelected(true);
        grabbedHandle = 1;
        return;
    }
}

void TPolygonSelection::dragCorner(const DoublePoint& p, Qt::KeyboardModifiers)
{
    // The index comes from the last hit test; -1 means that no vertex was grabbed.
    if (draggedVertex < 0 || draggedVertex >= vertices->count)
        return;
    DoublePoint vertex = p;
    screenToModel(vertex);
    *vertices->at(draggedVertex) = vertex;
    const bool closed = isClosed();
    if (draggedVertex < modelOutline.size()) {
        modelOutline[draggedVertex] = QPointF(vertex.x, vertex.y);
        screenOutline[draggedVertex] = QPointF(p.x, p.y);
    }
    if (draggedVertex == 0 && closed) {
        modelOutline.last() = modelOutline.first();
        screenOutline.last() = screenOutline.first();
    }
}

void TPolygonSelection::syncVertices()
{
    if (!vertices->first)
        return;
    float minX = 1e10f, minY = 1e10f;
    for (auto* node = vertices->first; node; node = node->next) {
        minX = std::min(minX, float(node->item->x));
        minY = std::min(minY, float(node->item->y));
    }
    // A pure translation that puts the smallest x and y on the rectangle's corner: smallest x 10
    // and left 14 give a shift of -4, so each x grows by 4.
    const double shiftX = double(minX) - modelRect.left, shiftY = double(minY) - modelRect.top;
    for (auto* node = vertices->first; node; node = node->next) {
        node->item->x -= shiftX;
        node->item->y -= shiftY;
    }
    rebuildOutlines(isClosed());
}

// The inherited dragMove calls this after moving the rectangle, which is how the polygon follows
// the mouse.
void TPolygonSelection::updateHandles()
{
    syncVertices();
}

void TPolygonSelection::moveBy(short dx, short dy)
{
    if (dx == 0 && dy == 0)
        return;
    // Taken before the move, because the way through truncated screen edges would change the size.
    const double width = modelRect.right - modelRect.left, height = modelRect.bottom - modelRect.top;
    screenRect.left += dx;
    screenRect.right += dx;
    screenRect.top += dy;
    screenRect.bottom += dy;
    pushScreenRectInsideLimits();
    modelFromScreenKeepingSize(width, height);
    syncVertices();
}

// --- drawing ---------------------------------------------------------------------------------

void TPolygonSelection::draw(QPainter* painter)
{
    if (!painter || !vertices->first)
        return;
    QPolygonF points;
    // Screen points are computed afresh from the vertices, so painting does not depend on the
    // stored outlines.
    for (auto* node = vertices->first; node; node = node->next) {
        DoublePoint screen = *node->item;
        modelToScreen(screen);
        points.append(QPointF(screen.x, screen.y));
    }
    const ColorRGB& colour = isSelected() ? selectedColor : unselectedColor;
    for (int i = 0; i + 1 < points.size(); ++i)
        drawLine(painter, points[i], points[i + 1], 2.0f, colour);
    if (completed)
        drawLine(painter, points.last(), points.first(), 2.0f, colour);
    if (isSelected()) {
        for (const QPointF& p : points)
            fillRectColor(painter, roundedSquare(p), handleColor);
    }
}
