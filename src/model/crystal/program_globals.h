#pragma once

// Program-wide constants and work records that exist before main runs.

#include "core/geometry.h"

#include <QString>

// The identity and its negative, for the crystal constructors and the
// closure of centrosymmetric space groups.
extern const Matrix4 gIdentityMatrix;
extern const Matrix4 gInversionMatrix;
// Work matrices of the space-group generator code, each the identity at start.
inline constexpr int kGeneratorMatrixCount = 20;
extern Matrix4 gGeneratorMatrices[kGeneratorMatrixCount];

// Folder of the text editor's tool-bar icons.
extern const QString kTextEditorImagesFolder;

// The 20 vertices of a regular dodecahedron centred on the origin
// ((+-1, +-1, +-1) and the cyclic permutations of (0, +-1/phi, +-phi)).
extern const float gDodecahedronVertices[20][3];
