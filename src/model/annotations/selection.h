#pragma once

// TSelection: the rectangular region a user draws over a 2-D view (atoms of
// a section, pixels of an image, a stretch of a graph), and the base of the
// oval and polygon selections. The shape is kept twice: in model
// coordinates, which survive zooming and scrolling, and in screen
// coordinates, recomputed from the model before drawing and hit testing.
// Hit tests and drags work on the screen copy, containment queries of
// commands usually on the model copy.

#include "core/color.h"
#include "core/geometry.h"
#include "core/object.h"

#include <Qt>
#include <cstdint>

class TDrawingArea;
class TWindow;

class TSelection : public TObject
{
public:
    // Drag modes of a corner drag, chosen by the modifier keys.
    enum DragMode : std::int32_t {
        kPlainDrag = 0,
        kSquareFromAnchor = 1,
        kSymmetricAboutCentre = 2,
        kSquareAboutCentre = 3,
        kPowerOfTwoSquare = 4,
    };

    // A selection started at the press point (screen coordinates) of a
    // drawing area; its window is the area's enclosing window. The first
    // drag moves the bottom-right corner away from the press point.
    TSelection(const QPoint& press, TDrawingArea* area);
    // The same on a window without a drawing area.
    TSelection(const QPoint& press, TWindow* window);
    // Either of the two through the owner interface: with a drawing area,
    // window is null and the area's rectangle becomes the limits.
    TSelection(const QPoint& press, TObjectOwner* window, TObjectOwner* drawingArea);
    ~TSelection() override;

    void draw(QPainter* painter) override;
    // A step of (dx, dy) model units, kept inside the limits.
    void moveBy(short dx, short dy) override;
    // The handle and body test at a screen point (hitTestHandleAtPixel).
    bool contains(const QPoint& point) override;
    // Selects, takes the view's bounds as limits and the press as anchor.
    bool mousePress(QMouseEvent* event, int tool) override;
    // Drags what the last hit test grabbed; always consumed.
    bool mouseMove(QMouseEvent* event, int tool) override;
    void logInfo() override {}
    void getInfoText(char* out) override;

    // --- selection operations ------------------------------------------------------
    // Marks the creation finished; true also selects.
    virtual void setCompleted(bool value);
    // Polygons take vertices click by click; nothing here.
    virtual void addVertex(const QPoint& point);
    virtual void moveSelectionBy(int dx, int dy);
    virtual bool hitTestHandleAtPixel(const QPoint& point, bool inScreen);
    // Stores in grabbedHandle what a press at the point grabs (a handle, the
    // border band, or the inside of a selected selection) and the anchor of
    // the drag that follows; a hit selects.
    virtual bool hitTestHandle(const DoublePoint& point, bool inScreen);
    // Polygons add a vertex on an edge; nothing here.
    virtual void insertVertexAt(const DoublePoint& point, bool inScreen);
    virtual bool containsPixel(const QPoint& point, bool inScreen);
    // Edges included.
    virtual bool contains2D(const DoublePoint& point, bool inScreen);
    virtual void dragCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers);
    virtual void dragEdge(const DoublePoint& point, Qt::KeyboardModifiers modifiers);
    virtual void dragMove(const DoublePoint& point);
    // The eight 9-pixel handle squares around the corners and edge middles.
    virtual void updateHandles();
    virtual void drawHandles(QPainter* painter);

    // The owner view's rectangle: the drawing area's, else the window's view
    // rectangle, else the full 16-bit range.
    DoubleRect viewBounds();
    void updateScreenRect();
    void modelRectToScreen(DoubleRect& r);
    // A model width or height below 1e-4.
    bool isEmpty() const;

    // Handle indices in `handles`.
    enum HandleIndex {
        kTopLeftHandle = 0,
        kTopRightHandle,
        kBottomLeftHandle,
        kBottomRightHandle,
        kTopHandle,
        kLeftHandle,
        kBottomHandle,
        kRightHandle,
    };

    DoubleRect modelRect;
    DoubleRect screenRect;
    DoublePoint center; // screen
    IntRect handles[8];
    ColorRGB selectedColor = kRedColor;
    ColorRGB unselectedColor = kRedColor;
    ColorRGB handleColor = kGreenColor;
    std::int32_t dragMode = kPlainDrag; // non-zero only inside one drag call
    DoublePoint anchor;                 // screen: the fixed point of a resize, or the last point of a move
    DoubleRect limits;                  // screen: what the selection stays in while dragged
    bool completed = false;

protected:
    // What a press on one of the eight squares arms: the square, the grab
    // code and the anchor (the opposite corner or edge of the rectangle).
    struct SquareGrab {
        int handle;
        int code;
        DoublePoint anchor;
    };
    // The rectangle's grabs in the order they are tested: the corners
    // (top-left, top-right, bottom-left, bottom-right), then the edges (top,
    // left, bottom, right).
    static void rectangleGrabs(const DoubleRect& s, SquareGrab (&grabs)[8]);
    // The first of the grabs whose square holds q (edges included), or null.
    const SquareGrab* firstGrabHit(const QPointF& q, const SquareGrab* grabs, int count) const;

    // The rectangle's own corner drag, for subclasses that resize like one.
    void dragRectangleCorner(const DoublePoint& point, Qt::KeyboardModifiers modifiers);
    // The rectangle's move by a screen step, then the model from the screen.
    void moveRectangleOnScreen(const DoublePoint& point);
    // Pushes the truncated edges of the screen rectangle back inside the
    // limits, left and top first, then right and bottom; true when it moved.
    bool pushScreenRectInsideLimits();
    // The model rectangle from the screen rectangle with the given model size
    // truncated to whole units, then the screen rectangle from the model.
    void modelFromScreenKeepingSize(double modelWidth, double modelHeight);
    // The screen rectangle, and the model rectangle converted from it.
    void setScreenRect(const DoubleRect& r);
    // The kind of the window the selection lives on (0 without one).
    std::int32_t ownerWindowKind();

private:
    void initialise(const QPoint& press);
};
