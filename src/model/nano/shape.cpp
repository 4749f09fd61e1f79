/*
 * Keeps a convex polyhedron as vertices and faces, fills whichever list is empty from the other,
 * and draws, moves, turns and measures the result. The list getters build only when their own list
 * is empty, so the vertices should all be in place before the faces are first asked for. Drawing
 * projects the corners through toScreen(), paints the visible faces and then their labels. Mouse
 * moves end in moveBy() or rotateByDrag(); both change displayMatrix, which toScreen() reads for a
 * shape without an owner, while rotationMatrix carries the accumulated turn from one drag to the
 * next.
 */
#include "model/nano/shape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QFontMetricsF>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "core/drawing.h"
#include "core/numeric.h"
#include "model/nano/crystal_mapping.h"
#include "model/nano/nano_views.h"
#include "model/nano/shape_face_finder.h"

namespace {

constexpr int kPointerTool = 0;
constexpr int kHandTool = 18;
constexpr double kDegreesPerPixel = 0.1;
constexpr double kSurfaceMargin = 0.001;

} // namespace

void appendShapeVertex(TLinkedList<ShapeVertex>& vertices, const Vector4& position, int index)
{
    auto* v = new ShapeVertex;
    v->position = Vector4(position.x, position.y, position.z, 0.0);
    v->index = index;
    v->flag = 1;
    vertices.append(v);
}

// Each corner is compared with the vertices gathered so far, including those just appended, so a
// corner shared by several faces is added once: a cube's 6 faces of 4 corners, 24 in all, give 8
// vertices when the shared corners compare equal.
void appendMissingCorners(TLinkedList<ShapeVertex>& vertices, TLinkedList<TPlane>& faces, bool numberByCount)
{
    for (int f = 0; f < faces.count; ++f) {
        TPlane* face = faces.at(f);
        if (!face)
            continue;
        for (int c = 0; c < face->corners.count; ++c) {
            const Vector3* corner = face->corners.at(c);
            if (!corner)
                continue;
            bool known = false;
            for (int i = 0; i < vertices.count && !known; ++i)
                if (const ShapeVertex* v = vertices.at(i))
                    known = toVector3(v->position) == *corner;
            if (!known)
                appendShapeVertex(vertices, Vector4(corner->x, corner->y, corner->z, 0.0),
                                  numberByCount ? vertices.count : 0);
        }
    }
}

void appendFaceCopies(TLinkedList<TPlane>& faces, TLinkedList<TPlane>& source)
{
    for (int i = 0; i < source.count; ++i)
        if (const TPlane* face = source.at(i))
            faces.append(new TPlane(*face));
}

TShape::TShape(TCrystalObject* owner_) : owner(owner_)
{
    kind = kObjectKindShape;
    identityMatrix(displayMatrix);
    identityMatrix(rotationMatrix);
}

TShape::TShape(const TShape& other) : TObject(), vertexFlag(other.vertexFlag), opacity(other.opacity)
{
    kind = kObjectKindShape;
    identityMatrix(displayMatrix);
    identityMatrix(rotationMatrix);
    // The list getters are not const because they may fill an empty list, hence the cast: copying
    // a shape can build the source's missing list.
    TShape& source = const_cast<TShape&>(other);
    TLinkedList<ShapeVertex>& sourceVertices = source.vertexList();
    for (int i = 0; i < sourceVertices.count; ++i)
        if (const ShapeVertex* v = sourceVertices.at(i)) {
            auto* copy = new ShapeVertex(*v);
            // Taken before the append, so the copies run 0, 1, 2 even where a null entry was
            // skipped.
            copy->index = vertices.count;
            vertices.append(copy);
        }
    appendFaceCopies(faces, source.faceList());
}

TShape::~TShape()
{
    faces.clear();
    vertices.clear();
}

TObject* TShape::clone()
{
    return new TShape(*this);
}

void TShape::addVertex(const Vector3& position)
{
    addVertex(Vector4(position.x, position.y, position.z, 0.0));
}

void TShape::addVertex(const Vector4& position)
{
    appendShapeVertex(vertices, position, vertices.count);
}

TLinkedList<ShapeVertex>& TShape::vertexList()
{
    if (vertices.count == 0)
        buildVerticesFromFaces();
    return vertices;
}

TLinkedList<TPlane>& TShape::faceList()
{
    if (faces.count == 0)
        buildFaces();
    return faces;
}

// Appends without clearing, so it belongs on an empty face list, as in faceList() and
// createDual(); a second call would add the same faces again.
void TShape::buildFaces()
{
    if (vertices.count == 0)
        return;
    std::vector<Vector3> positions;
    positions.reserve(vertices.count);
    for (int i = 0; i < vertices.count; ++i)
        if (const ShapeVertex* v = vertices.at(i))
            positions.push_back(toVector3(v->position));

    for (const FoundFace& found : findPolyhedronFaces(positions)) {
        auto* face = new TPlane;
        for (const Vector3& corner : found.corners)
            face->addCorner(corner);
        face->color = found.color;
        face->setNormalAndOrderCorners(found.direction);
        faces.append(face);
    }
}

void TShape::buildVerticesFromFaces()
{
    // Passes the faces member itself, not faceList(): with both lists empty the two getters would
    // otherwise call each other without end. As it is, the vertex list simply stays empty.
    appendMissingCorners(vertices, faces, true);
}

void TShape::setVertexFlags(int n)
{
    TLinkedList<ShapeVertex>& list = vertexList();
    vertexFlag = n;
    for (int i = 0; i < list.count; ++i)
        if (ShapeVertex* v = list.at(i))
            v->flag = n;
}

void TShape::setCenter(float x, float y, float z)
{
    displayMatrix[0][3] = x;
    displayMatrix[1][3] = y;
    displayMatrix[2][3] = z;
}

// Scales each face normal to the length of this shape's first vertex: with a radius of 2 and a
// normal of length 0.5 the factor is 4. The result is returned without being stored in dual, and
// its own faces are built before it is handed over, except on the early return for a shape without
// vertices.
TShape* TShape::createDual()
{
    auto* dualShape = new TShape(owner);
    dualShape->opacity = opacity;
    copyMatrix4(dualShape->displayMatrix, displayMatrix);
    copyMatrix4(dualShape->rotationMatrix, rotationMatrix);
    dualShape->vertexFlag = vertexFlag;

    // A shape given only faces has its vertices made from them first, so
    // that the dual does not collapse onto the origin.
    if (!vertexList().at(0))
        return dualShape;
    const float radius = firstVertexLength();

    TLinkedList<TPlane>& list = faceList();
    for (int i = 0; i < list.count; ++i) {
        TPlane* face = list.at(i);
        if (!face)
            continue;
        if (!face->equationValid)
            face->computeEquation();
        const float normalLength = static_cast<float>(vectorLength(toVector3(face->normal)));
        if (normalLength == 0.0f)
            continue;
        const float factor = radius / normalLength;
        dualShape->addVertex(Vector4(static_cast<float>(face->normal.x * factor),
                                     static_cast<float>(face->normal.y * factor),
                                     static_cast<float>(face->normal.z * factor), face->normal.w));
    }
    dualShape->buildFaces();
    return dualShape;
}

float TShape::firstVertexLength()
{
    const ShapeVertex* first = vertexList().at(0);
    return first ? static_cast<float>(vectorLength(toVector3(first->position))) : 0.0f;
}

// Picks the face whose direction from the vertex mean is closest to that of the point, then
// compares how far the point reaches along it with the length of that face's pointOnPlane. With q
// 2 long and a cosine of 0.5 the reach is 1, which passes against a length of 1 thanks to the
// margin.
bool TShape::contains(const Vector3& p)
{
    TLinkedList<ShapeVertex>& vertexItems = vertexList();
    if (vertexItems.count == 0)
        return false;
    Vector3 centre;
    for (int i = 0; i < vertexItems.count; ++i)
        if (const ShapeVertex* v = vertexItems.at(i))
            centre += toVector3(v->position);
    centre = centre * (1.0 / vertexItems.count);
    const Vector3 q = p - centre;
    const double qLength = vectorLength(q);
    // At the centre there is no direction to compare, and the cosine would divide by a length near
    // zero.
    if (qLength < 1e-6)
        return true;

    // The face the point looks at from the centre.
    TLinkedList<TPlane>& faceItems = faceList();
    TPlane* chosen = nullptr;
    double bestCos = -1.0;
    for (int i = 0; i < faceItems.count; ++i) {
        TPlane* face = faceItems.at(i);
        if (!face)
            continue;
        if (!face->equationValid)
            face->computeEquation();
        const Vector3 v = toVector3(face->normal) - centre;
        const double vLength = vectorLength(v);
        if (vLength == 0.0)
            continue;
        const double cosine = dot(q, v) / (qLength * vLength);
        if (cosine > bestCos) {
            bestCos = cosine;
            chosen = face;
        }
    }
    if (!chosen)
        return false;
    return std::fabs(bestCos) * qLength < vectorLength(chosen->pointOnPlane) + kSurfaceMargin;
}

// Without an owner the point is turned, zoomed and only then shifted, so a change of scale leaves
// the shape's origin in place: a turned x of 1.5 at scale 40 with a translation of 200 lands on
// 260.
Vector4 TShape::toScreen(const Vector3& p)
{
    if (owner)
        return fractionalToScreenOf(owner, p);
    Vector4 out;
    transformVector(out, displayMatrix, Vector4(p.x, p.y, p.z, 0.0));
    return Vector4(scale * out.x + displayMatrix[0][3], scale * out.y + displayMatrix[1][3],
                   scale * out.z + displayMatrix[2][3], 0.0);
}

namespace {

// The signed area of a closed polygon (its first point repeated last).
double polygonArea(const QPolygonF& polygon)
{
    // The shoelace sum over the edges: (0,0), (4,0), (0,3) and (0,0) again add up to 12, an area
    // of 6. The sign follows the direction of the walk, so colourAt takes the absolute value.
    double twice = 0.0;
    for (int i = 0; i + 1 < polygon.size(); ++i)
        twice += polygon[i].x() * polygon[i + 1].y() - polygon[i + 1].x() * polygon[i].y();
    return 0.5 * twice;
}

} // namespace

void TShape::draw(QPainter* painter)
{
    if (!painter)
        return;
    Vector4 reference;
    if (owner) {
        reference = fractionalToScreenOf(owner, Vector4(0.5, 0.5, 0.5, 0.0));
    } else {
        NanoViews* views = nanoViews();
        const QSize size = window && views ? views->viewSize(window) : QSize(0, 0);
        reference = Vector4(size.width() / 2, size.height() / 2, displayMatrix[2][3], 0.0);
    }

    TLinkedList<TPlane>& list = faceList();
    // Visibility is settled for a whole face by its centroid's depth against the reference; a face
    // exactly at that depth is kept.
    for (int i = 0; i < list.count; ++i)
        if (TPlane* face = list.at(i))
            face->visible = !(toScreen(face->centroid()).z < reference.z);

    // The faces first, then their labels, so that no face hides another's label.
    struct DrawnFace {
        QPolygonF polygon;
        QColor fill;
        Vector4 label;
        int corners;
    };
    std::vector<DrawnFace> drawn;
    const QBrush oldBrush = painter->brush();
    for (int i = 0; i < list.count; ++i) {
        TPlane* face = list.at(i);
        if (!face || !face->visible || face->corners.count < 3)
            continue;
        QPolygonF polygon;
        for (int c = 0; c < face->corners.count; ++c)
            if (const Vector3* corner = face->corners.at(c)) {
                const Vector4 s = toScreen(*corner);
                polygon << QPointF(s.x, s.y);
            }
        // QPainterPath does not close an added polygon itself, so the repeated first point gives
        // the outline its last edge, and polygonArea its final term.
        polygon << polygon.first();
        QPainterPath path;
        path.addPolygon(polygon);
        QColor fill = face->color.toQColor();
        fill.setAlphaF(std::clamp(opacity, 0.0f, 1.0f));
        painter->setBrush(QBrush(fill, Qt::SolidPattern));
        painter->drawPath(path);
        drawn.push_back({polygon, fill, toScreen(face->centroid()), face->corners.count});
    }
    painter->setBrush(oldBrush);

    // Each label in white or black, whichever stands out from what lies
    // under it: the faces that cover it over the backdrop. A face seen edge
    // on covers nothing, and its label lies on what is behind it.
    const QColor backdrop = painter->background().color();
    // Blends in the order the faces were painted, each result being the base for the next. A black
    // face of alpha 0.6 over a white backdrop leaves 0.4, so its label is white. The final weights
    // turn the colour into a brightness from 0 to 1.
    auto colourAt = [&](const QPointF& point) {
        double r = backdrop.redF(), g = backdrop.greenF(), b = backdrop.blueF();
        for (const DrawnFace& face : drawn) {
            if (std::fabs(polygonArea(face.polygon)) < 1.0 || !face.polygon.containsPoint(point, Qt::OddEvenFill))
                continue;
            const double a = face.fill.alphaF();
            r = a * face.fill.redF() + (1.0 - a) * r;
            g = a * face.fill.greenF() + (1.0 - a) * g;
            b = a * face.fill.blueF() + (1.0 - a) * b;
        }
        return 0.299 * r + 0.587 * g + 0.114 * b;
    };
    for (const DrawnFace& face : drawn) {
        const QString text = QString::asprintf("n=%d", face.corners);
        const QPointF at(int(face.label.x), int(face.label.y));
        const QRectF box = QFontMetricsF(painter->font()).boundingRect(text).translated(at);
        // Averages the middle and corners of the text box, since one label may straddle several
        // faces.
        double lightness = 0.0;
        const QPointF samples[] = {box.center(), box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
        for (const QPointF& sample : samples)
            lightness += colourAt(sample) / std::size(samples);
        drawLabel(painter, static_cast<float>(face.label.x), static_cast<float>(face.label.y), text,
                  lightness < 0.5 ? kWhiteColor : kBlackColor, -1, false);
    }
}

void TShape::moveBy(short dx, short dy)
{
    displayMatrix[0][3] += dx;
    displayMatrix[1][3] -= dy;
}

// Adds a turn to rotationMatrix only; the display does not change until rotateByDrag carries it
// over. Axis 0 is x, 1 is y and any other value z.
void TShape::turn(int axis, double degrees)
{
    const float theta = static_cast<float>(degreesToRadiansF(degrees));
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    Matrix4 r;
    identityMatrix(r);
    switch (axis) {
    case 0:
        r[1][1] = c;
        r[1][2] = s;
        r[2][1] = -s;
        r[2][2] = c;
        break;
    case 1:
        r[0][0] = c;
        r[0][2] = -s;
        r[2][0] = s;
        r[2][2] = c;
        break;
    default:
        r[0][0] = c;
        r[0][1] = s;
        r[1][0] = -s;
        r[1][1] = c;
        break;
    }
    Matrix4 product;
    multiplyMatrices(product, rotationMatrix, r);
    copyMatrix4(rotationMatrix, product);
}

// In-plane drags use dx - dy, so (30, -20) gives 5 degrees and (10, 10) nothing. Other drags turn
// about y by dx, then about x by dy.
void TShape::rotateByDrag(int dx, int dy, bool inPlane)
{
    const double tx = displayMatrix[0][3], ty = displayMatrix[1][3], tz = displayMatrix[2][3];
    const double w = displayMatrix[3][3];
    displayMatrix[0][3] = displayMatrix[1][3] = displayMatrix[2][3] = 0.0;
    displayMatrix[3][3] = 1.0;

    if (inPlane) {
        const double a = kDegreesPerPixel * (dx - dy);
        if (a != 0.0)
            turn(2, a);
    } else {
        const double a = kDegreesPerPixel * dx;
        if (a != 0.0)
            turn(1, a);
        const double b = kDegreesPerPixel * dy;
        if (b != 0.0)
            turn(0, b);
    }

    // The transpose fills the whole of displayMatrix, so the translation and the corner element
    // saved at the top go back in afterwards; without that each turn would lose the shape's place.
    transposedMatrix(rotationMatrix, displayMatrix);
    displayMatrix[0][3] = tx;
    displayMatrix[1][3] = ty;
    displayMatrix[2][3] = tz;
    displayMatrix[3][3] = w;
}

bool TShape::mousePress(QMouseEvent* event, int tool)
{
    if (event) {
        lastMousePosition = event->position().toPoint();
        tracking = true;
    }
    return TObject::mousePress(event, tool);
}

bool TShape::mouseMove(QMouseEvent* event, int tool)
{
    if (tool != kPointerTool && tool != kHandTool)
        return false;
    if (!event)
        return true;
    // The views forward the events themselves: the displacement is taken
    // from the previous position of the same drag.
    const QPoint position = event->position().toPoint();
    // Without a press seen before, or with no button held, the displacement is zero: the position
    // is only recorded, which keeps the next drag from starting with a jump.
    const bool dragging = tracking && event->buttons() != Qt::NoButton;
    const QPoint delta = dragging ? position - lastMousePosition : QPoint();
    lastMousePosition = position;
    tracking = true;
    if (delta.isNull())
        return true;
    const short dx = static_cast<short>(delta.x()), dy = static_cast<short>(delta.y());
    if (tool == kPointerTool && (event->modifiers() & Qt::AltModifier))
        rotateByDrag(dx, dy, true);
    else
        moveBy(dx, dy);
    return true;
}
