// The places of a slab's atoms before a randomization, and their return
// (the Undo of Randomize Atoms in the cross-section and interface windows).

#include <unordered_map>

#include "model/crosssection/slab_model.h"

// Slab atoms are saved by position in their array, but shown ones together with their
// cellAtomIndex, because sorting by depth changes the order of the display list.
TSlabModel::AtomPlaces TSlabModel::atomPlaces() const
{
    AtomPlaces places;
    if (cellAtoms)
        for (int i = 0; i < cellAtomCapacity; ++i)
            places.slab.emplace_back(cellAtoms[i].x, cellAtoms[i].y, cellAtoms[i].z);
    if (displayAtoms)
        for (int i = 0; i < displayCount; ++i) {
            const AtomSite& a = displayAtoms[i].atom;
            places.shown.emplace_back(displayAtoms[i].cellAtomIndex, Vector3(a.x, a.y, a.z));
        }
    return places;
}

// Order counts here: the same places in a differently sorted display list do not match.
bool TSlabModel::atomPlacesMatch(const AtomPlaces& places) const
{
    if (places.slab.size() != size_t(cellAtoms ? std::max(cellAtomCapacity, 0) : 0)
        || places.shown.size() != size_t(displayAtoms ? std::max(displayCount, 0) : 0))
        return false;
    for (size_t i = 0; i < places.slab.size(); ++i)
        if (places.slab[i] != Vector3(cellAtoms[i].x, cellAtoms[i].y, cellAtoms[i].z))
            return false;
    for (size_t i = 0; i < places.shown.size(); ++i) {
        const AtomSite& a = displayAtoms[i].atom;
        if (places.shown[i].first != displayAtoms[i].cellAtomIndex || places.shown[i].second != Vector3(a.x, a.y, a.z))
            return false;
    }
    return true;
}

bool TSlabModel::restoreAtomPlaces(const AtomPlaces& places, const std::function<void()>& project)
{
    std::unordered_map<int32_t, Vector3> placeOf;
    // A negative or repeated index could not tell which place belongs to which record, so such a
    // set is refused.
    for (const auto& [index, place] : places.shown)
        if (index < 0 || !placeOf.emplace(index, place).second)
            return false;
    if (places.slab.size() != size_t(cellAtoms ? std::max(cellAtomCapacity, 0) : 0))
        return false;
    // Every check comes before the first write, so a refusal leaves all atoms where they are. Each
    // record needs a saved place, but a saved place may be left without a record.
    for (int i = 0; i < displayCount; ++i)
        if (!placeOf.count(displayAtoms[i].cellAtomIndex))
            return false;
    for (size_t i = 0; i < places.slab.size(); ++i) {
        cellAtoms[i].x = places.slab[i].x;
        cellAtoms[i].y = places.slab[i].y;
        cellAtoms[i].z = places.slab[i].z;
    }
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& record = displayAtoms[i];
        const Vector3& p = placeOf[record.cellAtomIndex];
        record.atom.x = p.x;
        record.atom.y = p.y;
        record.atom.z = p.z;
        const Vector3 view = slabToView(p.x, p.y, p.z);
        record.viewX = view.x;
        record.viewY = view.y;
        record.viewZ = view.z;
    }
    // Sorting needs the new view depths, so it follows the loop; the caller's projection then runs
    // on the final order.
    sortDisplayListByDepth();
    if (project)
        project();
    return true;
}
