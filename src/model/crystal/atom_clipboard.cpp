/*
 * Keeps one program-wide list of atom copies: atoms are normalised on the way in and copied again
 * on the way out, so a paste leaves the clipboard as it was.
 */
#include "model/crystal/atom_clipboard.h"

#include <cmath>

TLinkedList<AtomSite> gAtomClipboard;

void copyAtomToClipboard(const AtomSite* atom)
{
    if (!atom)
        return;
    auto* copy = new AtomSite(*atom);
    copy->state = kAtomNormal;
    copy->opacity = 1.0f;
    // A negative occupancy marks a cut atom; -0.5 becomes 0.5.
    copy->occupancy = std::fabs(copy->occupancy);
    gAtomClipboard.append(copy);
}

void clearAtomClipboard()
{
    gAtomClipboard.clear();
}

bool atomClipboardIsEmpty()
{
    return gAtomClipboard.count == 0;
}

TLinkedList<AtomSite>* copyAtomClipboard()
{
    if (gAtomClipboard.count == 0)
        return nullptr;
    auto* list = new TLinkedList<AtomSite>;
    for (int i = 0; i < gAtomClipboard.count; ++i) {
        if (const AtomSite* atom = gAtomClipboard.at(i))
            list->append(new AtomSite(*atom));
    }
    return list;
}
