#pragma once

// The eight analytic scalar fields of the level-set viewer, sampled on the
// unit cube, with their iso values and model names, the hydrogen
// wave-function helper and the colour the viewer gives each surface vertex
// from its normal. Nothing here needs a widget or an OpenGL context, so the
// tests and the benchmark sample and polygonise the fields directly.
//
// Every sampler maps the cube point (x, y, z) in [0, 1] to
// X = s (0.5 - x), Y = s (0.5 - y), Z = s (0.5 - z) with the level set's
// scale s (each rounded to single precision) and returns a single-precision
// value; the surface is where the value equals the iso value, inside where
// it is below.

#include <complex>
#include <cstdint>

// The field samplers of level sets 1 to 8.
float dodecahedronPotential(float x, float y, float z);
float toroidalSurface(float x, float y, float z);
float doubleTorus(float x, float y, float z);
float chmutovSurface1(float x, float y, float z);
float chmutovSurface2(float x, float y, float z);
float kleinBottle(float x, float y, float z);
float hydrogenSuperposition(float x, float y, float z);
float minkowskiLightcone(float x, float y, float z);

using LevelSetField = float (*)(float x, float y, float z);

inline constexpr int kLevelSetCount = 8;

struct LevelSetDefinition {
    LevelSetField field;
    float isoValue;
    const char* modelName;
};

// Level sets 1 to 8; null for any other type.
const LevelSetDefinition* levelSetDefinition(int type);

// The 20 point charges of level set 1 relative to the cube's centre (a
// regular dodecahedron of edge 0.23) and its twelve pentagonal faces as
// vertex indices in drawing order.
extern const float kLevelSetDodecahedronVertices[20][3];
extern const int kLevelSetDodecahedronFaces[12][5];

// The hydrogen-like state psi(n, l, m) at (r, theta, phi) without its
// normalisation constant: (2 / n^2) rho^l e^(-r/n) (n + l)! L(n-l-1, 2l+1, rho)
// times the spherical harmonic Y(l, m), rho = 2 r / n. Special-function
// errors give NaN components instead of throwing.
std::complex<float> hydrogenPsi(unsigned n, unsigned l, int m, float r, float theta, float phi);

// n!, 0! = 1 (exact up to 12!).
std::uint32_t factorial(unsigned n);

// The vertex colour from the unit normal: each positive component lights its
// own channel, and half of each negative component lights the other two.
// The point is not used.
void surfaceColor(float color[3], const float point[3], const float normal[3]);

// --- polygonising a level set ---------------------------------------------------------------

#include "model/gl3d/marching_cubes.h"

// The polygonisers' host for one field: the sampler, and the vertex colour
// from the normal.
struct LevelSetHost {
    LevelSetField field = nullptr;
    float sample(float x, float y, float z) const { return field(x, y, z); }
    void surfaceColor(float rgb[3], const float point[3], const float normal[3]) const
    {
        ::surfaceColor(rgb, point, normal);
    }
};

// The unit cube as gridSize cells along each axis, of edge 1 / gridSize
// (empty for a size below 1).
IsoGrid levelSetGrid(int gridSize);

// The level set's iso-surface over the grid into the sink, by marching cubes
// or marching tetrahedra with shared corners; nothing for an unknown type.
template <class Sink>
void polygoniseLevelSet(int type, IsoCellMethod method, int gridSize, Sink& sink)
{
    const LevelSetDefinition* definition = levelSetDefinition(type);
    if (!definition)
        return;
    marchGrid(LevelSetHost{definition->field}, sink, levelSetGrid(gridSize), definition->isoValue, method);
}
