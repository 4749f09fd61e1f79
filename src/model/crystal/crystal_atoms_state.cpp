// A crystal's atoms as they stood before an edit that moves them, and their
// return: the state behind the Undo of a randomization.

#include <cstring>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "model/crystal/crystal_atoms_state.h"
#include "model/crystal/crystal_views.h"
#include "model/diffraction/recip_lattice.h"


namespace {

// Takes a snapshot of a crystal's cell, symmetry, atom arrays and view, tells whether the crystal
// still agrees with it, and puts it back. saveAtomsState copies the crystal's raw arrays into
// vectors, so the snapshot does not depend on them afterwards. atomsMatch compares the edge
// lengths and the three atom arrays through sameAtom, which demands exact equality of element,
// position, B and occupancy. restoreAtomsState allocates new arrays first, then overwrites the
// crystal and rebuilds what is derived from the restored fields.
bool sameAtom(const AtomSite& p, const AtomSite& q)
{
    return p.atomicNumber == q.atomicNumber && p.x == q.x && p.y == q.y && p.z == q.z && p.B == q.B
           && p.occupancy == q.occupancy;
}

} // namespace

std::unique_ptr<CrystalAtomsState> TCrystal::saveAtomsState() const
{
    auto state = std::make_unique<CrystalAtomsState>();
    CrystalAtomsState& s = *state;
    s.a = a;
    s.b = b;
    s.c = c;
    s.alpha = alpha;
    s.beta = beta;
    s.gamma = gamma;
    s.spaceGroupNumber = spaceGroupNumber;
    s.useAlternateSetting = useAlternateSetting;
    s.hexagonalAxes = hexagonalAxes;
    s.hasAlternateSetting = hasAlternateSetting;
    s.centrosymmetric = centrosymmetric;
    // The count is held to the size of the text table, and strnlen stops at the end of a row, so a
    // text that fills its row without a terminator is not read past.
    for (int i = 0; i < symmetryOperatorCount && i < kMaxSymmetryOperators; ++i)
        s.operators.emplace_back(symmetryOperatorText[i], strnlen(symmetryOperatorText[i], kSymmetryOperatorTextSize));
    // An array that is null leaves its vector empty, which restoring turns back into a null
    // pointer with count 0.
    if (basisAtoms)
        s.basis.assign(basisAtoms, basisAtoms + basisAtomCount);
    if (cellAtoms)
        s.cell.assign(cellAtoms, cellAtoms + unitCellAtomCount);
    if (displayAtoms)
        s.shown.assign(displayAtoms, displayAtoms + displayCount);
    s.numCellsA = numCellsA;
    s.numCellsB = numCellsB;
    s.numCellsC = numCellsC;
    s.atomsEdited = atomsEdited;
    s.modified = modified;
    s.viewMatrix = viewMatrix;
    s.orientationMatrix = orientationMatrix;
    s.zoneAxis = zoneAxis;
    s.screenOffset = screenOffset;
    s.viewCentre = viewCentre;
    s.outlineRect = outlineRect;
    s.scale = scale;
    s.fitFactor = fitFactor;
    s.zoom = zoom;
    s.panX = panX;
    s.panY = panY;
    s.panZ = panZ;
    s.blockWidth = blockWidth;
    s.blockHeight = blockHeight;
    s.blockDepthValue = blockDepthValue;
    s.minDepth = minDepth;
    s.maxDepth = maxDepth;
    return state;
}

bool TCrystal::atomsMatch(const CrystalAtomsState& s) const
{
    // The sizes come first because the loops below index the vectors by the crystal's own counts.
    if (int(s.basis.size()) != basisAtomCount || int(s.cell.size()) != unitCellAtomCount
        || int(s.shown.size()) != displayCount || s.a != a || s.b != b || s.c != c)
        return false;
    for (int i = 0; i < basisAtomCount; ++i)
        if (!sameAtom(s.basis[size_t(i)], basisAtoms[i]))
            return false;
    for (int i = 0; i < unitCellAtomCount; ++i)
        if (!sameAtom(s.cell[size_t(i)], cellAtoms[i]))
            return false;
    // A shown record must also come from the same unit-cell atom, since two records can agree in
    // position and element and still refer to different ones.
    for (int i = 0; i < displayCount; ++i)
        if (!sameAtom(s.shown[size_t(i)].atom, displayAtoms[i].atom)
            || s.shown[size_t(i)].cellAtomIndex != displayAtoms[i].cellAtomIndex)
            return false;
    return true;
}

void TCrystal::restoreAtomsState(const CrystalAtomsState& s)
{
    // Every array is made before anything changes: a state that cannot be
    // held again leaves the crystal as it is.
    auto copyOf = [](const auto& records) {
        using Record = typename std::decay_t<decltype(records)>::value_type;
        // An empty vector gives a null pointer rather than an array of length zero. The unique_ptr
        // frees the array if a later allocation throws.
        std::unique_ptr<Record[]> out(records.empty() ? nullptr : new Record[records.size()]);
        for (size_t i = 0; i < records.size(); ++i)
            out[i] = records[i];
        return out;
    };
    std::unique_ptr<AtomSite[]> basis = copyOf(s.basis);
    std::unique_ptr<AtomSite[]> cell = copyOf(s.cell);
    std::unique_ptr<DisplayAtom[]> shown = copyOf(s.shown);

    a = s.a;
    b = s.b;
    c = s.c;
    alpha = s.alpha;
    beta = s.beta;
    gamma = s.gamma;
    spaceGroupNumber = s.spaceGroupNumber;
    useAlternateSetting = s.useAlternateSetting;
    hexagonalAxes = s.hexagonalAxes;
    hasAlternateSetting = s.hasAlternateSetting;
    centrosymmetric = s.centrosymmetric;
    symmetryOperatorCount = int16_t(s.operators.size());
    for (size_t i = 0; i < s.operators.size(); ++i) {
        // std::string::copy writes no terminator. Clearing the row first and copying at most one
        // character less than its size leaves a zero at the end and nothing of a longer former
        // text.
        std::memset(symmetryOperatorText[i], 0, kSymmetryOperatorTextSize);
        s.operators[i].copy(symmetryOperatorText[i], kSymmetryOperatorTextSize - 1);
        // The matrices are not part of the snapshot, so each one is derived again from its text.
        parseSymmetryOperator(symmetryOperatorText[i], symmetryMatrices[i]);
    }
    // Runs once all six cell parameters are back, as the metric depends on them together.
    updateLatticeMetric();

    // The old array is freed just before the new one is released into its place, so the crystal
    // owns exactly one at a time.
    delete[] basisAtoms;
    basisAtoms = basis.release();
    basisAtomCount = int32_t(s.basis.size());
    delete[] cellAtoms;
    cellAtoms = cell.release();
    unitCellAtomCount = int32_t(s.cell.size());
    // The new arrays are exactly as long as their contents, so the capacities must drop to the
    // counts; a larger former value would allow writes past the end.
    unitCellCapacity = unitCellAtomCount;
    cellAtomCapacity = unitCellAtomCount;
    buildAtomTypes();

    numCellsA = s.numCellsA;
    numCellsB = s.numCellsB;
    numCellsC = s.numCellsC;
    delete[] displayAtoms;
    displayAtoms = shown.release();
    displayCount = int32_t(s.shown.size());
    displayCapacity = displayCount;
    // Each record is pointed at this crystal, whatever owner it held when it was copied.
    for (int i = 0; i < displayCount; ++i)
        displayAtoms[i].owner = this;

    viewMatrix = s.viewMatrix;
    orientationMatrix = s.orientationMatrix;
    zoneAxis = s.zoneAxis;
    screenOffset = s.screenOffset;
    viewCentre = s.viewCentre;
    outlineRect = s.outlineRect;
    scale = s.scale;
    fitFactor = s.fitFactor;
    zoom = s.zoom;
    panX = s.panX;
    panY = s.panY;
    panZ = s.panZ;
    blockWidth = s.blockWidth;
    blockHeight = s.blockHeight;
    blockDepthValue = s.blockDepthValue;
    minDepth = s.minDepth;
    maxDepth = s.maxDepth;
    atomsEdited = s.atomsEdited;
    modified = s.modified;

    // The atom arrays have been replaced, so a pointer kept into the old ones would dangle.
    currentAtom = nullptr;
    // The pattern belongs to the atoms it was computed from.
    delete reciprocalLattice;
    reciprocalLattice = nullptr;
    // Comes after the atoms and the view are back, since it projects the one through the other.
    projectDisplayList();
    // The site browser lists the sites replaced: a visible one is renewed.
    if (siteBrowser) {
        if (CrystalViews* views = crystalViews())
            views->renewSiteBrowser(*this, false);
        else
            siteBrowser = nullptr;
    }
}
