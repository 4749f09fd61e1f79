#pragma once

// The atom clipboard: copies of the atom records last copied or cut in a
// crystal, cross-section or interface view, pasted back into such a view.

#include "model/crystal/atom_site.h"
#include "model/crystal/linked_list.h"

// The clipboard's own copies, in the order they were added.
extern TLinkedList<AtomSite> gAtomClipboard;

// Appends a copy of the atom (state 0, opacity 1.0, occupancy made
// non-negative). A null atom does nothing.
void copyAtomToClipboard(const AtomSite* atom);
// Deletes every entry.
void clearAtomClipboard();
bool atomClipboardIsEmpty();
// A new list, owned by the caller, with a copy of every entry in order; null
// when the clipboard is empty.
TLinkedList<AtomSite>* copyAtomClipboard();
