#pragma once

// The application object: settings names, the running version, the splash
// screen (which doubles as the about box), the element table, the update
// check, the per-user CIF dictionaries, operating-system file-open events and
// application-state changes, and the application-level commands that the menu
// bars of the document windows reach by slot name.

#include "core/host.h" // anyMouseButtonDown, processPendingEvents
#include "core/listener.h"

#include <QApplication>
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSplashScreen>
#include <QString>
#include <cstdint>
#include <vector>

class QTextEdit;
class UpdateCheck;

// The splash screen: the program's picture with the running version.
class TSplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit TSplashScreen(const QPixmap& picture, Qt::WindowFlags flags = {});

protected:
    void drawContents(QPainter* painter) override;
    // Escape and Ctrl+W close it when it shows as the About box.
    void keyPressEvent(QKeyEvent* event) override;
};

class TQuarvexApplication : public QApplication, public TCommander
{
    Q_OBJECT

public:
    TQuarvexApplication(int& argc, char** argv);
    ~TQuarvexApplication() override;

    // File-open events of the operating system arrive as fileopen(path).
    bool event(QEvent* e) override;
    // Delivers the event; a command that runs out of memory on the way ends
    // there with a message saying what could not be held, one that fails
    // otherwise with its reason, and the program, with every window and its
    // unsaved work, goes on.
    bool notify(QObject* receiver, QEvent* e) override;

    // Gives every listed window, and the 2-D drawing area it shows, the
    // cursor of the current tool. Runs when the current tool changes.
    static void setToolCursors();

    // Puts the path at the head of the stored recent-file list and refills
    // the recent-file entries of every window.
    void addRecentFile(const QString& path);

    // Brings the system clipboard up to date with the object clipboard: an
    // image puts its display picture there; any other object leaves the
    // picture the copying window put there.
    void exportClipboardToSystem();

    TSplashScreen* splashScreen = nullptr; // owned
    QNetworkAccessManager networkManager;
    QByteArray downloadBuffer;
    UpdateCheck* versionChecker = nullptr; // owned
    bool systemClipboardUpToDate = false;
    bool quitting = false;

signals:
    void clicked(int i);
    void downloaded();
    void fileopen(QString path);

public slots:
    void openFile();
    void doCommandNewDocument();
    void doCommandOpenDocument();
    void doCommandDumpCIFFile();
    void doCommandParseHDFFile();
    void doCommandClose();
    void doCommandCut();
    void doCommandSelectAll();
    void doCommandPrint();
    void doCommandCopy();
    void doCommandPaste();
    void doCommandDuplicate();
    void doCommandSave();
    void doCommandSaveAs();
    void doCommandPageSetup();
    void doCommandOpenLogWindow();
    void doCommandOpenImage();
    void doCommandNewImage();
    void doCommandPlayMovie();
    void doCommandCreateNanotube();
    void doCommandCreateCubeOctahedralParticle();
    void doCommandCreateIcosahedralParticle();
    void doCommandCreateIcosiDodecahedralParticle();
    void doCommandCreateSymmetryShapes();
    void on_actionFileMenuAboutToShow();
    void openRecentFile();
    void doCommandSurfacePlot();
    void doCommandViewLogWindow();
    void showAllVisibleTopLevelWidgets();
    void hideAllVisibleTopLevelWidgets();
    void doCommandToggleShadeAtoms();
    void doCommandToggleDrawAntiAliased();
    void doCommandToggleUseOpenGL();
    void doCommandToggleDrawZoneAxis();
    void doCommandShowCrystalData();
    void doCommandExtendCrystal();
    void doCommandDrawCrystal();
    void doCommandCreateKinematicalSADPattern();
    void doCommandCreatePowderDiffractionPattern();
    void doCommandCreateKinematicalCBEDPattern();
    void doCommandScaleUnitCellVolume();
    void doCommandNewInterface();
    void doCommandNewCrossSection();
    void doCommandRandomizeAtoms();
    // The splash screen serves as the about box.
    void showAboutScreen();
    void hideAboutScreen();
    void doCommandDisplay3DShapes();
    // Asks every window but the log window whether it may close; when all
    // agree, closes them all and leaves the event loop.
    void quitApplication();
    // Hides every window while the application is hidden, and the tool
    // palette while another application is active.
    void applicationChangedStatus(Qt::ApplicationState state);
    void clickedEvent(int i);
    void handleCommand(int command);
    void checkVersionCURL();
    void fileDownloaded(QNetworkReply* reply);
    void onReplyError(QNetworkReply::NetworkError code);
    void checkVersion(bool ok);
    void checkVersionURL(QTextEdit* text);
    // Opens a structure file named by the command line, the operating system
    // or the recent-file list.
    void openFinderFile(QString s);
};

// The one application object; null until main has built it.
extern TQuarvexApplication* gApplication;

// Reads the running version from the version resource (three lines: major,
// minor, patch). Lines that are missing leave their numbers as they were; a
// file that cannot be opened leaves all three. Returns whether it was read.
bool readVersionNumbers(const QString& path);

// The application-wide commands that need nothing of the application object
// itself, each by the slot that runs it: the slot calls the same function.
// Lets a bare QApplication (a test walking every menu) reach them too.
struct ApplicationCommandFunction {
    const char* slot;
    void (*run)();
};
const std::vector<ApplicationCommandFunction>& applicationCommandFunctions();
