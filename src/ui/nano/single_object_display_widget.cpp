/*
 * Turns Qt's paint, mouse, wheel and key events into calls on one borrowed shape and asks for a
 * repaint after changing it. The tool from currentTool() decides what a drag does, while the wheel
 * and the arrow keys work with any tool. A press stores lastPosition and each move takes its step
 * from there, so the two handlers depend on each other. The shape is used through a plain pointer,
 * so whoever deletes it must first call setShape(nullptr).
 */
#include "ui/nano/single_object_display_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "ui/frame/tool_window.h"
#include "core/color.h"
#include "core/drawing.h"
#include "model/nano/shape.h"

namespace {

// Wheel deltas below this magnitude are trackpad noise.
constexpr int kSmallestWheelDelta = 6;
// Zoom steps closer to 1 than this are not worth a repaint.
constexpr double kSmallestZoomChange = 0.01;

} // namespace

TSingleObjectDisplayWidget::TSingleObjectDisplayWidget(QWidget* parent) : QWidget(parent)
{
    // Without a focus policy a plain widget gets no key events, and the arrow keys would do
    // nothing.
    setFocusPolicy(Qt::StrongFocus);
}

TSingleObjectDisplayWidget::~TSingleObjectDisplayWidget() = default;

// Asks for no repaint itself; the caller follows with update().
void TSingleObjectDisplayWidget::setShape(TShape* newShape)
{
    shape = newShape;
    if (!shape) {
        vertexLength = 0.0f;
        return;
    }
    shape->setCenter(static_cast<float>(width() / 2), static_cast<float>(height() / 2), 0.0f);
    vertexLength = shape->firstVertexLength();
}

void TSingleObjectDisplayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A kind without a colour gives null, and the fill is then left out.
    const ColorRGB* background = plainBackgroundColor(backgroundKind);
    if (background) {
        painter.fillRect(rect(), background->toQColor());
        // What the shape's labels stand out from.
        painter.setBackground(background->toQColor());
    }
    if (!shape)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black));
    shape->draw(&painter);
    const ColorRGB& labelColor = backgroundKind == 2 ? kBlackColor : kWhiteColor;
    drawLabel(&painter, 10.0f, 20.0f, QString::asprintf("Length of Verticies = %.3f", vertexLength), labelColor, 12);
}

void TSingleObjectDisplayWidget::mousePressEvent(QMouseEvent* event)
{
    if (!shape)
        return;
    const QPoint position = event->position().toPoint();
    // The edges count as inside.
    if (position.x() < 0 || position.x() > width() || position.y() < 0 || position.y() > height())
        return;
    // Stored before the button test, so a drag with another button also starts from its press.
    lastPosition = position;
    if (event->button() != Qt::LeftButton)
        return;
    if (shape->mousePress(event, currentTool()))
        update();
}

void TSingleObjectDisplayWidget::mouseMoveEvent(QMouseEvent* event)
{
    readModifiers(event->modifiers());
    const QPoint position = event->position().toPoint();
    const int dx = position.x() - lastPosition.x();
    const int dy = position.y() - lastPosition.y();
    if (shape) {
        switch (currentTool()) {
        case kPointerTool:
            shape->mouseMove(event, kPointerTool);
            update();
            break;
        case kRotateTool:
            // The step is that of one event, not of the whole drag: from (10, 10) to (13, 6) the
            // rotation gets 3 and 4.
            if (altDown)
                shape->moveBy(static_cast<short>(dx), static_cast<short>(-dy));
            else
                shape->rotateByDrag(dx, -dy, shiftDown);
            update();
            break;
        default: break;
        }
    }
    // Kept current for every tool, so a change of tool in mid-drag causes no jump.
    lastPosition = position;
}

void TSingleObjectDisplayWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    if (currentTool() != kZoomTool)
        return;
    zoom = 1.0;
    viewOffsetX = 0.0;
    viewOffsetY = 0.0;
    update();
}

void TSingleObjectDisplayWidget::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    // The base handler ignores the event, so accepting must come after it; otherwise the wheel
    // would also reach the parent.
    event->accept();
    if (!shape)
        return;
    const int d = event->angleDelta().y();
    if (std::abs(d) < kSmallestWheelDelta)
        return;
    // A power makes opposite turns cancel: 120 gives about 1.095, -120 about 0.913, and their
    // product is 1.
    const double factor = std::pow(1.2, d / 240.0);
    // A delta of 13 gives 1.0099 and is dropped, 14 gives 1.0107 and counts. Dropped steps are not
    // added up.
    if (std::fabs(1.0 - factor) < kSmallestZoomChange)
        return;
    zoom *= factor;
    shape->scaleBy(factor);
    update();
}

// Replaces all three flags, so a key released while another window had the focus is corrected by
// the next event read.
void TSingleObjectDisplayWidget::readModifiers(Qt::KeyboardModifiers modifiers)
{
    shiftDown = modifiers.testFlag(Qt::ShiftModifier);
    altDown = modifiers.testFlag(Qt::AltModifier);
    controlDown = modifiers.testFlag(Qt::ControlModifier);
}

void TSingleObjectDisplayWidget::keyPressEvent(QKeyEvent* event)
{
    readModifiers(event->modifiers());
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!shape)
            return;
        const short dx = event->key() == Qt::Key_Left ? -1 : (event->key() == Qt::Key_Right ? 1 : 0);
        const short dy = event->key() == Qt::Key_Up ? -1 : (event->key() == Qt::Key_Down ? 1 : 0);
        shape->moveBy(dx, dy);
        update();
        return;
    }
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return;
    // Set after readModifiers, so the flag is right whether or not the event's mask already counts
    // the key being pressed.
    case Qt::Key_Shift: shiftDown = true; return;
    case Qt::Key_Control: controlDown = true; return;
    case Qt::Key_Alt: altDown = true; return; // the Alt key plays the part of the Option key
    // The base class ignores keys it has no use for, which lets them travel on to the parent.
    default: QWidget::keyPressEvent(event); return;
    }
}

void TSingleObjectDisplayWidget::keyReleaseEvent(QKeyEvent* event)
{
    readModifiers(event->modifiers());
    switch (event->key()) {
    case Qt::Key_Shift: shiftDown = false; return;
    case Qt::Key_Control: controlDown = false; return;
    case Qt::Key_Alt: altDown = false; return;
    default: QWidget::keyReleaseEvent(event); return;
    }
}
