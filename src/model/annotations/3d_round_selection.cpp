/*
 * Common creation, drawing, hit-testing and dragging steps for selections built around a centre. A
 * press creates a flat box in both volumes, corner drags stretch it until it is completed, and
 * later drags edit the finished shape. The begin helpers do the shared part and return false when
 * the caller has nothing left to do. The model-space centre is the lasting one: drawing and hit
 * tests derive screenCentre from it, so a drag that shifts screenCentre must write it back.
 */
#include "model/annotations/3d_round_selection.h"

#include "core/drawing.h"
#include "model/crystal/crystal_object.h"

#include <QPainter>

T3DRoundSelection::T3DRoundSelection(TCrystalObject* owner_, bool wholeSlab) : T3DSelection(owner_), wholeSlab(wholeSlab)
{
}

T3DRoundSelection::~T3DRoundSelection() = default;

void T3DRoundSelection::startCreation(const QPoint& press)
{
    completed = false;
    creationFinished = false;
    grabbedHandle = 2;
    modelVolume = new TCuboid;
    screenVolume = new TCuboid;
    const float front = owner ? owner->minimumDepth() : 0.0f;
    const float back = owner ? owner->maximumDepth() : 0.0f;
    const double x = press.x(), y = press.y();
    // Halfway through the depth range, so front -10 and back 30 give 10; a whole slab stays at
    // depth 0.
    screenCentre = Vector3(x, y, wholeSlab ? 0.0 : (double(front) + double(back)) / 2);
    for (int i = 0; i < 8; ++i)
        screenVolume->setPoint(i, Vector3(x, y, i < 4 ? front : back));
    centre = pointToModel(screenCentre);
    applyScreenVolume();
    anchor = screenCentre;
}

bool T3DRoundSelection::beginDraw(QPainter* painter)
{
    if (!painter || !modelVolume)
        return false;
    updateScreenVolume();
    placeHandles();
    screenCentre = pointToScreen(centre);
    setPenColor(painter, kRedColor);
    boundsFromModelVolume();
    if (!completed) {
        drawCreationEllipse(painter);
        return false;
    }
    return true;
}

void T3DRoundSelection::fillSquares(QPainter* painter, std::span<const IntRect> squares)
{
    if (!painter)
        return;
    for (const IntRect& h : squares)
        fillRectColor(painter, h, kGreenColor);
}

// The old grab is cleared before any early return, so a failed test leaves none behind; q is
// written only on true.
bool T3DRoundSelection::beginHitTest(const DoublePoint& p, bool inScreen, bool refreshLimits, Vector3& q)
{
    grabbedHandle = 0;
    grabbedPart = -1;
    anchor = Vector3(p.x, p.y, 0.0);
    if (refreshLimits)
        updateLimits();
    screenCentre = pointToScreen(centre);
    if (!modelVolume)
        return false;
    q = inScreen ? Vector3(p.x, p.y, 0.0) : pointToScreen(Vector3(p.x, p.y, 0.0));
    return true;
}

// The first rule whose square holds q wins, so the order of rules sets the priority where squares
// overlap, and grabbedPart is the index into rules, not the point index.
bool T3DRoundSelection::grabAxisEnd(const Vector3& q, std::span<const AxisEndGrab> rules,
                                    const std::function<const IntRect&(int point)>& squareOf, int anchorless)
{
    const QPointF at(q.x, q.y);
    for (std::size_t part = 0; part < rules.size(); ++part) {
        const AxisEndGrab& rule = rules[part];
        if (!pointInIntRect(at, squareOf(rule.point)))
            continue;
        grabbedPart = std::int16_t(part);
        grabbedHandle = rule.code;
        const Vector3 end = pointToScreen(modelVolume->pointAt(rule.point));
        dragPoint = end;
        // For the anchorless point the anchor stays as it was on entry.
        if (rule.point != anchorless)
            anchor = end;
        return true;
    }
    return false;
}

bool T3DRoundSelection::grabWholeIf(bool hit, const Vector3& q)
{
    if (!hit)
        return false;
    grabbedHandle = 1;
    anchor.x = q.x;
    anchor.y = q.y;
    return true;
}

void T3DRoundSelection::turnIfTurnable(const DoublePoint& mouse)
{
    if (turnable()) {
        rotateAxes(mouse);
        placeHandles();
    }
}

void T3DRoundSelection::dragCorner(const DoublePoint& mouse, Qt::KeyboardModifiers modifiers)
{
    if (!screenVolume || !modelVolume)
        return;
    if (!completed) {
        stretchCreationBox(mouse, modifiers.testFlag(Qt::ShiftModifier), wholeSlab);
        centre = pointToModel(screenCentre);
        return;
    }
    if (modifiers.testFlag(Qt::AltModifier))
        turnIfTurnable(mouse);
}

bool T3DRoundSelection::beginEdgeDrag(const DoublePoint& mouse, Qt::KeyboardModifiers modifiers, Vector3& delta)
{
    if (!screenVolume || !modelVolume)
        return false;
    // Alt alone turns the shape and leaves no delta; Alt with Shift falls through to an ordinary
    // edge drag.
    if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ShiftModifier)) {
        turnIfTurnable(mouse);
        return false;
    }
    delta = Vector3(mouse.x - dragPoint.x, mouse.y - dragPoint.y, 0.0);
    // Moving dragPoint along makes each delta incremental: x going 100, 104, 110 yields 4, then 6.
    dragPoint = Vector3(mouse.x, mouse.y, 0.0);
    return true;
}

void T3DRoundSelection::dragMove(const DoublePoint& mouse)
{
    if (!moveWholeShape(mouse, wholeSlab))
        return;
    centre = pointToModel(screenCentre);
    placeHandles();
}
