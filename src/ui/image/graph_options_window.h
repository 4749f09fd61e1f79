#pragma once

// "Graph Window Style": the axis limits of a graph window and the style of
// one of its curves (grid, colour, plot style, markers). Modeless: every
// change goes straight into the graph window, which redraws at once.

#include <QDialog>
#include <QHash>
#include <cstdint>

class QLineEdit;
class TGraphWindow;

namespace Ui {
class TGraphOptionsWindow;
}

class TGraphOptionsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit TGraphOptionsWindow(TGraphWindow* graphWindow);
    // Clears the graph window's reference to the dialog.
    ~TGraphOptionsWindow() override;

    // Refills every control from the graph window and the edited curve.
    void updateControls();

public slots:
    void xMinEdited(const QString& text);
    void xMaxEdited(const QString& text);
    void yMinEdited(const QString& text);
    void yMaxEdited(const QString& text);
    void spotSizeEdited(const QString& text);
    void drawFilledChanged(bool on);
    void drawGridChanged(bool on);
    void changeColor(QColor color);
    void drawPointsClicked(bool);
    void drawPointsLineClicked(bool);
    void drawLineClicked(bool);
    void drawFilledClicked(bool);
    void drawFilledLineClicked(bool);
    void drawCirclesClicked(bool);
    void drawCrossesClicked(bool);
    void drawSquaresClicked(bool);

public:
    TGraphWindow* graphWindow = nullptr; // not owned; the parent
    std::int32_t curveIndex = 0;
    Ui::TGraphOptionsWindow* form = nullptr; // owned

private:
    struct CurveStyle* style();
    // The text as the limit, when it is a finite number on its side of the other end.
    void takeLimit(QLineEdit* field, const QString& text, float& limit, bool minimum, float other);
    // Typing in the field has ended: a number the graph cannot use is refused
    // with a message naming the field, which keeps the focus.
    void fieldFinished(QLineEdit* field);
    bool refusing = false;
    // The value each field's typing started from, until that typing ends.
    QHash<const QLineEdit*, float> typedFrom;
    void choosePlotStyle(int code);
    void chooseMarkerShape(int code);
    void redraw();
    // Repaints the graph and leaves the keyboard with the dialog.
    void redrawWhileTyping();
};
