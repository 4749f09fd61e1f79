#pragma once

// TRecipLattice: the kinematical diffraction pattern of one crystal. It holds
// a table of every reflection (h, k, l) up to a largest |g| with its
// structure factor as the Fourier coefficient |V_g| of the crystal potential
// (volts; in a large cell's table only for the reflections its drawing
// reaches, see PatternReach), the orientation of the crystal with respect to the beam, the
// camera length (pixels per 1/angstrom), the electron wavelength and the
// options and colours of the drawing. One class serves selected-area spot
// patterns, powder ring patterns and kinematical convergent-beam patterns.
//
// Units: g and excitation errors in 1/angstrom, wavelength and thickness in
// angstrom, voltage in kV, |V_g| in volts. Reciprocal vectors reach the view
// frame by D = O x G*, O = transpose(S x R): x right, y up, z towards the
// viewer; screen = centre + cameraLength x (x, -y).
//
// The structure factors are computed on the GUI thread. A recomputation runs
// the event loop now and then, so anything may happen meanwhile (even the
// deletion of the lattice); it works on a snapshot of the atoms into a table
// of its own and installs it at the end. While it runs, painting shows no
// pattern and new computations, copies and the options dialogs are refused.

#include <QPoint>
#include <QString>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"
#include "core/large_buffer.h"
#include "core/object.h"
#include "model/diffraction/scattering_factor_table.h"

class QPainter;
class TCrystal;
class TMicroscope;
struct TiltFrame;
enum class PatternHost;

enum DiffractionPatternKind : int32_t {
    kSADPattern = 0,
    kRingPattern = 1,
    kKinematicalCBEDPattern = 2,
};

// One (h, k, l) entry of a lattice's table. The drawing fields (drawn, x, y,
// radius, intensity, labelled) are written by the last painting. Packed:
// tables hold up to kMaxReflectionEntries of them.
struct Reflection {
    float radius = 0.0f;    // pixels
    float gLength = 0.0f;   // |g|, 1/angstrom; set only inside the largest g
    float gSquared = 0.0f;  // 1/angstrom^2
    float potential = 0.0f; // |V_g| in volts; 0 outside the largest g
    float intensity = 0.0f; // strength used for grey shading
    int16_t x = 0, y = 0;   // screen position of the spot, disc or ring centre
    int16_t h = 0, k = 0, l = 0;
    bool drawn = false;
    bool labelled = false;
};
static_assert(sizeof(Reflection) == 32, "tables hold millions of entries");

// Storage of a reflection table: a new table's entries are left raw by
// resize and initialised by the threads that compute them, so that a table
// of millions of entries is neither cleared nor first touched by one thread
// before its computation (and its progress) can start.
using ReflectionTable = std::vector<Reflection, LargeBufferAllocator<Reflection>>;

// The potential of an entry of a pattern window's table whose structure
// factor has not been computed: such a table holds them only for the
// reflections its drawing can show (see PatternReach) and computes the
// others when a new orientation or option reaches them. Every test of a
// drawable potential (potential > minimum, with a positive minimum) leaves
// these entries out.
inline constexpr float kPotentialNotComputed = -1.0f;

// The reflections a pattern's drawing can reach at one orientation and set of
// options: the origin, the zero layers of the stored zone axis and of the
// beam, and within the largest g those near enough to the Ewald sphere to
// draw a spot, a Kikuchi line or a HOLZ line. A large cell's table computes
// no others: off the sphere they would never be drawn. (A reader of other
// reflections, such as the Brillouin zone's strong reflections around the
// origin, asks for them with a reach of its own.)
struct PatternReach {
    Matrix4 projection;  // reciprocal indices to the view frame (spots, Kikuchi lines)
    Matrix4 holzProjection; // the same for HOLZ lines (the lattice's own orientation)
    Vector4 zone, beam;
    DiffractionPatternKind kind = kSADPattern;
    bool zeroLayers = true; // the zero layers of zone and beam
    bool zeroOrderOnly = false, kikuchiLines = false, kikuchiOffZeroLayer = false, holzLines = false;
    int32_t box = 0; // with box > 0 also every reflection with |h|, |k|, |l| <= box
    float gMax2 = 0.0f, maxExcitationError = 0.0f, wavelength = 0.0f;
    float discRadius2 = 0.0f, tiltX = 0.0f, tiltY = 0.0f, beamK = 0.0f;

    bool wants(int h, int k, int l, float gSquared) const;
    bool operator==(const PatternReach& other) const;
};

// One drawn Kikuchi or HOLZ line: indices and screen end points.
struct PatternLine {
    double h = 0.0, k = 0.0, l = 0.0, w = 0.0;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// The most entries a reflection table may have; a larger request lowers the
// largest g vector until the table fits.
inline constexpr int64_t kMaxReflectionEntries = 16'000'000;
// The largest g vector a table is built for (1/angstrom).
inline constexpr float kMaxGVectorLimit = 8.0f;
// The unit of g as every text of a pattern writes it, as the dialogs do
// (UTF-8).
inline constexpr char kInverseAngstrom[] = "\u00c5\u207b\u00b9";
// Entries times unit-cell atoms beyond which a table built without a
// pattern window shows a progress window with Cancel (about a second).
inline constexpr double kLongTableTerms = 2.0e9;
// Entries times unit-cell atoms beyond which a table of spots or discs
// computes only the reflections its drawing reaches (a few
// hundredths of a second on one core): below it every entry is computed.
inline constexpr double kReachedTableTerms = 2.0e7;

// How a table's structure factors are summed: atom by atom for every
// reflection, or for a whole table of a large cell from the atoms spread on
// a grid and Fourier transformed (see structure_factor_grid.h; the same
// values to about 1e-4). Automatic takes the one with fewer operations.
enum class StructureFactorMethod { Automatic, DirectSum, Gridded };

class TRecipLattice : public TObject
{
public:
    // The crystal's own lattice (the crystal is not owned).
    TRecipLattice(TCrystal* crystal, DiffractionPatternKind kind);
    // A pattern-window lattice; with ownsCrystal the lattice deletes the
    // crystal and first resets the crystal's orientation to the identity.
    // Without buildTable there is no table until buildReflectionTable (a new
    // pattern's options dialog comes first: its largest g sets the table).
    TRecipLattice(TCrystal* crystal, DiffractionPatternKind kind, bool ownsCrystal, bool buildTable = true);
    // A deep copy that owns a copy of the other's crystal (see clone).
    TRecipLattice(const TRecipLattice& other);
    TRecipLattice& operator=(const TRecipLattice&) = delete;
    ~TRecipLattice() override;

    // --- TObject operations ---------------------------------------------------------------
    // Paints the spots, rings or discs with their labels, the zone caption
    // and the selection marker, and records where every reflection went
    // (recip_lattice_draw.cpp). Nothing while there is no complete table.
    void draw(QPainter* painter) override;
    // Interaction (recip_lattice_interaction.cpp).
    void moveBy(short dx, short dy) override;
    void rotateAboutCoordinateAxis(double degrees, int axis) override;
    void rotateByDrag(int dx, int dy, bool shift) override;
    // The centre marker or a drawn reflection.
    bool contains(const QPoint& point) override;
    // Pointer and hand: the centre marker starts a centre drag; pointer and
    // question mark pick the reflection under the press and report it.
    bool mousePress(QMouseEvent* event, int tool) override;
    // With the rotate tool: beam onto the nearest zone axis.
    bool mouseDoubleClick(QMouseEvent* event, int tool) override;
    // Drags the centre, or sets the camera length (or the spot size or disc
    // radius) from the picked reflection's distance.
    bool mouseMove(QMouseEvent* event, int tool) override;
    // Ends a centre drag; a click selects the Kikuchi and HOLZ lines under it.
    bool mouseRelease(QMouseEvent* event, int tool) override;
    bool contextMenu(QContextMenuEvent* event) override;
    bool keyPress(QKeyEvent* event, bool shift) override;
    // Zooms the camera length and the scale by 1.2^(delta/240) unless locked.
    void wheel(QWheelEvent* event) override;
    // Stores the window (the drawing area stays) and takes its rectangle as the bounds.
    void setWindow(TObjectOwner* owner) override;
    // The lattice's own scale, whatever its window or drawing area.
    double viewScale() override;
    // Camera length and scale together, unless the camera length is locked.
    void scaleBy(double factor) override;
    bool isImageLike() override;
    // The options dialog of the pattern's kind, then a repaint.
    void editProperties() override;
    // A copy (null while the table is being computed); the caller owns it.
    TObject* clone() override;

    // --- reflection table (recip_lattice.cpp) -------------------------------------------------
    // hMax, kMax, lMax from maxGVector (clamped to [0, 8] and lowered when
    // the table would exceed kMaxReflectionEntries), the scattering factors
    // and the structure factors. Without pump the event loop is not run.
    // Returns false when the lattice was deleted meanwhile (touch nothing then).
    // A long table built without a window shows a progress window; when it is
    // cancelled the table stays as it was (none for a new lattice: hasTable).
    bool buildReflectionTable(bool pump = true);
    // Fills scatteringFactors from the compiled-in table for the crystal's types.
    void readScatteringFactors();
    // Rebuilds the table for the current maxGVector. Refused (returning
    // true, nothing changed) while a computation runs or while the table of
    // a new lattice waits for its command. Returns false when
    // the lattice was deleted during the computation: the caller must not
    // touch it then.
    bool recomputeReflections();
    // The entry of (h, k, l), which must lie inside the table's ranges.
    Reflection* reflectionAt(int h, int k, int l);
    // The entry of (h, k, l), or null outside the table.
    Reflection* findReflection(int h, int k, int l);
    bool hasTable() const { return !reflections.empty() && !computing; }
    // A cell of finite, positive volume (an unusable one has no potentials).
    bool cellIsUsable() const;
    // Whether the table computes only what the drawing reaches: a table of
    // spots or discs (a powder pattern needs every reflection) whose every
    // entry would take long (kReachedTableTerms).
    bool limitsTable() const { return limitedTable; }
    // What the drawing reaches now.
    PatternReach currentReach();
    // Computes the structure factors of the entries the reach wants that
    // have none yet, on the pool's threads without running the event loop
    // (the drawing calls it; it is quick for the small turns of a drag).
    void coverReach(const PatternReach& reach);
    bool isComputing() const { return computing; }
    // The largest potential of the table's reflections other than (000)
    // within the largest g (of those computed); -1 when there is none.
    float largestReflectionPotential() const;
    // When the minimum structure factor removes every reflection within the
    // largest g (there are some), leaving the central beam alone: a sentence
    // that says so, naming the minimum and the largest potential found; else
    // empty.
    QString emptyPatternText() const;
    int64_t entryCount() const { return static_cast<int64_t>(reflections.size()); }
    // Extents of a table for a largest g (all 0 for an unusable cell).
    void extentsFor(float gMax, int32_t& h, int32_t& k, int32_t& l) const;

    // Voltage and wavelength of the microscope; for ring and CBED patterns
    // also spotSizeFactor = the beam divergence in milliradians.
    void setMicroscope(const TMicroscope& microscope);
    // The wavelength (angstrom) of a voltage in kV, in the microscope's steps.
    static float wavelengthOfVoltage(float kV);

    // --- picking and reports (recip_lattice_interaction.cpp) --------------------------------------
    // The drawn reflection under the point (first in scan order), or null.
    Reflection* findReflectionAt(const QPoint& point);
    // The ruler tool's report of the reflection under the point.
    void showReflectionInfo(const QPoint& point);
    // The angle tool: two reflections in turn, then the pair's report.
    void measureReflectionPair(const QPoint& point);
    // The settings dialog of a crystal's own lattice, then a repaint.
    void editReciprocalLatticeSettings();

    // --- drawing (recip_lattice_draw.cpp, recip_lattice_lines.cpp) ------------------------------
    // The zone caption at (10, 40) and its text.
    void paintZoneCaption(QPainter* painter);
    QString zoneCaptionText();
    // D = M x G*: reciprocal indices to the view frame, with M chosen by the
    // window the lattice is drawn in.
    void drawingProjection(Matrix4& d);
    // Kikuchi lines of the reflections near the Ewald sphere (rebuilds kikuchiLines).
    void paintKikuchiLines(QPainter* painter);
    // HOLZ lines across the central disc of a CBED pattern (rebuilds holzLines).
    void paintHOLZLines(QPainter* painter);
    // The tilted CBED beam of the HOLZ lines: its tilt (tx, ty) in the view
    // frame and its component k1 along the axis (1/angstrom).
    void tiltedBeam(float& tx, float& ty, float& k1) const;
    // The spots g1 + g2 of double diffraction, g1 drawn by this lattice and
    // g2 by the other (possibly this one), both painted just before; only
    // weights of at least 10^-sensitivity are drawn. With itself the sum is
    // the reflection (h1 + h2, k1 + k2, l1 + l2); with another crystal's
    // lattice it is the vector g1 + g2 in the view both are drawn in, left
    // out where it falls on a drawn spot of either, its index label naming
    // the two reflections.
    void drawDoubleDiffraction(QPainter* painter, TRecipLattice& other, float sensitivity);

    // --- orientation (recip_lattice_orientation.cpp) ---------------------------------------------
    // Puts [u v w] along +z and the shortest strong reflection of the zone
    // along screen x; posts "Zone Axis [%d,%d,%d]".
    void setZoneAxis(const Vector4& uvw);
    // Turns reflection (h, k, l) to screen x about the beam.
    void setXAxis(const Vector4& hkl);
    // R := R x R_axis(radians) for axis 0, 1 or 2.
    using TObject::rotateAboutAxis;
    void rotateAboutAxis(int axis, float radians);
    // Beam exactly along the nearest low-index zone axis.
    void snapToNearestZone();
    // The beam direction as near-integer zone-axis indices (out.w is read: set it first).
    void zoneAxisIndices(Vector4& out);
    // The pattern's x axis in the zone (xAxisOfZone) into out, once there is
    // a table; out is untouched without one, or for a zone of 0 0 0.
    void findShortestGInZone(const Vector4& uvw, Vector4& out);
    // The x axis a pattern of the zone takes: its shortest reflection within
    // the largest g whose potential exceeds the minimum, looked for among the
    // zone's shortest reflections alone (from the reduced basis of the zone's
    // plane lattice: a few hundred, whatever the cell, their structure
    // factors read from the table where it has them); without one, the
    // zone's shortest reflection. Equal lengths go in the table's order. The
    // dialogs show it before there is a table: its cost does not grow with
    // the cell. 0 0 0 for a zone of 0 0 0 or an unusable cell.
    Vector4 xAxisOfZone(const Vector4& uvw);
    // Tilt angle and azimuth (degrees) of a CBED beam tilt (h, k, l); phi
    // from the x axis towards zone x x-axis, in Cartesian space.
    void decomposeTilt(const Vector4& tilt, double* theta, double* phi);
    // The CBED beam tilt by angle and azimuth (degrees): tiltDirection and
    // rotationTheta, rotationPhi (theta >= 0, phi in [0, 360)). Without an x
    // axis to measure phi from (a new pattern before its table) the angles
    // are kept with a zero direction and false is returned: call it again
    // once the table gave the x axis.
    bool setBeamTilt(double theta, double phi);
    // The zone, x axis, crystal and wavelength the tilt is measured in.
    TiltFrame tiltFrame() const;
    // orientation = transpose(S x rotation) and its inverse.
    void updateOrientation();

    // Posts a text on the window's information line, when there is a window.
    void showInfo(const char* text);
    // Posts "Zone Axis [%d,%d,%d]" with the components rounded.
    void postZoneAxis(const Vector4& zone);
    // Whether the beam has left the stored zone axis (a tilt by drag, key,
    // dialog angle or any other rotation off it).
    bool beamOffZoneAxis();
    // Posts the orientation as drawn: the zone axis while the beam lies on
    // it, else "Zone Axis " and the tilted caption text.
    void postOrientation();
    // The kind of window behind the lattice (None without one or without views).
    PatternHost host() const;

    // --- data, in declaration order --------------------------------------------------------------
    Reflection* pickedReflection = nullptr;
    bool doubleDiffraction = false;
    bool drawWhiteOnBlack = false;
    Vector4 selectedHOLZLine;
    Vector4 selectedKikuchiLine;
    QPoint pressPosition;
    char name[256] = {};
    TCrystal* crystal = nullptr;
    std::unique_ptr<ScatteringFactorTable> scatteringFactors;
    ReflectionTable reflections;
    Reflection firstAngleReflection;
    Reflection secondAngleReflection;
    QRect centreMarker;
    DiffractionPatternKind kind = kSADPattern; // hides TObject::kind, the object code ('diff')
    int32_t labelPosition = 0;
    Vector4 xAxis;
    Vector4 zoneAxis{0.0, 0.0, 1.0, 0.0};
    Vector4 tiltDirection;
    double rotationX = 0.0, rotationY = 0.0;         // degrees
    double rotationTheta = 0.0, rotationPhi = 0.0;   // degrees
    float maxGVector = 2.0f;
    float minStructureFactor = 0.01f;
    float maxStructureFactor = -1.0f;
    float spotSizeFactor = 0.8f;
    int32_t hMax = 0, kMax = 0, lMax = 0;
    bool draggingCentre = false;
    ColorRGB spotColor = kBlackColor;
    ColorRGB lineColor = kGreenColor;
    ColorRGB cbedLineColor = kRedColor;
    ColorRGB textColor = kBlackColor;
    ColorRGB windowColor = kWhiteColor;
    bool spotColorSet = false, lineColorSet = false, cbedLineColorSet = false, textColorSet = false,
         windowColorSet = false;
    bool firstAngleReflectionSet = false, secondAngleReflectionSet = false;
    bool drawPartialRings = false;
    bool indexDiffractionSpots = false;
    bool showSecondLabel = false;
    bool includeStructureFactors = false;
    bool showDSpacings = false;
    bool dspacingReciprocaUnits = false;
    bool isRingPattern = false;
    bool showHOLZLines = false;
    bool drawKikuchiLines = false;
    bool includeHOLZLines = false;
    bool indexKikuchiLines = false;
    bool indexHOLZLines = false;
    bool zeroOrderZoneOnly = false;
    bool grayScale = false;
    bool drawArcs = true;
    bool drawCenterSpot = true;
    bool drawRightSideCircles = true;
    bool drawZoneCaption = false;
    bool lockCameraLength = false;
    bool lockDiskRadius = false;
    Matrix4 orientation;
    Matrix4 inverseOrientation;
    Matrix4 rotation;
    Matrix4 reciprocalMetric;
    float aStar = 0.0f, bStar = 0.0f, cStar = 0.0f;
    float cosAlphaStar = 0.0f, cosBetaStar = 0.0f, cosGammaStar = 0.0f;
    float cellVolume = 0.0f;
    float cameraLength = 150.0f;
    float wavelength = 0.0f;
    float voltage = 200.0f;
    float thickness = 100.0f;
    float maxExcitationError = 0.025f;
    float reciprocalPixelSize = 0.0f;
    float centralDiskRadius = 0.1f;
    int32_t centreX = -1, centreY = -1;
    std::vector<PatternLine> holzLines;
    std::vector<PatternLine> kikuchiLines;
    bool ownsCrystal = false;
    StructureFactorMethod structureFactorMethod = StructureFactorMethod::Automatic;

private:
    // Defaults by kind, reciprocal cell, orientation from the crystal.
    void initialise(TCrystal* crystal, DiffractionPatternKind kind, bool patternWindow);
    void computeReciprocalCell();
    // maxGVector within [0, 8] and lowered until the table fits.
    void fitMaxGVector();
    bool computeStructureFactors(bool pump);

    bool computing = false;
    // See limitsTable; decided by each build of the table.
    bool limitedTable = false;
    // The reach the table was last completed for (none: not yet).
    std::unique_ptr<PatternReach> coveredReach;
    // Made without a table, which nothing but buildReflectionTable builds.
    bool tableDeferred = false;
    // Cleared by the destructor; a computation holds a copy and stops when
    // it finds it cleared after running the event loop.
    std::shared_ptr<bool> alive;
};

// Whether every entry of the matrix is a finite number.
bool isFiniteMatrix(const Matrix4& m);

// How many structure factors every lattice has computed so far (each summed
// over the atoms or read from gridded sums): the work of a pattern, counted.
int64_t structureFactorsComputed();
