#pragma once

// Octahedra and the particles cut with them, and the key hooks that let the
// user step through a particle's shells in its 2-D view.
//
// Keys on a particle crystal (every key is consumed):
//   Left / Right      show only the shell below / above (wrapping), starting
//                     from the outermost when the whole particle is shown;
//   Up / Down         show every shell up to the next / previous one (wrapping);
//                     from a single shell other than the innermost, the whole
//                     particle;
//   Backspace, Delete the whole particle;
//   Alt + arrows      the outline display: Left, Down atoms only; Right the
//                     outline (with Shift its dual); Up atoms and outline
//                     (with Shift atoms and dual). The dual exists only for
//                     cube-octahedral particles.
// A shell is the set of atoms whose label starts with the same number.

#include <QString>
#include <cstdint>

class QKeyEvent;
class TCrystal;
class TCrystalObject;
class TCrystalWindow;
class TObject;
class TShape;

// --- octahedra -----------------------------------------------------------------------------

// The octahedron with vertices at +-size/2 on the axes, in the order +x, +y,
// -x, -y, +z, -z, and its eight triangles, their equations not yet computed.
// Owned by the caller.
TShape* createOctahedronShape(float size);

// The grid points (x, y, z) with |x|, |y|, |z| <= n = trunc(size) that the
// octahedron of that size contains, z slowest, x fastest, written to the
// path as an XYZ file of copper atoms 3 angstroms apart ("%d\nTest\n" then
// "Cu %f %f %f" per point), by writeProgramFile: a file there that the
// program did not write itself is replaced only when the user agrees.
// Nothing is written when no point lies inside, when the integer part of the
// size is above 500 (over 10^9 grid points), when the user keeps the file
// there or when the write fails (with a message). Returns the number of
// atoms written.
int writeOctahedralTestParticle(float size, const QString& path);

// The test particle: the file "test.xyz" in the home folder (kept when it is
// the user's own and the user declines to replace it), then the
// octahedron alone, selected, in a window "Octahedral". Defined with the
// other windows.
void createOctahedralTestParticle(float size);

// The atoms of a crystal's unit cells (fractional positions plus cell
// offsets -m - 1 .. m) that the octahedron of size m = 2 planes + 1 contains,
// as a P1 crystal in cartesian a x p, marked modified; null when no atom is
// taken. Throws std::length_error when more atoms would be taken than a
// particle may hold, std::bad_alloc when they cannot be allocated.
TCrystal* buildOctahedralParticleCrystal(TCrystal& source, int planes);

// The crystal window's octahedral-particle command: the particle of the
// window's crystal with that many planes for half the height, under the wait
// cursor, in a new black advanced crystal window "Octahedral Particle"
// (nothing when no atom is taken; a message when the particle is too
// large). Returns the new window, or null.
TCrystalWindow* createOctahedralParticleWindow(TCrystalWindow* window, int planes);
// The same after asking for the number of planes ("Enter # Planes for
// half-Height", 5 offered).
void runOctahedralParticleCommand(TCrystalWindow* window);

// --- shell key hooks ---------------------------------------------------------------------

struct ShellViewState {
    TCrystalObject* crystal = nullptr; // the crystal last handled; never dereferenced
    uint64_t crystalSerial = 0;        // ... and its serial number, which tells it apart
    int lowest = 10000000;             // smallest label number among its display atoms
    int highest = -1;                  // largest; -1 until scanned
    int current = -1;                  // the shell last stepped to
    int upper = -1;                    // largest label shown
    int lower = 1;                     // smallest label shown
};

// One state per hook, kept between key presses for the whole run.
extern ShellViewState gCubeOctahedralShellState;
extern ShellViewState gIcosahedralShellState;

// The number an atom label starts with (0 when it starts with no digit).
int shellLabelNumber(const char* label);

// The key hooks the particle builders install (TObject::KeyHook). They take
// the modifiers from the event and ignore the view's shift flag; they return
// true for every key.
bool cubeOctahedralParticleKeyHook(TObject* object, QKeyEvent* event, bool shift);
bool icosahedralParticleKeyHook(TObject* object, QKeyEvent* event, bool shift);
