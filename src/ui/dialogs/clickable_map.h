#pragma once

// Small widgets that turn mouse presses on a picture or a frame into
// signals. TClickableMap shows a picture laid out as a grid of equal cells
// (the space-group choosers' tables of symbols), reports the cell under a
// press and outlines the chosen cell.

#include <QFrame>
#include <QLabel>
#include <QSize>

class TClickableMap : public QLabel
{
    Q_OBJECT

public:
    explicit TClickableMap(QWidget* parent = nullptr);

    // Row-major index of the grid cell under p, or -1 outside the grid.
    // Column and row are integer quotients truncated toward zero, so a point
    // less than one cell left of or above the origin still counts as column
    // or row 0. Cells beyond cellCount are not excluded: the receiver
    // ignores indexes it has no entry for.
    virtual int cellIndexAt(const QPoint& p) const;

    // The owner writes the grid directly and repaints.
    QSize cellSize{57, 23};
    int originX = 6;
    int originY = 14;
    int cellCount = 27; // cells that carry an entry
    int selectedIndex = 0; // outlined when 0 <= selectedIndex < cellCount
    int rowCount = 6;
    int columnCount = 5;

signals:
    void clicked(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The same widget under the name forms may also use.
class TClickableLabel : public TClickableMap
{
    Q_OBJECT

public:
    explicit TClickableLabel(QWidget* parent = nullptr) : TClickableMap(parent) {}
};

// A frame that reports any press, without a position, and is outlined in blue.
class TClickableFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TClickableFrame(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool selected = false;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A frame that draws nothing until it is selected (then a blue outline).
class TSelectableFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TSelectableFrame(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool selected = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};
