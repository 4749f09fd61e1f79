/*
 * Holds a rectangle in model and screen coordinates and turns mouse input into changes to it.
 * hitTestHandle stores a grab code and an anchor, and mouseMove uses the code to choose between
 * dragMove, dragEdge and dragCorner. Drags edit the screen rectangle within the limits, convert it
 * back to the model and then call updateHandles; painting goes the other way, from the model to
 * the screen. Several of these steps are virtual, so derived shapes can reuse the rectangle logic
 * and adapt their own geometry afterwards.
 */
#include "model/annotations/selection.h"

#include "model/annotations/selection_geometry.h"
#include "core/drawing.h"
#include "core/numeric.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace selection_geometry;

namespace {

// The exponent of the largest power of two not above a model span, taken
// from the span truncated to whole units. A span below one unit (or one that
// is not finite) has no logarithm: it gives 0, a side of 1.
double powerOfTwoExponent(double span)
{
    // A span of 300.7 becomes 300, whose base-2 logarithm is about 8.2, so the result is 8. The
    // negated comparison also catches NaN.
    const double v = std::trunc(span);
    if (!(v >= 1.0) || !std::isfinite(v))
        return 0.0;
    const float ln2 = float(std::log(2.0));
    // The narrowing to float matters. ln2 as a float is slightly too large, so a span of 8 gives
    // just under 3 in double, which truncation would turn into 2; rounding to float restores 3.
    const float quotient = float(std::log(v) / double(ln2));
    return std::trunc(double(quotient));
}

} // namespace

// --- construction ------------------------------------------------------------------

TSelection::TSelection(const QPoint& press, TObjectOwner* owner, TObjectOwner* area) : TObject(owner)
{
    if (area)
        setDrawingArea(area);
    initialise(press);
    // Has to follow initialise, which resets the limits to the full screen range.
    if (area)
        doubleRectFromQRect(limits, area->ownerWidgetRect());
}

void TSelection::initialise(const QPoint& press)
{
    setName("Selection");
    kind = kObjectKindSelection;
    const double x = press.x(), y = press.y();
    // DoubleRect lists top, left, bottom, right, so y comes first, whereas IntRect below starts
    // with left. The rectangle begins with no size at the press point.
    screenRect = DoubleRect{y, x, y, x};
    for (IntRect& h : handles)
        h = IntRect{press.x(), press.y(), press.x(), press.y()};
    center = DoublePoint{x, y};
    bounds.setCoords(press.x() - 1, press.y() - 1, press.x() + 1, press.y() + 1);
    modelRect = screenRect;
    screenToModel(modelRect);
    anchor = center;
    // Code 6 is the bottom right corner. With the anchor on the press point, the first mouse move
    // goes to dragCorner and stretches the new rectangle from there.
    grabbedHandle = 6;
    limits = fullScreenRange();
}

TSelection::~TSelection() = default;

// --- small operations ----------------------------------------------------------------

DoubleRect TSelection::viewBounds()
{
    // The full range stays in force when there is neither a drawing area nor a document window; a
    // drawing area takes precedence over the window.
    DoubleRect r = fullScreenRange();
    if (drawingArea && drawingArea->isDrawingArea())
        doubleRectFromQRect(r, drawingArea->ownerWidgetRect());
    else if (window && window->isDocumentWindow())
        doubleRectFromQRect(r, window->documentViewRect());
    return r;
}

void TSelection::updateScreenRect()
{
    // The model rectangle is the source here: a screen rectangle changed without being converted
    // back is lost.
    screenRect = modelRect;
    modelToScreen(screenRect);
}

void TSelection::modelRectToScreen(DoubleRect& r)
{
    modelToScreen(r);
}

bool TSelection::isEmpty() const
{
    // One collapsed side is enough, and the absolute difference makes reversed edges count like
    // ordered ones.
    return std::fabs(modelRect.left - modelRect.right) < 1e-4 || std::fabs(modelRect.top - modelRect.bottom) < 1e-4;
}

std::int32_t TSelection::ownerWindowKind()
{
    return window ? window->documentWindowKind() : 0;
}

void TSelection::setCompleted(bool value)
{
    // Passing false only clears the flag; the selected state stays as it is.
    completed = value;
    if (value)
        setSelected(true);
}

// Empty so that callers can offer a click to any selection; the polygon overrides both this and
// insertVertexAt.
void TSelection::addVertex(const QPoint&) {}

void TSelection::insertVertexAt(const DoublePoint&, bool) {}

void TSelection::moveSelectionBy(int dx, int dy)
{
    // The step has to fit into a short, from -32768 to 32767.
    moveBy(static_cast<short>(dx), static_cast<short>(dy));
}

bool TSelection::contains(const QPoint& point)
{
    // This query changes state: a hit selects the object, and hit or miss rewrites the anchor and
    // grab code. containsPixel asks contains2D instead.
    return hitTestHandleAtPixel(point, true);
}

bool TSelection::hitTestHandleAtPixel(const QPoint& point, bool inScreen)
{
    return hitTestHandle(DoublePoint{double(point.x()), double(point.y())}, inScreen);
}

bool TSelection::containsPixel(const QPoint& point, bool inScreen)
{
    return contains2D(DoublePoint{double(point.x()), double(point.y())}, inScreen);
}

bool TSelection::contains2D(const DoublePoint& p, bool inScreen)
{
    // Edges are put in order first, since a reversed rectangle would fail the comparisons below.
    // Points on the border count as inside.
    const DoubleRect r = normalised(inScreen ? screenRect : modelRect);
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void TSelection::getInfoText(char* out)
{
    if (!out)
        return;
    const DoubleRect& r = modelRect;
    // The buffer must hold 256 bytes. The width is rounded from the exact difference, so it can
    // differ from the printed edges: left 0.4 and right 10.6 give W=10 beside edges 0 and 11.
    std::snprintf(out, 256, "Selection: \nW=%d H=%d\nRect(T,L,B,R):\n%d,%d,%d,%d", roundToInt(r.right - r.left),
                  roundToInt(r.bottom - r.top), roundToInt(r.top), roundToInt(r.left), roundToInt(r.bottom),
                  roundToInt(r.right));
}

// --- hit test ----------------------------------------------------------------------------

bool TSelection::hitTestHandle(const DoublePoint& point, bool inScreen)
{
    // The mapping between model and screen may have changed since the last call, so the screen
    // rectangle is derived again before testing.
    updateScreenRect();
    anchor = point;
    grabbedHandle = 0;
    DoublePoint p = point;
    if (!inScreen)
        modelToScreen(p);
    const QPointF q(p.x, p.y);
    // Corners before edges, each grabbing the opposite corner or edge as anchor.
    SquareGrab grabs[8];
    rectangleGrabs(screenRect, grabs);
    if (const SquareGrab* grab = firstGrabHit(q, grabs, 8)) {
        grabbedHandle = grab->code;
        anchor = grab->anchor;
    } else {
        const DoubleRect r = normalised(screenRect);
        const DoubleRect outer{r.top - 4, r.left - 4, r.bottom + 4, r.right + 4};
        const DoubleRect inner{r.top + 4, r.left + 4, r.bottom - 4, r.right - 4};
        const bool inOuter = pointInDoubleRect(q, outer);
        // The frame is a band reaching 4 pixels to either side of the edge. For a rectangle from x
        // = 100 to 200, x = 98 grabs it even when unselected, while x = 150 does so only if it is
        // already selected.
        if ((inOuter && !pointInDoubleRect(q, inner)) || (pointInDoubleRect(q, r) && isSelected())) {
            grabbedHandle = 1;
            anchor = p;
        }
    }
    if (grabbedHandle == 0)
        return false;
    // Selecting waits until here because the test for the inside above depends on the earlier
    // state.
    setSelected(true);
    return true;
}

void TSelection::rectangleGrabs(const DoubleRect& s, SquareGrab (&grabs)[8])
{
    const double midX = (s.left + s.right) / 2, midY = (s.top + s.bottom) / 2;
    // Codes run clockwise from 2 at the top left to 9 at the left: even ones are corners, odd ones
    // edges, and mouseMove relies on this split. An edge's anchor only matters along the axis
    // being dragged, so its other coordinate is just the middle.
    const SquareGrab table[8] = {
        {kTopLeftHandle, 2, {s.right, s.bottom}}, {kTopRightHandle, 4, {s.left, s.bottom}},
        {kBottomLeftHandle, 8, {s.right, s.top}}, {kBottomRightHandle, 6, {s.left, s.top}},
        {kTopHandle, 3, {midX, s.bottom}},        {kLeftHandle, 9, {s.right, midY}},
        {kBottomHandle, 7, {midX, s.top}},        {kRightHandle, 5, {s.left, midY}},
    };
    std::copy(std::begin(table), std::end(table), std::begin(grabs));
}

const TSelection::SquareGrab* TSelection::firstGrabHit(const QPointF& q, const SquareGrab* grabs, int count) const
{
    // On a small rectangle the squares overlap and the earlier entry wins. The squares are those
    // placed by the last updateHandles, and the result points into the caller's array, so it is
    // valid only as long as that array.
    for (int i = 0; i < count; ++i)
        if (pointInIntRect(q, handles[grabs[i].handle]))
            return &grabs[i];
    return nullptr;
}

// --- mouse ---------------------------------------------------------------------------------

bool TSelection::mousePress(QMouseEvent* event, int)
{
    if (!isSelected())
        setSelected(true);
    // Drags clamp to the limits stored here instead of asking for the view again on each move.
    limits = viewBounds();
    // The pointer position suits a new rectangle or a move. A corner or edge drag needs the
    // opposite side as anchor, which hitTestHandle stores.
    if (event)
        anchor = DoublePoint{event->position().x(), event->position().y()};
    return true;
}

bool TSelection::mouseMove(QMouseEvent* event, int)
{
    if (!event)
        return true;
    // Rounded to whole pixels, so drags work with integral pointer positions.
    const QPoint at = event->position().toPoint();
    const DoublePoint p{double(at.x()), double(at.y())};
    switch (grabbedHandle) {
    case 1: dragMove(p); break;
    case 3:
    case 5:
    case 7:
    case 9: dragEdge(p, event->modifiers()); break;
    case 2:
    case 4:
    case 6:
    case 8: dragCorner(p, event->modifiers()); break;
    // Code 0, nothing grabbed, ends up here and changes nothing.
    default: break;
    }
    return true;
}

// --- handles ---------------------------------------------------------------------------------

void TSelection::updateHandles()
{
    const DoubleRect& s = screenRect;
    const double midX = (s.left + s.right) / 2, midY = (s.top + s.bottom) / 2;
    // The order must agree with the handle constants, since rectangleGrabs refers to the squares
    // through them.
    const DoublePoint points[8] = {{s.left, s.top},    {s.right, s.top},  {s.left, s.bottom}, {s.right, s.bottom},
                                   {midX, s.top},      {s.left, midY},    {midX, s.bottom},   {s.right, midY}};
    for (int i = 0; i < 8; ++i)
        handles[i] = truncatedSquare(points[i], 4.0);
}

void TSelection::drawHandles(QPainter* painter)
{
    if (!painter)
        return;
    for (const IntRect& h : handles)
        fillIntRectBlack(painter, h);
}

// --- corner drag ---------------------------------------------------------------------------

void TSelection::dragCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers)
{
    dragRectangleCorner(point, modifiers);
}

void TSelection::dragRectangleCorner(const DoublePoint& p, Qt::KeyboardModifiers modifiers)
{
    const std::int32_t previousMode = dragMode;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Shift asks for a square, Alt for symmetry about the centre, both together for a centred
    // square. Alt alone means a power-of-two square instead when a plain selection lies in an
    // image window.
    if (shift)
        dragMode = alt ? kSquareAboutCentre : kSquareFromAnchor;
    else if (alt)
        dragMode = typeTag() == kObjectKindSelection && ownerWindowKind() == kImageWindowKind ? kPowerOfTwoSquare
                                                                                                : kSymmetricAboutCentre;
    else
        dragMode = kPlainDrag;

    double L = std::trunc(screenRect.left), T = std::trunc(screenRect.top);
    double R = std::trunc(screenRect.right), B = std::trunc(screenRect.bottom);
    const DoublePoint a = anchor;
    const DoublePoint c = center;

    if (dragMode == kPlainDrag || dragMode == kSquareFromAnchor || dragMode == kPowerOfTwoSquare) {
        // Spanned by the anchor and the point, clamped to the limits.
        spanClamped(a.x, p.x, limits.left, limits.right, L, R);
        spanClamped(a.y, p.y, limits.top, limits.bottom, T, B);
        // Kept up to date so that pressing Alt in mid-drag mirrors about the present middle; edges
        // 10 and 25 give 17.
        center = DoublePoint{std::trunc((L + R) / 2), std::trunc((T + B) / 2)};
    } else {
        // Mirrored about the current centre; an axis that would leave the limits keeps its edges.
        mirroredAboutCentre(c.x, p.x, limits.left, limits.right, L, R);
        mirroredAboutCentre(c.y, p.y, limits.top, limits.bottom, T, B);
    }

    if (dragMode == kSquareFromAnchor || dragMode == kSquareAboutCentre) {
        // The longer side wins: with the anchor at (10, 10) and the pointer at (60, 30) the side
        // is 50, so the bottom moves from 30 to 60.
        const double side = std::max(R - L, B - T);
        if (dragMode == kSquareFromAnchor) {
            // The square may leave the limits.
            if (a.x > p.x)
                L = std::trunc(a.x - side);
            else
                R = std::trunc(a.x + side);
            if (a.y > p.y)
                T = std::trunc(a.y - side);
            else
                B = std::trunc(a.y + side);
        } else {
            // Halving truncates, so a side of 51 gives h = 25 and a square 50 wide.
            const double h = std::trunc(side / 2);
            L = std::trunc(c.x - h);
            R = std::trunc(c.x + h);
            T = std::trunc(c.y - h);
            B = std::trunc(c.y + h);
        }
    }

    // This is the final result for a plain drag; the cases below refine it for the other modes.
    screenRect = DoubleRect{T, L, B, R};
    modelRect = screenRect;
    screenToModel(modelRect);

    const double w = R - L, h = B - T;
    switch (dragMode) {
    case kSquareFromAnchor: {
        const double side = std::max(w, h);
        setScreenRect(DoubleRect{T, L, T + side, L + side});
        center = midpoint(screenRect);
        break;
    }
    // The centre is left alone, so the next mouse move mirrors about the same point.
    case kSymmetricAboutCentre: {
        const double left = std::trunc(c.x - std::trunc(w / 2)), top = std::trunc(c.y - std::trunc(h / 2));
        setScreenRect(DoubleRect{top, left, top + h, left + w});
        break;
    }
    case kSquareAboutCentre: {
        const double left = std::trunc(c.x - std::trunc(w / 2)), top = std::trunc(c.y - std::trunc(h / 2));
        const double side = std::max(w, h);
        setScreenRect(DoubleRect{top, left, top + side, left + side});
        center = midpoint(screenRect);
        break;
    }
    case kPowerOfTwoSquare: {
        DoublePoint topLeft{L, T}, bottomRight{R, B};
        screenToModel(topLeft);
        screenToModel(bottomRight);
        // The larger exponent sets both sides: model spans of 300 and 70 give 8 and 6, hence a
        // side of 256.
        const double k = std::max(powerOfTwoExponent(bottomRight.x - topLeft.x),
                                  powerOfTwoExponent(bottomRight.y - topLeft.y));
        const double side = std::trunc(std::pow(2.0, k));
        // The anchor's screen values are compared with model values, as the
        // tool has always done; at unit zoom without offset they agree.
        const double x0 = std::min(bottomRight.x, a.x), y0 = std::min(bottomRight.y, a.y);
        DoubleRect square = a.x > x0 ? DoubleRect{bottomRight.y - side, bottomRight.x - side, bottomRight.y,
                                                  bottomRight.x}
                                     : DoubleRect{y0, x0, y0 + side, x0 + side};
        // The limits are screen values and the square is in model units; a converted copy makes
        // them comparable and leaves the limits intact.
        DoubleRect modelLimits = limits;
        screenToModel(modelLimits);
        const DoubleRect ml = normalised(modelLimits);
        // Both corners have to lie inside. Otherwise the square is dropped and the unsquared
        // rectangle set before the switch remains.
        if (pointInDoubleRect(QPointF(square.left, square.top), ml) &&
            pointInDoubleRect(QPointF(square.right, square.bottom), ml)) {
            modelRect = square;
            updateScreenRect();
        }
        center = midpoint(screenRect);
        break;
    }
    default: break;
    }

    updateHandles();
    // The mode applies to this call only, as the modifiers are read afresh on each move.
    dragMode = previousMode;
}

// --- edge drag -----------------------------------------------------------------------------

void TSelection::dragEdge(const DoublePoint& p, Qt::KeyboardModifiers modifiers)
{
    double L = std::trunc(screenRect.left), T = std::trunc(screenRect.top);
    double R = std::trunc(screenRect.right), B = std::trunc(screenRect.bottom);
    const bool horizontal = grabbedHandle == 5 || grabbedHandle == 9;
    const bool vertical = grabbedHandle == 3 || grabbedHandle == 7;
    if (!horizontal && !vertical)
        return;
    // The references let one piece of code serve both axes: writing low and high changes either L
    // and R or T and B.
    double& low = horizontal ? L : T;
    double& high = horizontal ? R : B;
    const double pv = horizontal ? p.x : p.y;
    const double cv = horizontal ? center.x : center.y;
    const double av = horizontal ? anchor.x : anchor.y;
    const double limitLow = horizontal ? limits.left : limits.top;
    const double limitHigh = horizontal ? limits.right : limits.bottom;

    if (modifiers.testFlag(Qt::ControlModifier)) {
        // Symmetric about the centre, which stays; a mirror beyond the limits leaves the axis.
        const double m = 2 * cv - pv;
        // With the centre at 100 and the pointer at 130, the mirror is 70 and the axis becomes 70
        // to 130. Ordering by the pointer's side keeps low below high.
        if (pv > cv) {
            if (m >= limitLow && pv <= limitHigh) {
                low = std::trunc(m);
                high = std::trunc(pv);
            }
        } else if (pv >= limitLow && m <= limitHigh) {
            low = std::trunc(pv);
            high = std::trunc(m);
        }
    } else {
        // The pointer may cross the anchor, and the rectangle then flips over to the other side.
        // With the anchor at 50 and an upper limit of 200, a pointer at 250 gives 50 to 200, and
        // one at 20 gives 20 to 50.
        if (pv > av) {
            low = std::trunc(av);
            high = std::min(std::trunc(pv), std::trunc(limitHigh));
        } else {
            low = std::max(std::trunc(pv), std::trunc(limitLow));
            high = std::trunc(av);
        }
        center = DoublePoint{std::trunc((L + R) / 2), std::trunc((T + B) / 2)};
    }
    screenRect = DoubleRect{T, L, B, R};
    modelRect = screenRect;
    screenToModel(modelRect);
    updateHandles();
}

// --- moves ---------------------------------------------------------------------------------

void TSelection::dragMove(const DoublePoint& p)
{
    moveRectangleOnScreen(p);
    // Comes last because overrides read the finished rectangle; the polygon shifts its vertices to
    // it here.
    updateHandles();
}

void TSelection::moveRectangleOnScreen(const DoublePoint& p)
{
    DoubleRect& s = screenRect;
    const double dx = p.x - anchor.x, dy = p.y - anchor.y;
    s.left += dx;
    s.right += dx;
    s.top += dy;
    s.bottom += dy;
    // Kept inside without changing size; the right and bottom limits win for
    // a selection larger than the limits.
    if (s.left < limits.left) {
        s.right += limits.left - s.left;
        s.left = limits.left;
    }
    if (s.top < limits.top) {
        s.bottom += limits.top - s.top;
        s.top = limits.top;
    }
    if (s.right > limits.right) {
        s.left -= s.right - limits.right;
        s.right = limits.right;
    }
    if (s.bottom > limits.bottom) {
        s.top -= s.bottom - limits.bottom;
        s.bottom = limits.bottom;
    }
    modelRect = screenRect;
    screenToModel(modelRect);
    // The next call measures its step from this position, so the moves add up instead of starting
    // again from the press point.
    anchor = p;
    center = midpoint(screenRect);
}

bool TSelection::pushScreenRectInsideLimits()
{
    double L = std::trunc(screenRect.left), T = std::trunc(screenRect.top);
    double R = std::trunc(screenRect.right), B = std::trunc(screenRect.bottom);
    bool pushed = false;
    // Both edges shift by the same amount, which preserves the size: -7 to 43 against a limit of 0
    // becomes 0 to 50.
    const auto push = [&](double& low, double& high, double shift) {
        low += shift;
        high += shift;
        pushed = true;
    };
    if (L < limits.left)
        push(L, R, std::trunc(limits.left) - L);
    if (T < limits.top)
        push(T, B, std::trunc(limits.top) - T);
    if (R > limits.right)
        push(L, R, std::trunc(limits.right) - R);
    if (B > limits.bottom)
        push(T, B, std::trunc(limits.bottom) - B);
    // Written even when nothing was pushed, so the edges come back truncated; a caller that needs
    // the fractions must save them first.
    screenRect = DoubleRect{T, L, B, R};
    return pushed;
}

void TSelection::modelFromScreenKeepingSize(double modelWidth, double modelHeight)
{
    modelRect = screenRect;
    screenToModel(modelRect);
    // Only the top left corner is taken from the screen. The size is restored from the model, cut
    // to whole units (40.8 becomes 40), so that truncated pixels cannot alter it move after move.
    modelRect.right = modelRect.left + std::trunc(modelWidth);
    modelRect.bottom = modelRect.top + std::trunc(modelHeight);
    updateScreenRect();
}

void TSelection::moveBy(short dx, short dy)
{
    const double width = modelRect.right - modelRect.left, height = modelRect.bottom - modelRect.top;
    // The step is in model units here, whereas the polygon's moveBy steps in screen pixels.
    modelRect.left += dx;
    modelRect.right += dx;
    modelRect.top += dy;
    modelRect.bottom += dy;
    updateScreenRect();
    // Saved because the push test truncates the edges even when it reports false; restoring it
    // keeps screen and model in agreement.
    const DoubleRect unpushed = screenRect;
    if (pushScreenRectInsideLimits())
        modelFromScreenKeepingSize(width, height);
    else
        screenRect = unpushed;
    center = midpoint(screenRect);
}

// --- drawing ---------------------------------------------------------------------------------

void TSelection::draw(QPainter* painter)
{
    if (!painter)
        return;
    // Derived again at each painting, so a changed zoom shows up and the handle squares used for
    // hit tests match those on screen.
    updateScreenRect();
    updateHandles();
    setPenColor(painter, isSelected() ? selectedColor : unselectedColor);
    bounds.setCoords(clampedInt(screenRect.left), clampedInt(screenRect.top), clampedInt(screenRect.right),
                     clampedInt(screenRect.bottom));
    IntRect outline;
    intRectFromDoubleRect(outline, screenRect);
    painter->setBrush(Qt::NoBrush);
    drawRectOutline(painter, outline);
    drawRectOutline(painter, outline, 2.0f);
    if (isSelected()) {
        setPenColor(painter, handleColor);
        for (const IntRect& h : handles)
            fillRectColor(painter, h, handleColor);
    }
    // Leaves a black pen for whatever is painted next, not the handle colour.
    setPenColor(painter, kBlackColor);
}

// The counterpart of updateScreenRect, with the screen as the source. Centre and handles are left
// to the caller.
void TSelection::setScreenRect(const DoubleRect& r)
{
    screenRect = r;
    modelRect = r;
    screenToModel(modelRect);
}
