#pragma once

// T3DSelection: the base of the selections that outline a region of space
// over the 2-D view of a crystal, a cross-section or an interface (box,
// ellipsoid, cylinder and prism). Every selection keeps its shape twice: in
// model space (the owner's cartesian coordinates, so the shape turns with
// the structure) and in screen space (pixels in x and y, view depth in z),
// and converts between the two only through its owner.
//
// A hit test is not a pure question: when it answers true it has armed a
// drag (grabbedHandle, grabbedPart, anchor and dragPoint). Mouse moves then
// go to dragMove (grab code 1), dragCorner (2, 4, 6, 8) or dragEdge (3, 5,
// 7, 9).

#include "model/annotations/volume.h"
#include "core/geometry.h"
#include "core/object.h"

#include <Qt>
#include <cstdint>
#include <memory>

class TCrystalObject;

// A selection's inside test for a pass over many points (the atoms of a
// view): what depends only on the selection is prepared when the test is
// made. The points are model points. Valid while the selection is unchanged.
class T3DContainmentTest
{
public:
    virtual ~T3DContainmentTest() = default;
    virtual bool inside(const Vector3& point) const = 0;
};

// Below this length (model units) an axis or a semi-axis has no direction:
// it is neither turned nor scaled, and a shape with such an axis contains nothing.
inline constexpr double kShortestAxis = 1e-6;

class T3DSelection : public TObject
{
public:
    // On the owner's window and drawing area; no volumes yet, completed.
    explicit T3DSelection(TCrystalObject* owner);
    // Deletes both volumes.
    ~T3DSelection() override;

    // The handle test at a screen point (hitTestHandleAtPixel).
    bool contains(const QPoint& point) override;
    // The drag dispatch: limits from the view, then by grab code; always
    // consumed. The prism has no edge drag, so its edge codes do nothing.
    bool mouseMove(QMouseEvent* event, int tool) override;

    // --- selection operations ------------------------------------------------------
    virtual void addVertex(const QPoint& point);
    // Marks the shape finished; true also selects.
    virtual void setCompleted(bool value);
    virtual bool hitTestHandle3D(const Vector3& point, bool inScreen);
    virtual bool hitTestHandleAtPixel(const QPoint& point, bool inScreen);
    virtual bool hitTestHandle(const DoublePoint& point, bool inScreen);
    virtual bool containsPixel(const QPoint& point, bool inScreen);
    // No 3-D selection contains a 2-D point.
    virtual bool containsPoint(const DoublePoint& point, bool inScreen);
    // Whether the point (model coordinates unless inScreen) lies inside.
    virtual bool contains3D(const Vector3& point, bool inScreen);
    // The same answers as contains3D on model points, prepared for a pass
    // over many points. The base asks contains3D point by point.
    virtual std::unique_ptr<T3DContainmentTest> containmentTest();
    virtual bool hitTestScreenHandle3D(const Vector3& point);
    // The given volume takes the model points.
    virtual void copyVolumeTo(TVolume* out);
    // The model volume takes the screen points, converted to model space.
    virtual void applyScreenVolume();
    // The model volume takes the given points; the screen volume follows and
    // the handles are rebuilt.
    virtual void setVolume(TVolume* volume);
    // The screen volume from the model volume.
    virtual void updateScreenVolume();
    // Both volumes take the given screen points; the model one is converted.
    virtual void setScreenVolume(TVolume* volume);
    virtual void copyScreenVolumeTo(TVolume* out);
    // No volumes, or screen points 0 and 1 closer than 6 pixels in x and in y.
    virtual bool isDegenerate();
    virtual void insertVertexAt(const QPoint& point);
    virtual void deleteVertexAt(const QPoint& point);
    virtual void dragCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers);
    virtual void dragEdge(const DoublePoint& point, Qt::KeyboardModifiers modifiers);
    virtual void dragMove(const DoublePoint& point);
    virtual void updateHandles(bool clear);
    virtual void drawHandles(QPainter* painter);

    // --- conversions through the owner (unchanged without one) --------------------------
    virtual Vector3 pointToScreen(const Vector3& p);
    // The rectangle's corners at depth 0, in place.
    virtual void rectToScreen(DoubleRect& r);
    virtual void volumeToScreen(TVolume* volume);
    virtual Vector3 pointToModel(const Vector3& p);
    virtual void rectToModel(DoubleRect& r);
    virtual void volumeToModel(TVolume* volume);

    // The rectangle of the drawing area, else of the window, else the full
    // 16-bit range.
    void updateLimits();

    Vector3 screenCentre;
    TVolume* modelVolume = nullptr;  // owned
    TVolume* screenVolume = nullptr; // owned
    TCrystalObject* owner = nullptr; // not owned
    std::int16_t grabbedPart = -1;   // what the last hit test took; -1 none
    Vector3 anchor;                  // screen: the fixed point of the armed drag, or the press
    Vector3 dragPoint;               // screen: the last mouse point of a drag (z of the grabbed part)
    DoubleRect limits;
    bool completed = true;

protected:
    // The step of a whole-shape move: the mouse displacement from the anchor
    // projected on the screen images of 5-angstrom steps along the model
    // axes, only the dominant axis (or axes tied with it) kept, an axis seen
    // nearly end-on (image of 12 pixels or less) never. False when no axis
    // takes any of the displacement.
    bool moveStep(const DoublePoint& mouse, Vector3& step);

    // --- helpers of the ellipsoid and the cylinder ------------------------------------
    // The mean of `count` model points from `first`.
    Vector3 meanOfModelPoints(int first, int count) const;
    // The ring c + cos(t) u + sin(t) v of model space, drawn through the
    // owner's view as `segments` straight lines, red, 2 pixels wide.
    void drawModelRing(QPainter* painter, const Vector3& c, const Vector3& u, const Vector3& v, int segments);
    // Whether one of the ring's `samples` points t = k step lies within a
    // squared distance of 26 (about 5.1 pixels) of the screen point.
    bool isNearModelRing(const Vector3& q, const Vector3& c, const Vector3& u, const Vector3& v, double step,
                         int samples);
    // The 12-pixel square around the screen position of a model point,
    // truncated toward zero.
    IntRect squareAroundModelPoint(const Vector3& p);
    // While created: the ellipse inscribed in the screen volume's extents.
    void drawCreationEllipse(QPainter* painter);
    // The bounds: the model volume's left, top, right and bottom, truncated.
    void boundsFromModelVolume();
    // The creating drag of the ellipsoid and the cylinder: the box from the
    // anchor (the press) to the mouse, width and height truncated, Shift
    // making them the larger of the two. The ellipsoid's box is as deep as
    // the owner's depth range truncated (Shift: as deep as wide) about the
    // truncated middle depth; the cylinder's spans the whole range and its
    // centre keeps the exact middle. screenCentre goes to the box's middle,
    // the model points follow.
    void stretchCreationBox(const DoublePoint& mouse, bool shift, bool wholeSlab);
    // Turns in-plane axes A (point 2 from the mean of points 0-3) and B
    // (point 1) by the angle about that mean, rebuilding points 0-3 of the
    // model volume; false (nothing changed) when an axis has no length.
    bool turnInPlaneAxes(float turn);
    // The angle (radians, single precision) the mouse swept about the screen
    // centre since the position held in the anchor.
    float sweptAngle(const DoublePoint& mouse) const;
    // The whole shape moved by moveStep (acrossOnly: no depth part):
    // screenCentre and the screen points move, the model follows and the
    // anchor advances by the step. False when nothing moved.
    bool moveWholeShape(const DoublePoint& mouse, bool acrossOnly);
};
