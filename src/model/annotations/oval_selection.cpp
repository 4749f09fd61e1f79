/*
 * Implements an elliptical selection that can be turned, stretched by its edges and moved. The
 * model centre, two radii and the angle define the shape; buildOutline derives from them the
 * screen and model polygons, the enclosing rectangles and the bounds, and updateHandles places the
 * grab squares. hitTestHandle records the grabbed handle and the anchor from which dragCorner and
 * dragEdge work. During creation the dragged rectangle leads instead and the radii follow from it,
 * until setCompleted builds the outline.
 */
#include "model/annotations/oval_selection.h"

#include "model/annotations/selection_geometry.h"
#include "core/drawing.h"
#include "core/numeric.h"

#include <QPainter>
#include <cmath>

using namespace selection_geometry;

namespace {

constexpr int kOutlinePoints = 181; // every 2 degrees, the last repeating the first

double radians(double degrees)
{
    return degrees * gPi / 180.0;
}

} // namespace

TOvalSelection::TOvalSelection(const QPoint& press, TObjectOwner* owner, TObjectOwner* area)
    : TSelection(press, owner, area)
{
    initialise(press);
}

void TOvalSelection::initialise(const QPoint& press)
{
    kind = kObjectKindOvalSelection;
    grabbedHandle = 2;
    center = DoublePoint{double(press.x()), double(press.y())};
    modelCenter = center;
    screenToModel(modelCenter);
}

TOvalSelection::~TOvalSelection() = default;

DoubleRect TOvalSelection::refreshLimits()
{
    return viewBounds();
}

// Turns a point of the upright ellipse by the angle and adds the centre, in screen units. Centre
// (100, 100), scale 2, radii 30 and 10 and an angle of 90 put rimPoint(0) at (100, 160). The
// centre must already match the current view, since only the scale is fetched here.
DoublePoint TOvalSelection::rimPoint(double degrees)
{
    const double theta = radians(angle), t = radians(degrees);
    const double s = viewScale();
    const double a = s * radiusX, b = s * radiusY;
    return DoublePoint{center.x + a * std::cos(t) * std::cos(theta) - b * std::sin(t) * std::sin(theta),
                       center.y + a * std::cos(t) * std::sin(theta) + b * std::sin(t) * std::cos(theta)};
}

void TOvalSelection::buildOutline()
{
    center = modelCenter;
    modelToScreen(center);
    if (!outlineBuilt) {
        screenOutline.resize(kOutlinePoints);
        modelOutline.resize(kOutlinePoints);
    }
    DoubleRect box{1e300, 1e300, -1e300, -1e300};
    for (int i = 0; i < kOutlinePoints; ++i) {
        const DoublePoint screen = rimPoint(i == kOutlinePoints - 1 ? 0.0 : 2.0 * i);
        DoublePoint model = screen;
        screenToModel(model);
        screenOutline[i] = QPointF(screen.x, screen.y);
        modelOutline[i] = QPointF(model.x, model.y);
        box.left = std::min(box.left, screen.x);
        box.right = std::max(box.right, screen.x);
        box.top = std::min(box.top, screen.y);
        box.bottom = std::max(box.bottom, screen.y);
    }
    outlineBuilt = true;
    // The box encloses the turned oval, so its sides need not be the diameters: screen radii of 60
    // and 20 at 90 degrees give a box 40 wide and 120 high.
    screenRect = box;
    modelRect = box;
    screenToModel(modelRect);
    bounds.setCoords(clampedInt(modelRect.left), clampedInt(modelRect.top), clampedInt(modelRect.right),
                     clampedInt(modelRect.bottom));
}

void TOvalSelection::setCompleted(bool value)
{
    completed = value;
    creationFinished = true;
    setSelected(true);
    modelRect = screenRect;
    screenToModel(modelRect);
    // Half the sides of the rectangle become the radii. They have to be read before buildOutline,
    // which computes the outline from them and then replaces the rectangle.
    radiusX = float(std::fabs(modelRect.right - modelRect.left) / 2);
    radiusY = float(std::fabs(modelRect.bottom - modelRect.top) / 2);
    center = midpoint(screenRect);
    modelCenter = center;
    screenToModel(modelCenter);
    buildOutline();
    updateHandles();
}

void TOvalSelection::updateHandles()
{
    updateScreenRect();
    if (screenRect.right == screenRect.left || screenRect.bottom == screenRect.top) {
        for (IntRect& h : handles)
            h = IntRect{};
        return;
    }
    const DoublePoint right = rimPoint(0), bottom = rimPoint(90), left = rimPoint(180), top = rimPoint(-90);
    // Adds both offsets from the centre, which gives a corner of the box turned with the oval:
    // centre (100, 100), right (160, 100) and bottom (100, 120) give (160, 120).
    const auto corner = [&](const DoublePoint& u, const DoublePoint& v) {
        return DoublePoint{u.x + v.x - center.x, u.y + v.y - center.y};
    };
    // The order, corners first and then edges, has to agree with the handle constants by which
    // hitTestHandle and draw index the squares.
    const DoublePoint points[8] = {corner(top, left), corner(top, right), corner(left, bottom), corner(bottom, right),
                                   top,              left,              bottom,               right};
    for (int i = 0; i < 8; ++i)
        handles[i] = truncatedSquare(points[i], 4.0);
}

// --- hit test ----------------------------------------------------------------------------

bool TOvalSelection::hitTestHandle(const DoublePoint& point, bool inScreen)
{
    grabbedHandle = 0;
    anchor = point;
    limits = refreshLimits();
    if (completed) {
        center = modelCenter;
        modelToScreen(center);
    }
    DoublePoint p = point;
    if (!inScreen)
        modelToScreen(p);
    const QPointF q(p.x, p.y);
    const auto squareCentre = [&](int index) {
        // Undoes the half size of 4 with which updateHandles builds the squares; the two numbers
        // have to agree.
        return DoublePoint{double(handles[index].left + 4), double(handles[index].top + 4)};
    };

    // Corners: while created they resize like a rectangle's; once completed
    // (and not a circle) they turn the oval about its centre, from the
    // square's own centre. Edges stretch from the opposite edge's square.
    SquareGrab grabs[8];
    rectangleGrabs(screenRect, grabs);
    const SquareGrab* grab = !completed || !isCircle() ? firstGrabHit(q, grabs, 4) : nullptr;
    if (grab) {
        grabbedHandle = grab->code;
        anchor = completed ? squareCentre(grab->handle) : grab->anchor;
    } else if ((grab = firstGrabHit(q, grabs + 4, 4))) {
        // Indexed by the grabbed edge: the top edge takes the bottom square's centre as anchor, so
        // that dragEdge can keep that side in place.
        const int opposite[8] = {0, 0, 0, 0, kBottomHandle, kRightHandle, kTopHandle, kLeftHandle};
        grabbedHandle = grab->code;
        anchor = squareCentre(opposite[grab->handle]);
    }
    if (grabbedHandle == 0) {
        const double theta = radians(angle);
        const double s = viewScale();
        const double a = s * radiusX, b = s * radiusY;
        const double dx = p.x - center.x, dy = p.y - center.y;
        const double u = dx * std::cos(theta) + dy * std::sin(theta);
        const double v = dy * std::cos(theta) - dx * std::sin(theta);
        // The limit applies to the squared distance: on an axis with a radius of 100 pixels, a
        // point hits from about 89.4 to 109.5 pixels from the centre. A zero radius gives infinity
        // or NaN, and the comparison is false.
        const bool onRim = std::fabs(u * u / (a * a) + v * v / (b * b) - 1.0) < 0.2;
        const bool inside = inScreen ? screenOutline.containsPoint(q, Qt::OddEvenFill)
                                     : modelOutline.containsPoint(QPointF(point.x, point.y), Qt::OddEvenFill);
        // The inside counts only for an oval already selected; an unselected one has to be picked
        // by its rim or a handle.
        if (onRim || (inside && isSelected())) {
            grabbedHandle = 1;
            anchor = p;
        }
    }
    if (grabbedHandle == 0)
        return false;
    setSelected(true);
    return true;
}

bool TOvalSelection::contains2D(const DoublePoint& p, bool inScreen)
{
    const QPolygonF& outline = inScreen ? screenOutline : modelOutline;
    return outline.containsPoint(QPointF(p.x, p.y), Qt::OddEvenFill);
}

// --- drags ---------------------------------------------------------------------------------

void TOvalSelection::dragCorner(const DoublePoint& p, Qt::KeyboardModifiers modifiers)
{
    if (completed && !isCircle()) {
        const DoublePoint& c = center;
        // The turn from the anchor's direction to the pointer's, seen from the centre: 10 and 25
        // degrees add 15. A jump of a full turn where atan2 changes sign leaves the orientation
        // the same.
        const float turn = std::atan2(float(p.y - c.y), float(p.x - c.x)) -
                           std::atan2(float(anchor.y - c.y), float(anchor.x - c.x));
        if (turn != 0.0f) {
            float degrees = turn;
            radiansToDegrees(degrees);
            angle = float(wrapDegrees(double(angle + degrees)));
        }
        // The anchor follows the pointer, so the next event adds just its own turn; left in place,
        // it would add the earlier turn again.
        anchor = p;
        buildOutline();
        updateHandles();
        return;
    }
    dragRectangleCorner(p, modifiers);
    radiusX = float(std::fabs(modelRect.right - modelRect.left) * 0.5);
    radiusY = float(std::fabs(modelRect.bottom - modelRect.top) * 0.5);
    modelCenter = midpoint(modelRect);
    center = midpoint(screenRect);
    updateHandles();
}

void TOvalSelection::dragEdge(const DoublePoint& p, Qt::KeyboardModifiers modifiers)
{
    const std::int32_t previousMode = dragMode;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if (shift || (completed && isCircle()))
        dragMode = alt ? kSquareAboutCentre : kSquareFromAnchor;
    else
        dragMode = alt ? kSymmetricAboutCentre : kPlainDrag;

    // With Ctrl or Alt held the radii and the centre stay as they are, though the outline and
    // handles are still rebuilt.
    const bool frozen = modifiers.testFlag(Qt::ControlModifier) || dragMode == kSymmetricAboutCentre ||
                        dragMode == kSquareAboutCentre;
    const bool alongX = grabbedHandle == 5 || grabbedHandle == 9;
    const bool alongY = grabbedHandle == 3 || grabbedHandle == 7;
    if (!frozen && (alongX || alongY)) {
        const double theta = radians(angle) + (alongY ? gPi / 2 : 0.0);
        const double ex = std::cos(theta), ey = std::sin(theta);
        const double dx = p.x - anchor.x, dy = p.y - anchor.y;
        const float len = std::sqrt(float(dx * dx + dy * dy));
        if (len > 4.0f) {
            // The signed projection of the drag on the axis; the opposite
            // edge, where the anchor lies, stays.
            const double s = (dx / len * ex + dy / len * ey) * len;
            // s spans the whole diameter on screen, hence the half and the scale. Anchor (40,
            // 100), pointer (160, 130), angle 0 and scale 2 give s = 120, a radius of 30 and a
            // centre at (100, 100).
            const float radius = float(s * 0.5 / viewScale());
            (alongX ? radiusX : radiusY) = radius;
            if (dragMode == kSquareFromAnchor)
                (alongX ? radiusY : radiusX) = radius;
            center = DoublePoint{anchor.x + 0.5 * s * ex, anchor.y + 0.5 * s * ey};
            modelCenter = center;
            screenToModel(modelCenter);
        }
    }
    buildOutline();
    updateHandles();
    dragMode = previousMode;
}

void TOvalSelection::dragMove(const DoublePoint& p)
{
    moveRectangleOnScreen(p);
    // An ellipse's box is centred on it at any angle, so the middle of the moved rectangle is the
    // new centre. modelCenter has to be set before buildOutline, which starts from it.
    center = midpoint(screenRect);
    modelCenter = center;
    screenToModel(modelCenter);
    buildOutline();
    updateHandles();
}

void TOvalSelection::moveBy(short dx, short dy)
{
    // The shift is measured from the rectangles before and after the base call, so the outlines
    // move by what the base class really applied, separately in model and screen units.
    const DoublePoint modelCorner{modelRect.left, modelRect.top};
    const DoublePoint screenCorner{screenRect.left, screenRect.top};
    TSelection::moveBy(dx, dy);
    const float mdx = float(modelRect.left - modelCorner.x), mdy = float(modelRect.top - modelCorner.y);
    const float sdx = float(screenRect.left - screenCorner.x), sdy = float(screenRect.top - screenCorner.y);
    modelOutline.translate(mdx, mdy);
    screenOutline.translate(sdx, sdy);
    // Without this the next buildOutline or draw would take the centre back to its old place.
    modelCenter.x += mdx;
    modelCenter.y += mdy;
    center = midpoint(screenRect);
    updateHandles();
}

// --- drawing ---------------------------------------------------------------------------------

void TOvalSelection::draw(QPainter* painter)
{
    if (!painter)
        return;
    // The centre first, so that the handles are placed around the current view.
    center = modelCenter;
    modelToScreen(center);
    updateScreenRect();
    updateHandles();
    const ColorRGB& outlineColour = isSelected() ? selectedColor : unselectedColor;
    setPenColor(painter, outlineColour);
    setPenColor(painter, kRedColor);
    bounds.setCoords(clampedInt(modelRect.left), clampedInt(modelRect.top), clampedInt(modelRect.right),
                     clampedInt(modelRect.bottom));
    painter->setBrush(Qt::NoBrush);
    // drawEllipseOutline gets only an upright rectangle, so a turned oval is drawn as 180 chords
    // of 2 degrees each.
    if (angle != 0.0f) {
        DoublePoint previous = rimPoint(0);
        for (int i = 1; i <= 180; ++i) {
            const DoublePoint next = rimPoint(i == 180 ? 0.0 : 2.0 * i);
            drawLine(painter, QPointF(previous.x, previous.y), QPointF(next.x, next.y), 2.0f, outlineColour);
            previous = next;
        }
    } else {
        IntRect outline;
        intRectFromDoubleRect(outline, screenRect);
        drawEllipseOutline(painter, outline, 2.0f);
    }
    if (isSelected()) {
        const int first = isCircle() ? kTopHandle : kTopLeftHandle;
        for (int i = first; i < 8; ++i)
            fillRectColor(painter, handles[i], handleColor);
    }
}
