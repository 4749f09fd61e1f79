/*
 * Builds a unit cell as an eight-corner box from an origin and two picked corners, and lets its
 * height be changed by dragging an arrow. Both ways of spanning end in spanEdges, which shortens
 * the edges, takes the angles and calls buildCellVolume; that refills the corner fields from the
 * model box and places the arrows. The screen box is recomputed from the model box, except during
 * a drag, when the screen box moves first and is converted back. A drag needs an earlier
 * successful contains, which records the grab and the starting mouse point.
 */
#include "core/printed_numbers.h"
#include "model/annotations/unit_cell.h"

#include "model/annotations/selection_geometry.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/atom_site.h"
#include "model/crystal/crystal_object.h"
#include "model/nano/geometry3d.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

Vector3 flat(const Vector3& v)
{
    return Vector3(v.x, v.y, 0.0);
}

// Angle between two vectors in degrees; 0 when either has no length. The
// rounding of the arithmetic (60 coming out as 59.99999999999999) is taken
// off at 1e-9 degrees, far below anything a cell is measured to.
double degreesBetween(const Vector3& u, const Vector3& v)
{
    const double lengths = vectorLength(u) * vectorLength(v);
    // Written as a negation so that a NaN length also ends here with 0 and never reaches the
    // division.
    if (!(lengths > 0.0))
        return 0.0;
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN; the
    // clamp prevents that.
    const double degrees = std::acos(std::clamp(dot(u, v) / lengths, -1.0, 1.0)) * 180.0 / gPi;
    return std::round(degrees * 1e9) / 1e9;
}

// The square reaches 6 pixels to each side before truncation: a tail at (100.5, 40) gives 94 to
// 106 across and 34 to 46 down.
IntRect tailSquare(const Vector3& tail)
{
    return selection_geometry::truncatedSquare(DoublePoint{tail.x, tail.y}, 6.0);
}

} // namespace

// A null owner is accepted: the cell then has no window, and its model and screen coordinates
// coincide. The owner is borrowed, so the destructor leaves it alone.
TUnitCell::TUnitCell(TCrystalObject* owner_)
    : TObject(owner_ ? owner_->window : nullptr),
      frontArrow(0, 0, 0, 0, nullptr),
      backArrow(0, 0, 0, 0, nullptr),
      owner(owner_)
{
    setName("Defined 3D Unit Cell");
    kind = kObjectKindUnitCell;
}

TUnitCell::~TUnitCell()
{
    delete[] cellAtoms;
    cellAtoms = nullptr;
    delete modelBox;
    modelBox = nullptr;
    delete screenBox;
    screenBox = nullptr;
}

// --- conversions -------------------------------------------------------------------------

Vector3 TUnitCell::toScreen(const Vector3& p)
{
    return owner ? owner->cartesianToScreen(p) : p;
}

void TUnitCell::boxToScreen(TVolume* box)
{
    if (box)
        box->mapPoints([this](const Vector3& p) { return toScreen(p); });
}

void TUnitCell::boxToModel(TVolume* box)
{
    if (box && owner)
        box->mapPoints([this](const Vector3& p) { return owner->screenToCartesian(p); });
}

void TUnitCell::updateScreenVolume()
{
    if (!modelBox || !screenBox)
        return;
    screenBox->assign(*modelBox);
    boxToScreen(screenBox);
}

// --- building ------------------------------------------------------------------------------

void TUnitCell::buildCellVolume(bool keepDepths)
{
    delete modelBox;
    delete screenBox;
    modelBox = new TVolume;
    const Vector3 O(origin.x, origin.y, keepDepths ? origin.z : 0.0), A(cornerA.x, cornerA.y, keepDepths ? cornerA.z : 0.0),
        B(cornerB.x, cornerB.y, keepDepths ? cornerB.z : 0.0);
    // Here cornerC is still a vector, and its depth counts even when keepDepths is false.
    // takeCornersFromBox below turns it into a point, so another build needs it set to a vector
    // again.
    const Vector3 C = cornerC;
    // Front face (0-3) at the end of c, the base (4-7) behind it.
    const Vector3 corners[8] = {B + C, A + B - O + C, A + C, O + C, B, A + B - O, A, O};
    // The append order must stay as it is: takeCornersFromBox, updateArrows, dragArrow and the
    // edge table used in contains address the corners by index.
    for (const Vector3& p : corners)
        modelBox->append(p);
    // Sized to eight up front because the assign in updateScreenVolume copies no more points than
    // the target already holds.
    screenBox = new TVolume(8);
    updateScreenVolume();
    takeCornersFromBox();
    creationFinished = true;
    setSelected(true);
    updateArrows();
}

double TUnitCell::pictureAngleTo(const Vector3& b) const
{
    const double angle = degreesBetween(flat(cornerA - origin), flat(b - origin));
    return std::isfinite(angle) ? angle : 0.0;
}

QString TUnitCell::flatBaseProblem(const Vector3& b, bool onAtoms) const
{
    // The smallest angle a base may make, and its supplement: a corner B
    // beyond the origin on the line through it and A spans no more cell
    // than one beside A.
    constexpr double kSmallest = 10.0;
    const QString what = onAtoms ? QStringLiteral("an atom") : QStringLiteral("a point");
    // An edge of no length has no angle: corner B picked on the origin.
    if (onOrigin(b))
        return QStringLiteral("Unit Cell corner B is the origin: an edge of no length makes no angle with edge A and "
                              "spans no cell. Click %1 for corner B off the line through the origin and corner A.")
            .arg(onAtoms ? QStringLiteral("another atom") : QStringLiteral("another point"));
    const double angle = pictureAngleTo(b);
    // Both limits are inclusive: 10 and 170 degrees pass, 9.99 and 170.01 are refused.
    if (angle >= kSmallest && angle <= 180.0 - kSmallest)
        return QString();
    // The cut-offs for the word flat follow the two printed decimals: 0.004 shows as 0.00 and is
    // called flat, 0.006 shows as 0.01 and is called nearly flat.
    return QStringLiteral("Unit Cell Angle is too %1: corner B makes %2\u00b0 with edge A, within %3\u00b0 of the "
                          "line through the origin and corner A, so the cell would be %4. Click %5 for corner B "
                          "off that line, between %3\u00b0 and %6\u00b0 from edge A.")
        .arg(angle < kSmallest ? QStringLiteral("small") : QStringLiteral("large"))
        .arg(angle, 0, 'f', 2)
        .arg(kSmallest, 0, 'f', 0)
        .arg(angle >= 0.005 && angle < 179.995 ? QStringLiteral("nearly flat") : QStringLiteral("flat"))
        .arg(what)
        .arg(180.0 - kSmallest, 0, 'f', 0);
}

bool TUnitCell::onOrigin(const Vector3& corner) const
{
    // Far below any distance between two atoms, far above the rounding of
    // an atom's place against the lattice site the origin was put on.
    constexpr double kOnOrigin = 0.01;
    // The negated comparison makes a corner with NaN coordinates count as on the origin, so
    // flatBaseProblem refuses it.
    return !(vectorLength(flat(corner - origin)) >= kOnOrigin);
}

void TUnitCell::spanAlongView(const Vector3& b, double cLength)
{
    // Edges (4, 0) and (0, 3) give the normal (0, 0, 12); with cLength 6 it is scaled by 0.5 to c
    // = (0, 0, 6). Swapping the two corners turns c to the opposite side.
    const Vector3 normal = cross(flat(cornerA - origin), flat(b - origin));
    const double normalLength = vectorLength(normal);
    spanEdges(cornerA - origin, b - origin, normalLength > 0.0 ? (cLength / normalLength) * normal : Vector3());
}

void TUnitCell::spanEdges(const Vector3& edgeA, const Vector3& edgeB, const Vector3& edgeC)
{
    cornerC = edgeC;
    // A corner picked on an atom a few repeats of c in front of or behind
    // the origin's gives an edge as good but longer and more oblique: whole
    // c's are taken off until it leaves the picture plane by at most half
    // of c, so that picks spanning a and b give the crystal's own cell.
    cornerA = origin + shortenedAlongView(edgeA, cornerC);
    cornerB = origin + shortenedAlongView(edgeB, cornerC);
    const Vector3 a = cornerA - origin, b = cornerB - origin;
    // The angles come from the shortened edges, and before buildCellVolume, while cornerC is still
    // the c vector.
    alpha = degreesBetween(b, cornerC);
    beta = degreesBetween(a, cornerC);
    gamma = degreesBetween(a, b);
    cellComplete = 1;
    // Depths must be kept here; a base flattened to z = 0 would no longer match the angles just
    // taken.
    buildCellVolume(true);
}

Vector3 TUnitCell::shortenedAlongView(const Vector3& edge, const Vector3& c)
{
    const double length = vectorLength(c);
    if (!(length > 0.0) || !std::isfinite(length))
        return edge;
    // For edge (3, 0, 13) and c (0, 0, 5) the quotient is 65 / 25 = 2.6, which rounds to 3,
    // leaving (3, 0, -2).
    return edge - std::round(dot(edge, c) / (length * length)) * c;
}

QString TUnitCell::edgeProblem(char name, const Vector3& edge, int matched, int checked)
{
    if (checked == 0)
        return printedString("Unit Cell edge %c (%.3f, %.3f, %.3f) \u00c5 reaches beyond the slab: no atom "
                                 "shifted by it stays inside, so it cannot be checked as a lattice translation",
                                 name, edge.x, edge.y, edge.z);
    // One atom in ten may miss: of 100 checked, 90 matches pass, while 89 are reported as 11 of
    // 100 landing nowhere.
    if (matched < 0.9 * checked)
        return printedString("Unit Cell edge %c (%.3f, %.3f, %.3f) \u00c5 is no lattice translation: shifted by "
                                 "it, %d of %d atoms land on no atom of their element",
                                 name, edge.x, edge.y, edge.z, checked - matched, checked);
    return QString();
}

void TUnitCell::takeCornersFromBox()
{
    // Corners 7, 6 and 4 lie on the base and 3 is the origin's partner on the front face, so the
    // lengths are those of the box as it now stands.
    origin = modelBox->pointAt(7);
    cornerA = modelBox->pointAt(6);
    cornerB = modelBox->pointAt(4);
    cornerC = modelBox->pointAt(3);
    lengthA = vectorLength(cornerA - origin);
    lengthB = vectorLength(cornerB - origin);
    lengthC = vectorLength(cornerC - origin);
}

void TUnitCell::updateArrows()
{
    if (!modelBox || modelBox->count() < 8)
        return;
    Vector3 front, base;
    for (int i = 0; i < 4; ++i) {
        front += modelBox->pointAt(i);
        base += modelBox->pointAt(i + 4);
    }
    front = 0.25 * front;
    base = 0.25 * base;
    Vector3 axis = front - base;
    const double length = vectorLength(axis);
    if (!(length > 0.0))
        return; // no axis to place the arrows along
    // The arrow length is set in model units before conversion, so on screen it follows the
    // owner's view.
    axis = (2.5 / length) * axis;
    frontArrowTail = toScreen(front);
    backArrowTail = toScreen(base);
    const Vector3 frontTip = toScreen(front + axis), backTip = toScreen(base - axis);
    const auto place = [](TArrow& arrow, const Vector3& tail, const Vector3& tip) {
        arrow.start = arrow.screenStart = DoublePoint{tail.x, tail.y};
        arrow.end = arrow.screenEnd = DoublePoint{tip.x, tip.y};
        arrow.colour = kRedColor;
        arrow.width = 2.0f;
    };
    place(frontArrow, frontArrowTail, frontTip);
    place(backArrow, backArrowTail, backTip);
    frontHandle = tailSquare(frontArrowTail);
    backHandle = tailSquare(backArrowTail);
}

void TUnitCell::drawOverlay(QPainter* painter)
{
    if (!painter)
        return;
    setPenColor(painter, kGreenColor);
    frontArrow.draw(painter);
    backArrow.draw(painter);
    fillRectColor(painter, frontHandle, kGreenColor);
    fillRectColor(painter, backHandle, kGreenColor);
}

// --- hit test and drags ----------------------------------------------------------------------

bool TUnitCell::contains(const QPoint& p)
{
    updateScreenVolume();
    anchorPoint = Vector3(p.x(), p.y(), 0.0);
    // Cleared before testing, so that a miss leaves nothing for mouseMove to drag.
    grabbedArrow = -1;
    grabbedHandle = 0;
    lastMousePoint = DoublePoint{double(p.x()), double(p.y())};
    if (frontArrow.contains(p)) {
        grabbedHandle = 3;
        grabbedArrow = 0;
    } else if (backArrow.contains(p)) {
        grabbedHandle = 7;
        grabbedArrow = 1;
    } else if (screenBox && screenBox->count() >= 8) {
        const Vector3 q(p.x(), p.y(), 0.0);
        for (const auto& edge : TCuboid::kEdgeCorners) {
            // Depths are dropped so that the distance is measured in the picture, in pixels.
            const Segment3D segment{flat(screenBox->pointAt(edge[0])), flat(screenBox->pointAt(edge[1]))};
            if (pointSegmentDistance(q, segment) < 5.0) {
                // This code counts as a hit and selects the cell, but mouseMove refuses it.
                grabbedHandle = 1;
                anchorPoint = q;
                break;
            }
        }
    }
    if (grabbedHandle == 0)
        return false;
    setSelected(true);
    return true;
}

bool TUnitCell::mouseMove(QMouseEvent* event, int)
{
    if (!event || (grabbedHandle != 3 && grabbedHandle != 7))
        return false;
    const QPoint at = event->position().toPoint();
    dragArrow(DoublePoint{double(at.x()), double(at.y())});
    return true;
}

void TUnitCell::dragArrow(const DoublePoint& mouse)
{
    const double dx = mouse.x - lastMousePoint.x, dy = mouse.y - lastMousePoint.y;
    // Stored before the early returns, so a step that is ignored does not add to the next one.
    lastMousePoint = mouse;
    if (!modelBox || !screenBox || screenBox->count() < 8 || (grabbedArrow != 0 && grabbedArrow != 1))
        return;
    const bool front = grabbedArrow == 0;
    // Points from the other tail to the grabbed one, so a positive step lengthens the cell
    // whichever arrow is held.
    const Vector3 difference = front ? frontArrowTail - backArrowTail : backArrowTail - frontArrowTail;
    const double length = std::hypot(difference.x, difference.y);
    // An axis seen nearly end-on cannot be dragged along.
    const float along = length > 24.0 ? float((dx * difference.x + dy * difference.y) / length) : 0.0f;
    if (along == 0.0f)
        return;
    // Only the mouse movement along the axis counts: a move of (6, 8) on an axis of (0, 50) gives
    // 8 and a step of (0, 8). The depth of the difference is scaled too, which keeps the face on
    // the axis.
    const Vector3 step = (along / length) * difference;
    (front ? frontArrowTail : backArrowTail) += step;
    for (int i = front ? 0 : 4, end = i + 4; i < end; ++i)
        screenBox->movePoint(i, step);
    // The moved screen corners are copied into the model box and converted there in place.
    modelBox->assign(*screenBox);
    boxToModel(modelBox);
    // Must follow the conversion, since the arrows and corner fields are read from the model box.
    // Dragging the back arrow therefore moves the origin, cornerA and cornerB, while the front one
    // moves cornerC.
    updateArrows();
    takeCornersFromBox();
}
