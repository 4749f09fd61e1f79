#pragma once

// T3DCuboidSelection: the box selection. Both volumes are TCuboids. Twenty
// 12-pixel handle squares sit on the eight screen corners and the twelve
// edge midpoints; a corner drag slides the face that lies across the edge
// most in line with the mouse, an edge drag moves one of the two faces that
// meet at the edge so that the grabbed midpoint lands under the mouse, and a
// press near a projected edge moves the whole box along the dominant model
// axis.

#include "model/annotations/3d_selection.h"

class T3DCuboidSelection : public T3DSelection
{
public:
    // A box being drawn from the press point: front corners at the owner's
    // minimum depth, back corners at its maximum depth, the bottom-right
    // corner grabbed.
    T3DCuboidSelection(const QPoint& press, TCrystalObject* owner);
    ~T3DCuboidSelection() override;

    // The twelve edges in red, the handles when selected.
    void draw(QPainter* painter) override;
    // Moves the model box by (dx, dy) model units in x and y.
    void moveBy(short dx, short dy) override;
    // Selects, clears the grabbed part, refreshes the limits, anchors at the press.
    bool mousePress(QMouseEvent* event, int tool) override;
    // The model box's extents.
    void getInfoText(char* out) override;
    void logInfo() override {}

    // The twenty squares, corners first, then a band under 5 pixels from a
    // projected edge (a move); the inside away from the edges is no hit.
    bool hitTestHandle(const DoublePoint& point, bool inScreen) override;
    bool hitTestHandle3D(const Vector3& point, bool inScreen) override;
    bool contains3D(const Vector3& point, bool inScreen) override;
    std::unique_ptr<T3DContainmentTest> containmentTest() override;
    // While created: corner 0 stays at the press, corner 2 follows the mouse.
    // Afterwards: the grabbed corner's face slides along its dominant edge.
    void dragCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    void dragEdge(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    void dragMove(const DoublePoint& point) override;
    void updateHandles(bool clear) override;
    // Fills the squares green and leaves the pen green.
    void drawHandles(QPainter* painter) override;

    // Corners 0-7, then the midpoints of edges 0-11.
    IntRect handles[20];

private:
    // Steps 4 to 6 of the hit test, for the screen point q; the anchor has
    // been set to the press already.
    bool hitTestAt(const Vector3& q);
    void moveCorners(const int (&corners)[4], const Vector3& offset);
};
