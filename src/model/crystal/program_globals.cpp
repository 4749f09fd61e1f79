/*
 * Fills the shared matrices, a resource path and a vertex table during static initialization, so
 * they are ready when main starts; a static initializer in another source file cannot count on the
 * matrices being filled before it runs.
 */
#include "model/crystal/program_globals.h"

namespace {

Matrix4 scaledIdentity(double s)
{
    Matrix4 m;
    scaledIdentityMatrix(m, s);
    return m;
}

// The golden ratio, (1 + sqrt 5) / 2, and its inverse.
constexpr float kPhi = 1.6180339887498949f;
constexpr float kInvPhi = 0.6180339887498949f;

} // namespace

const Matrix4 gIdentityMatrix = scaledIdentity(1.0);
const Matrix4 gInversionMatrix = scaledIdentity(-1.0);
// The twenty entries match kGeneratorMatrixCount; if the count grew, the added elements would get
// Matrix4's own default instead of this identity.
Matrix4 gGeneratorMatrices[kGeneratorMatrixCount] = {
    scaledIdentity(1), scaledIdentity(1), scaledIdentity(1), scaledIdentity(1), scaledIdentity(1),
    scaledIdentity(1), scaledIdentity(1), scaledIdentity(1), scaledIdentity(1), scaledIdentity(1),
    scaledIdentity(1), scaledIdentity(1), scaledIdentity(1), scaledIdentity(1), scaledIdentity(1),
    scaledIdentity(1), scaledIdentity(1), scaledIdentity(1), scaledIdentity(1), scaledIdentity(1)};

const QString kTextEditorImagesFolder = QStringLiteral(":/Images/win");

// Every vertex lies sqrt 3 from the origin: 1 + 1 + 1 = 3, and 0.382 + 2.618 = 3.
const float gDodecahedronVertices[20][3] = {
    {-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1}, {1, -1, -1}, {1, -1, 1}, {1, 1, -1}, {1, 1, 1},
    {0, -kInvPhi, -kPhi}, {0, -kInvPhi, kPhi}, {0, kInvPhi, -kPhi}, {0, kInvPhi, kPhi},
    {-kInvPhi, -kPhi, 0}, {-kInvPhi, kPhi, 0}, {kInvPhi, -kPhi, 0}, {kInvPhi, kPhi, 0},
    {-kPhi, 0, -kInvPhi}, {-kPhi, 0, kInvPhi}, {kPhi, 0, -kInvPhi}, {kPhi, 0, kInvPhi},
};
