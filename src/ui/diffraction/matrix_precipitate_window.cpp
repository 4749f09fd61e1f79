/*
 * Shows a matrix/precipitate pattern in a window of its own and turns mouse, wheel and menu input
 * into changes of its camera length, scale, rotation and options. The window owns the pattern,
 * which does the drawing itself; screen and clipboard picture go through the same painting method.
 * Zooming multiplies camera length and scale by one factor, and has no effect while the camera
 * length is locked. The function at the end ties the steps together: make a pattern, let the user
 * fill it in the dialog, compute the orientations, then open the window.
 */
#include "ui/diffraction/matrix_precipitate_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "ui/frame/object_clipboard.h"
#include "ui/frame/picture_saving.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "model/crystal/crystal.h"
#include "ui/diffraction/diffraction_window.h"
#include "model/diffraction/matrix_precipitate_diffraction_pattern.h"
#include "ui/diffraction/matrix_precipitate_dialog.h"
#include "ui/diffraction/pattern_dialog_support.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/diffraction/reciprocal_pattern_options_dialog.h"

namespace {

// Indexed by role, so the order must stay matrix, precipitate 1, 2, 3.
const char* const kEditRoleTexts[] = {"Edit Matrix Diffraction Parameters...",
                                      "Edit Precipitate 1 Diffraction Parameters...",
                                      "Edit Precipitate 2 Diffraction Parameters...",
                                      "Edit Precipitate 3 Diffraction Parameters..."};

} // namespace

// Takes over the pattern, which the destructor deletes. The title is put together from the shown
// roles: a matrix "Al" with one precipitate "Si" gives "Matrix Al - Precipitate Si".
TMatrixPrecipitateWindow::TMatrixPrecipitateWindow(TMatrixPrecipitateDiffractionPattern* shown) : TWindow(nullptr)
{
    resize(750, 620);
    pattern = shown;
    if (pattern)
        pattern->setWindow(this);
    kind = kMatrixPrecipitateWindowKind;

    // The title stays as built here, whatever the dialog changes later.
    QString title;
    if (pattern) {
        for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
            if (!pattern->isShown(role))
                continue;
            TCrystal* crystal = pattern->crystalOfRole(role);
            title += role == kMatrixRole ? QStringLiteral("Matrix ") : QStringLiteral(" - Precipitate ");
            // The whole window title the copy came from; the crystal's own
            // name may be cut short.
            const QString& name = pattern->nameOfRole(role);
            title += name.isEmpty() ? crystal->nameText() : name;
            if (crystal->reciprocalLattice)
                crystal->reciprocalLattice->drawKikuchiLines = false;
        }
    }
    connectActions();
    setWindowTitle(title);
    // At the starting size of 750 x 620 the centre is (375, 310); resizeEvent() moves it when the
    // size changes.
    if (pattern)
        pattern->setPatternCentre(QPoint(rect().width() / 2, rect().height() / 2));
    addToWindowsMenus(this);
}

TMatrixPrecipitateWindow::~TMatrixPrecipitateWindow()
{
    delete pattern;
    pattern = nullptr;
}

void TMatrixPrecipitateWindow::enableTools()
{
    // Everything is switched off first, so exactly the three tools below are left on.
    disableAllTools();
    for (int tool : {kPointerTool, kRotateTool, kZoomTool})
        enableTool(tool);
}

void TMatrixPrecipitateWindow::connectActions()
{
    TWindow::connectActions();
    // The action is looked up by its object name; if there is none, the command is simply not
    // connected.
    if (QAction* options = findChild<QAction*>(QStringLiteral("actionReciprocal_Lattice_Options")))
        connect(options, &QAction::triggered, this, &TMatrixPrecipitateWindow::doSetReciprocalLatticeOptions);
}

// --- commands ---------------------------------------------------------------------------------------

void TMatrixPrecipitateWindow::on_actionViewMenuAboutToShow()
{
    TWindow::on_actionViewMenuAboutToShow();
    // Runs after the base class has set up the menu, so that this entry's state has the last word.
    if (QAction* options = findChild<QAction*>(QStringLiteral("actionReciprocal_Lattice_Options")))
        options->setEnabled(true);
}

void TMatrixPrecipitateWindow::on_actionEditMenuAboutToShow()
{
    // Copy is this window's one Edit command; the neutral state would leave it unreachable.
    TWindow::on_actionEditMenuAboutToShow();
    if (QAction* copy = findChild<QAction*>(QStringLiteral("actionCopy")))
        copy->setEnabled(pattern != nullptr);
}

void TMatrixPrecipitateWindow::doSetReciprocalLatticeOptions()
{
    if (pattern)
        pattern->editProperties();
}

void TMatrixPrecipitateWindow::doCommandCopy()
{
    // Only the picture is copied: a later Paste finds nothing.
    clearObjectClipboard();
    // The picture is painted afresh instead of being grabbed from the screen, so windows lying
    // over this one do not show in it.
    copyImageToSystemClipboard(renderPicture());
    updateSystemClipboard(false);
}

// --- painting ---------------------------------------------------------------------------------------------

void TMatrixPrecipitateWindow::paintPattern(QPainter& painter)
{
    // Shared by paintEvent() and renderPicture(), so the copied picture is drawn like the screen.
    // Callers test the pattern for null beforehand.
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor white = kWhiteColor.toQColor();
    painter.fillRect(rect(), white);
    painter.setBackground(white);
    pattern->draw(&painter);
}

QImage TMatrixPrecipitateWindow::renderPicture()
{
    return paintedPicture(size(), documentArea(this), [this](QPainter& painter) {
        if (pattern)
            paintPattern(painter);
    });
}

void TMatrixPrecipitateWindow::paintEvent(QPaintEvent*)
{
    if (!pattern)
        return;
    QPainter painter(this);
    paintPattern(painter);
}

void TMatrixPrecipitateWindow::resizeEvent(QResizeEvent* event)
{
    TWindow::resizeEvent(event);
    // Keeps the pattern in the middle of the window; the size comes from the event.
    if (pattern)
        pattern->setPatternCentre(QPoint(event->size().width() / 2, event->size().height() / 2));
}

// --- mouse, wheel, keys -----------------------------------------------------------------------------------

void TMatrixPrecipitateWindow::mousePressEvent(QMouseEvent* event)
{
    // Calls QMainWindow directly and so passes over any handling of the press in TWindow.
    QMainWindow::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // Both positions start at the press point, so the first move is compared with it. This and the
    // next line apply to every button; what follows needs the left one.
    mousePosition = lastMousePosition = p;
    makeCurrentWindow(this);
    if (event->button() != Qt::LeftButton || !pattern)
        return;
    setFocus();
    mouseDown = true;
    switch (currentTool()) {
    case kPointerTool:
        pattern->mousePress(event, kPointerTool);
        update();
        break;
    case kZoomTool: {
        const Qt::KeyboardModifiers m = event->modifiers();
        const bool shift = m.testFlag(Qt::ShiftModifier), alt = m.testFlag(Qt::AltModifier);
        // A plain click enlarges by 1.1 and Shift by 2; Alt inverts either. A camera length of
        // 1000 becomes 1100, and an Alt click takes it back to 1000, apart from rounding.
        const float factor = alt ? (shift ? 0.5f : 1.0f / 1.1f) : (shift ? 2.0f : 1.1f);
        if (!pattern->mLockCameraLength) {
            pattern->setCameraLength(static_cast<float>(pattern->cameraLength) * factor);
            pattern->setScale(pattern->viewScale() * factor);
        }
        update();
        break;
    }
    // The press is handed over as a pointer press; the two tools part only in mouseMoveEvent(),
    // where this one turns the pattern.
    case kRotateTool: pattern->mousePress(event, kPointerTool); break;
    default: break;
    }
    lastMousePosition = mousePosition;
}

void TMatrixPrecipitateWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!pattern) {
        QMainWindow::mouseMoveEvent(event);
        return;
    }
    mousePosition = event->position().toPoint();
    if (mousePosition == lastMousePosition)
        return;
    // A move without a recorded press begins its drag at the present point, so that no older
    // position remains as its start.
    if (!mouseDown) {
        mouseDown = true;
        lastMousePosition = mousePosition;
    }
    switch (currentTool()) {
    case kPointerTool: {
        pattern->mouseMove(event, kPointerTool);
        // A reflection dragged to a new distance sets the camera length of
        // its own lattice; the other patterns follow.
        TRecipLattice* selected = pattern->selectedPattern;
        // The pattern's double is narrowed before the comparison. A length such as 0.1 differs
        // between float and double, and would otherwise look like a new value on every move.
        if (selected && selected->cameraLength != static_cast<float>(pattern->cameraLength))
            pattern->setCameraLength(selected->cameraLength);
        break;
    }
    case kRotateTool:
        pattern->rotateByMouse(event);
        update();
        break;
    default: break;
    }
    lastMousePosition = mousePosition;
}

void TMatrixPrecipitateWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    doubleClicked = true;
    if (!pattern)
        return;
    // With Alt the options of the selected pattern open, without it the common parameters.
    if (event->modifiers().testFlag(Qt::AltModifier))
        pattern->editSelectedPatternOptions();
    else
        pattern->editProperties();
    update();
}

void TMatrixPrecipitateWindow::wheelEvent(QWheelEvent* event)
{
    // While the length is locked the event is still accepted, so it does not travel on to a parent
    // widget.
    if (!pattern || pattern->mLockCameraLength) {
        event->accept();
        return;
    }
    const int d = event->angleDelta().y();
    // Turns of less than 6 units are left to others instead of causing tiny zoom steps.
    if (std::abs(d) < 6) {
        event->ignore();
        return;
    }
    // A usual wheel notch is 120 units and gives the square root of 1.2, about 1.095; two notches
    // give 1.2. Turning back by the same amount gives the inverse factor and restores the size,
    // apart from rounding.
    const float factor = static_cast<float>(std::pow(1.2, d / 240.0));
    pattern->setCameraLength(static_cast<float>(pattern->cameraLength) * factor);
    pattern->setScale(static_cast<float>(pattern->viewScale()) * factor);
    update();
    event->accept();
}

void TMatrixPrecipitateWindow::keyPressEvent(QKeyEvent* event)
{
    // None of the document windows' key commands apply here.
    QMainWindow::keyPressEvent(event);
}

// --- context menu and closing ---------------------------------------------------------------------------

QMenu* TMatrixPrecipitateWindow::buildContextMenu()
{
    // Each entry carries its meaning as data: -1 for the common parameters, otherwise the role.
    // runContextMenuEntry() relies on this. The caller deletes the menu.
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Edit Common Diffraction Parameters..."))->setData(-1);
    menu->addSeparator();
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (pattern && pattern->isShown(role))
            menu->addAction(QString::fromLatin1(kEditRoleTexts[role]))->setData(role);
    return menu;
}

void TMatrixPrecipitateWindow::runContextMenuEntry(int entry)
{
    if (!pattern)
        return;
    if (entry < 0) {
        pattern->editProperties(); // repaints the window itself
        return;
    }
    TRecipLattice* lattice = pattern->latticeOfRole(entry);
    // A lattice in the middle of a computation must not be edited, so the command does nothing
    // until that is over.
    if (!lattice || lattice->isComputing())
        return;
    runOwnedDialog(new TReciprocalPatternOptionsDialog(lattice, this));
    update();
}

void TMatrixPrecipitateWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu* menu = buildContextMenu();
    QAction* chosen = menu->exec(event->globalPos());
    // The entry is read before the menu is deleted, because the chosen action belongs to the menu.
    // A dismissed menu gives a null action, and nothing is run.
    const int entry = chosen ? chosen->data().toInt() : -2;
    delete menu;
    if (chosen)
        runContextMenuEntry(entry);
}

void TMatrixPrecipitateWindow::closeEvent(QCloseEvent* event)
{
    // While the pattern is computing, the close is put off and the base class does not see the
    // event; otherwise closing takes its normal course.
    if (!deferCloseWhileBusy(this, event, pendingClose, [this] { return pattern && pattern->isComputing(); }))
        TWindow::closeEvent(event);
}

// --- the crystal window's command -------------------------------------------------------------------------

TMatrixPrecipitateWindow* openMatrixPrecipitateDiffraction(TCrystal* current, QWidget* parent)
{
    auto* pattern = new TMatrixPrecipitateDiffractionPattern(current);
    // Until the window exists the pattern belongs to this function, so a cancelled dialog must
    // delete it here. The caller then gets null.
    if (runOwnedDialog(new TMatrixPrecipitateDialog(pattern, parent)) != QDialog::Accepted) {
        delete pattern;
        return nullptr;
    }
    // The dialog's changed flag is not asked: the pattern is new and needs its orientations before
    // it is first drawn.
    pattern->computeOrientations();
    // From here on the window owns the pattern.
    auto* window = new TMatrixPrecipitateWindow(pattern);
    window->show();
    setCurrentTool(kPointerTool);
    return window;
}
