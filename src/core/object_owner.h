#pragma once

// The widget a TObject lives in: a document window (TWindow) or a 2-D drawing
// area (TDrawingArea). Objects convert coordinates, read the zoom and ask for
// repaints only through this interface, so the object model needs no widget
// code. TWindow and TDrawingArea (and any other view that hosts objects)
// inherit it; their conversion families, declared with the same names and
// signatures, override the defaults below.

#include "core/geometry.h"
#include "core/window_kinds.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QWidget;

// A point of two doubles whose conversions round to whole numbers in both
// directions (QPointF and DoublePoint round only when going to the screen).
struct RoundedPoint {
    double x = 0.0, y = 0.0;
};

class TObjectOwner
{
public:
    virtual ~TObjectOwner();

    // The widget itself (parent of menus and dialogs an object opens).
    virtual QWidget* ownerWidget() = 0;

    // The owner that encloses this one: for a drawing area, the nearest
    // ancestor widget that is an owner (its window); null when there is none.
    // An object given only a drawing area takes this as its window.
    virtual TObjectOwner* parentOwner() { return nullptr; }
    // For a document window: the 2-D drawing area it shows (the view widget a
    // subclass installs); null for a plain window and for other owners.
    virtual TObjectOwner* installedDrawingArea() { return nullptr; }

    // Zoom of the view (screen units per model unit) and the screen position
    // of the model origin: screen = model x viewScale + origin.
    virtual double viewScale() const = 0;
    virtual double viewOriginX() const { return 0.0; }
    virtual double viewOriginY() const { return 0.0; }

    // Schedules a repaint of the widget (QWidget::update). Nothing paints
    // outside a paint event; objects that want to be seen at once call this.
    virtual void repaintView() = 0;
    // The repaint an object asks of its window when it has no drawing area;
    // a document window may activate itself first.
    virtual void repaintWindow() { repaintView(); }

    // --- what objects read of the widget and of a document window ------------
    // The defaults answer for an owner without a widget that is no document
    // window; windows and drawing areas override them.
    // The rectangle of ownerWidget() in its own coordinates (QWidget::rect()).
    virtual QRect ownerWidgetRect() { return QRect(); }
    // A document window's kind (TWindow::kind); 0 for any other owner.
    virtual WindowKind documentWindowKind() const { return 0; }
    bool isDocumentWindow() const { return documentWindowKind() != 0; }
    // True for a 2-D drawing area (TDrawingArea) inside a window.
    virtual bool isDrawingArea() const { return false; }
    // A document window's view rectangle (TWindow::viewRect).
    virtual QRect documentViewRect() { return QRect(); }
    // A read-out in a document window's information display.
    virtual void showInfo(const char* text) { (void)text; }
    // A document window's own update (it may activate itself and repaints);
    // nothing for other owners.
    virtual void updateDocumentWindow() {}
    // The calibration of lengths measured in the view (an image window's
    // pixel sizes along x and y and unit code); false when the view has none.
    virtual bool lengthCalibration(float& pixelSizeX, float& pixelSizeY, std::int32_t& unitCode)
    {
        (void)pixelSizeX;
        (void)pixelSizeY;
        (void)unitCode;
        return false;
    }

    // --- conversions, in place ---------------------------------------------
    // The defaults apply the view transform above. Model to screen:
    // DoubleRect, QRectF and the single-coordinate double forms unrounded;
    // DoublePoint, QPointF, RoundedPoint rounded half away from zero and kept
    // as whole-number doubles; QRect truncated toward zero; IntRect, QPoint
    // and the int forms rounded half away from zero. Screen to model: the
    // same, except that DoublePoint and QPointF are not rounded.
    virtual void screenToModel(DoubleRect& r);
    virtual void screenToModel(DoublePoint& p);
    virtual void screenToModel(QPointF& p);
    virtual void screenToModel(QRectF& r);
    virtual void screenToModel(QRect& r);
    virtual void screenToModel(IntRect& r);
    virtual void screenToModel(RoundedPoint& p);
    virtual void screenToModel(QPoint& p);

    virtual void modelToScreen(DoubleRect& r);
    virtual void modelToScreen(DoublePoint& p);
    virtual void modelToScreen(QPointF& p);
    virtual void modelToScreen(QRectF& r);
    virtual void modelToScreen(QRect& r);
    virtual void modelToScreen(IntRect& r);
    virtual void modelToScreen(RoundedPoint& p);
    virtual void modelToScreen(QPoint& p);

    // The view position of a model point; the default copies in to out.
    virtual void projectPoint3D(Vector3& out, const Vector3& in);
    // Both results of a crystal view's projection: the model direction
    // rotated into the view (angstroms) and the point replaced by its drawing
    // position. The default leaves rotated equal to the point and projects
    // the point through projectPoint3D.
    virtual void projectPointInView(Vector3& rotated, Vector3& point);

    virtual int screenToModelX(int x);
    virtual double screenToModelX(double x);
    virtual int screenToModelY(int y);
    virtual double screenToModelY(double y);
    virtual int modelToScreenX(int x);
    virtual double modelToScreenX(double x);
    virtual int modelToScreenY(int y);
    virtual double modelToScreenY(double y);
};
