#pragma once

// TColorTableFrame, the strip that shows a colour table as coloured bands
// and, when rotatable, lets the user rotate its entries cyclically by
// dragging along it.

#include "model/gl3d/color_tables.h"

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QRgb>

class TColorTableFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TColorTableFrame(QWidget* parent = nullptr);

    // Shows the table (not owned; it must outlive the frame's use of it) in
    // its own order, undoing any rotation. Neither repaints nor emits.
    void setColorTable(const QList<QRgb>* table);
    const QList<QRgb>* colorTable() const { return source; }
    // What the frame paints: displayed entry i is source entry indexMap[i].
    const QList<QRgb>& displayedEntries() const { return displayed; }
    const QList<int>& indexMap() const { return map; }

    void setRotatable(bool on) { rotatable = on; }
    bool isRotatable() const { return rotatable; }

signals:
    // A drag has rotated the displayed entries.
    void colorTableEntriesChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rotateBy(int shift);

    const QList<QRgb>* source = nullptr; // not owned
    QList<QRgb> displayed;
    QList<int> map;
    bool rotatable = false;
    QPoint lastPosition;
    QPoint pressPosition;
};
