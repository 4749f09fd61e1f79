/*
 * Starts the program up, passes events on under a guard against exceptions, and turns menu slots
 * into calls of free functions or of the current window. The constructor installs the shared
 * services, reads the version, shows the splash screen and leaves the update check and the hiding
 * of the splash to timers. Paths from the operating system and from recent-file entries meet in
 * openFinderFile. Window commands go through two forwarding helpers that read gCurrentWindow,
 * while application-wide commands call functions that do not need this object. The pointers
 * gApplication, splashScreen and versionChecker are null outside their owners' lifetime, so code
 * that uses them tests them first.
 */
#include "ui/app/quarvex_application.h"

#include "ui/frame/app_state.h"
#include "ui/app/view_hooks.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_dictionaries.h"
#include "model/crystal/structure_file_record.h"
#include "ui/frame/command_codes.h"
#include "ui/frame/dark_mode.h"
#include "ui/frame/dialog_keys.h"
#include "ui/frame/log_window.h"
#include "ui/frame/object_clipboard.h"
#include "ui/app/open_commands.h"
#include "ui/frame/qt_user_interaction.h"
#include "ui/frame/tool_window.h"
#include "ui/app/update_check.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "core/system_memory.h"
#include "core/user_interaction.h"
#include "model/crystal/element_table.h"
#include "ui/gl3d/3d_surface_window.h"
#include "ui/gl3d/surface_plot.h"
#include "ui/image/create_new_image_dialog.h"
#include "ui/image/image_window.h"
#include "model/image/mrc_header.h"
#include "ui/nano/create_nanotube_dialog.h"
#include "ui/nano/particle_dialogs.h"
#include "ui/nano/spherical_symmetry_shape_dialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QClipboard>
#include <QFile>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QTimer>
#include <clocale>
#include <cstdio>

// Set early in the constructor, and cleared by the destructor only when it still points to the
// object being destroyed.
TQuarvexApplication* gApplication = nullptr;

namespace {

// The leading ":/" names Qt's resource system, so the data files are read from resources built
// into the program and not from a folder on disk.
const QString kDatafilesFolder = QStringLiteral(":/Datafiles");

// The version file holds three short lines; anything larger is not one.
constexpr qint64 kMaxVersionFileSize = 4096;

} // namespace

// --- version, splash ---------------------------------------------------------------

bool readVersionNumbers(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read as Latin-1 bytes; only the leading digits of each line count.
    QByteArray text = file.read(kMaxVersionFileSize);
    // The terminator becomes part of the data, so the scan through the cursor meets an end even
    // when the file is empty or was cut at kMaxVersionFileSize.
    text.append('\0');

    char line[256];
    char* cursor = text.data();
    // The reads are nested because the cursor moves on line by line and a later number counts only
    // when the earlier lines were there. With the two lines "3" and "1", major becomes 3, minor
    // becomes 1 and patch keeps its old value.
    if (readTextLine(line, sizeof line, &cursor)) {
        gVersionMajor = leadingVersionNumber(line);
        if (readTextLine(line, sizeof line, &cursor)) {
            gVersionMinor = leadingVersionNumber(line);
            if (readTextLine(line, sizeof line, &cursor))
                gVersionPatch = leadingVersionNumber(line);
        }
    }
    // True means that the file could be opened. An empty file also gives true, with the three
    // numbers unchanged.
    return true;
}

TSplashScreen::TSplashScreen(const QPixmap& picture, Qt::WindowFlags flags) : QSplashScreen(picture, flags) {}

// The closing keys hide the screen and do not destroy it, because the same object is shown again
// by showAboutScreen. The event is accepted so that it goes no further; other keys get the base
// class's treatment.
void TSplashScreen::keyPressEvent(QKeyEvent* event)
{
    if (closesDialog(event)) {
        hide();
        event->accept();
        return;
    }
    QSplashScreen::keyPressEvent(event);
}

// The base class draws its message first, then the version goes on top in white. A major number of
// 0 counts as no version and draws an empty text, while 3, 1 and 4 give "Version 3.1.4". The point
// (330, 380) is the left end of the text's baseline, fitted to the picture's layout, so a picture
// of another size needs another point.
void TSplashScreen::drawContents(QPainter* painter)
{
    QSplashScreen::drawContents(painter);
    QPen pen = painter->pen();
    pen.setColor(Qt::white);
    painter->setPen(pen);
    char text[256] = "";
    if (gVersionMajor != 0)
        std::snprintf(text, sizeof text, "Version %d.%d.%d", gVersionMajor, gVersionMinor, gVersionPatch);
    painter->drawText(QPoint(330, 380), QString::fromLatin1(text));
}

// --- construction --------------------------------------------------------------------

TQuarvexApplication::TQuarvexApplication(int& argc, char** argv) : QApplication(argc, argv), TCommander()
{
    // The desktop's theme is asked from a separate tool that takes a while
    // to answer: let it work while the rest of the start-up runs.
    startDesktopThemeQueries();
    gQuitting = false;
    // Set before the remaining steps, so that code called from here on can find the object. Until
    // they are built below, splashScreen and versionChecker are still null.
    gApplication = this;
    // Every number the program reads or writes uses the C conventions; the
    // toolkit has just taken the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    installQtUserInteraction();
    installUiLayer();

    // A default-constructed QSettings finds its store by these names, so they must be set before
    // the first one is made, and changing them would leave stored settings behind.
    QCoreApplication::setOrganizationName(QStringLiteral("norvale"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("norvale.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarvex"));
    // Closing the last window must not end the program; quitApplication leaves the event loop
    // itself.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    installCifDictionaries();
    // A CIF file named on the command line is read against the two CIF
    // dictionaries, the longest step of opening it: read them while the
    // rest of the start-up runs.
    const QStringList arguments = QCoreApplication::arguments();
    // Entry 0 is the program's own name, so entry 1 is the first path given and the size must be
    // at least 2. Only that first path is looked at, and only its name decides whether the
    // dictionaries are read ahead.
    if (arguments.size() > 1 && structureFileFormatOfPath(arguments.at(1)) == kStructureFileCif)
        prefetchCifDictionaries(cifDictionaryDirectory());

    // Read before the splash screen is shown, because drawContents takes the numbers from the
    // globals at each repaint.
    readVersionNumbers(kDatafilesFolder + "/version.txt");

    splashScreen = new TSplashScreen(QPixmap(QStringLiteral(":/Images/QuarvexScreen.png")));
    splashScreen->move(80, 40);
    splashScreen->show();

    setWindowIcon(QIcon(QStringLiteral(":/Images/win/QuarvexXApp32x32.png")));
    loadCovalentRadii();
    gHostByteOrder = 0x4949;

    // The second is counted from here, but the timer can fire only when events are processed, so a
    // longer start-up keeps the picture up longer.
    QTimer::singleShot(1000, this, &TQuarvexApplication::hideAboutScreen);

    // The check starts only when an update address is configured, from the
    // event loop once the first windows are up: loading the web engine takes
    // a moment, and nothing waits for the answer.
    versionChecker = new UpdateCheck;
    QTimer::singleShot(0, this, [this] {
        if (versionChecker)
            versionChecker->start();
    });

    connect(this, &QGuiApplication::applicationStateChanged, this,
            &TQuarvexApplication::applicationChangedStatus);
    // event() only emits the signal; this connection does the opening. Both ends live in the same
    // thread, so the file is opened before the emit returns.
    connect(this, &TQuarvexApplication::fileopen, this, &TQuarvexApplication::openFinderFile);

    installOpenCommands();
}

// Both objects are deleted here, before the QApplication base goes, because a widget such as the
// splash screen must not outlive it. The pointers are nulled since the timer's function and the
// about-screen slots test them.
TQuarvexApplication::~TQuarvexApplication()
{
    delete versionChecker;
    versionChecker = nullptr;
    delete splashScreen;
    splashScreen = nullptr;
    // The commander part unlinks itself from every listener when it goes.
    if (gApplication == this)
        gApplication = nullptr;
}

// Qt delivers nested events through notify as well, so an exception ends at the innermost delivery
// and the outer ones carry on. The handler for bad_alloc must stand before the one for
// std::exception, its base class, or memory failures would lose their own message. Plain text
// thrown as const char* is caught too, with a null pointer shown as an empty reason.
bool TQuarvexApplication::notify(QObject* receiver, QEvent* e)
{
    // An exception leaving an event handler would end the program, and every
    // window's unsaved work with it: the command ends here instead, saying why.
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::bad_alloc& failure) {
        showMessage(QStringLiteral("Quarvex stopped the command. ") +
                    notEnoughMemoryText(failure, QStringLiteral("what it needed")));
    } catch (const std::exception& failure) {
        showMessage(QStringLiteral("Quarvex stopped the command: %1").arg(QString::fromLocal8Bit(failure.what())));
    } catch (const char* reason) {
        showMessage(QStringLiteral("Quarvex stopped the command: %1").arg(QString::fromLatin1(reason ? reason : "")));
    } catch (...) {
        showMessage(QStringLiteral("Quarvex stopped the command after an unexpected error."));
    }
    // Reached only after a caught exception; the event is reported as handled although its handler
    // did not finish.
    return true;
}

bool TQuarvexApplication::event(QEvent* e)
{
    // Qt sends this event to the application object when the system asks the program to open a
    // file, as the macOS Finder does. It is consumed here and not passed to the base class.
    if (e->type() == QEvent::FileOpen) {
        emit fileopen(static_cast<QFileOpenEvent*>(e)->file());
        return true;
    }
    return QApplication::event(e);
}

// --- tools and application state --------------------------------------------------------

void TQuarvexApplication::setToolCursors()
{
    // An empty optional means that the tool has no cursor for that place, and the cursor already
    // there stays. The drawing area is set separately because a child widget's own cursor hides
    // its parent's. Listed windows that are not a TWindow get the window cursor only.
    const int tool = currentTool();
    const std::optional<QCursor> onWindow = windowCursorForTool(tool);
    const std::optional<QCursor> onDrawingArea = drawingAreaCursorForTool(tool);
    for (int i = 0; i < gWindowList.count; ++i) {
        QWidget* window = gWindowList.at(i);
        if (!window)
            continue;
        if (onWindow)
            window->setCursor(*onWindow);
        auto* document = qobject_cast<TWindow*>(window);
        if (document && document->drawingArea && onDrawingArea)
            document->drawingArea->setCursor(*onDrawingArea);
    }
}

void TQuarvexApplication::applicationChangedStatus(Qt::ApplicationState state)
{
    // The hidden and visible attributes are tested first so that widgets already in the wanted
    // state are left alone. States other than these three change nothing.
    switch (state) {
    case Qt::ApplicationHidden: {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets)
            if (!widget->testAttribute(Qt::WA_WState_Hidden))
                widget->setVisible(false);
        break;
    }
    case Qt::ApplicationInactive:
        if (gToolWindow && gToolWindow->testAttribute(Qt::WA_WState_Visible))
            gToolWindow->hide();
        break;
    case Qt::ApplicationActive:
        if (gToolWindow && !gToolWindow->testAttribute(Qt::WA_WState_Visible))
            gToolWindow->show();
        break;
    default: break;
    }
}

void TQuarvexApplication::exportClipboardToSystem()
{
    // Only the first object of the clipboard is considered for the picture.
    TObject* first = gObjectClipboard->objects->objectAtIndex(0);
    if (!systemClipboardUpToDate && first) {
        // Rendered in colour (never painted onto an indexed picture).
        const QImage picture = imagePictureForClipboard(first);
        // The system clipboard is cleared only once a picture is ready, so an object without one
        // leaves the present contents in place.
        if (!picture.isNull()) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setImage(picture, QClipboard::Clipboard);
        }
    }
    // Set even when no picture was exported, so further calls do nothing until the flag is cleared
    // again after a change of the object clipboard.
    systemClipboardUpToDate = true;
}

// Reuses the start-up splash screen, which the first timer only hid. A mouse click hides it as
// well, by QSplashScreen's own handling.
void TQuarvexApplication::showAboutScreen()
{
    if (splashScreen) {
        splashScreen->show();
        // On top and with the keyboard, so that Escape closes it.
        splashScreen->raise();
        splashScreen->activateWindow();
    }
}

void TQuarvexApplication::hideAboutScreen()
{
    if (splashScreen)
        splashScreen->hide();
}

void TQuarvexApplication::clickedEvent(int i)
{
    emit clicked(i);
}

// --- log window and top-level widgets -------------------------------------------------------

void TQuarvexApplication::doCommandOpenLogWindow()
{
    showLogWindow();
}

void TQuarvexApplication::doCommandViewLogWindow()
{
    // An existing log window is only raised; without one, the same function as in
    // doCommandOpenLogWindow is called.
    if (gLogWindow)
        gLogWindow->raise();
    else
        showLogWindow();
}

// Goes by the hidden state alone: no record is kept of which widgets hideAllVisibleTopLevelWidgets
// hid, so a widget hidden by other means is shown too.
void TQuarvexApplication::showAllVisibleTopLevelWidgets()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets)
        if (widget->testAttribute(Qt::WA_WState_Hidden))
            widget->setVisible(true);
}

void TQuarvexApplication::hideAllVisibleTopLevelWidgets()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets)
        if (!widget->testAttribute(Qt::WA_WState_Hidden))
            widget->setVisible(false);
}

// --- quitting ----------------------------------------------------------------------------------

void TQuarvexApplication::quitApplication()
{
    // Raised before the windows are asked, so that code running while they close can tell a quit
    // from a single close. A refusal takes it back, and the program goes on as before.
    quitting = true;
    if (!closeAllWindowsToQuit()) {
        quitting = false;
        return;
    }
    // Needed because closing the last window does not end the event loop here.
    QCoreApplication::quit();
}

// --- opening files --------------------------------------------------------------------------------

void TQuarvexApplication::addRecentFile(const QString& path)
{
    addRecentFilePath(path);
}

void TQuarvexApplication::openFinderFile(QString s)
{
    openStructurePath(s);
}

void TQuarvexApplication::openRecentFile()
{
    // The entry that was chosen is known only through sender(), and its data holds the path.
    // Called directly and not by an action's signal, the slot does nothing.
    if (auto* action = qobject_cast<QAction*>(sender()))
        openFinderFile(action->data().toString());
}

// --- commands forwarded to the current window -------------------------------------------------------

namespace {

// Without a current window the command does nothing. The window's kind is not checked, so the slot
// itself must cope with every kind of window.
void forwardToCurrentWindow(void (TWindow::*slot)())
{
    if (gCurrentWindow)
        (gCurrentWindow->*slot)();
}

void forwardToCrystalWindow(void (TWindow::*slot)(), bool activate)
{
    if (!gCurrentWindow || gCurrentWindow->kind != kCrystalWindowKind)
        return;
    // Held in a local because the command may make another window current; the activation must go
    // to the window that ran the command. With activate set, the slot must not delete its window,
    // as it is used again afterwards.
    TWindow* window = gCurrentWindow;
    (window->*slot)();
    if (activate)
        window->activateWindow();
}

} // namespace

// These commands go to the current window whatever its kind.
void TQuarvexApplication::doCommandClose() { forwardToCurrentWindow(&TWindow::doCommandClose); }
void TQuarvexApplication::doCommandCut() { forwardToCurrentWindow(&TWindow::doCommandCut); }
void TQuarvexApplication::doCommandSelectAll() { forwardToCurrentWindow(&TWindow::doCommandSelectAll); }
void TQuarvexApplication::doCommandPrint() { forwardToCurrentWindow(&TWindow::doCommandPrint); }
void TQuarvexApplication::doCommandCopy() { forwardToCurrentWindow(&TWindow::doCommandCopy); }
void TQuarvexApplication::doCommandPaste() { forwardToCurrentWindow(&TWindow::doCommandPaste); }
void TQuarvexApplication::doCommandDuplicate() { forwardToCurrentWindow(&TWindow::doCommandDuplicate); }
void TQuarvexApplication::doCommandSave() { forwardToCurrentWindow(&TWindow::doCommandSave); }
void TQuarvexApplication::doCommandSaveAs() { forwardToCurrentWindow(&TWindow::doCommandSaveAs); }

// Has its own test because it serves interface and cross-section windows, which
// forwardToCrystalWindow would turn away.
void TQuarvexApplication::doCommandRandomizeAtoms()
{
    if (gCurrentWindow &&
        (gCurrentWindow->kind == kInterfaceWindowKind || gCurrentWindow->kind == kCrossSectionWindowKind))
        gCurrentWindow->doCommandRandomizeAtoms();
}

// The true here and in the commands below brings the crystal window back to the front when the
// command returns.
void TQuarvexApplication::doCommandToggleShadeAtoms()
{
    forwardToCrystalWindow(&TWindow::doCommandToggleShadeAtoms, true);
}
void TQuarvexApplication::doCommandToggleDrawAntiAliased()
{
    forwardToCrystalWindow(&TWindow::doCommandToggleDrawAntiAliased, true);
}
void TQuarvexApplication::doCommandToggleUseOpenGL()
{
    forwardToCrystalWindow(&TWindow::doCommandToggleUseOpenGL, true);
}
void TQuarvexApplication::doCommandToggleDrawZoneAxis()
{
    forwardToCrystalWindow(&TWindow::doCommandToggleDrawZoneAxis, true);
}
void TQuarvexApplication::doCommandShowCrystalData()
{
    forwardToCrystalWindow(&TWindow::doCommandShowCrystalData, true);
}
void TQuarvexApplication::doCommandExtendCrystal()
{
    forwardToCrystalWindow(&TWindow::doCommandExtendCrystal, true);
}
void TQuarvexApplication::doCommandDrawCrystal()
{
    forwardToCrystalWindow(&TWindow::doCommandDrawCrystal, true);
}
void TQuarvexApplication::doCommandScaleUnitCellVolume()
{
    forwardToCrystalWindow(&TWindow::doCommandScaleUnitCellVolume, true);
}
// From here on the commands pass false, so whichever window is active when the command returns
// stays active.
void TQuarvexApplication::doCommandCreateKinematicalSADPattern()
{
    forwardToCrystalWindow(&TWindow::doCommandCreateKinematicalSADPattern, false);
}
void TQuarvexApplication::doCommandCreatePowderDiffractionPattern()
{
    forwardToCrystalWindow(&TWindow::doCommandCreatePowderDiffractionPattern, false);
}
void TQuarvexApplication::doCommandCreateKinematicalCBEDPattern()
{
    forwardToCrystalWindow(&TWindow::doCommandCreateKinematicalCBEDPattern, false);
}
void TQuarvexApplication::doCommandNewCrossSection()
{
    forwardToCrystalWindow(&TWindow::doCommandNewCrossSection, false);
}

// --- documents ------------------------------------------------------------------------------------------

void TQuarvexApplication::openFile() { openFileWithoutDocument(); }
// The slots that call free functions drop any result, such as the new window returned here.
void TQuarvexApplication::doCommandNewDocument() { newCrystalDocument(); }
void TQuarvexApplication::doCommandOpenDocument() { openStructureFileFromDialog(); }
void TQuarvexApplication::doCommandDumpCIFFile() { dumpCifFileFromDialog(); }
void TQuarvexApplication::doCommandParseHDFFile() {}
void TQuarvexApplication::doCommandPageSetup() {}
void TQuarvexApplication::doCommandOpenImage() { openImageFromDialog(); }
void TQuarvexApplication::doCommandNewImage() { newImageDocument(); }
void TQuarvexApplication::doCommandPlayMovie() { playMovieFromDialog(); }
void TQuarvexApplication::on_actionFileMenuAboutToShow() {}
// Passes no window, so the dialog looks to the active window for the crystal it proposes.
void TQuarvexApplication::doCommandNewInterface() { newInterfaceDocument(); }
void TQuarvexApplication::handleCommand(int command) { handleCommandCode(command); }

// The generators and views of the nanostructure, image and 3-D subsystems.
void TQuarvexApplication::doCommandCreateNanotube() { runCreateNanotubeCommand(); }
void TQuarvexApplication::doCommandCreateCubeOctahedralParticle() { runCubeOctahedralParticleCommand(); }
void TQuarvexApplication::doCommandCreateIcosahedralParticle() { runIcosahedralParticleCommand(); }
void TQuarvexApplication::doCommandCreateIcosiDodecahedralParticle() { runIcosidodecahedralParticleCommand(); }
void TQuarvexApplication::doCommandCreateSymmetryShapes() { runSymmetryShapesCommand(); }
void TQuarvexApplication::doCommandSurfacePlot()
{
    showSurfacePlot();
}
void TQuarvexApplication::doCommandDisplay3DShapes() { runDisplay3DShapesCommand(); }

// The update check runs in UpdateCheck, which makes its own offer; these
// stay for callers that reach them by name.
void TQuarvexApplication::checkVersionCURL() {}
// The bytes are stored before the signal goes out, so a receiver of downloaded() finds them in
// downloadBuffer. Each reply replaces the bytes of the one before.
void TQuarvexApplication::fileDownloaded(QNetworkReply* reply)
{
    downloadBuffer = takeDownloadedBytes(reply);
    emit downloaded();
}

void TQuarvexApplication::onReplyError(QNetworkReply::NetworkError code)
{
    std::fputs(replyErrorLine(code).toLatin1().constData(), stderr);
}
void TQuarvexApplication::checkVersion(bool) {}
void TQuarvexApplication::checkVersionURL(QTextEdit*) {}

// The slot names carry their parentheses, so a lookup must use the same form, as in
// "doCommandOpenImage()". Commands that depend on the current window are not listed. A slot above
// that is changed to call another function needs the same change here, or the two ways to the
// command would differ.
const std::vector<ApplicationCommandFunction>& applicationCommandFunctions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The lambdas capture nothing, which lets them convert to plain function pointers; they
    // also drop results and fill in default arguments, as for newInterfaceDocument.
    static const std::vector<ApplicationCommandFunction> functions = {
        {"doCommandNewDocument()", [] { newCrystalDocument(); }},
        {"doCommandOpenDocument()", [] { openStructureFileFromDialog(); }},
        {"doCommandDumpCIFFile()", [] { dumpCifFileFromDialog(); }},
        {"doCommandOpenImage()", [] { openImageFromDialog(); }},
        {"doCommandNewImage()", [] { newImageDocument(); }},
        {"doCommandPlayMovie()", [] { playMovieFromDialog(); }},
        {"doCommandOpenLogWindow()", [] { showLogWindow(); }},
        {"doCommandCreateNanotube()", [] { runCreateNanotubeCommand(); }},
        {"doCommandCreateCubeOctahedralParticle()", [] { runCubeOctahedralParticleCommand(); }},
        {"doCommandCreateIcosahedralParticle()", [] { runIcosahedralParticleCommand(); }},
        {"doCommandCreateIcosiDodecahedralParticle()", [] { runIcosidodecahedralParticleCommand(); }},
        {"doCommandCreateSymmetryShapes()", [] { runSymmetryShapesCommand(); }},
        {"doCommandDisplay3DShapes()", [] { runDisplay3DShapesCommand(); }},
        {"doCommandSurfacePlot()", [] { showSurfacePlot(); }},
        {"doCommandNewInterface()", [] { newInterfaceDocument(); }},
    };
    return functions;
}
