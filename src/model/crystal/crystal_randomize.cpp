// Random displacements of a crystal's atoms: the whole basis, the basis
// atoms inside or outside a 3-D selection, or the shown atoms inside or
// outside a 2-D selection with a smallest distance between atoms.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/annotations/3d_selection.h"
#include "model/annotations/selection.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/task_progress.h"
#include "model/crystal/crystal.h"
#include "model/crystal/randomize_settings.h"

namespace {

void displaceInView(TCrystal& crystal, AtomSite& atom, double dx, double dy, double dz)
{
    Vector4 p(atom.x, atom.y, atom.z, 0.0);
    crystal.fractionalToViewInPlace(p);
    p.x += dx;
    p.y += dy;
    p.z += dz;
    crystal.viewToFractionalInPlace(p);
    atom.x = fractionalPart(p.x);
    atom.y = fractionalPart(p.y);
    atom.z = fractionalPart(p.z);
    // A moved atom's place is no longer the one read; its occupancy and
    // displacement are.
    std::fill_n(atom.coordinateUncertainty, 3, uint16_t(0));
}

// After basis atoms moved: the unit cell refilled; with rebuildBlock the
// block made again around it and fitted into the view; then re-projected.
void refillAfterMoves(TCrystal& crystal, bool rebuildBlock)
{
    crystal.fillUnitCell();
    if (rebuildBlock) {
        crystal.setNumberOfUnitCells(crystal.numCellsA, crystal.numCellsB, crystal.numCellsC);
        crystal.zoomToFit();
        crystal.centerInView();
        crystal.buildDisplayList();
        crystal.update();
    }
    // Projects every record afresh (screen positions, radii, depth range).
    crystal.projectDisplayList();
    crystal.modified = true;
}

} // namespace

void TCrystal::randomizeAtomPositions(const float* amplitude, bool keepUnitCell)
{
    if (!amplitude)
        return;
    seedRandomGenerator();
    if (!keepUnitCell)
        makeShownAtomsUnitCell();
    for (int i = 0; i < basisAtomCount; ++i) {
        float dx = 0.0f, dy = 0.0f, dz = 0.0f;
        randomPointOnSphere(*amplitude, dx, dy, dz);
        displaceInView(*this, basisAtoms[i], dx, dy, dz);
    }
    refillAfterMoves(*this, !keepUnitCell);
}

void TCrystal::randomizeAtomsIn3DSelection(const RandomizeSettings* settings, T3DSelection* selection)
{
    if (!settings)
        return;
    Matrix4 toCartesian;
    transposedMatrix(structureMatrix, toCartesian);
    seedRandomGenerator();
    for (int i = 0; i < basisAtomCount; ++i) {
        AtomSite& atom = basisAtoms[i];
        Vector4 c(atom.x, atom.y, atom.z, 0.0);
        transformVector(c, toCartesian, c);
        // Without a selection every atom counts as inside.
        const bool inside = !selection || selection->contains3D(Vector3(c.x, c.y, c.z), false);
        if (inside != settings->randomizeInsideSelection)
            continue;
        double dx = 0.0, dy = 0.0, dz = 0.0;
        randomGaussianDisplacement(settings->maxDisplacementAmplitude, dx, dy, dz);
        displaceInView(*this, atom, dx, dy, dz);
    }
    refillAfterMoves(*this, true);
}

void TCrystal::randomizeAtomsInSelection(const RandomizeSettings* settings, TSelection* selection)
{
    if (!settings || !displayAtoms)
        return;
    const float amplitude = settings->maxDisplacementAmplitude;
    const double d2 = double(settings->commonDistance) * settings->commonDistance;
    const int attempts = settings->maxAttempts;
    seedRandomGenerator();
    int failures = 0;
    bool moved = false;

    // Display atoms hold block coordinates in cells; the amplitude and the
    // distance are angstroms, so the trial positions are cartesian.
    Matrix4 toCartesian, toBlock;
    transposedMatrix(structureMatrix, toCartesian);
    invertMatrix(toCartesian, toBlock);
    auto cartesianOf = [&](double x, double y, double z) {
        Vector4 v(x, y, z, 0.0);
        transformVector(v, toCartesian, v);
        return v;
    };

    // Each atom is compared with every one placed before it: a large block
    // with a distance no position keeps takes a while, shown and cancellable
    // (the atoms placed by then keep their places).
    TaskProgress progress(QStringLiteral("Randomizing atoms"), displayCount);
    for (int i = 0; i < displayCount; ++i) {
        if (!progress.advance(i))
            break;
        DisplayAtom& shown = displayAtoms[i];
        if (selection) {
            const bool inside = selection->contains2D(DoublePoint{shown.viewX, shown.viewY}, false);
            if (inside != settings->randomizeInsideSelection)
                continue;
        }
        const Vector4 start = cartesianOf(shown.atom.x, shown.atom.y, shown.atom.z);
        Vector4 trial, block;
        for (int tries = 0;; ++tries) {
            float dx = 0.0f, dy = 0.0f, dz = 0.0f;
            randomPointOnSphere(amplitude, dx, dy, dz);
            trial = Vector4(start.x + dx, start.y + dy, start.z + dz, 0.0);
            transformVector(block, toBlock, trial);
            // Through the back or front face of the block: in again from the other side.
            if (block.z < 0.0)
                block.z += numCellsC;
            else if (block.z > numCellsC)
                block.z -= numCellsC;
            trial = cartesianOf(block.x, block.y, block.z);

            bool conflict = false;
            for (int j = 0; j < i && !conflict; ++j) {
                const DisplayAtom& other = displayAtoms[j];
                const Vector4 o = cartesianOf(other.atom.x, other.atom.y, other.atom.z);
                const double ez = (trial.z - o.z) * (trial.z - o.z);
                if (!(ez < d2))
                    continue;
                const double exz = ez + (trial.x - o.x) * (trial.x - o.x);
                if (!(exz < d2))
                    continue;
                conflict = exz + (trial.y - o.y) * (trial.y - o.y) < d2;
            }
            if (!conflict)
                break;
            if (tries >= attempts) {
                ++failures;
                break;
            }
        }

        shown.atom.x = block.x;
        shown.atom.y = block.y;
        shown.atom.z = block.z;
        std::fill_n(shown.atom.coordinateUncertainty, 3, uint16_t(0));
        moved = true;
        if (AtomSite* cellAtom = cellAtomAt(shown.cellAtomIndex); cellAtom && shown.cellAtomIndex < unitCellAtomCount) {
            cellAtom->x = fractionalPart(block.x);
            cellAtom->y = fractionalPart(block.y);
            cellAtom->z = fractionalPart(block.z);
            std::fill_n(cellAtom->coordinateUncertainty, 3, uint16_t(0));
        }
        Vector4 view;
        transformVector(view, viewMatrix, Vector4(block.x, block.y, block.z, 0.0));
        shown.viewX = view.x;
        shown.viewY = view.y;
        shown.viewZ = view.z;
    }

    sortDisplayListByDepth();
    updateScreenPositions();
    modified = true;
    // The shown atoms moved one by one, not their basis atoms: a save
    // writes the view's atoms.
    atomsEdited = atomsEdited || moved;
    if (failures > 0) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "There were %d failures to place atoms at required distance in %d attempts\n", failures,
                      attempts);
        logText(text);
    }
}
