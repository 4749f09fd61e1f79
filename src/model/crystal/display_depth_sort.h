#pragma once

// Depth order of a display list. Rotating a view re-sorts the whole list on
// every mouse move, so the records are ordered by a stable radix sort of
// their keys and then moved once each into place, instead of being
// exchanged pairwise. Records with equal keys keep their order.

struct DisplayAtom;

// Room for count sort keys, reused from call to call (one buffer per thread).
float* displaySortKeys(int count);

// Called once for every record in its final slot; lets a caller finish the
// records (project them, say) in the same pass that moves them.
using DisplayAtomFinisher = void (*)(DisplayAtom& atom, void* context);

// Orders atoms[0 .. count - 1] by ascending keys[i] (keys[i] belongs to
// atoms[i]; the keys themselves are not reordered). Records move whole,
// their polyhedra with them. When *current points at one of the records it
// follows that record. keys may be the buffer of displaySortKeys. finish,
// when given, sees every record once after it has reached its slot.
void sortDisplayAtomsByKeys(DisplayAtom* atoms, const float* keys, int count, DisplayAtom** current,
                            DisplayAtomFinisher finish = nullptr, void* context = nullptr);

// The same with the view depths (viewZ in single precision) as keys.
void sortDisplayAtomsByDepth(DisplayAtom* atoms, int count, DisplayAtom** current);
