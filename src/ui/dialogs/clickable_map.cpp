/*
 * Turns mouse presses into signals and draws outlines around what is selected. A press on the map
 * goes through cellIndexAt and out as clicked, with -1 for a miss. The press leaves selectedIndex
 * alone, so the outline moves only once the owner sets that field and repaints.
 */
#include "ui/dialogs/clickable_map.h"

#include <QMouseEvent>
#include <QPainter>

TClickableMap::TClickableMap(QWidget* parent) : QLabel(parent) {}

int TClickableMap::cellIndexAt(const QPoint& p) const
{
    // Keeps the divisions below from dividing by zero.
    if (cellSize.width() <= 0 || cellSize.height() <= 0)
        return -1;
    const int column = (p.x() - originX) / cellSize.width();
    const int row = (p.y() - originY) / cellSize.height();
    if (column < 0 || column >= columnCount || row < 0 || row >= rowCount)
        return -1;
    // With the default grid, a press at (130, 40) gives column 124 / 57 = 2 and row 26 / 23 = 1,
    // hence index 1 * 5 + 2 = 7.
    return row * columnCount + column;
}

void TClickableMap::mousePressEvent(QMouseEvent* event)
{
    // Any button chooses; the press is not handed on to the label.
    emit clicked(cellIndexAt(event->position().toPoint()));
    event->accept();
}

void TClickableMap::paintEvent(QPaintEvent* event)
{
    // The label paints its picture first; otherwise it would cover the outline.
    QLabel::paintEvent(event);
    if (selectedIndex < 0 || selectedIndex >= cellCount || columnCount <= 0)
        return;
    const QRect cell(originX + (selectedIndex % columnCount) * cellSize.width(),
                     originY + (selectedIndex / columnCount) * cellSize.height(), cellSize.width(),
                     cellSize.height());
    QPainter painter(this);
    QPen pen = painter.pen();
    pen.setColor(Qt::darkBlue);
    pen.setWidth(4);
    painter.setPen(pen);
    painter.drawRect(cell);
}

TClickableFrame::TClickableFrame(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags) {}

void TClickableFrame::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    event->accept();
}

void TClickableFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen = painter.pen();
    pen.setColor(Qt::blue);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TSelectableFrame::TSelectableFrame(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags) {}

void TSelectableFrame::paintEvent(QPaintEvent*)
{
    if (!selected)
        return;
    QPainter painter(this);
    painter.setPen(Qt::blue);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
