// Edits of an interface's atoms through selections: copying and cutting to
// the atom clipboard, precipitates of one crystal in the other, hiding one
// grain by volume, random displacements, and taking over changed site
// properties from the crystals. All act on the current build.

#include <cmath>
#include <cstdio>
#include <vector>

#include "annotations/3d_selection.h"
#include "annotations/selection.h"
#include "app/log_window.h"
#include "core/numeric.h"
#include "crystal/atom_clipboard.h"
#include "crystal/crystal.h"
#include "crystal/randomize_settings.h"
#include "interface/interface.h"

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

} // namespace

void TInterface::createAPrecipitateIn3DSelection(T3DSelection* selection)
{
    if (!selection)
        return;
    resetAtomStates();
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        const bool inside = selection->contains3D(positionOf(d), false);
        const bool keep = inside ? d.owner == crystalA : d.owner == crystalB;
        if (!keep)
            removeRecord(*this, d, false);
    }
}

void TInterface::createBPrecipitateIn3DSelection(T3DSelection* selection)
{
    if (!selection)
        return;
    resetAtomStates();
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        const bool inside = selection->contains3D(positionOf(d), false);
        const bool keep = inside ? d.owner == crystalB : d.owner == crystalA;
        if (!keep)
            removeRecord(*this, d, false);
    }
}

void TInterface::createAPrecipitateInSelection(TSelection* selection)
{
    resetAtomStates();
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        const AtomSite* atom = slabAtomOf(d);
        if (d.owner != crystalB || !atom || !isInCurrentLayer(atom->z))
            continue;
        if (viewInside(selection, d))
            removeRecord(*this, d, true);
    }
}

void TInterface::createBPrecipitateInSelection(TSelection* selection)
{
    resetAtomStates();
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        const AtomSite* atom = slabAtomOf(d);
        if (d.owner != crystalA || !atom || !isInCurrentLayer(atom->z))
            continue;
        if (viewInside(selection, d))
            removeRecord(*this, d, true);
    }
}

// --- hiding a grain by volume -----------------------------------------------------------------------------

void TInterface::dimCrystalAInSelection(T3DSelection* selection, bool dim)
{
    if (!selection)
        return;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if (d.state == kAtomRemoved)
            continue;
        const bool inside = selection->contains3D(positionOf(d), false);
        const bool hide = dim && ((d.owner == crystalA && inside) || (d.owner == crystalB && !inside));
        setRecordState(d, hide ? kAtomHidden : kAtomNormal);
    }
}

void TInterface::dimCrystalBInSelection(T3DSelection* selection, bool dim)
{
    if (!selection)
        return;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if (d.state == kAtomRemoved)
            continue;
        const bool inside = selection->contains3D(positionOf(d), false);
        const bool hide = dim && ((d.owner == crystalB && inside) || (d.owner == crystalA && !inside));
        setRecordState(d, hide ? kAtomHidden : kAtomNormal);
    }
}

// --- randomizing ---------------------------------------------------------------------------------------

namespace {

void logFailures(int failures, int attempts)
{
    if (failures <= 0)
        return;
    char text[256];
    std::snprintf(text, sizeof text, "There were %d failures to place atoms at required distance in %d attempts\n",
                  failures, attempts);
    logText(text);
}

} // namespace

void TInterface::randomizeAtomsIn3DSelection(const RandomizeSettings* settings, T3DSelection* selection)
{
    if (!settings || !selection)
        return;
    seedRandomGenerator();
    if (displayCount <= 0)
        return;
    std::vector<char> toMove(size_t(displayCount), 0);
    for (int i = 0; i < displayCount; ++i) {
        const bool inside = selection->contains3D(positionOf(displayAtoms[i]), false);
        toMove[size_t(i)] = inside == settings->randomizeInsideSelection;
    }
    // Inside a volume each atom keeps its distance from every other atom.
    const int failures =
        randomizeRecords(*settings, toMove, ConflictSearch::kGrid, settings->randomizeInsideSelection);
    sortDisplayListByDepth();
    projectAtoms();
    logFailures(failures, settings->maxAttempts);
}

void TInterface::randomizeAtomsInSelection(const RandomizeSettings* settings, TSelection* selection)
{
    if (!settings)
        return;
    seedRandomGenerator();
    if (displayCount <= 0)
        return;
    std::vector<char> toMove(size_t(displayCount), 0);
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (!isInCurrentLayer(d.atom.z))
            continue;
        toMove[size_t(i)] = !selection || viewInside(selection, d) == settings->randomizeInsideSelection;
    }
    const int failures = randomizeRecords(*settings, toMove);
    sortDisplayListByDepth();
    projectAtoms();
    logFailures(failures, settings->maxAttempts);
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
