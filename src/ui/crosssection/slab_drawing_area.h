#pragma once

// TSlabDrawingArea: the view widget of a slab document (a cross-section or
// an interface). It paints the model over a white ground, with an optional
// background image beneath it, a square grid, guides, the annotation
// objects of its display list and a 2-D and a 3-D selection over it. Every
// coordinate conversion goes through the model's own slab conversions, so
// objects drawn over the view stay put on the slab while it is zoomed and
// panned. Mouse tools, keys, wheel, pinch and context menus act on the
// model, its selections and the background image.
//
// The behaviour that differs between documents is behind the virtual
// document hooks and the per-tool handlers, which the cross-section and
// interface areas override.

#include "ui/crystalview/drawing_area.h"

#include <QPoint>
#include <cstdint>

class QContextMenuEvent;
class QMenu;
class QMouseEvent;
class T3DSelection;
class TCreateGuideControl;
class TGrid;
class TImage;
class TSlabModel;
class TSlabWindow;
struct TBoldGuidePair;

class TSlabDrawingArea : public TDrawingArea
{
    Q_OBJECT

public:
    // The window is the Qt parent; neither it nor the model is owned.
    TSlabDrawingArea(TSlabModel* model, TSlabWindow* window);
    // Deletes the grid, the background image, the 3-D selection, the guides
    // and guide controls; then the display list and the 2-D selection go.
    ~TSlabDrawingArea() override;

    // Deletes everything that refers to the model (both selections, the
    // display objects, the guides) and forgets the model: the window calls
    // it before it deletes its document.
    void releaseModel();

    // --- painting ---------------------------------------------------------------------
    // The picture of paintEvent on a caller's painter: what the view shows,
    // antialiased when `antialiased` ("Draw AntiAliased") is set.
    void paintContents(QPainter* painter);
    int objectCount() const;

    // --- background image ---------------------------------------------------------------
    // Replaces (and deletes) the current image; the area owns the new one. No
    // repaint, no placing.
    void setBackgroundImage(TImage* image);
    void removeBackgroundImage();
    // Fits a newly set image into the area (shrunk, never enlarged),
    // centred; records its centre and clears imageScaledToModel.
    void fitBackgroundImage();
    // Sizes the image to the model's zoom about imageCentre (images in
    // angstroms or nanometres only).
    void scaleBackgroundImageToModel();

    // --- document hooks -------------------------------------------------------------------
    // The cross-section's forms; the interface area overrides them.
    virtual void fitModelToView(int width, int height);
    virtual void projectModel();
    virtual void resetModelOrientation();
    virtual void moveSelectedModelAtoms(float dx, float dy, float dz);
    // Clears the dimming flags of the 3-D selection and undoes their dimming.
    virtual void undimSelection();
    // The dimming flags applied again after the 3-D selection moved.
    virtual void redimSelection();

    // --- conversions through the model's slab conversions (base transform without a model) --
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
    // rotated := the slab point turned about the slab centre by the view;
    // point := its screen position (x, y pixels, y flipped; z the zoomed depth).
    void projectPointInView(Vector3& rotated, Vector3& point) override;
    // out := the screen position of the slab point.
    void projectPoint3D(Vector3& out, const Vector3& in) override;
    int screenToModelX(int x) override;
    double screenToModelX(double x) override;
    int screenToModelY(int y) override;
    double screenToModelY(double y) override;
    int modelToScreenX(int x) override;
    double modelToScreenX(double x) override;
    int modelToScreenY(int y) override;
    double modelToScreenY(double y) override;

    // Zooms the model (or the reciprocal lattice) by the gesture's change.
    void applyPinch(QPinchGesture::ChangeFlags changes, qreal scaleFactor, Qt::GestureState state) override;

    // --- data -------------------------------------------------------------------------------
    bool antialiased = true;
    T3DSelection* selection3D = nullptr; // owned
    TGrid* grid = nullptr;               // owned, hidden at first
    bool showGuides = false;
    TBoldGuidePair* boldGuides = nullptr;           // owned; made at the first paint with guides
    TCreateGuideControl* topGuideControl = nullptr; // owned
    TCreateGuideControl* leftGuideControl = nullptr;
    TSlabWindow* window = nullptr;
    TSlabModel* model = nullptr;          // not owned
    TImage* backgroundImage = nullptr;    // owned
    QPoint imageCentre;                   // screen centre about which the image is resized
    bool imageScaledToModel = false;
    bool dimInside = false;
    bool dimOutside = false;

protected:
    bool pressMadeCopy = false; // the press duplicated the selected object already

public slots:
    // Layer index - 1 becomes current (entry 0: all layers); repaint.
    void selectLayer(int index);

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

    // --- tools, one handler per gesture step -------------------------------------------------
    virtual void toolPress(int tool, QMouseEvent* event, const QPoint& p);
    // dx, dy: the screen step with dy already flipped upward.
    virtual void toolDrag(int tool, QMouseEvent* event, float dx, float dy);
    virtual void toolRelease(int tool, QMouseEvent* event);
    virtual void toolDoubleClick(int tool);

    // Tool cases the interface area reuses.
    // A press that misses the selected 2-D or 3-D selection deselects it and
    // ends there, unless `missGoesOn`: then the press reaches the model too.
    void pointerPress(QMouseEvent* event, const QPoint& p, bool missGoesOn = false);
    void zoomClick(Qt::KeyboardModifiers modifiers);
    void rectangleOrOvalPress(int tool, const QPoint& p);
    void polygonPress(const QPoint& p);
    void moveAtomPress(const QPoint& p, Qt::KeyboardModifiers modifiers);
    void selection3DPress(int tool, const QPoint& p, Qt::KeyboardModifiers modifiers);
    void ovalTo3DRelease(bool ellipsoid, Qt::KeyboardModifiers modifiers);
    // The drag step as a slab delta (from the last point to the mouse), with
    // the axis lock when lock is set (fixed at the first move of a drag).
    Vector3 slabDelta(const QPoint& to, bool lock);
    void panModel(float dx, float dy);

    // --- menus --------------------------------------------------------------------------------
    // The entry triggers the window's slot of that name.
    QAction* addWindowEntry(QMenu* menu, const char* text, const char* slot, bool checkable = false,
                            bool checked = false);
    virtual void showMainMenu(QContextMenuEvent* event);
    virtual void showSelectionMenu(QContextMenuEvent* event);
    // "Edit..." and the lattice entry at the head of the main menu.
    virtual void addMainMenuHead(QMenu* menu);
    // "View Options" and "Model View".
    void addViewSubmenus(QMenu* menu);
    // The document's own entries: in the main menu after the view submenus,
    // in the selection menu after the dimming switches (each ending with a
    // separator). None here.
    virtual void addMainMenuDocumentEntries(QMenu* menu) { (void)menu; }
    virtual void addSelectionMenuDocumentEntries(QMenu* menu) { (void)menu; }

    // One zoom step of the model; the background image follows when scaled.
    void zoomModel(double factor);
    // The reciprocal lattice of the model's crystal, or null.
    virtual TObject* latticeObject() const;
    // Steps through the layers (Up +1, Down -1) through the window's layer box.
    void stepLayer(int direction);
    // Whether the arrow and delete keys act on floating pasted atoms.
    virtual bool keysMovePastedAtoms() const { return true; }
    // The 3-D selection deleted by a key: every atom shown again.
    virtual void discardSelection3D();
    // A new 3-D polygon is about to replace the old selection.
    virtual void startingSelection3DPolygon() {}
};
