#pragma once

// TCrystal: the crystal document. A lattice (a, b, c and three angles), a
// space group with its symmetry operators, the basis atoms and the unit-cell
// atoms generated from them, and the state of one view of it. This file
// holds the data model, the lattice metric (cached trigonometry, reciprocal
// cell, metric tensor, structure matrix), the conversions between direct,
// reciprocal and cartesian frames, the space group and the unit-cell fill.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"
#include "core/object.h"
#include "model/crystal/atom_site.h"
#include "model/crystal/crystal_object.h"
#include "model/crystal/linked_list.h"
#include "model/crystal/space_group.h"
#include "model/nano/coordination_shape.h"

class TPlane;
class TUnitCell;
class TRecipLattice;
class TCrossSection;
class TInterface;
class TaskProgress;

// The most unit cells a crystal shows at once (na x nb x nc).
inline constexpr int kMaxShownCells = 32767;

// One face of the shown block for the 2-D cell outline: its four corners in
// screen pixels before the y flip (x plus viewRect.left, y minus
// viewRect.top), the normal (corner1 - corner0) x (corner2 - corner1) in the
// same frame (z > 0: the face is turned towards the viewer) and the face
// centre in block fractional coordinates.
struct CellOutlineFace {
    double corners[4][3] = {};
    double normal[3] = {};
    double center[3] = {};
};

// The crystal's info record: the name line with the zone axis.
class TCrystalInfo : public TObjectInfo
{
public:
    TCrystalInfo();
    ~TCrystalInfo() override;
    // Writes text as one line to the log window.
    void print() override;
    // text = "Crystal <name> Zone = [u,v,w]".
    void describe(const char* crystalName, const Vector4& zoneAxis);

    char text[256] = {};
};

struct CrystalAtomsState;

class TCrystal : public TCrystalObject
{
public:
    // The default structure: a cubic cell of 4 angstroms, group 1, one copper
    // atom at the origin.
    TCrystal();
    ~TCrystal() override;
    TCrystal& operator=(const TCrystal&) = delete;

    // --- construction (crystal_construction.cpp) -------------------------------------------
    // The crystal of a structure file. The crystal takes the record over (it
    // must have been made with new) and with it the record's atom array; it
    // makes default bond rules when the basis has fewer than 100 atoms and
    // copies the record's microscope into gStructureFileMicroscope.
    explicit TCrystal(StructureFileRecord* record);
    // A deep copy: lattice, symmetry, atoms with their own polyhedra, bond
    // rules, polyhedron styles, plane and view; the copy owns everything.
    // Its unit-cell array holds the source's atoms and no spare room: it
    // costs in proportion to the atoms held, and a refill grows it.
    TCrystal(const TCrystal& other);
    // A P1 crystal whose orthogonal cell is the atoms' bounding box plus 2
    // angstroms on every side (positions cartesian). Takes the array over; it
    // must have been allocated with new AtomSite[count].
    TCrystal(AtomSite* atoms, int count);
    // A P1 crystal boxed around the shown atoms of a cross-section's or an
    // interface's slab, named "Crystal from <name>". When hidden atoms are
    // shown the user is asked whether to include them.
    explicit TCrystal(TCrossSection& section);
    explicit TCrystal(TInterface& interface);
    // A P1 crystal of the atoms inside a 3-D selection, its orthogonal cell
    // the extent of the selection's model volume: the shown atoms of a
    // crystal (positions cartesian), or the unit-cell atoms behind the shown
    // atoms of a cross-section or an interface (wrapped into the cell).
    TCrystal(const TCrystal& other, T3DSelection& selection);
    TCrystal(TCrossSection& section, T3DSelection& selection);
    TCrystal(TInterface& interface, T3DSelection& selection);
    // The crystal of a cell defined with the unit-cell tool: its atom list as
    // the P1 basis (repeated base-face atoms left out), its lengths and angles.
    explicit TCrystal(const TUnitCell& cell);
    TObject* clone() override;

    // --- lattice metric ---------------------------------------------------------------
    // Cached cosines and sines from the angles, the volume, the reciprocal
    // cell, the structure matrix and the metric tensor: everything that
    // follows from a, b, c and the angles.
    void updateLatticeMetric();
    // Cosines, sines (angles in radians) and volume only.
    void computeCellTrigonometry();
    // a b c sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma)
    // from the cached cosines.
    double cellVolumeFromCosines() const;
    void computeReciprocalLattice();
    void computeMetricTensor();
    void computeStructureMatrix();
    double directVectorLength(const Vector4& uvw) const;
    double reciprocalVectorLength(const Vector4& hkl) const;
    // Angle between the normals of two lattice planes, in degrees.
    double angleBetweenPlanes(const Vector4& h1, const Vector4& h2) const;
    // Replaces plane indices by the direction normal to the plane, scaled so
    // that its smallest non-zero component is +-1 (not rounded).
    void directionNormalToPlane(Vector4& hkl) const;
    // Extent of the shown block; also stored in blockWidth/blockHeight/blockDepthValue.
    void blockSize(float* x, float* y, float* z);
    void cellExtents(float* x, float* y, float* z) const;
    // Everything derived from the lattice after a structural change.
    void rebuildLattice();

    // --- frames ---------------------------------------------------------------------------
    // Cartesian reciprocal vector h a* + k b* + l c* (1/angstrom, no 2 pi).
    void reciprocalToCartesian(const Vector4& hkl, Vector4& out) const;
    // Direct-lattice components of the vector with reciprocal components hkl.
    void reciprocalToDirect(const Vector4& hkl, Vector4& out) const;
    // Reciprocal components of the direction uvw.
    void directToReciprocal(const Vector4& uvw, Vector4& out) const;
    double reciprocalDotProduct(const Vector4& g1, const Vector4& g2) const;
    // True when the angle between planes q1, q2 of other and the angle
    // between p1, p2 of this crystal differ by less than 0.1 degree.
    bool planeAngleMatches(const Vector4& p1, const Vector4& p2, TCrystal& other, const Vector4& q1,
                           const Vector4& q2) const;
    // The lowest-order plane (hkl) of the zone; always true.
    bool shortestPerpendicularLatticeVector(const Vector4& zone, Vector4& out) const;
    // (diffraction/brillouin_zone.cpp) The first Brillouin zone: the Wigner-Seitz cell of the reciprocal
    // lattice of the crystal's Bravais lattice (centring read from the operators), one face per bounding
    // bisecting plane, corners scaled by the cell volume; strong reflections and faces listed to the log
    // window. A new shape owned by the caller, or null for a degenerate cell. Makes the crystal's own
    // reciprocal lattice when it has none.
    TShape* createBrillouinZone();

    // Fractional <-> cartesian through the structure matrix (TCrystalObject overrides).
    Vector3 fractionalToCartesian(const Vector3& p) override;
    void fractionalToCartesianInPlace(Vector4& v) override;
    Vector3 cartesianToFractional(const Vector3& p) override;
    void cartesianToFractionalInPlace(Vector4& v) override;

    // --- space group and unit cell ------------------------------------------------------
    // Stores the group and setting, reads the group's operators, refills the
    // unit cell, shows one cell and resets the orientation.
    void setSpaceGroup(int16_t groupNumber, bool alternateSetting);
    // Replaces the operators by the expansion of the group's table line
    // (uses useAlternateSetting; spaceGroupNumber is not changed).
    void readSpaceGroup(int16_t groupNumber);
    // Replaces the operators by texts read from a file or typed in. Refuses
    // (with a message, operators unchanged) more than 200 operators, none, or
    // a text that parseSymmetryOperator cannot read. The unit cell is not refilled.
    bool setSymmetryOperators(const char* const* texts, int count);
    // Rebuilds cellAtoms and unitCellAtomCount from the basis and the
    // operators and recomputes minimumAtomDistance.
    void fillUnitCell();
    // A place where basis atoms of one element written at one place (within
    // 0.01 angstrom) fill more than a whole site together: the basis atoms,
    // the one drawn first, with the occupancy each brings (the first's as
    // its images hold it) and their sum; the atom there is given at most 1.
    // Left by the last fillUnitCell, for a reader to tell.
    struct OverfilledPlace {
        std::vector<int> basisAtoms;
        std::vector<double> occupancies;
        double occupancy = 0.0;
    };
    std::vector<OverfilledPlace> overfilledPlaces;
    // A place where atoms kept as written fill more than a whole site
    // together (beyond the rounding of written occupancies): rows of
    // different elements within 0.1 angstrom of each other along each axis. The
    // basis atoms there, in the order met, and their summed occupancy.
    // Left by the last fillUnitCell, for a reader to tell.
    struct CrowdedPlace {
        std::vector<int> basisAtoms;
        double occupancy = 0.0;
    };
    std::vector<CrowdedPlace> crowdedPlaces;
    // A basis atom whose images under the operators, drawn as one cell
    // atom, were read in a way the file does not make plain: as separate
    // positions though some of them lie within the file's uncertainty of
    // each other (apartWithinUncertainty), or as fewer positions than the
    // file's positions give because those would fill more than a whole
    // site (points < plainPoints). Points are the distinct positions the
    // images are read as (the cell atom holds the basis atom's occupancy
    // times points); fewestPoints those of the coarsest reading (the atom
    // on the symmetry element that relates its images); spread the
    // farthest two images apart, in angstroms. One per basis atom, left by
    // the last fillUnitCell, for a reader to tell.
    struct ImagesReading {
        int basisAtom = -1;
        int points = 1;
        int plainPoints = 1;
        int fewestPoints = 1;
        bool apartWithinUncertainty = false;
        double spread = 0.0;
    };
    std::vector<ImagesReading> imagesReadings;
    // False when the basis atom may not be placed: its place (within 0.01
    // angstrom along each axis) already holds a unit-cell atom of the same
    // element among the first cellCount.
    bool checkSiteOccupancy(int basisIndex, int cellCount);
    // True when one of the first count atoms is an image of the same basis
    // atom within 0.1 angstrom along each axis, or an atom of its element
    // within 0.01 angstrom (across the cell edge).
    bool isDuplicateCellAtom(const AtomSite* atoms, int basisIndex, double x, double y, double z, int count) const;
    // basisAtomCount x 200, or x 2 for one operator and more than 1000 basis atoms.
    int32_t unitCellCapacityRule() const;
    // Makes cellAtoms hold at least count records (existing records are not kept).
    void reserveUnitCellAtoms(int64_t count);
    // After the basis or the operators changed: a fresh unit-cell array of
    // unitCellCapacityRule() records; with no basis atom the old one stays.
    void resizeUnitCellStorage();

    // --- basis order and atom types -------------------------------------------------------
    void sortBasisByAtomicNumber();
    void sortBasisByType();
    // Numbers the (symbol, B) types of the basis and rebuilds the element list.
    void buildAtomTypes();

    // --- shown block and display list (crystal_display_list.cpp) --------------------------
    // Reallocates the display list for na x nb x nc cells plus the boundary
    // images; does not fill it. Refuses (with a message, keeping the previous
    // block and list) a block of more than kMaxShownCells cells or a list
    // that cannot be allocated.
    bool setNumberOfUnitCells(int16_t na, int16_t nb, int16_t nc);
    // One record per unit-cell atom and cell of the block, plus the images
    // that close the block's far faces, projected and sorted back to front;
    // the plane polygon (when shown) and the cell faces are rebuilt too.
    virtual void buildDisplayList();
    // The same, reporting to the progress (null: none) and throwing
    // UnitCellFillCancelled when the user cancels.
    void buildDisplayList(TaskProgress* progress);
    void addDisplayAtom(double x, double y, double z, double perspective, double zoomFactor, int cellAtomIndex,
                        double radius);
    // View and screen positions of every record from its block position
    // (no rebuild), the cell faces, the depth range and the depth order.
    void projectDisplayList();
    // Screen positions and pixel radii from the stored view positions, then a repaint.
    void updateScreenPositions();
    void buildCellFaces();
    void sortCellFaces();
    // The polygon where the (hkl) plane through the block centre cuts the
    // block; the Up and Down keys move it 0.1 angstrom along its normal.
    void buildPlanePolygon();
    void movePlaneUp();
    void movePlaneDown();

    // --- view (crystal_view.cpp) -----------------------------------------------------------
    // viewMatrix := transpose(structureMatrix x orientationMatrix); callers
    // centre the block afterwards (the translation column is replaced).
    void updateViewMatrix();
    void centerInView();
    // Zoom so that the block's projected box plus 2 angstroms fills
    // fitFactor of the view (times the object scale), then centre.
    void zoomToFit();
    void scaleBy(double factor) override;
    void moveBy(short dx, short dy) override;
    void panBy(float dx, float dy);
    // Pan offsets are pixels in 2-D mode and model units in OpenGL mode.
    void setOpenGLMode(bool on);
    void fitToWindow() override;
    void setViewRect(const QRect& r);
    void resetViewToRect(const QRect& r);
    void setWindow(TObjectOwner* newWindow) override;
    // orientationMatrix := orientationMatrix x R (angle in radians); the view
    // matrix is not recomputed.
    void applyAxisRotation(const Vector4& axis, float angle);
    void applyCoordinateAxisRotation(int axis, float angle);
    // m := m x R_axis(angle) for axis 0, 1 or 2.
    static void rotateMatrixAboutCoordinateAxis(Matrix4& m, int axis, float angle);
    void rotateAboutAxis(const Vector4& axis, double degrees) override;
    void rotateAboutCoordinateAxis(double degrees, int axis) override;
    void rotateByDrag(int dx, int dy, bool shift) override;
    void rotateByMouse(QMouseEvent* event) override;
    // Orients the crystal so that [uvw] points at the viewer and a lies along
    // screen x, then zooms to fit. zoneAxis is not changed.
    void setZoneAxis(const Vector4& uvw);
    // Stores [uvw] as the zone and start zone, clears the rotation angles,
    // orients and rebuilds the list.
    void showZoneAxis(const Vector4& uvw);
    // The fractional direction pointing at the viewer, as whole indices of at most 20.
    void currentZoneAxis(Vector4& out);
    // Turns the view onto the nearest low-index zone axis.
    void snapToNearestZoneAxis();
    void showInfo(const char* text);
    // The info text after a rotation: the projections of a, b and c on the viewing direction.
    void showRotationReadout();
    void fractionalToViewInPlace(Vector4& v) override;
    void viewToFractionalInPlace(Vector4& v) override;
    void cartesianToScreenInPlace(Vector4& v) override;
    void screenToCartesianInPlace(Vector4& v) override;
    Vector3 cartesianToScreenPoint(const Vector3& c);
    Vector3 screenToCartesianPoint(const Vector3& s);
    DoublePoint fractionalToScreenPoint(const Vector3& f);

    // Passes basis radius, colour and state on to the unit-cell and display atoms.
    void refreshAtomProperties() override;
    bool isOwnedByList() override;

    // --- tools, events and 3-D selections (crystal_tools.cpp) -----------------------------
    // The nearest shown atom under the point (states 5 and 6 never hit): its
    // display index, or -1. On a hit the point is snapped to the atom. In
    // OpenGL mode the point is a pixel of the OpenGL view.
    int findAtomIndexAt(QPoint& point);
    // The same, with a copy of the record in out.
    bool findAtomAt(QPoint& point, DisplayAtom& out);
    bool contains(const QPoint& point) override;
    // The unit-cell tool's pick. Snapping: the atom of the current layer
    // under the point (cut atoms skipped), its view position in model, its
    // copy in out, its index as the result, -1 for a miss. Without snapping:
    // the free point at depth 0 in view angstroms and a default copper atom
    // there; the result is 1.
    int pickAtomOrPoint(QPoint& point, Vector3& model, DisplayAtom& out, bool snapToAtom);
    // The question-mark tool; with openDialog the atom-info dialog.
    void showAtomInfo(const QPoint& point, bool openDialog) override;
    void measureDistance(const QPoint& point, bool alt) override;
    void measureAngle(const QPoint& point, bool alt) override;
    // The connector tool; with chain every click adds the next segment.
    void connectAtoms(const QPoint& point, bool chain) override;
    // Applies the colour to the display record at index: with sameKind to
    // every fully shown record of the same atomic number and state instead
    // (and, with sameType, of the same atom type). Each record's unit-cell
    // atom and its basis atom take the colour too.
    void applyPickedColor(int index, const ColorRGB& color, bool sameKind, bool sameType = false);

    bool mousePress(QMouseEvent* event, int tool) override;
    bool mouseDoubleClick(QMouseEvent* event, int tool) override;
    bool contextMenu(QContextMenuEvent* event) override;
    bool keyPress(QKeyEvent* event, bool shift) override;

    // Each walks every display record and tests its cartesian position.
    // Cut: records inside (or outside) become removed (state 6) and their
    // atoms' occupancies negative; the atoms cut go to the crystal window's
    // cut-atom list.
    void cutAtomsIn3DSelection(T3DSelection* selection, bool inside);
    // Every fully shown record inside the selection (all with null) is selected.
    void selectAtomsIn3DSelection(T3DSelection* selection);
    void clearAtomSelection();
    void resetAtomOpacity();
    // Opacity 10 dims, 0 hides, 1 shows; the other side follows the drawing
    // area's flags.
    void dimAtomsInside3DSelection(T3DSelection* selection, bool on);
    void dimAtomsOutside3DSelection(T3DSelection* selection, bool on);
    void drawAtomsInside3DSelection(T3DSelection* selection, bool on);
    void drawAtomsOutside3DSelection(T3DSelection* selection, bool on);
    // The tag-group dialog; on OK the fully shown atoms inside the selection
    // (all with null) get the group number as their label suffix.
    void createTagGroup(T3DSelection* selection);

    // --- edits, bonds and polyhedra, randomizing, 2-D drawing ---------------------------------
    // (crystal_edits.cpp) The shown block, with the atoms edited in the view,
    // becomes a P1 cell; atoms on the block's far faces are left out as images.
    void makeShownAtomsUnitCell();
    // New cell lengths fa a, fb b, fc c around the same atoms (P1, centre fixed).
    void scaleUnitCellVolume(float fa, float fb, float fc);
    // The atoms the cell would hold after scaleUnitCellVolume(fa, fb, fc).
    int64_t atomsKeptByScaling(float fa, float fb, float fc) const;
    // The na x nb x nc supercell as a P1 cell. False, with nothing changed,
    // for a count below 1 or a supercell that does not fit in memory.
    bool extendCrystal(int16_t na, int16_t nb, int16_t nc);
    // Takes over cell, basis and symmetry of other (basis arrays of different
    // length are exchanged, so other then holds the old basis).
    void assignStructure(TCrystal& other);
    // The unit-cell tool: origin, end of a, end of b; the third click makes
    // the crystal of the defined cell.
    void defineUnitCell(const QPoint& point, bool alt, bool shift) override;
    void crystalFromDefinedUnitCell();
    // The crystal's atoms inside the defined cell, taken from the lattice
    // (the cell may reach beyond the block on show); each one found is
    // written to out (when given) with its fractional position in the cell.
    // Returns the count.
    int collectAtomsInDefinedCell(AtomSite* out);
    // The repeat [u v w] of the cell's lattice along the viewing direction
    // (whole indices up to 20) in view angstroms; false when the view is
    // along no zone axis.
    bool viewRepeat(Vector3& repeat);
    // How many unit-cell atoms a fractional shift moves onto an atom of
    // their element (within 0.1 angstrom, modulo the lattice).
    int cellAtomsShiftedOntoAtoms(const Vector3& shift) const;
    // The unit-cell atoms with their images on the far faces, centred on
    // the cell centre in cartesian angstroms, for the 3-D surface views.
    void buildBoundaryAtoms();
    void freeBoundaryAtoms();

    // (crystal_bonds.cpp) Default rules, made once per crystal.
    void createDefaultBondRules() override;
    // Ascending by maximum distance, with the nearest shell of every element enabled.
    void sortBondRules() override;
    // Tetrahedra and octahedra around the unit-cell and display atoms.
    void buildCoordinationPolyhedra();
    void addPolyhedronStyle(const TCoordinationShape& shape);
    // Colour, opacity and visibility of every polyhedron from the style list.
    void updatePolyhedraStyles();

    // (crystal_randomize.cpp) Every basis atom moved by the amplitude (angstroms).
    void randomizeAtomPositions(const float* amplitude, bool keepUnitCell);
    // What moving the atoms changes, to be put back (Undo of a
    // randomization): the cell and its symmetry, the basis, the unit-cell
    // atoms, the shown block with every record's state, and the view of it.
    // (crystal_atoms_state.h holds its record.)
    std::unique_ptr<CrystalAtomsState> saveAtomsState() const;
    void restoreAtomsState(const CrystalAtomsState& state);
    // Whether the crystal's atoms (basis, unit cell, shown block) are still
    // those of the state, record for record.
    bool atomsMatch(const CrystalAtomsState& state) const;
    void randomizeAtomsIn3DSelection(const RandomizeSettings* settings, T3DSelection* selection) override;
    void randomizeAtomsInSelection(const RandomizeSettings* settings, TSelection* selection) override;

    // (crystal_drawing.cpp) The crystal's 2-D paint: lattice, shapes,
    // annotations and the zone label.
    void draw(QPainter* painter) override;
    // Cell faces, atoms (in two passes around a shown plane), plane and axes.
    void drawCrystal(QPainter* painter);
    void drawBackCellFaces(QPainter* painter);
    void drawFrontCellFaces(QPainter* painter);
    void drawCellFace(QPainter* painter, const CellOutlineFace& face);
    void drawAxes(QPainter* painter);
    void drawPlane(QPainter* painter);
    void drawShapes(QPainter* painter) override;
    void drawZoneLabel(QPainter* painter);
    // Coefficients (p, q, r) of p x + q y + r z = 1 through the first three
    // plane corners in screen coordinates, written by the plane drawing.
    Vector3 screenPlane;

    // (gl3d/crystal_gl.cpp) The OpenGL drawing, with the widget's context
    // current. The widget is needed for texts; without one they are left out.
    // The two overrides hand the frame to the installed views, which draw
    // it with drawGL(nullptr) and drawBallAndStickBondsGL.
    void drawGL() override;
    void drawGL(QWidget* glWidget);
    void drawAtomsGL(QWidget* glWidget);
    void drawBondsGL() override;
    void drawBallAndStickBondsGL();
    void drawWireframeGL();
    void drawPlaneGL();
    void drawCellOutlineGL();
    void drawOriginAxesGL(QWidget* glWidget);
    void drawZoneAxisLabelGL(QWidget* glWidget);
    // Screen pixels per angstrom of the OpenGL view, and the view point at
    // its centre (middle of the shown block less the pan), both rewritten
    // at every OpenGL frame that draws atoms.
    float pixelsPerAngstrom = 0.0f;
    Vector3 glViewCenter;

    // --- data, in declaration order ---------------------------------------------------------
    TLinkedList<TCoordinationShape> polyhedronStyles;
    AtomSite* boundaryAtoms = nullptr; // owned
    int32_t boundaryAtomCount = 0;
    float largestAtomDiameter = 0.0f;
    TPlane* plane = nullptr; // owned
    Vector4 planeIndices{1.0, 0.0, 0.0, 0.0};
    bool showPlane = false;
    bool hideAtomsInside = false;
    bool hideAtomsOutside = false;
    int16_t planeVertexCount = 0;
    Vector4 planeVertices[12];
    float planeOffset = 0.0f;
    float planeOpacity = 0.6f;
    ColorRGB planeColor{0, 0, 65535};
    int16_t numCellsA = 1, numCellsB = 1, numCellsC = 1;
    bool hasSelectedAtoms = false;
    Vector4 startZoneAxis{0.0, 0.0, 1.0, 0.0};
    bool atomsEdited = false;
    double a = 4.0, b = 4.0, c = 4.0;          // angstroms
    double alpha = 0.0, beta = 0.0, gamma = 0.0; // radians (90 degrees by default)
    // a, b, c, alpha, beta and gamma as the crystal's file gave them (angles
    // in radians) and the standard uncertainty it gave each, packed; a value
    // that has changed since (cellValueUncertainty) has none.
    double cellAsRead[6] = {};
    uint16_t cellUncertainty[6] = {};
    // The uncertainty of cell value k (a, b, c, alpha, beta, gamma) while it
    // is the value read; 0 for none.
    uint16_t cellValueUncertainty(int k) const;
    double volume = 64.0;
    double cosAlpha = 0.0, cosBeta = 0.0, cosGamma = 0.0;
    double sinAlpha = 1.0, sinBeta = 1.0, sinGamma = 1.0;
    double aStar = 0.25, bStar = 0.25, cStar = 0.25;
    double alphaStar = 0.0, betaStar = 0.0, gammaStar = 0.0; // radians
    double sinAlphaStar = 1.0, cosAlphaStar = 0.0, cosBetaStar = 0.0, sinBetaStar = 1.0,
           cosGammaStar = 0.0, sinGammaStar = 1.0;
    double reciprocalVolume = 1.0 / 64.0;
    Vector4 zoneAxis{0.0, 0.0, 1.0, 0.0};
    bool drawOrigin = false;
    bool drawZoneAxis = true;
    bool useOpenGL = false;
    CellOutlineFace* cellOutlineFaces = nullptr; // six records, owned
    bool polyhedraShown = false;
    bool unitCellDefined = false;
    TUnitCell* definedUnitCell = nullptr; // owned
    int32_t unitCellToolStep = 0;
    // Records allocated in cellAtoms, at least unitCellAtomCount; a fill
    // grows the array when its candidates need more.
    int32_t unitCellCapacity = 0;
    int16_t spaceGroupNumber = 1;
    bool useAlternateSetting = false;
    bool hexagonalAxes = false;
    bool hasAlternateSetting = false;
    bool centrosymmetric = false;
    bool modified = true;
    TRecipLattice* reciprocalLattice = nullptr; // owned
    int32_t boundaryImageCount = 0;
    int32_t nextGroupNumber = 1;
    float fitFactor = 0.85f;
    int32_t basisAtomCount = 0;
    int32_t unitCellAtomCount = 0;
    int16_t symmetryOperatorCount = 1;
    char symmetryOperatorText[kMaxSymmetryOperators][kSymmetryOperatorTextSize] = {};
    AtomSite* basisAtoms = nullptr;       // basisAtomCount records, owned
    Matrix4* symmetryMatrices = nullptr;  // kMaxSymmetryOperators records, owned
    Matrix4 structureMatrix;
    Matrix4 metricTensor;
    // Perspective distance of the display-list build (0: orthographic).
    float perspectiveDistance = 0.0f;
    // Records allocated in displayAtoms.
    int32_t displayCapacity = 0;

protected:
    // Building blocks of the constructors. The tag constructor does only the
    // common start (defaults of a new crystal, no atoms, no arrays).
    struct CommonStart {};
    explicit TCrystal(CommonStart);
    // Makes the atoms the P1 basis of an orthogonal box: a, b, c = lengths,
    // angles 90 degrees (stored in degrees until finishConstruction), block
    // size = lengths, fractional positions (p - minimum) / lengths, wrapped
    // into [0, 1) when asked.
    void placeBoxAtoms(const std::vector<AtomSite>& atoms, const Vector3& minimum, const Vector3& lengths,
                       bool wrap);
    // The basis of a cell defined with the unit-cell tool: the cell's atom
    // list (fractional positions) after leaving out repeated atoms of the
    // base face (their occupancy becomes 0 in the given list) and atoms of
    // no occupancy, in state 0; the cell's lengths and angles (degrees). The
    // constructor from a defined cell follows it with
    // finishConstruction(true, false) and, for fewer than 100 basis atoms,
    // createDefaultBondRules().
    void placeUnitCellAtoms(AtomSite* atoms, int count, const double lengths[3], const double anglesInDegrees[3]);
    // The tail every constructor but the copy runs: the single operator
    // x,y,z, basis order and types, unit cell, lattice, display list, info.
    // Angles are expected in degrees; orthogonal cells take cosines 0 and
    // the volume a b c, others the cosines of their angles.
    void finishConstruction(bool sortBasis, bool orthogonal);
    // From the cell's trigonometry on: structure matrix, unit cell, lattice,
    // outline faces, view, display list and info; the modified flag as asked.
    void buildCellAndView(bool markModified);

private:
    void turnAboutViewAxes(int dx, int dy);
    // The bond cylinders of the display atoms under the bond rules, in ball
    // and stick or wire-frame style (see bondCylinders).
    void drawBondCylindersGL(bool wireframe);
    bool placePlaneAtOffset(float offset);
    // Moves the (hkl) plane 0.1 angstrom along its normal (sign -1 towards
    // the block origin); it stays where it was when it cannot move.
    void stepPlane(int sign);
    void copyBondRulesFrom(const TCrystalObject& source);
    void warnAboutOccupancy(double x, double y, double z, double occupancy);
};

// Shell sort of n keys ascending (gap n / 2, halved each pass; an element
// moves back while its key is smaller than the key one gap before), each
// vector moved with its key. Equal keys are not exchanged.
void shellSortVectors(Vector4* vectors, float* keys, int n);

// value - wholeCells (a whole number of cells) with the decimals value is
// written with: a coordinate typed as 1.2 in the next cell is 0.2 in the
// unit cell, not 0.19999999999999996.
double shiftedKeepingDecimals(double value, double wholeCells);
