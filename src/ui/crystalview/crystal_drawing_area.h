#pragma once

// TCrystalDrawingArea: the central widget of a crystal window while it shows
// its crystal in 2-D. It paints the window's background colour, an optional
// background picture, the crystal, the display objects and the 3-D selection.
// Every coordinate conversion goes through the crystal's own view transform,
// so annotations drawn over the crystal follow its rotation, zoom and pan. It
// zooms the crystal with the wheel and a pinch, moves or turns it with the
// arrow keys, deletes selected things with Delete and offers the crystal's
// display options in a context menu. While the window records a movie the
// area ignores input; painting goes on.

#include "ui/crystalview/drawing_area.h"

#include <QCursor>
#include <QSize>
#include <cstdint>
#include <functional>

class QMenu;
class T3DSelection;
class TCrystal;
class TCrystalObject;
class TCrystalSurfacePlane;
class TCrystalWindow;

// The projection of a crystal view shared by the views that show a crystal:
// rotated := R x point (R the rotation part of the crystal's view matrix) and
// point := its screen position, zoom x rotated plus the view translation,
// with y flipped to the given view height. Single precision throughout.
void projectThroughCrystalView(const TCrystalObject& crystal, int viewHeight, Vector3& rotated, Vector3& point);

// The zoom tool's cursors: zoom in, or zoom out while Alt is held.
QCursor crystalZoomCursor(bool zoomOut);

class TCrystalDrawingArea : public TDrawingArea
{
    Q_OBJECT

public:
    // The window is the area's Qt parent; neither it nor the crystal is owned.
    TCrystalDrawingArea(TCrystal* crystal, TCrystalWindow* window);
    // Deletes the 3-D selection and the background picture (not the plane in
    // progress, which the crystal owns); then the display list goes.
    ~TCrystalDrawingArea() override;

    // --- background picture ---------------------------------------------------------
    // Replaces (and deletes) the current picture; the area owns the new one.
    void setBackgroundImage(TObject* image);
    // Detaches and deletes the picture.
    void removeBackgroundImage();
    // Fits the picture into the view (shrunk, never enlarged), centres it,
    // records its centre and clears scaleImageToModel.
    void placeBackgroundImage();
    // Sizes the picture to the crystal's zoom around the recorded centre, for
    // pictures calibrated in angstrom or nm; others keep their size.
    void scaleBackgroundImageToModel();
    // The picture is calibrated in angstrom or nm, so it can follow the model.
    bool backgroundImageCalibrated() const;

    // --- the delete cascade -----------------------------------------------------------
    // Deletes, first that applies: the selected display objects, a selected
    // 3-D selection (atoms back to full opacity, selection flags reset), a
    // selected background picture. False when nothing was selected.
    bool deleteSelectedItems();

    // --- conversions through the crystal's view (the base transform without a crystal) --
    void screenToModel(DoubleRect& r) override;
    void screenToModel(DoublePoint& p) override;
    void screenToModel(QPointF& p) override;
    void screenToModel(QRectF& r) override;
    void screenToModel(QRect& r) override;
    void screenToModel(IntRect& r) override;
    void screenToModel(RoundedPoint& p) override;
    void screenToModel(QPoint& p) override;
    void modelToScreen(DoubleRect& r) override;
    void modelToScreen(DoublePoint& p) override;
    void modelToScreen(QPointF& p) override;
    void modelToScreen(QRectF& r) override;
    void modelToScreen(QRect& r) override;
    void modelToScreen(IntRect& r) override;
    void modelToScreen(RoundedPoint& p) override;
    void modelToScreen(QPoint& p) override;
    // out := the screen position (x, y pixels, z depth) of the model point.
    void projectPoint3D(Vector3& out, const Vector3& in) override;
    // Both results of the projection: the direction rotated into the view and
    // the point replaced by its screen position.
    void projectPointInView(Vector3& rotated, Vector3& point) override;
    void unprojectPoint3D(Vector3& out, const Vector3& in) override;
    int screenToModelX(int x) override;
    double screenToModelX(double x) override;
    int screenToModelY(int y) override;
    double screenToModelY(double y) override;
    int modelToScreenX(int x) override;
    double modelToScreenX(double x) override;
    int modelToScreenY(int y) override;
    double modelToScreenY(double y) override;

    // Zooms the crystal (or its reciprocal lattice) instead of the view.
    void applyPinch(QPinchGesture::ChangeFlags changes, qreal scaleFactor, Qt::GestureState state) override;

    // --- data ---------------------------------------------------------------------------
    TCrystal* crystal = nullptr;      // the window's document
    TCrystalWindow* window = nullptr; // the owning window, also the Qt parent
    bool dimInsideSelection = false;
    bool dimOutsideSelection = false;
    bool drawInsideSelection = true;
    bool drawOutsideSelection = true;
    // The 3-D selection drawn over the crystal, owned.
    T3DSelection* selection3D = nullptr;
    // (The plane being defined with the plane tool is the window's
    // planeInProgress, so that it survives a switch of the view.)
    TObject* backgroundImage = nullptr; // an image object, owned
    std::int32_t imageCentreX = 0;                   // screen centre of the picture
    std::int32_t imageCentreY = 0;
    bool scaleImageToModel = false;

    // Atoms inside and outside the 3-D selection back to full view: each
    // set dim flag is cleared and its dimming undone.
    void switchDimmingOff();
    // The four selection flags applied to the atoms again (after the
    // selection or the view moved).
    void reapplySelectionFlags();
    // What paintEvent shows, on any painter: the background colour, the
    // background picture, the crystal, the display objects and the 3-D
    // selection, antialiased when the window's "Draw AntiAliased" is on.
    void paintPicture(QPainter& painter);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool recording() const;
    // The reciprocal-lattice pattern as an object, or null.
    TObject* latticeObject() const;
    // Zooms the crystal, then the picture when it follows the model.
    void zoomCrystal(double factor);
    Vector3 toScreen(double x, double y, double z = 0.0) const;
    Vector3 toCartesian(double x, double y, double z = 0.0) const;
    void showImageMenu(QContextMenuEvent* event);
    void showSelectionMenu(QContextMenuEvent* event);
    // The pointer tool's press: the first thing under the point wins.
    void pointerPress(QMouseEvent* event, const QPoint& p);
    void colourPickerPress(const QPoint& p, Qt::KeyboardModifiers modifiers);
    void selection3DPress(int tool, const QPoint& p);
    void polygonSelectionPress(const QPoint& p);
    // The pointer and hand tools' drag of a selected background picture.
    bool dragBackgroundImage(QMouseEvent* event, int tool);
    void panCrystal(const QPoint& to);
};

// The crystal view's context menu of the 2-D area and of the window's
// OpenGL view, run modally at globalPos. The display items reach the
// window's command slots at once; the connector style items act after the
// menu closes, then the view repaints (repaint), and "Use OpenGL" switches
// the view last. The OpenGL view shows "Use OpenGL" checked by the crystal's
// flag (openGLItemCheckable).
void runCrystalViewMenu(TCrystalWindow& window, TCrystal& crystal, const QPoint& globalPos,
                        bool openGLItemCheckable, const std::function<void()>& repaint);
