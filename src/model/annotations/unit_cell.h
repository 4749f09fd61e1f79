#pragma once

// TUnitCell: a unit cell the user marks out in the view of a crystal,
// cross-section or interface. An origin and two corners picked in the view
// give a parallelogram base; the owner's block depth gives the height along
// the base's normal. The cell is held as an eight-corner box in model and in
// screen space (front face 0-3 at the end of c, back face 4-7 the base) and
// carries two red arrows at the centres of its end faces, by which its
// height is dragged along its axis.

#include "model/annotations/line.h"
#include "model/annotations/volume.h"
#include "core/object.h"

#include <QString>
#include <cstdint>

class TCrystalObject;
struct AtomSite;

class TUnitCell : public TObject
{
public:
    explicit TUnitCell(TCrystalObject* owner);
    // Deletes the cell atoms and both boxes.
    ~TUnitCell() override;

    // Both boxes from origin, cornerA, cornerB (taken in the plane z = 0
    // unless keepDepths) and the c vector in cornerC; afterwards the four
    // corner fields are the box's points (cornerC the end of c), the lengths
    // follow, and the cell is finished and selected with its arrows placed.
    void buildCellVolume(bool keepDepths = false);
    // The angle in degrees between the base's edges to cornerA and to b as
    // the picture shows them (depths left out); 0 when either edge is a
    // point. Under 10 degrees the base spans no cell.
    double pictureAngleTo(const Vector3& b) const;
    // Whether a corner picked lies on the origin in the picture (depths left
    // out): it spans no edge.
    bool onOrigin(const Vector3& corner) const;
    // Why b spans no cell with origin and cornerA: on the origin it spans
    // no edge; within 10 degrees of the
    // line through them, on either side of the origin, the base is flat or
    // nearly so. Empty when b spans a cell. The message ends with what the
    // user can do: click another atom (or, with free points, another point)
    // for corner B.
    QString flatBaseProblem(const Vector3& b, bool onAtoms) const;
    // Finishes the cell on origin, cornerA and b with the corners' depths
    // kept: between atoms of one kind the edges are translations of the
    // structure only with them (an oblique axis leaves the picture plane).
    // c runs along the base's normal in the picture (the viewing direction),
    // cLength long; cornerA and cornerB move by whole c's to leave the
    // picture plane by at most half of c; alpha, beta and gamma follow and
    // the box is built.
    void spanAlongView(const Vector3& b, double cLength);
    // The same with the three edges given (from origin, depths kept): a
    // and b less whole c's as above.
    void spanEdges(const Vector3& edgeA, const Vector3& edgeB, const Vector3& edgeC);
    // An edge less whole c's, leaving the picture plane by at most half of c.
    static Vector3 shortenedAlongView(const Vector3& edge, const Vector3& c);
    // Why an edge between picked atoms is no lattice translation, from how
    // many of the atoms shifted by it were checked and landed on an atom of
    // their element; empty when it is one. A few atoms may have been removed
    // or moved by hand.
    static QString edgeProblem(char name, const Vector3& edge, int matched, int checked);
    void updateScreenVolume();
    void boxToScreen(TVolume* box);
    void boxToModel(TVolume* box);
    // The arrows 2.5 angstrom along the axis out of each end face, and the
    // squares around their tails. Nothing is placed while the two face
    // centres coincide (the cell has no axis).
    void updateArrows();
    // Both arrows and their tail squares.
    void drawOverlay(QPainter* painter);
    // An arrow (grab code 3 front, 7 back), else a box edge under 5 pixels
    // (the body: selects only).
    bool contains(const QPoint& point) override;
    // Drags a grabbed arrow; other moves are not taken.
    bool mouseMove(QMouseEvent* event, int tool) override;
    void dragArrow(const DoublePoint& mouse);

    Vector3 origin;
    Vector3 cornerA;
    Vector3 cornerB;
    Vector3 cornerC; // the c vector until the box is built, then the end of c
    // In double precision: a cell of lattice vectors keeps them as the
    // lattice gives them.
    double lengthA = 0.0, lengthB = 0.0, lengthC = 0.0;
    double alpha = 0.0, beta = 0.0, gamma = 0.0; // degrees
    std::uint8_t originSet = 0, cornerASet = 0, cellComplete = 0;
    std::int32_t cellAtomCount = 0;
    AtomSite* cellAtoms = nullptr; // owned array
    IntRect frontHandle;
    IntRect backHandle;
    TArrow frontArrow;
    TArrow backArrow;
    DoublePoint lastMousePoint;
    Vector3 frontArrowTail; // screen
    Vector3 backArrowTail;  // screen
    TVolume* modelBox = nullptr;  // owned
    TVolume* screenBox = nullptr; // owned
    TCrystalObject* owner = nullptr;
    std::int16_t grabbedArrow = -1; // 0 front, 1 back
    Vector3 anchorPoint;

private:
    Vector3 toScreen(const Vector3& p);
    // origin, cornerA, cornerB, cornerC from model corners 7, 6, 4, 3, and the lengths.
    void takeCornersFromBox();
};
