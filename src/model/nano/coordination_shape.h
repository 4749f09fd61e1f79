#pragma once

// The coordination polyhedron of an atom site: the tetrahedron or octahedron
// spanned by the neighbours of a central atom. The vertices are offsets from
// the central atom in the owner crystal's fractional coordinates; before the
// polyhedron is drawn at an atom, its centre is set to that atom's fractional
// position. Atom records own one each (AtomSite::shape) and delete it through
// the virtual destructor; copies are made with the copy constructor.

#include <QRect>
#include <cstdint>

#include "core/color.h"
#include "core/geometry.h"
#include "core/object.h"
#include "model/crystal/linked_list.h"
#include "model/nano/plane.h"
#include "model/nano/shape.h"

class TCrystalObject;
class TObjectOwner;

// Where the 2-D shading of polyhedra takes its light from: the crystal window
// showing the polyhedron answers true with its light position. The crystal
// window code installs it; until then (and for any other window) polyhedra
// are drawn unshaded.
using PolyhedronLightSource = bool (*)(TObjectOwner* window, Vector3& lightPosition);
void setPolyhedronLightSource(PolyhedronLightSource source);

class TCoordinationShape : public TObject
{
public:
    explicit TCoordinationShape(TCrystalObject* owner = nullptr);
    // Deep copy of vertices and faces (the source builds a missing list
    // first), owner, style, atomic numbers and label; centre zero.
    TCoordinationShape(const TCoordinationShape& other);
    TCoordinationShape& operator=(const TCoordinationShape&) = delete;
    ~TCoordinationShape() override;

    TObject* clone() override;

    // Appends a vertex (a fractional offset from the central atom) with
    // index = the count before the append and flag 1.
    void addVertex(const Vector3& offset);
    void addVertex(const Vector4& offset);
    int vertexCount() const { return vertices.count; }

    void setCenter(float x, float y, float z);
    // The label (at most 7 characters) is copied only when given.
    void setCentralAtom(int16_t atomicNumber, const char* label = nullptr);
    // Colour, opacity and the shown flag.
    void copyStyle(const TCoordinationShape& other);

    // Four vertices give a tetrahedron, six an octahedron around an apex;
    // any other number no faces.
    void buildFaces();
    void buildVerticesFromFaces();

    // The lists, each built from the other first when missing.
    TLinkedList<ShapeVertex>& vertexList();
    TLinkedList<TPlane>& faceList();

    void draw(QPainter* painter) override;
    void drawGL() override;
    // A small icon of the polyhedron kind in the rectangle's size.
    void drawPreview(QPainter* painter, const QRect& rect);

    TLinkedList<ShapeVertex> vertices;
    TLinkedList<TPlane> faces; // corner lists; the drawings write visible and normal
    TCrystalObject* owner = nullptr; // not owned
    int16_t centralAtomicNumber = 0;
    char centralLabel[8] = {};
    int16_t ligandAtomicNumber = 0;
    ColorRGB color = kRedColor;
    float opacity = 1.0f;
    Vector4 center; // fractional position of the atom it is drawn at
    bool facesBuilt = false;
    bool shown = true; // the crystal draws it only when set

private:
    void buildTetrahedronFaces();
    void buildOctahedronFaces();
    void addFace(const Vector3& a, const Vector3& b, const Vector3& c);
    Vector4 shifted(const Vector3& corner) const;
    Vector4 shifted(const Vector4& position) const;
};
