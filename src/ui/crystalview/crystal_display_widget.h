#pragma once

// TCrystalDisplayWidget: a small preview of one crystal inside a form (the
// chooser of a CIF file that holds several structures). The user can zoom,
// turn and pan the preview and ask for atom information with the palette's
// tools before choosing. It keeps the plain view transform of the drawing
// areas (screen = model x scale + offset) through the same conversion code.
//
// TCrystalView: a graphics view that draws one object.

#include "core/object_owner.h"

#include <QGraphicsView>
#include <QPoint>
#include <QWidget>
#include <cstdint>

class TCrystal;
class TObject;

class TCrystalDisplayWidget : public QWidget, public TObjectOwner
{
    Q_OBJECT

public:
    explicit TCrystalDisplayWidget(QWidget* parent = nullptr);
    // The crystal is not deleted: the chooser owns it.
    ~TCrystalDisplayWidget() override;

    // Shows the crystal (null: none): it takes its view from this widget.
    void setCrystal(TCrystal* crystal);
    // Scale 1, offsets 0, repaint.
    virtual void resetView();

    using TObjectOwner::modelToScreen;
    using TObjectOwner::screenToModel;
    // out := the screen position of the model point through the crystal's
    // view (its rotation and zoom), y flipped to the widget's height.
    void projectPoint3D(Vector3& out, const Vector3& in) override;

    // --- TObjectOwner ---------------------------------------------------------------
    QWidget* ownerWidget() override { return this; }
    QRect ownerWidgetRect() override { return rect(); }
    TObjectOwner* parentOwner() override;
    double viewScale() const override { return scale; }
    double viewOriginX() const override { return xOffset; }
    double viewOriginY() const override { return yOffset; }
    void repaintView() override { QWidget::update(); }

    // --- data -------------------------------------------------------------------------
    TCrystal* crystal = nullptr; // not owned
    double scale = 1.0;
    double xOffset = 0.0;
    double yOffset = 0.0;
    bool mouseDown = false;
    QPoint previousPoint;
    QPoint currentPoint;
    // 1 black, 2 white, 3 red, 4 green, 5 blue; any other value: no fill.
    std::int32_t backgroundKind = 1;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class TCrystalView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit TCrystalView(QWidget* parent = nullptr, TObject* object = nullptr);

    std::int32_t drawingMode = 0;
    TObject* object = nullptr; // not owned

public slots:
    void setHighQualityAntialiasing(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
