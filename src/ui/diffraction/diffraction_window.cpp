/*
 * Runs the window that displays one computed diffraction pattern, with an optional image laid
 * beneath it. The screen and the copied or saved picture go through one painting routine, which
 * fills the ground, draws the image and then the pattern. Mouse, wheel and resize events change
 * the pattern's scale, orientation or centre, and while scaleImageToModel is set they lay the
 * image out again so that it keeps to the pattern's reciprocal scale. Loading or pasting an image
 * must fit it to the window first, because that step stores the centre about which later scaling
 * works. A close request made during a computation is put off with a timer.
 */
#include "ui/diffraction/diffraction_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "model/annotations/selection.h"
#include "ui/frame/small_widgets.h"
#include "ui/frame/picture_saving.h"
#include "model/imagefiles/open_image_file.h"
#include "ui/frame/log_window.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "model/diffraction/recip_lattice.h"
#include "model/image/image.h"
#include "model/interface/interface.h"

namespace {

// Returns null both for a null object and for one of another kind, so callers need one test before
// they read image fields.
TImage* imageOf(TObject* object)
{
    return object && object->kind == kObjectKindImage ? static_cast<TImage*>(object) : nullptr;
}

// Indexed by the pattern's kind in on_actionEditMenuAboutToShow, so the order here and in
// kDuplicateTexts must follow the enumeration: SAD, ring, CBED.
const char* const kCopyTexts[] = {"Copy SAD Pattern", "Copy Ring Pattern", "Copy Kinematical CBED Pattern"};
const char* const kDuplicateTexts[] = {"Duplicate SAD Pattern", "Duplicate Ring Pattern",
                                       "Duplicate Kinematical CBED Pattern"};

} // namespace

// --- background-image arithmetic ---------------------------------------------------------------

QRect fitBackgroundImage(QSize picture, QSize view, QPoint* centre)
{
    // Shrinks but does not enlarge. A 1500 x 600 picture in a 750 x 600 view gives rw = 2 and rh =
    // 1, so s = 2 and the size becomes 750 x 300; left is 0, top is 150 and the centre is (375,
    // 300).
    int w = picture.width(), h = picture.height();
    const int W = view.width(), H = view.height();
    // An empty view would make the ratios divide by zero; the picture then keeps its own size and
    // the two maxima below put it at the origin.
    if (W > 0 && H > 0) {
        const float rw = static_cast<float>(w) / static_cast<float>(W);
        const float rh = static_cast<float>(h) / static_cast<float>(H);
        if (rw > 1.0f || rh > 1.0f) {
            // One divisor for both sides keeps the picture's proportions, and taking the larger
            // ratio makes the tighter side fit.
            const float s = std::max(rw, rh);
            w = saturatingCast<int>(static_cast<float>(w) / s);
            h = saturatingCast<int>(static_cast<float>(h) / s);
        }
    }
    const int left = std::max(0, saturatingCast<int>((W - w) * 0.5f));
    const int top = std::max(0, saturatingCast<int>((H - h) * 0.5f));
    if (centre)
        *centre = QPoint(left + w / 2, top + h / 2);
    QRect r;
    // The coordinates are limited to the 16-bit range, so a very large picture is clamped instead
    // of wrapping to negative positions.
    r.setCoords(saturatingCast<int16_t>(left), saturatingCast<int16_t>(top), saturatingCast<int16_t>(left + w),
                saturatingCast<int16_t>(top + h));
    return r;
}

QRect scaledBackgroundImage(QSize picture, float pixelSize, float reciprocalPixelSize, QPoint centre)
{
    // Before the first painting the pattern has measured no scale (0).
    if (!(reciprocalPixelSize > 0.0f) || !std::isfinite(reciprocalPixelSize) || !std::isfinite(pixelSize))
        return QRect();
    // With 0.002 per image pixel and 0.001 per window pixel f is 2, so a picture 512 pixels wide
    // is drawn 1024 wide; about a centre at x = 400 its left edge lies at -112. Unlike the fitted
    // rectangle, this one may reach beyond the view on every side.
    const float f = pixelSize / reciprocalPixelSize; // window pixels per image pixel
    const float W = static_cast<float>(picture.width()) * f, H = static_cast<float>(picture.height()) * f;
    return QRect(saturatingCast<int>(centre.x() - W * 0.5f), saturatingCast<int>(centre.y() - H * 0.5f),
                 saturatingCast<int>(W), saturatingCast<int>(H));
}

// --- construction ---------------------------------------------------------------------------------

TDiffractionWindow::TDiffractionWindow(TRecipLattice* lattice, TCommander* commander) : TWindow(commander)
{
    // The window owns the lattice from here on and the destructor deletes it. The lattice in turn
    // is told its window and drawing area, through which it reaches the screen.
    pattern = lattice;
    if (pattern) {
        pattern->setWindow(this);
        pattern->setDrawingArea(this);
    }
    backgroundImage = nullptr;
    kind = kDiffractionWindowKind;
    resize(750, 620);
    // The size has to be set before this, since the centre is half of rect(): (375, 310) for 750 x
    // 620. resizeEvent keeps the centre in the middle afterwards.
    if (pattern) {
        pattern->centreX = rect().width() / 2;
        pattern->centreY = rect().height() / 2;
    }
    showStatusInfo(this, QStringLiteral("Info:"));
    connectActions();
    show();
}

TDiffractionWindow::~TDiffractionWindow()
{
    // Both owned objects go here; the pointers are cleared so that a handler testing them finds
    // nothing to use.
    delete pattern;
    pattern = nullptr;
    deleteBackgroundImage();
}

void TDiffractionWindow::showInfo(const char* text)
{
    // The patterns' texts are UTF-8 (their unit of g is Å⁻¹), as
    // every other window reads them.
    showStatusInfo(this, QStringLiteral("Info: ") + QString::fromUtf8(text ? text : ""));
}

void TDiffractionWindow::enableTools()
{
    // Everything is switched off first, so the tools left enabled are exactly those listed and
    // none stays on from another window.
    disableAllTools();
    for (int tool : {kPointerTool, kRotateTool, kHandTool, kZoomTool})
        enableTool(tool);
}

void TDiffractionWindow::connectActions()
{
    // The base class connects the actions common to all windows; the table below adds the
    // background-image commands of this one.
    TWindow::connectActions();
    const struct {
        const char* name;
        void (TDiffractionWindow::*slot)();
    } actions[] = {{"actionLoad_Background_Image", &TDiffractionWindow::doCommandLoadBackgroundImage},
                   {"actionRemove_Background_Image", &TDiffractionWindow::doCommandRemoveBackgroundImage},
                   {"actionScale_Background_Image", &TDiffractionWindow::doCommandScaleBackgroundImage}};
    // Actions are looked up by object name, and a name that is not found is passed over, so
    // renaming an action in the menu silently disconnects its command.
    for (const auto& a : actions)
        if (QAction* action = findChild<QAction*>(QString::fromLatin1(a.name)))
            connect(action, &QAction::triggered, this, a.slot);
}

// --- background image -------------------------------------------------------------------------------

void TDiffractionWindow::deleteBackgroundImage()
{
    delete backgroundImage;
    backgroundImage = nullptr;
}

void TDiffractionWindow::setBackgroundImage(TObject* image)
{
    // Without this test, setting the image already held would delete it and then store the
    // dangling pointer.
    if (image == backgroundImage)
        return;
    // The window owns one image at a time, so the previous one is released before its pointer is
    // overwritten. Passing null therefore just removes the image.
    deleteBackgroundImage();
    backgroundImage = image;
    if (backgroundImage)
        backgroundImage->setWindow(this);
}

void TDiffractionWindow::fitBackgroundImageToWindow()
{
    const TImage* image = imageOf(backgroundImage);
    if (!image)
        return;
    QPoint centre;
    backgroundImage->setRect(fitBackgroundImage(QSize(image->width, image->height), rect().size(), &centre));
    // The centre is kept because scaleBackgroundImageToModel changes only the size and places the
    // picture about this point again.
    imageCentreX = centre.x();
    imageCentreY = centre.y();
}

void TDiffractionWindow::scaleBackgroundImageToModel()
{
    const TImage* image = imageOf(backgroundImage);
    if (!image || !pattern)
        return;
    float pixelSize = 0.0f;
    // The pattern's scale is in 1/Å, so a pixel size in 1/nm is divided by ten: 0.05 1/nm becomes
    // 0.005 1/Å. An image in any other unit cannot be related to the pattern and keeps its present
    // rectangle.
    switch (image->unitCode) {
    case kUnitReciprocalAngstrom: pixelSize = image->pixelSizeX; break;
    case kUnitReciprocalNanometre: pixelSize = image->pixelSizeX / 10.0f; break;
    default: return;
    }
    const QRect r = scaledBackgroundImage(QSize(image->width, image->height), pixelSize, pattern->reciprocalPixelSize,
                                          QPoint(imageCentreX, imageCentreY));
    // A null rectangle means that the pattern has no usable scale yet; the image then stays where
    // it is instead of collapsing.
    if (!r.isNull())
        backgroundImage->setRect(r);
}

// --- commands --------------------------------------------------------------------------------------------

void TDiffractionWindow::doCommandEditPattern()
{
    if (pattern)
        pattern->editProperties();
    update();
}

void TDiffractionWindow::doCommandCopy()
{
    if (!pattern)
        return;
    TObject* copy = pattern->clone();
    if (!copy)
        return; // the table is being computed
    // The copy goes out in two forms: the pattern object for pasting inside the program, and a
    // rendered picture for other programs.
    putObjectOnClipboard(copy);
    copyImageToSystemClipboard(renderPicture());
    updateSystemClipboard(false);
    if (QAction* paste = findChild<QAction*>(QStringLiteral("actionPaste")))
        paste->setEnabled(true);
}

void TDiffractionWindow::doCommandDuplicate()
{
    if (!pattern)
        return;
    // clone() gives null while the table is being computed, in which case no window is opened.
    auto* copy = static_cast<TRecipLattice*>(pattern->clone());
    if (!copy)
        return;
    // openDiffractionWindow titles the window after the lattice, and that title is replaced here
    // by one naming the window it was duplicated from.
    if (TDiffractionWindow* window = openDiffractionWindow(copy))
        window->setWindowTitle(QStringLiteral("Duplicate of ") + windowTitle());
}

void TDiffractionWindow::doCommandPaste()
{
    TObject* object = gObjectClipboard->objects->objectAtIndex(0);
    if (!object)
        return;
    // Only an image goes into this window; a crystal, a pattern or an interface opens a window of
    // its own. Each case works on a fresh copy, so the clipboard's object can be pasted again.
    switch (object->typeTag()) {
    case kObjectKindImage:
        if (TImage* image = imageOf(object)) {
            setBackgroundImage(new TImage(*image, nullptr));
            fitBackgroundImageToWindow();
            // A pasted image starts out fitted to the window. Were the flag left on, the next zoom
            // or resize would change its size without the user having asked for it.
            scaleImageToModel = false;
            update();
        }
        break;
    case kObjectKindCrystal:
        openCrystalWindow(new TCrystal(*static_cast<TCrystal*>(object)));
        break;
    case kObjectKindRecipLattice:
        if (TObject* copy = object->clone())
            openDiffractionWindow(static_cast<TRecipLattice*>(copy));
        break;
    case kObjectKindInterface: (new TInterface(*static_cast<TInterface*>(object)))->openWindow(); break;
    default:
        // Cross-sections open their own windows once those exist.
        break;
    }
}

void TDiffractionWindow::doCommandLoadBackgroundImage()
{
    deleteBackgroundImage();
    // No image may come back from the dialog; the window then goes on without a background and is
    // simply repainted.
    if (TImage* image = takeStandaloneImage(openImageFileFromDialog())) {
        setBackgroundImage(image);
        fitBackgroundImageToWindow();
        scaleImageToModel = false;
    }
    update();
}

void TDiffractionWindow::doCommandRemoveBackgroundImage()
{
    if (backgroundImage) {
        deleteBackgroundImage();
        update();
    }
    scaleImageToModel = false;
}

void TDiffractionWindow::doCommandScaleBackgroundImage()
{
    // Switching the option off leaves the image at its last size and place, and only stops it from
    // following later changes of scale.
    scaleImageToModel = !scaleImageToModel;
    if (scaleImageToModel && backgroundImage) {
        scaleBackgroundImageToModel();
        update();
    }
}

QImage TDiffractionWindow::windowPicture()
{
    return renderPicture();
}

void TDiffractionWindow::on_actionEditMenuAboutToShow()
{
    TWindow::on_actionEditMenuAboutToShow();
    // The tools are set again each time the Edit menu opens.
    enableTools();
    // The text and the check mark are optional: a null text keeps the present wording, and checked
    // = -1 leaves the action without a check mark, while 0 or 1 makes it checkable and sets its
    // state.
    auto set = [this](const char* name, bool enabled, const char* text = nullptr, int checked = -1) {
        QAction* action = findChild<QAction*>(QString::fromLatin1(name));
        if (!action)
            return;
        action->setEnabled(enabled);
        if (text)
            action->setText(QString::fromLatin1(text));
        if (checked >= 0) {
            action->setCheckable(true);
            action->setChecked(checked != 0);
        }
    };
    // Without a pattern the first entry, the SAD wording, is used, so the index stays inside the
    // text tables.
    const int k = pattern ? static_cast<int>(pattern->kind) : 0;
    set("actionCopy", true, kCopyTexts[k]);
    set("actionDuplicate", true, kDuplicateTexts[k]);
    set("actionLoad_Background_Image", true);
    set("actionRemove_Background_Image", backgroundImage != nullptr);
    set("actionScale_Background_Image", backgroundImage != nullptr, nullptr, scaleImageToModel ? 1 : 0);
}

// --- picture and painting --------------------------------------------------------------------------------

QImage TDiffractionWindow::renderPicture()
{
    // paintPattern is shared with paintEvent, so the copied or saved picture shows what the screen
    // shows; documentArea(this) supplies the part of the window to take.
    return paintedPicture(size(), documentArea(this), [this](QPainter& painter) { paintPattern(painter); });
}

void TDiffractionWindow::paintPattern(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!pattern)
        return;
    // The one fill of the view, beneath the background image.
    const QColor ground = pattern->drawWhiteOnBlack ? QColor(Qt::black) : pattern->windowColor.toQColor();
    painter.fillRect(rect(), ground);
    // The painter's background colour is set to the ground as well, so that anything drawn with it
    // blends in with the fill.
    painter.setBackground(ground);
    if (backgroundImage)
        backgroundImage->draw(&painter);
    // The pattern comes after the image, which would otherwise cover its spots, and the
    // double-diffraction spots come last, on top of both.
    pattern->draw(&painter);
    if (pattern->doubleDiffraction)
        pattern->drawDoubleDiffraction(&painter, *pattern, 5.0f);
}

void TDiffractionWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPattern(painter);
}

void TDiffractionWindow::resizeEvent(QResizeEvent* event)
{
    TWindow::resizeEvent(event);
    if (!pattern)
        return;
    // The pattern is centred again after every resize. An image that follows the pattern moves
    // with it, while a merely fitted one keeps its rectangle.
    pattern->centreX = rect().width() / 2;
    pattern->centreY = rect().height() / 2;
    if (backgroundImage && scaleImageToModel) {
        imageCentreX = pattern->centreX;
        imageCentreY = pattern->centreY;
        scaleBackgroundImageToModel();
    }
}

// --- mouse, wheel and keys ---------------------------------------------------------------------------------

bool TDiffractionWindow::zoomPattern(double factor)
{
    // The result tells the caller whether anything changed, so a click with the camera length
    // locked causes no repaint.
    if (!pattern || pattern->lockCameraLength)
        return false;
    // Camera length and view scale take the same factor and so stay in proportion; a factor of 1.1
    // turns a camera length of 150 into 165.
    pattern->cameraLength = static_cast<float>(pattern->cameraLength * factor);
    pattern->setScale(pattern->viewScale() * factor);
    if (backgroundImage && scaleImageToModel)
        scaleBackgroundImageToModel();
    return true;
}

void TDiffractionWindow::mousePressEvent(QMouseEvent* event)
{
    QMainWindow::mousePressEvent(event);
    makeCurrentWindow(this);
    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // The position is recorded for every button, before the test for the left one, so that the
    // first move after a press is measured from here.
    lastMousePosition = mousePosition = p;
    if (event->button() != Qt::LeftButton || !pattern)
        return;
    setFocus();
    mouseDown = true;
    switch (currentTool()) {
    case kPointerTool: {
        // The pattern gets the click first. The image is selected only when the pattern did not
        // take it and the point lies on the image; any other click deselects the image.
        const bool taken = pattern->mousePress(event, kPointerTool);
        if (backgroundImage)
            backgroundImage->setSelected(!taken && backgroundImage->contains(p));
        update();
        break;
    }
    case kZoomTool: {
        const Qt::KeyboardModifiers m = event->modifiers();
        const bool shift = m.testFlag(Qt::ShiftModifier), alt = m.testFlag(Qt::AltModifier);
        // A plain click enlarges by 1.1 and an Alt click divides by 1.1, so the two undo each
        // other. With Shift the steps are 2 and 0.5.
        const double factor = alt ? (shift ? 0.5 : 1.0 / 1.1) : (shift ? 2.0 : 1.1);
        if (zoomPattern(factor))
            update();
        break;
    }
    case kRulerTool:
        pattern->showReflectionInfo(p);
        update();
        break;
    case kAngleTool:
        pattern->measureReflectionPair(p);
        update();
        break;
    default: break;
    }
}

void TDiffractionWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!pattern) {
        QMainWindow::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    // A repeated event at the same point would carry a zero movement and only cost a repaint.
    if (p == lastMousePosition)
        return;
    switch (currentTool()) {
    case kPointerTool:
        // A selected image takes the drag, and the pattern beneath the pointer is then left alone.
        if (backgroundImage && backgroundImage->isSelected()) {
            backgroundImage->mouseMove(event, kPointerTool);
            update();
        } else if (pattern->mouseMove(event, kPointerTool) && backgroundImage && scaleImageToModel) {
            scaleBackgroundImageToModel();
            update();
        }
        break;
    case kRotateTool:
        // The pattern is turned by the movement since the last event handled, not since the press;
        // lastMousePosition is brought up to date after the switch for that reason.
        pattern->rotateByDrag(static_cast<int16_t>(p.x() - lastMousePosition.x()),
                              static_cast<int16_t>(p.y() - lastMousePosition.y()),
                              event->modifiers().testFlag(Qt::ShiftModifier));
        update();
        break;
    default: break;
    }
    lastMousePosition = p;
}

void TDiffractionWindow::mouseReleaseEvent(QMouseEvent* event)
{
    mouseDown = false;
    if (pattern)
        pattern->mouseRelease(event, kPointerTool);
    QMainWindow::mouseReleaseEvent(event);
}

void TDiffractionWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    doubleClicked = true;
    if (!pattern)
        return;
    // altDown was noted by keyPressEvent. With it the options dialog opens, otherwise the pattern
    // handles the double click with the tool in use.
    if (altDown)
        pattern->editProperties();
    else
        pattern->mouseDoubleClick(event, currentTool());
    update();
}

void TDiffractionWindow::wheelEvent(QWheelEvent* event)
{
    const int d = event->angleDelta().y();
    // Angle steps below 6 are passed on unhandled, so tiny touchpad movements do not zoom.
    if (std::abs(d) < 6) {
        event->ignore();
        return;
    }
    // The exponent makes zooming multiplicative: 240 units give a factor of 1.2, 120 give about
    // 1.095, and turning back by the same amount restores the scale.
    zoomPattern(std::pow(1.2, d / 240.0));
    event->accept();
    update();
}

void TDiffractionWindow::keyPressEvent(QKeyEvent* event)
{
    // The window's own handling (flags, display objects, the selection),
    // with the background image after them: it is deleted or moved only
    // when nothing else is selected.
    shiftDown = event->modifiers().testFlag(Qt::ShiftModifier);
    controlDown = event->modifiers().testFlag(Qt::ControlModifier);
    altDown = event->modifiers().testFlag(Qt::AltModifier);
    const bool imageTakesKey = backgroundImage && backgroundImage->isSelected() && !findSelectedObject()
                               && !(selection && selection->isSelected());
    const int key = event->key();
    // Returning at once keeps the base class from acting on the same key a second time.
    if (imageTakesKey && (key == Qt::Key_X || key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        deleteBackgroundImage();
        update();
        return;
    }
    if (imageTakesKey && (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down)) {
        // One pixel per key press; the unused direction gets 0.
        backgroundImage->moveBy(key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0,
                                key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0);
        update();
        return;
    }
    TWindow::keyPressEvent(event);
}

// --- context menu and closing -----------------------------------------------------------------------------------

QMenu* TDiffractionWindow::buildContextMenu()
{
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("Edit pattern...")), &QAction::triggered, this,
            &TDiffractionWindow::doCommandEditPattern);
    QMenu* imageOptions = menu->addMenu(QStringLiteral("Image Options"));
    QAction* scaleToModel = imageOptions->addAction(QStringLiteral("Scale to model"));
    scaleToModel->setCheckable(true);
    // The command is connected to triggered, which setChecked does not emit, so showing the
    // present state here does not toggle it.
    scaleToModel->setChecked(scaleImageToModel);
    connect(scaleToModel, &QAction::triggered, this, &TDiffractionWindow::doCommandScaleBackgroundImage);
    imageOptions->setEnabled(backgroundImage != nullptr);
    return menu;
}

void TDiffractionWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu();
    // exec() blocks until the menu closes, so the menu can be deleted right after it.
    menu->exec(event->globalPos());
    delete menu;
}

void TDiffractionWindow::closeEvent(QCloseEvent* event)
{
    // Once the computation has ended the timer calls close(), which arrives here again and now
    // goes on to the base class.
    if (!deferCloseWhileBusy(this, event, pendingClose, [this] { return pattern && pattern->isComputing(); }))
        TWindow::closeEvent(event);
}

bool deferCloseWhileBusy(QWidget* window, QCloseEvent* event, QTimer*& pending, std::function<bool()> busy)
{
    if (!busy())
        return false;
    event->ignore();
    // The timer is made once and kept in pending for later closes. As a child of the window it is
    // destroyed with it, so its callback cannot outlive the window.
    if (!pending) {
        QTimer* timer = pending = new QTimer(window);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, window, [window, timer, busy] {
            if (busy())
                return;
            // Stopped before close(), since the window may refuse to close and would otherwise be
            // asked again every 20 ms.
            timer->stop();
            window->close();
        });
    }
    // Starting a timer that already runs only restarts its interval, so repeated clicks on the
    // close button do not pile up attempts.
    pending->start();
    return true;
}

TDiffractionWindow* openDiffractionWindow(TRecipLattice* lattice)
{
    // A null lattice gives no window, so callers must test the result.
    if (!lattice)
        return nullptr;
    auto* window = new TDiffractionWindow(lattice, nullptr);
    window->setWindowTitle(QString::fromLatin1(lattice->name));
    window->show();
    addToWindowsMenus(window);
    return window;
}
