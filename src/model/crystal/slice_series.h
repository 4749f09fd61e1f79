#pragma once

// Slice series for multislice simulation: a unit cell cut into slabs of
// equal thickness normal to its a-b plane, each written as a reduced native
// structure file of its own (base path + slab number + ".at", numbers from
// 0) that the native reader reads back as a P1 crystal of thickness h / N,
// h the cell's height above its a-b plane. Stacked, the slabs repeat with
// no sideways shift, so a series is only written of a cell whose lattice
// has a vector normal to its a-b plane, one height long, or of the stack
// of several heights where the lattice repeats along that normal only
// after them and the user chose to slice it.

#include <QString>
#include <functional>
#include <vector>

#include "core/geometry.h"

struct AtomSite;
class TCrystal;

// The cell a slice series is cut from: lengths in angstroms, angles in degrees.
struct SliceCell {
    double a = 0.0, b = 0.0, c = 0.0;
    double alpha = 90.0, beta = 90.0, gamma = 90.0;
};

// The cell of a crystal, its angles in degrees that read back as its
// radians.
SliceCell sliceCellOf(const TCrystal& crystal);

// The stack a cell is sliced into: the cell's a, b and gamma, alpha = beta
// = 90, and as c the repeat of its lattice along the normal of its a-b
// plane, heights cell heights long: the lattice vector heights c + shiftA a
// + shiftB b, where the shifts may be fractions when the crystal has
// lattice translations in the cell's a-b plane (centring, or a cell picked
// on longer vectors than the lattice's shortest).
struct SliceStack {
    SliceCell cell;
    double shiftA = 0.0, shiftB = 0.0;
    int heights = 1;
};

// The stack of a cell, or why the cell has none: its lattice repeats along
// the normal of its a-b plane only after several heights (the text names
// that vector and how far one height's slices stand shifted), or not at
// all. inPlane lists the lattice translations of the crystal in the cell's
// a-b plane other than whole edges (fractional, z = 0), as
// inPlaneLatticeTranslations gives them. Returns the reason, empty when the
// stack one height high is set; where the lattice repeats along the normal
// every m heights (m up to 12), the reason comes with the stack of m
// heights set (heights = m), which a command may offer instead; otherwise
// heights is 0.
QString sliceStackProblem(const SliceCell& cell, SliceStack& stack, const std::vector<Vector3>& inPlane = {});

// The lattice translations of a crystal that lie in its a-b plane, less
// whole edges (fractional, z = 0, x and y in [0, 1), (0, 0, 0) left out):
// the centring translations among its operators and the translations every
// atom of its unit cell repeats by (a cell picked on longer vectors than
// the lattice's own, saved as P 1). Only those a stack along the normal of
// the a-b plane within 12 heights could use are searched for.
std::vector<Vector3> inPlaneLatticeTranslations(const TCrystal& crystal);

// sliceStackProblem for a crystal's cell, with every lattice translation
// of the crystal in its a-b plane.
QString crystalSliceStackProblem(const TCrystal& crystal, SliceStack& stack);

// After a reason a cell has no stack one height high, where a stack of
// several heights is set: asks whether to slice that stack instead (the
// reason, then what that stack is: its height and atoms). True when the
// user chose to.
bool offerTallerStack(const QString& opening, const QString& problem, const SliceStack& stack, int cellAtoms);

// Atoms of the cell (fractional) at their places in the stack's frame,
// within its cell: each atom once per cell height of the stack.
std::vector<AtomSite> atomsInStack(const std::vector<AtomSite>& atoms, const SliceStack& stack);

// The proposed number of slabs for atoms sorted by z: c divided by the
// largest gap between neighbouring heights; 1 when that gap is 0 (fewer than
// two atoms, or all at one height).
int proposedSliceCount(const AtomSite* atomsSortedByZ, int count, double c);

// Writes the slab files of sliceCount slabs (at least 1) of the crystal's
// opaque unit-cell atoms in the stack of its cell, as writeSliceFiles does.
// A crystal whose cell has no stack one height high is refused with a
// message naming why and what to slice instead, unless allowTaller lets
// the stack of several heights be sliced. Returns false after a message ("Unable to open the file %s !" or "Unable to save the file %s")
// at the first file that cannot be written; the slabs before it stay
// written.
bool writeSliceSeries(TCrystal& crystal, int sliceCount, const QString& base, bool allowTaller = false);

// Writes the slab files of sliceCount slabs (at least 1) of atoms given in
// fractional coordinates and sorted by z; slab u goes to pathOf(u). Each
// atom lands in one slab at most: the one whose bounds hold its height
// (an atom within 0.0001 angstrom below a bound belongs to the slab above,
// and one that close to the top of the cell to the first slab). Atoms
// outside the cell are left out, and "There were %d atoms that were not
// included in the slicing" says how many once the files are written.
// Numbers are written with every digit they hold. A slab that would hold no
// atom (no reader takes a structure file without atoms) refuses the whole
// series before anything is written, naming the most slabs that each hold
// atoms. Returns the number of atoms written, or -1 after a message (that
// refusal, "Unable to open the file %s !" or "Unable to save the file %s")
// at the first file that cannot be written; the slabs before it stay
// written.
int writeSliceFiles(const std::vector<AtomSite>& atoms, const SliceCell& cell, int sliceCount,
                    const std::function<QString(int)>& pathOf);

// The base of a series of slab files from the name typed in its save
// dialog: without its suffix when that is ".at" ("si_.at" names si_0.at
// ...), whole when its tail is no known suffix ("Na0.8CoO2"); empty, after
// a message naming the suffix the series takes, for another format's
// suffix (see acceptedSaveTarget).
QString sliceSeriesBase(const QString& typed);

// The file of slab u of a series: the base as typed, the slab number and
// ".at" (base "si_" names si_0.at, si_1.at ...). Every slicer names its
// files so, so that the name typed is the name written.
QString sliceFilePath(const QString& base, int u);

// The slice command: where the cell has only a stack of several heights,
// offers it first (offerTallerStack); proposes the number of slabs, asks for it in the
// number-of-slices dialog and for the base path ("Base File Name"), then
// writes the series; one slab writes the whole cell as slab 0. Cancelling
// either question or an empty path writes nothing.
void sliceUnitCellToFiles(TCrystal& crystal);
