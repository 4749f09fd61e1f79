#pragma once

// TShape: a convex polyhedron kept as a vertex list and a face list, either
// of which is built from the other on first use. A shape owned by a crystal
// keeps its points in the crystal's fractional coordinates and is projected
// through the crystal; a free-standing shape keeps them in its own model
// units around the origin and is drawn with its own display transform (its
// TObject scale is the zoom in pixels per model unit).

#include <QPoint>

#include "core/geometry.h"
#include "core/object.h"
#include "model/crystal/linked_list.h"
#include "model/nano/plane.h"

class TCrystalObject;

struct ShapeVertex {
    Vector4 position; // w 0
    int index = 0;    // the vertex's position in its list
    int flag = 1;     // kept for the shape's users
};

// Shared by the classes that keep a vertex list and a face list.
// Appends a new vertex at the position (w 0) with the given index and flag 1.
void appendShapeVertex(TLinkedList<ShapeVertex>& vertices, const Vector4& position, int index);
// Appends every face corner not yet among the vertices, in the order first
// met; a new vertex's index is the count before its append when numberByCount,
// otherwise 0.
void appendMissingCorners(TLinkedList<ShapeVertex>& vertices, TLinkedList<TPlane>& faces, bool numberByCount);
// Appends a copy of every face of the source.
void appendFaceCopies(TLinkedList<TPlane>& faces, TLinkedList<TPlane>& source);

class TShape : public TObject
{
public:
    explicit TShape(TCrystalObject* owner = nullptr);
    // Copies vertices (re-indexed from 0), faces, opacity and vertex flag;
    // identity matrices, no owner and no dual. The source builds a missing
    // list first.
    TShape(const TShape& other);
    TShape& operator=(const TShape&) = delete;
    ~TShape() override;

    TObject* clone() override;

    // Appends a vertex with index = the count before the append and flag 1.
    void addVertex(const Vector3& position);
    void addVertex(const Vector4& position);

    // The face finder: appends one ordered, coloured face per face of the
    // convex polyhedron spanned by the vertices (built for vertices on one
    // sphere about the origin).
    void buildFaces();
    // The distinct face corners, in the order first met.
    void buildVerticesFromFaces();
    void setVertexFlags(int n);
    // The display translation (screen position of the shape's origin).
    void setCenter(float x, float y, float z);
    // A new shape, owned by the caller, whose vertices lie along this shape's
    // face normals at the distance of its first vertex.
    TShape* createDual();
    // The distance of the first vertex from the origin; 0 without vertices.
    float firstVertexLength();
    // Inside or on the surface (within 0.001).
    bool contains(const Vector3& p);
    using TObject::contains;

    // The lists, each built from the other first when empty.
    TLinkedList<ShapeVertex>& vertexList();
    TLinkedList<TPlane>& faceList();

    void draw(QPainter* painter) override;
    void moveBy(short dx, short dy) override;
    void rotateByDrag(int dx, int dy, bool inPlane) override;
    // Remembers where a drag starts, so that moves become displacements.
    bool mousePress(QMouseEvent* event, int tool) override;
    // Pointer tool: drags move the shape, with Alt they turn it in the
    // screen plane; hand tool: drags move it. False for other tools.
    bool mouseMove(QMouseEvent* event, int tool) override;

    TLinkedList<ShapeVertex> vertices;
    TLinkedList<TPlane> faces;
    TCrystalObject* owner = nullptr; // not owned
    int vertexFlag = 1;
    float opacity = 1.0f;
    Matrix4 displayMatrix;  // 3 x 3 block: the turn; fourth column: the display translation
    Matrix4 rotationMatrix; // accumulated turn
    TShape* dual = nullptr; // linked by the caller that made it; neither owned nor copied

private:
    void turn(int axis, double degrees);
    Vector4 toScreen(const Vector3& p);

    QPoint lastMousePosition;
    bool tracking = false;
};
