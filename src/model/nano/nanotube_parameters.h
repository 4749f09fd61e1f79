#pragma once

// Multi-wall nanotubes: the generator's record, the tube geometry that the
// builder and the create-nanotube dialog share, and the builder, which rolls
// a hexagonal two-site layer into one to ten coaxial walls and makes a P1
// crystal of them.
//
// Every value here is computed in the precision noted beside it, so that the
// dialog's read-outs and the built tube agree to the last digit shown.

#include <cstdint>
#include <optional>
#include <string>

#include "model/crystal/atom_site.h"

class TCrystal;

inline constexpr int kNanotubeWallSlots = 20;
inline constexpr int kMaxNanotubeWalls = 10;

// Plain record (no virtual functions, no owned memory). Slot 0 is wall 1, the
// innermost.
struct NanotubeParameters {
    int subLatticeType1[kNanotubeWallSlots]; // atomic number of the sub-lattice 1 sites
    int subLatticeType2[kNanotubeWallSlots]; // atomic number of the sub-lattice 2 sites
    int n[kNanotubeWallSlots];               // chiral indices as entered
    int m[kNanotubeWallSlots];
    int repeats[kNanotubeWallSlots];         // translation periods along the axis
    int numberOfWalls;                       // 1 .. 10
    int wallIncrement[kNanotubeWallSlots];   // base tubes added to the wall's chiral vector
    float baseRadius[kNanotubeWallSlots];    // radius of the base tube, angstroms
    float diameter[kNanotubeWallSlots];      // diameter of (n, m), angstroms
    float translationLength[kNanotubeWallSlots];
    float wallDiameter[kNanotubeWallSlots];  // diameter including the increment
    float chiralAngle[kNanotubeWallSlots];   // degrees
    float rotation[kNanotubeWallSlots];      // about the tube axis, degrees
    float translation[kNanotubeWallSlots];   // along the tube axis, angstroms
    int nIncrement[kNanotubeWallSlots];      // added to n by the builder
    int mIncrement[kNanotubeWallSlots];      // added to m by the builder

    // One wall; every slot carbon on both sub-lattices, (20, 10), two
    // repeats, increment 4, diameters -1 (not computed yet), the rest 0.
    NanotubeParameters();
};

// The generator's one record; lives until the program exits.
extern NanotubeParameters gNanotubeParameters;

// --- geometry ----------------------------------------------------------------------------

// Lattice constant sqrt(3) x 1.42 angstroms (1.42 being the bond length),
// computed in double and kept in single precision: 2.4595122.
extern const float kNanotubeLatticeConstant;

// n^2 + n m + m^2 in double precision: exact for every index a tube can be
// built with, and free of integer overflow for any typed index.
double hexagonalNormSquared(int64_t n, int64_t m);

// Translation vector T = t1 a1 + t2 a2: the shortest lattice vector normal to
// Ch = n a1 + m a2, with divisor the greatest common divisor of n + 2m and
// 2n + m. Nothing when either sum is below 1 (no vector is defined).
struct NanotubeTranslation {
    int64_t t1 = 0;
    int64_t t2 = 0;
    int64_t divisor = 0;
};
std::optional<NanotubeTranslation> nanotubeTranslationVector(int64_t n, int64_t m);

// Radius of the tube (n, m) in angstroms: a |Ch| / 2 pi, with a |Ch| rounded
// to single precision before the division.
float nanotubeRadius(int64_t n, int64_t m);

// a sqrt(t1^2 + t1 t2 + t2^2) in single precision: the length of a
// translation vector, or of L of them.
float nanotubeTranslationLength(int64_t t1, int64_t t2);

// The index ratio q = m / n of (n, m) by way of s = m / (2n + m), in single
// precision.
float chiralIndexRatio(int n, int m);
// The chiral angle of (n, m) in degrees: atan(sqrt(3) s).
float nanotubeChiralAngle(int n, int m);
// The index ratio of a chiral angle in degrees (not finite at 60 degrees).
float chiralIndexRatioOfAngle(float degrees);

// The smallest tube with index ratio q: (n, m) = (j, round(j q)) for the
// first j = 1 .. 99 whose j q lies within 0.01 of an integer, with radius j
// times the radius per unit of n. found is false (radius = that per-unit
// radius) when no j qualifies or q is not finite.
struct NanotubeBaseTube {
    bool found = false;
    int n = 0;
    int m = 0;
    float radius = 0.0f;
};
float nanotubeRadiusPerUnitN(float q);
NanotubeBaseTube nanotubeBaseTube(float q);

// --- building ----------------------------------------------------------------------------

// A wall as the builder rolls it: effective chiral vector, translation vector
// times the repeats, length, radius, rotation (radians) and shift.
struct NanotubeWall {
    int64_t n = 0, m = 0;        // chiral vector with its increment
    int64_t T1 = 0, T2 = 0;      // L times the translation vector
    int64_t sumN = 0, sumM = 0;  // 2n + m and n + 2m
    double normSquared = 0.0;    // n^2 + n m + m^2
    float translationNorm = 0.0f; // T1^2 + T1 T2 + T2^2 in single precision
    float length = 0.0f;         // H, angstroms
    float radius = 0.0f;         // R, angstroms
    float rotation = 0.0f;       // radians
    float shift = 0.0f;          // angstroms
    int type1 = 0, type2 = 0;    // atomic numbers
};

// The wall of a slot, or nothing when it cannot be built: indices below 0 or
// both 0, repeats below 1, or an atomic number outside 1 .. 92.
std::optional<NanotubeWall> nanotubeWall(const NanotubeParameters& parameters, int slot);

// Whether the site of sub-lattice 1 or 2 at lattice point (i, j) (the
// second sub-lattice's site at (i + 2/3, j + 2/3)) lies on the rolled wall:
// its angle in [0, 2 pi), its axial fraction in [0, 1]. On success its angle
// around the axis (radians) and its fraction of the wall's length.
bool acceptNanotubeSite(const NanotubeWall& wall, int64_t i, int64_t j, int subLattice, float& theta, float& u);

// About as many atoms as the buildable walls hold (two per lattice point of
// each rolled parallelogram), worked out without visiting a site, so that a
// tube too large for memory is refused at once.
double expectedNanotubeAtoms(const NanotubeParameters& parameters);

// Sites of all buildable walls, as the builder would produce them. Thrown
// std::length_error when the count would pass what an atom list can hold.
int64_t countNanotubeAtoms(const NanotubeParameters& parameters);

// The atoms of the tube, wall by wall, Cartesian angstroms with the axis
// along z. Throws std::bad_alloc when the list cannot be allocated and
// std::length_error when it would be too long.
AtomSiteArray buildNanotubeAtoms(const NanotubeParameters& parameters);

// "%s-%s Nanotube%d_%d": the symbols of the last wall built, then n and m of
// wall 1 as entered.
std::string nanotubeName(const NanotubeParameters& parameters);

// The tube as a named P1 crystal (no window), or null when no atom was made.
// Throws like buildNanotubeAtoms.
TCrystal* buildNanotubeCrystal(const NanotubeParameters& parameters);

// The command's body: builds the crystal under the wait cursor and opens it
// in a new black crystal window. An atom list that cannot be allocated is
// reported and opens nothing; so does a tube without atoms, silently. The
// record is not changed. Defined beside the dialog, as it opens a window.
void createNanotube(NanotubeParameters* parameters);
