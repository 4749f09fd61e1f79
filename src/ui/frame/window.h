#pragma once

// TWindow: the base of every document window. It carries the whole menu bar
// (TWindowForm), routes its commands to virtual slots that subclasses
// override, keeps a 2-D view transform and a display list of TObjects painted
// over the window, enters the window list and cascade, follows the light or
// dark background, prints itself and opens structure files.

#include "ui/frame/window_form.h"
#include "core/four_char_code.h"
#include "core/listener.h"
#include "core/object_owner.h"
#include "core/window_kinds.h"

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <cstdint>

class QAction;
class QContextMenuEvent;
class QImage;
class QMenu;
class QPainter;
class QPixmap;
class TDisplayObjectList;
class TObject;
class TSelection;

// Brightness of a window's background as last painted.
enum BackgroundMode : std::int32_t { kLightBackground = 0, kDarkBackground = 1 };

// Number of "Open Recent" entries of every window.
inline constexpr int kMaxRecentFiles = 8;

class TWindow : public QMainWindow, public TListener, public TObjectOwner
{
    Q_OBJECT

public:
    // With a commander, the window listens to it. The window is built hidden,
    // placed at the next cascade position, entered at the head of the window
    // list and made the current window; its creator shows it and adds it to
    // the Windows menus, and the concrete class calls connectActions once its
    // own construction is complete.
    explicit TWindow(TCommander* commander = nullptr);
    ~TWindow() override;

    using QMainWindow::update;

    // --- virtual operations ----------------------------------------------------
    // Appends the text and a newline to the log window.
    void showInfo(const char* text) override;
    // Schedules a repaint through the update slot.
    virtual void redraw();
    virtual void dispose();
    virtual bool canClose();
    // The question of a window whose document has unsaved changes: "The
    // <kind> '<name>'\nhas been modified.\nDo you want to save your changes?"
    // with Save, Discard and Cancel.
    enum SaveChangesAnswer { kSaveChanges, kDiscardChanges, kKeepOpen };
    SaveChangesAnswer askToSaveChanges(const QString& kind, const QString& name);
    // Offers the tools of the palette that suit the window: all of them here.
    virtual void enableTools();
    // A new picture of the window, owned by the caller; null here.
    virtual QPixmap* createPixmap();
    // The picture of what the window shows, without the menu bar, status bar
    // and docks around it: what Save Window As Image saves and Print prints.
    // Here the document area as painted on screen.
    virtual QImage windowPicture();
    virtual float scaleFactor();
    virtual QRect viewRect();
    virtual void viewSize(float* width, float* height);
    // Scale 1, origin (0, 0), repaint.
    virtual void resetView();

    // The conversion family (screenToModel, modelToScreen, projectPoint3D and
    // the single-coordinate forms) comes from TObjectOwner and applies this
    // window's scale and origin: screen = model x scale + origin.
    using TObjectOwner::modelToScreen;
    using TObjectOwner::modelToScreenX;
    using TObjectOwner::modelToScreenY;
    using TObjectOwner::projectPoint3D;
    using TObjectOwner::screenToModel;
    using TObjectOwner::screenToModelX;
    using TObjectOwner::screenToModelY;

    virtual bool isShiftDown();
    virtual bool isAltDown();
    virtual bool isControlDown();
    // Adds the object at the head of the display list (created on first use),
    // which owns it from then on, and makes it the current object.
    virtual void addObject(TObject* object);
    // Connects the menus to the updaters, the window commands to the window's
    // slots and the application commands to the application object, and
    // creates the recent-file entries. Called once per window; an override
    // calls this version first.
    virtual void connectActions();
    // Opens a structure file (.at, .xyz, .cif, .ems) in a new crystal window.
    virtual void openStructureFile(const QString& path);
    // Puts the path at the head of the stored recent-file list and refills the
    // recent-file entries of every window.
    virtual void addRecentFile(const QString& path);

    // Fills the window's eight "Open Recent" entries from the stored list.
    void updateRecentFileActions();

    // --- display objects -------------------------------------------------------
    bool findSelectedObject();
    void deleteSelectedObjects();
    void deselectAllObjects();
    void selectAllObjects();
    void moveSelectedObjects(short dx, short dy);
    // Oldest first, so newer objects lie on top.
    void drawObjects(QPainter* painter);
    void removeObject(TObject* object);

    // --- TObjectOwner ----------------------------------------------------------
    QWidget* ownerWidget() override { return this; }
    double viewScale() const override { return scale; }
    double viewOriginX() const override { return originX; }
    double viewOriginY() const override { return originY; }
    void repaintView() override { QMainWindow::update(); }
    // Objects without a drawing area repaint through the update slot.
    void repaintWindow() override { update(); }
    QRect ownerWidgetRect() override;
    WindowKind documentWindowKind() const override { return kind; }
    QRect documentViewRect() override { return viewRect(); }
    void updateDocumentWindow() override { update(); }

signals:
    void backgroundModeChanged(BackgroundMode mode);

public slots:
    // Activates and raises the window; the Windows-menu entries trigger it.
    void bringToFront();
    void changeEvent(QEvent* event) override;
    virtual void activateWindow();
    // Opens the path held in the data of the QAction that sent the signal.
    virtual void openRecentFile();
    // Asks the application to quit.
    void exit();
    virtual void handleBackgroundChanged(BackgroundMode mode);
    // Activates the window when it is not active, then schedules a repaint.
    virtual void update();

    virtual void doCommandSelectAll();
    // Closes the window when canClose agrees.
    virtual void doCommandClose();
    virtual void doCommandClear();
    virtual void doCommandCut();
    virtual void doCommandPaste();
    virtual void doCommandPrintSetup();
    // Prints the window's picture centred on the page, as large as fits.
    virtual void doCommandPrint();
    virtual void doCommandCopy();
    virtual void doCommandSave();
    virtual void doCommandSaveAs();
    virtual void doCommandSaveScreen();

    // Menu updaters: the neutral state of each menu. An override calls the
    // TWindow version first, then enables what its document supports.
    virtual void on_actionFileMenuAboutToShow();
    virtual void on_actionEditMenuAboutToShow();
    virtual void on_actionViewMenuAboutToShow();
    virtual void on_actionCommandsMenuAboutToShow();
    virtual void on_actionDisplayOptionMenuAboutToShow();
    virtual void on_actionDisplayStyleMenuAboutToShow();
    virtual void on_actionWindowColorMenuAboutToShow();
    virtual void on_actionInterfaceOptionsMenuAboutToShow();
    virtual void on_actionWindowsMenuAboutToShow();
    virtual void on_actionCreateDiffractionPatternMenuAboutToShow();

    // Document commands: empty here; each window class overrides those it
    // implements and connects their actions. doCommandNewInterface asks the
    // application object for a new interface.
    virtual void doCommandSaveAsXYZFile();
    virtual void doCommandSaveViewAsXYZFile();
    virtual void doCommandSaveAsCIFFile();
    virtual void doCommandCutAtoms();
    virtual void doCommandCutAtomsOutside();
    virtual void doCommandCopyAtoms();
    virtual void doCommandPasteAtoms();
    virtual void doCommandMergeAtoms();
    virtual void doCommandToggleShowGrid();
    virtual void doCommandEditGrid();
    virtual void doCommandShowGuides();
    virtual void doCommandNewInterface();
    virtual void doCommandNewCrossSection();
    virtual void doCommandMatrixPrecipitateDiffraction();
    virtual void doCommandCreateSurface();
    virtual void doCommandCreateMovie();
    virtual void doCommandOpenRecent();
    virtual void doCommandRevertToSaved();
    virtual void doCommandUndo();
    virtual void doCommandRedo();
    virtual void doCommandDuplicate();
    virtual void doCommandShowCrystalData();
    virtual void doCommandToggleShadeAtoms();
    virtual void doCommandToggleDrawAntiAliased();
    virtual void doCommandToggleUseOpenGL();
    virtual void doCommandToggleDrawZoneAxis();
    virtual void doCommandExtendCrystal();
    virtual void doCommandDrawCrystal();
    virtual void doCommandCreateKinematicalSADPattern();
    virtual void doCommandCreatePowderDiffractionPattern();
    virtual void doCommandCreateKinematicalCBEDPattern();
    virtual void doCommandScaleUnitCellVolume();
    virtual void doCommandToggleConstrainClicks();
    virtual void doCommandDrawBondsNotInVisibleLayer();
    virtual void doCommandOutlineAtomsNotInLayer();
    virtual void doCommandLoadBackgroundImage();
    virtual void doCommandRemoveBackgroundImage();
    virtual void doCommandScaleBackgroundImage();
    virtual void doCommandCreateOctahedralParticle();
    virtual void doCommandViewRealLattice();
    virtual void doCommandViewReciprocalLattice();
    virtual void doCommandViewRealAndReciprocalLattice();
    virtual void doSetReciprocalLatticeOptions();
    virtual void doCommandDeselectAllAtoms();
    virtual void doCommandRemoveAnnotations();
    virtual void doCommandRandomizeAtoms();
    virtual void doCommandCutAtomsInsideSelection();
    virtual void doCommandCutAtomsOutsideSelection();
    virtual void doCommandDimAtomsInSelection();
    virtual void doCommandDimAtomsNotInSelection();
    virtual void doCommandDrawAtomsInSelection();
    virtual void doCommandDrawAtomsNotInSelection();
    virtual void doCommandSelectAtomsInSelection();
    virtual void doCommandCreateAPrecipitate();
    virtual void doCommandCreateBPrecipitate();
    virtual void doCommandCreateTagGroup();
    virtual void doCommandDrawBallAndSticks();
    virtual void doCommandDrawWireFrame();
    virtual void doCommandDrawSpaceFilling();
    virtual void doCommandDrawNumberOfUnitCells();
    virtual void doCommandToggleDrawUnitCellOutline();
    virtual void doCommandToggleDrawOrigin();
    virtual void doCommandToggleDrawLabels();
    virtual void doCommandToggleShowBonds();
    virtual void doCommandEditBonds();
    virtual void doCommandShowPolyhedra();
    virtual void doCommandEditPolyhedra();
    virtual void doCommandEditPlane();
    virtual void doCommandBlackBackground();
    virtual void doCommandWhiteBackground();
    virtual void doCommandRedBackground();
    virtual void doCommandGreenBackground();
    virtual void doCommandBlueBackground();
    virtual void doCommandCustomBackground();
    virtual void doCommandEditSiteProperties();
    virtual void doCommandViewSiteProperties();
    virtual void doCommandViewPolyhedraProperties();
    virtual void doCommandFindCrystalSurface();
    virtual void toggleShowCrystalSurface();
    virtual void doCommandCreateBrillouinZone();

    // Show a hidden dock pane, hide a visible one.
    virtual void toggleLeftDockVisibillity();
    virtual void toggleBottomDockVisibillity();
    virtual void toggleTopDockVisibillity();
    virtual void toggleRightDockVisibillity();

protected:
    // For windows that place themselves instead of taking a cascade position
    // (the log window, which must not use up the first document position).
    TWindow(TCommander* commander, bool placeByCascade);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public:
    bool shiftDown = false;
    bool altDown = false;
    bool controlDown = false;
    WindowKind kind = kPlainWindowKind;
    BackgroundMode backgroundMode = kLightBackground;
    double scale = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    bool mouseDown = false;
    bool doubleClicked = false;
    QPoint lastMousePosition;
    QPoint mousePosition;
    QWidget* leftDock = nullptr;
    QWidget* rightDock = nullptr;
    QWidget* topDock = nullptr;
    QWidget* bottomDock = nullptr;
    // Receives drags, releases and the context menu; one of the display
    // list's objects (not owned on its own).
    TObject* currentObject = nullptr;
    TDisplayObjectList* displayList = nullptr; // owned; created by addObject
    // The window-level selection made with the selection tools; owned.
    TSelection* selection = nullptr;
    // The 2-D view the window shows its document in, when it has one.
    QWidget* drawingArea = nullptr;
    QAction* recentFileActions[kMaxRecentFiles] = {};
    // This window's entry in the Windows menus; owned by the application object.
    QAction* windowsMenuAction = nullptr;
    TWindowForm* form = nullptr; // owned

protected:
    // Looks up an action or menu of the window by object name.
    QAction* findAction(const char* name) const;
    QMenu* findMenu(const char* name) const;
    // Sets enabled (and, when given, text) of an action found by name.
    void setActionState(const char* name, bool enabled, const char* text = nullptr) const;
    void disableAndUncheck(const char* name) const;
};
