// From an orientation relationship to the geometry of a bicrystal: the
// relationship matrix between the lattices of A and B, the interface frame,
// the placement of each grain (rotation, translation, tilt), the depths and
// the cells of each crystal that cover its part of the region.
//
// A crystal's structure matrix S has the cartesian a, b, c as rows, so a
// direction [uvw] is S^T [uvw] in cartesian components.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "core/log.h"
#include "core/numeric.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/lattice_translations.h"
#include "model/diffraction/recip_lattice.h"
#include "model/interface/interface.h"

namespace {

// How far a direction may stand out of the plane it should lie in: the
// tolerance of the orientation check between the two crystals, 0.1 degrees.
const double kOutOfPlaneSine = std::sin(0.1 * 3.14159265358979323846 / 180.0);

Vector3 firstThree(const Vector4& v)
{
    return {v.x, v.y, v.z};
}

bool isZeroOrBroken(const Vector4& v)
{
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return true;
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

Matrix4 transposed(const Matrix4& m)
{
    Matrix4 t;
    transposedMatrix(m, t);
    return t;
}

Matrix4 inverted(const Matrix4& m)
{
    Matrix4 i;
    invertMatrix(m, i);
    return i;
}

Matrix4 product(const Matrix4& a, const Matrix4& b)
{
    Matrix4 p;
    multiplyMatrices(p, a, b);
    return p;
}

Vector4 apply(const Matrix4& m, const Vector4& v)
{
    Vector4 out;
    transformVector(out, m, v);
    return out;
}

// Translation column and fourth row cleared, fourth diagonal element 1.
void clearTranslation(Matrix4& m)
{
    for (int i = 0; i < 3; ++i) {
        m[i][3] = 0.0;
        m[3][i] = 0.0;
    }
    m[3][3] = 1.0;
}

Matrix4 rowsMatrix(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Matrix4 m;
    identityMatrix(m);
    const Vector3 rows[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        m[i][0] = rows[i].x;
        m[i][1] = rows[i].y;
        m[i][2] = rows[i].z;
    }
    return m;
}

Vector3 cartesianOf(const TCrystal& crystal, const Vector4& uvw)
{
    return firstThree(apply(transposed(crystal.structureMatrix), Vector4(uvw.x, uvw.y, uvw.z, 0.0)));
}

// The indices of a direction: whole ones without a common factor where it
// is a lattice direction of the crystal, else the direction scaled to a
// smallest index of 1 (tiny components, rounding left-overs, cleared).
Vector4 directionIndices(const TCrystal& crystal, const Vector4& v)
{
    Vector3 d(v.x, v.y, v.z), whole;
    if (wholeIndicesAlong(crystal, d, whole))
        return Vector4(whole.x, whole.y, whole.z, 0.0);
    const double largest = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    double smallest = largest;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < 1e-9 * largest)
            d[k] = 0.0;
        else
            smallest = std::min(smallest, std::fabs(d[k]));
    }
    if (smallest > 0.0 && std::isfinite(smallest))
        d = (1.0 / smallest) * d;
    return Vector4(d.x, d.y, d.z, 0.0);
}

// A grain seen along the viewing direction: its fractional components of
// one angstrom along the view, and the shortest lattice vector along it
// where there is one.
struct GrainAlongView {
    const TCrystal* crystal = nullptr;
    Vector3 unit;
    bool repeats = false;
    Vector3 repeat;
    double length = 0.0;
};

GrainAlongView grainAlongView(const TCrystal& crystal, const Vector4& direction)
{
    GrainAlongView g;
    g.crystal = &crystal;
    const Vector3 d(direction.x, direction.y, direction.z);
    const double length = fractionalLength(crystal, d);
    if (!(length > 0.0) || !std::isfinite(length))
        return g;
    g.unit = (1.0 / length) * d;
    Vector3 whole;
    if (wholeIndicesAlong(crystal, d, whole)) {
        g.repeat = shortestLatticeVectorAlong(crystal, whole);
        g.length = fractionalLength(crystal, g.repeat);
        g.repeats = g.length > 0.0;
    }
    return g;
}

// The shortest depth up to `deepest` (or one repeat of the grain of the
// longer one) whose vector along the view lies within the tolerance of a
// lattice vector of both grains: whole repeats of one grain, tried in order
// of depth. 0 when there is none.
double shortestCommonRepeat(const GrainAlongView& a, const GrainAlongView& b, double tolerance, double deepest)
{
    std::vector<double> depths;
    for (const GrainAlongView* g : {&a, &b}) {
        if (!g->repeats)
            continue;
        const double last = std::max(deepest, g->length) * (1.0 + 1e-12);
        for (int k = 1; k * g->length <= last; ++k)
            depths.push_back(k * g->length);
    }
    std::sort(depths.begin(), depths.end());
    for (double D : depths) {
        double offA = 0.0, offB = 0.0;
        nearestLatticeVector(*a.crystal, D * a.unit, &offA);
        nearestLatticeVector(*b.crystal, D * b.unit, &offB);
        if (offA <= tolerance && offB <= tolerance)
            return D;
    }
    return 0.0;
}

// A grain's repeat along the view for a message: "3.253 \u00c5 ([1 0 0] of A)".
QString repeatText(const GrainAlongView& g, const char* letter)
{
    return QString::asprintf("%.3f \u00c5 (", g.length) + latticeVectorText(g.repeat)
           + QStringLiteral(" of %1)").arg(QLatin1String(letter));
}

// Why no depth is a repeat of both grains, and what to change.
QString noCommonRepeatText(const GrainAlongView& a, const GrainAlongView& b)
{
    const QString nameA = crystalInMessage(a.crystal, "A"), nameB = crystalInMessage(b.crystal, "B");
    const QString change =
        QStringLiteral(" Choose a zone axis that is a lattice direction of both crystals (see \"Zone Axis\"), other "
                       "parallel planes and directions, or give the interface a fixed depth (Interface Options).");
    const QString within = QString::asprintf("within %.2f \u00c5", TInterface::kRepeatTolerance);
    const QString upTo = QString::asprintf("up to %.0f \u00c5 deep", TInterface::kDeepestCommonRepeat);
    QString why;
    if (!a.repeats && !b.repeats) {
        why = QStringLiteral("the viewing direction is along no lattice direction of %1 nor of %2, so neither grain "
                             "repeats along it")
                  .arg(nameA, nameB);
    } else if (!a.repeats || !b.repeats) {
        const bool aRepeats = a.repeats;
        const GrainAlongView& with = aRepeats ? a : b;
        const GrainAlongView& without = aRepeats ? b : a;
        const Vector4 indices = directionIndices(*without.crystal, Vector4(without.unit.x, without.unit.y,
                                                                            without.unit.z, 0.0));
        const QString inOther = QStringLiteral("[%1 %2 %3]")
                                    .arg(indices.x + 0.0, 0, 'g', 4)
                                    .arg(indices.y + 0.0, 0, 'g', 4)
                                    .arg(indices.z + 0.0, 0, 'g', 4);
        why = QStringLiteral("grain %1 repeats every %2 along the viewing direction, which is %3 in %4, no lattice "
                             "direction of it, and no whole number of those repeats %5 comes %6 of a lattice "
                             "vector of grain %7")
                  .arg(QLatin1String(aRepeats ? "A" : "B"), repeatText(with, aRepeats ? "A" : "B"), inOther,
                       aRepeats ? nameB : nameA, upTo, within, QLatin1String(aRepeats ? "B" : "A"));
    } else {
        why = QStringLiteral("grain A repeats every %1 and grain B every %2 along the viewing direction, and no "
                             "depth %3 is whole repeats of both %4")
                  .arg(repeatText(a, "A"), repeatText(b, "B"), upTo, within);
    }
    return QStringLiteral("Quarvex cannot build this interface without a depth that is a repeat of both grains: ")
           + why + QLatin1Char('.') + change;
}

// The part of a fractional vector along the unit one, in angstroms.
double alongView(const TCrystal& crystal, const Vector3& f, const Vector3& unit)
{
    const double sum = fractionalLength(crystal, f + unit), difference = fractionalLength(crystal, f - unit);
    return (sum * sum - difference * difference) / 4.0;
}

// Everything derived from an orientation, worked out before any of it is
// taken over.
struct DerivedOrientation {
    Vector4 normalA, normalB;
    Matrix4 frameA, frameB; // the crystals' rotation matrices (plane-direction form)
    bool framesSet = false;
    Matrix4 relationship;
    Vector4 planeInB;
    Vector4 zoneInA, zoneInB;
};

bool relationshipFromPlanes(const TCrystal& A, const TCrystal& B, const InterfaceOrientation& o,
                            DerivedOrientation& d, QString& problem)
{
    problem = planeDirectionProblem(A, B, o);
    if (!problem.isEmpty())
        return false;
    A.reciprocalToDirect(o.planeA, d.normalA);
    B.reciprocalToDirect(o.planeB, d.normalB);
    planeDirectionFrame(o.directionA, d.normalA, A.structureMatrix, d.frameA);
    planeDirectionFrame(o.directionB, d.normalB, B.structureMatrix, d.frameB);
    d.framesSet = true;
    d.relationship = product(product(product(A.structureMatrix, d.frameA), inverted(d.frameB)),
                             inverted(B.structureMatrix));
    return true;
}

bool relationshipFromAxis(const TCrystal& A, const TCrystal& B, const InterfaceOrientation& o, DerivedOrientation& d)
{
    Vector3 n = cartesianOf(A, o.rotationAxis);
    if (!(n.normalize() > 0.0))
        return false;
    // An axis along z (either way) has no cross product with z: take y.
    Vector3 p = cross(n, Vector3(0.0, 0.0, 1.0));
    if (vectorLength(p) < 1e-5)
        p = Vector3(0.0, 1.0, 0.0);
    p.normalize();
    const Vector3 q = cross(p, n);
    const Matrix4 F = rowsMatrix(q, p, n);
    // In double precision: a turn of single-precision sine and cosine is no
    // rotation to 1e-8, and grain A's lattice, placed through it, would
    // carry that into every cell picked on it.
    const double theta = -o.rotationAngle * gPi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const Matrix4 Z = rowsMatrix(Vector3(c, s, 0.0), Vector3(-s, c, 0.0), Vector3(0.0, 0.0, 1.0));
    d.relationship = product(product(product(inverted(product(F, inverted(A.structureMatrix))), Z), F),
                             inverted(B.structureMatrix));
    A.reciprocalToDirect(o.planeA, d.normalA);
    B.reciprocalToDirect(o.planeB, d.normalB);
    return true;
}

// The derived orientation, or a reason to refuse it.
bool deriveOrientation(const TCrystal& A, const TCrystal& B, const InterfaceOrientation& o, DerivedOrientation& d,
                       QString& problem)
{
    // Each refusal ends by naming the fields to look at, as the dialogs label them.
    const QString zeroIndices = QStringLiteral("The indices of a plane, a direction or an axis must not all be 0: see %1.");
    const QString planeAndZone = QStringLiteral("\"Interface Plane [HKL]\" and \"Zone Axis\"");
    if (isZeroOrBroken(o.zoneAxis) || isZeroOrBroken(o.interfacePlane)) {
        problem = zeroIndices.arg(isZeroOrBroken(o.interfacePlane) ? QStringLiteral("\"Interface Plane [HKL]\"")
                                                                   : QStringLiteral("\"Zone Axis\""));
        return false;
    }
    if (o.specifyAsPlaneDirection) {
        if (!relationshipFromPlanes(A, B, o, d, problem))
            return false;
    } else if (isZeroOrBroken(o.rotationAxis) || !relationshipFromAxis(A, B, o, d)) {
        problem = zeroIndices.arg(QStringLiteral("\"Rotation Axis\""));
        return false;
    }
    const Matrix4& R = d.relationship;
    const Matrix4 Rt = transposed(R);

    // The interface plane in B: its normal direction carried over from A.
    if (o.interfaceIsRelativeToA)
        d.planeInB = apply(product(product(B.metricTensor, Rt), inverted(A.metricTensor)), o.interfacePlane);
    else
        d.planeInB = o.interfacePlane;

    // The zone axis in both crystals, as it is: carried into the other
    // crystal it keeps its direction, whole indices where it is a lattice
    // direction there (rounding it to nearby indices would view the grain
    // along another direction, and a repeat of those indices would be none
    // of the typed zone's).
    Vector4 typedZoneInB;
    if (o.zoneAxisIsRelativeToA) {
        Vector4 t = o.zoneAxis;
        if (!o.zoneAxisIsUVW)
            A.directionNormalToPlane(t);
        d.zoneInA = t;
        d.zoneInB = apply(Rt, t);
        typedZoneInB = d.zoneInB;
    } else {
        Vector4 u = o.zoneAxis;
        if (!o.zoneAxisIsUVW)
            B.directionNormalToPlane(u);
        d.zoneInB = u;
        typedZoneInB = u;
        d.zoneInA = apply(inverted(Rt), u);
    }
    d.zoneInA = directionIndices(A, d.zoneInA);
    d.zoneInB = directionIndices(B, d.zoneInB);

    // The frame needs an interface normal that is not along the zone.
    Vector4 nc;
    B.reciprocalToCartesian(d.planeInB, nc);
    Vector3 n = firstThree(nc), z = cartesianOf(B, d.zoneInB);
    const double nLength = n.normalize(), zLength = z.normalize();
    if (!(nLength > 0.0) || !(zLength > 0.0) || !std::isfinite(nLength + zLength)) {
        problem = zeroIndices.arg(planeAndZone);
        return false;
    }
    const double sine = vectorLength(cross(n, z));
    if (!(sine > 1e-6) || !std::isfinite(sine)) {
        problem = QStringLiteral("The normal of the interface plane lies along the zone axis: see %1.").arg(planeAndZone);
        return false;
    }
    // The view looks along the interface: a zone axis out of the plane
    // would build the boundary on another plane without a word.
    Vector3 typedZone = cartesianOf(B, typedZoneInB);
    if (!(typedZone.normalize() > 0.0) || !(std::fabs(dot(n, typedZone)) < kOutOfPlaneSine)) {
        problem = QStringLiteral("The zone axis does not lie in the interface plane: see %1.").arg(planeAndZone);
        return false;
    }
    return true;
}

} // namespace

// --- geometric helpers --------------------------------------------------------------------------

// The turns are worked out in double precision: single-precision sines and
// cosines are no rotation to 1e-8, which a grain's lattice would carry into
// every cell picked on it.
void xRotationMatrix(Matrix4& out, float degrees)
{
    const double r = degrees * gPi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    identityMatrix(out);
    out[1][1] = c;
    out[1][2] = -s;
    out[2][1] = s;
    out[2][2] = c;
}

void zRotationMatrix(Matrix4& out, float degrees)
{
    const double r = degrees * gPi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    identityMatrix(out);
    out[0][0] = c;
    out[0][1] = -s;
    out[1][0] = s;
    out[1][1] = c;
}

void planeDirectionFrame(const Vector4& d, const Vector4& m, const Matrix4& S, Matrix4& out)
{
    const Matrix4 toCartesian = transposed(S);
    Vector3 dc = firstThree(apply(toCartesian, Vector4(d.x, d.y, d.z, 0.0)));
    Vector3 mc = firstThree(apply(toCartesian, Vector4(m.x, m.y, m.z, 0.0)));
    dc.normalize();
    mc.normalize();
    Vector3 t = cross(dc, mc);
    t.normalize();
    invertMatrix(rowsMatrix(dc, mc, t), out);
}

bool reduceDirectionToIntegers(Vector4& v)
{
    v.w = 0.0;
    for (int k = 0; k < 3; ++k)
        v[k] = snapNearInteger(static_cast<float>(v[k]));
    double smallest = 1000.0;
    for (int k = 0; k < 3; ++k)
        if (v[k] != 0.0 && std::fabs(v[k]) < smallest)
            smallest = std::fabs(v[k]);
    for (int k = 0; k < 3; ++k)
        v[k] /= smallest;
    auto allWhole = [&v]() {
        for (int k = 0; k < 3; ++k) {
            double component = v[k];
            if (!snapToInteger(component))
                return false;
            v[k] = component;
        }
        return true;
    };
    if (allWhole())
        return true;
    for (int factor = 2; factor <= 5; ++factor) {
        for (int k = 0; k < 3; ++k)
            v[k] *= factor;
        if (allWhole())
            return true;
    }
    return false;
}

// --- orientation ----------------------------------------------------------------------------------

QString crystalInMessage(const TCrystal* crystal, const char* letter, const char* noun)
{
    const QString text = QStringLiteral("%1 %2").arg(QLatin1String(noun), QLatin1String(letter));
    const QString name = crystal ? crystal->nameText().trimmed() : QString();
    return name.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, name);
}

QString planeDirectionProblem(const TCrystal& a, const TCrystal& b, const InterfaceOrientation& o)
{
    const struct {
        const TCrystal& crystal;
        const Vector4& plane;
        const Vector4& direction;
        const char* letter;
    } grains[2] = {{a, o.planeA, o.directionA, "A"}, {b, o.planeB, o.directionB, "B"}};
    for (const auto& g : grains) {
        const QString crystal = crystalInMessage(&g.crystal, g.letter);
        const QString row = QStringLiteral(" of crystal %1.").arg(QString::fromLatin1(g.letter));
        const QString both = QStringLiteral(": see \"Planes\" and \"Directions\"") + row;
        if (isZeroOrBroken(g.plane))
            return QStringLiteral("The indices of the plane of %1 must not all be 0: see \"Planes\"").arg(crystal) + row;
        if (isZeroOrBroken(g.direction))
            return QStringLiteral("The indices of the direction of %1 must not all be 0: see \"Directions\"").arg(crystal)
                   + row;
        Vector4 normal;
        g.crystal.reciprocalToDirect(g.plane, normal);
        Vector3 dc = cartesianOf(g.crystal, g.direction), mc = cartesianOf(g.crystal, normal);
        dc.normalize();
        mc.normalize();
        const double sine = vectorLength(cross(dc, mc));
        if (!(sine > 1e-6) || !std::isfinite(sine))
            return QStringLiteral("The direction of %1 lies along the normal of its plane").arg(crystal) + both;
        // Out of its plane, the direction would shear the crystal's frame.
        if (!(std::fabs(dot(dc, mc)) < kOutOfPlaneSine))
            return QStringLiteral("The direction of %1 does not lie in its plane").arg(crystal) + both;
    }
    return {};
}

bool interfaceOrientationIsUsable(const TCrystal& a, const TCrystal& b, const InterfaceOrientation& o,
                                  QString* problem)
{
    DerivedOrientation derived;
    QString reason;
    const bool usable = deriveOrientation(a, b, o, derived, reason);
    if (problem)
        *problem = reason;
    return usable;
}

bool TInterface::setOrientation(const InterfaceOrientation& o, bool force)
{
    if (!crystalA || !crystalB)
        return false;
    if (!force && orientationUsable && !orientationDiffers(o))
        return true;
    DerivedOrientation derived;
    QString problem;
    if (!deriveOrientation(*crystalA, *crystalB, o, derived, problem)) {
        showMessage(problem);
        return false;
    }
    discardDefinedUnitCell();
    parameters.orientation = o;
    planeA = o.planeA;
    directionA = o.directionA;
    planeB = o.planeB;
    directionB = o.directionB;
    rotationAxis = o.rotationAxis;
    zoneAxis = o.zoneAxis;
    interfacePlane = o.interfacePlane;
    rotationAngle = o.rotationAngle;
    normalDirectionA = derived.normalA;
    normalDirectionB = derived.normalB;
    rotationA = o.rotationCrystalA;
    rotationB = o.rotationCrystalB;
    penetrating = o.drawPenetratingLattices;
    if (derived.framesSet) {
        crystalA->orientationMatrix = derived.frameA;
        crystalB->orientationMatrix = derived.frameB;
    }
    relationshipMatrix = derived.relationship;
    interfacePlaneInB = derived.planeInB;
    zoneAxisInA = derived.zoneInA;
    zoneAxisInB = derived.zoneInB;
    orientationUsable = true;
    return true;
}

void TInterface::relationshipFromPlanesAndDirections()
{
    DerivedOrientation derived;
    QString problem;
    if (crystalA && crystalB && relationshipFromPlanes(*crystalA, *crystalB, parameters.orientation, derived, problem)) {
        normalDirectionA = derived.normalA;
        normalDirectionB = derived.normalB;
        crystalA->orientationMatrix = derived.frameA;
        crystalB->orientationMatrix = derived.frameB;
        relationshipMatrix = derived.relationship;
    }
}

void TInterface::relationshipFromAxisAngle()
{
    DerivedOrientation derived;
    if (crystalA && crystalB && relationshipFromAxis(*crystalA, *crystalB, parameters.orientation, derived))
        relationshipMatrix = derived.relationship;
}

// --- frame, placement, cells --------------------------------------------------------------------------

void TInterface::computeViewFrame()
{
    Vector4 nc;
    crystalB->reciprocalToCartesian(interfacePlaneInB, nc);
    Vector3 n = firstThree(nc);
    n.normalize();
    Vector3 z = cartesianOf(*crystalB, zoneAxisInB);
    z.normalize();
    Vector3 x = cross(n, z);
    x.normalize();
    const Vector3 y = cross(z, x);
    viewFrameX = Vector4(x.x, x.y, x.z, 0.0);
    viewFrameY = Vector4(y.x, y.y, y.z, 0.0);
    viewFrameZ = Vector4(z.x, z.y, z.z, 0.0);
    viewFrameMatrix = rowsMatrix(x, y, z);
    latticeFrameB = product(viewFrameMatrix, inverted(crystalB->structureMatrix));
    clearTranslation(latticeFrameB);
}

void TInterface::computeGrainPlacement(bool wholeRegion)
{
    computeViewFrame();
    latticeFrameA = product(latticeFrameB, inverted(relationshipMatrix));
    clearTranslation(latticeFrameA);
    computeCellRanges(wholeRegion);

    // Fractional coordinates of a crystal to the interface frame.
    Matrix4 placementA = transposed(inverted(latticeFrameA));
    Matrix4 placementB = transposed(inverted(latticeFrameB));
    Matrix4 turn;
    if (rotationA != 0.0f) {
        zRotationMatrix(turn, rotationA);
        placementA = product(turn, placementA);
        zRotationMatrix(crystalA->orientationMatrix, -rotationA);
    }
    if (rotationB != 0.0f) {
        zRotationMatrix(turn, rotationB);
        placementB = product(turn, placementB);
        zRotationMatrix(crystalB->orientationMatrix, -rotationB);
    }
    if (rotationOfInterface != 0.0f)
        xRotationMatrix(tiltMatrix, rotationOfInterface);
    clearTranslation(placementA);
    clearTranslation(placementB);
    crystalA->viewMatrix = placementA;
    crystalB->viewMatrix = placementB;
    if (crystalA->reciprocalLattice)
        crystalA->reciprocalLattice->orientation = placementA;
    if (crystalB->reciprocalLattice)
        crystalB->reciprocalLattice->orientation = placementB;
    for (int k = 0; k < 3; ++k) {
        crystalA->viewMatrix[k][3] = translationA[k];
        crystalB->viewMatrix[k][3] = translationB[k];
    }
}

void TInterface::computeCellRanges(bool wholeRegion)
{
    // The viewing direction in each grain's indices, as the frame has it.
    const Vector4 viewInA = apply(inverted(transposed(relationshipMatrix)), zoneAxisInB);
    const GrainAlongView alongA = grainAlongView(*crystalA, viewInA), alongB = grainAlongView(*crystalB, zoneAxisInB);
    depthA = static_cast<float>(alongA.length);
    depthB = static_cast<float>(alongB.length);
    depthProblem.clear();
    commonDepth = shortestCommonRepeat(alongA, alongB, kRepeatTolerance, kDeepestCommonRepeat);
    double D = depth;
    if (!fixedDepth) {
        D = commonDepth;
        if (!(D > 0.0)) {
            depthProblem = noCommonRepeatText(alongA, alongB);
            // Ranges for something: the build is refused.
            D = std::max({alongA.length, alongB.length, 1.0});
        }
    }
    blockDepthValue = static_cast<float>(D);
    grainDepthA = grainDepthB = blockDepthValue;
    const struct {
        const GrainAlongView& along;
        Vector3& nearest;
        double& off;
        float& grainDepth;
    } fits[2] = {{alongA, depthVectorA, depthOffA, grainDepthA}, {alongB, depthVectorB, depthOffB, grainDepthB}};
    for (const auto& g : fits) {
        g.nearest = nearestLatticeVector(*g.along.crystal, D * g.along.unit, &g.off);
        // A grain whose lattice vector falls short of the depth fills only
        // up to it: the atoms beyond would repeat those at the near face.
        if (!fixedDepth && depthProblem.isEmpty() && g.off > 1e-6)
            g.grainDepth = static_cast<float>(std::min(D, alongView(*g.along.crystal, g.nearest, g.along.unit)));
    }

    // Interface frame to each crystal's cells: the inverse of the grain's
    // turn about z and then of the tilt, which the build applies last.
    Matrix4 turnA, turnB, tilt;
    zRotationMatrix(turnA, rotationA);
    zRotationMatrix(turnB, rotationB);
    xRotationMatrix(tilt, rotationOfInterface);
    const Matrix4 untilt = inverted(tilt);
    rangeMatrixA = product(product(transposed(latticeFrameA), inverted(turnA)), untilt);
    rangeMatrixB = product(product(transposed(latticeFrameB), inverted(turnB)), untilt);

    // The region each grain may fill, before the tilt (the build keeps
    // positions by where they lie before it), less the grain's translation.
    const float W = blockWidth, H = blockHeight;
    const struct {
        float* range;
        const Matrix4 toCells;
        float depth;
        bool top;
        const Vector4& translation;
    } grains[2] = {{cellRangeA, product(transposed(latticeFrameA), inverted(turnA)), grainDepthA, topCrystalIsA,
                    translationA},
                   {cellRangeB, product(transposed(latticeFrameB), inverted(turnB)), grainDepthB, !topCrystalIsA,
                    translationB}};
    for (const auto& g : grains) {
        const float yLow = wholeRegion ? -H / 2.0f : (g.top ? 0.0f : -H / 2.0f);
        const float yHigh = wholeRegion ? H / 2.0f : (g.top ? H / 2.0f : 0.0f);
        float lowest[3] = {1000.0f, 1000.0f, 1000.0f}, highest[3] = {-1000.0f, -1000.0f, -1000.0f};
        for (int corner = 0; corner < 8; ++corner) {
            const Vector4 p(((corner & 1) ? W : 0.0f) - g.translation.x,
                            ((corner & 2) ? yHigh : yLow) - g.translation.y,
                            ((corner & 4) ? g.depth : 0.0f) - g.translation.z, 0.0);
            const Vector4 f = apply(g.toCells, p);
            for (int k = 0; k < 3; ++k) {
                const float value = static_cast<float>(f[k]);
                lowest[k] = std::min(lowest[k], value);
                highest[k] = std::max(highest[k], value);
            }
        }
        for (int k = 0; k < 3; ++k) {
            g.range[k] = static_cast<float>(saturatingCast<int32_t>(lowest[k] - 1.0f));
            g.range[k + 3] = static_cast<float>(saturatingCast<int32_t>(highest[k] + 1.0f));
        }
    }
}

namespace {

// What prepareBuild changes before it knows that the atoms fit, so that a
// refused build leaves the interface as it was.
struct PlacementState {
    Matrix4 viewA, viewB, orientationA, orientationB, frameA, frameB, rangeA, rangeB, view, tilt;
    Vector4 x, y, z;
    float depths[5];
    float rangesA[6], rangesB[6];
    Vector3 depthVectorA, depthVectorB;
    double depthOffA = 0.0, depthOffB = 0.0;
    QString depthProblem;

    void save(const TInterface& i)
    {
        viewA = i.crystalA->viewMatrix;
        viewB = i.crystalB->viewMatrix;
        orientationA = i.crystalA->orientationMatrix;
        orientationB = i.crystalB->orientationMatrix;
        frameA = i.latticeFrameA;
        frameB = i.latticeFrameB;
        rangeA = i.rangeMatrixA;
        rangeB = i.rangeMatrixB;
        view = i.viewFrameMatrix;
        tilt = i.tiltMatrix;
        x = i.viewFrameX;
        y = i.viewFrameY;
        z = i.viewFrameZ;
        const float d[5] = {i.depthA, i.depthB, i.grainDepthA, i.grainDepthB, i.blockDepthValue};
        std::copy(d, d + 5, depths);
        std::copy(i.cellRangeA, i.cellRangeA + 6, rangesA);
        std::copy(i.cellRangeB, i.cellRangeB + 6, rangesB);
        depthVectorA = i.depthVectorA;
        depthVectorB = i.depthVectorB;
        depthOffA = i.depthOffA;
        depthOffB = i.depthOffB;
        depthProblem = i.depthProblem;
    }
    void restore(TInterface& i) const
    {
        i.crystalA->viewMatrix = viewA;
        i.crystalB->viewMatrix = viewB;
        i.crystalA->orientationMatrix = orientationA;
        i.crystalB->orientationMatrix = orientationB;
        i.latticeFrameA = frameA;
        i.latticeFrameB = frameB;
        i.rangeMatrixA = rangeA;
        i.rangeMatrixB = rangeB;
        i.viewFrameMatrix = view;
        i.tiltMatrix = tilt;
        i.viewFrameX = x;
        i.viewFrameY = y;
        i.viewFrameZ = z;
        i.depthA = depths[0];
        i.depthB = depths[1];
        i.grainDepthA = depths[2];
        i.grainDepthB = depths[3];
        i.blockDepthValue = depths[4];
        std::copy(rangesA, rangesA + 6, i.cellRangeA);
        std::copy(rangesB, rangesB + 6, i.cellRangeB);
        i.depthVectorA = depthVectorA;
        i.depthVectorB = depthVectorB;
        i.depthOffA = depthOffA;
        i.depthOffB = depthOffB;
        i.depthProblem = depthProblem;
    }
};

// Cells x unit-cell atoms of one crystal's range, in 64 bits (-1 when
// unusable). The crystal's boundary images are not counted: a build places
// unit-cell atoms only.
int64_t atomsInRange(const float* range, const TCrystal& crystal)
{
    double cells = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double n = double(range[k + 3]) - range[k] + 1.0;
        if (!(n >= 0.0) || !std::isfinite(n))
            return -1;
        cells *= n;
    }
    const double atoms = std::trunc(cells) * std::max(crystal.unitCellAtomCount, 0);
    return atoms < 4e18 ? static_cast<int64_t>(atoms) : -1;
}

} // namespace

bool TInterface::prepareBuild(bool wholeRegion)
{
    if (!crystalA || !crystalB || !orientationUsable)
        return false;
    PlacementState before;
    before.save(*this);
    computeGrainPlacement(wholeRegion);
    if (!depthProblem.isEmpty()) {
        const QString problem = depthProblem;
        before.restore(*this);
        showMessage(problem);
        return false;
    }
    const int64_t a = atomsInRange(cellRangeA, *crystalA), b = atomsInRange(cellRangeB, *crystalB);
    // A deep interface (a zone of high indices in one grain) takes long to
    // build: its depth is told first, and it is built only when agreed.
    // A build of millions of atoms (a typed size or index far beyond the
    // usual) is told the same way. Both are asked before the memory is
    // judged: the user hears what was asked for, not only that it does not fit.
    const bool counted = a >= 0 && b >= 0;
    const double placed = counted ? double(a) + double(b) : -1.0;
    const bool deep = blockDepthValue > kAskedDepth && blockDepthValue > depthAgreed;
    const bool large = placed > kAskedAtoms && placed > atomsAgreed;
    if (counted && deep) {
        const Vector4 viewInA = apply(inverted(transposed(relationshipMatrix)), zoneAxisInB);
        const GrainAlongView along[2] = {grainAlongView(*crystalA, viewInA), grainAlongView(*crystalB, zoneAxisInB)};
        QString grains[2];
        for (int g = 0; g < 2; ++g) {
            const char* letter = g == 0 ? "A" : "B";
            grains[g] = along[g].repeats
                            ? QStringLiteral("grain %1 repeats every %2").arg(QLatin1String(letter),
                                                                              repeatText(along[g], letter))
                            : QStringLiteral("grain %1 along no lattice vector").arg(QLatin1String(letter));
        }
        const QString mismatch = depthMismatchText();
        const QString question =
            QString::asprintf("The interface will be %.1f \u00c5 deep: along the viewing direction ",
                              double(blockDepthValue))
            + grains[0] + QStringLiteral(" and ") + grains[1] + QStringLiteral(".")
            + (mismatch.isEmpty() ? QString() : QStringLiteral(" ") + mismatch)
            + QString::asprintf(" Building it places up to %lld atoms and may take long. Build it, or "
                                "cancel and choose a zone axis of lower indices or a fixed depth?",
                                static_cast<long long>(a + b));
        if (!askTwoButtonQuestion(question.toUtf8().constData(), "Build", "Cancel")) {
            before.restore(*this);
            return false;
        }
        depthAgreed = blockDepthValue;
        atomsAgreed = std::max(atomsAgreed, placed);
    } else if (counted && large) {
        const QString question =
            QString::asprintf("The interface of %g x %g Å (Width x Height), %.1f Å deep, places up to %.0f "
                              "atoms and may take long and much memory. Build it, or cancel and choose a smaller "
                              "width or height, or planes and a zone axis of lower indices?",
                              double(blockWidth), double(blockHeight), double(blockDepthValue), placed);
        if (!askTwoButtonQuestion(question.toUtf8().constData(), "Build", "Cancel")) {
            before.restore(*this);
            return false;
        }
        atomsAgreed = placed;
    }
    // Counted, the atoms are refused before anything is allocated when the
    // machine cannot hold them.
    const double wanted = counted ? std::trunc((double(a) + double(b)) * 1.1) : -1.0;
    int64_t capacity = -1;
    if (counted && atomsFitInMemory(wanted, kSlabBytesPerAtom))
        capacity = std::max<int64_t>(static_cast<int64_t>(wanted), 1);

    // The count bounds the atoms by the box of cells each grain spans, which
    // for a grain turned off its axes holds hundreds of times the atoms the
    // block keeps: it only decides whether the build may go on. The arrays
    // are sized afterwards to the atoms actually placed.
    const bool ready = capacity > 0 && capacity <= INT32_MAX;
    if (!ready) {
        before.restore(*this);
        showMessage(counted ? atomsMemoryRefusal(wanted, kSlabBytesPerAtom, "atoms of an interface")
                            : QStringLiteral("Error in calculating the number of atoms to allocate"));
        return false;
    }
    return true;
}

QString TInterface::depthMismatchText() const
{
    const double D = blockDepthValue;
    const struct {
        double off;
        const Vector3& vector;
        const TCrystal* crystal;
        const char* letter;
    } grains[2] = {{depthOffA, depthVectorA, crystalA, "A"}, {depthOffB, depthVectorB, crystalB, "B"}};
    QStringList misses;
    // Below what the texts show of a depth.
    for (const auto& g : grains)
        if (g.off >= 5e-4 && D > 0.0)
            misses << QString::asprintf("%.3f \u00c5 (%.3f %%) off the lattice vector ", g.off, 100.0 * g.off / D)
                          + latticeVectorText(g.vector) + QStringLiteral(" of ")
                          + crystalInMessage(g.crystal, g.letter, "grain");
    if (misses.isEmpty())
        return {};
    return QString::asprintf("The depth, %.3f \u00c5, is ", D) + misses.join(QStringLiteral(" and "))
           + QStringLiteral(": the atoms at its far face repeat those at its near face only to within that.");
}
