// The combined matrix/precipitate pattern: construction from the settings and
// the open crystal windows, the orientations through the relationships,
// drawing, selection, turning by mouse and the stored settings.

#include "model/diffraction/matrix_precipitate_diffraction_pattern.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/diffraction_views.h"
#include "model/diffraction/electron_optics.h"
#include "model/diffraction/recip_lattice.h"

namespace {

// v / |v|; false for a vector of length 0 (or not finite).
bool normalized(const Vector4& v, Vector4& out)
{
    // Testing !(length > 0.0) rather than length <= 0.0 also rejects NaN, which fails every
    // ordered comparison. On failure out keeps its old value, so the result must be checked before
    // out is used.
    const double length = vectorLength(v);
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    out = Vector4(v.x / length, v.y / length, v.z / length, 0.0);
    return true;
}

// The matrix whose rows are the three vectors, (0, 0, 0, 1) last.
Matrix4 rowsMatrix(const Vector4& a, const Vector4& b, const Vector4& c)
{
    // Only the 3 x 3 block and the corner are assigned, so the rest of the fourth row and column
    // relies on a new Matrix4 being zero there.
    Matrix4 m;
    const Vector4* rows[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        m[i][0] = rows[i]->x;
        m[i][1] = rows[i]->y;
        m[i][2] = rows[i]->z;
    }
    m[3][3] = 1.0;
    return m;
}

// Returns a times b in that order. The helpers wrapped here differ in argument order:
// multiplyMatrices takes its output first, invertMatrix and transposedMatrix take it last.
Matrix4 product(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    multiplyMatrices(out, a, b);
    return out;
}

// Does not report a singular input. relationFrame and computeOrientations therefore test the
// matrices they are about to keep with isFiniteMatrix.
Matrix4 inverse(const Matrix4& a)
{
    Matrix4 out;
    invertMatrix(a, out);
    return out;
}

Matrix4 transposed(const Matrix4& a)
{
    Matrix4 out;
    transposedMatrix(a, out);
    return out;
}

// Sin of the angle between two vectors below which they count as parallel.
constexpr double kParallelSine = 1e-6;

// --- settings ----------------------------------------------------------------------------------

const char* const kPlaneLetters[] = {"H", "K", "L"};
const char* const kDirectionLetters[] = {"U", "V", "W"};

// Ties a stored array to the vector member it fills. Because of the member pointer, readSettings
// and writeSettings walk the same table, so an entry added there is both read and written.
struct ArrayKey {
    const char* key;
    Vector4 TMatrixPrecipitateDiffractionPattern::*field;
    bool plane; // H, K, L rather than U, V, W
};

using Pattern = TMatrixPrecipitateDiffractionPattern;

// The key texts are the stored format: renaming one makes the values saved under the old name
// unreachable. The flag must suit the vector's meaning, since it selects the component letters and
// the default.
const ArrayKey kArrayKeys[] = {
    {"matrixOrientation1a", &Pattern::matrixOrientation1a, true},
    {"matrixOrientation2a", &Pattern::matrixOrientation2a, false},
    {"matrixOrientation1b", &Pattern::matrixOrientation1b, true},
    {"matrixOrientation2b", &Pattern::matrixOrientation2b, false},
    {"matrixOrientation1c", &Pattern::matrixOrientation1c, true},
    {"matrixOrientation2c", &Pattern::matrixOrientation2c, false},
    {"precipitate1Orientation1", &Pattern::precipitate1Orientation1, true},
    {"precipitate1Orientation2", &Pattern::precipitate1Orientation2, false},
    {"precipitate2Orientation1", &Pattern::precipitate2Orientation1, true},
    {"precipitate2Orientation2", &Pattern::precipitate2Orientation2, false},
    {"precipitate3Orientation1", &Pattern::precipitate3Orientation1, true},
    {"precipitate3Orientation2", &Pattern::precipitate3Orientation2, false},
    {"matrixZone", &Pattern::matrixZone, false},
    {"matrixYNormal", &Pattern::matrixYNormal, true},
};

// Per-entry defaults: planes (1 0 0), directions [0 0 1], the y-normal (0 1 0).
double arrayDefault(const char* key, bool plane, int i)
{
    // QLatin1String compares the characters, not the pointers. This key needs its own case because
    // the general plane default (1 0 0) would differ from the y normal set by
    // setDefaultRelationships.
    if (QLatin1String(key) == QLatin1String("matrixYNormal"))
        return i == 1 ? 1.0 : 0.0;
    return plane ? (i == 0 ? 1.0 : 0.0) : (i == 2 ? 1.0 : 0.0);
}

// Both tables are indexed by role, so their order has to follow the role constants that nameOfRole
// and rotationOfRole switch on.
const char* const kRoleNameKeys[] = {"matrixName", "precipitate1Name", "precipitate2Name", "precipitate3Name"};
const char* const kRotationKeys[] = {"matrixRotation", "precipitate1Rotation", "precipitate2Rotation",
                                     "precipitate3Rotation"};

// A stored number; the default when it is missing, no number or not finite.
double readDouble(QSettings& settings, const char* key, double fallback)
{
    bool ok = false;
    // A missing key yields the fallback itself as the variant, which converts with ok set. Text
    // such as "abc" clears ok, and a stored infinity converts but is caught by isfinite.
    const double v = settings.value(QLatin1String(key), fallback).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

} // namespace

// --- construction ------------------------------------------------------------------------------------

TMatrixPrecipitateDiffractionPattern::TMatrixPrecipitateDiffractionPattern(TCrystal* current)
{
    // Identity is the starting point that computeOrientations falls back on: when vectors give no
    // usable frame it keeps the previous relation or view, which must already be a valid matrix
    // the first time.
    for (Matrix4* m : {&precipitate1Relation, &precipitate2Relation, &precipitate3Relation, &matrixUnrotatedView,
                       &precipitate1UnrotatedView, &precipitate2UnrotatedView, &precipitate3UnrotatedView,
                       &matrixRotationMatrix, &precipitate1RotationMatrix, &precipitate2RotationMatrix,
                       &precipitate3RotationMatrix})
        identityMatrix(*m);

    // Has to come first: the names read here decide which windows are searched below, and the
    // defaults further down may overwrite the other values.
    readSettings();

    // A stored name survives only if an open window supplies its crystal. Without installed views
    // no copy can be made, so every name is cleared and the fallback below takes over.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        QString& name = nameOfRole(role);
        if (!name.isEmpty() && !copyFromWindowTitled(role, name))
            name.clear();
    }

    // The pattern needs at least a matrix and a first precipitate. If either is missing, both are
    // replaced by copies of the current crystal, and the stored vectors, voltage and rotations are
    // reset, since they described another pair. Copies already found for precipitates 2 and 3
    // stay.
    if (matrixName.isEmpty() || precipitate1Name.isEmpty()) {
        if (current) {
            DiffractionViews* views = diffractionViews();
            // The window title is preferred to the crystal's own name because copyFromWindowTitled
            // looks crystals up by title when the stored name is read again.
            const bool shown = current->window && current->window->ownerWidget() && views;
            const QString title = shown ? views->viewTitle(current->window) : current->nameText();
            for (int role : {kMatrixRole, kPrecipitate1Role}) {
                // Each role gets a copy of its own, because each slot is deleted separately by
                // replaceCrystal and the destructor; sharing one object would delete it twice.
                auto* copy = new TCrystal(*current);
                copy->setName(title);
                replaceCrystal(role, copy);
                nameOfRole(role) = title;
            }
        }
        setDefaultRelationships();
    }

    // Computed only now, as setDefaultRelationships may have replaced the voltage that was read.
    wavelength = electronWavelengthOfVoltage(voltage);
    showMatrix = showPrecipitate1 = true;
    showPrecipitate2 = showPrecipitate3 = false;
    selectedPattern = nullptr;
}

TMatrixPrecipitateDiffractionPattern::~TMatrixPrecipitateDiffractionPattern()
{
    // The selection points into a lattice belonging to one of the crystals deleted next, so it is
    // dropped first.
    selectedPattern = nullptr;
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        delete crystalOfRole(role);
        crystalOfRole(role) = nullptr;
    }
}

bool TMatrixPrecipitateDiffractionPattern::copyFromWindowTitled(int role, const QString& name)
{
    DiffractionViews* views = diffractionViews();
    TCrystal* copy = views ? views->copyOfWindowCrystal(name) : nullptr;
    if (!copy)
        return false;
    // The copy belongs to this pattern from here on: replaceCrystal stores it in the role's slot
    // and deletes the crystal that was there.
    copy->setName(name);
    replaceCrystal(role, copy);
    return true;
}

void TMatrixPrecipitateDiffractionPattern::setDefaultRelationships()
{
    // Every relationship becomes (1 0 0) parallel to (1 0 0) with [0 0 1] parallel to [0 0 1]. For
    // two copies of the same crystal this makes the relation in computeOrientations the identity,
    // apart from rounding.
    for (Vector4* plane : {&matrixOrientation1a, &matrixOrientation1b, &matrixOrientation1c,
                           &precipitate1Orientation1, &precipitate2Orientation1, &precipitate3Orientation1})
        *plane = Vector4(1.0, 0.0, 0.0, 0.0);
    for (Vector4* direction : {&matrixOrientation2a, &matrixOrientation2b, &matrixOrientation2c,
                               &precipitate1Orientation2, &precipitate2Orientation2, &precipitate3Orientation2})
        *direction = Vector4(0.0, 0.0, 1.0, 0.0);
    matrixZone = Vector4(0.0, 0.0, 1.0, 0.0);
    matrixYNormal = Vector4(0.0, 1.0, 0.0, 0.0);
    cameraLength = 150.0;
    voltage = 200.0;
    doubleDiffractionSensitivity = 5.0;
    maxExcitationError = 0.025;
    matrixRotation = precipitate1Rotation = precipitate2Rotation = precipitate3Rotation = 0.0;
    mLockCameraLength = false;
    mLockDiskRadius = true;
    showDoubleDiffraction = false;
}

// --- roles -------------------------------------------------------------------------------------------------

TCrystal*& TMatrixPrecipitateDiffractionPattern::crystalOfRole(int role)
{
    // Returns the slot itself, so callers can assign through it. An unknown role falls to the
    // matrix instead of failing, as in the accessors below; a new role therefore needs a case in
    // each of them.
    switch (role) {
    case kPrecipitate1Role: return precipitate1Crystal;
    case kPrecipitate2Role: return precipitate2Crystal;
    case kPrecipitate3Role: return precipitate3Crystal;
    default: return matrixCrystal;
    }
}

QString& TMatrixPrecipitateDiffractionPattern::nameOfRole(int role)
{
    switch (role) {
    case kPrecipitate1Role: return precipitate1Name;
    case kPrecipitate2Role: return precipitate2Name;
    case kPrecipitate3Role: return precipitate3Name;
    default: return matrixName;
    }
}

bool& TMatrixPrecipitateDiffractionPattern::showFlagOfRole(int role)
{
    switch (role) {
    case kPrecipitate1Role: return showPrecipitate1;
    case kPrecipitate2Role: return showPrecipitate2;
    case kPrecipitate3Role: return showPrecipitate3;
    default: return showMatrix;
    }
}

double& TMatrixPrecipitateDiffractionPattern::rotationOfRole(int role)
{
    switch (role) {
    case kPrecipitate1Role: return precipitate1Rotation;
    case kPrecipitate2Role: return precipitate2Rotation;
    case kPrecipitate3Role: return precipitate3Rotation;
    default: return matrixRotation;
    }
}

Matrix4& TMatrixPrecipitateDiffractionPattern::viewOfRole(int role)
{
    switch (role) {
    case kPrecipitate1Role: return precipitate1UnrotatedView;
    case kPrecipitate2Role: return precipitate2UnrotatedView;
    case kPrecipitate3Role: return precipitate3UnrotatedView;
    default: return matrixUnrotatedView;
    }
}

Matrix4& TMatrixPrecipitateDiffractionPattern::rotationMatrixOfRole(int role)
{
    switch (role) {
    case kPrecipitate1Role: return precipitate1RotationMatrix;
    case kPrecipitate2Role: return precipitate2RotationMatrix;
    case kPrecipitate3Role: return precipitate3RotationMatrix;
    default: return matrixRotationMatrix;
    }
}

TRecipLattice* TMatrixPrecipitateDiffractionPattern::latticeOfRole(int role)
{
    // Null both for an empty role and for a crystal without a lattice, so one test at the call
    // covers both.
    TCrystal* crystal = crystalOfRole(role);
    return crystal ? crystal->reciprocalLattice : nullptr;
}

bool TMatrixPrecipitateDiffractionPattern::isShown(int role)
{
    return crystalOfRole(role) && showFlagOfRole(role);
}

void TMatrixPrecipitateDiffractionPattern::replaceCrystal(int role, TCrystal* crystal)
{
    // Takes ownership of crystal. Window, scale, camera length, centre and locks are not passed on
    // to the new lattice here; the setters below reach only the lattices present when they are
    // called.
    TCrystal*& slot = crystalOfRole(role);
    // Storing the same pointer again must stop here, or the delete below would destroy the object
    // that is then kept.
    if (slot == crystal)
        return;
    // The selection must never outlive the lattice it points to.
    if (slot && selectedPattern && selectedPattern == slot->reciprocalLattice)
        selectedPattern = nullptr;
    delete slot;
    slot = crystal;
}

bool TMatrixPrecipitateDiffractionPattern::isComputing()
{
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (TRecipLattice* lattice = latticeOfRole(role); lattice && lattice->isComputing())
            return true;
    return false;
}

// --- orientations ----------------------------------------------------------------------------------------

bool TMatrixPrecipitateDiffractionPattern::relationFrame(const Vector4& direction, const Vector4& planeNormal,
                                                         const Matrix4& structure, Matrix4& out)
{
    // Builds the frame shared by both crystals of a relationship. For a cubic cell of edge 4,
    // direction [0 0 1] becomes (0, 0, 4) and a = (0, 0, 1); the normal of (1 0 0) gives b = (1,
    // 0, 0), and c = a x b = (0, 1, 0).
    const Matrix4 toCartesian = transposed(structure);
    Vector4 d, n;
    transformVector(d, toCartesian, direction);
    transformVector(n, toCartesian, planeNormal);
    Vector4 a, b, c;
    if (!normalized(d, a) || !normalized(n, b))
        return false;
    // A direction along its own plane normal leaves the frame undefined.
    if (!(vectorLength(cross(a, b)) > kParallelSine) || !normalized(cross(a, b), c))
        return false;
    // A real inverse is needed, not the transpose: a and b are not forced to be perpendicular, so
    // the three rows need not form a rotation.
    const Matrix4 frame = inverse(rowsMatrix(a, b, c));
    if (!isFiniteMatrix(frame))
        return false;
    // Written only on success, so a failed call leaves the caller's matrix as it was.
    out = frame;
    return true;
}

void TMatrixPrecipitateDiffractionPattern::applyRotation(int role)
{
    TCrystal* crystal = crystalOfRole(role);
    if (!crystal)
        return;
    // Always starts from the unrotated view, with the accumulated turn on the left so that it acts
    // in screen axes. Repeated calls therefore do not add up; turning further means changing the
    // role's rotation matrix first.
    multiplyMatrices(crystal->viewMatrix, rotationMatrixOfRole(role), viewOfRole(role));
}

void TMatrixPrecipitateDiffractionPattern::computeOrientations()
{
    // The turns are rebuilt from the stored angles at the end, so the old ones must go first or
    // each call would add the angle again. Turns made with Alt in rotateByMouse are not in those
    // angles and end here.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        identityMatrix(rotationMatrixOfRole(role));

    // Without a matrix crystal there is nothing to relate the precipitates to: relations and
    // unrotated views stay as they are, and only the turns below are applied.
    if (TCrystal* m = matrixCrystal) {
        const Matrix4& Sm = m->structureMatrix;
        const Vector4* matrixPlanes[] = {&matrixOrientation1a, &matrixOrientation1b, &matrixOrientation1c};
        const Vector4* matrixDirections[] = {&matrixOrientation2a, &matrixOrientation2b, &matrixOrientation2c};
        const Vector4* planes[] = {&precipitate1Orientation1, &precipitate2Orientation1, &precipitate3Orientation1};
        const Vector4* directions[] = {&precipitate1Orientation2, &precipitate2Orientation2,
                                       &precipitate3Orientation2};
        Matrix4* relations[] = {&precipitate1Relation, &precipitate2Relation, &precipitate3Relation};

        // Relationship matrices: precipitate indices to matrix indices. A
        // pair that gives no frame keeps the previous relationship.
        for (int k = 0; k < 3; ++k) {
            // Relies on the three precipitate roles being consecutive and in the order of the
            // arrays above.
            TCrystal* p = crystalOfRole(kPrecipitate1Role + k);
            if (!p)
                continue;
            // Planes are given in reciprocal indices. Converting their normals to direct indices
            // lets relationFrame carry direction and normal through the same structure matrix.
            Vector4 matrixNormal, precipitateNormal;
            m->reciprocalToDirect(*matrixPlanes[k], matrixNormal);
            p->reciprocalToDirect(*planes[k], precipitateNormal);
            Matrix4 F, Fp;
            if (!relationFrame(*matrixDirections[k], matrixNormal, Sm, F)
                || !relationFrame(*directions[k], precipitateNormal, p->structureMatrix, Fp))
                continue;
            // This is (Sm F)(Sp Fp)^-1, with Sp the precipitate's structure matrix: each crystal's
            // axes are expressed in the common frame, then one is divided by the other. With equal
            // structures and equal indices F = Fp, and the product collapses to the identity.
            const Matrix4 relation =
                product(product(product(Sm, F), inverse(Fp)), inverse(p->structureMatrix));
            if (isFiniteMatrix(relation))
                *relations[k] = relation;
        }

        // The matrix view W S^T: the zone axis along the beam, the normal of
        // the y plane up the screen. Vectors of length 0 keep the previous view.
        Vector4 yNormal, zone, x, y, z;
        // The plane normal goes through the reciprocal lattice and the zone axis through the
        // direct one; both must be Cartesian before they can be crossed, as crystal axes need not
        // be perpendicular.
        m->reciprocalToCartesian(matrixYNormal, yNormal);
        transformVector(zone, transposed(Sm), matrixZone);
        if (normalized(yNormal, y) && normalized(zone, z) && vectorLength(cross(y, z)) > kParallelSine
            && normalized(cross(y, z), x)) {
            // Recomputed from z and x because the y normal need not be perpendicular to the zone
            // axis. In a cubic crystal with zone [0 0 1] and y plane (0 1 1), x is (1, 0, 0) and
            // yUp is (0, 1, 0): the part along the beam is dropped.
            const Vector4 yUp = cross(z, x);
            Matrix4 P = product(rowsMatrix(x, yUp, z), inverse(Sm));
            // Pins the homogeneous corner, so that the inverse below depends only on the 3 x 3
            // part.
            P[3][3] = 1.0;
            const Matrix4 view = transposed(inverse(P));
            if (isFiniteMatrix(view))
                matrixUnrotatedView = view;
        }
        // P from the view in force: V = transpose(inverse(P)).
        Matrix4 P = inverse(transposed(matrixUnrotatedView));
        // The precipitates are derived from the P just rebuilt, so they follow the matrix view
        // actually in use, even when unusable vectors left the previous one standing.
        m->viewMatrix = matrixUnrotatedView;
        if (TRecipLattice* lattice = m->reciprocalLattice) {
            lattice->orientation = matrixUnrotatedView;
            lattice->drawZoneCaption = false;
        }

        for (int k = 0; k < 3; ++k) {
            const int role = kPrecipitate1Role + k;
            TCrystal* p = crystalOfRole(role);
            if (!p)
                continue;
            // The matrix structure cancels: W Sm^-1 times Sm F Fp^-1 Sp^-1 leaves W F Fp^-1 Sp^-1.
            // The precipitate thus gets its own structure, turned by the relationship and then by
            // the same W as the matrix.
            Matrix4 Q = product(P, *relations[k]);
            // Clears whatever the 4 x 4 products left in the fourth row and column, keeping the
            // view a purely linear map without translation.
            for (int i = 0; i < 3; ++i)
                Q[3][i] = Q[i][3] = 0.0;
            Q[3][3] = 1.0;
            const Matrix4 view = transposed(inverse(Q));
            // A view that cannot be inverted cleanly is discarded and the role's earlier one is
            // used again.
            if (isFiniteMatrix(view))
                viewOfRole(role) = view;
            p->viewMatrix = viewOfRole(role);
            if (TRecipLattice* lattice = p->reciprocalLattice) {
                lattice->orientation = viewOfRole(role);
                lattice->drawZoneCaption = false;
            }
        }
    }

    // Turns about the beam, from the stored angles.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        TCrystal* crystal = crystalOfRole(role);
        const double degrees = rotationOfRole(role);
        // At 0 degrees the turn is the identity, and with a matrix crystal present viewMatrix
        // already holds the unrotated view, so nothing has to be done.
        if (!crystal || degrees == 0.0)
            continue;
        // degreesToRadians converts its argument in place, so it works on a local float and the
        // stored angle stays in degrees.
        float angle = static_cast<float>(degrees);
        degreesToRadians(angle);
        TCrystal::rotateMatrixAboutCoordinateAxis(rotationMatrixOfRole(role), 2, angle);
        applyRotation(role);
        // applyRotation sets only the crystal's viewMatrix. The lattice still has the unrotated
        // view assigned above and needs the turned one as well.
        if (TRecipLattice* lattice = crystal->reciprocalLattice)
            lattice->orientation = crystal->viewMatrix;
    }

    // Runs even without a matrix crystal, so a change accepted in the parameters dialog is stored
    // in every case.
    writeSettings();
}

// --- drawing -----------------------------------------------------------------------------------------------

int TMatrixPrecipitateDiffractionPattern::precipitateLabelPosition(int precipitate, bool matrixShown,
                                                                  bool precipitate1Shown, bool precipitate2Shown)
{
    // The positions keep the labels of shown crystals apart. With all four shown, matrix, 1, 2 and
    // 3 take 0, 1, 3 and 2; with the matrix hidden, the three precipitates take 0, 1 and 3.
    // Changing one case means checking every combination, since each answer assumes what the
    // others return.
    switch (precipitate) {
    case 1: return matrixShown ? 1 : 0;
    case 2: return matrixShown && precipitate1Shown ? 3 : (matrixShown || precipitate1Shown ? 1 : 0);
    default:
        if (matrixShown && precipitate1Shown)
            return precipitate2Shown ? 2 : 3;
        if (matrixShown || precipitate1Shown)
            return precipitate2Shown ? 3 : (matrixShown ? 1 : 3);
        return precipitate2Shown ? 1 : 2;
    }
}

void TMatrixPrecipitateDiffractionPattern::draw(QPainter* painter)
{
    if (!painter)
        return;
    const bool m = isShown(kMatrixRole), p1 = isShown(kPrecipitate1Role), p2 = isShown(kPrecipitate2Role);
    TRecipLattice* matrix = m ? latticeOfRole(kMatrixRole) : nullptr;
    if (matrix) {
        // While the matrix is shown, no precipitate is given position 0.
        matrix->labelPosition = 0;
        matrix->draw(painter);
    }
    // Counts down so that precipitate 1 is painted after, and therefore over, precipitates 3 and
    // 2.
    for (int k = 3; k >= 1; --k) {
        if (!isShown(k))
            continue;
        if (TRecipLattice* lattice = latticeOfRole(k)) {
            lattice->labelPosition = precipitateLabelPosition(k, m, p1, p2);
            lattice->draw(painter);
        }
    }
    if (showDoubleDiffraction) {
        // The matrix lattice serves as the base even while the matrix itself is hidden, whereas a
        // precipitate takes part only when shown. The matrix paired with itself uses a fixed 5;
        // the user's sensitivity applies to the precipitates.
        if (TRecipLattice* base = latticeOfRole(kMatrixRole)) {
            base->drawDoubleDiffraction(painter, *base, 5.0f);
            for (int k = 1; k <= 3; ++k)
                if (TRecipLattice* other = isShown(k) ? latticeOfRole(k) : nullptr)
                    base->drawDoubleDiffraction(painter, *other, static_cast<float>(doubleDiffractionSensitivity));
        }
    }
    // A second pass puts the matrix pattern over the precipitates and the double-diffraction
    // drawing, which were painted across the first one.
    if (matrix) {
        matrix->labelPosition = 0;
        matrix->draw(painter);
    }
}

// --- mouse -----------------------------------------------------------------------------------------------

QPoint TMatrixPrecipitateDiffractionPattern::windowCentre() const
{
    DiffractionViews* views = diffractionViews();
    // Without a window the centre is (0, 0), so offsets from it are plain widget coordinates.
    // Otherwise the halves are whole pixels: a width of 801 gives 400.
    if (!window || !window->ownerWidget() || !views)
        return QPoint();
    const QRect rect = views->viewRect(window);
    return QPoint(rect.width() / 2, rect.height() / 2);
}

bool TMatrixPrecipitateDiffractionPattern::mousePress(QMouseEvent* event, int tool)
{
    const QPoint offset = event->position().toPoint() - windowCentre();
    // Stored before any lattice is asked, as the starting arm for the first rotateByMouse step.
    lastDragVector = Vector4(offset.x(), offset.y(), 0.0, 0.0);
    selectedPattern = nullptr;
    // The matrix is asked first, then the precipitates in order, and the first lattice that
    // accepts the press becomes the selection. If none does, the selection stays empty and the
    // handlers below do nothing.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        TRecipLattice* lattice = latticeOfRole(role);
        if (lattice && lattice->mousePress(event, tool)) {
            selectedPattern = lattice;
            return true;
        }
    }
    return false;
}

bool TMatrixPrecipitateDiffractionPattern::mouseDoubleClick(QMouseEvent* event, int tool)
{
    // Depends on an earlier mousePress having chosen the lattice; the lattices are not searched
    // again here.
    return selectedPattern ? selectedPattern->mouseDoubleClick(event, tool) : false;
}

bool TMatrixPrecipitateDiffractionPattern::mouseMove(QMouseEvent* event, int tool)
{
    return selectedPattern ? selectedPattern->mouseMove(event, tool) : false;
}

void TMatrixPrecipitateDiffractionPattern::rotateByDrag(int dx, int dy, bool shift)
{
    if (selectedPattern)
        selectedPattern->rotateByDrag(dx, dy, shift);
}

void TMatrixPrecipitateDiffractionPattern::rotateByMouse(QMouseEvent* event)
{
    if (!selectedPattern)
        return;
    // Turns by the angle the cursor sweeps around the window centre. From offset (100, 0) to (100,
    // 10) the cross product has z = 1000 and the lengths multiply to about 10050, so the step is
    // asin(0.0995), about 5.7 degrees.
    const QPoint offset = event->position().toPoint() - windowCentre();
    const Vector4 v(offset.x(), offset.y(), 0.0, 0.0);
    const Vector4 previous = lastDragVector;
    const Vector4 w = cross(previous, v);
    // Updated before the early returns, so a skipped step is not made up for later: the next one
    // starts from the present position.
    lastDragVector = v;
    // At the centre the swept angle is undefined: no step.
    const double lengths = vectorLength(v) * vectorLength(previous);
    if (!(lengths > 0.0))
        return;
    // Rounding can push the ratio just above 1 for perpendicular arms, where asin would return
    // NaN; the clamp prevents that. The arcsine reaches no further than 90 degrees, so this
    // measures small steps between mouse events.
    double angle = std::asin(std::clamp(vectorLength(w) / lengths, -1.0, 1.0));
    // The length of w has lost the sense of the turn, which is still in the sign of w.z.
    if (static_cast<float>(w.z) < 0.0f)
        angle = -angle;
    if (!std::isfinite(angle))
        return;

    // Alt turns every crystal by the same step, so their mutual orientation is kept. The stored
    // angles are left alone, so this common turn is not written to the settings. A selection is
    // still needed to get here.
    if (event->modifiers().testFlag(Qt::AltModifier)) {
        for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
            if (!crystalOfRole(role))
                continue;
            TCrystal::rotateMatrixAboutCoordinateAxis(rotationMatrixOfRole(role), 2, static_cast<float>(angle));
            applyRotation(role);
        }
        return;
    }
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        TCrystal* crystal = crystalOfRole(role);
        // Finds the role that owns the selected lattice, since rotation matrix and angle are kept
        // by role.
        if (!crystal || crystal->reciprocalLattice != selectedPattern)
            continue;
        TCrystal::rotateMatrixAboutCoordinateAxis(rotationMatrixOfRole(role), 2, static_cast<float>(angle));
        double& r = rotationOfRole(role);
        double degrees = angle;
        radiansToDegrees(degrees);
        const double turned = r + degrees;
        // Keeps the angle between -360 and 360 with its sign, because trunc rounds towards zero:
        // 370 becomes 10 and -370 becomes -10. It reaches the settings when writeSettings next
        // runs.
        if (std::isfinite(turned))
            r = turned - std::trunc(turned / 360.0) * 360.0;
        applyRotation(role);
        return;
    }
}

bool TMatrixPrecipitateDiffractionPattern::contextMenu(QContextMenuEvent*)
{
    return false;
}

// --- dialogs ---------------------------------------------------------------------------------------------

void TMatrixPrecipitateDiffractionPattern::editProperties()
{
    DiffractionViews* views = diffractionViews();
    // computeOrientations writes the settings too.
    if (views && views->editMatrixPrecipitateParameters(*this))
        computeOrientations();
    // Repaints after a cancelled dialog too.
    if (window)
        window->repaintWindow();
}

void TMatrixPrecipitateDiffractionPattern::editSelectedPatternOptions()
{
    // A lattice whose table is being computed cannot be edited.
    if (!selectedPattern || selectedPattern->isComputing())
        return;
    // The dialog works on the lattice itself, by reference. The final false asks for it without
    // the crystal's name in the title.
    if (DiffractionViews* views = diffractionViews())
        views->editReciprocalLatticeSettings(*selectedPattern, window, false);
    if (window)
        window->repaintWindow();
}

// --- window, scale, camera length, locks ----------------------------------------------------------------

void TMatrixPrecipitateDiffractionPattern::setWindow(TObjectOwner* owner)
{
    // The lattices draw and handle the mouse themselves, so each needs the window as well as this
    // object.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (TRecipLattice* lattice = latticeOfRole(role))
            lattice->setWindow(owner);
    TObject::setWindow(owner);
}

void TMatrixPrecipitateDiffractionPattern::setScale(double value)
{
    TObject::setScale(value);
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (TRecipLattice* lattice = latticeOfRole(role))
            lattice->setScale(value);
}

double TMatrixPrecipitateDiffractionPattern::viewScale()
{
    return scale;
}

void TMatrixPrecipitateDiffractionPattern::setCameraLength(float length)
{
    // Passes the value to the lattices at once, but it is not saved until writeSettings runs.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (TRecipLattice* lattice = latticeOfRole(role))
            lattice->cameraLength = length;
    cameraLength = length;
}

void TMatrixPrecipitateDiffractionPattern::setPatternCentre(const QPoint& centre)
{
    // The pattern keeps no copy of the centre, so a lattice added later has none to take over and
    // this must be called again.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (TRecipLattice* lattice = latticeOfRole(role)) {
            lattice->centreX = centre.x();
            lattice->centreY = centre.y();
        }
}

void TMatrixPrecipitateDiffractionPattern::setLockCameraLength(bool on)
{
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (TRecipLattice* lattice = latticeOfRole(role))
            lattice->lockCameraLength = on;
    // Kept here as well as in the lattices because writeSettings saves the pattern's own flag.
    mLockCameraLength = on;
}

void TMatrixPrecipitateDiffractionPattern::setLockDiskRadius(bool on)
{
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (TRecipLattice* lattice = latticeOfRole(role))
            lattice->lockDiskRadius = on;
    mLockDiskRadius = on;
}

// --- settings -------------------------------------------------------------------------------------------

void TMatrixPrecipitateDiffractionPattern::readSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MatrixPrecipitate"));
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        nameOfRole(role) = settings.value(QLatin1String(kRoleNameKeys[role]), QString()).toString();
    for (const ArrayKey& a : kArrayKeys) {
        // The table stores members, not addresses, so each is bound to this object here.
        Vector4& v = this->*a.field;
        const char* const* letters = a.plane ? kPlaneLetters : kDirectionLetters;
        // Only three components exist: further entries are ignored.
        const int n = std::min(settings.beginReadArray(QLatin1String(a.key)), 3);
        // An array that was never stored reports size 0, so the loop is skipped and the vector
        // keeps its present value. arrayDefault covers single entries missing from a stored array.
        for (int i = 0; i < n; ++i) {
            settings.setArrayIndex(i);
            v[i] = readDouble(settings, letters[i], arrayDefault(a.key, a.plane, i));
        }
        settings.endArray();
    }
    cameraLength = readDouble(settings, "cameraLength", 150.0);
    voltage = readDouble(settings, "voltage", 200.0);
    // The wavelength divides by the voltage; the zoom multiplies the camera length.
    if (!(voltage > 0.0))
        voltage = 200.0;
    if (!(cameraLength > 0.0))
        cameraLength = 150.0;
    doubleDiffractionSensitivity = readDouble(settings, "doubleDiffractionSensitivity", 5.0);
    // The key is spelled differently from the member. writeSettings uses the same spelling, and
    // changing either one alone would lose the saved value.
    maxExcitationError = readDouble(settings, "maxExitationError", 0.025);
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        rotationOfRole(role) = readDouble(settings, kRotationKeys[role], 0.0);
    mLockCameraLength = settings.value(QStringLiteral("mLockCameraLength"), 0).toInt() != 0;
    mLockDiskRadius = settings.value(QStringLiteral("mLockDiskRadius"), 0).toInt() != 0;
    showDoubleDiffraction = settings.value(QStringLiteral("showDoubleDiffraction"), 0).toInt() != 0;
    settings.endGroup();
}

void TMatrixPrecipitateDiffractionPattern::writeSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MatrixPrecipitate"));
    // An empty role is saved with an empty name, so the next construction does not search the
    // windows for it.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        settings.setValue(QLatin1String(kRoleNameKeys[role]), crystalOfRole(role) ? nameOfRole(role) : QString());
    for (const ArrayKey& a : kArrayKeys) {
        const Vector4& v = this->*a.field;
        const char* const* letters = a.plane ? kPlaneLetters : kDirectionLetters;
        // Opened without a size: QSettings derives it from the highest index written, here 3, and
        // stores it in endArray. readSettings needs that size to see the entries.
        settings.beginWriteArray(QLatin1String(a.key));
        for (int i = 0; i < 3; ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QLatin1String(letters[i]), v[i]);
        }
        settings.endArray();
    }
    settings.setValue(QStringLiteral("cameraLength"), cameraLength);
    settings.setValue(QStringLiteral("voltage"), voltage);
    settings.setValue(QStringLiteral("doubleDiffractionSensitivity"), doubleDiffractionSensitivity);
    settings.setValue(QStringLiteral("maxExitationError"), maxExcitationError);
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        // A turn that is not finite is never stored.
        const double r = rotationOfRole(role);
        // Zero is stored in its place, which computeOrientations treats as no turn.
        settings.setValue(QLatin1String(kRotationKeys[role]), std::isfinite(r) ? r : 0.0);
    }
    settings.setValue(QStringLiteral("mLockCameraLength"), mLockCameraLength ? 1 : 0);
    settings.setValue(QStringLiteral("mLockDiskRadius"), mLockDiskRadius ? 1 : 0);
    settings.setValue(QStringLiteral("showDoubleDiffraction"), showDoubleDiffraction ? 1 : 0);
    settings.endGroup();
}
