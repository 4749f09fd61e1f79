#include "model/annotations/3d_cuboid_selection.h"

#include "model/annotations/selection_geometry.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/crystal_object.h"
#include "model/nano/geometry3d.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// What a press on each of the twenty squares arms: the grab code and the
// anchor (a corner, or the midpoint of an edge when `anchorIsEdge`).
struct HandleRule {
    int code;
    int anchor;
    bool anchorIsEdge;
};

const HandleRule kHandleRules[20] = {
    {2, 2, false}, {4, 3, false}, {6, 0, false}, {8, 1, false}, // corners 0-3
    {2, 6, false}, {4, 7, false}, {6, 4, false}, {8, 5, false}, // corners 4-7
    {3, 2, true},  {5, 3, true},  {7, 0, true},  {9, 1, true},  // edges 0-3
    {3, 6, true},  {5, 7, true},  {7, 4, true},  {9, 5, true},  // edges 4-7
    {3, 10, true}, {9, 11, true}, {7, 8, true},  {5, 9, true},  // edges 8-11
};

// A corner drag: the three neighbours of each corner (across the edge drawn
// horizontally at creation, across the vertical one, and in depth) and the
// face that moves when each one wins.
struct CornerRule {
    int neighbours[3];
    int faces[3][4];
};

const CornerRule kCornerRules[8] = {
    {{1, 3, 4}, {{0, 3, 4, 7}, {0, 1, 4, 5}, {0, 1, 2, 3}}},
    {{0, 2, 5}, {{1, 2, 5, 6}, {0, 1, 4, 5}, {0, 1, 2, 3}}},
    {{3, 1, 6}, {{1, 2, 5, 6}, {2, 3, 6, 7}, {0, 1, 2, 3}}},
    {{2, 0, 7}, {{0, 3, 4, 7}, {2, 3, 6, 7}, {0, 1, 2, 3}}},
    {{5, 7, 0}, {{0, 3, 4, 7}, {0, 1, 4, 5}, {4, 5, 6, 7}}},
    {{4, 6, 1}, {{1, 2, 5, 6}, {0, 1, 4, 5}, {4, 5, 6, 7}}},
    {{7, 5, 2}, {{1, 2, 5, 6}, {2, 3, 6, 7}, {4, 5, 6, 7}}},
    {{6, 4, 3}, {{0, 3, 4, 7}, {2, 3, 6, 7}, {4, 5, 6, 7}}},
};

// An edge drag: the two reference edges (the edge opposite the grabbed one
// on each face that holds it) and the face each one moves.
struct EdgeRule {
    int references[2];
    int faces[2][4];
};

const EdgeRule kEdgeRules[12] = {
    {{2, 4}, {{0, 1, 4, 5}, {0, 1, 2, 3}}},   {{3, 5}, {{1, 2, 5, 6}, {0, 1, 2, 3}}},
    {{0, 6}, {{2, 3, 6, 7}, {0, 1, 2, 3}}},   {{1, 7}, {{0, 3, 4, 7}, {0, 1, 2, 3}}},
    {{6, 0}, {{0, 1, 4, 5}, {4, 5, 6, 7}}},   {{7, 1}, {{1, 2, 5, 6}, {4, 5, 6, 7}}},
    {{4, 2}, {{2, 3, 6, 7}, {4, 5, 6, 7}}},   {{5, 3}, {{0, 3, 4, 7}, {4, 5, 6, 7}}},
    {{11, 9}, {{0, 1, 4, 5}, {0, 3, 4, 7}}},  {{10, 8}, {{0, 1, 4, 5}, {1, 2, 5, 6}}},
    {{9, 11}, {{2, 3, 6, 7}, {1, 2, 5, 6}}},  {{10, 8}, {{0, 3, 4, 7}, {2, 3, 6, 7}}},
};

Vector3 flat(const Vector3& v)
{
    return Vector3(v.x, v.y, 0.0);
}

IntRect squareAround(float x, float y)
{
    return IntRect{selection_geometry::clampedInt(x - 6.0f), selection_geometry::clampedInt(y - 6.0f),
                   selection_geometry::clampedInt(x + 6.0f), selection_geometry::clampedInt(y + 6.0f)};
}

} // namespace

T3DCuboidSelection::T3DCuboidSelection(const QPoint& press, TCrystalObject* owner_) : T3DSelection(owner_)
{
    kind = kObjectKindSelection;
    creationFinished = false;
    completed = false;
    modelVolume = new TCuboid;
    screenVolume = new TCuboid;
    const double x = press.x(), y = press.y();
    const double front = owner_ ? owner_->minimumDepth() : 0.0;
    const double back = owner_ ? owner_->maximumDepth() : 0.0;
    for (int i = 0; i < 8; ++i) {
        const Vector3 screen(x, y, i < 4 ? front : back);
        screenVolume->setPoint(i, screen);
        modelVolume->setPoint(i, pointToModel(screen));
    }
    anchor = Vector3(x, y, front);
    grabbedHandle = 6;
    updateHandles(false);
    bounds.setCoords(-1, -1, 1, 1);
}

T3DCuboidSelection::~T3DCuboidSelection() = default;

// --- drawing ---------------------------------------------------------------------------------

void T3DCuboidSelection::updateHandles(bool clear)
{
    if (clear || !screenVolume || screenVolume->count() < 8) {
        for (IntRect& h : handles)
            h = IntRect{};
        return;
    }
    float x[8], y[8];
    for (int i = 0; i < 8; ++i) {
        const Vector3 p = screenVolume->pointAt(i);
        x[i] = float(p.x);
        y[i] = float(p.y);
        handles[i] = squareAround(x[i], y[i]);
    }
    for (int e = 0; e < 12; ++e) {
        const int a = TCuboid::kEdgeCorners[e][0], b = TCuboid::kEdgeCorners[e][1];
        // Ring midpoints in single precision, depth edges in double.
        const float mx = e < 8 ? (x[a] + x[b]) / 2 : float((double(x[a]) + double(x[b])) / 2);
        const float my = e < 8 ? (y[a] + y[b]) / 2 : float((double(y[a]) + double(y[b])) / 2);
        handles[8 + e] = squareAround(mx, my);
    }
}

void T3DCuboidSelection::drawHandles(QPainter* painter)
{
    if (!painter)
        return;
    for (const IntRect& h : handles)
        fillRectColor(painter, h, kGreenColor);
    setPenColor(painter, kGreenColor);
}

void T3DCuboidSelection::draw(QPainter* painter)
{
    if (!painter || !screenVolume)
        return;
    updateScreenVolume();
    updateHandles(false);
    setPenColor(painter, kRedColor);
    for (const auto& edge : TCuboid::kEdgeCorners) {
        const Vector3 a = screenVolume->pointAt(edge[0]), b = screenVolume->pointAt(edge[1]);
        drawLine(painter, float(a.x), float(a.y), float(b.x), float(b.y), 2.0f);
    }
    screenCentre = screenVolume->centroid();
    if (isSelected())
        drawHandles(painter);
    setPenColor(painter, kBlackColor);
}

// --- queries ---------------------------------------------------------------------------------

void T3DCuboidSelection::getInfoText(char* out)
{
    if (!out || !modelVolume)
        return;
    const TVolume& v = *modelVolume;
    std::snprintf(out, 256, "Selection: \nW=%d H=%d\nRect(T,L,B,R):\n%d,%d,%d,%d", roundToInt(v.width()),
                  roundToInt(v.height()), roundToInt(v.top()), roundToInt(v.left()), roundToInt(v.bottom()),
                  roundToInt(v.right()));
}

bool T3DCuboidSelection::contains3D(const Vector3& point, bool inScreen)
{
    if (!modelVolume)
        return false;
    return modelVolume->contains(inScreen ? pointToModel(point) : point);
}

namespace {

class CuboidTest final : public T3DContainmentTest
{
public:
    explicit CuboidTest(const TCuboid* box) : box(box ? std::optional<TCuboidInside>(*box) : std::nullopt) {}
    bool inside(const Vector3& point) const override { return box && box->quickContains(point); }

private:
    std::optional<TCuboidInside> box;
};

} // namespace

std::unique_ptr<T3DContainmentTest> T3DCuboidSelection::containmentTest()
{
    return std::make_unique<CuboidTest>(dynamic_cast<const TCuboid*>(modelVolume));
}

// --- hit tests -------------------------------------------------------------------------------

bool T3DCuboidSelection::hitTestHandle(const DoublePoint& p, bool inScreen)
{
    updateScreenVolume();
    anchor = Vector3(p.x, p.y, 0.0);
    grabbedHandle = 0;
    grabbedPart = -1;
    const Vector3 q = inScreen ? Vector3(p.x, p.y, 0.0) : pointToScreen(Vector3(p.x, p.y, 0.0));
    return hitTestAt(q);
}

bool T3DCuboidSelection::hitTestHandle3D(const Vector3& p, bool inScreen)
{
    updateScreenVolume();
    anchor = p;
    grabbedHandle = 0;
    grabbedPart = -1;
    const Vector3 q = inScreen ? p : pointToScreen(p);
    return hitTestAt(q);
}

bool T3DCuboidSelection::hitTestAt(const Vector3& q)
{
    if (!screenVolume || screenVolume->count() < 8)
        return false;
    const QPointF at(q.x, q.y);
    for (int i = 0; i < 20; ++i) {
        if (!pointInIntRect(at, handles[i]))
            continue;
        const HandleRule& rule = kHandleRules[i];
        grabbedPart = std::int16_t(i);
        grabbedHandle = rule.code;
        anchor = rule.anchorIsEdge ? screenVolume->edgeMidpoint(rule.anchor) : screenVolume->pointAt(rule.anchor);
        dragPoint = i < 8 ? screenVolume->pointAt(i) : screenVolume->edgeMidpoint(i - 8);
        break;
    }
    if (grabbedHandle == 0) {
        const Vector3 flatQ = flat(q);
        for (const auto& edge : TCuboid::kEdgeCorners) {
            const Segment3D segment{flat(screenVolume->pointAt(edge[0])), flat(screenVolume->pointAt(edge[1]))};
            if (float(pointSegmentDistance(flatQ, segment)) < 5.0f) {
                grabbedHandle = 1;
                anchor = flatQ;
                break;
            }
        }
    }
    dragPoint.x = q.x;
    dragPoint.y = q.y;
    if (grabbedHandle == 0)
        return false;
    setSelected(true);
    return true;
}

// --- mouse -----------------------------------------------------------------------------------

bool T3DCuboidSelection::mousePress(QMouseEvent* event, int)
{
    setSelected(true);
    grabbedPart = -1;
    updateLimits();
    if (event) {
        const QPoint at = event->position().toPoint();
        anchor.x = at.x();
        anchor.y = at.y();
    }
    return true;
}

void T3DCuboidSelection::moveBy(short dx, short dy)
{
    if (!modelVolume)
        return;
    for (int i = 0; i < modelVolume->count(); ++i)
        modelVolume->movePoint(i, Vector3(dx, dy, 0.0));
    updateScreenVolume();
}

void T3DCuboidSelection::moveCorners(const int (&corners)[4], const Vector3& offset)
{
    for (int corner : corners)
        screenVolume->movePoint(corner, offset);
}

// --- drags -------------------------------------------------------------------------------------

void T3DCuboidSelection::dragCorner(const DoublePoint& mouse, Qt::KeyboardModifiers)
{
    if (!screenVolume || screenVolume->count() < 8)
        return;
    if (!completed) {
        // The creation box from the press to the mouse; nothing reorders the
        // corners, so a box drawn up or left has corner 0 at its bottom or right.
        dragPoint = Vector3(mouse.x, mouse.y, 0.0);
        const double front = anchor.z, back = screenVolume->pointAt(4).z;
        const double xs[4] = {anchor.x, mouse.x, mouse.x, anchor.x};
        const double ys[4] = {anchor.y, anchor.y, mouse.y, mouse.y};
        for (int i = 0; i < 4; ++i) {
            screenVolume->setPoint(i, Vector3(xs[i], ys[i], front));
            screenVolume->setPoint(i + 4, Vector3(xs[i], ys[i], back));
        }
        applyScreenVolume();
        return;
    }

    const Vector3 delta(mouse.x - dragPoint.x, mouse.y - dragPoint.y, 0.0);
    dragPoint = Vector3(mouse.x, mouse.y, 0.0);
    const int c = grabbedPart;
    if (c >= 0 && c < 8) {
        const CornerRule& rule = kCornerRules[c];
        const Vector3 corner = screenVolume->pointAt(c);
        Vector3 edges[3];
        double lengths[3];
        float along[3] = {0.0f, 0.0f, 0.0f};
        float largest = 0.0f;
        for (int k = 0; k < 3; ++k) {
            edges[k] = corner - screenVolume->pointAt(rule.neighbours[k]);
            lengths[k] = vectorLength(flat(edges[k]));
            if (lengths[k] > 10.0)
                along[k] = float(dot(delta, flat(edges[k])) / lengths[k]);
            largest = std::max(largest, std::fabs(along[k]));
        }
        if (!(largest > 0.0f))
            return;
        // The dominant edge wins; of tied edges the earlier one.
        for (int k = 0; k < 3; ++k) {
            if (along[k] == 0.0f || std::fabs(along[k]) < largest)
                continue;
            moveCorners(rule.faces[k], (along[k] / lengths[k]) * edges[k]);
            break;
        }
    }
    applyScreenVolume();
    updateHandles(false);
}

void T3DCuboidSelection::dragEdge(const DoublePoint& mouse, Qt::KeyboardModifiers)
{
    if (!screenVolume || screenVolume->count() < 8)
        return;
    screenCentre = screenVolume->centroid();
    const int k = grabbedPart - 8;
    if (k >= 0 && k < 12) {
        const EdgeRule& rule = kEdgeRules[k];
        const Vector3 delta(mouse.x - dragPoint.x, mouse.y - dragPoint.y, 0.0);
        const Vector3 grabbed = screenVolume->edgeMidpoint(k);
        Vector3 across[2];
        double lengths[2];
        float along[2] = {0.0f, 0.0f};
        for (int r = 0; r < 2; ++r) {
            across[r] = grabbed - screenVolume->edgeMidpoint(rule.references[r]);
            lengths[r] = vectorLength(flat(across[r]));
            if (lengths[r] > 4.0)
                along[r] = float(dot(delta, flat(across[r])) / lengths[r]);
        }
        if (along[0] == 0.0f && along[1] == 0.0f)
            return; // slow movements add up until they count
        // A tie goes to the second reference.
        const int r = std::fabs(along[0]) > std::fabs(along[1]) ? 0 : 1;
        const Segment3D axis{screenVolume->edgeMidpoint(rule.references[r]), grabbed};
        const Segment3D edge{screenVolume->pointAt(TCuboid::kEdgeCorners[k][0]),
                             screenVolume->pointAt(TCuboid::kEdgeCorners[k][1])};
        // The midpoint lands where the line through the mouse parallel to the
        // edge crosses the axis; without a crossing the distance is 0.
        const float distance = signedOffsetOnLine(mouse, axis, edge);
        moveCorners(rule.faces[r], (distance / lengths[r]) * across[r]);
    }
    applyScreenVolume();
    updateHandles(false);
    dragPoint.x = mouse.x;
    dragPoint.y = mouse.y;
}

void T3DCuboidSelection::dragMove(const DoublePoint& mouse)
{
    if (moveWholeShape(mouse, false))
        updateHandles(false);
}
