#pragma once

// TPlane: a planar polygon in space, the face record of polyhedral shapes and
// coordination polyhedra, and the polygon of a crystal's (hkl) plane.
// TCrystalSurfacePlane: a polygon the user draws over a crystal with the plane
// tool; its corners are fractional atom positions of the crystal.

#include "core/color.h"
#include "core/geometry.h"
#include "core/object.h"
#include "model/crystal/linked_list.h"
#include "model/nano/geometry3d.h"

class TCrystalObject;

class TPlane : public TObject
{
public:
    TPlane();
    explicit TPlane(const PlaneEquation& equation);
    // A deep copy of corners, colour, opacity and equation; the TObject part
    // is fresh, visible and equationValid start false.
    TPlane(const TPlane& other);
    TPlane& operator=(const TPlane&) = delete;
    ~TPlane() override;

    TObject* clone() override;

    // Appends a copy of the point as the last corner.
    void addCorner(const Vector3& corner);
    int cornerCount() const { return corners.count; }
    // The corner at index, or null.
    Vector3* cornerAt(int index) { return corners.at(index); }

    // Mean of the corners; the origin when there are none.
    Vector3 centroid();
    // Normal and point from the first three corners (normal turned away from
    // the origin); sets equationValid. Needs three corners not on one line,
    // otherwise nothing changes.
    void computeEquation();
    // Angular order of the corners about the normal, taken around their
    // centroid (for polygons anywhere in space); then the point and d.
    void sortCorners();
    // For a face of a polyhedron surrounding the origin: normal := n, the
    // corners in counterclockwise order about n, then the point (foot of the
    // perpendicular from the origin), the normal pointing from the origin
    // towards the face, and d.
    void setNormalAndOrderCorners(const Vector4& n);

    TLinkedList<Vector3> corners;
    ColorRGB color = kRedColor;
    bool visible = false;       // written by the drawing of the owning polyhedron
    bool equationValid = false; // normal and pointOnPlane belong to the current corners
    Vector4 normal;
    Vector3 pointOnPlane;
    float opacity = 1.0f;
    double d = 0.0;

protected:
    // The corners copied out in list order, and written back.
    std::vector<Vector3> cornerVector();
    void setCorners(const std::vector<Vector3>& values);
};

class TCrystalSurfacePlane : public TPlane
{
public:
    TCrystalSurfacePlane(TCrystalObject* owner, const Vector3& firstCorner);
    // Copies the corners, colour, opacity, owner and completed flag.
    TCrystalSurfacePlane(const TCrystalSurfacePlane& other);
    ~TCrystalSurfacePlane() override;

    TObject* clone() override;

    void drawGL() override;
    void draw(QPainter* painter) override;
    // Within 8 pixels of the projected centroid or 5 pixels of an edge.
    bool contains(const QPoint& point) override;
    // The colour and opacity menu; false when the click missed the plane.
    bool contextMenu(QContextMenuEvent* event) override;

    // What the menu's two entries do (the questions go through the
    // user-interaction layer); each deselects the plane afterwards.
    void askForColor();
    void askForOpacity();

    TCrystalObject* owner = nullptr; // not owned
    bool completed = false;          // the user closed the polygon
};
