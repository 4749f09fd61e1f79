/*
 * Places, paints and drags guide lines over a view, and paints the hatched strips along its edges.
 * A guide's lasting position is its model coordinate: each draw converts that to the screen and
 * rebuilds bounds, so the line follows zoom and pan, while a drag converts the mouse point back to
 * the model. The strips depend on the widget's size alone.
 */
#include "ui/crystalview/guide.h"

#include "core/four_char_code.h"

#include <QBrush>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace {

// The rectangle of the owner's widget, or an empty one.
QRect ownerRect(TObjectOwner* owner)
{
    QWidget* w = owner ? owner->ownerWidget() : nullptr;
    return w ? w->rect() : QRect();
}

} // namespace

// --- TGuide -------------------------------------------------------------------------

TGuide::TGuide(TObjectOwner* area, float x, float y, int orientation_)
    : TObject(area), orientation(orientation_)
{
    kind = kObjectKindGuide;
    setDrawingArea(area);
    bounds = QRect(int(x), int(y), 1, 1);
    if (area) {
        const QRect r = ownerRect(area);
        if (orientation == kHorizontal)
            bounds = QRect(0, int(y), r.width(), 1);
        else
            bounds = QRect(int(x), 0, 1, r.height());
    }
    // Both coordinates are converted, but later placement reads only model y for a horizontal
    // guide and only model x for a vertical one.
    QPointF model(x, y);
    screenToModel(model);
    modelX = float(model.x());
    modelY = float(model.y());
}

TGuide::~TGuide() = default;

void TGuide::placeInWindow()
{
    // With scale 2 and offset 10, a model y of 20 lands on screen row 50; at scale 3 it moves to
    // row 70. Without a window, bounds stays as it was.
    QPointF screen(modelX, modelY);
    modelToScreen(screen);
    if (!window)
        return;
    const QRect r = ownerRect(window);
    if (orientation == kHorizontal)
        bounds = QRect(0, int(screen.y()), r.width(), 1);
    else
        bounds = QRect(int(screen.x()), 0, 1, r.height());
}

void TGuide::draw(QPainter* painter)
{
    if (!painter)
        return;
    placeInWindow();
    QPen pen(Qt::black);
    pen.setWidth(1);
    pen.setStyle(Qt::DashDotLine);
    painter->setPen(pen);
    // The rectangle is one pixel thick, so its two corners share a row or a column and the line
    // comes out straight.
    painter->drawLine(bounds.topLeft(), bounds.bottomRight());
    pen.setStyle(Qt::SolidLine);
    painter->setPen(pen);
}

bool TGuide::contains(const QPoint& point)
{
    // setTop moves only the upper edge, so the height has to be set after it. A line on row 100
    // gives rows 96 to 103: four above the line, three below.
    QRect band = bounds;
    if (orientation == kHorizontal) {
        band.setTop(bounds.top() - 4);
        band.setHeight(8);
    } else {
        band.setLeft(bounds.left() - 4);
        band.setWidth(8);
    }
    return band.contains(point);
}

bool TGuide::mousePress(QMouseEvent* event, int)
{
    // This tests the one-pixel bounds, not the wider band of contains(), so a press two pixels off
    // the line clears the selection and is still consumed.
    if (event)
        setSelected(bounds.contains(event->position().toPoint()));
    return true;
}

bool TGuide::mouseMove(QMouseEvent* event, int)
{
    if (!event)
        return false;
    const QPoint m = event->position().toPoint();
    const QRect r = window ? ownerRect(window) : QRect();
    // Stays at the origin when the mouse is outside, which is what sends the guide to the edge:
    // with scale 2 and offset 10, screen 0 becomes model -5, and the next draw maps that back to
    // 0.
    QPointF screen(0.0, 0.0);
    bool consumed = false;
    if (window && r.contains(m)) {
        if (orientation == kHorizontal) {
            bounds = QRect(0, m.y(), r.width(), 1);
            screen = QPointF(0.0, m.y());
        } else {
            bounds = QRect(m.x(), 0, 1, r.height());
            screen = QPointF(m.x(), 0.0);
        }
        consumed = true;
    }
    screenToModel(screen);
    modelX = float(screen.x());
    modelY = float(screen.y());
    return consumed;
}

// --- TBoldGuide ------------------------------------------------------------------------

TBoldGuide::TBoldGuide(TObjectOwner* area, float x, float y, int orientation_)
    : TGuide(area, x, y, orientation_)
{
}

void TBoldGuide::draw(QPainter* painter)
{
    if (!painter)
        return;
    placeInWindow();
    painter->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter->drawLine(bounds.topLeft(), bounds.bottomRight());
}

// --- TCreateGuideControl -----------------------------------------------------------------

TCreateGuideControl::TCreateGuideControl(int edge_, TObjectOwner* area) : TObject(area), edge(edge_)
{
    if (area)
        placeInWindow();
}

TCreateGuideControl::~TCreateGuideControl() = default;

void TCreateGuideControl::placeInWindow()
{
    // The top strip takes the corner and the side strip starts below it, so they never overlap: a
    // 300 x 200 widget gives 300 x 8 and 8 x 192.
    const QRect r = ownerRect(window);
    if (edge == 0)
        bounds = QRect(0, 0, r.width(), 8);
    else
        bounds = QRect(0, 8, 8, r.height() - 8);
}

void TCreateGuideControl::draw(QPainter* painter)
{
    if (!painter)
        return;
    placeInWindow();
    painter->fillRect(bounds, QBrush(Qt::black, Qt::DiagCrossPattern));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black));
    // A one-pixel outline reaches one pixel beyond the given width and height. Taking 1 off the
    // strip's thickness puts the inner edge on its last pixel row or column.
    if (edge == 0)
        painter->drawRect(QRect(bounds.left(), bounds.top(), bounds.width(), bounds.height() - 1));
    else
        painter->drawRect(QRect(bounds.left(), bounds.top(), bounds.width() - 1, bounds.height()));
}

// --- TBoldGuidePair ------------------------------------------------------------------------

TBoldGuidePair::TBoldGuidePair(TObjectOwner* area_) : area(area_)
{
    const QRect r = ownerRect(area);
    const float cx = float(r.width() * 0.5), cy = float(r.height() * 0.5);
    horizontal = new TBoldGuide(area, cx, cy, TGuide::kHorizontal);
    vertical = new TBoldGuide(area, cx, cy, TGuide::kVertical);
    QRect h = horizontal->bounds;
    h.moveTo(0, h.top() + int(yOffset));
    horizontal->setRect(h);
    QRect v = vertical->bounds;
    v.moveTo(v.left() + int(xOffset), 0);
    vertical->setRect(v);
}

TBoldGuidePair::~TBoldGuidePair()
{
    delete horizontal;
    delete vertical;
}

void TBoldGuidePair::draw(QPainter* painter)
{
    // Each guide's draw calls placeInWindow, which, when the guide has a window, replaces the
    // rectangle set here with one derived from its model position.
    const QRect r = ownerRect(area);
    horizontal->setRect(QRect(0, int(r.height() * 0.5 + yOffset), r.width(), 1));
    QRect v(int(r.width() * 0.5 + xOffset), 0, 1, 1);
    v.setBottom(r.height());
    vertical->setRect(v);
    vertical->draw(painter);
    horizontal->draw(painter);
}
