#pragma once

// TSingleObjectDisplayWidget: a preview that shows one free-standing shape
// on a plain background with the length of its first vertex, and lets the
// user turn, move and zoom it with the mouse, the wheel and the arrow keys.
// It is the shape's window (TObjectOwner), so the shape repaints through it.

#include <QPoint>
#include <QWidget>

#include "core/object_owner.h"

class TObject;
class TShape;

class TSingleObjectDisplayWidget : public QWidget, public TObjectOwner
{
    Q_OBJECT

public:
    explicit TSingleObjectDisplayWidget(QWidget* parent = nullptr);
    ~TSingleObjectDisplayWidget() override;

    // Shows the shape (not owned; null shows nothing) centred in the widget
    // and remembers the length of its first vertex.
    void setShape(TShape* shape);

    // --- TObjectOwner ----------------------------------------------------------
    QWidget* ownerWidget() override { return this; }
    double viewScale() const override { return 1.0; }
    void repaintView() override { QWidget::update(); }

    // --- data --------------------------------------------------------------------
    int backgroundKind = 1;  // 1 black, 2 white, 3 red, 4 green, 5 blue; others paint no background
    TShape* shape = nullptr; // not owned
    float vertexLength = 0.0f;
    QPoint lastPosition;
    bool shiftDown = false;
    bool altDown = false;
    bool controlDown = false;
    // The product of the applied wheel factors; a double click with the zoom
    // tool resets it together with the two view offsets. The shape's own scale
    // is what the wheel changes; nothing reads these.
    double zoom = 1.0;
    double viewOffsetX = 0.0;
    double viewOffsetY = 0.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void readModifiers(Qt::KeyboardModifiers modifiers);
};
