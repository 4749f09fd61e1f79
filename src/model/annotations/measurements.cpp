/*
 * Computes and paints the distance, angle and plane measurements between picked atoms in the 2-D
 * view. Constructors and setters copy the picked records, and the distances and angles are first
 * worked out from the view positions in those copies. Each draw projects the atoms again, so
 * crosses, lines and the projected distance and angle follow the current view. A drawing ends at
 * the first atom that is not set, so an unfinished measurement shows just the part picked so far.
 */
#include "model/annotations/measurements.h"

#include "core/drawing.h"
#include "core/numeric.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

namespace {

constexpr float kCrossHalfLength = 4.0f;
constexpr float kCrossWidth = 2.0f;
constexpr int kLabelPointSize = 16;

Vector3 viewOf(const DisplayAtom& atom)
{
    return Vector3(atom.viewX, atom.viewY, atom.viewZ);
}

// The red cross that marks a picked atom.
void drawAtomMarker(QPainter* painter, const Vector3& screen)
{
    drawCross(painter, DoublePoint{screen.x, screen.y}, kRedColor, kCrossHalfLength, kCrossWidth);
}

// Copies a picked atom and marks it set; false (nothing changed) for null.
bool takeAtom(const DisplayAtom* picked, DisplayAtom& atom, bool& set)
{
    if (!picked)
        return false;
    atom = *picked;
    set = true;
    return true;
}

// The marked pair of the distance and the plane: a cross on each set atom
// (from the first on), and the red line when both are. p1 and p2 take the
// drawing positions, r1 and r2 the rotated view positions; true when the
// line was drawn.
bool drawAtomPair(QPainter* painter, const DisplayAtom& first, const DisplayAtom& second, bool secondSet,
                  TObject& object, Vector3& r1, Vector3& p1, Vector3& r2, Vector3& p2)
{
    // projectPointInView rewrites p1 in place, from the atom's own coordinates to the drawing
    // position, so the cross and the line have to come after it.
    p1 = Vector3(first.atom.x, first.atom.y, first.atom.z);
    object.projectPointInView(r1, p1);
    drawAtomMarker(painter, p1);
    if (!secondSet)
        return false;
    p2 = Vector3(second.atom.x, second.atom.y, second.atom.z);
    object.projectPointInView(r2, p2);
    drawAtomMarker(painter, p2);
    drawLine(painter, QPointF(p1.x, p1.y), QPointF(p2.x, p2.y), 2.0f, kRedColor);
    return true;
}

} // namespace

// --- shared arithmetic ------------------------------------------------------------------

void viewDistances(const DisplayAtom& a, const DisplayAtom& b, double* distance, double* projected)
{
    // Differences of 3, 4 and 12 give a distance of 13 and a projected distance of 5, which leaves
    // out the depth.
    const float dx = float(a.viewX) - float(b.viewX);
    const float dy = float(a.viewY) - float(b.viewY);
    const float dz = float(a.viewZ) - float(b.viewZ);
    if (distance)
        *distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (projected)
        *projected = std::sqrt(dx * dx + dy * dy);
}

// Divides the dot product of the two arms by their lengths and takes the arc cosine. With m at the
// origin, a at (1, 0, 1) and c at (1, 0, 0) the cosine is 1 / 1.414 and the angle 45 degrees; with
// onlyXY both arms become (1, 0) and it is 0.
double angleAtVertex(const Vector3& a, const Vector3& m, const Vector3& c, bool onlyXY)
{
    const float ux = float(a.x) - float(m.x), uy = float(a.y) - float(m.y);
    const float wx = float(c.x) - float(m.x), wy = float(c.y) - float(m.y);
    const float uz = onlyXY ? 0.0f : float(a.z) - float(m.z);
    const float wz = onlyXY ? 0.0f : float(c.z) - float(m.z);
    const float lu = std::sqrt(ux * ux + uy * uy + uz * uz);
    const float lw = std::sqrt(wx * wx + wy * wy + wz * wz);
    // An arm without length has no direction: no angle rather than NaN.
    if (!(lu > 0.0f) || !(lw > 0.0f))
        return 0.0;
    // Rounding can lift the quotient for parallel arms slightly above 1, where acos would return
    // NaN.
    const float cosine = std::clamp((ux * wx + uy * wy + uz * wz) / (lu * lw), -1.0f, 1.0f);
    return std::acos(cosine) * 180.0f / float(gPi);
}

// --- distance ---------------------------------------------------------------------------

TLineMeasurement::TLineMeasurement(const DisplayAtom* first, const DisplayAtom* second)
{
    kind = kObjectKindLineMeasurement;
    // The && stops at the first null, so a second atom given without a first is not taken, and
    // both distances stay 0.
    if (takeAtom(first, firstAtom, firstSet) && takeAtom(second, secondAtom, secondSet))
        viewDistances(firstAtom, secondAtom, &distance, &projectedDistance);
}

TLineMeasurement::~TLineMeasurement() = default;

void TLineMeasurement::setSecondAtom(const DisplayAtom* atom)
{
    if (takeAtom(atom, secondAtom, secondSet))
        viewDistances(firstAtom, secondAtom, &distance, &projectedDistance);
}

void TLineMeasurement::draw(QPainter* painter)
{
    Vector3 r1, p1, r2, p2;
    // drawAtomPair draws as part of this condition: with one atom set it leaves a single cross and
    // returns false, so no label follows.
    if (!painter || !firstSet || !drawAtomPair(painter, firstAtom, secondAtom, secondSet, *this, r1, p1, r2, p2))
        return;
    // The projected distance changes as the view turns, so it is renewed here from the rotated
    // positions; the true distance keeps its value from when the atoms were set.
    const float dx = float(r1.x) - float(r2.x), dy = float(r1.y) - float(r2.y);
    projectedDistance = std::sqrt(dx * dx + dy * dy);
    const QString text = QString::asprintf("%.3f \u00c5 (Proj: %.3f \u00c5)", distance, projectedDistance);
    drawLabel(painter, DoublePoint{(p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5}, text, labelColour,
              kLabelPointSize, true);
}

// --- angle --------------------------------------------------------------------------------

TAngleMeasurement::TAngleMeasurement(const DisplayAtom* first, const DisplayAtom* vertex, const DisplayAtom* third)
{
    kind = kObjectKindAngleMeasurement;
    if (takeAtom(first, firstAtom, firstSet) && takeAtom(vertex, secondAtom, secondSet) &&
        takeAtom(third, thirdAtom, thirdSet))
        computeAngles();
}

TAngleMeasurement::~TAngleMeasurement() = default;

void TAngleMeasurement::computeAngles()
{
    const Vector3 a = viewOf(firstAtom), m = viewOf(secondAtom), c = viewOf(thirdAtom);
    angle = angleAtVertex(a, m, c, false);
    projectedAngle = angleAtVertex(a, m, c, true);
}

// Replacing the vertex leaves the stored angles as they were; setThirdAtom has to follow to bring
// both up to date.
void TAngleMeasurement::setSecondAtom(const DisplayAtom* atom)
{
    takeAtom(atom, secondAtom, secondSet);
}

void TAngleMeasurement::setThirdAtom(const DisplayAtom* atom)
{
    if (takeAtom(atom, thirdAtom, thirdSet) && firstSet && secondSet)
        computeAngles();
}

void TAngleMeasurement::draw(QPainter* painter)
{
    if (!painter || !firstSet)
        return;
    const DisplayAtom* atoms[3] = {&firstAtom, &secondAtom, &thirdAtom};
    const bool set[3] = {firstSet, secondSet, thirdSet};
    Vector3 screen[3];
    int count = 0;
    // Stops at the first atom that is not set, so a third atom without a vertex is not drawn. A
    // count of 2 gives two crosses and one line; the label needs 3.
    for (int i = 0; i < 3 && set[i]; ++i) {
        Vector3 rotated;
        screen[i] = Vector3(atoms[i]->atom.x, atoms[i]->atom.y, atoms[i]->atom.z);
        projectPointInView(rotated, screen[i]);
        drawAtomMarker(painter, screen[i]);
        count = i + 1;
    }
    for (int i = 1; i < count; ++i)
        drawLine(painter, QPointF(screen[i - 1].x, screen[i - 1].y), QPointF(screen[i].x, screen[i].y), 3.0f,
                 kRedColor);
    if (count < 3)
        return;
    projectedAngle = angleAtVertex(screen[0], screen[1], screen[2], true);
    char text[256];
    std::snprintf(text, sizeof text, "%.2fdeg (Proj: %.2fdeg)", angle, projectedAngle);
    // Halfway between the midpoints of first-vertex and first-third: x values of 0, 100 and 200
    // give 0 + 25 + 50 = 75.
    const DoublePoint at{screen[0].x / 2 + screen[1].x / 4 + screen[2].x / 4,
                         screen[0].y / 2 + screen[1].y / 4 + screen[2].y / 4};
    drawLabel(painter, at, QString::fromLatin1(text), labelColour, kLabelPointSize, true);
}

// --- plane --------------------------------------------------------------------------------

TPlaneMeasurement::TPlaneMeasurement(const DisplayAtom* first, const DisplayAtom* second)
{
    kind = kObjectKindPlaneMeasurement;
    if (takeAtom(first, firstAtom, firstSet))
        takeAtom(second, secondAtom, secondSet);
}

TPlaneMeasurement::~TPlaneMeasurement() = default;

void TPlaneMeasurement::setSecondAtom(const DisplayAtom* atom)
{
    takeAtom(atom, secondAtom, secondSet);
}

// Stores values the caller has worked out; nothing here derives them from the atoms. The fourth
// index is kept but does not appear in the label.
void TPlaneMeasurement::setPlane(double h, double k, double l, double fourth, float spacing)
{
    planeIndices[0] = h;
    planeIndices[1] = k;
    planeIndices[2] = l;
    planeIndices[3] = fourth;
    dSpacing = spacing;
}

QString TPlaneMeasurement::labelText() const
{
    return QString::asprintf("[%d, %d, %d] (%.2f \u00c5)", roundToInt(planeIndices[0]), roundToInt(planeIndices[1]),
                             roundToInt(planeIndices[2]), dSpacing);
}

void TPlaneMeasurement::draw(QPainter* painter)
{
    Vector3 r1, p1, r2, p2;
    if (!painter || !firstSet || !drawAtomPair(painter, firstAtom, secondAtom, secondSet, *this, r1, p1, r2, p2))
        return;
    drawLabel(painter, DoublePoint{(p1.x + p2.x) * 0.5 + 2.0, (p1.y + p2.y) * 0.5 + 2.0}, labelText(), kBlackColor,
              kLabelPointSize, true);
}
