#pragma once

// TDrawingArea: the base of the 2-D view widgets that document windows put in
// their centre. It keeps a view transform of one scale and two offsets
// (screen = model x scale + offset), owns the annotation objects painted over
// the document, remembers the mouse and modifier state of the current gesture
// for its subclasses and zooms with a two-finger pinch.
//
// The conversion family (screenToModel, modelToScreen, projectPoint3D and the
// single-coordinate forms) is TObjectOwner's, driven by viewScale() and the
// view origin below; TObject forwards its own conversions here, so every
// annotation drawn over the view converts through it. Subclasses that keep
// their transform elsewhere (the crystal drawing area) override the family.

#include "core/geometry.h"
#include "core/object_owner.h"

#include <QPinchGesture>
#include <QPoint>
#include <QWidget>
#include <cstdint>

class QPainter;
class TDisplayObjectList;
class TImage;
class TObject;
class TSelection;

class TDrawingArea : public QWidget, public TObjectOwner
{
    Q_OBJECT

public:
    explicit TDrawingArea(QWidget* parent = nullptr);
    // Deletes the display list (with the objects it owns) and the 2-D selection.
    ~TDrawingArea() override;

    // --- virtual operations -----------------------------------------------------
    // Width and height of the widget's rectangle.
    virtual void viewSize(float* width, float* height);
    // Scale 1, offsets 0, repaint.
    virtual void resetView();
    // The model point of a view point; here the point itself.
    virtual void unprojectPoint3D(Vector3& out, const Vector3& in);
    // Hands the gesture's change flags, scale factor and state to applyPinch.
    virtual void pinchTriggered(QPinchGesture* gesture);
    // One pinch step: zooms the view while the scale factor changes; a
    // finished pinch returns the view to the scale it had when the touch
    // began. Kept apart from the gesture object, whose state only the gesture
    // machinery can set; subclasses that zoom their model override this.
    virtual void applyPinch(QPinchGesture::ChangeFlags changes, qreal scaleFactor, Qt::GestureState state);

    using TObjectOwner::modelToScreen;
    using TObjectOwner::modelToScreenX;
    using TObjectOwner::modelToScreenY;
    using TObjectOwner::projectPoint3D;
    using TObjectOwner::screenToModel;
    using TObjectOwner::screenToModelX;
    using TObjectOwner::screenToModelY;

    // --- display objects --------------------------------------------------------
    // Puts the object at the head of the list (created on first use), which
    // owns it from then on, places it on this area and makes it current.
    void addObject(TObject* object);
    // Deletes every selected object (those the list owns); no current object.
    void deleteSelectedObjects();
    // Deselects every object; no current object.
    void deselectAllObjects();
    // Oldest first, so newer objects are painted over older ones.
    void drawObjects(QPainter* painter);
    // The topmost selected object becomes current; false (and no current
    // object) when none is selected.
    bool findSelectedObject();
    // Moves the selected objects and repaints; nothing for (0, 0).
    void moveSelectedObjects(short dx, short dy);

    // --- background pictures of the document views ----------------------------------
    // Where a picture of the given size shows when it is placed in an area of
    // the given size: shrunk to fit (never enlarged), centred, never above or
    // left of the area.
    static QRect fittedPictureRect(const QSize& picture, const QSize& area);
    // The picture's rectangle at the model's zoom (pixels per angstrom) about
    // the screen centre, for images calibrated in angstroms or nanometres;
    // false for any other image.
    static bool pictureRectAtZoom(const TImage& image, float zoom, const QPoint& centre, QRect* out);

    // What one click of the zoom tool multiplies the scale by: 1.1 plain,
    // 2 with Shift, 1/1.1 with Alt, 0.5 with both.
    static double zoomClickFactor(bool shift, bool alt);

    // --- TObjectOwner -----------------------------------------------------------
    QWidget* ownerWidget() override { return this; }
    QRect ownerWidgetRect() override { return rect(); }
    bool isDrawingArea() const override { return true; }
    // The nearest ancestor widget that is an owner (the document window).
    TObjectOwner* parentOwner() override;
    double viewScale() const override { return scale; }
    double viewOriginX() const override { return xOffset; }
    double viewOriginY() const override { return yOffset; }
    void repaintView() override { QWidget::update(); }

    // --- data -------------------------------------------------------------------
    double scale = 1.0;
    double savedScale = 1.0; // the scale when the touch began; base of pinch zooming
    double xOffset = 0.0;
    double yOffset = 0.0;
    bool mouseDown = false;
    // Set by a double click: the next release only clears it.
    bool releaseAfterDoubleClick = false;
    QPoint previousPoint; // the press, then the last processed drag step
    QPoint currentPoint;  // the latest mouse position
    QPoint pressPoint;    // the press, for the whole drag
    Vector4 previousDragVector;
    Vector4 currentDragVector;
    bool shiftDown = false;
    bool altDown = false;
    bool controlDown = false;
    std::int32_t dragAxis = 0; // 0 none, 1 x, 2 y, 3 z
    // The 2-D selection of the view, owned; null unless a subclass sets it.
    TSelection* selection = nullptr;
    TObject* currentObject = nullptr;          // not owned
    TDisplayObjectList* displayList = nullptr; // owned; created by addObject

protected:
    // The area takes over the background picture: the one in slot is
    // detached and deleted first; handing back the held one changes nothing.
    template <typename Picture>
    void adoptBackgroundPicture(Picture*& slot, Picture* picture)
    {
        if (picture == slot)
            return;
        dropBackgroundPicture(slot);
        slot = picture;
        if (slot)
            slot->setDrawingArea(this);
    }
    template <typename Picture>
    static void dropBackgroundPicture(Picture*& slot)
    {
        if (!slot)
            return;
        slot->setDrawingArea(nullptr);
        delete slot;
        slot = nullptr;
    }

    bool event(QEvent* event) override;
    // The modifier flags follow the keys; letting Alt go with the zoom tool
    // brings back the zoom-in cursor.
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
