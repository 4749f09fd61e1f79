/*
 * Turns mouse positions into edits of a shape held as two point sets, one in model space and one
 * in screen space. Mouse moves are routed by the grab code to drag methods that do nothing here
 * and are meant to be overridden, as are the hit tests. Most edits change the screen points first
 * and let applyScreenVolume derive the model points. A turn instead rewrites model points, and the
 * screen points stay stale until updateScreenVolume runs. The move and turn helpers measure from
 * anchor and screenCentre, so both must be set before a drag begins.
 */
#include "model/annotations/3d_selection.h"

#include "model/annotations/selection_geometry.h"
#include "core/numeric.h"
#include "model/crystal/crystal_object.h"

#include "core/drawing.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

// A null owner is accepted: the selection then has no window, and model and screen coordinates
// coincide. Both volumes stay null here, which is why the volume methods test them before use.
T3DSelection::T3DSelection(TCrystalObject* owner_) : TObject(owner_ ? owner_->window : nullptr), owner(owner_)
{
    if (owner_)
        drawingArea = owner_->drawingArea;
    setName("Selection 3D");
    kind = kObjectKind3DSelection;
    creationFinished = true;
    limits = selection_geometry::fullScreenRange();
}

T3DSelection::~T3DSelection()
{
    delete modelVolume;
    modelVolume = nullptr;
    delete screenVolume;
    screenVolume = nullptr;
}

// --- events ------------------------------------------------------------------------------

bool T3DSelection::contains(const QPoint& point)
{
    // The call passes through hitTestHandleAtPixel to hitTestHandle, so a shape that overrides the
    // last of these gets pixel hits as well.
    return hitTestHandleAtPixel(point, true);
}

bool T3DSelection::mouseMove(QMouseEvent* event, int)
{
    if (!event)
        return true;
    const QPoint at = event->position().toPoint();
    const DoublePoint p{double(at.x()), double(at.y())};
    // The limits are refreshed before the dispatch, so a drag method works with the view's present
    // rectangle even if the view was resized during the drag.
    updateLimits();
    // Even codes are corners and odd ones from 3 up are edges. Code 0, nothing grabbed, reaches
    // the default branch, and the event still counts as consumed.
    switch (grabbedHandle) {
    case 1: dragMove(p); break;
    case 2:
    case 4:
    case 6:
    case 8: dragCorner(p, event->modifiers()); break;
    case 3:
    case 5:
    case 7:
    case 9: dragEdge(p, event->modifiers()); break;
    default: break;
    }
    return true;
}

void T3DSelection::updateLimits()
{
    TObjectOwner* view = drawingArea ? drawingArea : window;
    if (view && view->ownerWidget())
        doubleRectFromQRect(limits, view->ownerWidgetRect());
    else
        limits = selection_geometry::fullScreenRange();
}

// --- base operations -----------------------------------------------------------------------

void T3DSelection::addVertex(const QPoint&) {}

void T3DSelection::setCompleted(bool value)
{
    // Passing false reopens the shape but leaves its selected state as it was.
    completed = value;
    if (value)
        setSelected(true);
}

bool T3DSelection::hitTestHandle3D(const Vector3&, bool)
{
    return false;
}

bool T3DSelection::hitTestHandleAtPixel(const QPoint& point, bool inScreen)
{
    return hitTestHandle(DoublePoint{double(point.x()), double(point.y())}, inScreen);
}

bool T3DSelection::hitTestHandle(const DoublePoint&, bool)
{
    return false;
}

bool T3DSelection::containsPixel(const QPoint& point, bool inScreen)
{
    return containsPoint(DoublePoint{double(point.x()), double(point.y())}, inScreen);
}

bool T3DSelection::containsPoint(const DoublePoint&, bool)
{
    return false;
}

bool T3DSelection::contains3D(const Vector3&, bool)
{
    return false;
}

namespace {

// Adapter that forwards to contains3D. It keeps a plain pointer and owns nothing, so the selection
// must outlive the test.
class PointByPointTest : public T3DContainmentTest
{
public:
    explicit PointByPointTest(T3DSelection* selection) : selection(selection) {}
    bool inside(const Vector3& point) const override { return selection->contains3D(point, false); }

private:
    T3DSelection* selection;
};

} // namespace

std::unique_ptr<T3DContainmentTest> T3DSelection::containmentTest()
{
    return std::make_unique<PointByPointTest>(this);
}

bool T3DSelection::hitTestScreenHandle3D(const Vector3& point)
{
    // The virtual call lands in the shape's own hitTestHandle3D, so overriding that one method
    // serves both entry points.
    return hitTestHandle3D(point, true);
}

bool T3DSelection::isDegenerate()
{
    // Fewer than two points counts as degenerate, which also keeps pointAt(1) within range. Both
    // differences must be small: offsets of (5, 5) are degenerate, (10, 0) are not. Depth plays no
    // part.
    if (!modelVolume || !screenVolume || screenVolume->count() < 2)
        return true;
    const Vector3 a = screenVolume->pointAt(0), b = screenVolume->pointAt(1);
    return std::fabs(a.x - b.x) < 6.0 && std::fabs(a.y - b.y) < 6.0;
}

void T3DSelection::insertVertexAt(const QPoint&) {}

void T3DSelection::deleteVertexAt(const QPoint&) {}

void T3DSelection::dragCorner(const DoublePoint&, Qt::KeyboardModifiers) {}

void T3DSelection::dragEdge(const DoublePoint&, Qt::KeyboardModifiers) {}

void T3DSelection::dragMove(const DoublePoint&) {}

void T3DSelection::updateHandles(bool) {}

void T3DSelection::drawHandles(QPainter*) {}

// --- volumes ---------------------------------------------------------------------------------

void T3DSelection::copyVolumeTo(TVolume* out)
{
    if (out && modelVolume)
        out->assign(*modelVolume);
}

void T3DSelection::applyScreenVolume()
{
    if (!modelVolume || !screenVolume)
        return;
    // The points are copied first and converted in place afterwards, so the screen volume keeps
    // its pixel values.
    modelVolume->assign(*screenVolume);
    volumeToModel(modelVolume);
}

void T3DSelection::setVolume(TVolume* volume)
{
    if (!modelVolume || !screenVolume || !volume)
        return;
    // The order matters: the screen points are derived from the new model points, and the handles
    // are rebuilt last, when both volumes agree.
    modelVolume->assign(*volume);
    screenVolume->assign(*modelVolume);
    volumeToScreen(screenVolume);
    updateHandles(false);
}

void T3DSelection::updateScreenVolume()
{
    if (!modelVolume || !screenVolume)
        return;
    screenVolume->assign(*modelVolume);
    volumeToScreen(screenVolume);
}

void T3DSelection::setScreenVolume(TVolume* volume)
{
    if (!modelVolume || !screenVolume || !volume)
        return;
    screenVolume->assign(*volume);
    modelVolume->assign(*volume);
    volumeToModel(modelVolume);
}

void T3DSelection::copyScreenVolumeTo(TVolume* out)
{
    // The refresh makes the copy match the owner's current view. It also overwrites the stored
    // screen points, so a screen edit not yet passed to applyScreenVolume is lost here.
    updateScreenVolume();
    if (out && screenVolume)
        out->assign(*screenVolume);
}

// --- conversions -------------------------------------------------------------------------------

Vector3 T3DSelection::pointToScreen(const Vector3& p)
{
    return owner ? owner->cartesianToScreen(p) : p;
}

Vector3 T3DSelection::pointToModel(const Vector3& p)
{
    return owner ? owner->screenToCartesian(p) : p;
}

void T3DSelection::rectToScreen(DoubleRect& r)
{
    const Vector3 a = pointToScreen(Vector3(r.left, r.top, 0.0));
    const Vector3 b = pointToScreen(Vector3(r.right, r.bottom, 0.0));
    // Each corner's y is passed before its x. The converted corners are not sorted again, so a
    // view that flips an axis can leave left greater than right.
    r = DoubleRect{a.y, a.x, b.y, b.x};
}

void T3DSelection::rectToModel(DoubleRect& r)
{
    const Vector3 a = pointToModel(Vector3(r.left, r.top, 0.0));
    const Vector3 b = pointToModel(Vector3(r.right, r.bottom, 0.0));
    r = DoubleRect{a.y, a.x, b.y, b.x};
}

void T3DSelection::volumeToScreen(TVolume* volume)
{
    if (volume)
        volume->mapPoints([this](const Vector3& p) { return pointToScreen(p); });
}

void T3DSelection::volumeToModel(TVolume* volume)
{
    if (volume)
        volume->mapPoints([this](const Vector3& p) { return pointToModel(p); });
}

// --- moving the whole shape ----------------------------------------------------------------------

bool T3DSelection::moveStep(const DoublePoint& mouse, Vector3& step)
{
    // Suppose the x axis maps to (20, 0), the y axis to (0, 20) and z is end-on. A mouse
    // displacement of (8, 3) gives projections 8, 3 and 0; x dominates, and the step is 8/20 of
    // (20, 0), which is (8, 0).
    const double dx = mouse.x - anchor.x, dy = mouse.y - anchor.y;
    const Vector3 origin = pointToScreen(Vector3(0.0, 0.0, 0.0));
    // Subtracting the origin's image removes the view's shift and leaves the direction and scale
    // of each axis.
    Vector3 images[3] = {pointToScreen(Vector3(5.0, 0.0, 0.0)) - origin, pointToScreen(Vector3(0.0, 5.0, 0.0)) - origin,
                         pointToScreen(Vector3(0.0, 0.0, 5.0)) - origin};
    float along[3] = {0.0f, 0.0f, 0.0f};
    double lengths[3] = {0.0, 0.0, 0.0};
    float largest = 0.0f;
    for (int k = 0; k < 3; ++k) {
        lengths[k] = std::hypot(images[k].x, images[k].y);
        // A short image would give an unreliable direction. Its projection stays 0, so it cannot
        // be the largest, and the division by its length further down is not reached.
        if (lengths[k] > 12.0)
            along[k] = float((dx * images[k].x + dy * images[k].y) / lengths[k]);
        largest = std::max(largest, std::fabs(along[k]));
    }
    if (!(largest > 0.0f))
        return false;
    step = Vector3();
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(along[k]) < largest)
            continue;
        // The image has a depth part too, so the step follows the model axis through space and not
        // just across the screen. Axes with exactly equal projections are added together.
        step += (along[k] / lengths[k]) * images[k];
    }
    return true;
}

// --- helpers of the ellipsoid and the cylinder ------------------------------------------------

Vector3 T3DSelection::meanOfModelPoints(int first, int count) const
{
    // Without a volume or with a count of zero the default vector is returned, which avoids
    // dividing by zero. The range itself is not checked, so first + count must not exceed the
    // volume's points.
    Vector3 sum;
    if (!modelVolume || count <= 0)
        return sum;
    for (int i = first; i < first + count; ++i)
        sum += modelVolume->pointAt(i);
    return (1.0 / count) * sum;
}

void T3DSelection::drawModelRing(QPainter* painter, const Vector3& c, const Vector3& u, const Vector3& v,
                                 int segments)
{
    // Points are converted one by one, so the ring shows the tilt of the view. The last pass
    // reaches t = 2 pi and closes the ring at c + u.
    const double step = 2.0 * gPi / segments;
    Vector3 previous = pointToScreen(c + u);
    for (int k = 1; k <= segments; ++k) {
        const double t = k * step;
        const Vector3 next = pointToScreen(c + std::cos(t) * u + std::sin(t) * v);
        drawLine(painter, float(previous.x), float(previous.y), float(next.x), float(next.y), 2.0f, &kRedColor);
        previous = next;
    }
}

bool T3DSelection::isNearModelRing(const Vector3& q, const Vector3& c, const Vector3& u, const Vector3& v,
                                   double step, int samples)
{
    // Sample points are tested, not the lines between them, so the step must be fine enough for
    // the ring's size on screen. The arc covered is step times samples: 0.1 with 63 samples spans
    // 6.3 radians, just over a full turn. An offset of (4, 3) gives 25 and hits; (5, 1) gives 26
    // and misses.
    for (int k = 0; k < samples; ++k) {
        const double t = k * step;
        const Vector3 s = pointToScreen(c + std::cos(t) * u + std::sin(t) * v);
        const double dx = s.x - q.x, dy = s.y - q.y;
        if (float(dx * dx + dy * dy) < 26.0f)
            return true;
    }
    return false;
}

IntRect T3DSelection::squareAroundModelPoint(const Vector3& p)
{
    const Vector3 s = pointToScreen(p);
    return selection_geometry::truncatedSquare(DoublePoint{s.x, s.y}, 6.0);
}

void T3DSelection::drawCreationEllipse(QPainter* painter)
{
    if (!screenVolume)
        return;
    const IntRect r{selection_geometry::clampedInt(screenVolume->left()),
                    selection_geometry::clampedInt(screenVolume->top()),
                    selection_geometry::clampedInt(screenVolume->right()),
                    selection_geometry::clampedInt(screenVolume->bottom())};
    painter->setBrush(Qt::NoBrush);
    drawEllipseOutline(painter, r, 2.0f);
}

void T3DSelection::boundsFromModelVolume()
{
    if (!modelVolume)
        return;
    // These are model coordinates, not pixels, so the bounds do not follow a change of view.
    bounds.setCoords(selection_geometry::clampedInt(modelVolume->left()),
                     selection_geometry::clampedInt(modelVolume->top()),
                     selection_geometry::clampedInt(modelVolume->right()),
                     selection_geometry::clampedInt(modelVolume->bottom()));
}

// Suppose the press is at (100, 100), the mouse at (140, 70), and the depth runs from -10.5 to
// 20.5. Without Shift the box spans x 100 to 140 and y 70 to 100. The depth is 31, the middle 5
// and the half 15, so z runs from -10 to 20; with wholeSlab it keeps -10.5 to 20.5.
void T3DSelection::stretchCreationBox(const DoublePoint& mouse, bool shift, bool wholeSlab)
{
    if (!screenVolume)
        return;
    dragPoint = Vector3(mouse.x, mouse.y, 0.0);
    const double front = owner ? owner->minimumDepth() : 0.0f;
    const double back = owner ? owner->maximumDepth() : 0.0f;
    double width = std::trunc(std::fabs(mouse.x - anchor.x)), height = std::trunc(std::fabs(mouse.y - anchor.y));
    double depth = std::trunc(std::fabs(front - back));
    // The depth set here takes effect only without wholeSlab; otherwise z0 and z1 keep the owner's
    // range.
    if (shift)
        width = height = depth = std::max(width, height);
    double middle = (front + back) / 2, z0 = front, z1 = back;
    if (!wholeSlab) {
        middle = std::trunc(middle);
        const double half = std::trunc(depth / 2);
        z0 = middle - half;
        z1 = middle + half;
    }
    screenCentre = Vector3((mouse.x + anchor.x) / 2, (mouse.y + anchor.y) / 2, middle);
    const double left = std::min(mouse.x, anchor.x), top = std::min(mouse.y, anchor.y);
    const double xs[4] = {left, left + width, left + width, left};
    const double ys[4] = {top, top, top + height, top + height};
    for (int i = 0; i < 4; ++i) {
        // Points 0 to 3 go round one face and 4 to 7 round the other in the same order, so i and i
        // + 4 differ only in depth. The screen volume must hold eight points.
        screenVolume->setPoint(i, Vector3(xs[i], ys[i], z0));
        screenVolume->setPoint(i + 4, Vector3(xs[i], ys[i], z1));
    }
    applyScreenVolume();
}

// Points 0 and 2 must be opposite ends of one axis, 1 and 3 of the other, with the axes at right
// angles; the lengths then survive the turn. A positive angle takes A towards B: with lengths 3
// and 2, a quarter turn puts point 2 at c + 3 uB and point 1 at c - 2 uA. Points beyond 3 and the
// screen volume are left for the caller to update.
bool T3DSelection::turnInPlaneAxes(float turn)
{
    if (!modelVolume)
        return false;
    const Vector3 c = meanOfModelPoints(0, 4);
    const Vector3 A = modelVolume->pointAt(2) - c, B = modelVolume->pointAt(1) - c;
    const float a = float(vectorLength(A)), b = float(vectorLength(B));
    // An end dragged onto the centre leaves no direction to turn.
    if (!(a > kShortestAxis) || !(b > kShortestAxis))
        return false;
    const Vector3 uA = (1.0 / a) * A, uB = (1.0 / b) * B;
    const float cs = std::cos(turn), sn = std::sin(turn);
    modelVolume->setPoint(2, c + double(cs * a) * uA + double(sn * a) * uB);
    modelVolume->setPoint(0, c - double(cs * a) * uA - double(sn * a) * uB);
    modelVolume->setPoint(1, c + double(cs * b) * uB - double(sn * b) * uA);
    modelVolume->setPoint(3, c - double(cs * b) * uB + double(sn * b) * uA);
    return true;
}

float T3DSelection::sweptAngle(const DoublePoint& mouse) const
{
    // The difference can jump by a full turn where atan2 wraps: from 179 to -179 degrees it gives
    // -358. That does no harm to a turn made through sine and cosine, which treat it as 2 degrees.
    const float cx = float(screenCentre.x), cy = float(screenCentre.y);
    return std::atan2(float(mouse.y) - cy, float(mouse.x) - cx) - std::atan2(float(anchor.y) - cy, float(anchor.x) - cx);
}

bool T3DSelection::moveWholeShape(const DoublePoint& mouse, bool acrossOnly)
{
    Vector3 step;
    if (!screenVolume || !moveStep(mouse, step))
        return false;
    // An axis tilted against the view gives the step a depth part; dropping it keeps the shape's
    // depth extent.
    if (acrossOnly)
        step.z = 0.0;
    screenCentre += step;
    screenVolume->moveBy(step);
    applyScreenVolume();
    // The anchor advances by the step taken, not to the mouse, so the unused part is kept. After a
    // displacement of (8, 3) and a step of (8, 0), the remaining (0, 3) counts in the next move.
    anchor += step;
    return true;
}
