#pragma once

// Small shared widgets that dialogs and windows build on: the colour buttons,
// a framed colour panel, the one-line number prompt with its two helpers, a
// cancellable time bar, the about screen and the status bar's info line.

#include "core/color.h"
#include "core/user_interaction.h"

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QVBoxLayout;

// A tool button that shows a colour and lets the user pick another.
class TColorButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TColorButton(QWidget* parent = nullptr);

    // Sets the colour without signalling or repainting.
    void setColorRGB(const ColorRGB& color);

    QColor buttonColor;

signals:
    // The colour after the user closed the colour dialog, also when cancelled.
    void modified(QColor color);

public slots:
    void doClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A colour button that keeps its colour to itself: no signal.
class TColorPushButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TColorPushButton(QWidget* parent = nullptr);

    QColor buttonColor; // invalid until set

public slots:
    void doClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A panel filled with one colour and outlined with another.
class TFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TFrame(QWidget* parent = nullptr);

    ColorRGB fillColor = kWhiteColor;
    ColorRGB frameColor = kBlackColor;
    unsigned char fillFlag = 1;
    unsigned char frameFlag = 1;
    float frameWidth = 2.0f;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The form of the number prompt.
class TGetNumberDialogForm
{
public:
    void setupUi(QDialog* dialog);

    QDialogButtonBox* buttonBox = nullptr;
    QWidget* layoutWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* firstString = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* secondString = nullptr;
    QLineEdit* valueString = nullptr;
};

// A one-line number prompt: a heading, a label and the value to edit.
class TGetNumberDialog : public QDialog
{
    Q_OBJECT

public:
    TGetNumberDialog(const QString& firstText, const QString& secondText, const QString& valueText,
                     QWidget* parent = nullptr);
    ~TGetNumberDialog() override;

    // The edited text; empty when the form has no value field.
    QString value() const;

    TGetNumberDialogForm* form = nullptr; // owned
};

// The real-number prompt, whose text says what the number is and its unit.
// OK with a text that is no number gives 0; Cancel,
// Escape or closing gives back the value passed in, shown with "%g" (six
// significant digits). The integer prompt, askForInteger, is in
// core/user_interaction.h.
float askForRealNumber(const QString& prompt, float value);
// The text the real-number prompt starts with.
QString realNumberPromptText(float value);

// A bar for long operations that the user can cancel; whoever drives it reads
// the flag.
class TTimeBar : public QDialog
{
    Q_OBJECT

public:
    explicit TTimeBar(QWidget* parent = nullptr);

    unsigned char cancelled = 0;

public slots:
    void cancel();
};

class TAboutScreenForm
{
public:
    void setupUi(QWidget* screen);

    QLabel* image = nullptr;
    QWidget* layoutWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label = nullptr;
    QLabel* version = nullptr;
};

// A picture with a short description of the program.
class TAboutScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TAboutScreen(QWidget* parent = nullptr);
    ~TAboutScreen() override;

    TAboutScreenForm* form = nullptr; // owned
};

// The standing line of a window's status bar ("Info: ..."). It lives in a
// label of the bar, not in the bar's message, which the status tip of every
// menu entry the pointer passes replaces and then clears.
void showStatusInfo(QMainWindow* window, const QString& text);
// The label that shows it; null before the first line.
QLabel* statusInfoLabel(QMainWindow* window);
