#pragma once

// Particles and shapes of icosahedral symmetry: the icosahedral particle,
// grown shell by shell like the cube-octahedral one on the twelve vertices of
// an icosahedron; the icosidodecahedral particle, every sum of up to N of the
// thirty vertices of an icosidodecahedron, its atoms numbered by their
// distance from the centre; and the free-standing icosahedron and
// icosidodecahedral shells for the symmetry-shape viewer.

#include <vector>

#include "model/nano/particle_parameters.h"

class TCrystal;
class TShape;

// phi and psi, (1 +- sqrt 5) / 2 in single precision.
float goldenRatio();
float goldenRatioConjugate();

// q1 .. q12: the vertices of the icosahedron of edge 1 about the origin.
const std::vector<Vector4>& icosahedralReferenceVectors();
// Its inradius and circumradius in single precision (0.7557613, 0.9510565).
float icosahedronInradius();
float icosahedronCircumradius();
// w1 .. w30: the vertices of the icosidodecahedron of circumradius 1.
const std::vector<Vector4>& icosidodecahedralReferenceVectors();

// --- icosahedral particle ------------------------------------------------------------------

// The centre, shell 1 (q1 .. q12) and shells 2 .. N in acceptance order,
// labelled with their shell number; the listing goes to the log when asked.
// Throws std::length_error for a particle refused by size.
std::vector<ParticleSite> growIcosahedralParticle(const ParticleParameters& parameters, const ParticleLog& log = {});

// "IcosahedralUnitN%d" with the icosahedral key hook and the icosahedron
// through the outermost corner atoms as its outline (no window). Null when
// the record's atomic number is not an element; throws like the growth or
// std::bad_alloc.
TCrystal* buildIcosahedralCrystal(const ParticleParameters& parameters, const ParticleLog& log = {});

// The command's body (wait cursor, log window, crystal window, the size
// message). Defined with the other windows.
void createIcosahedralParticle(const ParticleParameters& parameters);

// --- icosidodecahedral particle -------------------------------------------------------------

// The number of distinct sums of up to N reference vectors: 30 for N below
// 2, else (19 N^6 + 57 N^5 + 130 N^4 + 165 N^3 + 151 N^2 + 78 N + 20) / 20,
// the centre included (2215 for N = 3, 29053 for N = 5). The polynomial
// was fitted to exact counts in the golden-ratio number field and checked
// against them up to N = 12; it sizes a particle before it is grown.
double icosidodecahedralAtomCount(int cardinality);

struct IcosidodecahedralParticle {
    std::vector<ParticleSite> sites; // labelled with the radius-class rank, from 1
    std::vector<float> classRadii;   // ascending, bond lengths
    std::vector<int> classSizes;     // atoms per class
    std::vector<Vector4> outline;    // the vectors of the second-largest class
};

// Every sum of up to N reference vectors (N below 2: the thirty alone), in
// generation order, grouped into radius classes. The running log of the
// generated vectors and the class listing go to the log when asked. Throws
// std::length_error for a particle refused by size.
IcosidodecahedralParticle growIcosidodecahedralParticle(const ParticleParameters& parameters,
                                                        const ParticleLog& log = {});

// "icosidodecahedraN%d" with the icosahedral key hook and the second-largest
// radius class as its outline (no window). Null when the record's atomic
// number is not an element.
TCrystal* buildIcosidodecahedralCrystal(const ParticleParameters& parameters, const ParticleLog& log = {});

void createIcosidodecahedralParticle(const ParticleParameters& parameters);

// --- free-standing shapes -----------------------------------------------------------------

// The icosahedron on q1 .. q12 with its faces; owned by the caller.
TShape* createIcosahedronShape();

// One shape per radius class of the sums of up to n reference vectors, the
// centre left out, in ascending order of radius: a new array of *count new
// shapes, all owned by the caller. Throws std::length_error when the sums
// would pass the particle size limit.
TShape** createIcosidodecahedralShapes(int n, int* count);
