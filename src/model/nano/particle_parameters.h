#pragma once

// Nanoparticles grown shell by shell around a centre atom: the generators'
// record, the particle sites the growths produce, the crystal assembly that
// all particle kinds share, and the cube-octahedral particle.
//
// Particle vectors are measured in bond lengths; a site's cartesian position
// is the bond length times its vector. The reference vectors are kept in
// single precision and summed in double precision, and every tolerance and
// rounding step is the one the particle's acceptance rules state, so that the
// shells come out the same however the generated points are looked up.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/object.h"

class TCrystal;
class TShape;

// Plain record, edited in place by the particle dialogs.
struct ParticleParameters {
    int32_t cardinality;  // N, the number of shells around the centre atom
    int32_t atomicNumber; // element of every atom when test is off; 1 .. 92
    float bondLength;     // L, the nearest-neighbour distance in angstroms
    bool test;            // a different element per shell
    bool logOutput;       // print the computed vectors to the log window
};

// The cube-octahedral command's record (5 shells of Fe, 3 angstroms) and the
// record the icosahedral and icosidodecahedral commands share (2 shells of
// Fe, 3 angstroms); both flags start off. They live until the program ends.
extern ParticleParameters cubeOctahedralParticleParameters;
extern ParticleParameters icosahedralParticleParameters;

// A particle larger than this is refused before it is grown: its crystal and
// views would need many gigabytes, and the counts must stay within an int.
inline constexpr int64_t kMaxParticleAtoms = int64_t{1} << 24;

// One atom of a particle, in the order the growth made it.
struct ParticleSite {
    Vector4 vector;   // bond lengths, w 0
    int label = 0;    // shell number, or radius-class rank
    int atomicNumber = 0;
};

// Receives the log texts of a growth, one piece at a time, in order.
using ParticleLog = std::function<void(const std::string& text)>;

// The element of shell or class k in test mode: the product (10 k for
// shells, 8 k for radius classes) as a 16-bit integer, modulo 93, with 0
// giving hydrogen. Negative remainders (products past the 16-bit range)
// are brought into 1 .. 92 as well.
int particleTestElement(int product);

// The element of shell n (n >= 2 uses the test rule with 10 n) of the
// cube-octahedral and icosahedral particles.
int particleShellElement(const ParticleParameters& parameters, int shell);

// The number of atoms of a shell growth with N shells (10 n^2 + 2 on shell
// n, the centre and shell 1 always): 13, 55, 147, ... Exact wherever a
// particle can be built; any int N gives a finite value.
double shellParticleAtomCount(int cardinality);

// Throws std::length_error when a particle of that many atoms is refused for
// more than kMaxParticleAtoms, OutOfMemory (naming them) when the machine
// cannot hold them now.
void checkParticleSize(double atoms);

// Fills a particle crystal's own (empty) shape with its outline; p' = s p / a
// + 0.5 and so on is left to it (convertShapeToFractional).
using ParticleOutline = std::function<void(TCrystal& crystal, TShape& shape)>;

// The particle's atoms as a P1 crystal named "<prefix><N>" with the key hook
// installed (no window). The outline step runs unless the bond length leaves
// nothing to outline (0 or not finite); the shape is shown in mode 0, atoms
// only. The crystal takes a new atom array; the site list is left as it was.
TCrystal* assembleParticleCrystal(const std::vector<ParticleSite>& sites, const ParticleParameters& parameters,
                                  const char* namePrefix, TObject::KeyHook keyHook, const ParticleOutline& outline);

// Converts every vertex, face normal (computing the face's equation first
// where it is not valid) and face corner of the shape from particle
// coordinates into the crystal's fractional frame: p' = s p / (a, b, c) + 0.5.
void convertShapeToFractional(TShape& shape, const TCrystal& crystal, double s);

// --- cube-octahedral particle --------------------------------------------------------

// u1 .. u12: the unit directions from a cube's centre to its edge midpoints,
// in single precision.
const std::vector<Vector4>& cubeOctahedralReferenceVectors();

// The sites of the particle: the centre, shell 1 (u1 .. u12) and shells 2 .. N
// in acceptance order, labelled with their shell number. Writes the shell
// vectors and the final listing to the log when the record asks for it.
// Throws std::length_error for a particle refused by size.
std::vector<ParticleSite> growCubeOctahedralParticle(const ParticleParameters& parameters,
                                                     const ParticleLog& log = {});

// The particle as a crystal named "Cube-OctahedralN%d" with the cube-octahedral
// key hook and the cuboctahedral outline with its dual (no window). Null, and
// nothing grown, when the record's atomic number is not an element. Throws
// std::length_error or std::bad_alloc for a particle too large.
TCrystal* buildCubeOctahedralCrystal(const ParticleParameters& parameters, const ParticleLog& log = {});

// The command's body: grows the particle under the wait cursor (showing the
// log window first when asked), opens it in a new black crystal window and
// reports a particle too large to build. Defined with the other windows.
void createCubeOctahedralParticle(const ParticleParameters& parameters);
