#pragma once

// TOvalSelection: an elliptical selection. It is rubber-banded like a
// rectangle while it is created; once completed its edge handles stretch it
// along its own axes and its corner handles turn it (a circle, with equal
// radii, has no corner handles). Its outline is kept as 181 points, the last
// repeating the first, in model and in screen coordinates.

#include "model/annotations/selection.h"

#include <QPolygonF>

class TOvalSelection : public TSelection
{
public:
    TOvalSelection(const QPoint& press, TDrawingArea* area);
    TOvalSelection(const QPoint& press, TWindow* window);
    TOvalSelection(const QPoint& press, TObjectOwner* window, TObjectOwner* drawingArea);
    ~TOvalSelection() override;

    void draw(QPainter* painter) override;
    void moveBy(short dx, short dy) override;
    // Radii and centre from the rectangle drawn; then the outline.
    void setCompleted(bool value) override;
    bool hitTestHandle(const DoublePoint& point, bool inScreen) override;
    // Odd-even test against the screen or the model outline.
    bool contains2D(const DoublePoint& point, bool inScreen) override;
    // Creation: the rectangle's corner drag. Completed with unequal radii: a
    // turn about the centre.
    void dragCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    // Stretches one axis from the opposite edge (Shift, or a completed
    // circle, keeps the radii equal).
    void dragEdge(const DoublePoint& point, Qt::KeyboardModifiers modifiers) override;
    void dragMove(const DoublePoint& point) override;
    void updateHandles() override;

    // The 181 outline points from the centre, radii and angle.
    void buildOutline();
    DoubleRect refreshLimits();

    bool outlineBuilt = false;
    QPolygonF modelOutline;
    QPolygonF screenOutline;
    DoublePoint modelCenter;
    float angle = 0.0f; // degrees
    float radiusX = 0.0f;
    float radiusY = 0.0f;

private:
    void initialise(const QPoint& press);
    // The screen point of the rim at t degrees about the screen centre.
    DoublePoint rimPoint(double degrees);
    bool isCircle() const { return radiusX == radiusY; }
};
