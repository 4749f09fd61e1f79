// The crystal's own view: the view matrix built from the structure matrix
// and the orientation, centring, zooming and panning of the shown block,
// rotations (about any axis, about the view axes, by a drag, by the mouse
// around the view centre), orienting the crystal along a zone axis and
// reading the zone axis back, and the conversions between the fractional,
// cartesian, view and screen frames.
//
// Frames: a block point f (cell index plus fractional position) has the
// cartesian position c = Sᵀ f (S = structureMatrix, rows a, b, c), the view
// position v = Oᵀ c = (S O)ᵀ f (O = orientationMatrix; x right, y up, z
// towards the viewer) and, in 2-D mode, the screen position
// (v.x zoom + t.x, viewHeight - (v.y zoom + t.y), v.z zoom + t.z), where t
// is screenOffset, the translation that puts the block centre at viewCentre.

#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"

namespace {

// Keeps an accumulated angle in (-360, 360) by taking whole turns away.
float wrapWholeTurns(float degrees)
{
    return degrees - std::trunc(degrees / 360.0f) * 360.0f;
}

float radiansOf(double degrees)
{
    return static_cast<float>(degrees * std::asin(1.0) / 90.0);
}

// asin and acos of values that rounding pushed just outside [-1, 1].
float clampedAcos(double x)
{
    return static_cast<float>(std::acos(std::clamp(x, -1.0, 1.0)));
}

float clampedAsin(double x)
{
    return static_cast<float>(std::asin(std::clamp(x, -1.0, 1.0)));
}

// Angles and axes this small turn nothing; skipping them keeps rounding noise
// (and the NaN of a normalised zero vector) out of the orientation.
constexpr double kNegligibleAngle = 1e-7;
constexpr double kNegligibleLength = 1e-9;

float singlePrecisionPi()
{
    return 2.0f * std::asin(1.0f);
}

} // namespace

// --- view matrix and placement ------------------------------------------------------------

void TCrystal::updateViewMatrix()
{
    Matrix4 product;
    multiplyMatrices(product, structureMatrix, orientationMatrix);
    transposedMatrix(product, viewMatrix);
}

namespace {

// The view position of the block centre, each component rounded to single precision.
Vector3 blockCentreInView(const Matrix4& m, int na, int nb, int nc)
{
    const double h[3] = {na * 0.5, nb * 0.5, nc * 0.5};
    Vector3 k;
    for (int row = 0; row < 3; ++row)
        k[row] = static_cast<float>(m[row][0] * h[0] + m[row][1] * h[1] + m[row][2] * h[2]);
    return k;
}

} // namespace

void TCrystal::centerInView()
{
    const Vector3 k = blockCentreInView(viewMatrix, numCellsA, numCellsB, numCellsC);
    const float kx = static_cast<float>(k.x), ky = static_cast<float>(k.y), kz = static_cast<float>(k.z);
    if (useOpenGL) {
        screenOffset.x = kx + panX;
        screenOffset.y = ky + panY;
        screenOffset.z = kz + panZ;
        viewCentre = Vector3(screenOffset.x, screenOffset.y, screenOffset.z);
    } else {
        // Whole pixels, kept in 32 bits so that a large zoom cannot wrap them.
        screenOffset.x = roundToInt(panX + (viewWidth * 0.5 - kx * zoom));
        screenOffset.y = roundToInt(viewHeight * 0.5 - ky * zoom + panY);
        screenOffset.z = roundToInt(-kz * zoom);
        viewCentre = Vector3(viewWidth * 0.5 + panX, viewHeight * 0.5 - panY, 0.0);
    }
    viewMatrix[0][3] = screenOffset.x;
    viewMatrix[1][3] = screenOffset.y;
    viewMatrix[2][3] = screenOffset.z;
}

void TCrystal::zoomToFit()
{
    const Matrix4& m = viewMatrix;
    const double na = numCellsA, nb = numCellsB, nc = numCellsC;
    const double ex = std::fabs(na * m[0][0]) + std::fabs(nb * m[0][1]) + std::fabs(nc * m[0][2]) + 2.0;
    const double ey = std::fabs(na * m[1][0]) + std::fabs(nb * m[1][1]) + std::fabs(nc * m[1][2]) + 2.0;
    const double e = std::max(ex, ey);
    zoom = static_cast<float>(std::min(viewWidth * fitFactor / e, viewHeight * fitFactor / e) * scale);
    centerInView();
}

void TCrystal::scaleBy(double factor)
{
    zoom = static_cast<float>(zoom * factor);
    if (useOpenGL)
        return;
    scale *= factor;
    centerInView();
    projectDisplayList();
}

void TCrystal::moveBy(short dx, short dy)
{
    float x = static_cast<int16_t>(dx);
    float y = static_cast<int16_t>(dy);
    if (useOpenGL) {
        x /= zoom;
        y /= zoom;
    }
    panX -= x;
    panY += y;
    centerInView();
    projectDisplayList();
}

void TCrystal::panBy(float dx, float dy)
{
    moveBy(static_cast<short>(static_cast<int>(dx)), static_cast<short>(static_cast<int>(dy)));
}

void TCrystal::setOpenGLMode(bool on)
{
    useOpenGL = on;
    if (on) {
        panX /= zoom;
        panY /= zoom;
        panZ /= zoom;
    } else {
        panX *= zoom;
        panY *= zoom;
        panZ *= zoom;
    }
}

void TCrystal::fitToWindow()
{
    TObjectOwner* owner = drawingArea ? drawingArea : window;
    if (owner && owner->ownerWidget()) {
        const QRect widget = owner->ownerWidgetRect();
        viewRect.setCoords(0, 0, widget.width(), widget.height());
    }
    viewWidth = static_cast<int16_t>(viewRect.width());
    viewHeight = static_cast<int16_t>(viewRect.height());
    bounds = viewRect;
    projectDisplayList();
}

void TCrystal::setViewRect(const QRect& r)
{
    viewRect = r;
    viewWidth = static_cast<int16_t>(r.width());
    viewHeight = static_cast<int16_t>(r.height());
    if (reciprocalLattice) {
        reciprocalLattice->centreX = static_cast<int>(viewWidth * 0.5);
        reciprocalLattice->centreY = static_cast<int>(viewHeight * 0.5);
    }
    zoomToFit();
    projectDisplayList();
}

void TCrystal::resetViewToRect(const QRect& r)
{
    viewRect = r;
    viewWidth = static_cast<int16_t>(r.width());
    viewHeight = static_cast<int16_t>(r.height());
    computeStructureMatrix();
    computeMetricTensor();
    setZoneAxis(zoneAxis);
    buildDisplayList();
}

void TCrystal::setWindow(TObjectOwner* newWindow)
{
    if (newWindow == window)
        return;
    TCrystalObject::setWindow(newWindow);
    computeStructureMatrix();
    computeMetricTensor();
    setZoneAxis(zoneAxis);
    buildDisplayList();
}

// --- rotations -------------------------------------------------------------------------------

void TCrystal::applyAxisRotation(const Vector4& axis, float angle)
{
    rotateOrientationAboutAxis(axis, angle);
}

void TCrystal::applyCoordinateAxisRotation(int axis, float angle)
{
    rotateOrientationAboutCoordinateAxis(axis, angle);
}

void TCrystal::rotateMatrixAboutCoordinateAxis(Matrix4& m, int axis, float angle)
{
    if (axis < 0 || axis > 2)
        return;
    const double c = static_cast<float>(std::cos(angle));
    const double s = static_cast<float>(std::sin(angle));
    Matrix4 r;
    identityMatrix(r);
    if (axis == 0) {
        r[1][1] = c;
        r[1][2] = s;
        r[2][1] = -s;
        r[2][2] = c;
    } else if (axis == 1) {
        r[0][0] = c;
        r[0][2] = -s;
        r[2][0] = s;
        r[2][2] = c;
    } else {
        r[0][0] = c;
        r[0][1] = s;
        r[1][0] = -s;
        r[1][1] = c;
    }
    Matrix4 product;
    multiplyMatrices(product, m, r);
    m = product;
}

void TCrystal::rotateAboutAxis(const Vector4& axis, double degrees)
{
    applyAxisRotation(axis, radiansOf(degrees));
    updateViewMatrix();
    centerInView();
    projectDisplayList();
}

void TCrystal::rotateAboutCoordinateAxis(double degrees, int axis)
{
    applyCoordinateAxisRotation(axis, radiansOf(degrees));
    updateViewMatrix();
    centerInView();
    projectDisplayList();
    if (axis == 0)
        rotationAngleX = wrapWholeTurns(static_cast<float>(rotationAngleX + degrees));
    else if (axis == 1)
        rotationAngleY = wrapWholeTurns(static_cast<float>(rotationAngleY + degrees));
    showRotationReadout();
}

void TCrystal::turnAboutViewAxes(int dx, int dy)
{
    const float aboutY = dx * 0.5f;
    rotationAngleY = wrapWholeTurns(rotationAngleY + aboutY);
    if (aboutY != 0.0f)
        applyCoordinateAxisRotation(1, radiansOf(aboutY));
    const float aboutX = dy * 0.5f;
    rotationAngleX = wrapWholeTurns(rotationAngleX + aboutX);
    if (aboutX != 0.0f)
        applyCoordinateAxisRotation(0, radiansOf(aboutX));
}

void TCrystal::rotateByDrag(int dx, int dy, bool shift)
{
    const int16_t x = static_cast<int16_t>(dx), y = static_cast<int16_t>(dy);
    if (shift) {
        const float aboutZ = (x - y) * 0.5f;
        if (aboutZ != 0.0f)
            applyCoordinateAxisRotation(2, radiansOf(aboutZ));
    } else {
        turnAboutViewAxes(x, y);
    }
    updateViewMatrix();
    centerInView();
    projectDisplayList();
    showRotationReadout();
}

void TCrystal::rotateByMouse(QMouseEvent* event)
{
    if (!event)
        return;
    const QPoint p = event->position().toPoint();
    const Vector4 d(p.x() - viewCentre.x, p.y() - viewCentre.y, 0.0, 0.0);
    const int16_t dx = static_cast<int16_t>(p.x() - lastMouseX);
    const int16_t dy = static_cast<int16_t>(p.y() - lastMouseY);

    if (event->modifiers() & Qt::ShiftModifier) {
        // The turn about the view axis between the previous and the current
        // pointer vector. A pointer on the centre has no direction: no turn.
        const Vector4 n = cross(previousRotationVector, d);
        const double lengths = vectorLength(d) * vectorLength(previousRotationVector);
        if (lengths > kNegligibleLength) {
            float angle = clampedAsin(vectorLength(n) / lengths);
            if (!(n.z < 0.0))
                angle = -angle;
            if (std::fabs(angle) > kNegligibleAngle)
                applyCoordinateAxisRotation(2, angle);
        }
    } else {
        turnAboutViewAxes(dx, dy);
    }
    updateViewMatrix();
    centerInView();
    projectDisplayList();
    showRotationReadout();

    previousRotationVector = d;
    rotationVector = d;
    lastMouseX = static_cast<int16_t>(p.x());
    lastMouseY = static_cast<int16_t>(p.y());
}

void TCrystal::showRotationReadout()
{
    auto* crystalInfo = dynamic_cast<TCrystalInfo*>(info);
    if (!crystalInfo)
        return;
    // The projections of a, b and c on the viewing direction, in angstroms.
    Matrix4 product;
    multiplyMatrices(product, structureMatrix, orientationMatrix);
    Vector4 r;
    transformVector(r, product, Vector4(0.0, 0.0, 1.0, 0.0));
    const char* format = nullptr;
    if (crystalInfo->kind == 1)
        format = "Crystal [uvw] = [%.1f,%.1f,%.1f]";
    else if (crystalInfo->kind == 2)
        format = "Specimen [uvw] = [%.1f,%.1f,%.1f]";
    if (format)
        std::snprintf(crystalInfo->text, sizeof crystalInfo->text, format, r.x, r.y, r.z);
}

void TCrystal::showInfo(const char* text)
{
    if (window)
        window->showInfo(text);
}

// --- zone axes ----------------------------------------------------------------------------------

void TCrystal::setZoneAxis(const Vector4& uvw)
{
    identityMatrix(orientationMatrix);
    updateViewMatrix();

    Vector4 d;
    transformVector(d, viewMatrix, uvw);
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const double xy2 = d.x * d.x + d.y * d.y;
    const float rxy = xy2 > 0.0 ? std::sqrt(static_cast<float>(xy2)) : 0.0f;
    const float pi = singlePrecisionPi();

    float g = 0.0f, t = 0.0f;
    if (d.x == 0.0 && d.y == 0.0) {
        // Straight along the view axis; a direction pointing away from the
        // viewer needs the half turn, or [00-1] would look like [001].
        t = d.z < 0.0 ? pi : 0.0f;
    } else {
        t = clampedAcos(d.z / length);
        if (d.x == 0.0)
            g = d.y > 0.0 ? pi / 2.0f : -pi / 2.0f;
        else if (d.y != 0.0)
            g = d.y > 0.0 ? clampedAcos(d.x / rxy) : -clampedAcos(d.x / rxy);
        else
            g = d.x > 0.0 ? 0.0f : pi;
    }
    applyCoordinateAxisRotation(2, -g);
    applyCoordinateAxisRotation(1, -t);
    updateViewMatrix();

    // Turn about the view axis until a lies along screen x.
    const float u = static_cast<float>(viewMatrix[1][0]);
    const float w = static_cast<float>(viewMatrix[0][0]);
    const float a2 = std::sqrt(u * u + w * w);
    float q = 0.0f;
    const bool smallU = std::fabs(u) < 0.01f, smallW = std::fabs(w) < 0.01f;
    if (smallU && smallW)
        q = 0.0f;
    else if (smallU)
        q = w > 0.0f ? 0.0f : pi;
    else if (smallW)
        q = u > 0.0f ? -pi / 2.0f : pi / 2.0f;
    else
        q = u > 0.0f ? -clampedAcos(w / a2) : clampedAcos(w / a2);
    applyCoordinateAxisRotation(2, q);
    updateViewMatrix();
    zoomToFit();
}

void TCrystal::showZoneAxis(const Vector4& uvw)
{
    zoneAxis = uvw;
    startZoneAxis = uvw;
    rotationAngleX = rotationAngleY = 0.0f;
    setZoneAxis(uvw);
    buildDisplayList();
}

void TCrystal::currentZoneAxis(Vector4& out)
{
    Matrix4 product, inverse;
    multiplyMatrices(product, structureMatrix, orientationMatrix);
    invertMatrix(product, inverse);
    transposeMatrix(inverse);
    transformVector(out, inverse, Vector4(0.0, 0.0, 1.0, 0.0));
    Vector3 indices(out.x, out.y, out.z);
    toIntegerIndices(indices, 20);
    out = Vector4(indices.x, indices.y, indices.z, 0.0);
}

void TCrystal::snapToNearestZoneAxis()
{
    Vector4 zone;
    currentZoneAxis(zone);
    Vector3 indices(zone.x, zone.y, zone.z);
    roundToIndices(indices);
    zone = Vector4(indices.x, indices.y, indices.z, 0.0);

    Vector4 v;
    transformVector(v, viewMatrix, zone);
    v.w = 0.0;
    const double length = vectorLength(v);
    if (length > kNegligibleLength) {
        v = v / length;
        // The turn that brings v onto the view axis. Already there (or with
        // no zone found) the axis vanishes and nothing turns.
        const Vector4 axis(-v.y, v.x, 0.0, 0.0);
        const float angle = clampedAcos(v.z);
        if (vectorLength(axis) > kNegligibleLength && std::fabs(angle) > kNegligibleAngle)
            applyAxisRotation(axis, angle);
    }
    updateViewMatrix();
    rotationAngleX = rotationAngleY = 0.0f;
    startZoneAxis = zone;
    centerInView();
    projectDisplayList();
    update();
}

// --- conversions between frames -------------------------------------------------------------------

void TCrystal::fractionalToViewInPlace(Vector4& v)
{
    transformVector(v, viewMatrix, v);
    const Vector3 k = blockCentreInView(viewMatrix, numCellsA, numCellsB, numCellsC);
    v.x -= static_cast<float>(k.x) - panX;
    v.y -= static_cast<float>(k.y) - panY;
    v.z -= static_cast<float>(k.z);
}

void TCrystal::viewToFractionalInPlace(Vector4& v)
{
    const Vector3 k = blockCentreInView(viewMatrix, numCellsA, numCellsB, numCellsC);
    v.x += static_cast<float>(k.x) - panX;
    v.y += static_cast<float>(k.y) - panY;
    v.z += static_cast<float>(k.z);
    Matrix4 inverse;
    invertMatrix(viewMatrix, inverse);
    const double w = v.w;
    transformVector(v, inverse, v);
    v.w = w;
}

void TCrystal::cartesianToScreenInPlace(Vector4& v)
{
    Matrix4 rotation;
    transposedMatrix(orientationMatrix, rotation);
    Vector4 r;
    transformVector(r, rotation, Vector4(v.x, v.y, v.z, 0.0));
    const double sx = zoom * r.x + screenOffset.x;
    const double sy = zoom * r.y + screenOffset.y;
    const double sz = zoom * r.z + screenOffset.z;
    v.x = sx;
    v.y = viewRect.height() - sy;
    v.z = sz;
}

void TCrystal::screenToCartesianInPlace(Vector4& v)
{
    const Vector4 r((v.x - screenOffset.x) / zoom, (viewRect.height() - v.y - screenOffset.y) / zoom,
                    (v.z - screenOffset.z) / zoom, 0.0);
    Matrix4 rotation, inverse;
    transposedMatrix(orientationMatrix, rotation);
    invertMatrix(rotation, inverse);
    const double w = v.w;
    transformVector(v, inverse, r);
    v.w = w;
}

Vector3 TCrystal::cartesianToScreenPoint(const Vector3& c)
{
    Vector4 v(c.x, c.y, c.z, 0.0);
    cartesianToScreenInPlace(v);
    return Vector3(v.x, v.y, v.z);
}

Vector3 TCrystal::screenToCartesianPoint(const Vector3& s)
{
    Vector4 v(s.x, s.y, s.z, 0.0);
    screenToCartesianInPlace(v);
    return Vector3(v.x, v.y, v.z);
}

DoublePoint TCrystal::fractionalToScreenPoint(const Vector3& f)
{
    const Matrix4& m = viewMatrix;
    const double vx = m[0][0] * f.x + m[0][1] * f.y + m[0][2] * f.z;
    const double vy = m[1][0] * f.x + m[1][1] * f.y + m[1][2] * f.z;
    DoublePoint point;
    point.x = roundToInt(static_cast<float>(vx) * zoom + screenOffset.x) + viewRect.left();
    point.y = viewRect.top() + viewHeight - roundToInt(static_cast<float>(vy) * zoom + screenOffset.y);
    return point;
}
