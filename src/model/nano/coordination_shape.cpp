/*
 * Builds the triangles of a tetrahedron from four vertices or of an octahedron from six, and
 * paints them with QPainter at an atom or as a small icon. Vertices and faces are kept as
 * fractional offsets from the central atom, and the drawing code reads them through vertexList()
 * and faceList(), which fill an empty list on access. draw() adds the centre, converts to screen
 * pixels, marks the faces turned to the viewer and then fills just those, so the centre has to be
 * set before it runs.
 */
#include "model/nano/coordination_shape.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/drawing.h"
#include "model/crystal/element_table.h"
#include "model/nano/crystal_mapping.h"
#include "model/nano/geometry3d.h"

namespace {

PolyhedronLightSource gLightSource = nullptr;

// Rounding to single precision lets bond lengths that differ just in their last double digits
// usually compare equal, which the exact == tests in buildOctahedronFaces() depend on.
float lengthF(const Vector4& v)
{
    return static_cast<float>(vectorLength(v));
}

// Cosine of the angle between two vectors in single precision; 0 for a zero vector.
float cosineF(const Vector4& a, const Vector4& b)
{
    const double lengths = std::sqrt(dot(a, a) * dot(b, b));
    if (lengths == 0.0)
        return 0.0f;
    return static_cast<float>(dot(a, b) / lengths);
}

// A zero normal is how planeThroughThreePoints() reports three points on one line.
bool isZero(const Vector3& v)
{
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

struct IconPoint {
    float x, y;
};
using IconTriangle = IconPoint[3];

// Corners in units of the icon scale, y growing downwards. drawPreview() paints the atom after the
// first two triangles, so the rear ones must stay first in the table.
constexpr IconTriangle kTetrahedronIcon[4] = {
    {{-0.45f, 0.05f}, {0.45f, -0.05f}, {0.0f, -0.75f}},
    {{-0.45f, 0.05f}, {0.45f, -0.05f}, {0.0f, 0.25f}},
    {{-0.45f, 0.05f}, {0.0f, 0.25f}, {0.0f, -0.75f}},
    {{0.0f, 0.25f}, {0.45f, -0.05f}, {0.0f, -0.75f}},
};

// The first four triangles share the rear corner (-0.05, -0.15), the last four the front corner
// (0.05, 0.15); the atom is painted between the two groups.
constexpr IconTriangle kOctahedronIcon[8] = {
    {{-0.5f, 0.0f}, {-0.05f, -0.15f}, {0.0f, -0.65f}},
    {{-0.5f, 0.0f}, {-0.05f, -0.15f}, {0.0f, 0.65f}},
    {{0.5f, 0.0f}, {-0.05f, -0.15f}, {0.0f, -0.65f}},
    {{0.5f, 0.0f}, {-0.05f, -0.15f}, {0.0f, 0.65f}},
    {{-0.5f, 0.0f}, {0.05f, 0.15f}, {0.0f, -0.65f}},
    {{-0.5f, 0.0f}, {0.05f, 0.15f}, {0.0f, 0.65f}},
    {{0.5f, 0.0f}, {0.05f, 0.15f}, {0.0f, -0.65f}},
    {{0.5f, 0.0f}, {0.05f, 0.15f}, {0.0f, 0.65f}},
};

} // namespace

void setPolyhedronLightSource(PolyhedronLightSource source)
{
    gLightSource = source;
}

TCoordinationShape::TCoordinationShape(TCrystalObject* owner_) : owner(owner_)
{
    kind = kObjectKindCoordinationShape;
}

TCoordinationShape::TCoordinationShape(const TCoordinationShape& other)
    : TObject(),
      owner(other.owner),
      centralAtomicNumber(other.centralAtomicNumber),
      ligandAtomicNumber(other.ligandAtomicNumber),
      color(other.color),
      opacity(other.opacity),
      shown(other.shown)
{
    kind = kObjectKindCoordinationShape;
    std::memcpy(centralLabel, other.centralLabel, sizeof(centralLabel));
    centralLabel[sizeof(centralLabel) - 1] = '\0';

    // The const is cast away because reading the lists may build a missing one, so copying can
    // change the source object.
    TCoordinationShape& source = const_cast<TCoordinationShape&>(other);
    TLinkedList<ShapeVertex>& sourceVertices = source.vertexList();
    for (int i = 0; i < sourceVertices.count; ++i)
        if (const ShapeVertex* v = sourceVertices.at(i))
            vertices.append(new ShapeVertex(*v));
    appendFaceCopies(faces, source.faceList());
    // Without faces from the source, buildFaces() runs on the copied vertices; it sets facesBuilt
    // even when their number gives no polyhedron.
    if (faces.count > 0)
        facesBuilt = true;
    else
        buildFaces();
}

TCoordinationShape::~TCoordinationShape()
{
    faces.clear();
    vertices.clear();
}

TObject* TCoordinationShape::clone()
{
    return new TCoordinationShape(*this);
}

void TCoordinationShape::addVertex(const Vector3& offset)
{
    addVertex(Vector4(offset.x, offset.y, offset.z, 0.0));
}

// Faces already built are left as they are, so buildFaces() must be called again for the new
// vertex to count.
void TCoordinationShape::addVertex(const Vector4& offset)
{
    appendShapeVertex(vertices, offset, vertices.count);
}

void TCoordinationShape::setCenter(float x, float y, float z)
{
    center.x = x;
    center.y = y;
    center.z = z;
}

void TCoordinationShape::setCentralAtom(int16_t atomicNumber, const char* label)
{
    centralAtomicNumber = atomicNumber;
    if (label) {
        // strncpy writes no terminator when the label fills all seven characters, so the next line
        // sets it; a label of nine characters keeps its first seven.
        std::strncpy(centralLabel, label, sizeof(centralLabel) - 1);
        centralLabel[sizeof(centralLabel) - 1] = '\0';
    }
}

void TCoordinationShape::copyStyle(const TCoordinationShape& other)
{
    color = other.color;
    opacity = other.opacity;
    shown = other.shown;
}

TLinkedList<ShapeVertex>& TCoordinationShape::vertexList()
{
    if (vertices.count == 0)
        buildVerticesFromFaces();
    return vertices;
}

TLinkedList<TPlane>& TCoordinationShape::faceList()
{
    // The count is tested as well so that a try made too early is repeated: with three vertices
    // buildFaces() sets the flag but adds nothing, and once a fourth is added the next call here
    // gives faces.
    if (!facesBuilt || faces.count == 0)
        buildFaces();
    return faces;
}

// Reads the faces field directly. Going through faceList() would recurse without end when both
// lists are empty, since buildFaces() asks vertexList() for its count.
void TCoordinationShape::buildVerticesFromFaces()
{
    appendMissingCorners(vertices, faces, false);
}

// The order of the corners is free, because draw() and drawGL() take their normals from a function
// that orients them itself.
void TCoordinationShape::addFace(const Vector3& a, const Vector3& b, const Vector3& c)
{
    auto* face = new TPlane;
    face->addCorner(a);
    face->addCorner(b);
    face->addCorner(c);
    faces.append(face);
}

// vertexList() has to run before the clear, because it may derive the vertices from the very faces
// being replaced. With a count other than 4 or 6 the method returns before the clear and existing
// faces stay.
void TCoordinationShape::buildFaces()
{
    const int n = vertexList().count;
    facesBuilt = true;
    if (n != 4 && n != 6)
        return;
    // A repeated call replaces the faces rather than doubling them.
    faces.clear();
    if (n == 4)
        buildTetrahedronFaces();
    else
        buildOctahedronFaces();
}

// Each face leaves out one vertex, in turn 3, 1, 2 and 0.
void TCoordinationShape::buildTetrahedronFaces()
{
    Vector3 p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = toVector3(vertices.at(i)->position);
    addFace(p[0], p[1], p[2]);
    addFace(p[0], p[2], p[3]);
    addFace(p[0], p[3], p[1]);
    addFace(p[1], p[2], p[3]);
}

// Finds an apex, the vertex opposite it and the ring of four between them, then spans triangles
// from both ends to the ring edges. For equal perpendicular bonds along +x, -x, +y, -y, +z, -z
// (indices 0 to 5) the apex is 0, the order by angle is 5, 4, 3, 2, 1, the opposite vertex is 1
// and the ring runs 5, 2, 4, 3.
void TCoordinationShape::buildOctahedronFaces()
{
    constexpr int n = 6;
    Vector4 stored[n];
    Vector4 cart[n];
    float length[n];
    for (int i = 0; i < n; ++i) {
        stored[i] = vertices.at(i)->position;
        // Lengths and angles are measured in cartesian space, as fractional axes may differ in
        // length and need not be perpendicular; the faces still get the stored fractional values.
        cart[i] = fractionalToCartesianOf(owner, stored[i]);
        length[i] = lengthF(cart[i]);
    }

    // The apex: the longest bond, unless exactly two bonds are the shortest
    // (two short bonds on one axis), then the first of those.
    int maxIndex = 0, minIndex = 0;
    for (int i = 1; i < n; ++i) {
        if (length[i] > length[maxIndex])
            maxIndex = i;
        if (length[i] < length[minIndex])
            minIndex = i;
    }
    int shortest = 0;
    for (int i = 0; i < n; ++i)
        if (length[i] == length[minIndex])
            ++shortest;
    // Bonds of 2.0, 2.0, 2.0, 2.0, 1.8, 1.8 give index 4, the first short one. With 2.3 in place
    // of 1.8, four bonds are the shortest and the longest wins, again index 4.
    const int apex = (length[maxIndex] != length[minIndex] && shortest == 2) ? minIndex : maxIndex;

    // The other five by angle from the apex, nearest first; of equal angles
    // the later one is taken first.
    std::vector<int> rest;
    for (int i = 0; i < n; ++i)
        if (i != apex)
            rest.push_back(i);
    std::vector<int> order;
    while (!rest.empty()) {
        // Starts below the lowest possible cosine, -1, so the first candidate is accepted.
        float best = -2.0f;
        size_t bestAt = 0;
        for (size_t k = 0; k < rest.size(); ++k) {
            const float c = cosineF(cart[apex], cart[rest[k]]);
            if (c >= best) {
                best = c;
                bestAt = k;
            }
        }
        order.push_back(rest[bestAt]);
        rest.erase(rest.begin() + static_cast<long>(bestAt));
    }
    // The last in the order has the largest angle from the apex and so stands opposite it.
    const int baseApex = order[4];

    // The ring around the apex, each vertex next to the one before it.
    int ring[4] = {order[0], -1, -1, -1};
    std::vector<int> candidates{order[1], order[2], order[3]};
    for (int r = 1; r < 4; ++r) {
        float best = -2.0f;
        size_t bestAt = 0;
        for (size_t k = 0; k < candidates.size(); ++k) {
            const float c = cosineF(cart[ring[r - 1]], cart[candidates[k]]);
            if (c >= best) {
                best = c;
                bestAt = k;
            }
        }
        ring[r] = candidates[bestAt];
        candidates.erase(candidates.begin() + static_cast<long>(bestAt));
    }

    // Coinciding vertices stand for the first of them.
    auto firstEqual = [&](int index) {
        for (int i = 0; i < n; ++i)
            if (cart[i] == cart[index])
                return i;
        return index;
    };
    const Vector3 a = toVector3(stored[firstEqual(apex)]);
    const Vector3 b = toVector3(stored[firstEqual(baseApex)]);
    Vector3 e[4];
    for (int r = 0; r < 4; ++r)
        e[r] = toVector3(stored[firstEqual(ring[r])]);

    // Two ends times four ring edges make eight faces; the modulo joins the last ring vertex to
    // the first.
    for (const Vector3& top : {a, b})
        for (int r = 0; r < 4; ++r)
            addFace(top, e[r], e[(r + 1) % 4]);
}

Vector4 TCoordinationShape::shifted(const Vector3& corner) const
{
    return Vector4(corner.x + center.x, corner.y + center.y, corner.z + center.z, center.w);
}

Vector4 TCoordinationShape::shifted(const Vector4& position) const
{
    return position + center;
}

void TCoordinationShape::draw(QPainter* painter)
{
    if (!painter)
        return;
    TLinkedList<ShapeVertex>& vertexItems = vertexList();
    if (vertexItems.count == 0)
        return;

    Vector3 light;
    bool shading = false;
    TObjectOwner* ownerWindow = windowOf(owner);
    if (gLightSource && ownerWindow && gLightSource(ownerWindow, light)) {
        const double length = std::sqrt(dot(light, light));
        shading = length > 0.0;
        // At unit length its dot product with a face normal is the cosine used for shading; a zero
        // vector leaves shading off.
        if (shading)
            light = light * (1.0 / length);
    }

    // Subtracting this mean from the corners moves the origin inside the polyhedron.
    // planeThroughThreePoints() turns normals away from the origin, so they come out pointing
    // outwards.
    Vector4 mean;
    for (int i = 0; i < vertexItems.count; ++i)
        if (const ShapeVertex* v = vertexItems.at(i))
            mean = mean + fractionalToScreenOf(owner, shifted(v->position));
    mean = mean / vertexItems.count;
    const Vector3 m = toVector3(mean);

    TLinkedList<TPlane>& faceItems = faceList();
    for (int f = 0; f < faceItems.count; ++f) {
        TPlane* face = faceItems.at(f);
        if (!face)
            continue;
        face->visible = false;
        if (face->corners.count < 3)
            continue;
        Vector3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = toVector3(fractionalToScreenOf(owner, toVector3(shifted(*face->corners.at(k))))) - m;
        const PlaneEquation plane = planeThroughThreePoints(p);
        if (isZero(plane.normal))
            continue; // seen edge-on through a degenerate face: nothing to fill
        // A normal with z of exactly 0, a face seen edge-on, still counts as visible.
        face->visible = !(plane.normal.z < 0.0);
        face->normal = Vector4(plane.normal.x, plane.normal.y, plane.normal.z, 0.0);
        face->equationValid = true;
    }

    const QBrush oldBrush = painter->brush();
    for (int f = 0; f < faceItems.count; ++f) {
        TPlane* face = faceItems.at(f);
        if (!face || !face->visible)
            continue;
        QPolygonF polygon;
        for (int c = 0; c < face->corners.count; ++c)
            if (const Vector3* corner = face->corners.at(c)) {
                const Vector4 s = fractionalToScreenOf(owner, shifted(*corner));
                polygon << QPointF(s.x, s.y);
            }
        // addPolygon() leaves the subpath open, so the first corner is repeated to have the
        // closing edge stroked too.
        polygon << polygon.first();
        QPainterPath path;
        path.addPolygon(polygon);

        float r = color.red / 65535.0f, g = color.green / 65535.0f, b = color.blue / 65535.0f;
        if (shading) {
            // Runs from 0.2 for a face turned straight away from the light to 1.0 for one facing
            // it; a cosine of 0.5 gives 0.8.
            const float factor = static_cast<float>(0.4 * dot(toVector3(face->normal), light) + 0.6);
            r *= factor;
            g *= factor;
            b *= factor;
        }
        QColor fill;
        fill.setRgbF(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                     std::clamp(opacity, 0.0f, 1.0f));
        painter->setBrush(QBrush(fill, Qt::SolidPattern));
        painter->drawPath(path);
    }
    painter->setBrush(oldBrush);
}

// Only the width and height of the rectangle count, so the icon is placed relative to the
// painter's origin. The scale follows the width in both directions: at 100 by 100 the tetrahedron
// corner (-0.45, 0.05) lands at x = 50 - 27 = 23 and y = 50 + 60 * 0.25 = 65.
void TCoordinationShape::drawPreview(QPainter* painter, const QRect& rect)
{
    if (!painter)
        return;
    const int n = vertexList().count;
    if (n != 4 && n != 6)
        return;
    const float w = static_cast<float>(rect.width());
    const float h = static_cast<float>(rect.height());
    const float cx = w / 2.0f, cy = h / 2.0f;
    const float s = 0.6f * w;

    QColor fill = color.toQColor();
    fill.setAlphaF(std::clamp(opacity, 0.0f, 1.0f));
    const QBrush oldBrush = painter->brush();

    const bool tetrahedron = n == 4;
    const IconTriangle* triangles = tetrahedron ? kTetrahedronIcon : kOctahedronIcon;
    const int triangleCount = tetrahedron ? 4 : 8;
    const int atomAfter = tetrahedron ? 2 : 4;
    // The tetrahedron table spans y from -0.75 to 0.25; the shift makes that -0.55 to 0.45, closer
    // to the middle. The octahedron table is already symmetric.
    const float yShift = tetrahedron ? 0.2f : 0.0f;

    for (int t = 0; t < triangleCount; ++t) {
        QPainterPath path;
        for (int k = 0; k < 3; ++k) {
            const QPointF p(cx + s * triangles[t][k].x, cy + s * (triangles[t][k].y + yShift));
            if (k == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        path.closeSubpath();
        painter->setBrush(QBrush(fill, Qt::SolidPattern));
        painter->drawPath(path);

        if (t + 1 == atomAfter) {
            QRect atom(static_cast<int>(cx - 20), static_cast<int>(cy - 20), 40, 40);
            offsetQRect(atom, 0, tetrahedron ? 16 : -2);
            // Checked first because the number, less one, indexes the colour table.
            if (isValidAtomicNumber(centralAtomicNumber)) {
                const QColor atomColor = gElementColors[centralAtomicNumber - 1].toQColor();
                painter->setPen(atomColor);
                drawShadedSphere(painter, atom, atomColor, nullptr);
            }
            // The front triangles that follow are outlined in black instead of the atom colour.
            painter->setPen(Qt::black);
        }
    }
    painter->setBrush(oldBrush);
}
