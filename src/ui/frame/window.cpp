/*
 * Gives document windows their common behaviour: registration, display objects, file opening,
 * closing and default commands. A new window enters gWindowList and becomes gCurrentWindow,
 * activation makes it current again, and the destructor takes it out of both. Objects come in
 * through addObject, the selection methods flag them and move currentObject, and paintEvent draws
 * them. Print, Copy and Save Window As Image share windowPicture, so one override changes what
 * they all use. A close request runs through closeEvent, which lets canClose decide.
 */
#include "ui/frame/window.h"
#include "ui/frame/picture_saving.h"

#include "model/annotations/selection.h"
#include "ui/frame/app_state.h"
#include "ui/frame/appearance.h"
#include "model/movie/gif_writer.h"
#include "ui/frame/log_window.h"
#include "ui/app/open_commands.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/window_list.h"
#include "ui/frame/window_placement.h"
#include "core/object.h"
#include "core/object_list.h"
#include "core/system_memory.h"
#include "core/user_interaction.h"
#include "model/crystal/structure_file_record.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QVector>

namespace {

constexpr int kWindowWidth = 750;
constexpr int kWindowHeight = 620;

// Whether the application object offers the method (it does in the program;
// a bare QApplication, as in tests, does not).
bool applicationHas(const char* signature)
{
    // The instance is null while no application object exists. indexOfMethod compares exact text,
    // so a signature has to be in Qt's normalized form, such as "showAboutScreen()" without
    // spaces.
    QObject* app = QCoreApplication::instance();
    return app && app->metaObject()->indexOfMethod(signature) >= 0;
}

// Connects the action's triggered signal to a slot of the application object,
// named by its signature, when the application object has that slot.
bool connectToApplication(QAction* action, const char* slotSignature)
{
    if (!action || !applicationHas(slotSignature))
        return false;
    const QByteArray slot = QByteArray("1") + slotSignature; // the form SLOT() makes
    return QObject::connect(action, SIGNAL(triggered()), QCoreApplication::instance(), slot.constData());
}

// The signature, with parentheses, serves the lookup, while invokeMethod wants the bare name. Both
// have to name the same method, or the check passes for one and the call goes to another.
void invokeApplication(const char* name, const char* signature)
{
    if (applicationHas(signature))
        QMetaObject::invokeMethod(QCoreApplication::instance(), name);
}

} // namespace

// --- construction ------------------------------------------------------------------

TWindow::TWindow(TCommander* commander) : TWindow(commander, true) {}

// With placeByCascade false the window keeps its default geometry, which leaves placing it to the
// caller.
TWindow::TWindow(TCommander* commander, bool placeByCascade) : QMainWindow(nullptr), TListener(commander)
{
    form = new TWindowForm;
    form->setupUi(this);
    setFocusPolicy(Qt::ClickFocus);

    if (placeByCascade)
        applyPlacement(this, placeNewWindow(this, QSize(kWindowWidth, kWindowHeight)));

    gWindowList.prepend(this);
    // An accepted close deletes the window, so a TWindow that can be closed has to be created with
    // new, and a pointer kept across a close may dangle.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // Closing the last document window does not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The direct connection runs the handler inside the emit, so backgroundMode already holds the
    // new mode when paintEvent goes on to draw the objects.
    connect(this, &TWindow::backgroundModeChanged, this, &TWindow::handleBackgroundChanged,
            Qt::DirectConnection);
    connectToApplication(findAction("actionAbout_Quarvex"), "showAboutScreen()");
    if (frameworkHooks().enableAllTools)
        frameworkHooks().enableAllTools();
    setFocus(Qt::OtherFocusReason);
    // The new window counts as current before it is shown; changeEvent sets the same pointer again
    // once the window is activated.
    gCurrentWindow = this;
}

TWindow::~TWindow()
{
    // Each pointer is cleared as soon as its target is gone, so the list and menu calls further
    // down see a window without objects instead of dangling pointers.
    delete displayList;
    displayList = nullptr;
    currentObject = nullptr;
    delete selection;
    selection = nullptr;
    gWindowList.remove(this);
    if (windowsMenuAction)
        removeFromWindowsMenus(this);
    // Another window may have become current in the meantime, and its pointer has to stay.
    if (gCurrentWindow == this)
        gCurrentWindow = nullptr;
    delete form;
    form = nullptr;
}

// --- virtual operations --------------------------------------------------------------

void TWindow::showInfo(const char* text)
{
    // Null text is logged as an empty line.
    logString(QString::fromUtf8(text ? text : "") + '\n');
}

void TWindow::redraw()
{
    // This is the class's own update, which also activates the window when it is not the active
    // one.
    update();
}

void TWindow::dispose()
{
    // Deletes at once, without closeEvent or canClose, so no save question is asked. The caller
    // must not touch the window afterwards.
    delete this;
}

bool TWindow::canClose()
{
    // The base window has nothing to save. Answering false here makes closeEvent ignore the close
    // and keeps the window open.
    return true;
}

TWindow::SaveChangesAnswer TWindow::askToSaveChanges(const QString& kind, const QString& name)
{
    // Both arguments go in with one arg call, so a document name that itself holds "%1" is not
    // filled in a second time.
    const QString question = QStringLiteral("The %1 '%2'\nhas been modified.\nDo you want to save your changes?")
                                 .arg(kind, name);
    // Whatever comes back other than 0 (Save) or 1 (Discard) counts as Cancel, so an unexpected
    // answer never throws changes away.
    switch (userInteraction().askQuestion(question, QString(), {tr("Save"), tr("Discard"), tr("Cancel")}, 0, 2)) {
    case 0: return kSaveChanges;
    case 1: return kDiscardChanges;
    default: return kKeepOpen;
    }
}

void TWindow::enableTools()
{
    if (frameworkHooks().enableAllTools)
        frameworkHooks().enableAllTools();
}

QPixmap* TWindow::createPixmap()
{
    return nullptr;
}

float TWindow::scaleFactor()
{
    return static_cast<float>(scale);
}

QRect TWindow::ownerWidgetRect()
{
    // The rectangle is in the widget's own coordinates and so starts at 0,0; without an owner
    // widget it is a null rectangle.
    QWidget* widget = ownerWidget();
    return widget ? widget->rect() : QRect();
}

QRect TWindow::viewRect()
{
    return rect();
}

void TWindow::viewSize(float* width, float* height)
{
    // Either pointer may be null when the caller wants only the other measure.
    const QRect r = viewRect();
    if (width)
        *width = static_cast<float>(r.width());
    if (height)
        *height = static_cast<float>(r.height());
}

void TWindow::resetView()
{
    scale = 1.0;
    originX = 0.0;
    originY = 0.0;
    update();
}

bool TWindow::isShiftDown()
{
    return shiftDown;
}

bool TWindow::isAltDown()
{
    return altDown;
}

bool TWindow::isControlDown()
{
    return controlDown;
}

void TWindow::addObject(TObject* object)
{
    if (!object)
        return;
    // The list is first made here, which is why the other object methods take a null list for an
    // empty one. The added object becomes the current one.
    if (!displayList)
        displayList = new TDisplayObjectList;
    displayList->add(object);
    object->setWindow(this);
    currentObject = object;
}

// --- structure files and recent files ------------------------------------------------

void TWindow::openStructureFile(const QString& path)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!openForReading(file))
        return;

    const FileKind kind = fileKindOf(path);
    // A negative format means that the file is no structure file; it is then either an image or of
    // an unknown kind.
    const int format = structureFileFormatOfKind(kind);
    if (format < 0) {
        // The recent list holds images too: they open as File > Open Image
        // opens them, and enter the list again only when they did.
        file.close();
        // This handle is released first, since openImagePath is given only the path and opens the
        // file for itself.
        if (isImageFileKind(kind)) {
            if (openImagePath(path))
                addRecentFile(path);
        } else {
            showMessage(unknownFileKindMessage(path));
        }
        return;
    }
    // A file that cannot be read as a structure is reported, and then
    // neither the recent files nor the folder setting change; nor do they
    // when the reader has reported a bad file and opened nothing.
    bool failed = false;
    bool opened = false;
    QString reason;
    try {
        auto opener = frameworkHooks().openStructureDocument;
        QByteArray text;
        // For a CIF file the test stops before readLatin1Text, so the opener gets the path and an
        // empty text. Other formats are read here first, and a failed read leaves its reason for
        // the message. A missing opener also counts as a failure, with no reason to show.
        if (!opener || (format != kStructureFileCif && !readLatin1Text(file, text, &reason))) {
            failed = true;
        } else {
            file.close();
            opened = opener(path, text, format);
        }
    } catch (const std::bad_alloc& failure) {
        // This handler has to stand before the catch-all, which would otherwise take the exception
        // and lose the memory message.
        failed = true;
        reason = notEnoughMemoryText(failure, QStringLiteral("its structure"));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        showMessage(QString("Encountered an error reading the file %1").arg(path) +
                    (reason.isEmpty() ? QString() : '\n' + reason));
        return;
    }
    if (!opened)
        return;

    // Reached only when a document was opened, so a bad file never enters the recent list or moves
    // the folder where the next open starts.
    addRecentFile(path);
    QSettings().setValue("structurefile/opendirectory", QFileInfo(path).absolutePath());
}

void TWindow::addRecentFile(const QString& path)
{
    addRecentFilePath(path);
}

void TWindow::updateRecentFileActions()
{
    const QStringList files = QSettings().value("recentFileList").toStringList();
    // The stored list may be longer than the menu has room for; the entries beyond kMaxRecentFiles
    // are left out.
    const int n = std::min<int>(files.size(), kMaxRecentFiles);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        QAction* action = recentFileActions[i];
        if (!action)
            continue;
        if (i < n) {
            // The number is the access key: a first entry "/data/x.cif" becomes "&1 x.cif". Only
            // the file name is shown, so the full path travels in the action's data, where
            // openRecentFile reads it.
            action->setText(tr("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
            action->setData(files[i]);
            action->setVisible(true);
        } else {
            // Entries past the end of the list are hidden, not deleted, and come back when the
            // list grows.
            action->setVisible(false);
        }
    }
}

// --- display objects -------------------------------------------------------------------

bool TWindow::findSelectedObject()
{
    if (!displayList)
        return false;
    // The search runs from the head, the end drawn on top, so of several selected objects the
    // topmost becomes current. When none is selected currentObject is cleared.
    for (DisplayObjectNode* node = displayList->displayHead; node; node = node->next) {
        if (node->object->isSelected()) {
            currentObject = node->object;
            return true;
        }
    }
    currentObject = nullptr;
    return false;
}

void TWindow::deleteSelectedObjects()
{
    if (!displayList)
        return;
    // The selected objects are gathered before any is removed, because removing one changes the
    // list that the loop is walking.
    QVector<TObject*> doomed;
    for (DisplayObjectNode* node = displayList->displayHead; node; node = node->next)
        if (node->object->isSelected())
            doomed.append(node->object);
    // The current object may be among those about to go, so the pointer is dropped before the
    // removal.
    currentObject = nullptr;
    for (TObject* object : doomed)
        displayList->remove(object);
    update();
}

void TWindow::deselectAllObjects()
{
    if (!displayList)
        return;
    for (DisplayObjectNode* node = displayList->displayHead; node; node = node->next)
        node->object->setSelected(false);
    currentObject = nullptr;
    update();
}

void TWindow::selectAllObjects()
{
    if (!displayList)
        return;
    for (DisplayObjectNode* node = displayList->displayHead; node; node = node->next) {
        node->object->setSelected(true);
        // Each pass overwrites the pointer, so the last object in the list ends up current, unlike
        // in findSelectedObject, which stops at the first.
        currentObject = node->object;
    }
    update();
}

void TWindow::moveSelectedObjects(short dx, short dy)
{
    // A move by nothing returns early and so neither repaints nor activates the window.
    if ((dx == 0 && dy == 0) || !displayList)
        return;
    for (DisplayObjectNode* node = displayList->displayHead; node; node = node->next)
        if (node->object->isSelected())
            node->object->moveBy(dx, dy);
    update();
}

void TWindow::drawObjects(QPainter* painter)
{
    if (!displayList)
        return;
    // Drawing goes from tail to head, so the object at the head is painted last and lies over the
    // others.
    for (DisplayObjectNode* node = displayList->displayTail; node; node = node->previous)
        node->object->draw(painter);
}

void TWindow::removeObject(TObject* object)
{
    if (!displayList)
        return;
    // contextMenuEvent uses currentObject with no check beyond null, so it must not outlive its
    // object's place in the list. No repaint is asked for here; that is left to the caller.
    if (object == currentObject)
        currentObject = nullptr;
    displayList->remove(object);
}

// --- Qt events -------------------------------------------------------------------------

void TWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The painter starts with the background of the window's palette, and its red part alone
    // decides: 30 of 255 gives about 0.12 and counts as dark, 240 gives about 0.94 and counts as
    // light.
    const bool dark = painter.background().color().redF() < 0.5;
    // The signal goes out only when the painted background disagrees with the recorded mode, so
    // ordinary repaints do not emit it.
    if (dark != (backgroundMode == kDarkBackground))
        emit backgroundModeChanged(dark ? kDarkBackground : kLightBackground);
    drawObjects(&painter);
}

namespace {
// Set while Alt+Shift closes the other windows: each of them closes alone.
bool gClosingOtherWindows = false;
} // namespace

void TWindow::closeEvent(QCloseEvent* event)
{
    // Quit has asked already.
    if (gQuitStage == QuitStage::Closing) {
        event->accept();
        return;
    }
    // Alt+F4, the usual close key, arrives with Alt held: Alt alone changes
    // nothing. With Shift every other window is closed first, in the order
    // they were built, each running its own close handling (and so asking
    // its own question); this window then asks its own too.
    if (altDown && shiftDown && !gClosingOtherWindows) {
        gClosingOtherWindows = true;
        // The windows are copied out first because closing them changes gWindowList. QPointer
        // turns null when a window is deleted, so one that vanishes while another is closing is
        // skipped.
        QVector<QPointer<QWidget>> others;
        for (int i = 0; i < gWindowList.count; ++i)
            if (QWidget* w = gWindowList.at(i); w && w != this)
                others.append(w);
        for (const QPointer<QWidget>& w : others)
            if (w)
                w->close();
        gClosingOtherWindows = false;
    }
    // This runs whatever the other windows answered: one that stayed open does not keep this one
    // from closing.
    if (canClose())
        event->accept();
    else
        event->ignore();
}

void TWindow::changeEvent(QEvent* event)
{
    // The event comes both when the window gains and when it loses activation; only the gain is
    // handled.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        gCurrentWindow = this;
        enableTools();
        checkInWindowsMenus(this);
        // The menu handlers run here without a menu being opened, because a shortcut works with
        // its menu closed and a disabled action ignores its shortcut. In a movie window, for
        // example, this is what sets the Loop entry to the player's state.
        on_actionFileMenuAboutToShow();
        on_actionEditMenuAboutToShow();
        on_actionViewMenuAboutToShow();
        on_actionCommandsMenuAboutToShow();
        on_actionDisplayOptionMenuAboutToShow();
        on_actionDisplayStyleMenuAboutToShow();
        on_actionWindowColorMenuAboutToShow();
        on_actionInterfaceOptionsMenuAboutToShow();
        on_actionWindowsMenuAboutToShow();
        on_actionCreateDiffractionPatternMenuAboutToShow();
    }
    // The base class repaints on palette, font and style changes, which the
    // light/dark switch relies on.
    QMainWindow::changeEvent(event);
}

void TWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}

void TWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (currentObject)
        currentObject->contextMenu(event);
}

// --- slots -------------------------------------------------------------------------------

void TWindow::bringToFront()
{
    // Both calls are needed: activating asks for the keyboard focus, raising puts the window above
    // the others.
    activateWindow();
    raise();
}

void TWindow::activateWindow()
{
    QMainWindow::activateWindow();
}

void TWindow::openRecentFile()
{
    // sender() is set only while a signal is being delivered, so calling this slot directly does
    // nothing.
    if (auto* action = qobject_cast<QAction*>(sender()))
        openStructureFile(action->data().toString());
}

void TWindow::exit()
{
    // Quitting belongs to the application object; where it has no such method the command does
    // nothing.
    invokeApplication("quitApplication", "quitApplication()");
}

void TWindow::handleBackgroundChanged(BackgroundMode mode)
{
    if (mode != backgroundMode) {
        if (mode == kLightBackground)
            applyLightPalette();
        else if (systemSupportsDarkMode() && systemUsesDarkTheme())
            applyDarkPalette();
    }
    // The mode is recorded even when no palette was applied. Otherwise paintEvent would find the
    // same disagreement at each repaint and emit the signal again.
    backgroundMode = mode;
}

void TWindow::update()
{
    // A repaint asked for through this method also brings an inactive window to activation.
    // QWidget's update is not virtual, so a call through a QWidget pointer repaints without that.
    if (!isActiveWindow())
        activateWindow();
    QMainWindow::update();
}

void TWindow::doCommandSelectAll()
{
    selectAllObjects();
}

void TWindow::doCommandClose()
{
    // closeEvent asks canClose; asking here as well would put a window's
    // save question twice.
    close();
}

// The empty commands here and below make a menu entry without a meaning for the plain window do
// nothing when it is chosen.
void TWindow::doCommandClear() {}
void TWindow::doCommandCut() {}
void TWindow::doCommandPaste() {}
void TWindow::doCommandPrintSetup() {}

// The picture alone, as Save Window As Image saves it: never the menu bar
// and the status bar around it.
void TWindow::doCommandPrint()
{
    printPicture(this, windowPicture());
}

// A window whose Copy holds no document of its own copies its picture, the
// one Save Window As Image saves: the object clipboard is emptied, so that
// Paste does not bring back an older copy.
void TWindow::doCommandCopy()
{
    const QImage picture = windowPicture();
    // With no picture to copy, the method returns before the clipboard is touched, and its earlier
    // content stays.
    if (picture.isNull())
        return;
    copyWindowPicture(picture);
}
void TWindow::doCommandSave() {}
void TWindow::doCommandSaveAs() {}
// Windows without a picture of their own give the part of the window that
// shows their document, as painted on screen: the menu bar, status bar and
// docks stay out.
QImage TWindow::windowPicture()
{
    // The callback paints the whole window with its children, while documentArea names the part
    // wanted. Content drawn on a surface of its own does not appear in such a render, which is why
    // the movie window overrides this method.
    return paintedPicture(size(), documentArea(this), [this](QPainter& painter) {
        render(&painter, QPoint(), QRegion(), DrawWindowBackground | DrawChildren);
    });
}

void TWindow::doCommandSaveScreen()
{
    savePictureAs(windowPicture(), pictureFolder(), windowTitle());
}

void TWindow::doCommandNewInterface()
{
    // Every window shares the one command: the new-interface dialog, which
    // proposes this window's crystal, then the interface window.
    newInterfaceDocument(this);
}

void TWindow::doCommandSaveAsXYZFile() {}
void TWindow::doCommandSaveViewAsXYZFile() {}
void TWindow::doCommandSaveAsCIFFile() {}
void TWindow::doCommandCutAtoms() {}
void TWindow::doCommandCutAtomsOutside() {}
void TWindow::doCommandCopyAtoms() {}
void TWindow::doCommandPasteAtoms() {}
void TWindow::doCommandMergeAtoms() {}
void TWindow::doCommandToggleShowGrid() {}
void TWindow::doCommandEditGrid() {}
void TWindow::doCommandShowGuides() {}
void TWindow::doCommandNewCrossSection() {}
void TWindow::doCommandMatrixPrecipitateDiffraction() {}
void TWindow::doCommandCreateSurface() {}
void TWindow::doCommandCreateMovie() {}
void TWindow::doCommandOpenRecent() {}
void TWindow::doCommandRevertToSaved() {}
void TWindow::doCommandUndo() {}
void TWindow::doCommandRedo() {}
void TWindow::doCommandDuplicate() {}
void TWindow::doCommandShowCrystalData() {}
void TWindow::doCommandToggleShadeAtoms() {}
void TWindow::doCommandToggleDrawAntiAliased() {}
void TWindow::doCommandToggleUseOpenGL() {}
void TWindow::doCommandToggleDrawZoneAxis() {}
void TWindow::doCommandExtendCrystal() {}
void TWindow::doCommandDrawCrystal() {}
void TWindow::doCommandCreateKinematicalSADPattern() {}
void TWindow::doCommandCreatePowderDiffractionPattern() {}
void TWindow::doCommandCreateKinematicalCBEDPattern() {}
void TWindow::doCommandScaleUnitCellVolume() {}
void TWindow::doCommandToggleConstrainClicks() {}
void TWindow::doCommandDrawBondsNotInVisibleLayer() {}
void TWindow::doCommandOutlineAtomsNotInLayer() {}
void TWindow::doCommandLoadBackgroundImage() {}
void TWindow::doCommandRemoveBackgroundImage() {}
void TWindow::doCommandScaleBackgroundImage() {}
void TWindow::doCommandCreateOctahedralParticle() {}
void TWindow::doCommandViewRealLattice() {}
void TWindow::doCommandViewReciprocalLattice() {}
void TWindow::doCommandViewRealAndReciprocalLattice() {}
void TWindow::doSetReciprocalLatticeOptions() {}
void TWindow::doCommandDeselectAllAtoms() {}
void TWindow::doCommandRemoveAnnotations() {}
void TWindow::doCommandRandomizeAtoms() {}
void TWindow::doCommandCutAtomsInsideSelection() {}
void TWindow::doCommandCutAtomsOutsideSelection() {}
void TWindow::doCommandDimAtomsInSelection() {}
void TWindow::doCommandDimAtomsNotInSelection() {}
void TWindow::doCommandDrawAtomsInSelection() {}
void TWindow::doCommandDrawAtomsNotInSelection() {}
void TWindow::doCommandSelectAtomsInSelection() {}
void TWindow::doCommandCreateAPrecipitate() {}
void TWindow::doCommandCreateBPrecipitate() {}
void TWindow::doCommandCreateTagGroup() {}
void TWindow::doCommandDrawBallAndSticks() {}
void TWindow::doCommandDrawWireFrame() {}
void TWindow::doCommandDrawSpaceFilling() {}
void TWindow::doCommandDrawNumberOfUnitCells() {}
void TWindow::doCommandToggleDrawUnitCellOutline() {}
void TWindow::doCommandToggleDrawOrigin() {}
void TWindow::doCommandToggleDrawLabels() {}
void TWindow::doCommandToggleShowBonds() {}
void TWindow::doCommandEditBonds() {}
void TWindow::doCommandShowPolyhedra() {}
void TWindow::doCommandEditPolyhedra() {}
void TWindow::doCommandEditPlane() {}
void TWindow::doCommandBlackBackground() {}
void TWindow::doCommandWhiteBackground() {}
void TWindow::doCommandRedBackground() {}
void TWindow::doCommandGreenBackground() {}
void TWindow::doCommandBlueBackground() {}
void TWindow::doCommandCustomBackground() {}
void TWindow::doCommandEditSiteProperties() {}
void TWindow::doCommandViewSiteProperties() {}
void TWindow::doCommandViewPolyhedraProperties() {}
void TWindow::doCommandFindCrystalSurface() {}
void TWindow::toggleShowCrystalSurface() {}
void TWindow::doCommandCreateBrillouinZone() {}

namespace {

void toggleDock(QWidget* dock)
{
    // isHidden tells whether the dock itself was hidden, while isVisible is also false when only
    // its window is not shown. In a window not yet on screen, a dock that was never hidden is
    // therefore switched off, as expected.
    if (dock)
        dock->setVisible(dock->isHidden());
}

} // namespace

void TWindow::toggleLeftDockVisibillity()
{
    // The early return also skips update, which would activate the window although nothing had
    // changed.
    if (!leftDock)
        return;
    toggleDock(leftDock);
    update();
}

void TWindow::toggleBottomDockVisibillity()
{
    if (!bottomDock)
        return;
    toggleDock(bottomDock);
    update();
}

void TWindow::toggleTopDockVisibillity()
{
    if (!topDock)
        return;
    toggleDock(topDock);
    update();
}

void TWindow::toggleRightDockVisibillity()
{
    // Each of the four toggles looks only at its own pointer, so a window may have some docks and
    // lack others.
    if (!rightDock)
        return;
    toggleDock(rightDock);
    update();
}
