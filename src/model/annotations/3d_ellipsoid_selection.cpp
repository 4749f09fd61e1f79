#include "model/annotations/3d_ellipsoid_selection.h"

#include "model/annotations/oval_selection.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/crystal_object.h"

#include <QPainter>
#include <cmath>

namespace {

// The model points the squares sit on, in the order of `handles`.
constexpr int kHandlePoints[6] = {2, 1, 3, 0, 4, 5};

// A press on an axis end, in the hit test's order; the index is the grabbed
// part.
constexpr AxisEndGrab kEndRules[6] = {{1, 3}, {0, 9}, {3, 7}, {2, 5}, {4, 3}, {5, 7}};

// A resize by the handle of grabbed part h: the grabbed end, the opposite
// end, the axis (0 A, 1 B, 2 depth) and the ends of the other two axes.
struct ResizeRule {
    int grabbed;
    int opposite;
    int axis;
    int others[4];
};

constexpr ResizeRule kResizeRules[6] = {
    {1, 3, 1, {0, 2, 4, 5}}, {0, 2, 0, {1, 3, 4, 5}}, {3, 1, 1, {0, 2, 4, 5}},
    {2, 0, 0, {1, 3, 4, 5}}, {4, 5, 2, {0, 1, 2, 3}}, {5, 4, 2, {0, 1, 2, 3}},
};

} // namespace

T3DEllipsoidSelection::T3DEllipsoidSelection(const QPoint& press, TCrystalObject* owner_)
    : T3DRoundSelection(owner_, false)
{
    kind = kObjectKind3DEllipsoidSelection;
    startCreation(press);
    placeHandles();
}

T3DEllipsoidSelection::T3DEllipsoidSelection(TCrystalObject* owner_, const TOvalSelection& oval)
    : T3DRoundSelection(owner_, false)
{
    kind = kObjectKind3DEllipsoidSelection;
    const float a = oval.radiusX, b = oval.radiusY;
    const float depth = owner_ ? owner_->blockDepth() : 0.0f;
    // A circle becomes a sphere.
    const float c = a == b ? a : depth / 2;
    semiAxes[0] = a;
    semiAxes[1] = b;
    semiAxes[2] = c;
    centre = Vector3(oval.modelCenter.x, oval.modelCenter.y, depth / 2);
    modelVolume = new TCuboid;
    screenVolume = new TCuboid;
    const float cx = float(centre.x), cy = float(centre.y), cz = float(centre.z);
    const float xs[4] = {cx - a, cx + a, cx + a, cx - a}, ys[4] = {cy - b, cy - b, cy + b, cy + b};
    for (int i = 0; i < 8; ++i)
        modelVolume->setPoint(i, Vector3(xs[i % 4], ys[i % 4], i < 4 ? cz - c : cz + c));
    screenCentre = pointToScreen(centre);
    updateScreenVolume();
    placeHandles();
}

T3DEllipsoidSelection::~T3DEllipsoidSelection() = default;

// --- handles -----------------------------------------------------------------------------

void T3DEllipsoidSelection::placeHandles()
{
    if (!modelVolume)
        return;
    for (int i = 0; i < 6; ++i)
        handles[i] = squareAroundModelPoint(modelVolume->pointAt(kHandlePoints[i]));
}

const IntRect& T3DEllipsoidSelection::squareOnPoint(int point) const
{
    for (int i = 0; i < 6; ++i)
        if (kHandlePoints[i] == point)
            return handles[i];
    return handles[0];
}

void T3DEllipsoidSelection::drawHandles(QPainter* painter)
{
    fillSquares(painter, handles);
}

bool T3DEllipsoidSelection::turnable() const
{
    return semiAxes[0] != semiAxes[1];
}

// --- completion and drawing ------------------------------------------------------------------

void T3DEllipsoidSelection::measureAxes()
{
    const Vector3 m = meanOfModelPoints(0, 6);
    semiAxes[0] = float(vectorLength(modelVolume->pointAt(2) - m));
    semiAxes[1] = float(vectorLength(modelVolume->pointAt(1) - m));
    semiAxes[2] = float(vectorLength(modelVolume->pointAt(4) - m));
}

void T3DEllipsoidSelection::setCompleted(bool value)
{
    completed = value;
    creationFinished = true;
    setSelected(true);
    if (!modelVolume || !screenVolume)
        return;
    centre = pointToModel(screenCentre);
    const Vector3 s[4] = {screenVolume->pointAt(0), screenVolume->pointAt(1), screenVolume->pointAt(2),
                          screenVolume->pointAt(3)};
    // Half the box's depth in whole units.
    const double h = std::trunc(std::trunc(std::fabs(screenVolume->pointAt(4).z - s[0].z)) / 2);
    const double zc = screenCentre.z;
    const auto middle = [&](const Vector3& a, const Vector3& b) {
        return pointToModel(Vector3((a.x + b.x) / 2, (a.y + b.y) / 2, zc));
    };
    modelVolume->setPoint(0, middle(s[3], s[0]));
    modelVolume->setPoint(1, middle(s[0], s[1]));
    modelVolume->setPoint(2, middle(s[1], s[2]));
    modelVolume->setPoint(3, middle(s[2], s[3]));
    modelVolume->setPoint(4, pointToModel(Vector3(screenCentre.x, screenCentre.y, zc + h)));
    modelVolume->setPoint(5, pointToModel(Vector3(screenCentre.x, screenCentre.y, zc - h)));
    measureAxes();
    // The screen points follow at once, so that a drag before the next
    // repaint works on the axis ends and not on the creation box.
    updateScreenVolume();
    placeHandles();
}

void T3DEllipsoidSelection::draw(QPainter* painter)
{
    if (!beginDraw(painter))
        return;
    const Vector3 c = meanOfModelPoints(0, 4);
    const Vector3 a = modelVolume->pointAt(2) - c, b = modelVolume->pointAt(1) - c, d = modelVolume->pointAt(4) - c;
    drawModelRing(painter, c, a, b, 200);
    drawModelRing(painter, c, a, d, 200);
    drawModelRing(painter, c, b, d, 200);
    if (isSelected())
        drawHandles(painter);
}

// --- hit test and containment -------------------------------------------------------------------

bool T3DEllipsoidSelection::hitTestHandle(const DoublePoint& p, bool inScreen)
{
    Vector3 q;
    if (!beginHitTest(p, inScreen, false, q))
        return false;
    // The front end leaves the anchor at the press.
    if (grabAxisEnd(q, kEndRules, [this](int point) -> const IntRect& { return squareOnPoint(point); }, 5))
        return true;
    const Vector3 c = meanOfModelPoints(0, 4);
    const Vector3 a = modelVolume->pointAt(2) - c, b = modelVolume->pointAt(1) - c, d = modelVolume->pointAt(4) - c;
    const double step = gPi / 90;
    return grabWholeIf(isNearModelRing(q, c, a, b, step, 180) || isNearModelRing(q, c, a, d, step, 180) ||
                           isNearModelRing(q, c, b, d, step, 180),
                       q);
}

namespace {

// The ellipsoid's inside test: the centre and the three semi-axis vectors
// with their lengths taken once. `exact` is the rule; `inside` gives the
// same answers, deciding points clearly off the surface without divisions.
class EllipsoidInside final : public T3DContainmentTest
{
public:
    EllipsoidInside(const TVolume* volume, const Vector3& centre) : centre(centre)
    {
        if (!volume)
            return;
        A = volume->pointAt(2) - centre;
        B = volume->pointAt(1) - centre;
        D = volume->pointAt(4) - centre;
        a = float(vectorLength(A));
        b = float(vectorLength(B));
        d = float(vectorLength(D));
        // An axis of no length bounds nothing.
        valid = a > 0.0f && b > 0.0f && d > 0.0f;
        if (valid) {
            scaledA = (1.0 / (double(a) * a)) * A;
            scaledB = (1.0 / (double(b) * b)) * B;
            scaledD = (1.0 / (double(d) * d)) * D;
        }
    }

    bool exact(const Vector3& p) const
    {
        if (!valid)
            return false;
        const double vx = p.x - centre.x, vy = p.y - centre.y, vz = p.z - centre.z;
        const double L = (A.x * vx + A.y * vy + A.z * vz) / a;
        const double M = (B.x * vx + B.y * vy + B.z * vz) / b;
        const double N = (D.x * vx + D.y * vy + D.z * vz) / d;
        return float((M * M / b) / b + (L * L / a) / a + (N * N / d) / d) <= 1.0f;
    }

    bool inside(const Vector3& p) const override
    {
        if (!valid)
            return false;
        // The same sum with the divisions folded into the axes: it differs
        // from the rule's by rounding far below the margin, so only values
        // within 10^-6 of 1 need the rule itself.
        const double vx = p.x - centre.x, vy = p.y - centre.y, vz = p.z - centre.z;
        const double l = scaledA.x * vx + scaledA.y * vy + scaledA.z * vz;
        const double m = scaledB.x * vx + scaledB.y * vy + scaledB.z * vz;
        const double n = scaledD.x * vx + scaledD.y * vy + scaledD.z * vz;
        return insideUnitSum(m * m + l * l + n * n, [&] { return exact(p); });
    }

private:
    Vector3 centre, A, B, D;
    Vector3 scaledA, scaledB, scaledD; // each axis over its length squared
    float a = 0.0f, b = 0.0f, d = 0.0f;
    bool valid = false;
};

} // namespace

bool T3DEllipsoidSelection::contains3D(const Vector3& point, bool inScreen)
{
    if (!modelVolume)
        return false;
    return EllipsoidInside(modelVolume, centre).exact(inScreen ? pointToModel(point) : point);
}

std::unique_ptr<T3DContainmentTest> T3DEllipsoidSelection::containmentTest()
{
    return std::make_unique<EllipsoidInside>(modelVolume, centre);
}

// --- drags -------------------------------------------------------------------------------------

void T3DEllipsoidSelection::rotateAxes(const DoublePoint& p)
{
    const float turn = sweptAngle(p);
    if (turn != 0.0f && modelVolume) {
        // The depth axis keeps its offset from the in-plane centre.
        const Vector3 c = meanOfModelPoints(0, 4);
        const Vector3 D = modelVolume->pointAt(4) - c;
        if (turnInPlaneAxes(turn)) {
            modelVolume->setPoint(4, c + D);
            modelVolume->setPoint(5, c - D);
            float degrees = turn;
            radiansToDegrees(degrees);
            rotation = float(wrapDegrees(double(rotation + degrees)));
            updateScreenVolume();
        }
    }
    anchor.x = float(p.x);
    anchor.y = float(p.y);
}

void T3DEllipsoidSelection::dragEdge(const DoublePoint& mouse, Qt::KeyboardModifiers modifiers)
{
    Vector3 delta;
    if (!beginEdgeDrag(mouse, modifiers, delta))
        return;
    const bool alt = modifiers.testFlag(Qt::AltModifier), shift = modifiers.testFlag(Qt::ShiftModifier);
    int axis = -1;
    if (grabbedPart >= 0 && grabbedPart < 6) {
        const ResizeRule& rule = kResizeRules[grabbedPart];
        const Vector3 e = screenVolume->pointAt(rule.grabbed) - screenVolume->pointAt(rule.opposite);
        const double length = vectorLength(flattened(e));
        const float along = length > 24.0 ? float(dot(delta, flattened(e)) / length) : 0.0f;
        if (along == 0.0f)
            return;
        const Vector3 offset = (along / length) * e;
        screenVolume->movePoint(rule.grabbed, offset);
        if (alt) {
            screenVolume->movePoint(rule.opposite, -offset);
        } else {
            for (int other : rule.others)
                screenVolume->movePoint(other, 0.5 * offset);
        }
        axis = rule.axis;
    }
    applyScreenVolume();
    centre = meanOfModelPoints(0, 6);
    const Vector3 axes[3] = {modelVolume->pointAt(2) - centre, modelVolume->pointAt(1) - centre,
                             modelVolume->pointAt(4) - centre};
    for (int k = 0; k < 3; ++k)
        semiAxes[k] = float(vectorLength(axes[k]));

    if (shift && !alt && axis >= 0) {
        // A sphere of the dragged axis's radius about the new centre, each
        // axis keeping its direction; an axis of no length has none to keep.
        const bool usable = vectorLength(axes[0]) > kShortestAxis && vectorLength(axes[1]) > kShortestAxis &&
                            vectorLength(axes[2]) > kShortestAxis;
        if (usable) {
            const float radius = semiAxes[axis];
            for (float& r : semiAxes)
                r = radius;
            Vector3 scaled[3];
            for (int k = 0; k < 3; ++k)
                scaled[k] = (radius / vectorLength(axes[k])) * axes[k];
            modelVolume->setPoint(2, centre + scaled[0]);
            modelVolume->setPoint(0, centre - scaled[0]);
            modelVolume->setPoint(1, centre + scaled[1]);
            modelVolume->setPoint(3, centre - scaled[1]);
            modelVolume->setPoint(4, centre + scaled[2]);
            modelVolume->setPoint(5, centre - scaled[2]);
            updateScreenVolume();
        }
    }
    screenCentre = pointToScreen(centre);
    placeHandles();
}
