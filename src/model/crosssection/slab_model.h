#pragma once

// TSlabModel: what a cross-section and an interface have in common. Both
// show a box of atoms (width W along x, height H along y, depth D along the
// viewing direction) in a frame of their own, in angstroms: x from 0 to W,
// y from -H/2 to H/2, z from 0 to D, every view rotation turning about the
// centre (W/2, 0, D/2). This class holds the view arithmetic of such a box
// (the slab-to-screen conversions, zoom, pan, fit and the atom-size keys),
// picking, selecting, dimming, cutting and copying atoms, the floating
// pasted atoms, the line connectors, the defined unit cell, randomizing and
// the XYZ export of the view. The documents add how their atoms are built
// and projected.
//
// The atom arrays of the base are used this way: cellAtoms holds one record
// per slab atom (x, y, z in the slab frame) and displayAtoms one display
// record per slab atom, both allocated with cellAtomCapacity records;
// display record i refers to its slab atom through cellAtomIndex, also after
// the list was sorted by depth.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/numeric.h"
#include "model/crystal/crystal_object.h"

class QWidget;
class TCrystal;
struct SliceStack;
class TUnitCell;
class TSelection;
class T3DSelection;
struct RandomizeSettings;

// What a slab model asks of the window that shows it. The cross-section and
// interface windows implement it; a model without a window writes its
// read-outs to the log window instead.
class SlabWindowLink
{
public:
    virtual ~SlabWindowLink();
    // The window (parent of the dialogs the model opens).
    virtual QWidget* linkWidget() = 0;
    // A tool read-out for the window's information display and the log window.
    virtual void showInfoText(const QString& text) = 0;
    // The layers were rebuilt: refill the layer selector.
    virtual void refillLayerBox() {}
    // The delete-atom tool: the list of removed atoms starts afresh, then
    // receives a copy of each atom it removes.
    virtual void clearRemovedAtoms() {}
    virtual void addRemovedAtom(const AtomSite& atom) { (void)atom; }
    // The drawing area's dim-inside and dim-outside switches.
    virtual bool dimsInside() const { return false; }
    virtual bool dimsOutside() const { return false; }
};

// How the randomizer finds earlier atoms that are too close: through a grid
// of cells no smaller than the distance, or by comparing with every earlier
// atom. Both accept exactly the same candidates.
enum class ConflictSearch { kGrid, kAllPairs };

// A lattice position a build keeps: where (slab frame), which source atom
// of which group; `index` is set when the placements are taken over.
struct SlabPlacement {
    float x, y, z;
    int32_t atom;
    int32_t index;
    int32_t group;
};

// Where the atoms of a group of placements come from: the source atoms
// (indexed by SlabPlacement::atom), the owner of their display records and
// the factor on their shown occupancy.
struct PlacementGroup {
    const AtomSite* atoms = nullptr;
    TCrystalObject* owner = nullptr;
    float occupancyFactor = 1.0f;
};

class TSlabModel : public TCrystalObject
{
public:
    TSlabModel();
    // The display options and element types of the other (TCrystalObject's
    // copy); no atoms, no window, no defined unit cell.
    TSlabModel(const TSlabModel& other);
    ~TSlabModel() override;

    // --- conversions between the slab frame and the view's pixels ------------------------
    // Height in pixels of the widget the model is drawn in: the drawing
    // area's, else the window's, else the stored view height.
    int viewportHeight() const;
    int viewportWidth() const;
    // A slab point to the screen: turned about the centre by the view
    // matrix, zoomed, offset by pan and view centre, y flipped; the screen z
    // is the zoomed depth.
    Vector3 slabToScreen(const Vector3& p) const;
    Vector3 screenToSlab(const Vector3& s) const;
    // In place on (x, y), without rotation; the inverse returns the zoom.
    void slabToScreenXY(double* xy) const;
    double screenToSlabXY(double* xy) const;
    Vector3 cartesianToScreen(const Vector3& p) override;
    Vector3 screenToCartesian(const Vector3& p) override;
    // The view position of a slab point: turned about the slab centre by
    // the view matrix, in single precision.
    Vector3 slabToView(double x, double y, double z) const;

    // Ctrl+Z removes the newest annotation; Delete and Backspace delete the
    // selected annotations, or with Alt reset the atom size; Alt with the
    // arrow keys shrinks or grows the atoms.
    bool keyPress(QKeyEvent* event, bool shift) override;

    // --- picking ----------------------------------------------------------------------------
    // Whether the display record takes part in picking: not hidden, not cut,
    // occupancy not negative and, while a layer is current, inside it.
    bool isPickable(const DisplayAtom& d);
    // The topmost record under the point; the point moves to its centre.
    DisplayAtom* findAtomAt(DoublePoint& point);
    // As findAtomAt; on a hit out becomes a copy of the record.
    bool pickAtom(DoublePoint& point, DisplayAtom& out);
    // The records under the point, topmost first (only the first unless all).
    void collectAtomsAt(DoublePoint point, QList<DisplayAtom*>& out, bool all);
    // With snap: the index of the topmost record under the point (which
    // moves to its centre), its view position and a copy of it; -1 without
    // one. Without snap: the slab point under the pixel at the middle depth
    // of the current layer (of the last layer while all are shown, of the
    // slab without layers) as a new atom of the add-atom element or copper;
    // returns 1.
    int pickPoint(QPoint& point, Vector3& slabOut, DisplayAtom& atomOut, bool snap);
    // The depth range of the current layer (the last one while all are shown).
    bool currentLayerRange(float& low, float& high);
    // Whether a slab z lies in the current layer (always true with all layers shown).
    bool isInCurrentLayer(double z);

    // --- atom states ---------------------------------------------------------------------
    // The slab atom a display record shows, or null (bounded by the capacity).
    AtomSite* slabAtomOf(const DisplayAtom& d);
    // The state of the record, of its atom and of its slab atom. (A record's
    // owner need not be the model: an interface's records name their crystal.)
    void setRecordState(DisplayAtom& d, int32_t state);

    // --- view ------------------------------------------------------------------------------
    // Screen positions, depths and pixel radii of all display records, the
    // screen-depth range, then the pasted atoms.
    void projectDisplayRecords();
    // The screen-depth range from the records' smallest and largest screen
    // depth, widened by 1 % of the span; then the pasted atoms are projected.
    void setDepthRange(float low, float high);
    // Zoom by the factor about the centre of the view: the slab point under
    // the centre stays there. The caller reprojects.
    void zoomAboutViewCentre(double factor);
    // For a view of w x h pixels (kept when either is 0): zoom to fill 90 %
    // of the shorter side, the slab centred; pan and scale reset with a new size.
    void fitSlabToView(float w, float h);

    // --- selection, dimming, clipboard -----------------------------------------------------
    void selectAllAtoms();
    void selectAtomsInSelection(T3DSelection* selection);
    void dimAtomsInSelection(T3DSelection* selection, bool dimInside);
    void dimAtomsNotInSelection(T3DSelection* selection, bool dimOutside);
    void undimAllAtoms();
    void copyAtomsIn3DSelection(T3DSelection* selection);
    void copyAtomsIn2DSelection(TSelection* selection);
    void cutAtomsInSelection(T3DSelection* selection, bool inside);
    void cutAtomsIn2DSelection(TSelection* selection, bool inside);

    // --- pasted atoms --------------------------------------------------------------------------
    // Nothing with an empty atom clipboard.
    void pasteAtoms();
    void setUpPastedDisplayAtoms() override;
    void placePastedAtoms() override;
    void projectPastedAtoms() override;
    void movePastedAtoms(float dx, float dy, float dz);
    void movePastedAtomsOnScreen(float dx, float dy) override;
    // Appends one atom and its display record (cell index = the old count),
    // growing both arrays when they are full. False when they cannot grow.
    bool appendSlabAtom(const AtomSite& atom, const DisplayAtom& record);
    // Makes room for extra more records, keeping the atoms.
    bool reserveSlabAtoms(int64_t extra);

    // A summary of what the document holds that an edit changes and a view
    // change does not: every shown atom's element, position in the slab,
    // occupancy, opacity and whether it is cut or hidden, and the pasted
    // atoms. A window compares it with the value at its last save to tell
    // unsaved edits, whichever command made them.
    quint64 editFingerprint() const;

    // --- tools -----------------------------------------------------------------------------------
    void connectAtoms(const QPoint& point, bool shift) override;
    // A tool read-out: to the window when there is one (which logs it),
    // else to the log window followed by a newline.
    virtual void outputLine(const QString& text);

    // --- defined unit cell -------------------------------------------------------------------------
    void drawDefinedUnitCell(QPainter* painter);
    void deleteDefinedUnitCell();
    // Drops a cell being picked (Escape, or any tool chosen, the same one
    // included): its marks go and the log says that the next click of the
    // unit-cell tool picks a new origin. False when no pick was pending.
    bool restartUnitCell();

    // --- randomizing -------------------------------------------------------------------------------
    // Moves the display records flagged in toMove, in list order, by the
    // amplitude in a random direction, keeping each at least the distance
    // from every earlier record (after n further tries it is placed anyway
    // and counted as a failure). z wraps into [0, D]. Positions of the
    // record's atom and its slab atom change and the view position follows.
    // Returns the failures.
    // With compareWithAll a candidate is compared with every other record
    // (at its current position) instead of only the earlier ones.
    int randomizeRecords(const RandomizeSettings& settings, const std::vector<char>& toMove,
                         ConflictSearch search = ConflictSearch::kGrid, bool compareWithAll = false);
    // randomizeRecords, then the list sorted by depth, `project` (the
    // document's own projection) run and the failures, if any, logged.
    void randomizeAndReport(const RandomizeSettings& settings, const std::vector<char>& toMove,
                            const std::function<void()>& project, ConflictSearch search = ConflictSearch::kGrid,
                            bool compareWithAll = false);
    // A randomize command: a fresh random sequence, then the records for
    // which `moves` holds through randomizeAndReport. Nothing without
    // settings; no records, nothing but the fresh sequence.
    void randomizeWhere(const RandomizeSettings* settings, const std::function<bool(const DisplayAtom&)>& moves,
                        const std::function<void()>& project, ConflictSearch search = ConflictSearch::kGrid,
                        bool compareWithAll = false);
    // The 2-D randomize command: the records of the current layer inside the
    // selection (outside it when the settings say so; all of them without a
    // selection) through randomizeWhere.
    void randomizeIn2DSelection(const RandomizeSettings* settings, TSelection* selection,
                                const std::function<void()>& project);

    // The places of the atoms, as a randomization leaves them, to be put
    // back (Undo): every slab atom's, and each display record's in list order.
    struct AtomPlaces {
        std::vector<Vector3> slab;
        std::vector<std::pair<int32_t, Vector3>> shown; // slab atom index, place
    };
    AtomPlaces atomPlaces() const;
    // Whether the atoms stand where the places say, record for record.
    bool atomPlacesMatch(const AtomPlaces& places) const;
    // Puts the atoms back (each record by its slab atom), sorts the list by
    // depth and runs `project`; false, changing nothing, when the records
    // cannot be told apart by their slab atoms.
    bool restoreAtomPlaces(const AtomPlaces& places, const std::function<void()>& project);

    // --- export ------------------------------------------------------------------------------------
    // XYZ of the visible atoms' view positions, each axis centred by half
    // the extent of the visible atoms. False (after "Unable to save the file
    // %s") when the file cannot be written.
    bool writeViewXYZFile(const QString& path);
    // Visible for export: occupancy above 0, neither hidden nor cut.
    static bool isExported(const DisplayAtom& d);

    // --- data --------------------------------------------------------------------------------------
    SlabWindowLink* ownerWindow = nullptr; // not owned
    bool unitCellDefined = false;          // the defined unit cell is complete
    TUnitCell* definedUnitCell = nullptr;  // owned
    bool buildCancelled = false;           // the last build was cancelled in its progress window

protected:
    // One click of the unit-cell tool (origin, corner A, corner B) on
    // clickState; the interface and the cross-section keep the state under
    // names of their own.
    void unitCellClick(const QPoint& point, bool alt, bool shift, int32_t& clickState);
    // Whether the document holds grains of more than one crystal (records
    // owned by each grain's crystal).
    virtual bool hasGrains() const { return false; }
    // The click state of the unit-cell tool, as the document keeps it.
    virtual int32_t* unitCellStep() { return nullptr; }
    // The crystal whose cell a grain's atoms are (the section's crystal, an
    // interface's grain); null when unknown.
    virtual const TCrystal* crystalOfGrain(const TCrystalObject* grain) const
    {
        (void)grain;
        return nullptr;
    }
    // The map of a grain's fractional coordinates to the slab frame, an
    // affine map (the translation in the fourth column): where the build
    // placed the grain's lattice. False when the grain has none (an atom
    // added by hand in an interface).
    virtual bool grainToSlab(const TCrystalObject* grain, Matrix4& affine) const
    {
        (void)grain;
        (void)affine;
        return false;
    }
    // The grain in a message: "the crystal", "grain A (ZnO)".
    virtual QString grainInMessage(const TCrystalObject* grain) const
    {
        (void)grain;
        return QStringLiteral("the crystal");
    }
    // What a cell whose corners are not all atoms holds against the crystal
    // of its grain: its volume and content, its atom density as a multiple
    // of the crystal's and the crystal's content in that volume. A cell
    // across the grains of an interface is held against each grain.
    QString freeCellDescription();
    // The grain the defined cell's origin was picked on (null for a free
    // point, and in a cross-section); its edges and depth are checked
    // against that grain's lattice alone.
    const TCrystalObject* cellGrain = nullptr;
    // Whether a corner of the defined cell is a free point, not an atom.
    bool cellHasFreeCorner = false;
    // Why the slab's depth, the c edge of a defined cell, is no translation
    // of its structure (empty when it is one: one or more repeats of the zone).
    virtual QString depthRepeatProblem() { return QString(); }
    // Whether the slab holds its grains mirrored along the depth (an
    // interface stores depths counted from the far face): the crystal of a
    // defined cell is then built with c reversed, so that it has the grain's
    // handedness and not its mirror image's.
    virtual bool depthIsMirrored() const { return false; }
    // A slab point as the build placed it, before any turn of the slab (an
    // interface tilted in depth): the frame whose x runs over 0..width and
    // y over -height/2..height/2.
    virtual Vector3 unturnedSlabPoint(const Vector3& p) const { return p; }
    // Whether a slab point lies outside the slab's width or height by more
    // than the build's own tolerance (sites that near a face were placed).
    bool beyondSlabBorder(const Vector3& p) const;
    // Whether a slab point lies on the other grain's side of a straight cut
    // between grains, by more than the build's tolerance: the build placed
    // no atom of the grain there.
    virtual bool onOtherGrainsSide(const TCrystalObject* grain, const Vector3& p) const
    {
        (void)grain;
        (void)p;
        return false;
    }
    // Why an edge of a defined cell between two atoms is no translation of
    // the lattice of the cell's grain, naming the edge; empty when it is
    // one, exact then holding the translation as the lattice gives it (slab
    // frame). Without a lattice to hold it to, exact is the edge.
    QString cellEdgeProblem(char name, const Vector3& edge, Vector3* exact);
    // What the defined cell, or a cell of the same corners, holds of its
    // grain's lattice: every site inside it (faces at 0 taken, at 1 not),
    // each with the record standing on it. The atoms taken are those of the
    // records that are neither cut nor empty (hidden ones as told), at the
    // site's exact place unless moved from it, and records inside the cell
    // that stand on no site (atoms added or moved by hand).
    struct LatticeCellFill {
        int sites = 0;        // lattice sites inside the cell
        int missing = 0;      // of them, those no record stands on
        int beyondBorder = 0; // of the missing, outside the slab's width or height
        // Of the missing, inside it but where the other grain stands: beyond
        // the grain's atoms, or nearer an atom of the other grain than any
        // of its own (at an interface, the other grain took the place).
        int inOtherGrain = 0;
        std::vector<std::pair<int, Vector3>> taken; // display index, cell-fractional position
    };
    bool fillFromLattice(const Vector3& origin, const Vector3& edgeA, const Vector3& edgeB, const Vector3& edgeC,
                         bool includeHidden, LatticeCellFill& fill);
    // Why a cell whose lattice sites are not all in the slab would make a
    // crystal that lacks atoms; empty when none is missing.
    QString missingSitesProblem(const LatticeCellFill& fill) const;
    // The atoms of the records inside the defined cell, each site once
    // (the slab's two faces in depth are one): display index and cell
    // position; with layerOnly those of the layer from low to high, at cell
    // height 1/2.
    std::vector<std::pair<int, Vector3>> atomsInsideCell(bool layerOnly, float low, float high, bool includeHidden);
    // How filling the defined cell went.
    enum class CellFill { kFilled, kEmpty, kRefused };
    // The atoms of the complete defined cell into the cell's atom list
    // (fractional, state 0); the dialog parent is the window. kEmpty when
    // the cell holds none (after "Unit Cell contains no atoms"), kRefused
    // when a cell picked on atoms reaches beyond its grain (after the reason).
    CellFill collectCellAtoms();
    // The same without questions: all layers, hidden atoms as told; the
    // atoms of the cell's grain alone when it has one. A cell picked on
    // atoms is filled site by site from its grain's lattice (all layers),
    // one of free points (or of the current layer alone) with the atoms
    // inside it.
    CellFill gatherCellAtoms(bool layerOnly, float low, float high, bool includeHidden, bool quiet);
    // The crystal of the complete defined cell (its atoms collected first);
    // the cell stays defined. Null without a complete cell.
    TCrystal* definedCellCrystal();
    // The same, and the cell is used up.
    TCrystal* takeDefinedCellCrystal();
    // The save command of a defined cell: its crystal, named "Untitled",
    // saved where the user chooses, in the format the name's suffix asks
    // for (structureFileSaveTarget). The cell is kept until a file has been
    // written: a cancelled dialog, a refused name or a declined replace
    // leave it defined for another try.
    void saveDefinedCellCrystal();
    // The parent of the model's dialogs: the window, or none.
    QWidget* dialogParent() const;
    // The stack a defined cell's crystal is sliced into (slices normal to
    // its a-b plane): one height high, or the stack of several heights the
    // user chose when offered it; false after a message naming why the cell
    // makes none and what cell to define instead, or when the user declined
    // the taller stack.
    static bool definedCellStack(const TCrystal& made, SliceStack& stack);
    // The atoms of a defined cell's crystal at their places in its stack,
    // sorted by height, and the number of slices they suggest.
    static std::vector<AtomSite> cellAtomsByHeight(const TCrystal& made, const SliceStack& stack, int& suggested);
    // The slice files base0.at ... (sliceFilePath) of a defined cell's crystal in its stack
    // (every atom in one slice at most, dimmed ones too); reports the atoms
    // no slice took. Where some of them exist, asks first and writes none
    // when declined. True when the files were written.
    static bool writeCellSlices(const TCrystal& made, const SliceStack& stack, const QString& base, int sliceCount);
    // The base of slice files as the user chooses it ("Base File Name"),
    // without suffix; empty when cancelled.
    static QString askSliceBase();
    // The folder of the structure-file dialogs (home when none is kept).
    static QString structureFolder();
    // The whole text into the file; otherwise "Unable to save the file %s".
    static bool writeTextFile(const QString& path, const QByteArray& text);
    // An empty list of placements to fill, reused from build to build so
    // that a large slab is not paged in afresh each time (one per thread).
    static std::vector<SlabPlacement>& placementScratch();
    // The atoms of a build: slab atom e = placement e (a copy of its source
    // atom there, state 0); display records in depth order (stable, as the
    // depth sort would order them) and projected; the layers when they are
    // to be rebuilt; the screen-depth range. Records [0, staleCount) may
    // still hold an earlier build's atoms. The arrays grow when too small;
    // false when they cannot, or when the user cancels a step in its
    // progress window (the model is then empty).
    bool takePlacements(std::vector<SlabPlacement>& placements, const PlacementGroup* groups, int staleCount);
    // The measurement objects of the distance, angle and plane tools: made on
    // the first pick (on the picked record), given the later picks (step 2
    // or 3), and the plane's indices at the end.
    void startMeasurement(ObjectKind kind, const DisplayAtom* atom);
    void continueMeasurement(ObjectKind kind, const DisplayAtom* atom, int step);
    void finishPlaneMeasurement(const Vector3& plane, double spacing);
    // How a measuring tool marks a picked record as selected: the record
    // alone (the cross-section), or the record, its atom and its slab atom
    // (the interface, whose records stand for atoms of its grains).
    enum class PickMark { kRecord, kRecordAndAtoms };
    // One pick of a measuring tool: a copy of the picked record (or of the
    // new atom at a free point), where the click counts, and the record
    // itself, null for a free point.
    struct ToolPick {
        DisplayAtom atom;
        DoublePoint click;
        DisplayAtom* record = nullptr;
    };
    // The atom-info tool's press: the record under the point becomes the
    // only selected one and the current atom. A press on the selected record
    // deselects it instead and sets cleared (the caller clears the read-out).
    // Null on a miss and after clearing.
    DisplayAtom* atomInfoPick(const QPoint& point, PickMark mark, bool& cleared);
    // The next pick of the distance tool; the second writes the real and
    // projected distances.
    void distanceToolPick(const ToolPick& pick, PickMark mark);
    // The next pick of the angle tool; the third writes the angle at the
    // second, in space and projected.
    void angleToolPick(const ToolPick& pick, PickMark mark);
    // The next pick of the plane tool; true when it was the second, which
    // leaves the caller to work out the plane of the two.
    bool planeToolPick(DisplayAtom& record, const DoublePoint& click, PickMark mark);
    // A read-out formatted into 80 characters, as the tools always show them.
    static QString toolLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The atom's symbol and label suffix.
    static QByteArray atomLabel(const AtomSite& atom);
    // Screen position, depth and pixel radius of a record from its view
    // position; y flipped to the viewport height. Inline: it runs for every
    // record of a slab at each build and view change.
    void projectRecord(DisplayAtom& d, int height) const
    {
        const float ox = static_cast<float>(panX + viewCentre.x);
        const float oy = static_cast<float>(panY + viewCentre.y);
        d.screenX = static_cast<float>(d.viewX) * zoom + ox;
        d.screenY = height - (static_cast<float>(d.viewY) * zoom + oy);
        d.screenZ = static_cast<float>(d.viewZ) * zoom;
        d.pixelRadius = saturatingRound<int32_t>(zoom * radiusScale * static_cast<float>(d.atom.radius));
    }

private:
    // While a cell is being picked, a tool choice starts it over at once.
    void watchToolChoices(bool watch);
    int toolChoiceHandle = 0;
    // Pick step (1 to 3) of a measurement of the kind: the pick kept as that
    // step's atom and click, the measurement started or continued on the
    // record (on the kept copy for a free point), the record marked.
    void takeToolPick(ObjectKind kind, int step, const ToolPick& pick, PickMark mark);
    // The record's state set the way the mark asks.
    void setPickedState(DisplayAtom& d, int32_t state, PickMark mark);
    // A 2-D selection test on the record's view x and y.
    static bool inside2D(TSelection* selection, const DisplayAtom& d);
    void applyDimming(T3DSelection* selection, bool dimInside, bool dimOutside);
};

// Shell sort of atom records by ascending z (gap count / 2, halved each
// pass); equal heights keep their order within a pass.
void sortAtomsByZ(AtomSite* atoms, int count);
