#include "ui/image/graph_options_window.h"

#include "ui_graph_options_window.h"

#include "ui/image/graph_window.h"
#include "model/image/plot.h"

#include <QLineEdit>
#include <QRadioButton>
#include <optional>

#include "ui/frame/number_fields.h"

namespace {

const char* const kPlotStyleButtons[] = {"drawFilled", "drawLine", "drawFilledLine", "drawPoints", "drawPointsLine"};
const char* const kMarkerButtons[] = {"drawSquares", "drawCrosses", "drawCircles"};

QString number(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6);
}

// Limits stay finite in single precision, with room for their difference.
constexpr double kLargestLimit = 1e38;
// Marker sizes are 16-bit.
constexpr int kLargestMarkerSize = 32767;

// What a limit may be: a finite number on its side of the other end.
NumberRange limitRange(bool minimum, float other)
{
    return minimum ? NumberRange{-kLargestLimit, double(other), false, true, false}
                   : NumberRange{double(other), kLargestLimit, true, false, false};
}

// The text as a limit that keeps the minimum below the maximum, also once
// in single precision; nothing otherwise.
std::optional<float> usableLimit(const QString& text, bool minimum, float other)
{
    const std::optional<double> typed = numberInRange(text, limitRange(minimum, other));
    if (!typed)
        return std::nullopt;
    const float value = static_cast<float>(*typed);
    if (minimum ? !(value < other) : !(value > other))
        return std::nullopt;
    return value;
}

} // namespace

TGraphOptionsWindow::TGraphOptionsWindow(TGraphWindow* window)
    : QDialog(window), graphWindow(window), form(new Ui::TGraphOptionsWindow)
{
    form->setupUi(this);
    updateControls();
    connect(form->lineColor, &TColorButton::modified, this, &TGraphOptionsWindow::changeColor);
    // A number the graph cannot use is told once its typing ends (Return,
    // or the field left); while it is typed, a part such as "-" or "1e" is
    // passed over without a word.
    for (QLineEdit* field : {form->xMin, form->xMax, form->yMin, form->yMax, form->markerSize})
        connect(field, &QLineEdit::editingFinished, this, [this, field] { fieldFinished(field); });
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

void TGraphOptionsWindow::redrawWhileTyping()
{
    // Redrawing through the window also makes it the active one, which would
    // take the next key of a number being typed away from its field.
    if (graphWindow && graphWindow->view)
        graphWindow->view->update();
    else
        redraw();
}

void TGraphOptionsWindow::updateControls()
{
    if (!graphWindow)
        return;
    // The window's own values replace whatever typing began from.
    typedFrom.clear();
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

// --- limits: a value is taken only when it is a finite number that keeps the
// minimum below the maximum; anything else changes nothing

void TGraphOptionsWindow::takeLimit(QLineEdit* field, const QString& text, float& limit, bool minimum, float other)
{
    if (!graphWindow)
        return;
    if (!typedFrom.contains(field))
        typedFrom.insert(field, limit);
    if (const std::optional<float> v = usableLimit(text, minimum, other)) {
        limit = *v;
        redrawWhileTyping();
    }
}

void TGraphOptionsWindow::xMinEdited(const QString& text)
{
    if (graphWindow)
        takeLimit(form->xMin, text, graphWindow->xMin, true, graphWindow->xMax);
}

void TGraphOptionsWindow::xMaxEdited(const QString& text)
{
    if (graphWindow)
        takeLimit(form->xMax, text, graphWindow->xMax, false, graphWindow->xMin);
}

void TGraphOptionsWindow::yMinEdited(const QString& text)
{
    if (graphWindow)
        takeLimit(form->yMin, text, graphWindow->yMin, true, graphWindow->yMax);
}

void TGraphOptionsWindow::yMaxEdited(const QString& text)
{
    if (graphWindow)
        takeLimit(form->yMax, text, graphWindow->yMax, false, graphWindow->yMin);
}

void TGraphOptionsWindow::spotSizeEdited(const QString& text)
{
    CurveStyle* s = style();
    if (!s)
        return;
    if (!typedFrom.contains(form->markerSize))
        typedFrom.insert(form->markerSize, s->markerSize);
    const std::optional<double> size = numberInRange(text, wholeFromTo(1, kLargestMarkerSize));
    if (!size || int(*size) == s->markerSize)
        return;
    s->markerSize = static_cast<std::int16_t>(*size);
    redrawWhileTyping();
}

void TGraphOptionsWindow::fieldFinished(QLineEdit* field)
{
    // The message box takes the focus from the field: that ending is not
    // judged again.
    if (!graphWindow || refusing)
        return;
    const bool typing = typedFrom.contains(field);
    const float typedFromValue = typedFrom.take(field);
    const struct {
        QLineEdit* field;
        const char* name;
        float* limit;
        bool minimum;
        float other;
    } limits[] = {{form->xMin, "X-Axis Min", &graphWindow->xMin, true, graphWindow->xMax},
                  {form->xMax, "X-Axis Max", &graphWindow->xMax, false, graphWindow->xMin},
                  {form->yMin, "Y-Axis Min", &graphWindow->yMin, true, graphWindow->yMax},
                  {form->yMax, "Y-Axis Max", &graphWindow->yMax, false, graphWindow->yMin}};
    QString name;
    NumberRange range;
    bool usable = true;
    // What the numbers taken on the way changed goes back as it was.
    if (field == form->markerSize) {
        name = QStringLiteral("Size");
        range = wholeFromTo(1, kLargestMarkerSize);
        usable = numberInRange(field->text(), range).has_value();
        if (CurveStyle* s = style(); s && !usable && typing)
            s->markerSize = static_cast<std::int16_t>(typedFromValue);
    }
    for (const auto& l : limits)
        if (l.field == field) {
            name = QString::fromLatin1(l.name);
            range = limitRange(l.minimum, l.other);
            usable = usableLimit(field->text(), l.minimum, l.other).has_value();
            if (!usable && typing)
                *l.limit = typedFromValue;
        }
    if (name.isEmpty() || usable)
        return;
    redrawWhileTyping();
    refusing = true;
    refuseField(field, name, rangeRequirement(range));
    refusing = false;
    // The field is typed again at once.
    activateWindow();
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
