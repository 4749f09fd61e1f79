#pragma once

// The look-up curve of the volume window: TLUTDisplay draws the
// brightness/contrast map as a straight ramp clipped to the unit square, over
// a fixed staircase of 32 bars. TLookupDisplayWidget is the older curve
// widget the control dock paints for (drawLookupCurve); TImageControlDockWidget
// is the dock of the window's control pane.

#include <QDockWidget>
#include <QPoint>
#include <QWidget>
#include <memory>

// The curve's end points in unit coordinates (x input, y output) for
// contrast c (negative: inverted) and brightness b; c = 0 gives the
// horizontal line at height b.
struct LookupCurve {
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
};
LookupCurve lookupCurve(double contrast, double brightness);

class TLUTDisplay : public QWidget
{
    Q_OBJECT

public:
    explicit TLUTDisplay(QWidget* parent = nullptr);

    float contrastValue() const { return contrast; }
    float brightnessValue() const { return brightness; }

public slots:
    // Slider 0..100: contrast v / (100.001 - v), always positive.
    void setContrastValue(int v);
    // Slider 0..100: brightness v / 100.
    void setBrightnessValue(int v);
    void invertContrast();
    // Contrast 1, brightness 0.5.
    void resetLUT();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int barValues[32] = {};
    float contrast = 1.0f;
    float brightness = 0.5f;
};

class TLookupDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TLookupDisplayWidget(QWidget* parent = nullptr);

    float contrast = 1.0f;
    float brightness = 0.5f;
    int barValues[32] = {};

public slots:
    // Both ignore the value.
    void setContrastValue(int v);
    void setBrightnessValue(int v);
};

// The curve of a TLookupDisplayWidget painted with the painter's current pen:
// the widget rectangle outlined twice, the ramp over the whole rectangle,
// then the 32 bars.
void drawLookupCurve(TLookupDisplayWidget* widget, QPainter* painter);

class TImageControlDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit TImageControlDockWidget(QWidget* parent = nullptr);
    ~TImageControlDockWidget() override;

protected:
    // Paints only the curve of a child TLookupDisplayWidget named
    // "displayLUT", when there is one.
    void paintEvent(QPaintEvent* event) override;

private:
    // Made with the dock and never shown.
    std::unique_ptr<TLookupDisplayWidget> lookupWidget;
};
