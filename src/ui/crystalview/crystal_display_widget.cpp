/*
 * Draws one crystal inside a form and turns mouse and wheel input into changes of that crystal's
 * view; a second class is a graphics view that paints a single object itself. setCrystal makes the
 * widget the window of a crystal it does not own, and later events act on that crystal by the
 * palette's current tool and repaint. Rotation and zoom are kept in the crystal, so projectPoint3D
 * reads them there and not from the widget's scale and offsets. Without a crystal nothing is
 * painted and wheel events are passed on.
 */
#include "ui/crystalview/crystal_display_widget.h"

#include "ui/frame/tool_window.h"
#include "core/color.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "model/diffraction/recip_lattice.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>

TCrystalDisplayWidget::TCrystalDisplayWidget(QWidget* parent) : QWidget(parent) {}

TCrystalDisplayWidget::~TCrystalDisplayWidget() = default;

TObjectOwner* TCrystalDisplayWidget::parentOwner()
{
    // The search begins at the parent, so the widget cannot find itself. The dynamic_cast is
    // needed because QWidget and TObjectOwner are unrelated classes that only some widgets
    // combine.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* owner = dynamic_cast<TObjectOwner*>(w))
            return owner;
    }
    return nullptr;
}

void TCrystalDisplayWidget::setCrystal(TCrystal* newCrystal)
{
    crystal = newCrystal;
    if (crystal)
        static_cast<TObject*>(crystal)->setWindow(this);
    update();
}

void TCrystalDisplayWidget::resetView()
{
    scale = 1.0;
    xOffset = 0.0;
    yOffset = 0.0;
    update();
}

void TCrystalDisplayWidget::projectPoint3D(Vector3& out, const Vector3& in)
{
    if (!crystal) {
        out = in;
        return;
    }
    // The crystal's zoom scales the projection, as in the crystal window's
    // drawing area, so the preview and the window agree.
    Vector3 rotated, point = in;
    // The helper overwrites its point argument, so it works on a copy of in; the rotated but
    // unscaled position is not needed here.
    projectThroughCrystalView(*crystal, height(), rotated, point);
    out = point;
}

// --- painting and resizing --------------------------------------------------------------

void TCrystalDisplayWidget::paintEvent(QPaintEvent*)
{
    if (!crystal)
        return;
    QPainter painter(this);
    const QRect r = rect();
    if (const ColorRGB* fill = plainBackgroundColor(backgroundKind)) {
        const QColor color = fill->toQColor();
        painter.setPen(color);
        painter.fillRect(r, color);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::black);
    static_cast<TObject*>(crystal)->draw(&painter);
}

void TCrystalDisplayWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!crystal)
        return;
    // The crystal learns the widget's size here and not in setCrystal, so its rectangle follows
    // each resize event.
    crystal->setViewRect(rect());
    const QSize size = event->size();
    crystal->setRect(0, 0, short(size.width()), short(size.height()));
}

// --- mouse --------------------------------------------------------------------------------

void TCrystalDisplayWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // Both points are stored before the button test, so a press of another button also gives the
    // next drag its starting point.
    previousPoint = p;
    currentPoint = p;
    if (event->button() != Qt::LeftButton)
        return;
    mouseDown = true;
    if (!crystal)
        return;
    switch (currentTool()) {
    case kZoomTool: {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        const bool alt = event->modifiers() & Qt::AltModifier;
        const double factor = TDrawingArea::zoomClickFactor(shift, alt);
        const double oldScale = scale;
        scale = oldScale * factor;
        // The widget's scale only records the zoom; the crystal gets the ratio of new to old, so
        // going from 2 to 3 scales it by 1.5.
        static_cast<TObject*>(crystal)->scaleBy(float(scale / oldScale));
        update();
        break;
    }
    case kQuestionMarkTool:
        crystal->showAtomInfo(p, false);
        break;
    default:
        // The pointer and rotate tools only look at the atom under the
        // pointer, which changes nothing in a preview.
        break;
    }
}

void TCrystalDisplayWidget::mouseReleaseEvent(QMouseEvent*) {}

void TCrystalDisplayWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (crystal)
        static_cast<TObject*>(crystal)->mouseDoubleClick(event, currentTool());
}

void TCrystalDisplayWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton)
        return;
    const QPoint m = event->position().toPoint();
    currentPoint = m;
    if (!crystal)
        return;
    switch (currentTool()) {
    case kRotateTool:
        // Each move passes the step since the previous one. From (100, 50) to (104, 47) the
        // rotation gets (4, -3), while the hand tool below passes the opposite signs, (-4, 3).
        static_cast<TObject*>(crystal)->rotateByDrag(short(m.x() - previousPoint.x()),
                                                     short(m.y() - previousPoint.y()),
                                                     event->modifiers() & Qt::ShiftModifier);
        break;
    case kHandTool:
        static_cast<TObject*>(crystal)->moveBy(short(previousPoint.x() - m.x()), short(previousPoint.y() - m.y()));
        break;
    default:
        return;
    }
    // Has to follow the switch, because the steps above are measured from the old point.
    previousPoint = m;
    update();
}

void TCrystalDisplayWidget::wheelEvent(QWheelEvent* event)
{
    if (!crystal) {
        event->ignore();
        return;
    }
    const int d = event->angleDelta().y();
    if (std::abs(d) < 6) {
        event->ignore();
        return;
    }
    // A usual wheel notch of 120 gives 1.2^0.5, about 1.095, and a notch back gives the inverse,
    // so the two cancel.
    const double factor = std::pow(1.2, d / 240.0);
    const bool alt = event->modifiers() & Qt::AltModifier;
    TObject* lattice = crystal->reciprocalLattice;
    // The reciprocal lattice is zoomed alone in view 1, and in the other non-zero views while Alt
    // is held; otherwise the crystal is zoomed.
    if (lattice && (crystal->latticeView == 1 || (crystal->latticeView != 0 && alt)))
        lattice->scaleBy(factor);
    else
        static_cast<TObject*>(crystal)->scaleBy(factor);
    event->accept();
    update();
}

// --- TCrystalView -----------------------------------------------------------------------------

TCrystalView::TCrystalView(QWidget* parent, TObject* object_) : QGraphicsView(parent), object(object_)
{
    setViewport(new QWidget);
    setScene(new QGraphicsScene(this));
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    show();
}

void TCrystalView::setHighQualityAntialiasing(bool) {}

void TCrystalView::paintEvent(QPaintEvent*)
{
    if (!object || drawingMode == 1)
        return;
    // The painter has to be opened on the viewport, since the paint events of a QGraphicsView are
    // meant for that child widget and not for the view itself.
    QPainter painter(viewport());
    object->draw(&painter);
}

void TCrystalView::wheelEvent(QWheelEvent* event)
{
    if (!object)
        return;
    const int d = event->angleDelta().y();
    if (std::abs(d) < 6)
        return;
    const double factor = std::pow(1.2, d / 240.0);
    QGraphicsView::scale(factor, factor);
    event->accept();
}
