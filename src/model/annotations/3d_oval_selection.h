#pragma once

// T3DOvalSelection: the atoms inside an elliptic cylinder along the viewing
// direction. It is dragged out like a box (or made from a finished 2-D
// oval); on completion its points form two rings of four: 0-3 on the front
// end ellipse and 4-7 on the back one, point i + 4 behind point i, and on
// each ring (with angle 0) point 0 the left end of the first axis, 2 its
// right end, 1 the top and 3 the bottom end of the second axis. Its handles
// resize the section or the length, Alt with a handle turns it about its
// axis, and a press on a ring or a side line moves it.

#include "model/annotations/3d_round_selection.h"

class TOvalSelection;

class T3DOvalSelection : public T3DRoundSelection
{
public:
    // Being drawn from the press point: a box spanning the owner's depth range.
    T3DOvalSelection(const QPoint& press, TCrystalObject* owner);
    // From a finished 2-D oval: its centre, radii and rotation, the owner's
    // block depth long. It is completed already; completing it again places
    // the rotated rings.
    T3DOvalSelection(TCrystalObject* owner, const TOvalSelection& oval);
    ~T3DOvalSelection() override;

    // One ellipse in the box while created; after that both end rings and
    // the four side lines.
    void draw(QPainter* painter) override;
    // The rings from the screen box (or, when already completed, from the
    // centre, radii, angle and length).
    void setCompleted(bool value) override;
    // Ring-point squares first, then the rings, then the side lines.
    bool hitTestHandle(const DoublePoint& point, bool inScreen) override;
    // Between the end planes and inside the elliptic section; a cylinder of
    // no length or no section contains nothing.
    bool contains3D(const Vector3& point, bool inScreen) override;
    std::unique_ptr<T3DContainmentTest> containmentTest() override;
    // A section drag when the mouse moves more across than along the axis,
    // else (ties too) a length drag; modifiers as for the ellipsoid.
    void dragEdge(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    void drawHandles(QPainter* painter) override;

    // The screen volume from the model, then the eight squares on the ring
    // points (all empty while the oval has no width or height on screen).
    void placeHandles() override;
    void rebuildVolume();
    // Turns both rings about the axis by the angle the mouse swept about the
    // screen centre (the opposite sense to the ellipsoid's).
    void rotateAxes(const DoublePoint& point) override;

    float radiusX = 0.0f;
    float radiusY = 0.0f;
    float length = 0.0f;
    float angle = 0.0f; // degrees
    IntRect handles[8];
    Matrix4 orientation; // the owner's orientation when the selection was made

protected:
    bool turnable() const override;

private:
    void copyOwnerOrientation();
    // The four ring points of one end (front 2, 3, 0, 1 for phi = 0, pi/2,
    // pi, -pi/2) about (cx, cy) at depth z.
    void placeRing(TVolume* volume, int first, double cx, double cy, double z, double u, double v);
};
