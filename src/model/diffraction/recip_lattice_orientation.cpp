// Orientation of a pattern with respect to the beam: zone axis, x axis,
// rotations by dialog values, drags and keys, snapping to the nearest zone,
// the current zone as indices and the decomposition of a CBED beam tilt.
// Every operation that turns the pattern turns the crystal with it, so the
// pattern's rotation R and the crystal's orientation matrix Q stay equal.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"
#include "model/diffraction/tilt_conversions.h"

namespace {

float clampedAcosF(double x)
{
    return static_cast<float>(std::acos(std::clamp(x, -1.0, 1.0)));
}

float singlePi()
{
    return 2.0f * std::asin(1.0f);
}

// dst = m x v over the first three components.
Vector4 apply3(const Matrix4& m, const Vector4& v)
{
    Vector4 out;
    transformVector(out, m, Vector4(v.x, v.y, v.z, 0.0));
    out.w = 0.0;
    return out;
}

} // namespace

// Rounds each index for display only; the longest text three ints can give is under 50 characters,
// so the buffer holds it.
void TRecipLattice::postZoneAxis(const Vector4& zone)
{
    char text[96];
    std::snprintf(text, sizeof text, "Zone Axis [%d,%d,%d]", roundToInt(zone.x), roundToInt(zone.y),
                  roundToInt(zone.z));
    showInfo(text);
}

bool TRecipLattice::beamOffZoneAxis()
{
    // The orientation turns the zone's indices into view coordinates, with z along the beam. Only
    // the ratio of sideways to beam component counts, so [1 1 1] and [2 2 2] test alike; 1e-4 is
    // about 0.006 degrees. The floor under the beam component lets a zero zone count as on axis.
    const Vector4 v = apply3(orientation, zoneAxis);
    const double along = std::fabs(v.z), across = std::sqrt(v.x * v.x + v.y * v.y);
    return std::isfinite(across) && across > 1e-4 * std::max(along, 1e-12);
}

// With no accumulated tilt and the beam on the zone, the indices are worked out afresh from the
// orientation; otherwise the caption text is used.
void TRecipLattice::postOrientation()
{
    if (rotationX == 0.0 && rotationY == 0.0 && !beamOffZoneAxis()) {
        Vector4 c;
        zoneAxisIndices(c);
        postZoneAxis(c);
        return;
    }
    showInfo(("Zone Axis " + zoneCaptionText()).toLatin1().constData());
}

void TRecipLattice::rotateAboutAxis(int axis, float radians)
{
    TCrystal::rotateMatrixAboutCoordinateAxis(rotation, axis, radians);
}

// Recomputes both matrices derived from the rotation, so it must follow each change of rotation
// before anything projects through them.
void TRecipLattice::updateOrientation()
{
    if (!crystal)
        return;
    Matrix4 product;
    multiplyMatrices(product, crystal->structureMatrix, rotation);
    transposedMatrix(product, orientation);
    Matrix4 inverse;
    invertMatrix(orientation, inverse);
    // A cell without volume has no finite inverse; the identity keeps NaN out of later products.
    if (isFiniteMatrix(inverse))
        inverseOrientation = inverse;
    else
        identityMatrix(inverseOrientation);
}

// Starts from an unturned crystal, brings uvw onto the beam with two turns, then fixes the turn
// about the beam through setXAxis. That last call also hands the finished rotation to the crystal.
// Without a crystal only the zone and an identity rotation are kept.
void TRecipLattice::setZoneAxis(const Vector4& uvw)
{
    zoneAxis = uvw;
    identityMatrix(rotation);
    if (!crystal)
        return;

    transposedMatrix(crystal->structureMatrix, orientation);
    // With the rotation still the identity, the transposed structure matrix alone takes uvw to
    // cartesian coordinates.
    const Vector4 p = apply3(orientation, uvw);
    const float length = static_cast<float>(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    const float xy2 = static_cast<float>(p.x * p.x + p.y * p.y);
    const float rho = xy2 > 0.0f ? std::sqrt(xy2) : 0.0f;
    const float pi = singlePi();

    // tau is the angle between the zone and z, psi its azimuth about z. In a cubic cell [1 1 0]
    // gives tau 90 and psi 45 degrees, and [0 -1 0] gives tau 90 and psi -90.
    float tau = 0.0f, psi = 0.0f;
    if (length > 0.0f && std::isfinite(length)) {
        const float cosTau = static_cast<float>(p.z) / length;
        if (p.x == 0.0 && p.y == 0.0) {
            // Straight along the beam; pointing away needs the half turn,
            // or [0 0 -1] would show the pattern of [0 0 1].
            tau = p.z < 0.0 ? pi : 0.0f;
        } else if (p.x == 0.0) {
            tau = clampedAcosF(cosTau);
            psi = p.y > 0.0 ? pi / 2.0f : -pi / 2.0f;
        } else if (p.y != 0.0) {
            tau = clampedAcosF(cosTau);
            // acos covers only 0 to 180 degrees, so the sign of y supplies the other half of the
            // circle.
            psi = rho > 0.0f ? clampedAcosF(p.x / rho) : 0.0f;
            if (!(p.y > 0.0))
                psi = -psi;
        } else {
            tau = clampedAcosF(cosTau);
            psi = p.x > 0.0 ? 0.0f : pi;
        }
    }
    // The azimuth has to go first: it brings the zone into the xz plane, where a turn about y
    // alone can lay it on the beam.
    rotateAboutAxis(2, -psi);
    rotateAboutAxis(1, -tau);

    // The azimuth of a in the cartesian frame (0 with a along x).
    const float t = static_cast<float>(crystal->structureMatrix[0][0]);
    const float o = static_cast<float>(crystal->structureMatrix[0][1]);
    float azimuth = 0.0f;
    if (o != 0.0f && t != 0.0f)
        azimuth = clampedAcosF(t / std::sqrt(t * t + o * o));
    else if (o != 0.0f)
        azimuth = o > 0.0f ? pi / 2.0f : -pi / 2.0f;
    else if (t != 0.0f)
        azimuth = t > 0.0f ? 0.0f : pi;
    rotateAboutAxis(2, -azimuth);
    // setXAxis projects through the orientation, so this must be current before the call below.
    updateOrientation();

    Vector4 shortest;
    findShortestGInZone(zoneAxis, shortest);
    setXAxis(shortest);
    postZoneAxis(zoneAxis);
}

// Projects the reflection hkl into the view and turns the pattern about the beam until it points
// along positive x. A projection at (1, 1) gives an angle of -45 degrees. The zone stays on the
// beam, as only the z axis is used.
void TRecipLattice::setXAxis(const Vector4& hkl)
{
    xAxis = hkl;
    if (!crystal)
        return;
    Matrix4 d;
    multiplyMatrices(d, orientation, reciprocalMetric);
    const Vector4 v = apply3(d, hkl);
    rotateAboutAxis(2, std::atan2(static_cast<float>(-v.y), static_cast<float>(v.x)));
    updateOrientation();
    crystal->orientationMatrix = rotation;
}

void TRecipLattice::rotateAboutCoordinateAxis(double degrees, int axis)
{
    if (!crystal)
        return;
    const float a = static_cast<float>(-degrees);
    if (a != 0.0f)
        crystal->applyCoordinateAxisRotation(axis, static_cast<float>(degreesToRadiansF(a)));
    // The crystal applies the turn and the lattice copies its matrix back, which keeps the two
    // orientations equal.
    rotation = crystal->orientationMatrix;
    updateOrientation();
    postOrientation();
}

void TRecipLattice::rotateByDrag(int dx, int dy, bool shift)
{
    if (kind == kRingPattern || !crystal)
        return;
    // Angles kept within (-360, 360) by truncating whole turns away.
    auto accumulate = [](double& angle, float step) {
        // For example 359.5 plus 1 becomes 0.5, and -359.5 minus 1 becomes -0.5.
        const double sum = step + angle;
        angle = sum - std::trunc(sum / 360.0) * 360.0;
    };
    if (shift) {
        // A tenth of a degree per pixel; with shift, dx 25 and dy 5 turn the pattern 2 degrees
        // about the beam. That turn leaves the zone where it is, so rotationX and rotationY are
        // not touched.
        const float a = static_cast<float>(dx - dy) * 0.1f;
        if (a != 0.0f)
            crystal->applyCoordinateAxisRotation(2, static_cast<float>(degreesToRadiansF(a)));
    } else {
        const float a = static_cast<float>(dx) * 0.1f;
        if (a != 0.0f) {
            accumulate(rotationY, a);
            crystal->applyCoordinateAxisRotation(1, static_cast<float>(degreesToRadiansF(a)));
        }
        const float b = static_cast<float>(dy) * 0.1f;
        if (b != 0.0f) {
            accumulate(rotationX, b);
            crystal->applyCoordinateAxisRotation(0, static_cast<float>(degreesToRadiansF(b)));
        }
    }
    rotation = crystal->orientationMatrix;
    updateOrientation();

    postOrientation();
}

// Finds the indices nearest the present beam direction and tilts the crystal by the smallest turn
// that puts them on the beam. Nothing changes when those indices already equal the current ones.
void TRecipLattice::snapToNearestZone()
{
    if (!crystal)
        return;
    Vector4 r;
    crystal->currentZoneAxis(r);
    Vector3 rounded(r.x, r.y, r.z);
    roundToIndices(rounded);
    r = Vector4(rounded.x, rounded.y, rounded.z, 0.0);
    Vector4 c;
    zoneAxisIndices(c);
    if (r == c)
        return;

    Vector4 v4 = apply3(orientation, r);
    Vector3 v(v4.x, v4.y, v4.z);
    const double length = v.normalize();
    if (length > 0.0 && std::isfinite(length)) {
        // The axis is the cross product of z and v, so it lies in the view plane. For v = (0.6, 0,
        // 0.8) it is (0, 0.6, 0) and the angle is acos(0.8), about 36.9 degrees.
        const Vector4 axis(-v.y, v.x, 0.0, 0.0);
        const float angle = clampedAcosF(v.z / vectorLength(v));
        crystal->applyAxisRotation(axis, angle);
    }
    crystal->updateViewMatrix();
    // The snapped zone is the new reference, so the tilt counters of crystal and lattice both
    // restart at zero.
    crystal->rotationAngleX = crystal->rotationAngleY = 0.0f;
    crystal->zoneAxis = r;

    rotationX = rotationY = 0.0;
    rotation = crystal->orientationMatrix;
    updateOrientation();
    zoneAxis = r;
    postZoneAxis(zoneAxis);
}

// Finds small indices for the direction along the beam. The results are near-integers, not
// rounded, so callers that print them round them. The w that the caller passes in is read and
// scaled along with the rest.
void TRecipLattice::zoneAxisIndices(Vector4& out)
{
    Matrix4 inverse;
    invertMatrix(orientation, inverse);
    // The third column of the inverse is the vector the orientation maps onto z, which is the beam
    // direction in crystal indices.
    double comp[3] = {inverse[0][2], inverse[1][2], inverse[2][2]};
    const double n = std::sqrt(comp[0] * comp[0] + comp[1] * comp[1] + comp[2] * comp[2]);
    if (!(n > 0.0) || !std::isfinite(n)) {
        out.x = out.y = out.z = 0.0;
        return;
    }
    double m = 100000.0;
    for (double& v : comp) {
        v /= n;
        if (std::fabs(v) < 0.001)
            v = 0.0;
        else
            m = std::min(m, std::fabs(v));
    }
    double w = out.w;
    if (std::fabs(w) >= 0.001 && std::fabs(w) < m)
        m = std::fabs(w);
    else if (std::fabs(w) < 0.001)
        w = 0.0;
    // Dividing by the smallest remaining component makes that one plus or minus 1, so a direction
    // along [2 3 0] becomes (1, 1.5, 0).
    for (double& v : comp)
        v /= m;

    int best = 1;
    double bestError = 3.0;
    // Tries multipliers 1 to 20 and keeps the one that brings the components closest to integers:
    // (1, 1.5, 0) has error 0.25 at 1 and 0 at 2, giving (2, 3, 0). The strict comparison keeps
    // the smaller multiplier on a tie.
    for (int i = 1; i <= 20; ++i) {
        double e = 0.0;
        for (double v : comp) {
            const double d = i * v - roundToInt(i * v);
            e += d * d;
        }
        if (e < bestError) {
            bestError = e;
            best = i;
        }
    }
    out = Vector4(best * comp[0], best * comp[1], best * comp[2], best * w);
    const double largest =
        std::max({std::fabs(out.x), std::fabs(out.y), std::fabs(out.z), std::fabs(out.w)});
    if (largest > 100.0) {
        out.x *= 100.0 / largest;
        out.y *= 100.0 / largest;
        out.z *= 100.0 / largest;
    }
    for (int i = 0; i < 4; ++i)
        if (std::fabs(out[i]) < 0.01)
            out[i] = 0.0;
}

// Leaves out as the caller set it when there is no table or the zone yields no axis.
void TRecipLattice::findShortestGInZone(const Vector4& uvw, Vector4& out)
{
    if (!hasTable())
        return;
    const Vector4 axis = xAxisOfZone(uvw);
    if (axis.x != 0.0 || axis.y != 0.0 || axis.z != 0.0)
        out = axis;
}

// Built anew on each call, so a frame taken after setXAxis carries the new axis; the crystal
// pointer is only borrowed.
TiltFrame TRecipLattice::tiltFrame() const
{
    TiltFrame frame;
    frame.crystal = crystal;
    frame.wavelength = wavelength;
    frame.zone = zoneAxis;
    frame.xAxis = xAxis;
    return frame;
}

// Either output pointer may be null. A tilt shorter than 1e-7, or no crystal, yields zero angles
// and also clears the stored tilt and rotation angles.
void TRecipLattice::decomposeTilt(const Vector4& tilt, double* theta, double* phi)
{
    double thetaOut = 0.0, phiOut = 0.0;
    if (std::sqrt(tilt.x * tilt.x + tilt.y * tilt.y + tilt.z * tilt.z) < 1e-7 || !crystal)
        rotationTheta = rotationPhi = rotationX = rotationY = 0.0;
    else
        anglesFromTiltDirection(tiltFrame(), tilt, thetaOut, phiOut);
    if (theta)
        *theta = thetaOut;
    if (phi)
        *phi = phiOut;
}

bool TRecipLattice::setBeamTilt(double theta, double phi)
{
    rotationTheta = theta;
    rotationPhi = phi;
    tiltDirection = Vector4();
    if (!crystal)
        return false;
    // Written as a negation so that a NaN theta also ends here as no tilt, instead of reaching the
    // direction formulas.
    if (!(std::sin(theta * gPi / 180.0) != 0.0)) {
        rotationTheta = rotationPhi = 0.0;
        return true;
    }
    // A zone without a strong reflection leaves the x axis zero: the
    // lowest-order plane of the zone serves, so that phi has a direction.
    if (!tiltFrameHasPlane(tiltFrame()) && hasTable()) {
        Vector4 plane;
        crystal->shortestPerpendicularLatticeVector(zoneAxis, plane);
        setXAxis(plane);
    }
    if (!tiltFrameHasPlane(tiltFrame()))
        return false;
    // The angles go to a direction and back, so the stored pair describes tiltDirection itself and
    // may differ from the pair passed in.
    tiltDirection = tiltDirectionFromAngles(tiltFrame(), theta, phi);
    decomposeTilt(tiltDirection, &rotationTheta, &rotationPhi);
    return true;
}
