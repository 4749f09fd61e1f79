#pragma once

// TInterface: a bicrystal. Two crystals, A and B, joined along an interface
// plane and related by an orientation relationship, seen along a common
// zone axis inside the region 0 <= x <= W, -H/2 <= y <= H/2, 0 <= z < D of
// the interface frame (x along the interface, y across it, z along the
// viewing direction). The top grain (positive y) is A unless the options
// say otherwise.
//
// The interface keeps deep copies of both crystals. Its atoms are rebuilt
// from them after every change of orientation, dimensions, options or
// grain placement; edits of single atoms last until the next rebuild, and a
// copy is a fresh build. Each display record's owner is the crystal copy
// its atom came from, which tells the grains apart; the records' slab atoms
// (cellAtoms) hold the positions in the interface frame with z stored as
// D - depth.

#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "model/crosssection/slab_model.h"
#include "model/interface/interface_records.h"

class QPainter;
class TCrystal;
class TaskProgress;
class TInterface;

// One straight piece of a drawn interface line: y = slope x + intercept for
// x0 <= x < x1.
struct ProfileSegment {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    float slope = 0.0f, intercept = 0.0f;
};

// The interface line drawn with the interface tool, left to right.
struct InterfaceProfile {
    bool complete = false;
    double lastX = 0.0, lastY = 0.0; // the last point accepted, interface frame
    int32_t state = 0;               // 0 waiting for the first point, 1 drawing
    std::vector<ProfileSegment> segments; // grows as needed

    int segmentCount() const { return static_cast<int>(segments.size()); }
    // A cross at the start and at each segment end, joined by a path.
    void draw(QPainter* painter, TInterface& interface);
};

class TInterface : public TSlabModel
{
public:
    // An empty interface: no crystals, no atoms.
    TInterface();
    // The interface of copies of the two crystals.
    TInterface(TCrystal* a, TCrystal* b, const InterfaceParameters& p);
    // A fresh build of the source's interface from copies of its crystals.
    TInterface(const TInterface& other);
    TInterface& operator=(const TInterface&) = delete;
    ~TInterface() override;
    TObject* clone() override;

    // --- records (interface.cpp) ------------------------------------------------------------------
    void getOptions(InterfaceOptions& o) const;
    // Takes the options over; nothing is rebuilt.
    void setOptions(const InterfaceOptions& o);
    // Rebuilds after setOptions, unrotated.
    void applyOptions();
    // New W and H and the build mode; rebuilds, fitted and unrotated. A
    // build that is refused keeps the atoms, W, H and mode it had.
    void applyDimensions(float width, float height, bool penetratingBuild);
    // Exact comparisons of what the relationship depends on (zoneAxisIsUVW is not compared).
    bool orientationDiffers(const InterfaceOrientation& o) const;
    bool dimensionsDiffer(float width, float height) const;
    // A text for the window's information display; without a window to the
    // log window, followed by a newline.
    void showInfoText(const char* text);
    void outputLine(const QString& text) override;
    // Opens the interface, which the window takes over, in a new interface window.
    void openWindow();
    // Forgets the defined unit cell (every rebuild does).
    void discardDefinedUnitCell();

    // --- orientation and placement (interface_orientation.cpp) ------------------------------------
    // Stores the orientation and derives the relationship, the normals, the
    // zone axis in both crystals and the interface plane in B. Unless forced,
    // nothing happens for an unchanged orientation. Refuses, with a message
    // and nothing changed, zero indices, a direction along its plane's
    // normal and an interface plane whose normal lies along the zone.
    bool setOrientation(const InterfaceOrientation& o, bool force);
    // Placement and the atom arrays for the region (whole, or each grain's
    // half). False when they cannot be allocated, the atoms staying: after
    // the memory message when the atoms were counted but do not fit (checked
    // before anything is allocated), otherwise after "Error in calculating
    // the number of atoms to allocate". An interface deeper than
    // kAskedDepth, and deeper than one agreed to before, is built only
    // after the user has been told its depth and agreed; so is one that may
    // place more than kAskedAtoms atoms. Both are asked before the memory
    // is judged.
    //
    // Without a fixed depth the interface is as deep as the shortest common
    // repeat of both grains: a depth whose vector along the view lies within
    // kRepeatTolerance of a lattice vector of each grain, up to
    // kDeepestCommonRepeat (or one repeat of the grain of the longer one).
    // Without such a depth the build is refused, with depthProblem as the
    // message, before anything is counted or asked.
    bool prepareBuild(bool wholeRegion);
    static constexpr float kAskedDepth = 100.0f; // angstroms
    // A build that may place more atoms than this is asked about too, the
    // same way (whatever its depth).
    static constexpr double kAskedAtoms = 2.0e6;
    static constexpr double kRepeatTolerance = 0.05;       // angstroms
    static constexpr double kDeepestCommonRepeat = 1000.0; // angstroms
    // How the depth fits each grain, when it is no exact repeat of both: a
    // sentence naming the grain that it misses and by how much. Empty when
    // it is whole repeats of both grains.
    QString depthMismatchText() const;
    void computeGrainPlacement(bool wholeRegion);
    void computeViewFrame();
    void computeCellRanges(bool wholeRegion);
    void relationshipFromPlanesAndDirections();
    void relationshipFromAxisAngle();

    // --- builds (interface_build.cpp) -----------------------------------------------------------------
    void buildStraightCut();
    void buildPenetrating();
    void buildAlongProfile();
    bool isBeyondProfile(float x, float y, bool topSide) const;
    // One click of the interface tool (window pixels).
    void addProfilePoint(const QPoint& point, bool constrain);

    // --- view (interface_view.cpp) ------------------------------------------------------------------------
    void reprojectAtoms();
    void projectAtoms();
    void scaleBy(double factor) override;
    void fitView(float width, float height);
    void resetView();
    void rotateAboutAxis(const Vector4& axis, double degrees) override;
    void rotateAboutCoordinateAxis(double degrees, int axis) override;
    void rotateByDrag(int dx, int dy, bool shift) override;
    void rotateGrainByDrag();
    void translateGrainByDrag(float dx, float dy);
    void dragAt(const QPoint& point, float dx, float dy);
    void draw(QPainter* painter) override;
    void drawDisplayList(QPainter* painter) override;
    // Clears the buffers: an interface has no 3-D drawing (interface_gl.cpp).
    void drawGL() override;

    // --- tools (interface_tools.cpp) -------------------------------------------------------------------------
    // With snap: the index of the atom under the point (-1 for none), its
    // view position, its screen position and a copy of it. Without: a free
    // point (returns 1).
    int pickAtomOrPoint(QPoint& point, Vector3& model, QPoint& screen, DisplayAtom& record, bool snap);
    bool mousePress(QMouseEvent* event, int tool) override;
    void showAtomInfo(const QPoint& point, bool openDialog) override;
    void measureDistance(const QPoint& point, bool freePoints) override;
    void measureAngle(const QPoint& point, bool freePoints) override;
    void measurePlane(const QPoint& point, bool alt) override;
    // One pick of the distance or angle tool at the point: a free point, or
    // the atom under it (no record when there is none).
    ToolPick measuringPick(const QPoint& point, bool freePoint);
    void addAtomAt(const QPoint& point);
    void moveSelectedAtoms(double dx, double dy, double dz);

    // --- edits through selections (interface_selection_edits.cpp) ---------------------------------------
    void copyAtomsInSelection(TSelection* selection);
    using TSlabModel::cutAtomsInSelection;
    void cutAtomsInSelection(TSelection* selection, bool inside);
    void createAPrecipitateIn3DSelection(T3DSelection* selection);
    void createBPrecipitateIn3DSelection(T3DSelection* selection);
    void createAPrecipitateInSelection(TSelection* selection);
    void createBPrecipitateInSelection(TSelection* selection);
    void dimCrystalAInSelection(T3DSelection* selection, bool dim);
    void dimCrystalBInSelection(T3DSelection* selection, bool dim);
    void randomizeAtomsIn3DSelection(const RandomizeSettings* settings, T3DSelection* selection) override;
    void randomizeAtomsInSelection(const RandomizeSettings* settings, TSelection* selection) override;
    void refreshAtomProperties() override;

    // --- defined unit cell and export (interface_export.cpp) ------------------------------------------------
    void defineUnitCell(const QPoint& point, bool alt, bool shift) override;
    // Why the depth is no lattice translation of the grain the cell's origin
    // lies in (of both grains before an origin is picked): no whole number
    // of its repeats, or a view along no lattice vector of it.
    QString depthRepeatProblem() override;
    bool depthIsMirrored() const override { return true; }
    bool hasGrains() const override { return true; }
    int32_t* unitCellStep() override { return &unitCellToolStep; }
    const TCrystal* crystalOfGrain(const TCrystalObject* grain) const override;
    bool grainToSlab(const TCrystalObject* grain, Matrix4& affine) const override;
    Vector3 unturnedSlabPoint(const Vector3& p) const override;
    bool onOtherGrainsSide(const TCrystalObject* grain, const Vector3& p) const override;
    QString grainInMessage(const TCrystalObject* grain) const override;
    void fillDefinedUnitCell();
    void showDefinedUnitCell();
    void saveDefinedUnitCell();
    void sliceDefinedUnitCellToFiles();
    // Positions in the interface frame relative to the region centre,
    // whatever the view rotation. False (after "Unable to save the file
    // %s") when it cannot be written.
    bool writeXYZFile(const QString& path);

    // --- bond rules (interface_bonds.cpp) -----------------------------------------------------------------
    void createDefaultBondRules() override;
    void sortBondRules() override;
    void showBondsDialog() override;

    // --- data, in declaration order --------------------------------------------------------------------
    InterfaceParameters parameters; // its crystals are this interface's copies
    bool penetrating = false;
    int32_t unitCellToolStep = 0;
    TCrystal* crystalA = nullptr; // owned
    TCrystal* crystalB = nullptr; // owned
    TCrystal* selectedGrain = nullptr; // crystalA, crystalB or null
    bool showCrystalA = true;
    bool showCrystalB = true;
    bool topCrystalIsA = true;
    bool fixedDepth = false;
    InterfaceProfile* profile = nullptr; // owned
    float grainDepthA = 0.0f;
    float grainDepthB = 0.0f;
    // The repeats of each grain along the viewing direction: the length of
    // the shortest lattice vector along it, 0 for a grain with none.
    float depthA = 0.0f;
    float depthB = 0.0f;
    // The depth held to each grain's lattice (computeCellRanges): the
    // grain's lattice vector nearest the depth vector, in its fractional
    // coordinates, and how far the depth vector is from it, in angstroms.
    Vector3 depthVectorA, depthVectorB;
    double depthOffA = 0.0, depthOffB = 0.0;
    // Why no depth is a repeat of both grains, for the refusal of a build;
    // empty when one is (or the depth is fixed).
    QString depthProblem;
    // The shortest common repeat of both grains, fixed depth or not; 0 for none.
    double commonDepth = 0.0;
    float rotationOfInterface = 0.0f;
    float proximityTop = 0.0f;
    float proximityBottom = 0.0f;
    float depth = 10.0f;
    float depthAgreed = 0.0f; // the deepest build the user agreed to
    double atomsAgreed = 0.0; // the most atoms of a build the user agreed to
    float rotationAngle = 0.0f;
    float rotationB = 0.0f; // negated, as in the records
    float rotationA = 0.0f;
    float minDistance = 1.5f;
    Vector4 rotationAxis, directionA, normalDirectionA, directionB, normalDirectionB, planeA, planeB;
    Vector4 translationA, translationB;
    Vector4 zoneAxisInA, zoneAxisInB, zoneAxis;
    Vector4 interfacePlaneInB, interfacePlane;
    Vector4 viewFrameX, viewFrameY, viewFrameZ; // the interface frame in B's cartesian frame
    Matrix4 relationshipMatrix; // R_AB: indices u in A are R_AB^T u in B
    Matrix4 latticeFrameA;      // W_A = W_B R_AB^-1
    Matrix4 latticeFrameB;      // W_B = V S_B^-1
    Matrix4 rangeMatrixA;       // interface frame to A's cells
    Matrix4 rangeMatrixB;
    Matrix4 viewFrameMatrix;    // V, rows x, y, z
    Matrix4 tiltMatrix;
    int32_t buildMode = 3;      // 3 straight cut (also after a profile), 4 penetrating
    float cellRangeA[6] = {};   // first a, b, c, last a, b, c of A's cells
    float cellRangeB[6] = {};
    DoublePoint dragOrigin;     // pixels, set by a press
    bool orientationUsable = false; // an orientation has been derived

private:
    void startAsNewInterface();
    void takeOverElementTypes();
    // The kept positions of one grain (group 0 A, 1 B); B's are tested
    // against A's placements when cutAgainstA.
    // False when the user cancelled the build in its progress window.
    enum class YRule { kTop, kBottom, kWhole };
    bool placeGrain(std::vector<SlabPlacement>& placements, bool isA, YRule rule, bool cutAgainstA,
                    bool alongProfile, TaskProgress& progress, qint64& cellsDone);
    // The progress of a build over the cells of both grains.
    qint64 buildCells() const;
    // After a cancelled build: no atoms, and the log says so.
    void dropCancelledBuild(std::vector<SlabPlacement>& placements, int mode);
    // The placements become the atoms; the annotations go; the mode is
    // recorded. False when the atoms could not be held or the user cancelled.
    bool finishBuild(std::vector<SlabPlacement>& placements, int mode);
    void startBuild();
    void rebuildKeepingView(bool refreshLayers);
    bool patternHitAt(const QPoint& point, TCrystal*& grain);
};

// A crystal of the interface in a message: "crystal A (ZnO)", its letter and
// its name (the letter alone when it has none). Crystal A and B may be two
// copies of one crystal, or two crystals of one name: the letter tells them
// apart, the name tells which. A defined cell's messages call the crystal
// the "grain" it forms.
QString crystalInMessage(const TCrystal* crystal, const char* letter, const char* noun = "crystal");

// The first fault of the parallel planes and directions, crystal A's before
// crystal B's: indices all zero, a direction along its plane's normal or out
// of its plane (by 0.1 degrees or more). The message names the crystal by
// its letter and its name; empty when both pairs hold.
QString planeDirectionProblem(const TCrystal& a, const TCrystal& b, const InterfaceOrientation& o);

// Whether the orientation gives a bicrystal of the two crystals: no indices
// all zero, no direction along its plane's normal and an interface normal
// that is not along the zone axis. The reason, for a message, when not.
bool interfaceOrientationIsUsable(const TCrystal& a, const TCrystal& b, const InterfaceOrientation& o,
                                  QString* problem);

// The rotation about x (rows (1, 0, 0), (0, cos, -sin), (0, sin, cos)) and
// about z (rows (cos, -sin, 0), (sin, cos, 0), (0, 0, 1)), sines and cosines
// in single precision.
void xRotationMatrix(Matrix4& out, float degrees);
void zRotationMatrix(Matrix4& out, float degrees);
// The inverse of the matrix with rows d, m and d x m (each cartesian through
// S, normalised).
void planeDirectionFrame(const Vector4& d, const Vector4& m, const Matrix4& S, Matrix4& out);
// Whole indices of a direction: snapped, divided by its smallest non-zero
// component, then multiplied by 2, 3, 4 and 5 in turn until whole. False
// when no multiple is whole (v then holds the last one).
bool reduceDirectionToIntegers(Vector4& v);
