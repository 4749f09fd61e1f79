#pragma once

// Whether a structure of so many atoms can be built now. Builds that the
// user sizes (a supercell, a slab, a nanotube, a particle) ask before they
// allocate anything: an allocation the system only promises (overcommit)
// ends the program later instead of failing now, and a refusal must leave
// everything as it was.

#include <QString>
#include <cstdint>

#include "core/system_memory.h"
#include "model/crystal/atom_site.h"

// Bytes one atom of a crystal takes while it is built and shown: its basis
// and unit-cell records, its display record and what the build and the views
// keep beside them (a ZnO supercell of 864,000 atoms peaked at about 660
// bytes an atom).
inline constexpr int64_t kCrystalBytesPerAtom = 2 * int64_t(sizeof(AtomSite)) + int64_t(sizeof(DisplayAtom)) + 256;

// Bytes one atom of a unit cell or of a slab view (cross-section, interface)
// takes: its record and its display record.
inline constexpr int64_t kSlabBytesPerAtom = int64_t(sizeof(AtomSite)) + int64_t(sizeof(DisplayAtom));

// True when count atoms of bytesPerAtom each may be built: a count an int
// holds whose bytes take at most half of the memory the system can still
// give (the build's working copies and the rest of the program need the
// other half). A negative available memory cannot be told; then only the
// count is judged. A count that is no number or negative is refused.
bool atomsFitInMemory(double count, int64_t bytesPerAtom, qint64 available = availableMemory());

// Throws OutOfMemory naming the atoms ("5000000 atoms of a unit cell") and
// what their build needs (twice their bytes) when atomsFitInMemory refuses
// them: a build that cannot be held stops before it allocates anything.
void requireAtomsFitInMemory(double count, int64_t bytesPerAtom, const char* what,
                             qint64 available = availableMemory());

// Throws OutOfMemory naming the count records of bytesEach that could not be
// held ("5000000 atoms of a unit cell"): the command that asked ends with
// that sentence, and every window stays.
[[noreturn]] void crystalOutOfMemory(int64_t count, int64_t bytesEach, const char* what);

// The refusal of count atoms that atomsFitInMemory turned down, in the one
// wording of every refusal for memory, naming what requireAtomsFitInMemory
// would throw: "There is not enough memory for 5000000 atoms of a particle
// (6.4 GB); 1.2 GB can still be given." (what: "atoms of a particle").
QString atomsMemoryRefusal(double count, int64_t bytesPerAtom, const char* what,
                           qint64 available = availableMemory());
