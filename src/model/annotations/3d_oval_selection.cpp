/*
 * Keeps an elliptical cylinder as two rings of four points: 0 to 3 in front, 4 to 7 at the same
 * places behind. A selection drawn from a press starts as a box, which setCompleted turns into
 * rings. The points exist twice: resizes move the screen points and convert them to the model,
 * turns move the model points and refresh the screen, and whichever copy was edited must be passed
 * on before the other is read. The radii, angle, length and centre restate what the points say, so
 * the drags keep them in step. Containment works from its own copy of these figures.
 */
#include "model/annotations/3d_oval_selection.h"

#include "model/annotations/oval_selection.h"
#include "model/annotations/selection_axis.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/crystal_object.h"
#include "model/nano/geometry3d.h"

#include <QPainter>
#include <cmath>

namespace {

// A press on a ring point; the index is the grabbed part.
constexpr AxisEndGrab kEndRules[8] = {{1, 3}, {0, 9}, {3, 7}, {2, 5}, {5, 3}, {4, 9}, {7, 7}, {6, 5}};

// A drag of the handle of grabbed part h: the grabbed point, the opposite
// end on its ring, the same point on the other ring, the section axis (0 A,
// 1 B) and the ends of the other section axis on both rings.
struct ResizeRule {
    int grabbed;
    int opposite;
    int across;
    int axis;
    int others[4];
};

// The rows follow the order of kEndRules, since the grabbed part indexes both tables: part 4 is
// point 5 in each. Its row reads: opposite end 7 on the same ring, counterpart 1 on the front
// ring, section axis B, and 0, 2, 4, 6 as the ends of A.
constexpr ResizeRule kResizeRules[8] = {
    {1, 3, 5, 1, {0, 2, 4, 6}}, {0, 2, 4, 0, {1, 3, 5, 7}}, {3, 1, 7, 1, {0, 2, 4, 6}},
    {2, 0, 6, 0, {1, 3, 5, 7}}, {5, 7, 1, 1, {0, 2, 4, 6}}, {4, 6, 0, 0, {1, 3, 5, 7}},
    {7, 5, 3, 1, {0, 2, 4, 6}}, {6, 4, 2, 0, {1, 3, 5, 7}},
};

// The other ring's point opposite the same place.
int acrossRings(int point)
{
    // Point 1 gives 5 and point 6 gives 2, so applying it twice returns the start.
    return point < 4 ? point + 4 : point - 4;
}

} // namespace

T3DOvalSelection::T3DOvalSelection(const QPoint& press, TCrystalObject* owner_) : T3DRoundSelection(owner_, true)
{
    kind = kObjectKind3DOvalSelection;
    copyOwnerOrientation();
    startCreation(press);
    placeHandles();
}

// The length is the owner's block depth, with the front ring at z = 0 and the back ring at z =
// depth. Without an owner the depth is 0, the rings coincide and the containment test accepts no
// point.
T3DOvalSelection::T3DOvalSelection(TCrystalObject* owner_, const TOvalSelection& oval)
    : T3DRoundSelection(owner_, true)
{
    kind = kObjectKind3DOvalSelection;
    radiusX = oval.radiusX;
    radiusY = oval.radiusY;
    angle = oval.angle;
    copyOwnerOrientation();
    const float depth = owner_ ? owner_->blockDepth() : 0.0f;
    length = depth;
    centre = Vector3(oval.modelCenter.x, oval.modelCenter.y, depth / 2);
    modelVolume = new TCuboid;
    screenVolume = new TCuboid;
    const float cx = float(centre.x), cy = float(centre.y), a = radiusX, b = radiusY;
    // The order is left, top, right, bottom, the same places placeRing uses. With centre (10, 5),
    // radii 3 and 2 and depth 8, point 0 is (7, 5, 0), point 1 is (10, 3, 0) and point 6 is (13,
    // 5, 8).
    const float xs[4] = {cx - a, cx, cx + a, cx}, ys[4] = {cy, cy - b, cy, cy + b};
    for (int i = 0; i < 8; ++i)
        modelVolume->setPoint(i, Vector3(xs[i % 4], ys[i % 4], i < 4 ? 0.0f : depth));
    updateScreenVolume();
    screenCentre = pointToScreen(centre);
    placeHandles();
}

T3DOvalSelection::~T3DOvalSelection() = default;

void T3DOvalSelection::copyOwnerOrientation()
{
    if (owner)
        copyMatrix4(orientation, owner->orientationMatrix);
    else
        identityMatrix(orientation);
}

// --- shape ---------------------------------------------------------------------------------

void T3DOvalSelection::placeRing(TVolume* volume, int first, double cx, double cy, double z, double u, double v)
{
    // The conversion works in place, so it gets a copy and the member stays in degrees.
    float theta = angle;
    degreesToRadians(theta);
    const float c = std::cos(theta), s = std::sin(theta);
    const float phis[4] = {0.0f, float(gPi / 2), float(gPi), float(-gPi / 2)};
    // Parameter 0 belongs to point 2, the positive end of the first axis. With centre (10, 5), u =
    // 3, v = 2 and angle 0, point 2 lands on (13, 5) and point 3 on (10, 7); at 90 degrees point 2
    // lands on (10, 8).
    const int places[4] = {2, 3, 0, 1};
    for (int k = 0; k < 4; ++k) {
        const float cp = std::cos(phis[k]), sp = std::sin(phis[k]);
        const float x = cp * float(u) * c + float(cx) - sp * float(v) * s;
        const float y = cp * float(u) * s + float(cy) + sp * float(v) * c;
        volume->setPoint(first + places[k], Vector3(x, y, z));
    }
}

void T3DOvalSelection::rebuildVolume()
{
    if (!modelVolume || !screenVolume)
        return;
    // Once completed, the stored centre, radii, angle and length are the source and the points are
    // made from them. Before that it runs the other way: the points are the source and the figures
    // are measured from them.
    if (completed) {
        const double z = centre.z;
        placeRing(modelVolume, 0, centre.x, centre.y, z - length / 2.0, radiusX, radiusY);
        placeRing(modelVolume, 4, centre.x, centre.y, z + length / 2.0, radiusX, radiusY);
        updateScreenVolume();
        return;
    }
    // These must still be box corners, since neighbouring corners give the full width and height.
    // A box 60 by 40 pixels yields u = 30 and v = 20; points already on a ring would give other
    // radii.
    const Vector3 s0 = screenVolume->pointAt(0), s1 = screenVolume->pointAt(1), s2 = screenVolume->pointAt(2);
    const Vector3 s4 = screenVolume->pointAt(4);
    const float u = float(vectorLength(s1 - s0)) / 2, v = float(vectorLength(s2 - s1)) / 2;
    const float d = float(vectorLength(s0 - s4));
    const double zc = screenCentre.z;
    placeRing(screenVolume, 0, screenCentre.x, screenCentre.y, zc - d / 2.0, u, v);
    placeRing(screenVolume, 4, screenCentre.x, screenCentre.y, zc + d / 2.0, u, v);
    centre = pointToModel(screenCentre);
    // The rings were placed on the screen, so they go to the model before the radii and length are
    // measured there in model units.
    applyScreenVolume();
    radiusX = float(vectorLength(modelVolume->pointAt(2) - modelVolume->pointAt(0)) / 2);
    radiusY = float(vectorLength(modelVolume->pointAt(1) - modelVolume->pointAt(3)) / 2);
    length = float(vectorLength(modelVolume->pointAt(2) - modelVolume->pointAt(6)));
}

void T3DOvalSelection::setCompleted(bool value)
{
    // placeHandles refreshes the screen points from the model, so the box on the screen has to
    // reach the model first or it would be overwritten.
    applyScreenVolume();
    centre = pointToModel(screenCentre);
    placeHandles();
    rebuildVolume();
    // Set only after rebuildVolume: with the flag already true it would take the other branch and
    // build the rings from the stored radii instead of the box.
    completed = value;
    creationFinished = true;
    setSelected(true);
    // The squares on the rings just placed, not on the creation box.
    placeHandles();
}

void T3DOvalSelection::placeHandles()
{
    updateScreenVolume();
    if (!screenVolume || !modelVolume)
        return;
    // A volume with no width or no height on the screen gets eight empty squares instead of
    // squares piled on one another.
    if (screenVolume->left() == screenVolume->right() || screenVolume->top() == screenVolume->bottom()) {
        for (IntRect& h : handles)
            h = IntRect{};
        return;
    }
    // Square i sits on model point i, which lets the hit test use the point number directly as the
    // index.
    for (int i = 0; i < 8; ++i)
        handles[i] = squareAroundModelPoint(modelVolume->pointAt(i));
}

void T3DOvalSelection::drawHandles(QPainter* painter)
{
    fillSquares(painter, handles);
}

bool T3DOvalSelection::turnable() const
{
    // A circular section looks the same at every angle. The comparison is exact, so radii that
    // differ by a rounding step still count as different.
    return radiusX != radiusY;
}

void T3DOvalSelection::draw(QPainter* painter)
{
    if (!beginDraw(painter))
        return;
    // The two ends of an axis cancel out in the mean, which leaves the ring's centre.
    const Vector3 front = meanOfModelPoints(0, 4), back = meanOfModelPoints(4, 4);
    drawModelRing(painter, front, modelVolume->pointAt(2) - front, modelVolume->pointAt(1) - front, 200);
    drawModelRing(painter, back, modelVolume->pointAt(6) - back, modelVolume->pointAt(5) - back, 200);
    for (int i = 0; i < 4; ++i) {
        const Vector3 a = pointToScreen(modelVolume->pointAt(i)), b = pointToScreen(modelVolume->pointAt(i + 4));
        drawLine(painter, float(a.x), float(a.y), float(b.x), float(b.y), 2.0f, &kRedColor);
    }
    if (isSelected())
        drawHandles(painter);
}

// --- hit test and containment -------------------------------------------------------------------

bool T3DOvalSelection::hitTestHandle(const DoublePoint& p, bool inScreen)
{
    Vector3 q;
    if (!beginHitTest(p, inScreen, true, q))
        return false;
    // The squares come before the outline, so a press that touches both resizes instead of moving.
    if (grabAxisEnd(q, kEndRules, [this](int point) -> const IntRect& { return handles[point]; }))
        return true;
    const Vector3 front = meanOfModelPoints(0, 4), back = meanOfModelPoints(4, 4);
    // 200 steps of pi/100 make one full turn of 2 pi, so the step and the count must change
    // together.
    const double step = gPi / 100;
    bool hit = isNearModelRing(q, front, modelVolume->pointAt(2) - front, modelVolume->pointAt(1) - front, step, 200) ||
               isNearModelRing(q, back, modelVolume->pointAt(6) - back, modelVolume->pointAt(5) - back, step, 200);
    // The four side lines are part of the outline too. They are measured in screen x and y alone,
    // and a distance of exactly 5 pixels still counts.
    for (int i = 0; i < 4 && !hit; ++i) {
        const Vector3 a = pointToScreen(modelVolume->pointAt(i)), b = pointToScreen(modelVolume->pointAt(i + 4));
        hit = float(pointSegmentDistance2D(DoublePoint{q.x, q.y}, DoublePoint{a.x, a.y}, DoublePoint{b.x, b.y})) <
              5.1f;
    }
    return grabWholeIf(hit, q);
}

namespace {

// The cylinder's inside test: the axis from the front to the back centre,
// the section's two axis vectors with their lengths and the side line taken
// once.
class CylinderInside final : public T3DContainmentTest
{
public:
    // F and K must be the centres of the volume's front and back rings, as the section axes are
    // measured from F. A missing volume or a degenerate shape leaves `valid` false, and both tests
    // then answer no before any division.
    CylinderInside(const TVolume* volume, const Vector3& F, const Vector3& K) : axis(F, K)
    {
        // Coinciding end centres leave no axis to measure along.
        if (!volume || !(vectorLength(K - F) > kShortestAxis))
            return;
        A = volume->pointAt(2) - F;
        B = volume->pointAt(1) - F;
        a = float(vectorLength(A));
        b = float(vectorLength(B));
        D = volume->pointAt(6) - volume->pointAt(2);
        dd = dot(D, D);
        valid = a > 0.0f && b > 0.0f && dd > 0.0;
        if (valid) {
            // The foot's parameter and the two section coordinates are
            // linear in p - F: t = x.T, alongA = x.UA, alongB = x.UB.
            const Vector3 L = K - F;
            // T is scaled so that t is 0 at the front centre and 1 at the back centre.
            T = (1.0 / dot(L, L)) * L;
            const Vector3 scaledD = (1.0 / dd) * D;
            // Expands the steps of `exact` (subtract the foot, then the part along D) into one
            // vector. Dividing by the squared length also includes the later division by the
            // radius, so an offset of 2 along a semi-axis of 4 gives 0.5 and adds 0.25 to the sum.
            auto along = [&](const Vector3& axisVector, double length) {
                const Vector3 scaled = (1.0 / (length * length)) * axisVector;
                return scaled - dot(L, scaled) * T - dot(D, scaled) * scaledD
                       + (dot(L, scaledD) * dot(D, scaled)) * T;
            };
            UA = along(A, a);
            UB = along(B, b);
        }
    }

    bool exact(const Vector3& p) const
    {
        if (!valid)
            return false;
        const Vector3 Q = axis.foot(p);
        if (!axis.holds(Q))
            return false;
        // The offset from the axis without its part along the side line.
        const double w0x = p.x - Q.x, w0y = p.y - Q.y, w0z = p.z - Q.z;
        const double s = dot3(D, w0x, w0y, w0z) / dd;
        const double wx = w0x - s * D.x, wy = w0y - s * D.y, wz = w0z - s * D.z;
        const double alongB = dot3(B, wx, wy, wz) / b, alongA = dot3(A, wx, wy, wz) / a;
        // Rounding to float before comparing keeps surface points inside: a sum of 1.00000001
        // becomes 1.0f and passes.
        return float((alongB * alongB / b) / b + (alongA * alongA / a) / a) <= 1.0f;
    }

    bool inside(const Vector3& p) const override
    {
        if (!valid)
            return false;
        // Between the ends by a clear margin, and clearly in or out of the
        // section: decided with the divisions folded into the vectors.
        // Everything near an end or the rim goes to the rule itself.
        const double x = p.x - axis.start.x, y = p.y - axis.start.y, z = p.z - axis.start.z;
        // Points beyond the ends take this way as well, so the end rule is written only in
        // `exact`.
        if (!SelectionAxis::clearlyBetweenEnds(dot3(T, x, y, z)))
            return exact(p);
        const double alongB = dot3(UB, x, y, z), alongA = dot3(UA, x, y, z);
        return insideUnitSum(alongB * alongB + alongA * alongA, [&] { return exact(p); });
    }

private:
    SelectionAxis axis;
    Vector3 A, B, D;
    Vector3 T, UA, UB; // see the constructor
    float a = 0.0f, b = 0.0f;
    double dd = 0.0;
    // The vectors above may be read only when this is true.
    bool valid = false;
};

} // namespace

bool T3DOvalSelection::contains3D(const Vector3& point, bool inScreen)
{
    if (!modelVolume)
        return false;
    // The centre is refreshed from the rings here, so the query also writes a member.
    const Vector3 F = meanOfModelPoints(0, 4), K = meanOfModelPoints(4, 4);
    centre = 0.5 * (F + K);
    return CylinderInside(modelVolume, F, K).exact(inScreen ? pointToModel(point) : point);
}

std::unique_ptr<T3DContainmentTest> T3DOvalSelection::containmentTest()
{
    const Vector3 F = modelVolume ? meanOfModelPoints(0, 4) : Vector3();
    const Vector3 K = modelVolume ? meanOfModelPoints(4, 4) : Vector3();
    if (modelVolume)
        centre = 0.5 * (F + K);
    // The test copies what it needs, so later drags do not alter one already made. It takes model
    // points, without the screen conversion contains3D offers, and its setup is done once for many
    // points.
    return std::make_unique<CylinderInside>(modelVolume, F, K);
}

// --- drags ---------------------------------------------------------------------------------------

void T3DOvalSelection::rotateAxes(const DoublePoint& p)
{
    const float turn = -sweptAngle(p);
    if (turn != 0.0f && modelVolume) {
        // The back ring follows the front one along the side lines.
        const Vector3 D = modelVolume->pointAt(4) - modelVolume->pointAt(0);
        if (turnInPlaneAxes(turn)) {
            float degrees = turn;
            radiansToDegrees(degrees);
            // Follows the points so that a later rebuildVolume places the rings at the turned
            // position.
            angle = float(wrapDegrees(double(angle + degrees)));
            for (int i = 0; i < 4; ++i)
                modelVolume->setPoint(i + 4, modelVolume->pointAt(i) + D);
            updateScreenVolume();
        }
    }
    // The anchor moves on even when nothing turned. Each call adds its turn to the angle, so the
    // turn has to be the increment since the last call.
    anchor.x = float(p.x);
    anchor.y = float(p.y);
}

// One handle serves two resizes: mouse travel along the section axis changes a radius, travel
// along the cylinder changes the length, and the larger of the two wins. The points move on the
// screen, then all figures are measured again from the model.
void T3DOvalSelection::dragEdge(const DoublePoint& mouse, Qt::KeyboardModifiers modifiers)
{
    Vector3 delta;
    if (!beginEdgeDrag(mouse, modifiers, delta))
        return;
    const bool alt = modifiers.testFlag(Qt::AltModifier), shift = modifiers.testFlag(Qt::ShiftModifier);
    int axis = -1;
    if (grabbedPart >= 0 && grabbedPart < 8) {
        const ResizeRule& rule = kResizeRules[grabbedPart];
        const Vector3 g = screenVolume->pointAt(rule.grabbed);
        const Vector3 section = g - screenVolume->pointAt(rule.opposite);
        const Vector3 along = g - screenVolume->pointAt(rule.across);
        const double sectionLength = vectorLength(flattened(section)), alongLength = vectorLength(flattened(along));
        // The mouse travel along the axis as seen on the screen, in pixels and signed. An axis
        // seen nearly end-on, 10 pixels or shorter, counts as no travel, which also keeps the
        // divisions below away from zero.
        const float s1 = sectionLength > 10.0 ? float(dot(delta, flattened(section)) / sectionLength) : 0.0f;
        const float s2 = alongLength > 10.0 ? float(dot(delta, flattened(along)) / alongLength) : 0.0f;
        if (s1 == 0.0f && s2 == 0.0f)
            return;
        if (std::fabs(s1) > std::fabs(s2)) {
            // The grabbed end moves on both rings alike.
            const Vector3 offset = (s1 / sectionLength) * section;
            screenVolume->movePoint(rule.grabbed, offset);
            screenVolume->movePoint(rule.across, offset);
            if (alt) {
                screenVolume->movePoint(rule.opposite, -offset);
                screenVolume->movePoint(acrossRings(rule.opposite), -offset);
            } else {
                // With the opposite end fixed the centre shifts by half the offset, and the other
                // axis has to go with it. Ends at 0 and 40 with an offset of 8 move the centre
                // from 20 to 24, hence 4 for these points.
                for (int other : rule.others)
                    screenVolume->movePoint(other, 0.5 * offset);
            }
            axis = rule.axis;
        } else {
            // The grabbed point's ring moves along the axis.
            const Vector3 offset = (s2 / alongLength) * along;
            // The first point of the grabbed ring; 4 - ring is then the first point of the other
            // one.
            const int ring = rule.grabbed < 4 ? 0 : 4;
            for (int i = 0; i < 4; ++i)
                screenVolume->movePoint(ring + i, offset);
            if (alt)
                for (int i = 0; i < 4; ++i)
                    screenVolume->movePoint(4 - ring + i, -offset);
            // Neither section axis, so Shift has no effect on a length drag.
            axis = 2;
        }
    }
    applyScreenVolume();
    const Vector3 c1 = meanOfModelPoints(0, 4), c2 = meanOfModelPoints(4, 4);
    centre = 0.5 * (c1 + c2);
    Vector3 a = modelVolume->pointAt(2) - c1, b = modelVolume->pointAt(1) - c1;
    radiusX = float(vectorLength(a));
    radiusY = float(vectorLength(b));
    length = float(vectorLength(c2 - c1));
    // A circular section; the length is never equalised.
    if (shift && !alt && (axis == 0 || axis == 1) && vectorLength(a) > kShortestAxis &&
        vectorLength(b) > kShortestAxis) {
        // The dragged axis sets the radius: pulling A to 5 while B is 3 makes both 5.
        if (axis == 0)
            radiusY = radiusX;
        else
            radiusX = radiusY;
        a = (radiusX / vectorLength(a)) * a;
        b = (radiusY / vectorLength(b)) * b;
        // Both rings are written from the front ring's axes, each about its own centre, so they
        // end up with the same section.
        modelVolume->setPoint(2, c1 + a);
        modelVolume->setPoint(0, c1 - a);
        modelVolume->setPoint(1, c1 + b);
        modelVolume->setPoint(3, c1 - b);
        modelVolume->setPoint(6, c2 + a);
        modelVolume->setPoint(4, c2 - a);
        modelVolume->setPoint(5, c2 + b);
        modelVolume->setPoint(7, c2 - b);
        // The model points changed after the screen points were applied, so the screen copy has to
        // be brought up to date.
        updateScreenVolume();
    }
    screenCentre = pointToScreen(centre);
    placeHandles();
}
