#pragma once

// T3DEllipsoidSelection: the atoms inside an ellipsoid. It is dragged out
// like a box (or made from a finished 2-D oval); on completion the box
// becomes three axes through a centre: model points 0 and 2 are the ends of
// the first in-plane axis (left and right when created), 1 and 3 those of
// the second (top and bottom), 4 the end behind the centre and 5 the one in
// front of it; points 6 and 7 take no part. Its axis-end handles resize the
// axes (with Alt they turn the in-plane axes) and a press on one of its
// three rings moves it.

#include "model/annotations/3d_round_selection.h"

class TOvalSelection;

class T3DEllipsoidSelection : public T3DRoundSelection
{
public:
    // Being drawn from the press point: a box spanning the owner's depth
    // range, the centre halfway through it.
    T3DEllipsoidSelection(const QPoint& press, TCrystalObject* owner);
    // From a finished 2-D oval: its centre and radii in the view plane; the
    // third semi-axis equals the first for a circle, else half the owner's
    // block depth. The caller completes it at once.
    T3DEllipsoidSelection(TCrystalObject* owner, const TOvalSelection& oval);
    ~T3DEllipsoidSelection() override;

    // One ellipse in the box while created; the three principal rings after.
    void draw(QPainter* painter) override;
    // The box becomes the axis ends: the midpoints of the front face's edges
    // at the centre's depth, and the centre moved by half the box's depth.
    void setCompleted(bool value) override;
    // Axis-end squares first, then the three rings (within about 5 pixels).
    bool hitTestHandle(const DoublePoint& point, bool inScreen) override;
    // Inside or on the surface; an axis of no length contains nothing.
    bool contains3D(const Vector3& point, bool inScreen) override;
    std::unique_ptr<T3DContainmentTest> containmentTest() override;
    // Resizes the grabbed axis: one-sided (the opposite end stays), with
    // Alt+Shift symmetric, with Shift alone then equal radii; Alt alone turns.
    void dragEdge(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    // Fills the six squares green; the pen is left unchanged.
    void drawHandles(QPainter* painter) override;

    // The six squares, around model points 2, 1, 3, 0, 4 and 5 in that order.
    void placeHandles() override;
    void rotateAxes(const DoublePoint& point) override;

    float semiAxes[3] = {0.0f, 0.0f, 0.0f};   // model distances to points 2, 1 and 4
    float rotation = 0.0f;                    // degrees
    IntRect handles[6];

protected:
    bool turnable() const override;

private:
    // The square on a model point (0 to 5).
    const IntRect& squareOnPoint(int point) const;
    // Centre and semi-axes from model points 0 to 5.
    void measureAxes();
};
