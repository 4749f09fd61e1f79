#pragma once

// T3DRoundSelection: what the ellipsoid and the elliptic cylinder have in
// common. Both keep a model-space centre, are dragged out as a box from the
// press, turn their in-plane axes with Alt while those differ in length, are
// grabbed by green squares on axis ends or by their outline, and move as a
// whole. The cylinder always spans the owner's whole depth range.

#include "model/annotations/3d_selection.h"

#include <functional>
#include <span>

// A press on an axis end: the model point and the grab code it arms.
struct AxisEndGrab {
    int point;
    int code;
};

class T3DRoundSelection : public T3DSelection
{
public:
    ~T3DRoundSelection() override;

    // Creation: the box from the press to the mouse. Completed with Alt and
    // unequal in-plane axes: a turn.
    void dragCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    // The whole shape; one spanning the whole slab moves across the view
    // only, its depth extent never changing.
    void dragMove(const DoublePoint& point) override;

    // The squares on the axis ends.
    virtual void placeHandles() = 0;
    // Turns the in-plane axes by the angle the mouse swept about the screen
    // centre since the anchor; the anchor follows the mouse.
    virtual void rotateAxes(const DoublePoint& point) = 0;

    Vector3 centre; // model

protected:
    // wholeSlab: the shape always spans the owner's depth range.
    T3DRoundSelection(TCrystalObject* owner, bool wholeSlab);

    // Whether the in-plane axes differ in length (a turn changes something).
    virtual bool turnable() const = 0;

    // Being drawn from the press: both volumes a box of no width at the
    // press across the owner's depth range, the screen centre at the press
    // (at mid-depth unless the shape spans the whole slab; the slab's centre
    // takes its depth when the box is stretched), the model following.
    void startCreation(const QPoint& press);
    // The common start of draw: volumes, handles, pen and bounds; while
    // created, the creation ellipse. True when the finished shape is to be
    // drawn.
    bool beginDraw(QPainter* painter);
    // The common start of a hit test: no grab, the anchor at the point, the
    // screen centre from the model (the limits refreshed first when asked).
    // q takes the screen point; false without a model volume.
    bool beginHitTest(const DoublePoint& p, bool inScreen, bool refreshLimits, Vector3& q);
    // Arms the drag of the first end in `rules` whose square holds the
    // point (the index is the grabbed part): dragPoint at the end's screen
    // position, and the anchor too unless the end is `anchorless`.
    bool grabAxisEnd(const Vector3& q, std::span<const AxisEndGrab> rules,
                     const std::function<const IntRect&(int point)>& squareOf, int anchorless = -1);
    // A hit on the outline grabs the whole shape, anchored at q.
    bool grabWholeIf(bool hit, const Vector3& q);
    // The common start of an edge drag: with Alt alone a turn and nothing
    // else (false); otherwise delta takes the mouse step from dragPoint,
    // which follows the mouse.
    bool beginEdgeDrag(const DoublePoint& mouse, Qt::KeyboardModifiers modifiers, Vector3& delta);
    // Fills the squares green; the pen is left unchanged.
    static void fillSquares(QPainter* painter, std::span<const IntRect> squares);

private:
    void turnIfTurnable(const DoublePoint& mouse);

    bool wholeSlab = false;
};

// Whether a sum of squared scaled coordinates lies inside 1, decided
// without `exact` unless it lies within 10^-6 of 1. No branch on the answer
// itself: it follows no pattern along the display list, and values within
// the margin are rare.
template <class Exact>
inline bool insideUnitSum(double value, Exact&& exact)
{
    const bool in = value < 1.0 - 1e-6;
    if (!in && !(value > 1.0 + 1e-6))
        return exact();
    return in;
}

// The vector's screen-plane part.
inline Vector3 flattened(const Vector3& v)
{
    return Vector3(v.x, v.y, 0.0);
}
