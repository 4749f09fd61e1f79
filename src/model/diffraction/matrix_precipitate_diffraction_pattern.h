#pragma once

// TMatrixPrecipitateDiffractionPattern: the selected-area patterns of a
// matrix crystal and up to three precipitates embedded in it, drawn over each
// other. Each role holds an owned copy of the crystal shown in a crystal
// window (matched by window title) with its own SAD lattice. The matrix is
// brought into a zone axis with a chosen plane normal vertical; each
// precipitate follows through its orientation relationship, a pair of
// parallel planes (hkl) and a pair of parallel directions [uvw]. Every
// crystal can be turned about the beam by its own angle (degrees clockwise).
//
// The parameters live in the settings group "MatrixPrecipitate": read when a
// pattern is made, written whenever the orientations are computed, so a new
// pattern starts from the last one.

#include <QString>

#include "core/geometry.h"
#include "core/object.h"

class QPainter;
class QPoint;
class TCrystal;
class TRecipLattice;

// The four roles, in the order the pattern walks them.
enum MatrixPrecipitateRole : int { kMatrixRole = 0, kPrecipitate1Role, kPrecipitate2Role, kPrecipitate3Role };
inline constexpr int kMatrixPrecipitateRoles = 4;

class TMatrixPrecipitateDiffractionPattern : public TObject
{
public:
    // Reads the settings, copies the crystals of the crystal windows whose
    // titles match the stored names, and falls back to two copies of current
    // (the crystal of the window that gave the command; copied, not kept)
    // with default relationships when the matrix or precipitate 1 is missing.
    explicit TMatrixPrecipitateDiffractionPattern(TCrystal* current);
    ~TMatrixPrecipitateDiffractionPattern() override;
    TMatrixPrecipitateDiffractionPattern(const TMatrixPrecipitateDiffractionPattern&) = delete;
    TMatrixPrecipitateDiffractionPattern& operator=(const TMatrixPrecipitateDiffractionPattern&) = delete;

    // --- TObject operations --------------------------------------------------------------------
    // Shown patterns (matrix first, then 3, 2, 1), double diffraction, and
    // the matrix once more on top.
    void draw(QPainter* painter) override;
    void rotateByDrag(int dx, int dy, bool shift) override;
    // Turns the selected crystal about the beam by the angle the pointer
    // swept around the window centre; with Alt all crystals, not saved.
    void rotateByMouse(QMouseEvent* event) override;
    // The first lattice (matrix, precipitates 1 to 3) that takes the press
    // becomes the selected pattern.
    bool mousePress(QMouseEvent* event, int tool) override;
    bool mouseDoubleClick(QMouseEvent* event, int tool) override;
    bool mouseMove(QMouseEvent* event, int tool) override;
    bool contextMenu(QContextMenuEvent* event) override;
    void setWindow(TObjectOwner* owner) override;
    void setScale(double value) override;
    double viewScale() override;
    // The parameters dialog; on a reported change the orientations are
    // computed again.
    void editProperties() override;

    // --- operations -------------------------------------------------------------------------------
    // Relationship matrices, matrix view, precipitate views, turns about the
    // beam, then the settings are written. A vector of length 0 (settings
    // edited by hand) keeps the orientation it would have changed.
    void computeOrientations();
    // The frame of one relationship pair: the rows of X are the unit
    // cartesian direction, the unit plane normal and their cross product; out
    // = inverse(X). planeNormal holds direct-lattice components. False (out
    // untouched) when a vector has length 0 or the two are parallel.
    static bool relationFrame(const Vector4& direction, const Vector4& planeNormal, const Matrix4& structure,
                              Matrix4& out);
    void readSettings();
    void writeSettings();
    // Each lattice, then the pattern.
    void setCameraLength(float length);
    void setPatternCentre(const QPoint& centre);
    void setLockCameraLength(bool on);
    void setLockDiskRadius(bool on);
    // The options dialog of the selected lattice.
    void editSelectedPatternOptions();

    // --- roles ----------------------------------------------------------------------------------------
    TCrystal*& crystalOfRole(int role);
    QString& nameOfRole(int role);
    bool& showFlagOfRole(int role);
    double& rotationOfRole(int role);
    Matrix4& viewOfRole(int role);
    Matrix4& rotationMatrixOfRole(int role);
    // The role's lattice, or null when the role has no crystal or the crystal no lattice.
    TRecipLattice* latticeOfRole(int role);
    // The crystal exists and its show flag is set.
    bool isShown(int role);
    // Replaces the role's crystal (deleting the old one with its lattice); the
    // selection is dropped when it was that lattice.
    void replaceCrystal(int role, TCrystal* crystal);
    // Any lattice's table is being computed (the pattern must not go away then).
    bool isComputing();
    // The side on which precipitate 1, 2 or 3 writes its spot labels, by which
    // patterns are shown (0 above, 1 below, 3 right, other values left).
    static int precipitateLabelPosition(int precipitate, bool matrixShown, bool precipitate1Shown,
                                        bool precipitate2Shown);

    // --- data, in declaration order -------------------------------------------------------------------
    TCrystal* matrixCrystal = nullptr; // owned, each with its own lattice
    TCrystal* precipitate1Crystal = nullptr;
    TCrystal* precipitate2Crystal = nullptr;
    TCrystal* precipitate3Crystal = nullptr;
    TRecipLattice* selectedPattern = nullptr; // not owned: one of the crystals' lattices
    // The whole title of the window each copy came from ("" when none); the
    // crystal names, Latin-1 and at most 255 bytes, may not hold it.
    QString matrixName, precipitate1Name, precipitate2Name, precipitate3Name;
    Matrix4 precipitate1Relation, precipitate2Relation, precipitate3Relation;
    // Relationship k: matrix plane (…1x) and direction (…2x) parallel to the
    // precipitate's plane (…Orientation1) and direction (…Orientation2).
    Vector4 matrixOrientation1a, matrixOrientation2a;
    Vector4 matrixOrientation1b, matrixOrientation2b;
    Vector4 matrixOrientation1c, matrixOrientation2c;
    Vector4 precipitate1Orientation1, precipitate1Orientation2;
    Vector4 precipitate2Orientation1, precipitate2Orientation2;
    Vector4 precipitate3Orientation1, precipitate3Orientation2;
    Vector4 matrixZone;    // [uvw] along the beam
    Vector4 matrixYNormal; // (hkl) whose normal points up the screen
    Matrix4 matrixUnrotatedView, precipitate1UnrotatedView, precipitate2UnrotatedView, precipitate3UnrotatedView;
    Matrix4 matrixRotationMatrix, precipitate1RotationMatrix, precipitate2RotationMatrix,
        precipitate3RotationMatrix;
    Vector4 lastDragVector; // window centre to the last pointer position, pixels
    bool showMatrix = true, showPrecipitate1 = true, showPrecipitate2 = false, showPrecipitate3 = false;
    bool showDoubleDiffraction = false;
    bool mLockCameraLength = false;
    bool mLockDiskRadius = true;
    double cameraLength = 150.0; // pixels per 1/angstrom
    double wavelength = 0.0;     // angstrom
    double voltage = 200.0;      // kV
    double maxExcitationError = 0.025;
    double doubleDiffractionSensitivity = 5.0; // limit 10^-sensitivity
    double matrixRotation = 0.0, precipitate1Rotation = 0.0, precipitate2Rotation = 0.0,
           precipitate3Rotation = 0.0; // degrees clockwise

private:
    // The role's crystal becomes a copy of the crystal shown in the crystal
    // window titled name; false (nothing changed) when no such window is open.
    bool copyFromWindowTitled(int role, const QString& name);
    void setDefaultRelationships();
    // The view matrix of the role's crystal := rotation x unrotated view.
    void applyRotation(int role);
    QPoint windowCentre() const;
};
