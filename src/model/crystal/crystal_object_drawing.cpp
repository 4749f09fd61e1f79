// The 2-D drawing of crystal objects: depth order and pixel radii of the
// display list, atoms as discs or outlines by their state, bonds as two
// shaded bands meeting half way, lattice lines, and the floating pasted atoms.

#include <QPainter>
#include <QString>
#include <QTransform>
#include <QVarLengthArray>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crosssection/placed_atom_grid.h"
#include "model/crystal/bond_search.h"
#include "model/crystal/crystal_object.h"
#include "model/crystal/display_depth_sort.h"
#include "model/crystal/crystal_window_appearance.h"
#include "model/crystal/disc_occlusion.h"
#include "model/nano/coordination_shape.h"

namespace {

// The square is centred on the truncated screen position and is two radii wide. With pixelRadius 5
// at (100.7, 50.2) it starts at (95, 45) and measures 10 by 10. The occlusion test in
// drawDisplayList truncates screenX and screenY the same way, so both must change together.
QRect atomSquare(const DisplayAtom& d)
{
    const int r = d.pixelRadius;
    return QRect(static_cast<int>(d.screenX) - r, static_cast<int>(d.screenY) - r, 2 * r, 2 * r);
}

QColor atomColor(const ColorRGB& color)
{
    return color.toQColor();
}

// In Qt, a factor of 200 halves the brightness (the HSV value) and keeps the hue. drawAtomDisc
// uses this for selected, flagged and style-3 atoms, while drawAtomOutline dims with scaledColor
// instead.
QColor darker(const ColorRGB& color)
{
    return color.toQColor().darker(200);
}

ColorRGB scaledColor(const ColorRGB& color, float factor)
{
    return ColorRGB{color.red * factor, color.green * factor, color.blue * factor};
}

void penBlack(QPainter* painter)
{
    setPenColor(painter, kBlackColor);
}

// One switch for the whole process, not for each object. drawDisplayList reads it once per call,
// so a change takes effect at the next drawing.
bool gSkipHiddenDiscs = true;

} // namespace

void skipHiddenAtomDiscs(bool skip)
{
    gSkipHiddenDiscs = skip;
}

// --- depth order and pixel radii ---------------------------------------------------------

void TCrystalObject::sortDisplayListByDepth()
{
    // Slab views sort a million records at every rebuild: a stable radix
    // sort that moves each record once.
    if (!displayAtoms || displayCount < 2)
        return;
    // currentAtom points into the array, and the sort moves whole records. Its address goes along
    // because an untouched pointer would name whichever atom landed in the old slot.
    sortDisplayAtomsByDepth(displayAtoms, displayCount, &currentAtom);
}

void TCrystalObject::updateAtomPixelRadii()
{
    // The radius is scaled by zoom and radiusScale and truncated before it becomes a pixel count.
    // With zoom 20, radiusScale 0.5 and an atom radius of 1.37 the product is 13.7, which gives
    // 13. The clamp keeps the result between 0 and kMaxScreenPixel, so squares built from it never
    // get a negative size.
    const float factor = zoom * radiusScale;
    for (int i = 0; i < displayCount; ++i)
        displayAtoms[i].pixelRadius =
            std::clamp(screenPixel(std::trunc(static_cast<double>(factor) * displayAtoms[i].atom.radius)), 0,
                       kMaxScreenPixel);
}

// --- the whole list ------------------------------------------------------------------------

void TCrystalObject::drawDisplayList(QPainter* painter)
{
    if (displayCount <= 0 || !displayAtoms || !painter)
        return;
    // Wire frame leaves out the discs, so the bonds are what shows the structure. They are
    // therefore switched on here even when showBonds is off.
    const bool wireFrame = displayStyle == 1;
    const bool bonds = showBonds || wireFrame;
    if (bonds)
        createDefaultBondRules();
    viewHeight = static_cast<int16_t>(viewRect.height());
    viewWidth = static_cast<int16_t>(viewRect.width());
    const bool haveRules = listCount(&bondRules) > 0;

    // A currentLayer of -1 means all layers. An index past the end of the list also gives null
    // here, and the loop below then draws every layer.
    const LayerRange* layer = currentLayer != -1 ? layerAt(currentLayer) : nullptr;

    // Plain discs alone (no bonds, labels, polyhedra or layer outlines, at a
    // scale of a pixel or more per unit) may leave out those nearer discs
    // bury or stack over (disc_occlusion.h).
    std::vector<bool> hidden;
    // The test for hidden discs works in whole painter units, so it runs only when the combined
    // transform has no rotation or shear and does not shrink the picture. Otherwise the vector
    // stays empty and the loop below skips nothing on its account.
    const QTransform transform = painter->combinedTransform();
    if (gSkipHiddenDiscs && !bonds && !drawLabels && !showPolyhedra && !layer && displayCount > 1
        && transform.type() <= QTransform::TxScale && transform.m11() >= 1.0 && transform.m22() >= 1.0) {
        // The margin allowed around a disc is half the pen width plus 1.5. A pen of width 1 gives
        // 2.0 and one of width 3 gives 3.0. A pen of width 0 counts as 1.
        const double rim = std::max(1.0, painter->pen().widthF()) / 2.0 + 1.5;
        hidden = discsHiddenByNearer(
            displayCount,
            [this](int i) {
                const DisplayAtom& d = displayAtoms[i];
                // The same lookup as in the drawing loop: the unit-cell atom if the index finds
                // one, else the atom stored in the display record.
                const AtomSite* cellAtom = cellAtomAt(d.cellAtomIndex);
                const AtomSite& shown = cellAtom ? *cellAtom : d.atom;
                OccludingDisc disc;
                disc.x = static_cast<int>(d.screenX);
                disc.y = static_cast<int>(d.screenY);
                disc.radius = d.pixelRadius;
                // This mirrors the skip tests of the drawing loop. If the two drift apart, an atom
                // that is never painted could count as cover and leave a hole in the picture.
                disc.drawn = shown.state != kAtomRemoved && shown.state != kAtomHidden
                             && std::fabs(d.atom.opacity - 1.0f) <= 0.001f && d.atom.occupancy > 0.0;
                // What drawAtomDisc paints solid: a filled disc of a fully opaque atom.
                const int state = kind != kObjectKindCrystal && cellAtom ? cellAtom->state : d.state;
                // State and opacity come from the same source that drawAtomDisc picks: the
                // unit-cell atom for kinds other than kObjectKindCrystal, else the display record.
                // A change to that choice has to be made in both places.
                const float opacity = kind != kObjectKindCrystal && cellAtom ? cellAtom->opacity : d.atom.opacity;
                disc.opaque = disc.drawn && opacity == 1.0f
                              && (state == kAtomNormal || state == kAtomSelected || state == kAtomFlagged
                                  || state == kAtomStyle3);
                // An outline reaches half the pen past the disc: only a nearer
                // outline of the same size covers it.
                disc.outlined = state == kAtomStyle3 || state == kAtomStyle4 || opacity != 1.0f
                                || (state == kAtomNormal && !shadeAtoms)
                                || ((state == kAtomSelected || state == kAtomFlagged) && &d == currentAtom);
                return disc;
            },
            std::clamp(viewRect.width(), 0, 16384), std::clamp(viewRect.height(), 0, 16384), rim);
    }

    // Index order is paint order: later records cover earlier ones. Each atom's bonds reach only
    // to smaller indices and are drawn before its own disc, so a bond lies over the earlier atom
    // and under the later one.
    for (int i = 0; i < displayCount; ++i) {
        if (!hidden.empty() && hidden[size_t(i)])
            continue;
        DisplayAtom& d = displayAtoms[i];
        const AtomSite* cellAtom = cellAtomAt(d.cellAtomIndex);
        if (!cellAtom)
            cellAtom = &d.atom;
        // With polyhedra on, a hidden atom still passes, because drawAtomDisc then skips its disc
        // but can draw its coordination shape.
        if (cellAtom->state == kAtomRemoved || (cellAtom->state == kAtomHidden && !showPolyhedra))
            continue;
        if (std::fabs(d.atom.opacity - 1.0f) > 0.001f || d.atom.occupancy < 0.0)
            continue;

        if (layer) {
            // Both bounds belong to the layer, so an atom lying exactly on either depth is drawn
            // in full. The test reads z of the unit-cell atom, or of the record's own atom when
            // there is none.
            if (cellAtom->z < layer->minimumDepth || cellAtom->z > layer->maximumDepth) {
                // Atoms outside the chosen layer never get bonds of their own here. They appear as
                // outlines if that option is on, and not at all in wire frame.
                if (outlineAtomsNotInLayer && d.atom.occupancy > 0.0 && !wireFrame)
                    drawAtomOutline(painter, &d);
                continue;
            }
            if (!(cellAtom->occupancy > 0.0))
                continue;
            if (bonds && haveRules)
                drawAtomBonds(painter, d.atom.atomicNumber, i);
            drawAtomDiscOrShape(painter, d, cellAtom->shape, wireFrame);
        } else {
            if (!(d.atom.occupancy > 0.0))
                continue;
            if (bonds && haveRules)
                drawAtomBonds(painter, d.atom.atomicNumber, i);
            drawAtomDiscOrShape(painter, d, d.atom.shape, wireFrame);
        }
    }
}

// --- one atom ----------------------------------------------------------------------------------

void TCrystalObject::drawAtomDiscOrShape(QPainter* painter, DisplayAtom& d, TCoordinationShape* shape, bool wireFrame)
{
    if (!wireFrame) {
        drawAtomDisc(painter, &d);
    } else if (showPolyhedra && shape && shape->shown) {
        // The shape is moved to the atom's current position before each drawing, since it draws
        // around the centre it was last given.
        shape->setCenter(static_cast<float>(d.atom.x), static_cast<float>(d.atom.y), static_cast<float>(d.atom.z));
        shape->draw(painter);
    }
}

// Paints one atom by its state: the disc or outline first, then the polyhedron, then the label, so
// later parts lie on top. The state is worked out in a local variable, because opacity may
// override it for this one drawing.
void TCrystalObject::drawAtomDisc(QPainter* painter, DisplayAtom* d)
{
    if (!painter || !d || d->atom.occupancy == 0.0 || d->atom.opacity == 0.0f)
        return;
    const AtomSite* cellAtom = cellAtomAt(d->cellAtomIndex);
    int state = d->state;
    float opacity = d->atom.opacity;
    // For these kinds the unit-cell atom decides, so a change of its state or opacity shows
    // without the display record being rebuilt.
    if (kind != kObjectKindCrystal && cellAtom) {
        state = cellAtom->state;
        opacity = cellAtom->opacity;
    }
    // An exact comparison: opacity 0.9995 passes the 0.001 tolerance in drawDisplayList but counts
    // as translucent here. Such an atom is drawn as a bare outline, whatever its state.
    const bool translucent = opacity != 1.0f;
    if (translucent)
        state = kAtomStyle4;

    const QRect square = atomSquare(*d);
    const ColorRGB& color = d->atom.color;
    const Vector3 light = crystalWindowShadingLight(window);

    switch (state) {
    case kAtomNormal:
        setPenColor(painter, color);
        if (shadeAtoms) {
            drawShadedSphere(painter, square, atomColor(color), light);
            penBlack(painter);
        } else {
            fillEllipse(painter, square, color);
            penBlack(painter);
            drawEllipseOutline(painter, square);
        }
        break;
    case kAtomSelected:
    case kAtomFlagged:
        if (shadeAtoms)
            drawShadedSphere(painter, square, darker(color), light);
        else
            fillEllipse(painter, square, darker(color));
        // Only the current atom gets the red ring. Other selected or flagged atoms are told apart
        // by their darker fill alone.
        if (d == currentAtom) {
            setPenColor(painter, kRedColor);
            drawEllipseOutline(painter, square);
        }
        penBlack(painter);
        break;
    case kAtomStyle3:
        if (shadeAtoms)
            drawShadedSphere(painter, square, darker(color), light);
        else
            fillEllipse(painter, square, darker(color));
        penBlack(painter);
        drawEllipseOutline(painter, square);
        break;
    case kAtomStyle4:
        setPenColor(painter, color);
        drawEllipseOutline(painter, square);
        penBlack(painter);
        break;
    case kAtomHidden:
        break;
    default:
        break;
    }

    // The range test relies on the numeric order of the state constants, with kAtomNormal lowest
    // and kAtomHidden highest. A hidden atom is inside the range on purpose: its disc is left out
    // but its polyhedron still appears.
    if (state >= kAtomNormal && state <= kAtomHidden && showPolyhedra && d->atom.shape && d->atom.shape->shown) {
        d->atom.shape->setCenter(static_cast<float>(d->atom.x), static_cast<float>(d->atom.y),
                                 static_cast<float>(d->atom.z));
        d->atom.shape->draw(painter);
    }

    if (drawLabels && state != kAtomHidden && state != kAtomRemoved) {
        QString text = QString::fromLatin1(d->atom.symbol ? d->atom.symbol : "");
        if (d->atom.labelSuffix[0] != '\0')
            text += QString::fromLatin1(d->atom.labelSuffix);
        // The label grows with the zoom: radiusScale 0.5 and zoom 40 give 0.5 * 0.75 * 40 = 15
        // points. The lower bound of 1 keeps the size valid when the view is zoomed far out.
        const int pointSize = std::clamp(screenPixel(std::trunc(radiusScale * 0.75f * zoom)), 1, 1000);
        const int x = static_cast<int>(d->screenX);
        const int y = static_cast<int>(d->screenY);
        // The text is painted twice, black and shifted by two pixels, then white on top. The dark
        // copy acts as a shadow that keeps the label readable over light atoms.
        drawLabel(painter, QPoint(x + 2, y + 2), text, kBlackColor, pointSize, false);
        drawLabel(painter, QPoint(x, y), text, kWhiteColor, pointSize, false);
        setPenColor(painter, kBlackColor);
    }

    if (translucent) {
        // The state is written back to both fields of the record, taken from the unit-cell atom
        // where there is one. The outline style used above was only local and must not stay behind
        // as the atom's state.
        const int32_t cellState = cellAtom ? cellAtom->state : d->atom.state;
        d->state = cellState;
        d->atom.state = cellState;
    }
}

// Draws an atom that lies outside the chosen layer. It goes by the state in the display record and
// does not look at the unit-cell atom. States without a case here, such as kAtomStyle4 and
// kAtomHidden, draw nothing.
void TCrystalObject::drawAtomOutline(QPainter* painter, DisplayAtom* d)
{
    if (!painter || !d || d->atom.occupancy == 0.0)
        return;
    const QRect square = atomSquare(*d);
    const ColorRGB& color = d->atom.color;
    auto drawPolyhedron = [&] {
        if (showPolyhedra && d->atom.shape) {
            d->atom.shape->setCenter(static_cast<float>(d->atom.x), static_cast<float>(d->atom.y),
                                     static_cast<float>(d->atom.z));
            d->atom.shape->draw(painter);
        }
    };
    switch (d->state) {
    case kAtomNormal:
        drawEllipseOutline(painter, square, color);
        penBlack(painter);
        drawPolyhedron();
        break;
    case kAtomSelected:
    case kAtomFlagged:
        fillEllipse(painter, square, scaledColor(color, 0.75f));
        drawEllipseOutline(painter, square, kBlackColor, 3.0f);
        drawPolyhedron();
        penBlack(painter);
        break;
    case kAtomStyle3:
        fillEllipse(painter, square, scaledColor(color, 0.75f));
        drawEllipseOutline(painter, square, kBlackColor);
        drawPolyhedron();
        break;
    default:
        break;
    }
}

void TCrystalObject::drawAtomCircle(QPainter* painter, int x, int y, int radius, const ColorRGB* color)
{
    if (!painter)
        return;
    const QRect square(x - radius, y - radius, 2 * radius, 2 * radius);
    // A null colour means black. The caller keeps ownership, since the colour is copied before
    // use.
    const ColorRGB fill = color ? *color : kBlackColor;
    if (shadeAtoms)
        drawShadedSphere(painter, square, fill.toQColor());
    else
        fillEllipse(painter, square, fill);
}

// --- bonds and lattice lines ----------------------------------------------------------------------

int& bondGridThreshold()
{
    // Returned by reference, so callers can change the limit at run time. Lists longer than this
    // use the grid in drawAtomBonds, while a list of exactly 2048 atoms still compares every pair.
    static int threshold = 2048;
    return threshold;
}

namespace {

std::vector<int>& bondCandidates()
{
    // One buffer shared by all calls, so its memory is reused from atom to atom. Its contents last
    // only until the next call of drawAtomBonds that uses the grid.
    static std::vector<int> candidates;
    return candidates;
}

// The grid over the view positions of an object's display atoms, made again
// whenever the list or the positions it was made from change: a frame draws
// its atoms in index order, so a new pass starts at a smaller index and the
// positions are compared again. Null when no grid can be made.
const PlacedAtomGrid* bondGrid(const TCrystalObject& object, float reach, int b)
{
    // A single cache serves all objects. Drawing two large objects in turn rebuilds the grid at
    // each switch, and the static data ties this code to one thread at a time.
    struct Cache {
        const TCrystalObject* object = nullptr;
        const DisplayAtom* atoms = nullptr;
        int count = -1;
        float reach = -1.0f;
        std::vector<double> positions; // the view positions the grid holds
        PlacedAtomGrid grid;
        bool usable = false;
        int lastB = -1; // the atom asked for last: within a pass they only grow
    };
    static Cache cache;
    const int n = object.displayCount;
    bool same = cache.object == &object && cache.atoms == object.displayAtoms && cache.count == n && cache.reach == reach;
    // A larger b than last time means the same pass is still running, so the positions are not
    // compared again. After atoms 5 and 9, a call for 12 returns at once, while a call for 3
    // starts a new pass and checks every position.
    const bool samePass = same && b > cache.lastB;
    cache.lastB = b;
    if (samePass)
        return cache.usable ? &cache.grid : nullptr;
    // Indexing is within bounds because same already includes cache.count == n, and positions
    // holds three values per atom. The loop stops at the first difference.
    for (int i = 0; same && i < n; ++i) {
        const DisplayAtom& d = object.displayAtoms[i];
        same = cache.positions[size_t(3 * i)] == d.viewX && cache.positions[size_t(3 * i + 1)] == d.viewY
               && cache.positions[size_t(3 * i + 2)] == d.viewZ;
    }
    if (same)
        return cache.usable ? &cache.grid : nullptr;
    // The key is stored before the grid is built, so a failed build is remembered as well. Later
    // calls in the pass get null at once instead of trying again for each atom.
    cache.object = &object;
    cache.atoms = object.displayAtoms;
    cache.count = n;
    cache.reach = reach;
    cache.positions.resize(size_t(3 * n));
    const double inf = std::numeric_limits<double>::infinity();
    Vector3 low(inf, inf, inf), high(-inf, -inf, -inf);
    for (int i = 0; i < n; ++i) {
        const DisplayAtom& d = object.displayAtoms[i];
        cache.positions[size_t(3 * i)] = d.viewX;
        cache.positions[size_t(3 * i + 1)] = d.viewY;
        cache.positions[size_t(3 * i + 2)] = d.viewZ;
        // The bounds are taken from the values rounded to float, because insert gets floats too.
        // Bounds from the doubles could leave an atom just outside the box after rounding.
        low = Vector3(std::min<double>(low.x, float(d.viewX)), std::min<double>(low.y, float(d.viewY)),
                      std::min<double>(low.z, float(d.viewZ)));
        high = Vector3(std::max<double>(high.x, float(d.viewX)), std::max<double>(high.y, float(d.viewY)),
                       std::max<double>(high.z, float(d.viewZ)));
    }
    // The tests of reach come first, so build never sees a zero, negative or infinite value. When
    // cache.usable is false, drawAtomBonds falls back to comparing every pair.
    cache.usable = reach > 0.0f && std::isfinite(reach) && cache.grid.build(low, high, reach, n);
    for (int i = 0; cache.usable && i < n; ++i) {
        const DisplayAtom& d = object.displayAtoms[i];
        cache.grid.insert(i, float(d.viewX), float(d.viewY), float(d.viewZ));
    }
    return cache.usable ? &cache.grid : nullptr;
}

} // namespace

void TCrystalObject::drawAtomBonds(QPainter* painter, int16_t atomicNumber, int b)
{
    if (!painter || !bondRules || !displayAtoms || b < 0 || b >= displayCount)
        return;
    TLinkedList<BondRule>& rules = *bondRules;
    rules.resetCursor();
    // Called for every drawn atom of every frame: a handful of rules stay on
    // the stack.
    QVarLengthArray<const BondRule*, 16> ruleList;
    float maxLength = 0.0f;
    bool namesAtom = false;
    for (int r = 0; r < rules.count; ++r) {
        const BondRule* rule = rules.at(r);
        if (!rule)
            continue;
        ruleList.append(rule);
        // Disabled rules count here too and are skipped only when pairs are matched. The reach may
        // thus be larger than needed but never too small.
        maxLength = std::max(maxLength, rule->maximumDistance);
        if (rule->firstAtomicNumber == atomicNumber || rule->secondAtomicNumber == atomicNumber)
            namesAtom = true;
    }
    // An atom that no rule mentions leaves before the search for neighbours, which is the costly
    // part.
    if (!namesAtom)
        return;

    const bool wireFrame = displayStyle == 1;
    const DisplayAtom& atomB = displayAtoms[b];
    const float xb = static_cast<float>(atomB.viewX);
    const float yb = static_cast<float>(atomB.viewY);
    const float zb = static_cast<float>(atomB.viewZ);
    const int Xb = static_cast<int>(atomB.screenX);
    const int Yb = static_cast<int>(atomB.screenY);
    // The length cut off at this atom's end, in the same units as the distance between atoms. The
    // factor 0.95 lets the bond start slightly inside the atom's radius, so no gap shows at the
    // rim. In wire frame it is 0 and bonds run from centre to centre.
    const float t = wireFrame ? 0.0f : radiusScale * 0.95f * static_cast<float>(atomB.atom.radius);
    // The 2.5% margin must stay above the 0.5% tolerance applied to each rule below. For a longest
    // rule of 2.0 the search reaches 2.05 and accepts bonds up to 2.01, so no valid bond is lost
    // here.
    const float reach = maxLength * 1.025f;
    const float reachSquared = reach * reach;
    const bool layerOnly = currentLayer != -1 && !drawBondsNotInVisibleLayer;
    const QColor colorB = atomB.atom.color.toQColor();

    // Every atom before b within reach, in index order. A large display list
    // looks only at the atoms in the grid cells around b: comparing every
    // pair makes a frame of a few hundred thousand atoms take minutes.
    const int* candidates = nullptr;
    // With candidates null, the loop below takes c itself as the index and visits every atom
    // before b. This path serves small lists and also large ones for which no grid could be made.
    int candidateCount = b;
    std::vector<int>& near = bondCandidates();
    if (displayCount > bondGridThreshold()) {
        if (const PlacedAtomGrid* grid = bondGrid(*this, reach, b)) {
            near.clear();
            grid->forEachNear(xb, yb, zb, [&](int n) {
                if (n < b)
                    near.push_back(n);
            });
            // The grid hands out atoms cell by cell. Sorting restores index order, so bonds
            // overlap in the same way as without the grid.
            std::sort(near.begin(), near.end());
            candidates = near.data();
            candidateCount = static_cast<int>(near.size());
        }
    }
    for (int c = 0; c < candidateCount; ++c) {
        const int k = candidates ? candidates[c] : c;
        const DisplayAtom& atomK = displayAtoms[k];
        if (atomK.state == kAtomHidden || !(atomK.atom.occupancy > 0.0))
            continue;
        const float zk = static_cast<float>(atomK.viewZ);
        // With bonds limited to the visible layer, both ends must lie within 0.05 in view depth of
        // each other.
        if (layerOnly && std::fabs(zb - zk) > 0.05f)
            continue;
        const float dx = xb - static_cast<float>(atomK.viewX);
        const float dy = yb - static_cast<float>(atomK.viewY);
        const float dz = zb - zk;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > reachSquared)
            continue;
        const float E = std::sqrt(d2);
        // Coincident atoms have no direction to draw a bond along.
        if (!(E > 0.0f))
            continue;
        const int16_t zK = atomK.atom.atomicNumber;
        for (const BondRule* rule : ruleList) {
            if (!rule->enabled)
                continue;
            // The rule is tested both ways round, so one rule for elements 11 and 17 matches
            // whichever of the two atoms comes later in the list.
            const bool pair = (rule->firstAtomicNumber == atomicNumber && rule->secondAtomicNumber == zK)
                              || (rule->firstAtomicNumber == zK && rule->secondAtomicNumber == atomicNumber);
            if (!pair)
                continue;
            if (E < rule->minimumDistance * 0.995f || E > rule->maximumDistance * 1.005f)
                continue;
            const float w = wireFrame ? 0.0f : radiusScale * 0.95f * static_cast<float>(atomK.atom.radius);
            const int Xk = static_cast<int>(atomK.screenX);
            const int Yk = static_cast<int>(atomK.screenY);
            // The cut lengths are spatial, so they are applied as fractions of the projected line.
            // With E = 2, w = t = 0.5 and screen x from 100 to 180, the visible part runs from 120
            // to 160 and the bands meet at 140.
            const int sx = static_cast<int>(Xk + (Xb - Xk) * w / E);
            const int sy = static_cast<int>(Yk + (Yb - Yk) * w / E);
            const int tx = static_cast<int>(Xb - (Xb - Xk) * t / E);
            const int ty = static_cast<int>(Yb - (Yb - Yk) * t / E);
            const int mx = roundToInt((sx + tx) * 0.5);
            const int my = roundToInt((sy + ty) * 0.5);
            // Thin bonds stay at least one pixel wide at small zooms. There is no break after
            // drawing, so a pair that fits two enabled rules is drawn once for each.
            const float h = std::max(1.0f, radiusScale * rule->width * zoom);
            drawBondBand(painter, sx, sy, mx, my, h, atomK.atom.color.toQColor());
            drawBondBand(painter, tx, ty, mx, my, h, colorB);
        }
    }
    penBlack(painter);
}

void TCrystalObject::drawLatticeLines(QPainter* painter, int b)
{
    if (!painter || !displayAtoms || b < 0 || b >= displayCount)
        return;
    const DisplayAtom& atomB = displayAtoms[b];
    const bool wireFrame = displayStyle == 1;
    const float g = wireFrame ? 0.0f : radiusScale * static_cast<float>(atomB.atom.radius);
    const float Xb = static_cast<float>(atomB.screenX);
    const float Yb = static_cast<float>(atomB.screenY);
    for (int k = 0; k < b; ++k) {
        const DisplayAtom& atomK = displayAtoms[k];
        if (!(atomK.atom.occupancy > 0.0))
            continue;
        if (!isNearInteger(atomK.atom.x) || !isNearInteger(atomK.atom.y) || !isNearInteger(atomK.atom.z))
            continue;
        // The sum of the coordinate differences must be 1 within 0.0001. From (0,0,0) to (0,0,1)
        // it is 1 and a line is drawn; to (0,1,1) it is 2 and the diagonal is left out.
        const double steps = std::fabs(atomB.atom.x - atomK.atom.x) + std::fabs(atomB.atom.y - atomK.atom.y)
                             + std::fabs(atomB.atom.z - atomK.atom.z);
        if (!(std::fabs(steps - 1.0) < 0.0001))
            continue;
        const float dx = static_cast<float>(atomB.viewX - atomK.viewX);
        const float dy = static_cast<float>(atomB.viewY - atomK.viewY);
        const float dz = static_cast<float>(atomB.viewZ - atomK.viewZ);
        const float E = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(E > 0.0f))
            continue;
        const float l = wireFrame ? 0.0f : radiusScale * static_cast<float>(atomK.atom.radius);
        const float Xk = static_cast<float>(atomK.screenX);
        const float Yk = static_cast<float>(atomK.screenY);
        drawLine(painter, Xk + (Xb - Xk) * l / E, Yk + (Yb - Yk) * l / E, Xb - (Xb - Xk) * g / E,
                 Yb - (Yb - Yk) * g / E, 3.0f, kCyanColor);
    }
    penBlack(painter);
}

// --- pasted atoms ------------------------------------------------------------------------------------

void TCrystalObject::drawPastedAtoms(QPainter* painter)
{
    if (!painter || !pastedDisplayAtoms)
        return;
    const LayerRange* layer = currentLayer != -1 ? layerAt(currentLayer) : nullptr;
    const bool wireFrame = displayStyle == 1;
    for (int i = 0; i < pastedDisplayAtoms->count; ++i) {
        DisplayAtom* d = pastedDisplayAtoms->at(i);
        if (!d)
            continue;
        // Atoms outside the layer are dropped only when outlines for such atoms are off. The depth
        // is read from the pasted atom through cellAtomIndex, since sorting changes the position
        // of records in the list.
        if (layer && !outlineAtomsNotInLayer) {
            const AtomSite* pasted = pastedAtoms ? pastedAtoms->at(d->cellAtomIndex) : nullptr;
            if (pasted && (pasted->z < layer->minimumDepth || pasted->z > layer->maximumDepth))
                continue;
        }
        const QRect square = atomSquare(*d);
        const QColor lighter = d->atom.color.toQColor().lighter(200);
        if (!wireFrame)
            drawShadedSphere(painter, square, lighter, kDefaultShadingLight);
        drawEllipseOutline(painter, square, kRedColor);
    }
    penBlack(painter);
}

// --- pasted display records ---------------------------------------------------------------------------

void TCrystalObject::setUpPastedDisplayAtoms()
{
    // Refills the display records from pastedAtoms, pairing them by position. This undoes any
    // earlier depth sort, and each record's cellAtomIndex is set to match its place again.
    if (!pastedAtoms)
        return;
    if (!pastedDisplayAtoms)
        createPastedDisplayAtoms();
    for (int i = 0; i < pastedAtoms->count; ++i) {
        const AtomSite* pasted = pastedAtoms->at(i);
        DisplayAtom* d = pastedDisplayAtoms->at(i);
        if (!pasted || !d)
            continue;
        d->cellAtomIndex = i;
        d->atom.replaceShape(nullptr);
        d->atom = *pasted;
        d->atom.state = kAtomSelected;
        d->owner = this;
        d->viewX = pasted->x;
        d->viewY = pasted->y;
        d->viewZ = pasted->z;
        d->state = kAtomSelected;
    }
}

void TCrystalObject::sortPastedAtomsByDepth()
{
    if (!pastedDisplayAtoms || pastedDisplayAtoms->count < 2)
        return;
    // By view depth; the records move as a whole (their polyhedra with them)
    // and equal depths keep their order.
    QVector<DisplayAtom*> records;
    for (int i = 0; i < pastedDisplayAtoms->count; ++i)
        records.append(pastedDisplayAtoms->at(i));
    const int count = static_cast<int>(records.size());
    std::stable_sort(records.begin(), records.end(),
                     [](const DisplayAtom* first, const DisplayAtom* second) { return first->viewZ < second->viewZ; });
    int i = 0;
    // The nodes stay where they are and only their item pointers are exchanged. The records keep
    // their addresses, so pointers to them remain valid, and cellAtomIndex still leads from each
    // record to its pasted atom.
    for (TLinkedListNode<DisplayAtom>* node = pastedDisplayAtoms->first; node && i < count; node = node->next)
        node->item = records[i++];
    pastedDisplayAtoms->resetCursor();
}
