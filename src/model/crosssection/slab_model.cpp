/*
 * Keeps the atoms of a slab in two parallel arrays and carries them through building, viewing,
 * picking and editing. takePlacements fills cellAtoms in the order the placements were found and
 * displayAtoms in ascending depth; cellAtomIndex leads from a display record back to its cell
 * atom. The conversions take a point from slab to view to screen coordinates and back, and picking
 * compares the projected records with a screen point. Cutting marks atoms as removed instead of
 * taking them out, so indices stay valid. Pasted atoms live in a separate pair of lists, linked by
 * the same index field, until they are dealt with elsewhere.
 */
#include "model/crosssection/slab_model.h"

#include <QKeyEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "model/annotations/3d_selection.h"
#include "model/annotations/selection.h"
#include "model/annotations/unit_cell.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "core/task_progress.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/atom_clipboard.h"
#include "model/crystal/element_table.h"

SlabWindowLink::~SlabWindowLink() = default;

namespace {

// Stable sort by ascending z (all z are 0 or more): LSD radix passes of 11,
// 11 and 10 bits on the float's bits, each a sequential read and a few
// sequential write streams; a pass in which all digits agree is skipped.
// The progress counts each placement once per pass over them (the count and
// three passes); false when the user cancelled (the order is then unfinished).
bool sortByDepth(std::vector<SlabPlacement>& positions, std::vector<SlabPlacement>& spare, TaskProgress& progress)
{
    const size_t n = positions.size();
    if (n < 2)
        return true;
    // Reported every block of placements: the calls stay out of the inner loops.
    constexpr size_t kBlock = 1024;
    // Runs to 4 * n in total, the maximum takePlacements gives the progress: n for the count and n
    // for each of the three passes.
    qint64 done = 0;
    // For floats of 0 or more the IEEE bit patterns, read as unsigned integers, rise with the
    // value, so sorting the bits sorts the depths. A negative z would have its sign bit set and
    // land behind the positive ones.
    auto key = [](const SlabPlacement& p) {
        const float z = p.z + 0.0f; // -0 sorts with +0
        uint32_t bits;
        std::memcpy(&bits, &z, sizeof bits);
        return bits;
    };
    constexpr int kShifts[3] = {0, 11, 22};
    constexpr uint32_t kMasks[3] = {0x7FF, 0x7FF, 0x3FF};
    std::vector<uint32_t> counts(3 * 2048, 0);
    // One read fills the histograms of all three passes, since how often a digit occurs does not
    // depend on the order of the elements.
    for (size_t start = 0; start < n; start += kBlock) {
        if (!progress.advance(done += qint64(std::min(kBlock, n - start))))
            return false;
        for (size_t i = start; i < std::min(start + kBlock, n); ++i) {
            const uint32_t k = key(positions[i]);
            for (int pass = 0; pass < 3; ++pass)
                ++counts[size_t(pass) * 2048 + ((k >> kShifts[pass]) & kMasks[pass])];
        }
    }
    spare.resize(n);
    std::vector<SlabPlacement>* from = &positions;
    std::vector<SlabPlacement>* to = &spare;
    for (int pass = 0; pass < 3; ++pass) {
        uint32_t* bucket = &counts[size_t(pass) * 2048];
        // If the first element's digit occurs n times, the pass would copy the list unchanged. Its
        // n steps still count as done, so that the progress reaches its total.
        if (bucket[(key((*from)[0]) >> kShifts[pass]) & kMasks[pass]] == n) {
            done += qint64(n);
            continue;
        }
        // Turns the counts into the first output position of each digit: counts 2, 0, 3 become 0,
        // 2, 2.
        uint32_t sum = 0;
        for (int d = 0; d < 2048; ++d) {
            const uint32_t c = bucket[d];
            bucket[d] = sum;
            sum += c;
        }
        for (size_t start = 0; start < n; start += kBlock) {
            if (!progress.advance(done += qint64(std::min(kBlock, n - start))))
                return false;
            for (size_t i = start; i < std::min(start + kBlock, n); ++i) {
                // Reading in order and advancing the bucket after each write keeps elements with
                // equal digits in their former order. The later passes rely on this, because they
                // must not undo the sorting by the lower bits.
                const SlabPlacement& p = (*from)[i];
                (*to)[bucket[(key(p) >> kShifts[pass]) & kMasks[pass]]++] = p;
            }
        }
        // The output of this pass is the input of the next; a skipped pass does not get here, so
        // the two buffers keep their roles.
        std::swap(from, to);
    }
    // After an odd number of executed passes the sorted list lies in spare. Swapping the vectors
    // exchanges their storage without copying elements.
    if (from != &positions)
        positions.swap(spare);
    return true;
}

// The placements of a build and their depth-sorted copy.
struct BuildScratch {
    std::vector<SlabPlacement> found;
    std::vector<SlabPlacement> byDepth;
    // Second buffer of the radix sort; it may trade storage with byDepth when the sort ends.
    std::vector<SlabPlacement> spare;
};

// One set of buffers per thread, kept between builds so that their storage is reused. Models that
// build on the same thread share it, so its contents hold for one build at a time.
BuildScratch& buildScratch()
{
    thread_local BuildScratch scratch;
    return scratch;
}

} // namespace

TSlabModel::TSlabModel() : TCrystalObject() {}

TSlabModel::TSlabModel(const TSlabModel& other) : TCrystalObject(other) {}

TSlabModel::~TSlabModel()
{
    watchToolChoices(false);
    delete definedUnitCell;
    definedUnitCell = nullptr;
}

// --- conversions -----------------------------------------------------------------------------

namespace {

// Chooses whose widget gives the view size: the drawing area, else the one installed in the
// window, else the window itself. The result is null when that owner has no widget, and the
// viewport methods then fall back on the stored viewWidth and viewHeight.
TObjectOwner* viewOwnerOf(TObjectOwner* drawingArea, TObjectOwner* window)
{
    TObjectOwner* owner = drawingArea;
    if (!owner && window)
        owner = window->installedDrawingArea() ? window->installedDrawingArea() : window;
    return owner && owner->ownerWidget() ? owner : nullptr;
}

} // namespace

int TSlabModel::viewportHeight() const
{
    TObjectOwner* owner = viewOwnerOf(drawingArea, window);
    SlabViews* views = slabViews();
    return owner && views ? views->viewSize(owner).height() : viewHeight;
}

int TSlabModel::viewportWidth() const
{
    TObjectOwner* owner = viewOwnerOf(drawingArea, window);
    SlabViews* views = slabViews();
    return owner && views ? views->viewSize(owner).width() : viewWidth;
}

// Rotates about the middle of the block in x and z but about y = 0, as the block's y is centred on
// zero. With blockWidth 40 and blockDepthValue 20, the point (20, 0, 10) gives q = 0 and maps to
// itself under any rotation.
Vector3 TSlabModel::slabToView(double x, double y, double z) const
{
    const float cx = blockWidth * 0.5f, cz = blockDepthValue * 0.5f;
    const float q[3] = {static_cast<float>(x) - cx, static_cast<float>(y), static_cast<float>(z) - cz};
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = static_cast<float>(viewMatrix[i][0]) * q[0] + static_cast<float>(viewMatrix[i][1]) * q[1] +
               static_cast<float>(viewMatrix[i][2]) * q[2];
    return {r[0] + cx, r[1], r[2] + cz};
}

// Rotates, scales by zoom, then shifts by pan and view centre. Slab y runs up and screen y down,
// hence the subtraction from the height: with h 600, zoom 10, panY 0 and viewCentre.y 300, a
// rotated y of 5 lands at 600 - 350 = 250. Depth is scaled but not shifted.
Vector3 TSlabModel::slabToScreen(const Vector3& p) const
{
    const Vector3 r = slabToView(p.x, p.y, p.z);
    const double h = viewportHeight();
    return {static_cast<float>(r.x) * zoom + (panX + viewCentre.x),
            h - (static_cast<float>(r.y) * zoom + (panY + viewCentre.y)), static_cast<float>(r.z) * zoom};
}

// Undoes slabToScreen in reverse order: shift and zoom first, then the rotation by the inverted
// matrix, then the offset of the block's middle. zoom must not be 0.
Vector3 TSlabModel::screenToSlab(const Vector3& s) const
{
    const double h = viewportHeight();
    const double z = zoom;
    const double cx = blockWidth * 0.5, cz = blockDepthValue * 0.5;
    // The fourth component is 0 so that a translation in the matrix adds nothing; slabToView reads
    // just the 3x3 part as well.
    const Vector4 q((s.x - viewCentre.x - panX) / z - cx, (h - s.y - viewCentre.y - panY) / z, s.z / z - cz, 0.0);
    Matrix4 inverse;
    invertMatrix(viewMatrix, inverse);
    Vector4 r;
    transformVector(r, inverse, q);
    return {r.x + cx, r.y, r.z + cz};
}

// Works in place and leaves out the rotation. It therefore agrees with slabToScreen for an x, y
// that slabToView has already turned, or while the view matrix is the identity.
void TSlabModel::slabToScreenXY(double* xy) const
{
    const double h = viewportHeight();
    xy[0] = xy[0] * zoom + panX + viewCentre.x;
    xy[1] = h - (xy[1] * zoom + panY + viewCentre.y);
}

// The inverse of slabToScreenXY, in place: with h 600, zoom 10, panY 0 and viewCentre.y 300, a
// screen y of 250 becomes 350 and then 5. Returns zoom, the pixels per slab unit, so a caller can
// convert lengths too.
double TSlabModel::screenToSlabXY(double* xy) const
{
    const double h = viewportHeight();
    xy[1] = h - xy[1];
    xy[0] = (xy[0] - (panX + viewCentre.x)) / zoom;
    xy[1] = (xy[1] - (panY + viewCentre.y)) / zoom;
    return zoom;
}

Vector3 TSlabModel::cartesianToScreen(const Vector3& p)
{
    return slabToScreen(p);
}

Vector3 TSlabModel::screenToCartesian(const Vector3& p)
{
    return screenToSlab(p);
}

// --- keys ----------------------------------------------------------------------------------------

bool TSlabModel::keyPress(QKeyEvent* event, bool shift)
{
    // A hook replaces the whole key handling: its answer is final, and it runs before the null
    // check, so it must cope with a null event itself.
    if (keyHook)
        return keyHook(this, event, shift);
    if (!event)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        return restartUnitCell();
    case Qt::Key_Z:
        if (!(modifiers & Qt::ControlModifier))
            return false;
        if (!annotations || annotations->count == 0)
            return false;
        // Each Ctrl+Z takes away the annotation at index 0; the rest stay for further presses.
        removeAnnotationAt(0);
        deselectAll();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        bool selectedAnnotation = false;
        for (int i = 0; annotations && i < annotations->count; ++i) {
            TObject* annotation = annotations->objectAtIndex(i);
            selectedAnnotation = selectedAnnotation || (annotation && annotation->isSelected());
        }
        // Selected annotations take precedence: the Alt shortcut for the radius applies only when
        // none is selected.
        if (selectedAnnotation) {
            deleteSelectedAnnotations();
            return true;
        }
        if (!alt)
            return false;
        radiusScale = 0.5f;
        updateAtomPixelRadii();
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Down:
        if (!alt)
            return false;
        // Down and up use the same factor, so that one step each way returns to the former size
        // apart from rounding: 0.5 to about 0.4545 and back.
        radiusScale /= 1.1f;
        updateAtomPixelRadii();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (!alt)
            return false;
        radiusScale *= 1.1f;
        updateAtomPixelRadii();
        return true;
    default:
        return false;
    }
}

// --- picking -----------------------------------------------------------------------------------------

namespace {

// Each difference truncated to whole pixels before squaring.
bool discHits(const DisplayAtom& d, double px, double py)
{
    // With a radius of 3, an offset of 2.9 pixels counts as 2 and hits, while 3.9 counts as 3 and
    // misses, since 9 < 9 is false. The strict comparison also means that a disc of radius 0 is
    // not hit.
    const double dx = std::trunc(px - d.screenX), dy = std::trunc(py - d.screenY);
    const double r = d.pixelRadius;
    return dx * dx + dy * dy < r * r;
}

} // namespace

// A negative currentLayer stands for the last layer here, whereas isInCurrentLayer takes it as no
// restriction. low and high are left untouched when the result is false.
bool TSlabModel::currentLayerRange(float& low, float& high)
{
    const LayerRange* layer = currentLayer >= 0 ? layerAt(currentLayer) : layerAt(layerCount - 1);
    if (!layer)
        return false;
    low = layer->minimumDepth;
    high = layer->maximumDepth;
    return true;
}

// With no layer chosen, or none at that index, every depth passes. Both bounds are inclusive, so
// an atom exactly on a bound shared by two layers belongs to both.
bool TSlabModel::isInCurrentLayer(double z)
{
    if (currentLayer < 0)
        return true;
    const LayerRange* layer = layerAt(currentLayer);
    if (!layer)
        return true;
    return z >= layer->minimumDepth && z <= layer->maximumDepth;
}

// An occupancy of exactly 0 can still be picked, though isExported leaves such an atom out. The
// layer test uses the slab depth, not the rotated viewZ.
bool TSlabModel::isPickable(const DisplayAtom& d)
{
    if (d.state == kAtomHidden || d.state == kAtomRemoved || d.atom.occupancy < 0.0)
        return false;
    return isInCurrentLayer(d.atom.z);
}

// Searches from the end of displayAtoms, so where discs overlap the later record wins; after a
// build that is the one with the greater z. A hit moves point to the atom's centre, a miss leaves
// it alone. The pointer leads into displayAtoms and is invalid once reserveSlabAtoms has grown the
// arrays.
DisplayAtom* TSlabModel::findAtomAt(DoublePoint& point)
{
    for (int i = displayCount - 1; i >= 0 && displayAtoms; --i) {
        DisplayAtom& d = displayAtoms[i];
        if (isPickable(d) && discHits(d, point.x, point.y)) {
            point.x = d.screenX;
            point.y = d.screenY;
            return &d;
        }
    }
    return nullptr;
}

bool TSlabModel::pickAtom(DoublePoint& point, DisplayAtom& out)
{
    DisplayAtom* d = findAtomAt(point);
    if (!d)
        return false;
    out = *d;
    return true;
}

// Appends to out without clearing it, in the same last-to-first order as findAtomAt. With all
// false it stops at the first hit.
void TSlabModel::collectAtomsAt(DoublePoint point, QList<DisplayAtom*>& out, bool all)
{
    for (int i = displayCount - 1; i >= 0 && displayAtoms; --i) {
        DisplayAtom& d = displayAtoms[i];
        if (isPickable(d) && discHits(d, point.x, point.y)) {
            out.append(&d);
            if (!all)
                return;
        }
    }
}

// With snap, finds the atom under point and returns its index in displayAtoms, or -1. Without
// snap, makes up a record for a new atom at that place and returns 1, which then means success and
// is no index.
int TSlabModel::pickPoint(QPoint& point, Vector3& slabOut, DisplayAtom& atomOut, bool snap)
{
    if (snap) {
        for (int i = displayCount - 1; i >= 0 && displayAtoms; --i) {
            DisplayAtom& d = displayAtoms[i];
            if (!isPickable(d) || !discHits(d, point.x(), point.y()))
                continue;
            point = QPoint(saturatingCast<int>(d.screenX), saturatingCast<int>(d.screenY));
            slabOut = Vector3(d.viewX, d.viewY, d.viewZ);
            atomOut = d;
            return i;
        }
        return -1;
    }
    // Without layers the slab's middle depth stands in for the layer's.
    float low = 0.0f, high = 0.0f;
    double depth = blockDepthValue * 0.5;
    // The new atom goes halfway between the layer's bounds: a layer from 4 to 8 gives depth 6.
    // With a negative currentLayer that is the last layer.
    if (currentLayerRange(low, high))
        depth = (static_cast<double>(low) + high) * 0.5;
    const Vector3 s = screenToSlab(Vector3(point.x(), point.y(), 0.0));
    slabOut = Vector3(s.x, s.y, depth);

    AtomSite atom;
    SlabViews* views = slabViews();
    const int element = views ? views->addedAtomElement() : 29;
    // For an element without a symbol, the symbol and number stay as AtomSite sets them.
    if (const char* symbol = elementSymbolOf(element)) {
        atom.symbol = symbol;
        atom.atomicNumber = static_cast<int16_t>(element);
    }
    atom.applyElementStyle();
    atom.B = 0.5;
    atom.occupancy = 1.0;
    atom.x = slabOut.x;
    atom.y = slabOut.y;
    atom.z = slabOut.z;
    atomOut = DisplayAtom();
    atomOut.atom = atom;
    atomOut.viewX = slabOut.x;
    atomOut.viewY = slabOut.y;
    atomOut.viewZ = slabOut.z;
    const Vector3 screen = slabToScreen(slabOut);
    atomOut.screenX = screen.x;
    atomOut.screenY = screen.y;
    atomOut.screenZ = screen.z;
    // Marks a record without a cell atom; slabAtomOf returns null for it.
    atomOut.cellAtomIndex = -1;
    return 1;
}

// --- selection, dimming, clipboard ------------------------------------------------------------------

namespace {

Vector3 positionOf(const DisplayAtom& d)
{
    return {d.atom.x, d.atom.y, d.atom.z};
}

} // namespace

// Tests view coordinates, while the 3D selections test slab coordinates through positionOf. A null
// selection contains nothing, so cutAtomsIn2DSelection with inside false then cuts each atom of
// the current layer that is still shown.
bool TSlabModel::inside2D(TSelection* selection, const DisplayAtom& d)
{
    return selection && selection->contains2D(DoublePoint{d.viewX, d.viewY}, false);
}

void TSlabModel::selectAllAtoms()
{
    deselectAll();
    for (int i = 0; i < displayCount; ++i) {
        if (displayAtoms[i].state != kAtomRemoved)
            selectDisplayAtom(&displayAtoms[i]);
    }
}

void TSlabModel::selectAtomsInSelection(T3DSelection* selection)
{
    deselectAll();
    if (!selection)
        return;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if (d.state != kAtomRemoved && selection->contains3D(positionOf(d), false))
            selectDisplayAtom(&d);
    }
}

// Writes the opacity of each atom not removed, 10 for dimmed and 1 for not, so a call replaces
// earlier dimming instead of adding to it. That is why both flags are needed at once.
void TSlabModel::applyDimming(T3DSelection* selection, bool dimInside, bool dimOutside)
{
    if (!selection)
        return;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if (d.state == kAtomRemoved)
            continue;
        AtomSite* atom = slabAtomOf(d);
        if (!atom)
            continue;
        const bool inside = selection->contains3D(positionOf(d), false);
        atom->opacity = (inside && dimInside) || (!inside && dimOutside) ? 10.0f : 1.0f;
    }
}

// Takes the inside flag from the caller and the outside one from the window, so changing one side
// keeps the other as it is set. Without a window the outside is undimmed.
void TSlabModel::dimAtomsInSelection(T3DSelection* selection, bool dimInside)
{
    applyDimming(selection, dimInside, ownerWindow && ownerWindow->dimsOutside());
}

void TSlabModel::dimAtomsNotInSelection(T3DSelection* selection, bool dimOutside)
{
    applyDimming(selection, ownerWindow && ownerWindow->dimsInside(), dimOutside);
}

void TSlabModel::undimAllAtoms()
{
    for (int i = 0; i < displayCount; ++i) {
        if (displayAtoms[i].state == kAtomRemoved)
            continue;
        if (AtomSite* atom = slabAtomOf(displayAtoms[i]))
            atom->opacity = 1.0f;
    }
}

void TSlabModel::copyAtomsIn3DSelection(T3DSelection* selection)
{
    // Emptied before the null check, so a copy without a selection leaves an empty clipboard and
    // not the former contents.
    clearAtomClipboard();
    if (!selection)
        return;
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (selection->contains3D(positionOf(d), false))
            copyAtomToClipboard(slabAtomOf(d));
    }
}

void TSlabModel::copyAtomsIn2DSelection(TSelection* selection)
{
    clearAtomClipboard();
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        const AtomSite* atom = slabAtomOf(d);
        if (!atom || atom->state == kAtomHidden || atom->state == kAtomRemoved || !isInCurrentLayer(d.atom.z))
            continue;
        if (inside2D(selection, d))
            copyAtomToClipboard(atom);
    }
}

// With inside true the atoms within the selection are cut, with false those outside it. They stay
// in the arrays, marked as removed, so displayCount and the indices do not change.
void TSlabModel::cutAtomsInSelection(T3DSelection* selection, bool inside)
{
    clearAtomClipboard();
    if (!selection)
        return;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if (selection->contains3D(positionOf(d), false) != inside)
            continue;
        setRecordState(d, kAtomRemoved);
        if (AtomSite* atom = slabAtomOf(d)) {
            // Reset before the copy, so that a dimmed atom does not arrive on the clipboard
            // dimmed.
            atom->opacity = 1.0f;
            copyAtomToClipboard(atom);
        }
    }
}

void TSlabModel::cutAtomsIn2DSelection(TSelection* selection, bool inside)
{
    clearAtomClipboard();
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        const AtomSite* atom = slabAtomOf(d);
        if (!atom || atom->state == kAtomHidden || atom->state == kAtomRemoved || !isInCurrentLayer(d.atom.z))
            continue;
        if (inside2D(selection, d) != inside)
            continue;
        setRecordState(d, kAtomRemoved);
        copyAtomToClipboard(slabAtomOf(d));
    }
}

// Hashes fields one by one rather than whole records, which keeps padding and pointers out of the
// result. The display order counts: the same atoms in another order give another value.
quint64 TSlabModel::editFingerprint() const
{
    // FNV-1a over the fields, one after the other.
    quint64 hash = 14695981039346656037ull;
    const auto add = [&hash](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    const auto addValue = [&add](const auto& value) { add(&value, sizeof value); };
    addValue(displayCount);
    for (int i = 0; i < displayCount && displayAtoms; ++i) {
        const AtomSite& atom = displayAtoms[i].atom;
        // Reduced to a yes or no: selecting an atom leaves the fingerprint alone, and hiding
        // counts the same as removing.
        const bool gone = atom.state == kAtomRemoved || atom.state == kAtomHidden;
        addValue(atom.atomicNumber);
        addValue(atom.x);
        addValue(atom.y);
        addValue(atom.z);
        addValue(atom.occupancy);
        addValue(atom.opacity);
        addValue(gone);
    }
    const int pasted = pastedAtomCount();
    addValue(pasted);
    for (int i = 0; i < pasted; ++i) {
        const AtomSite* atom = pastedAtoms->at(i);
        addValue(atom->atomicNumber);
        addValue(atom->x);
        addValue(atom->y);
        addValue(atom->z);
    }
    return hash;
}

// --- pasted atoms -------------------------------------------------------------------------------------

void TSlabModel::pasteAtoms()
{
    // Returns early so that an empty clipboard does not reach the inherited paste.
    if (atomClipboardIsEmpty())
        return;
    TCrystalObject::pasteAtoms();
}

// Pairs the two lists by position, up to the shorter one. For these records cellAtomIndex is an
// index into pastedAtoms, not cellAtoms, so they must not be handed to slabAtomOf. The view
// coordinates start unrotated; placePastedAtoms turns them.
void TSlabModel::setUpPastedDisplayAtoms()
{
    if (!pastedAtoms || !pastedDisplayAtoms)
        return;
    for (int i = 0; i < pastedAtoms->count && i < pastedDisplayAtoms->count; ++i) {
        DisplayAtom* d = pastedDisplayAtoms->at(i);
        const AtomSite* atom = pastedAtoms->at(i);
        if (!d || !atom)
            continue;
        d->cellAtomIndex = i;
        d->atom = *atom;
        d->atom.state = kAtomSelected;
        d->viewX = atom->x;
        d->viewY = atom->y;
        d->viewZ = atom->z;
        d->owner = this;
        d->state = kAtomSelected;
    }
}

void TSlabModel::placePastedAtoms()
{
    if (!pastedAtoms || !pastedDisplayAtoms)
        return;
    for (int i = 0; i < pastedDisplayAtoms->count; ++i) {
        DisplayAtom* d = pastedDisplayAtoms->at(i);
        if (!d)
            continue;
        // Looked up by cellAtomIndex and not by i, because the depth sort below rearranges the
        // records while pastedAtoms keeps its order.
        if (const AtomSite* atom = pastedAtoms->at(d->cellAtomIndex)) {
            d->atom.radius = atom->radius;
            d->atom.color = atom->color;
            d->atom.state = atom->state;
        }
        const Vector3 view = slabToView(d->atom.x, d->atom.y, d->atom.z);
        d->viewX = view.x;
        d->viewY = view.y;
        d->viewZ = view.z;
    }
    sortPastedAtomsByDepth();
    projectPastedAtoms();
}

// Projects the pasted records and takes the depth range from them, widened by 1 % at each end:
// depths from 0 to 200 give -2 to 202. Without pasted records the range stays as it was.
void TSlabModel::projectPastedAtoms()
{
    if (!pastedDisplayAtoms || pastedDisplayAtoms->count == 0)
        return;
    const int height = viewportHeight();
    float low = 1e10f, high = -1e10f;
    for (int i = 0; i < pastedDisplayAtoms->count; ++i) {
        DisplayAtom* d = pastedDisplayAtoms->at(i);
        if (!d)
            continue;
        projectRecord(*d, height);
        low = std::min(low, static_cast<float>(d->screenZ));
        high = std::max(high, static_cast<float>(d->screenZ));
    }
    const float margin = 0.01f * (high - low);
    minDepth = low - margin;
    maxDepth = high + margin;
}

// Shifts in slab units. pastedAtoms holds the true positions: it moves first and the records are
// then copied from it, so that both lists agree before placePastedAtoms rotates and sorts.
void TSlabModel::movePastedAtoms(float dx, float dy, float dz)
{
    if (!pastedAtoms || !pastedDisplayAtoms)
        return;
    for (int i = 0; i < pastedAtoms->count; ++i) {
        if (AtomSite* atom = pastedAtoms->at(i)) {
            atom->x += dx;
            atom->y += dy;
            atom->z += dz;
        }
    }
    for (int i = 0; i < pastedDisplayAtoms->count; ++i) {
        DisplayAtom* d = pastedDisplayAtoms->at(i);
        const AtomSite* atom = d ? pastedAtoms->at(d->cellAtomIndex) : nullptr;
        if (!atom)
            continue;
        d->atom = *atom;
        d->viewX = atom->x;
        d->viewY = atom->y;
        d->viewZ = atom->z;
    }
    placePastedAtoms();
    projectPastedAtoms();
}

// Pixels become slab units: 30 pixels at zoom 10 are 3 units. The shift follows the slab's own x
// and y axes, with y running upwards in an unrotated view, and leaves the depth unchanged.
void TSlabModel::movePastedAtomsOnScreen(float dx, float dy)
{
    movePastedAtoms(dx / zoom, dy / zoom, 0.0f);
}

// Makes room for extra atoms beyond displayCount in both arrays. With a capacity of 1000, a need
// of 1001 gives 1500. On failure it returns false with the old arrays untouched, as both new ones
// are obtained before anything moves.
bool TSlabModel::reserveSlabAtoms(int64_t extra)
{
    const int64_t needed = int64_t(std::max(displayCount, 0)) + std::max<int64_t>(extra, 0);
    if (cellAtoms && displayAtoms && needed <= cellAtomCapacity)
        return true;
    // Grow by half again, so that atoms added one by one do not copy the arrays each time.
    const int64_t capacity = std::max<int64_t>(needed, int64_t(cellAtomCapacity) + cellAtomCapacity / 2);
    // Capacity and indices are 32-bit, so a larger count is refused.
    if (capacity > INT32_MAX)
        return false;
    auto* cells = new (std::nothrow) AtomSite[capacity];
    auto* shown = new (std::nothrow) DisplayAtom[capacity];
    if (!cells || !shown) {
        delete[] cells;
        delete[] shown;
        return false;
    }
    for (int i = 0; i < displayCount; ++i) {
        // Records move whole: the polyhedra go along.
        cells[i] = cellAtoms[i];
        cells[i].shape = cellAtoms[i].shape;
        // The old record gives up its pointer, so each shape has one holder when the old arrays
        // are deleted below.
        cellAtoms[i].shape = nullptr;
        shown[i] = displayAtoms[i];
        shown[i].atom.shape = displayAtoms[i].atom.shape;
        displayAtoms[i].atom.shape = nullptr;
        // currentAtom points into the array about to be deleted and has to follow its record.
        // Other pointers into displayAtoms are not carried over.
        if (currentAtom == &displayAtoms[i])
            currentAtom = &shown[i];
    }
    delete[] cellAtoms;
    delete[] displayAtoms;
    cellAtoms = cells;
    displayAtoms = shown;
    cellAtomCapacity = static_cast<int32_t>(capacity);
    return true;
}

// Puts the atom at the same index in both arrays, at the end and not at its place in depth. atom
// and record must not refer into the model's own arrays, since growing them frees the old ones
// before the copy is made. On failure displayCount is unchanged.
bool TSlabModel::appendSlabAtom(const AtomSite& atom, const DisplayAtom& record)
{
    if (!reserveSlabAtoms(1))
        return false;
    const int index = displayCount;
    cellAtoms[index] = atom;
    displayAtoms[index] = record;
    displayAtoms[index].cellAtomIndex = index;
    displayAtoms[index].owner = this;
    ++displayCount;
    return true;
}

// --- read-outs ------------------------------------------------------------------------------------------

void TSlabModel::outputLine(const QString& text)
{
    // The window writes its read-outs to the log itself.
    if (ownerWindow) {
        ownerWindow->showInfoText(text);
        return;
    }
    logString(text + QLatin1Char('\n'));
}

QWidget* TSlabModel::dialogParent() const
{
    return ownerWindow ? ownerWindow->linkWidget() : nullptr;
}

// --- atom states ----------------------------------------------------------------------------------------

AtomSite* TSlabModel::slabAtomOf(const DisplayAtom& d)
{
    // Bounded by the capacity, not by displayCount; a negative index, as in the record pickPoint
    // makes up, gives null.
    if (!cellAtoms || d.cellAtomIndex < 0 || d.cellAtomIndex >= cellAtomCapacity)
        return nullptr;
    return &cellAtoms[d.cellAtomIndex];
}

// The state is held in three places and they must agree: isPickable reads the record,
// editFingerprint the atom inside it, and the 2D cut and copy the cell atom.
void TSlabModel::setRecordState(DisplayAtom& d, int32_t state)
{
    d.state = state;
    d.atom.state = state;
    if (AtomSite* atom = slabAtomOf(d))
        atom->state = state;
}

// --- view -------------------------------------------------------------------------------------------------

void TSlabModel::projectDisplayRecords()
{
    // Asked for once, as each call goes through the views, and the height is the same for all
    // records.
    const int height = viewportHeight();
    float low = 1e10f, high = -1e10f;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        projectRecord(d, height);
        low = std::min(low, static_cast<float>(d.screenZ));
        high = std::max(high, static_cast<float>(d.screenZ));
    }
    setDepthRange(low, high);
}

// Widens the range by 1 % at each end. Called for no atoms, it gets the start values 1e10 and
// -1e10, and minDepth ends up above maxDepth.
void TSlabModel::setDepthRange(float low, float high)
{
    const float margin = 0.01f * (high - low);
    minDepth = low - margin;
    maxDepth = high + margin;
    // Must follow the assignments above, because projectPastedAtoms sets both depths again from
    // the pasted atoms.
    if (pastedAtomCount() > 0)
        projectPastedAtoms();
}

// Keeps a slab point in place by projecting it before and after the change and taking the
// difference out of the pan. For x = 20, zoom 10, panX 0 and viewCentre.x 100 it lies at 300; with
// factor 2 it would move to 500, so panX becomes -200 and it is back at 300. factor must not be 0,
// as screenToSlab divides by zoom.
void TSlabModel::zoomAboutViewCentre(double factor)
{
    const int cx = viewportWidth() / 2, cy = viewportHeight() / 2;
    Vector3 s = screenToSlab(Vector3(cx, cy, 0.0));
    s.z = 0.0;
    const Vector3 p1 = slabToScreen(s);
    scale *= factor;
    zoom = static_cast<float>(zoom * factor);
    const Vector3 p2 = slabToScreen(s);
    panX = static_cast<float>(panX - (p2.x - p1.x));
    // Screen y runs against the pan: a point that moved down is lifted by
    // adding to the pan.
    panY = static_cast<float>(panY + (p2.y - p1.y));
}

void TSlabModel::fitSlabToView(float w, float h)
{
    // If either size is 0 the former view size, scale and pan stay, and just the zoom and centre
    // are worked out again.
    if (w != 0.0f && h != 0.0f) {
        viewWidth = saturatingCast<int16_t>(w);
        viewHeight = saturatingCast<int16_t>(h);
        viewRect = QRect(0, 0, viewWidth, viewHeight);
        scale = 1.0;
        panX = 0.0f;
        panY = 0.0f;
    }
    // The larger side is fitted to both view sides, leaving a tenth free: a 40 by 20 block in an
    // 800 by 600 view gets min(18, 13.5) = 13.5. An empty block keeps the former zoom.
    const float largest = std::max(blockWidth, blockHeight);
    if (largest > 0.0f)
        zoom = std::min(0.9f * viewWidth / largest, 0.9f * viewHeight / largest);
    // This is where slab x = 0 lands, not the middle: in the 800 by 600 example 400 - 270 = 130,
    // which puts the block's middle, x = 20, at 400. In y the slab is centred on 0, so half the
    // height is enough.
    viewCentre.x = viewWidth / 2 - blockWidth * zoom * 0.5f;
    viewCentre.y = viewHeight / 2;
}

// --- export ------------------------------------------------------------------------------------------------

bool TSlabModel::isExported(const DisplayAtom& d)
{
    return d.atom.occupancy > 0.0 && d.state != kAtomHidden && d.state != kAtomRemoved;
}

// --- defined unit cell ---------------------------------------------------------------------------------------

void TSlabModel::deleteDefinedUnitCell()
{
    delete definedUnitCell;
    definedUnitCell = nullptr;
    unitCellDefined = false;
    // Only forgotten, not deleted: the grain is not owned through this pointer.
    cellGrain = nullptr;
    cellHasFreeCorner = false;
}

// --- sorting by height ---------------------------------------------------------------------------------------

void sortAtomsByZ(AtomSite* atoms, int count)
{
    if (!atoms || count < 2)
        return;
    // A Shell sort with halved gaps, for 10 atoms 5, 2 and 1. It works in place, and atoms of
    // equal z may change their order.
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < count; ++i) {
            for (int j = i; j >= gap && atoms[j].z < atoms[j - gap].z; j -= gap) {
                // Exchanged whole: the polyhedra go along.
                TCoordinationShape* upper = atoms[j].shape;
                TCoordinationShape* lower = atoms[j - gap].shape;
                AtomSite held(atoms[j]);
                atoms[j] = atoms[j - gap];
                atoms[j - gap] = held;
                // Both pointers were read before the records were exchanged, so each shape ends up
                // beside the atom it came with.
                atoms[j].shape = lower;
                atoms[j - gap].shape = upper;
            }
        }
    }
}

// --- the atoms of a build -------------------------------------------------------------------------------

std::vector<SlabPlacement>& TSlabModel::placementScratch()
{
    // Hands out the thread's list, emptied but with its storage kept. A further call on the same
    // thread clears what an earlier caller still holds.
    std::vector<SlabPlacement>& found = buildScratch().found;
    found.clear();
    return found;
}

// Turns placements into the two atom arrays. Each placement's group and atom must be valid indices
// into groups and that group's atoms, and z must be 0 or more for the sort. staleCount tells how
// many records an earlier build left in use. False means either no memory or a cancelled build;
// buildCancelled tells which.
bool TSlabModel::takePlacements(std::vector<SlabPlacement>& placements, const PlacementGroup* groups, int staleCount)
{
    const int count = static_cast<int>(placements.size());
    buildCancelled = false;
    // The record it points to is about to be overwritten.
    currentAtom = nullptr;
    // Set to 0 before reserving, so that no old records are copied into larger arrays, and kept
    // there until the new ones are complete.
    displayCount = 0;
    if (count > cellAtomCapacity || !cellAtoms || !displayAtoms) {
        if (!reserveSlabAtoms(count))
            return false;
        // The new arrays hold nothing from an earlier build, so there is nothing left over to
        // clear.
        staleCount = 0;
    }
    // Remembers the position before the copy is sorted, and becomes cellAtomIndex. Depths 5, 1, 3
    // sort to the indices 1, 2, 0, so the first display record leads to cell atom 1.
    for (int e = 0; e < count; ++e)
        placements[size_t(e)].index = e;
    // A build of millions of atoms takes a while in each step: each reports
    // and may be cancelled, leaving the model empty.
    auto dropped = [this, count, &staleCount]() {
        // Covers the records this build may have written as well as those left by the earlier one:
        // with 300 new and 500 old, 500 are cleared.
        for (int i = 0; i < std::min(std::max(count, staleCount), cellAtomCapacity); ++i) {
            cellAtoms[i].replaceShape(nullptr);
            cellAtoms[i] = AtomSite();
            displayAtoms[i].atom.replaceShape(nullptr);
            displayAtoms[i] = DisplayAtom();
        }
        displayCount = 0;
        buildCancelled = true;
        return false;
    };

    // Both passes write their array in order and copy the few source
    // atoms; a reused record first lets go of its polyhedron.
    std::optional<TaskProgress> progress(std::in_place, QStringLiteral("Storing %1 atoms").arg(count), count);
    for (int e = 0; e < count; ++e) {
        if (!progress->advance(e))
            return dropped();
        const SlabPlacement& f = placements[size_t(e)];
        AtomSite& atom = cellAtoms[e];
        if (atom.shape)
            atom.replaceShape(nullptr);
        // Copies the source atom whole; the placement then overrides its position, and its state
        // starts as normal whatever the source had.
        atom = groups[f.group].atoms[f.atom];
        atom.x = f.x;
        atom.y = f.y;
        atom.z = f.z;
        atom.state = kAtomNormal;
    }
    BuildScratch& scratch = buildScratch();
    std::vector<SlabPlacement>& byDepth = scratch.byDepth;
    // Sorted as a copy, since cellAtoms and the indices follow the order of placements.
    byDepth.assign(placements.begin(), placements.end());
    progress.reset();
    progress.emplace(QStringLiteral("Sorting %1 atoms by depth").arg(count), 4 * qint64(count));
    if (!sortByDepth(byDepth, scratch.spare, *progress))
        return dropped();
    progress.reset();
    progress.emplace(QStringLiteral("Projecting %1 atoms").arg(count), count);

    // Projected on the way.
    const int viewport = viewportHeight();
    float nearest = 1e10f, farthest = -1e10f;
    for (int p = 0; p < count; ++p) {
        if (!progress->advance(p))
            return dropped();
        const SlabPlacement& f = byDepth[size_t(p)];
        const PlacementGroup& group = groups[f.group];
        DisplayAtom& d = displayAtoms[p];
        if (d.atom.shape)
            d.atom.replaceShape(nullptr);
        d.atom = group.atoms[f.atom];
        d.atom.x = f.x;
        d.atom.y = f.y;
        d.atom.z = f.z;
        d.atom.state = kAtomNormal;
        // Applied to the display record alone; the cell atom keeps the occupancy of its source.
        d.atom.occupancy *= group.occupancyFactor;
        d.cellAtomIndex = f.index;
        d.owner = group.owner;
        d.viewX = f.x;
        d.viewY = f.y;
        d.viewZ = f.z;
        d.state = kAtomNormal;
        projectRecord(d, viewport);
        nearest = std::min(nearest, static_cast<float>(d.screenZ));
        farthest = std::max(farthest, static_cast<float>(d.screenZ));
    }
    displayCount = count;
    // Records of an earlier build beyond the new one start afresh.
    for (int i = count; i < std::min(staleCount, cellAtomCapacity); ++i) {
        cellAtoms[i].replaceShape(nullptr);
        cellAtoms[i] = AtomSite();
        displayAtoms[i].atom.replaceShape(nullptr);
        displayAtoms[i] = DisplayAtom();
    }
    if (layersRequested) {
        // Runs while byDepth still holds this build's sorted depths, which the callback hands out
        // in ascending order. The window's layer box is refilled afterwards so that it shows the
        // new layers.
        buildLayersFrom(count, [&byDepth](int p) { return double(byDepth[size_t(p)].z); });
        if (ownerWindow)
            ownerWindow->refillLayerBox();
    }
    setDepthRange(nearest, farthest);
    return true;
}
