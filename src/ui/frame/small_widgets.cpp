/*
 * Provides small widgets and prompts: buttons that show and pick a colour, a painted panel, a
 * number prompt, a cancel flag in a dialog, the about screen and a permanent text in a window's
 * status bar. Colours and typed numbers are asked for through userInteraction(), so these parts
 * open no dialog of their own. The two form classes build child widgets under the widget they are
 * given, and later code finds some of those children by object name. The status bar text works the
 * same way, with its label looked up by name on each call.
 */
#include "ui/frame/small_widgets.h"

#include "core/drawing.h"
#include "core/user_interaction.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QVBoxLayout>

// --- colour buttons ------------------------------------------------------------------

TColorButton::TColorButton(QWidget* parent) : QToolButton(parent), buttonColor(Qt::red)
{
    connect(this, &QToolButton::clicked, this, &TColorButton::doClicked);
}

void TColorButton::setColorRGB(const ColorRGB& color)
{
    // No modified signal is sent from here; only a click reports a colour.
    buttonColor = color.toQColor();
}

void TColorButton::doClicked()
{
    // A cancelled dialog gives no colour and the old one stays. The signal below is sent in either
    // case, so a receiver may get the colour it already has.
    if (const std::optional<QColor> chosen = userInteraction().getColor(buttonColor, QString()))
        buttonColor = *chosen;
    emit modified(buttonColor);
    update();
}

void TColorButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    const QRect r = rect();
    // The fill covers what the base class has just drawn, so the button shows as a plain patch of
    // colour.
    painter.fillRect(r, QBrush(buttonColor, Qt::SolidPattern));
    painter.setPen(Qt::black);
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height. For a
    // button 20 wide, the width is cut to 19, and the outline covers pixels 0 to 19 instead of
    // losing its right edge.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

TColorPushButton::TColorPushButton(QWidget* parent) : QToolButton(parent) {}

// Sends no signal of its own: the choice is only kept in buttonColor and shown by the repaint.
void TColorPushButton::doClicked()
{
    if (const std::optional<QColor> chosen = userInteraction().getColor(buttonColor, QString()))
        buttonColor = *chosen;
    update();
}

void TColorPushButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, QBrush(buttonColor, Qt::SolidPattern));
    QPen pen(Qt::black);
    pen.setWidth(2);
    painter.setPen(pen);
    // The two-pixel pen is centred on the outline, so the rectangle moves in by one on each side.
    // In a button 20 wide, the lines run along 1 and 19 and cover 0 to 2 and 18 to 20, all inside
    // the widget.
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    pen.setWidth(1);
    painter.setPen(pen);
}

// --- framed panel ----------------------------------------------------------------------

TFrame::TFrame(QWidget* parent) : QFrame(parent) {}

// The base class is not called, so a frame style set on the QFrame is not drawn. The fill comes
// first because it would otherwise cover the outline.
void TFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    if (fillFlag)
        fillRectColor(&painter, r, fillColor);
    if (frameFlag)
        drawRectOutline(&painter, r, frameColor, frameWidth);
}

// --- number prompt ---------------------------------------------------------------------

void TGetNumberDialogForm::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("TGetNumberDialog");
    dialog->setWindowTitle(QObject::tr("Input"));
    // The minimum and maximum equal this size, so the dialog cannot be resized and the fixed
    // positions below stay right. The text area ends at 8 + 49 = 57, above the buttons at 60, and
    // both end at 281 on the right (12 + 269 and 80 + 201).
    dialog->resize(295, 101);
    dialog->setMinimumSize(295, 101);
    dialog->setMaximumSize(295, 101);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setGeometry(80, 60, 201, 41);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    layoutWidget = new QWidget(dialog);
    layoutWidget->setObjectName("layoutWidget");
    layoutWidget->setGeometry(12, 8, 269, 49);
    verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    firstString = new QLabel(layoutWidget);
    firstString->setObjectName("firstString");
    // TGetNumberDialog finds this label, secondString and valueString by these object names, so a
    // name changed here must be changed there too.
    verticalLayout->addWidget(firstString);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    secondString = new QLabel(layoutWidget);
    secondString->setObjectName("secondString");
    secondString->setMinimumWidth(150);
    secondString->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout->addWidget(secondString);
    valueString = new QLineEdit(layoutWidget);
    valueString->setObjectName("valueString");
    valueString->setMinimumWidth(50);
    valueString->setMaximumWidth(50);
    horizontalLayout->addWidget(valueString);
    // The row layout was made without a parent; adding it here hands it to verticalLayout.
    verticalLayout->addLayout(horizontalLayout);

    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

TGetNumberDialog::TGetNumberDialog(const QString& firstText, const QString& secondText, const QString& valueText,
                                   QWidget* parent)
    : QDialog(parent)
{
    form = new TGetNumberDialogForm;
    form->setupUi(this);
    // Closing the prompt never counts toward quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    // A child that is not found is skipped, leaving its text empty.
    if (auto* label = findChild<QLabel*>("firstString"))
        label->setText(firstText);
    if (auto* label = findChild<QLabel*>("secondString"))
        label->setText(secondText);
    if (auto* edit = findChild<QLineEdit*>("valueString"))
        edit->setText(valueText);
}

TGetNumberDialog::~TGetNumberDialog()
{
    // The widgets are children of the dialog, which deletes them after this body has run; only the
    // form object has to be freed by hand.
    delete form;
}

QString TGetNumberDialog::value() const
{
    const auto* edit = findChild<QLineEdit*>("valueString");
    // Returns the text as typed, neither trimmed nor checked to be a number.
    return edit ? edit->text() : QString();
}

QString realNumberPromptText(float value)
{
    // %g keeps six significant digits: 0.1f shows as 0.1 and not 0.100000001, but 1234567 shows as
    // 1.23457e+06, so accepting the proposed text unchanged can return a rounded value.
    return QString::asprintf("%g", static_cast<double>(value));
}

// The prompts run through the user-interaction layer as a text prompt titled
// like the prompt dialog, so that the answer is read exactly as typed.
float askForRealNumber(const QString& prompt, float value)
{
    const std::optional<QString> text =
        userInteraction().getText(QStringLiteral("Input"), prompt, realNumberPromptText(value));
    // Cancelling returns the caller's value itself, not the rounded text of the prompt.
    if (!text)
        return value;
    bool ok = false;
    const float read = text->trimmed().toFloat(&ok);
    // Text that is not a number counts as 0, including an empty answer. toFloat reads the C
    // locale, so "1.5" gives 1.5 while "1,5" gives 0.
    return ok ? read : 0.0f;
}

// --- time bar ----------------------------------------------------------------------------

TTimeBar::TTimeBar(QWidget* parent) : QDialog(parent) {}

void TTimeBar::cancel()
{
    // Only raises the flag; the dialog is not closed here.
    cancelled = 1;
}

// --- about screen --------------------------------------------------------------------------

void TAboutScreenForm::setupUi(QWidget* screen)
{
    if (screen->objectName().isEmpty())
        screen->setObjectName("TAboutScreen");
    screen->setWindowTitle(QObject::tr("Form"));
    screen->resize(659, 412);

    image = new QLabel(screen);
    image->setObjectName("image");
    image->setGeometry(8, 4, 381, 345);
    image->setPixmap(QPixmap(QStringLiteral(":/Images/QuarvexXScreen.png")));
    // The picture is stretched to the label's 381 by 345 pixels, whatever its own proportions.
    image->setScaledContents(true);

    layoutWidget = new QWidget(screen);
    layoutWidget->setObjectName("layoutWidget");
    layoutWidget->setGeometry(404, 4, 245, 301);
    verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    label_2 = new QLabel(layoutWidget);
    label_2->setObjectName("label_2");
    QFont heading(QStringLiteral("Times New Roman"), 18);
    heading.setWeight(QFont::Bold);
    label_2->setFont(heading);
    label_2->setText(QObject::tr("About Quarvex"));
    verticalLayout->addWidget(label_2);

    label = new QLabel(layoutWidget);
    label->setObjectName("label");
    // Without wrapping, this paragraph would be one long line, far wider than the 245-pixel
    // column.
    label->setWordWrap(true);
    label->setText(QObject::tr(
        "This program is designed to facilitate the creation of input structures that are used for "
        "calculating HRTEM images, diffraction patters, CBED patterns etc. It allows for the creation of "
        "interfaces between crystals, and various types of crystalline defects."));
    verticalLayout->addWidget(label);

    version = new QLabel(layoutWidget);
    version->setObjectName("version");
    version->setText(QObject::tr("Quarvex Version 2.0"));
    verticalLayout->addWidget(version);
}

TAboutScreen::TAboutScreen(QWidget* parent) : QWidget(parent)
{
    form = new TAboutScreenForm;
    form->setupUi(this);
}

TAboutScreen::~TAboutScreen()
{
    delete form;
}

QLabel* statusInfoLabel(QMainWindow* window)
{
    // Null until showStatusInfo has made the label. Asking for statusBar() creates an empty bar in
    // a window that has none, so even this lookup can add one.
    return window ? window->statusBar()->findChild<QLabel*>(QStringLiteral("statusInfo"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void showStatusInfo(QMainWindow* window, const QString& text)
{
    if (!window)
        return;
    QLabel* label = statusInfoLabel(window);
    if (!label) {
        label = new QLabel;
        label->setObjectName(QStringLiteral("statusInfo"));
        // addWidget makes the status bar the label's parent and so its owner, which also lets the
        // next call find it among the direct children. The stretch of 1 gives it the free width.
        window->statusBar()->addWidget(label, 1);
    }
    label->setText(text);
}
