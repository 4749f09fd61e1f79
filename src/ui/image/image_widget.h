#pragma once

// TImageWidget: one image shown inside another window's layout, fitted to the
// widget, with zoom and pan. Widgets that listen to each other's 'draw'
// messages zoom and pan together.

#include "core/listener.h"
#include "ui/crystalview/drawing_area.h"

#include <QRect>

class TImage;

// The data of a 'draw' message: the sender's offsets and scale.
struct ImageViewState {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    double scale = 1.0;
};

class TImageWidget : public TDrawingArea, public TCommander, public TListener
{
    Q_OBJECT

public:
    // Asked first on a double click; true means handled.
    using DoubleClickHook = bool (*)(void* userData, TImageWidget* widget);

    explicit TImageWidget(QWidget* parent = nullptr);
    ~TImageWidget() override;

    // Shows the image. Without an image array, an image already shown is
    // replaced (deleted when owns is set) without refitting; the first image
    // is fitted. With an array the image becomes current, fitted only while
    // nothing has been fitted yet.
    void setImage(TImage* image, bool owns);

    // Fits the image to the widget, centred.
    void resetView() override;

    using TDrawingArea::modelToScreen;
    using TDrawingArea::screenToModel;
    void screenToModel(DoubleRect& r) override;
    void screenToModel(DoublePoint& p) override;
    void screenToModel(QPointF& p) override;
    void screenToModel(QRectF& r) override;
    void screenToModel(QRect& r) override;
    void screenToModel(IntRect& r) override;
    void screenToModel(RoundedPoint& p) override;
    void screenToModel(QPoint& p) override;
    void modelToScreen(DoubleRect& r) override;
    void modelToScreen(DoublePoint& p) override;
    void modelToScreen(QPointF& p) override;
    void modelToScreen(QRectF& r) override;
    void modelToScreen(QRect& r) override;
    void modelToScreen(IntRect& r) override;
    void modelToScreen(RoundedPoint& p) override;
    void modelToScreen(QPoint& p) override;

    // Takes the view of another widget's 'draw' message; null data ends the
    // subscription.
    bool handleMessage(ListenerMessage* message) override;

    TImage* image = nullptr;
    TImage** images = nullptr; // a set of images the widget may own instead of one
    int imageCount = 0;
    QRect displayRect; // where the whole image is drawn (right and bottom by setCoords)
    double centreX = 0.0, centreY = 0.0;
    float offsetX = 0.0f, offsetY = 0.0f; // screen position of pixel (0, 0)
    bool ownsImages = false;
    bool wheelZoom = false;
    DoubleClickHook doubleClickHook = nullptr;
    void* doubleClickData = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Sends 'draw' with this view when some listener wants it.
    void broadcastView();
    // The display rectangle of the current scale at the rounded offsets.
    void placeDisplayRect();
    // The fit without the repaint.
    void fit();
};
