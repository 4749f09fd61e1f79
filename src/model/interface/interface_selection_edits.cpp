// Edits of an interface's atoms through selections: copying and cutting to
// the atom clipboard, precipitates of one crystal in the other, hiding one
// grain by volume, random displacements, and taking over changed site
// properties from the crystals. All act on the current build.

#include <cmath>
#include <vector>

#include "model/annotations/3d_selection.h"
#include "model/annotations/selection.h"
#include "core/numeric.h"
#include "model/crystal/atom_clipboard.h"
#include "model/crystal/crystal.h"
#include "model/crystal/randomize_settings.h"
#include "model/interface/interface.h"

namespace {

Vector3 positionOf(const DisplayAtom& d)
{
    return {d.atom.x, d.atom.y, d.atom.z};
}

bool viewInside(TSelection* selection, const DisplayAtom& d)
{
    return selection && selection->contains2D(DoublePoint{d.viewX, d.viewY}, false);
}

} // namespace

// --- clipboard -------------------------------------------------------------------------------------

void TInterface::copyAtomsInSelection(TSelection* selection)
{
    clearAtomClipboard();
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        const AtomSite* atom = slabAtomOf(d);
        if (!atom || atom->state == kAtomRemoved || !isInCurrentLayer(atom->z))
            continue;
        if (viewInside(selection, d))
            copyAtomToClipboard(atom);
    }
}

void TInterface::cutAtomsInSelection(TSelection* selection, bool inside)
{
    clearAtomClipboard();
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        AtomSite* atom = slabAtomOf(d);
        if (!atom || atom->state == kAtomRemoved || !isInCurrentLayer(atom->z))
            continue;
        if (viewInside(selection, d) != inside)
            continue;
        setRecordState(d, kAtomRemoved);
        d.atom.occupancy = -d.atom.occupancy;
        atom->occupancy = -atom->occupancy;
        copyAtomToClipboard(atom);
    }
}

// --- precipitates ------------------------------------------------------------------------------------

namespace {

// Removes a record: state 6 on the record (and on its slab atom unless
// keepSlabState), both occupancies negated.
void removeRecord(TInterface& interface, DisplayAtom& d, bool keepSlabState)
{
    AtomSite* atom = interface.slabAtomOf(d);
    if (keepSlabState) {
        d.state = kAtomRemoved;
        d.atom.state = kAtomRemoved;
    } else {
        interface.setRecordState(d, kAtomRemoved);
    }
    d.atom.occupancy = -d.atom.occupancy;
    if (atom)
        atom->occupancy = -atom->occupancy;
}

// A precipitate of `inner` in the volume: inside it only inner's atoms
// stay, outside it only outer's.
void precipitateIn3D(TInterface& interface, T3DSelection* selection, const TCrystal* inner, const TCrystal* outer)
{
    if (!selection)
        return;
    interface.resetAtomStates();
    for (int i = 0; i < interface.displayCount; ++i) {
        DisplayAtom& d = interface.displayAtoms[i];
        const bool inside = selection->contains3D(positionOf(d), false);
        const bool keep = inside ? d.owner == inner : d.owner == outer;
        if (!keep)
            removeRecord(interface, d, false);
    }
}

// A precipitate in the drawn selection: the atoms of `removed` in the
// current layer that lie inside it go, their slab atoms keeping their state.
void precipitateIn2D(TInterface& interface, TSelection* selection, const TCrystal* removed)
{
    interface.resetAtomStates();
    for (int i = 0; i < interface.displayCount; ++i) {
        DisplayAtom& d = interface.displayAtoms[i];
        const AtomSite* atom = interface.slabAtomOf(d);
        if (d.owner != removed || !atom || !interface.isInCurrentLayer(atom->z))
            continue;
        if (viewInside(selection, d))
            removeRecord(interface, d, true);
    }
}

// With dim, hides `dimmed` inside the volume and `other` outside it; without,
// shows every atom not removed.
void dimGrainIn3D(TInterface& interface, T3DSelection* selection, bool dim, const TCrystal* dimmed,
                  const TCrystal* other)
{
    if (!selection)
        return;
    for (int i = 0; i < interface.displayCount; ++i) {
        DisplayAtom& d = interface.displayAtoms[i];
        if (d.state == kAtomRemoved)
            continue;
        const bool inside = selection->contains3D(positionOf(d), false);
        const bool hide = dim && ((d.owner == dimmed && inside) || (d.owner == other && !inside));
        interface.setRecordState(d, hide ? kAtomHidden : kAtomNormal);
    }
}

} // namespace

void TInterface::createAPrecipitateIn3DSelection(T3DSelection* selection)
{
    precipitateIn3D(*this, selection, crystalA, crystalB);
}

void TInterface::createBPrecipitateIn3DSelection(T3DSelection* selection)
{
    precipitateIn3D(*this, selection, crystalB, crystalA);
}

void TInterface::createAPrecipitateInSelection(TSelection* selection)
{
    precipitateIn2D(*this, selection, crystalB);
}

void TInterface::createBPrecipitateInSelection(TSelection* selection)
{
    precipitateIn2D(*this, selection, crystalA);
}

// --- hiding a grain by volume -----------------------------------------------------------------------------

void TInterface::dimCrystalAInSelection(T3DSelection* selection, bool dim)
{
    dimGrainIn3D(*this, selection, dim, crystalA, crystalB);
}

void TInterface::dimCrystalBInSelection(T3DSelection* selection, bool dim)
{
    dimGrainIn3D(*this, selection, dim, crystalB, crystalA);
}

// --- randomizing ---------------------------------------------------------------------------------------

void TInterface::randomizeAtomsIn3DSelection(const RandomizeSettings* settings, T3DSelection* selection)
{
    if (!settings || !selection)
        return;
    const bool inside = settings->randomizeInsideSelection;
    // Inside a volume each atom keeps its distance from every other atom.
    randomizeWhere(
        settings, [&](const DisplayAtom& d) { return selection->contains3D(positionOf(d), false) == inside; },
        [this] { projectAtoms(); }, ConflictSearch::kGrid, inside);
}

void TInterface::randomizeAtomsInSelection(const RandomizeSettings* settings, TSelection* selection)
{
    randomizeIn2DSelection(settings, selection, [this] { projectAtoms(); });
}

// --- site properties from the crystals ------------------------------------------------------------------

void TInterface::refreshAtomProperties()
{
    for (TCrystal* grain : {crystalA, crystalB}) {
        if (!grain || !grain->basisAtoms)
            continue;
        for (int i = 0; grain->cellAtoms && i < grain->unitCellAtomCount; ++i) {
            AtomSite& atom = grain->cellAtoms[i];
            const int b = atom.basisIndex;
            if (b < 0 || b >= grain->basisAtomCount)
                continue;
            atom.radius = grain->basisAtoms[b].radius;
            atom.color = grain->basisAtoms[b].color;
            atom.state = grain->basisAtoms[b].state;
        }
    }
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        AtomSite* atom = slabAtomOf(d);
        TCrystal* grain = d.owner == crystalA ? crystalA : d.owner == crystalB ? crystalB : nullptr;
        if (!atom || !grain || !grain->basisAtoms)
            continue;
        const int b = atom->basisIndex;
        if (b < 0 || b >= grain->basisAtomCount)
            continue;
        const AtomSite& basis = grain->basisAtoms[b];
        atom->radius = static_cast<float>(basis.radius);
        atom->color = basis.color;
        atom->state = basis.state;
        d.atom.radius = atom->radius;
        d.atom.color = basis.color;
        d.atom.state = basis.state;
        d.state = basis.state;
        d.pixelRadius = static_cast<int32_t>(atom->radius);
    }
    reprojectAtoms();
    update();
}
