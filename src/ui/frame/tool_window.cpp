/*
 * Builds the tool palette from one table of button descriptions and switches the current tool. A
 * click travels from the button through the signal mapper to clickedEvent, then by the clicked
 * signal to selectTool, which runs the prompts, moves the check mark and has the cursors updated.
 * Program code enters at selectTool through the functions the constructor installs. The free
 * functions find the palette in gToolWindow, which the constructor does not set, so they take
 * effect only once the palette has been stored there.
 */
#include "ui/frame/tool_window.h"

#include "ui/frame/app_state.h"
#include "ui/app/quarvex_application.h"
#include "ui/frame/small_widgets.h"
#include "core/user_interaction.h"
#include "model/crystal/element_table.h"
#include "ui/dialogs/periodic_table_dialog.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QIcon>
#include <QSignalMapper>
#include <QStringList>
#include <QToolButton>
#include <map>

namespace {
// The palette's answers to currentTool and setCurrentTool, installed by the palette.
int paletteCurrentTool();
void selectPaletteTool(int id);
} // namespace

namespace {

// An animation step of ten seconds is already a slide show; a step of 0 ms
// would turn the view as fast as the machine can draw.
constexpr int kLongestFrameTime = 10000;

// One row of the palette's description: setupUi builds the button from it, and the constructor
// maps the button's clicks to its id.
struct ToolButtonSpec {
    int id;
    // A pointer to member lets the loop in setupUi store each button in its own named field of the
    // form.
    QToolButton* TToolWindowForm::*member;
    const char* objectName;
    int x;
    int y;
    // The off and on pictures are bare names that imagePath completes, while iconSelected is
    // already a full resource path.
    const char* iconOff;
    const char* iconOn;
    // The picture for the selected mode and state on, when the button has one.
    const char* iconSelected;
    const char* text;
};

// The positions fill two columns (x 0 and 32) and ten rows (y 0 to 288 in steps of 32); the order
// of the entries is not the order on screen. An entry's index is also its button's index in
// TToolWindow::buttons. A new tool needs an entry, a form field and a higher kToolButtonCount;
// with too few entries the array would end in zeroed ones, and setupUi would write through a null
// member pointer.
const ToolButtonSpec kToolButtons[kToolButtonCount] = {
    {kPointerTool, &TToolWindowForm::pointerButton, "pointerButton", 0, 0, "pointerNew", "pointerNew2",
     ":/Images/pointerNew2.png", "P"},
    {kZoomTool, &TToolWindowForm::zoomButton, "zoomButton", 0, 64, "magnifyingGlass", "magnifyingGlass2",
     nullptr, ""},
    {kRulerTool, &TToolWindowForm::rulerButton, "rulerButton", 32, 128, "rulerNew", "rulerNew2", nullptr, ""},
    {kAddAtomTool, &TToolWindowForm::addAtomButton, "addAtomButton", 0, 224, "addAtomsNew", "addAtomsNew2",
     nullptr, ""},
    {kMoveAtomTool, &TToolWindowForm::moveAtomButton, "moveAtomButton", 0, 192, "moveAtomsNew",
     "moveAtomsNew2", nullptr, ""},
    {kInterfaceTool, &TToolWindowForm::interfaceButton, "interfaceButton", 32, 192, "interfaceNew",
     "interfaceNew2", nullptr, ""},
    {kRotateTool, &TToolWindowForm::rotateButton, "rotateButton", 0, 32, "rotateNew", "rotateNew2",
     ":/Images/rotateNew2.png", ""},
    {kQuestionMarkTool, &TToolWindowForm::questionmarkButton, "questionmarkButton", 32, 256, "questionMarkNew",
     "questionMarkNew2", ":/Images/questionmark2.png", ""},
    {kUnitCellTool, &TToolWindowForm::unitcellButton, "unitcellButton", 32, 160, "unitCellNew", "unitCellNew2",
     nullptr, ""},
    {kAnimateTool, &TToolWindowForm::animateButton, "animateButton", 0, 256, "animateNew", "animateNew2",
     nullptr, ""},
    {kAngleTool, &TToolWindowForm::angleButton, "angleButton", 0, 128, "angleNew", "angleNew2",
     ":/Images/angleNew2.png", ""},
    {kDeleteAtomTool, &TToolWindowForm::deleteAtomButton, "deleteAtomButton", 32, 224, "deleteAtomsNew",
     "deleteAtomsNew2", nullptr, ""},
    {kPlaneTool, &TToolWindowForm::planeButton, "planeButton", 0, 160, "planeNew", "planeNew2", nullptr, ""},
    {kPickerTool, &TToolWindowForm::pickerButton, "pickerButton", 32, 288, "pickerNew", "pickerNew2", nullptr,
     ""},
    {kHandTool, &TToolWindowForm::handToolButton, "handToolButton", 0, 96, "HandTool", "HandTool2", nullptr,
     ""},
    {kLineTool, &TToolWindowForm::lineToolButton, "lineToolButton", 0, 288, "lineToolNew", "lineToolNew2",
     nullptr, ""},
    {kSelection3DRectTool, &TToolWindowForm::selection3DRectButton, "selection3DRectButton", 32, 0,
     "rect3DSelection", "rect3DSelection2", nullptr, ""},
    {kSelection3DOvalTool, &TToolWindowForm::selection3DOvalButton, "selection3DOvalButton", 32, 32,
     "oval3DSelection", "oval3DSelection2", nullptr, ""},
    {kSelection3DEllipsoidTool, &TToolWindowForm::selection3DEllipsoidButton, "selection3DEllipsoidButton", 32,
     64, "ellipse3DSelectionNew", "ellipse3DSelectionNew2", ":/Images/ellipse3DSelectionNew2.png", ""},
    {kSelection3DPolygonTool, &TToolWindowForm::selection3DPolygonButton, "selection3DPolygonButton", 32, 96,
     "poly3DSelection", "poly3DSelection2", nullptr, "SP"},
};

// The result indexes both kToolButtons and TToolWindow::buttons; -1 means the id has no button,
// and callers must check for it before indexing.
int buttonIndexOfTool(int id)
{
    for (int i = 0; i < kToolButtonCount; ++i)
        if (kToolButtons[i].id == id)
            return i;
    return -1;
}

// Turns a bare name into a resource path: "rulerNew" becomes ":/Images/rulerNew.png".
QString imagePath(const char* name)
{
    return QStringLiteral(":/Images/%1.png").arg(QLatin1String(name));
}

// --- cursors ---------------------------------------------------------------------

enum CursorShape {
    kUnchanged,
    kArrow,
    kCross,
    kOpenHand,
    kZoomCursor,
    kRulerCursor,
    kAddAtomCursor,
    kMoveAtomCursor,
    kQuestionMarkCursor,
    kUnitCellCursor,
    kAngleCursor,
    kDeleteAtomCursor,
    kPlaneCursor,
    kPickerCursor,
};

struct BitmapCursorSpec {
    const char* picture;
    const char* mask;
    int hotX;
    int hotY;
};

// Hot spot (-1, -1) puts it at the centre of the picture.
BitmapCursorSpec bitmapCursorSpec(CursorShape shape)
{
    switch (shape) {
    case kZoomCursor: return {"zoomUpCursor", "zoomCursorMask", -1, -1};
    case kRulerCursor: return {"rulerCursor", "rulerCursorMask", 8, 4};
    case kAddAtomCursor: return {"addAtomCursor", "addAtomCursorMask", 8, 4};
    case kMoveAtomCursor: return {"moveAtomCursor", "moveAtomCursorMask", 8, 4};
    case kQuestionMarkCursor: return {"questionMarkCursor", "questionMarkCursorMask", 8, 4};
    case kUnitCellCursor: return {"unitCellCursor", "unitCellCursorMask", 8, 4};
    case kAngleCursor: return {"angleCursor", "angleCursorMask", 8, 4};
    case kDeleteAtomCursor: return {"deleteAtomCursor", "deleteAtomCursorMask", 8, 4};
    case kPlaneCursor: return {"planeCursor", "planeCursorMask", 8, 4};
    case kPickerCursor: return {"pickerCursor", "pickerCursorMask", 8, 22};
    // cursorOfShape handles the shapes without pictures itself, so it does not get here; a new
    // bitmap shape needs its own case above, or its null names would be passed to imagePath.
    default: return {nullptr, nullptr, 0, 0};
    }
}

// An empty result tells the caller to leave the cursor as it is, which differs from an arrow, a
// cursor to be set.
std::optional<QCursor> cursorOfShape(CursorShape shape)
{
    switch (shape) {
    case kUnchanged: return std::nullopt;
    case kArrow: return QCursor(Qt::ArrowCursor);
    case kCross: return QCursor(Qt::CrossCursor);
    case kOpenHand: return QCursor(Qt::OpenHandCursor);
    default: break;
    }
    // Each bitmap cursor is loaded from its two pictures once and then served from this map. The
    // map has no lock and bitmaps belong to the GUI thread, so call this only from there.
    static std::map<int, QCursor> made;
    const auto found = made.find(shape);
    if (found != made.end())
        return found->second;
    const BitmapCursorSpec spec = bitmapCursorSpec(shape);
    // QCursor combines picture and mask pixel by pixel, so the two images must have the same size.
    const QBitmap picture = QBitmap::fromImage(QImage(imagePath(spec.picture)));
    const QBitmap mask = QBitmap::fromImage(QImage(imagePath(spec.mask)));
    // A picture missing from the resources must not leave an invisible cursor.
    const QCursor cursor = picture.isNull() || mask.isNull() ? QCursor(Qt::ArrowCursor)
                                                             : QCursor(picture, mask, spec.hotX, spec.hotY);
    // The arrow used as a fallback is kept too, so a picture that failed to load is not tried
    // again.
    made.emplace(shape, cursor);
    return cursor;
}

struct ToolCursors {
    CursorShape onWindow;
    CursorShape onDrawingArea;
};

// Moving atoms and measuring angles are the two cases where the cursors differ: for kAngleTool the
// window gets the arrow and the drawing area the angle cursor. An unknown id gives kUnchanged
// twice, which cursorOfShape turns into an empty result.
ToolCursors toolCursors(int id)
{
    switch (id) {
    case kPointerTool: return {kArrow, kArrow};
    case kZoomTool: return {kZoomCursor, kZoomCursor};
    case kRulerTool: return {kRulerCursor, kRulerCursor};
    case kAddAtomTool: return {kAddAtomCursor, kAddAtomCursor};
    case kMoveAtomTool: return {kArrow, kMoveAtomCursor};
    case kInterfaceTool: return {kArrow, kArrow};
    case kRotateTool: return {kArrow, kArrow};
    case kQuestionMarkTool: return {kQuestionMarkCursor, kQuestionMarkCursor};
    case kUnitCellTool: return {kUnitCellCursor, kUnitCellCursor};
    case kAnimateTool: return {kArrow, kArrow};
    case kAngleTool: return {kArrow, kAngleCursor};
    case kDeleteAtomTool: return {kDeleteAtomCursor, kDeleteAtomCursor};
    case kPlaneTool: return {kPlaneCursor, kPlaneCursor};
    case kPickerTool: return {kPickerCursor, kPickerCursor};
    case kHandTool: return {kOpenHand, kOpenHand};
    case kLineTool:
    case kSelection3DRectTool:
    case kSelection3DOvalTool:
    case kSelection3DEllipsoidTool:
    case kSelection3DPolygonTool: return {kCross, kCross};
    default: return {kUnchanged, kUnchanged};
    }
}

} // namespace

std::optional<QCursor> windowCursorForTool(int id)
{
    return cursorOfShape(toolCursors(id).onWindow);
}

std::optional<QCursor> drawingAreaCursorForTool(int id)
{
    return cursorOfShape(toolCursors(id).onDrawingArea);
}

// --- the form ----------------------------------------------------------------------

void TToolWindowForm::setupUi(QWidget* palette)
{
    if (palette->objectName().isEmpty())
        palette->setObjectName("TToolWindow");
    // Two columns of 32 pixels make the width of 64; ten rows take 320 of the 324 pixels in
    // height.
    palette->setFixedSize(64, 324);
    palette->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    palette->setWindowTitle(QObject::tr("Tools"));

    for (const ToolButtonSpec& spec : kToolButtons) {
        auto* button = new QToolButton(palette);
        button->setObjectName(spec.objectName);
        button->setGeometry(spec.x, spec.y, 32, 32);
        button->setCheckable(true);
        // Auto-exclusive buttons with the same parent act as one radio group, so checking one
        // unchecks the one before.
        button->setAutoExclusive(true);
        button->setIconSize(QSize(32, 32));
        button->setFocusPolicy(Qt::ClickFocus);
        QIcon icon;
        icon.addFile(imagePath(spec.iconOff), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(imagePath(spec.iconOn), QSize(), QIcon::Normal, QIcon::On);
        if (spec.iconSelected)
            icon.addFile(QString::fromLatin1(spec.iconSelected), QSize(), QIcon::Selected, QIcon::On);
        button->setIcon(icon);
        button->setText(QString::fromLatin1(spec.text));
        // The palette is the button's parent and deletes it; the form only keeps the pointer.
        this->*spec.member = button;
    }
}

// --- the palette ---------------------------------------------------------------------

TToolWindow::TToolWindow(QWidget* parent) : QWidget(parent)
{
    form = new TToolWindowForm;
    form->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    move(0, 20);

    // The steps below need setupUi to have run, as they look the buttons up by the object names it
    // assigned.
    signalMapper = new QSignalMapper(this);
    for (int i = 0; i < kToolButtonCount; ++i) {
        const ToolButtonSpec& spec = kToolButtons[i];
        buttons[i] = findChild<QToolButton*>(QString::fromLatin1(spec.objectName));
        // The slot stays null when no button has that name, which is why users of the array test
        // each entry.
        if (!buttons[i])
            continue;
        connect(buttons[i], &QToolButton::clicked, signalMapper, qOverload<>(&QSignalMapper::map));
        signalMapper->setMapping(buttons[i], spec.id);
    }
    connect(signalMapper, &QSignalMapper::mappedInt, this, &TToolWindow::clickedEvent);
    // Connected before any outside listener can be, so by the time later listeners receive
    // clicked, selectTool has already run, prompts included.
    connect(this, &TToolWindow::clicked, this, &TToolWindow::selectTool);

    // Set directly because currentToolId already starts as kRotateTool: selectTool would take its
    // same-tool branch and leave currentButton null.
    currentToolId = kRotateTool;
    currentButton = buttonForTool(kRotateTool);
    if (currentButton) {
        currentButton->setChecked(true);
        currentButton->setFocus(Qt::OtherFocusReason);
    }

    // Document windows reach the palette through these.
    setToolPaletteFunctions({&paletteCurrentTool, &selectPaletteTool});
    // These pointers stay installed after the palette is gone. The functions defined here look up
    // gToolWindow on each call, so they cope with a null palette.
    frameworkHooks().currentTool = &currentTool;
    frameworkHooks().enableAllTools = &enableAllTools;
}

TToolWindow::~TToolWindow()
{
    // The form is no QObject and has no parent, so it must be deleted by hand. The mapper is a
    // child, and deleting it early also takes it off the parent's list, so it is not deleted
    // twice.
    delete form;
    form = nullptr;
    delete signalMapper;
    signalMapper = nullptr;
    if (gToolWindow == this)
        gToolWindow = nullptr;
}

QToolButton* TToolWindow::buttonForTool(int id) const
{
    const int index = buttonIndexOfTool(id);
    return index >= 0 ? buttons[index] : nullptr;
}

void TToolWindow::clickedEvent(int id)
{
    emit clicked(id);
}

void TToolWindow::runToolPrompts(int id, bool alt)
{
    switch (id) {
    case kAddAtomTool: {
        // Cancelling, or accepting with an invalid atomic number, keeps the previous element.
        TPeriodicTableDialog dialog(gAddAtomElement, nullptr);
        dialog.move(QCursor::pos());
        if (userInteraction().runDialog(&dialog) == QDialog::Accepted && isValidAtomicNumber(dialog.atomicNumber))
            gAddAtomElement = dialog.atomicNumber;
        break;
    }
    case kAnimateTool:
        if (alt)
            gAnimationFrameTime = askForInteger("Frame Time Duration in msec:", gAnimationFrameTime, 1, kLongestFrameTime);
        break;
    case kPickerTool:
        if (alt) {
            // The dialog needs a starting colour, so the first Alt choice creates red; if the
            // dialog is then cancelled, red stays set.
            if (!gPickerColor)
                gPickerColor = new ColorRGB(kRedColor);
            if (const std::optional<QColor> chosen = userInteraction().getColor(gPickerColor->toQColor(), QString()))
                toColorRGB(*chosen, *gPickerColor);
        } else {
            // Choosing the picker without Alt drops the stored colour. Code that reads
            // gPickerColor must therefore expect null and not hold on to the pointer across tool
            // changes.
            delete gPickerColor;
            gPickerColor = nullptr;
        }
        break;
    default: break;
    }
}

void TToolWindow::selectTool(int id)
{
    noteToolChosen();
    // Runs even when the tool is already current, so clicking the add-atom tool again offers
    // another element. The previous tool stays current while a prompt is open.
    runToolPrompts(id, altKeyDown());
    QToolButton* button = buttonForTool(id);
    if (id != currentToolId) {
        if (currentButton)
            currentButton->setChecked(false);
        // An id without a button still becomes the current tool, with currentButton null.
        currentToolId = id;
        currentButton = button;
        if (currentButton) {
            currentButton->setChecked(true);
            currentButton->setFocus(Qt::OtherFocusReason);
        }
        // The call passes no id, so currentToolId has to be up to date before it.
        TQuarvexApplication::setToolCursors();
    } else if (button) {
        // A click on the checked button leaves the tool selected.
        button->setChecked(true);
    }
}

void TToolWindow::closeEvent(QCloseEvent* event)
{
    if (gQuitting)
        event->accept();
    else
        event->ignore();
}

void TToolWindow::setVisible(bool visible)
{
    Qt::WindowFlags flags = windowFlags();
    flags &= ~Qt::WindowMaximizeButtonHint;
    flags &= ~Qt::WindowCloseButtonHint;
    flags &= ~Qt::WindowMinimizeButtonHint;
    // Changing the flags of a window hides it, so this happens before QWidget::setVisible and only
    // when a flag really has to go.
    if (flags != windowFlags())
        setWindowFlags(flags);
    QWidget::setVisible(visible);
}

// --- free functions ------------------------------------------------------------------

TToolWindow* toolWindow()
{
    // Gives null both when gToolWindow is null and when it holds a widget of another class.
    return qobject_cast<TToolWindow*>(gToolWindow);
}

namespace {

int paletteCurrentTool()
{
    TToolWindow* palette = toolWindow();
    // Without a palette the pointer tool is reported, although a new palette starts with the
    // rotate tool.
    return palette ? palette->currentToolId : kPointerTool;
}

void selectPaletteTool(int id)
{
    if (TToolWindow* palette = toolWindow())
        palette->selectTool(id);
}

} // namespace

// Only the buttons are greyed out: currentToolId stays, so the current tool remains current.
void disableAllTools()
{
    TToolWindow* palette = toolWindow();
    if (!palette)
        return;
    for (QToolButton* button : palette->buttons)
        if (button)
            button->setEnabled(false);
    // Paints at once instead of waiting for the event loop, so the change shows even if the caller
    // goes straight on with long work.
    palette->repaint();
}

// Enables the buttons that disableTool switched off as well, since no earlier state is remembered.
void enableAllTools()
{
    TToolWindow* palette = toolWindow();
    if (!palette)
        return;
    for (QToolButton* button : palette->buttons)
        if (button)
            button->setEnabled(true);
    palette->repaint();
}

void disableTool(int id)
{
    TToolWindow* palette = toolWindow();
    if (!palette)
        return;
    // Calls are not counted: one enableTool undoes any number of disableTool calls for the same
    // id. An id without a button changes nothing.
    if (QToolButton* button = palette->buttonForTool(id))
        button->setEnabled(false);
    palette->repaint();
}

void enableTool(int id)
{
    TToolWindow* palette = toolWindow();
    if (!palette)
        return;
    if (QToolButton* button = palette->buttonForTool(id))
        button->setEnabled(true);
    palette->repaint();
}
