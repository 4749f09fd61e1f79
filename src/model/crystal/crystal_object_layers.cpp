// Depth layers of slab views and the floating layer of pasted atoms.

#include <QPoint>
#include <QVector>
#include <algorithm>
#include <cstdio>

#include "model/crystal/atom_clipboard.h"
#include "model/crystal/crystal_object.h"

namespace {

// The depth step that starts a new layer, as the single-precision 0.05 the
// layer depths are kept in.
const double kLayerStep = static_cast<double>(0.05f);

} // namespace

// --- depth layers ------------------------------------------------------------------------------

void TCrystalObject::freeLayerList()
{
    // The link is read before the record is deleted. currentLayer is left alone here, so callers
    // reset it themselves, as clearLayers and buildLayersFrom do.
    LayerRange* layer = layers;
    while (layer) {
        LayerRange* next = layer->next;
        delete layer;
        layer = next;
    }
    layers = nullptr;
    layerCount = 0;
}

// Starts a layer holding one atom, so both indices and both depths begin equal. It walks to the
// tail on each call, which is why buildLayersFrom uses it only for the first layer.
void TCrystalObject::appendLayer(int first, double depth)
{
    auto* layer = new LayerRange;
    layer->firstIndex = first;
    layer->lastIndex = first;
    layer->minimumDepth = static_cast<float>(depth);
    layer->maximumDepth = static_cast<float>(depth);
    if (!layers) {
        layers = layer;
    } else {
        LayerRange* tail = layers;
        while (tail->next)
            tail = tail->next;
        tail->next = layer;
    }
    ++layerCount;
}

LayerRange* TCrystalObject::layerAt(int index)
{
    LayerRange* layer = layers;
    for (int i = 0; layer && i < index; ++i)
        layer = layer->next;
    // A negative index never enters the loop and would otherwise return the first layer. An index
    // past the end has already run to null.
    return index >= 0 ? layer : nullptr;
}

void TCrystalObject::buildLayers()
{
    // The records must already be sorted by rising viewZ, because the layers are formed as
    // consecutive runs of indices.
    buildLayersFrom(displayCount, [this](int j) { return displayAtoms[j].viewZ; });
}

void TCrystalObject::buildLayersFrom(int count, const std::function<double(int)>& depthAt)
{
    layerNames.clear();
    // The entry for all layers comes first, so the name of layer i is at position i + 1.
    layerNames.append(QStringLiteral("All Layers"));
    // The old records go whether or not a window is attached: they are about
    // to be replaced.
    freeLayerList();
    if (count > 0 && displayAtoms) {
        appendLayer(0, depthAt(0));
        LayerRange* current = layers;
        for (int j = 1; j < count; ++j) {
            const double depth = depthAt(j);
            // The depth is compared with the start of the layer, not with the previous atom.
            // Depths 0.00, 0.03 and 0.06 give two layers, since 0.06 is a full step from 0.00
            // although only 0.03 from its neighbour. A chain of close atoms therefore cannot
            // stretch one layer without limit.
            if (depth - static_cast<double>(current->minimumDepth) < kLayerStep) {
                current->lastIndex = j;
                current->maximumDepth = static_cast<float>(depth);
            } else {
                // Linked at the tail held here: a deep slab has tens of
                // thousands of layers, and walking the list for each would
                // take longer than the whole build.
                auto* layer = new LayerRange;
                layer->firstIndex = j;
                layer->lastIndex = j;
                layer->minimumDepth = static_cast<float>(depth);
                layer->maximumDepth = static_cast<float>(depth);
                current->next = layer;
                current = layer;
                ++layerCount;
            }
        }
        for (LayerRange* layer = layers; layer; layer = layer->next) {
            layerNames.append(QString::asprintf("%.2f-%.2f \u00c5", layer->minimumDepth, layer->maximumDepth));
        }
    }
    // Old layer numbers mean nothing for the new list, so the view goes back to all layers.
    currentLayer = -1;
    layersRequested = false;
}

void TCrystalObject::clearLayers()
{
    if (!window)
        return;
    freeLayerList();
    currentLayer = -1;
}

void TCrystalObject::updateLayerRanges()
{
    if (!window || displayCount <= 0 || !displayAtoms || !layers)
        return;
    LayerRange* first = layers;
    first->firstIndex = 0;
    first->lastIndex = 0;
    for (int j = 1; j < displayCount; ++j) {
        const double depth = displayAtoms[j].viewZ;
        if (depth - static_cast<double>(first->minimumDepth) < kLayerStep) {
            first->lastIndex = j;
            first->maximumDepth = static_cast<float>(depth);
        } else {
            if (LayerRange* second = first->next) {
                second->firstIndex = j;
                second->lastIndex = j;
            }
            break;
        }
    }
}

void TCrystalObject::setCurrentLayer(int16_t layer)
{
    if (!window)
        return;
    // The selection is cleared first, even when the requested layer is already the current one or
    // does not exist.
    deselectAll();
    // A layer that does not exist shows all layers rather than a missing range.
    currentLayer = (layer >= 0 && layer < layerCount) ? layer : static_cast<int16_t>(-1);
}

// --- pasted atoms --------------------------------------------------------------------------------

void TCrystalObject::pasteAtoms()
{
    // Earlier floating atoms go before the clipboard is checked, so pasting from an empty
    // clipboard still removes them.
    clearPastedAtoms();
    if (atomClipboardIsEmpty())
        return;
    pastedAtoms = copyAtomClipboard();
    clearPastedDisplayAtoms();
    // The records must exist before they are filled, and be filled before the atoms are placed and
    // projected.
    createPastedDisplayAtoms();
    setUpPastedDisplayAtoms();
    placePastedAtoms();
    projectPastedAtoms();
}

void TCrystalObject::clearPastedAtoms()
{
    listDelete(&pastedAtoms);
    clearPastedDisplayAtoms();
}

void TCrystalObject::clearPastedDisplayAtoms()
{
    listDelete(&pastedDisplayAtoms);
}

void TCrystalObject::createPastedDisplayAtoms()
{
    if (!pastedAtoms)
        return;
    // One record is made for each pasted atom, which the pairing by position in
    // setUpPastedDisplayAtoms depends on.
    listRecreate(&pastedDisplayAtoms);
    for (int i = 0; i < pastedAtoms->count; ++i)
        pastedDisplayAtoms->append(new DisplayAtom);
}

bool TCrystalObject::pointHitsPastedAtoms(const QPoint& point)
{
    if (!pastedAtoms || !pastedDisplayAtoms)
        return false;
    for (int i = 0; i < pastedDisplayAtoms->count; ++i) {
        const DisplayAtom* d = pastedDisplayAtoms->at(i);
        if (!d)
            continue;
        // The hit area is the square around the disc with its edges included. Radius 5 at x = 100
        // accepts 95 to 105, and the corners outside the disc count as well.
        const int r = d->pixelRadius;
        const int left = static_cast<int>(d->screenX) - r;
        const int top = static_cast<int>(d->screenY) - r;
        if (point.x() >= left && point.x() <= left + 2 * r && point.y() >= top && point.y() <= top + 2 * r)
            return true;
    }
    return false;
}

void TCrystalObject::mergePastedAtoms()
{
    if (!pastedAtoms || pastedAtoms->count == 0 || !pastedDisplayAtoms)
        return;
    const int n = pastedAtoms->count;
    const int m = displayCount;
    // The pasted display records go away below.
    for (int i = 0; currentAtom && i < pastedDisplayAtoms->count; ++i) {
        // currentAtom may point at one of these records and would dangle once clearPastedAtoms
        // deletes them.
        if (pastedDisplayAtoms->at(i) == currentAtom)
            currentAtom = nullptr;
    }

    // Display record i shows pasted atom k; the unit-cell atom is stored at
    // m + k so that the record's index m + k finds it.
    auto pastedIndexOf = [&](const DisplayAtom* d, int i) {
        const int k = d->cellAtomIndex;
        return (k >= 0 && k < n) ? k : i;
    };
    auto appendPasted = [&](AtomSite* cells, DisplayAtom* shown) {
        for (int i = 0; i < n && i < pastedDisplayAtoms->count; ++i) {
            DisplayAtom* d = pastedDisplayAtoms->at(i);
            if (!d)
                continue;
            d->state = kAtomNormal;
            d->atom.state = kAtomNormal;
            // After a depth sort the record's place and its atom's place can differ. With m = 100,
            // record 0 showing pasted atom 2 goes to shown[100], its atom to cells[102], and its
            // index becomes 102.
            const int k = pastedIndexOf(d, i);
            AtomSite* pasted = pastedAtoms->at(k);
            if (pasted) {
                pasted->state = kAtomNormal;
                cells[m + k] = *pasted;
            }
            shown[m + i] = *d;
            shown[m + i].cellAtomIndex = k + m;
            shown[m + i].owner = this;
        }
    };

    // The comparison is strict: with capacity 10 and 6 atoms, 3 more are added in place, while 4
    // more lead to new arrays even though they would just fit.
    if (cellAtoms && displayAtoms && n < cellAtomCapacity - m) {
        appendPasted(cellAtoms, displayAtoms);
        displayCount = m + n;
    } else {
        auto* newCells = new AtomSite[m + n];
        auto* newShown = new DisplayAtom[m + n];
        // Only as many old unit-cell atoms as the array is known to hold.
        const int oldCells = cellAtoms ? std::min(m, cellAtomCapacity) : 0;
        for (int i = 0; i < oldCells; ++i) {
            newCells[i] = cellAtoms[i];
            newCells[i].shape = cellAtoms[i].shape; // the polyhedra move along
            // Clearing the source leaves each shape with a single holder before the old array is
            // deleted.
            cellAtoms[i].shape = nullptr;
        }
        for (int i = 0; i < m && displayAtoms; ++i) {
            newShown[i] = displayAtoms[i];
            newShown[i].atom.shape = displayAtoms[i].atom.shape;
            displayAtoms[i].atom.shape = nullptr;
            // The current atom is known by address, so it has to follow its record into the new
            // array before the old one goes.
            if (currentAtom == &displayAtoms[i])
                currentAtom = &newShown[i];
        }
        appendPasted(newCells, newShown);
        displayCount = m + n;
        for (int i = 0; i < m + n; ++i) {
            // When the arrays are replaced, old and new atoms alike return to the normal state and
            // full opacity.
            newCells[i].state = kAtomNormal;
            newCells[i].opacity = 1.0f;
            newShown[i].atom.opacity = 1.0f;
            newShown[i].state = kAtomNormal;
            newShown[i].atom.state = kAtomNormal;
        }
        delete[] cellAtoms;
        delete[] displayAtoms;
        cellAtoms = newCells;
        displayAtoms = newShown;
        cellAtomCapacity = m + n;
    }
    // The pasted atoms now live in the object's own arrays, so the floating lists can go. This has
    // to stay last, because appendPasted reads from them.
    clearPastedAtoms();
}
