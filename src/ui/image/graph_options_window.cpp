#include "ui/image/graph_options_window.h"

#include "ui_graph_options_window.h"

#include "ui/image/graph_window.h"
#include "model/image/plot.h"

#include <QRadioButton>

namespace {

const char* const kPlotStyleButtons[] = {"drawFilled", "drawLine", "drawFilledLine", "drawPoints", "drawPointsLine"};
const char* const kMarkerButtons[] = {"drawSquares", "drawCrosses", "drawCircles"};

QString number(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6);
}

} // namespace

TGraphOptionsWindow::TGraphOptionsWindow(TGraphWindow* window)
    : QDialog(window), graphWindow(window), form(new Ui::TGraphOptionsWindow)
{
    form->setupUi(this);
    updateControls();
    connect(form->lineColor, &TColorButton::modified, this, &TGraphOptionsWindow::changeColor);
}

TGraphOptionsWindow::~TGraphOptionsWindow()
{
    if (graphWindow && graphWindow->styleDialog == this)
        graphWindow->styleDialog = nullptr;
    delete form;
}

CurveStyle* TGraphOptionsWindow::style()
{
    if (!graphWindow || curveIndex < 0 || curveIndex >= static_cast<int>(graphWindow->curveStyles.size()))
        return nullptr;
    return &graphWindow->curveStyles[curveIndex];
}

void TGraphOptionsWindow::redraw()
{
    if (graphWindow)
        graphWindow->update();
}

void TGraphOptionsWindow::updateControls()
{
    if (!graphWindow)
        return;
    form->xMin->setText(number(graphWindow->xMin));
    form->xMax->setText(number(graphWindow->xMax));
    form->yMin->setText(number(graphWindow->yMin));
    form->yMax->setText(number(graphWindow->yMax));
    const CurveStyle* s = style();
    if (!s)
        return;
    form->markerSize->setText(QString::number(s->markerSize));
    form->drawGrid->setChecked(s->drawGrid);
    form->drawFilledMarkers->setChecked(s->filledMarkers);
    for (int code = 0; code < 5; ++code)
        findChild<QRadioButton*>(kPlotStyleButtons[code])->setChecked(s->plotStyle == code);
    for (int code = 0; code < 3; ++code)
        findChild<QRadioButton*>(kMarkerButtons[code])->setChecked(s->markerShape == code);
    form->lineColor->setColorRGB(s->color);
}

// --- limits: a value is taken only when it keeps the minimum below the maximum

void TGraphOptionsWindow::xMinEdited(const QString& text)
{
    const float v = text.toFloat();
    if (graphWindow && v < graphWindow->xMax) {
        graphWindow->xMin = v;
        redraw();
    }
}

void TGraphOptionsWindow::xMaxEdited(const QString& text)
{
    const float v = text.toFloat();
    if (graphWindow && v > graphWindow->xMin) {
        graphWindow->xMax = v;
        redraw();
    }
}

void TGraphOptionsWindow::yMinEdited(const QString& text)
{
    const float v = text.toFloat();
    if (graphWindow && v < graphWindow->yMax) {
        graphWindow->yMin = v;
        redraw();
    }
}

void TGraphOptionsWindow::yMaxEdited(const QString& text)
{
    const float v = text.toFloat();
    if (graphWindow && v > graphWindow->yMin) {
        graphWindow->yMax = v;
        redraw();
    }
}

void TGraphOptionsWindow::spotSizeEdited(const QString& text)
{
    CurveStyle* s = style();
    bool ok = false;
    const int size = text.toInt(&ok, 10);
    // Sizes are 16-bit: larger ones are ignored like non-positive ones.
    if (!s || !ok || size <= 0 || size > 32767 || size == s->markerSize)
        return;
    s->markerSize = static_cast<std::int16_t>(size);
    redraw();
}

void TGraphOptionsWindow::drawFilledChanged(bool on)
{
    if (CurveStyle* s = style()) {
        s->filledMarkers = on;
        redraw();
    }
}

void TGraphOptionsWindow::drawGridChanged(bool on)
{
    if (CurveStyle* s = style()) {
        s->drawGrid = on;
        redraw();
    }
}

void TGraphOptionsWindow::changeColor(QColor colour)
{
    CurveStyle* s = style();
    if (!s)
        return;
    ColorRGB rgb;
    toColorRGB(colour, rgb);
    graphWindow->curveColors[curveIndex] = rgb;
    s->color = rgb;
    redraw();
    update();
}

void TGraphOptionsWindow::choosePlotStyle(int code)
{
    CurveStyle* s = style();
    if (!s)
        return;
    if (s->plotStyle >= 0 && s->plotStyle < 5)
        findChild<QRadioButton*>(kPlotStyleButtons[s->plotStyle])->setChecked(false);
    findChild<QRadioButton*>(kPlotStyleButtons[code])->setChecked(true);
    s->plotStyle = code;
    redraw();
}

void TGraphOptionsWindow::chooseMarkerShape(int code)
{
    CurveStyle* s = style();
    if (!s)
        return;
    if (s->markerShape >= 0 && s->markerShape < 3)
        findChild<QRadioButton*>(kMarkerButtons[s->markerShape])->setChecked(false);
    findChild<QRadioButton*>(kMarkerButtons[code])->setChecked(true);
    s->markerShape = code;
    redraw();
}

void TGraphOptionsWindow::drawPointsClicked(bool) { choosePlotStyle(kPlotPoints); }
void TGraphOptionsWindow::drawPointsLineClicked(bool) { choosePlotStyle(kPlotPointsLine); }
void TGraphOptionsWindow::drawLineClicked(bool) { choosePlotStyle(kPlotLine); }
void TGraphOptionsWindow::drawFilledClicked(bool) { choosePlotStyle(kPlotFilled); }
void TGraphOptionsWindow::drawFilledLineClicked(bool) { choosePlotStyle(kPlotFilledLine); }
void TGraphOptionsWindow::drawCirclesClicked(bool) { chooseMarkerShape(kMarkerCircles); }
void TGraphOptionsWindow::drawCrossesClicked(bool) { chooseMarkerShape(kMarkerCrosses); }
void TGraphOptionsWindow::drawSquaresClicked(bool) { chooseMarkerShape(kMarkerSquares); }
