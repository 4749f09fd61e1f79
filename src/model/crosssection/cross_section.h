#pragma once

// TCrossSection: a rectangular slab cut out of a crystal and seen along a
// zone axis [uvw]. Every lattice position of the crystal that falls inside
// the box W x H x D becomes one slab atom. The slab frame: e3 along the
// zone, e1 = g x e3 with g the shortest reciprocal vector perpendicular to
// the zone (so the planes g lie horizontal in the view), e2 = e3 x e1.
//
// The section keeps a deep copy of its crystal; copies of a section are
// fresh builds from that crystal (edits of single atoms stay behind).

#include <QPoint>
#include <QString>
#include <cstdint>

#include "core/object.h"
#include "model/crosssection/slab_model.h"
#include "model/crosssection/cross_section_parameters.h"

class TCrystal;

// The slab atoms that a section of the crystal with the parameters needs
// room for (the atoms of the cells its box spans, a tenth to spare;
// INT64_MAX for a box too large to count), worked out without building
// anything; -1 when the zone gives the slab no frame. Whether they can be
// had: atomsFitInMemory with kSlabBytesPerAtom (model/crystal/atom_memory.h).
int64_t crossSectionAtomsNeeded(const TCrystal& crystal, const CrossSectionParameters& parameters);

// The viewing direction of typed indices: the zone [uvw] itself, or for a
// plane (hkl) its normal, as the shortest lattice vector along it when one
// with indices up to 48 exists (latticeDirection then true), else the
// normal scaled to a smallest index of 1.
Vector4 crossSectionViewDirection(const TCrystal& crystal, const Vector4& indices, bool planeNormal,
                                  bool* latticeDirection = nullptr);
// The depth of one repeat of a cross-section cut along typed indices, the
// one the dialog shows and the build uses: the length of the shortest
// lattice vector along the zone [u v w] or the plane normal (centring
// translations included, so 1/2 [1 1 0] in a face-centred lattice). A plane
// normal along no lattice vector has no repeat: the length of [h k l] taken
// as a direction stands in.
double crossSectionRepeat(const TCrystal& crystal, const Vector4& indices, bool planeNormal);

class TCrossSection : public TSlabModel
{
public:
    // An empty section: no crystal, no atoms.
    TCrossSection();
    // The section of the crystal (copied) described by the parameters.
    TCrossSection(TCrystal* source, const CrossSectionParameters& p);
    // A fresh, unrotated build of the source's slab from a copy of its crystal.
    TCrossSection(const TCrossSection& other);
    TCrossSection& operator=(const TCrossSection&) = delete;
    ~TCrossSection() override;
    TObject* clone() override;
    // A window of its own for this section (which it then owns), titled
    // "Cross Section of " and the crystal's name, shown and in the Windows menus.
    void openWindow();

    // --- building (cross_section.cpp) ---------------------------------------------------------
    // (Re)builds the slab along the zone. Refuses, with a message and
    // nothing changed, a zone without a perpendicular g vector (such as
    // [0 0 0]) and a slab whose atoms cannot be allocated. A build the user
    // cancels in its progress window leaves the section empty (false,
    // buildCancelled set).
    bool buildSlab(const Vector4& zone, float width, float height);
    // Rebuilds from edited parameters (new name, unrotated, new reciprocal lattice).
    void applyParameters(const CrossSectionParameters& p);
    // The zone of a parameter record: the indices, or the normal of the
    // plane (hkl) when they are plane indices.
    Vector4 zoneOfParameters(const CrossSectionParameters& p) const;
    // "Cross-Section of %s [%d %d %d]" with the indices as entered.
    void nameAfterParameters(const CrossSectionParameters& p);
    // Copies of the crystal's default bond rules, once.
    void createDefaultBondRules() override;

    // --- view (cross_section.cpp) -------------------------------------------------------------------
    // Every display record from its slab atom (properties and view
    // position), then the depth sort, the projection and the pasted atoms.
    void updateView();
    // Screen positions, depths and pixel radii of all records, the
    // screen-depth range, then the pasted atoms.
    void projectAtoms();
    // Fits the slab into 90 % of the shorter side of a w x h view.
    void fitToViewSize(float w, float h);
    // Zoom about the centre of the view.
    void scaleBy(double factor) override;
    void moveBy(short dx, short dy) override;
    void rotateAboutAxis(const Vector4& axis, double degrees) override;
    void rotateAboutCoordinateAxis(double degrees, int axis) override;
    // 0.75 degree per pixel: with Shift about the view's z axis by (dx - dy),
    // else about y by dx and then about x by dy.
    void rotateByDrag(int dx, int dy, bool shift) override;
    void resetOrientation();
    void refreshAtomProperties() override;
    void draw(QPainter* painter) override;
    // Clears the buffers: a section has no 3-D drawing (cross_section_gl.cpp).
    void drawGL() override;

    // --- edits (cross_section.cpp) ------------------------------------------------------------------
    void moveSelectedAtoms(float dx, float dy, float dz);
    // The add-atom tool: a new atom at the pixel, appended (the arrays grow
    // when full).
    void addAtomAt(const QPoint& point);

    // --- tools (cross_section_tools.cpp) --------------------------------------------------------------
    bool mousePress(QMouseEvent* event, int tool) override;
    void showAtomInfo(const QPoint& point, bool alt) override;
    void measureDistance(const QPoint& point, bool alt) override;
    void measureAngle(const QPoint& point, bool alt) override;
    // alt has no effect.
    void measurePlane(const QPoint& point, bool alt) override;
    void deleteAtomsAt(const QPoint& point, bool all);
    // The colour picker: false when no atom lies under the point.
    bool pickColorAt(const QPoint& point, bool shift);
    void defineUnitCell(const QPoint& point, bool alt, bool shift) override;
    // Why the slab's depth is no lattice translation of the crystal: a
    // fixed depth that is no whole number of repeats of the zone, or a plane
    // normal along no lattice vector.
    QString depthRepeatProblem() override;
    void collectUnitCellAtoms();
    // Opens the crystal of the complete defined cell in a window of its own.
    void showDefinedUnitCell();

    // --- randomizing (cross_section_randomize.cpp) -----------------------------------------------------
    void randomizeAtomsIn3DSelection(const RandomizeSettings* settings, T3DSelection* selection) override;
    void randomizeAtomsInSelection(const RandomizeSettings* settings, TSelection* selection) override;

    // --- export (cross_section_export.cpp) ---------------------------------------------------------------
    // XYZ of the visible atoms' view positions relative to the slab centre.
    // False (after "Unable to save the file %s") when it cannot be written.
    bool writeXYZFile(const QString& path);
    void saveDefinedUnitCell();
    void sliceDefinedUnitCell();

    // --- data, in declaration order ---------------------------------------------------------------------
    CrossSectionParameters parameters;
    int32_t unitCellClickState = 0;  // corners clicked with the unit-cell tool: 0, 1 or 2
    TCrystal* crystal = nullptr;     // owned: the crystal every slab is cut from
    Vector3 latticeOffset;           // added to every lattice position, slab frame
    Vector4 zoneAxis;                // the viewing direction [u v w 0]
    float cellRange[6] = {};         // first a, b, c, last a, b, c
    Matrix4 slabToFractional;        // slab frame to the crystal's fractional coordinates

protected:
    int32_t* unitCellStep() override { return &unitCellClickState; }
    const TCrystal* crystalOfGrain(const TCrystalObject*) const override { return crystal; }
    bool grainToSlab(const TCrystalObject* grain, Matrix4& affine) const override;

private:
    // Defaults shared by the constructors.
    void startAsNewSection();
    void takeOverElementTypes(const TCrystalObject& source);
    void copyBondRulesOf(const TCrystalObject& source);
    // Whether a reflection of the crystal's own lattice lies under the point.
    bool reflectionUnder(const QPoint& point);
};
