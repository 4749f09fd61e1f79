#pragma once

// TCrystal: the crystal document. A lattice (a, b, c and three angles), a
// space group with its symmetry operators, the basis atoms and the unit-cell
// atoms generated from them, and the state of one view of it. This file
// holds the data model, the lattice metric (cached trigonometry, reciprocal
// cell, metric tensor, structure matrix), the conversions between direct,
// reciprocal and cartesian frames, the space group and the unit-cell fill.

#include <cstdint>

#include "core/color.h"
#include "core/geometry.h"
#include "core/object.h"
#include "crystal/atom_site.h"
#include "crystal/crystal_object.h"
#include "crystal/linked_list.h"
#include "crystal/space_group.h"
#include "nano/coordination_shape.h"

class TPlane;
class TUnitCell;
class TRecipLattice;

// One face of the shown block for the 2-D cell outline: four corners in cell
// units and the working values of the outline drawing.
struct CellOutlineFace {
    double corners[4][3] = {};
    double work[6] = {};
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

class TCrystal : public TCrystalObject
{
public:
    // The default structure: a cubic cell of 4 angstroms, group 1, one copper
    // atom at the origin.
    TCrystal();
    ~TCrystal() override;
    TCrystal(const TCrystal&) = delete;
    TCrystal& operator=(const TCrystal&) = delete;

    // --- lattice metric ---------------------------------------------------------------
    // Cached cosines and sines from the angles, the volume, the reciprocal
    // cell, the structure matrix and the metric tensor: everything that
    // follows from a, b, c and the angles.
    void updateLatticeMetric();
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
    // False when the basis atom may not be placed: its site already holds a
    // unit-cell atom of the same element among the first cellCount.
    bool checkSiteOccupancy(int basisIndex, int cellCount);
    // True when one of the first count atoms has the same symbol pointer, the
    // same B and lies within 0.1 angstrom along each axis (no wrap-around).
    bool isDuplicateCellAtom(const AtomSite* atoms, const char* symbol, double x, double y, double z,
                             double B, int count) const;
    // basisAtomCount x 200, or x 2 for one operator and more than 1000 basis atoms.
    int32_t unitCellCapacityRule() const;
    // Makes cellAtoms hold at least count records (existing records are not kept).
    void reserveUnitCellAtoms(int64_t count);

    // --- basis order and atom types -------------------------------------------------------
    void sortBasisByAtomicNumber();
    void sortBasisByType();
    // Numbers the (symbol, B) types of the basis and rebuilds the element list.
    void buildAtomTypes();

    // --- shown block and display list ---------------------------------------------------
    // Reallocates the display list for na x nb x nc cells plus boundary images; does not fill it.
    void setNumberOfUnitCells(int16_t na, int16_t nb, int16_t nc);
    virtual void buildDisplayList();
    void setZoneAxis(const Vector4& uvw);
    void projectDisplayList();

    // Passes basis radius, colour and state on to the unit-cell and display atoms.
    void refreshAtomProperties() override;
    bool isOwnedByList() override;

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

private:
    void computeMinimumAtomDistance();
    void warnAboutOccupancy(double x, double y, double z, double occupancy);
};

// Shows "Assertion Failure in TCrystal. We ran out of memory" and ends the program.
[[noreturn]] void crystalOutOfMemory();
