#pragma once

// TCrystalWindow: the document window of one crystal. It owns its TCrystal
// and shows it in a 2-D TCrystalDrawingArea, keeps the background colour,
// the lighting and the animation and recording state, gives every crystal
// window a title no other crystal window carries, asks before a modified
// crystal is closed, and renders the window picture used by Copy, Save
// Screen, printing and movies.

#include "ui/frame/window.h"
#include "core/color.h"
#include "core/geometry.h"
#include "model/crystal/crystal_window_appearance.h"

#include <memory>
#include <QList>
#include <QString>
#include <vector>

#include "model/crystal/atom_site.h"

class QImage;
class QRectF;
class QSize;
class QTimer;
class TCrystal;
struct CrystalAtomsState;
class TCrystalDrawingArea;
class TCrystalSurfacePlane;
class TEditPolyhedraStyleDialog;
class TEditPlaneDialog;
class TCrystalWindow;
class TOpenGLWidget;
class MovieRecorder;

// The view parameters edited by the Draw Crystal command.
struct ViewCrystalSettings {
    bool fourIndex = false;
    bool hexagonal = false;
    Vector4 zoneAxis{0.0, 0.0, 1.0, 0.0};
    Vector4 fourIndexDirection{0.0, 0.0, 1.0, 0.0}; // U, V, W, T
    short cellsA = 1;
    short cellsB = 1;
    short cellsC = 1;
    bool directionIsPlaneNormal = false;
    bool showPlane = false;
    Vector4 plane{1.0, 0.0, 0.0, 0.0}; // h, k, l and the plane's opacity
    bool hideAtomsInside = false;
    bool hideAtomsOutside = false;
};

// Every open crystal window, in creation order.
extern QList<TCrystalWindow*> gCrystalWindowList;
extern int gCrystalWindowCount;

class TCrystalWindow : public TWindow, public CrystalWindowAppearance, public CrystalWindowLink
{
    Q_OBJECT

public:
    // The bare window: kind 'CryW', no crystal, the defaults below.
    explicit TCrystalWindow(TCommander* commander = nullptr);
    // Takes the crystal (owned from then on) and builds the whole window,
    // titled from the file name, else the crystal's name, else "untitled".
    // The window is not shown and not in the Windows menus yet.
    TCrystalWindow(TCrystal* crystal, const QString& fileName);
    ~TCrystalWindow() override;

    // Sets the title; when another crystal window already carries it, the
    // title gets "-N" with the smallest N >= 1 that no crystal window carries.
    void setUniqueWindowTitle(const QString& title);

    // Stores the colour kind; kinds 1-5 also copy their table colour into
    // windowColor. No repaint.
    void setWindowColor(int kind);

    // 0 shows the crystal in a 2-D drawing area, 1 in the OpenGL view (the
    // 2-D area stays while no OpenGL view can be made).
    virtual void setUseOpenGL(int on);
    // Widget pixels of the model point (x, y, 0) in the OpenGL view; the
    // point itself in 2-D. The 3-D form keeps the depth.
    DoublePoint mapToGLWindow(const DoublePoint& p) override;
    Vector3 mapToGLWindow3D(const Vector3& p) override;
    // The model point of a pixel of the central widget, in the frame the
    // OpenGL view draws atoms in (view angstroms about the centre of the
    // block, pan included); the pixel itself without a crystal.
    DoublePoint windowToModel(const QPoint& pixel) override;
    // rotated := R point (R the rotation of the crystal's view matrix); the
    // point becomes its drawing position: in OpenGL mode the scene position
    // R point - R (na, nb, nc) / 2 + (panX, panY, 0), in 2-D mode its pixel.
    void projectPointInView(Vector3& rotated, Vector3& point) override;
    void projectPoint3D(Vector3& out, const Vector3& in) override;

    // The atoms removed by the last cut: copies in state 0, opacity 1 and
    // with a positive occupancy; nothing for null.
    void addCutAtom(const AtomSite* atom) override;
    void clearCutAtoms() override;

    // The window picture: the 2-D view as its drawing area paints it (or the
    // OpenGL view's frame), with even width and height (usable as a movie
    // frame).
    void renderToImage(QImage* out);

    // Save, or Save As when the crystal has no native file (or has view
    // edits): true only when the file was written.
    bool saveCrystal();
    // The Save File As dialog and the write; true only when written. The
    // crystal's file, the modified flag, the window's path and title change
    // only then. The dialog proposes proposedPath, or when it is empty the
    // structure folder and proposedFileBaseName.
    bool saveCrystalAs(const QString& proposedPath = QString());
    // The file name (without folder and suffix) Save As proposes: the
    // window's file, else the crystal's file, else the crystal's own name.
    QString proposedFileBaseName() const;
    // The cut atoms command on the 3-D selection: inside or outside it.
    void cutAtomsOfSelection(bool inside);
    // The crystal as the user sees it: view edits become the unit cell.
    void commitViewEdits();

    // --- input, animation and movies (crystal_window_events.cpp) --------------------
    // The window's own flags in OpenGL mode, the 2-D area's in 2-D mode.
    bool isShiftDown() override;
    bool isAltDown() override;
    bool isControlDown() override;
    // The animation turns the crystal by -1 degree about the coordinate axis
    // (0 x, 1 y, 2 z) every gAnimationFrameTime milliseconds.
    void startAnimation(int axis);
    void stopAnimation();
    // Records movieFrameCount + 1 frames, each turned one step further about
    // rotationAxis (3: about (1, 1, 1); 4: 120 frames each about y, x and z),
    // with the zone label hidden meanwhile. All input but key releases is
    // ignored while recording. False, after a message, when no movie starts.
    bool startMovie(const QString& path);
    // One movie frame: the view turned one step, then its picture.
    QImage recordNextVideoFrame();
    // Ends the recording; one cut short writes no movie and says so.
    void stopMovie();
    // The plane tool at a point of the view: a corner per atom clicked; the
    // first atom again, an Alt click with three corners (adding the atom) or
    // a double click finishes the plane. True when an atom lay there.
    bool planeToolClick(const QPoint& viewPoint, bool alt);
    bool planeToolDoubleClick(const QPoint& viewPoint);

    // The light of the view: 0.1 steps of the light's y and x.
    void moveLightUp();
    void moveLightDown();
    void moveLightLeft();
    void moveLightRight();
    // The first three components of material and specular become 0.8.
    void setBrightMaterial();
    // Back to the lighting of a new window.
    void resetLighting();

    // --- TWindow operations -------------------------------------------------------
    void showInfo(const char* text) override;
    void redraw() override;
    // True when the crystal is not modified, else the save question.
    bool canClose() override;
    // Every tool but adding, deleting and moving atoms, the interface tool
    // and the unit-cell tool.
    void enableTools() override;
    QPixmap* createPixmap() override;
    // The view's picture (the drawing area's or the OpenGL view's).
    QImage windowPicture() override;
    void connectActions() override;
    TObjectOwner* installedDrawingArea() override;

    // --- CrystalWindowAppearance --------------------------------------------------
    int backgroundColorKind() const override { return colorKind; }
    Vector3 shadingLightPosition() const override;
    ColorRGB customBackgroundColor() const override { return windowColor; }

    // --- CrystalWindowLink (the rest of it) -----------------------------------------
    bool hasOpenGLView() const override { return glWidget != nullptr; }
    void renderGLText(int x, int y, const QString& text) override;
    SelectionDrawFlags selectionDrawFlags() const override;

    // --- data ---------------------------------------------------------------------
    QString filePath;
    QString baseName;
    int openGLMode = 0; // 1 while the OpenGL widget is the central widget
    bool animating = false;
    int rotationAxis = 1;
    QTimer* timer = nullptr;
    // A movie is being recorded: the views ignore input meanwhile.
    bool recording = false;
    bool savedZoneAxisFlag = false;
    // The crystal's orientation when the movie started, restored at its end.
    Matrix4 movieStartOrientation;
    float movieStartAngles[2] = {0.0f, 0.0f};
    int movieFrame = 0;
    int movieFrameCount = 120;
    MovieRecorder* movieRecorder = nullptr; // a child, made for the first movie
    float viewRadius = 0.0f;
    bool antiAliased = true; // "Draw AntiAliased": the 2-D view and its pictures
    ViewCrystalSettings viewSettings;
    TCrystalDrawingArea* crystalArea = nullptr; // the 2-D central widget, a child
    TOpenGLWidget* glWidget = nullptr;          // the OpenGL central widget, a child
    float lightPosition[4] = {-1.3f, 0.7f, 4.0f, 0.0f};
    float material[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    float specular[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    // Background: 1 black, 2 white, 3 red, 4 green, 5 blue, 6 windowColor.
    int colorKind = 1;
    ColorRGB windowColor = kBlackColor;
    TCrystal* crystal = nullptr; // the document, owned
    // The polyhedra editor of the crystal: made on first use, kept while
    // hidden, deleted with the window.
    TEditPolyhedraStyleDialog* polyhedraDialog = nullptr;
    // The plane panel of the crystal: made on first use, reloaded from the
    // crystal when asked for again, deleted with the window.
    TEditPlaneDialog* planeDialog = nullptr;
    TCrystalSurfacePlane* planeInProgress = nullptr; // owned by the crystal's annotations
    std::vector<AtomSite> cutAtoms;                  // owned copies (they own no polyhedra)
    // Whether Undo puts back the atoms of the last Randomize Atoms: nothing
    // moved them since and no annotation was added after it.
    bool canUndoRandomize() const;

public slots:
    // Repaints the central widget, then activates the window unless it is active.
    void update() override;
    // "Frame #n" in the info line, the view repainted at once, pending events run.
    void doMovieUpdate(int frame);
    // One animation step.
    void animate();
    // Hides the polyhedra editor (its Dismiss button).
    void dismissEditPolyhedra();
    void activateWindow() override;
    void doCommandClose() override;
    void doCommandSave() override;
    void doCommandSaveAs() override;
    void doCommandShowCrystalData() override;
    void doCommandToggleUseOpenGL() override;

    // --- file and edit commands (crystal_window_commands.cpp) ---------------------
    void doCommandSaveAsCIFFile() override;
    void doCommandSaveAsXYZFile() override;
    void doCommandSaveViewAsXYZFile() override;
    virtual void doCommandSliceUnitCell();
    void doCommandRevertToSaved() override;
    void doCommandSaveScreen() override;
    void doCommandCopy() override;
    void doCommandPaste() override;
    void doCommandDuplicate() override;
    void doCommandCut() override;
    void doCommandClear() override;
    void doCommandUndo() override;
    void doCommandSelectAll() override;
    void doCommandDeselectAllAtoms() override;
    void doCommandCutAtoms() override;
    void doCommandCutAtomsInsideSelection() override;
    void doCommandCutAtomsOutsideSelection() override;
    void doCommandDimAtomsInSelection() override;
    void doCommandDimAtomsNotInSelection() override;
    void doCommandDrawAtomsInSelection() override;
    void doCommandDrawAtomsNotInSelection() override;
    void doCommandCreateTagGroup() override;
    virtual void doCommandCreateCrystalFromAtomsInSelection();
    // Volumes and surfaces of the crystal (crystal_window_surface_commands.cpp).
    void doCommandCreateSurface() override;
    void doCommandFindCrystalSurface() override;
    void toggleShowCrystalSurface() override;
    void doCommandRandomizeAtoms() override;
    void doCommandRemoveAnnotations() override;
    void doCommandLoadBackgroundImage() override;
    void doCommandRemoveBackgroundImage() override;
    void doCommandScaleBackgroundImage() override;

    // --- menu updaters (crystal_window_menus.cpp) ----------------------------------
    void on_actionFileMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void on_actionViewMenuAboutToShow() override;
    void on_actionCommandsMenuAboutToShow() override;
    void on_actionDisplayOptionMenuAboutToShow() override;
    void on_actionDisplayStyleMenuAboutToShow() override;
    void on_actionWindowColorMenuAboutToShow() override;
    void on_actionInterfaceOptionsMenuAboutToShow() override;
    void on_actionWindowsMenuAboutToShow() override;
    void on_actionCreateDiffractionPatternMenuAboutToShow() override;

    // --- display and analysis commands (crystal_window_display_commands.cpp) ----------
    // Display style, toggles and background.
    void doCommandDrawBallAndSticks() override;
    void doCommandDrawWireFrame() override;
    void doCommandDrawSpaceFilling() override;
    void doCommandToggleShowBonds() override;
    void doCommandToggleDrawUnitCellOutline() override;
    void doCommandToggleDrawOrigin() override;
    void doCommandToggleDrawLabels() override;
    void doCommandToggleDrawZoneAxis() override;
    void doCommandToggleShadeAtoms() override;
    void doCommandToggleDrawAntiAliased() override;
    void doCommandBlackBackground() override;
    void doCommandWhiteBackground() override;
    void doCommandRedBackground() override;
    void doCommandGreenBackground() override;
    void doCommandBlueBackground() override;
    // The colour dialog on windowColor; a cancelled dialog still switches
    // to the custom kind with the previous colour.
    void doCommandCustomBackground() override;
    // The crystal's editors.
    void doCommandEditBonds() override;
    void doCommandShowPolyhedra() override;
    void doCommandEditPolyhedra() override;
    void doCommandViewPolyhedraProperties() override;
    void doCommandEditSiteProperties() override;
    void doCommandViewSiteProperties() override;
    void doCommandEditPlane() override;
    // View and structure.
    void doCommandDrawCrystal() override;
    void doCommandDrawNumberOfUnitCells() override;
    void doCommandExtendCrystal() override;
    void doCommandScaleUnitCellVolume() override;
    void doCommandViewRealLattice() override;
    void doCommandViewReciprocalLattice() override;
    void doCommandViewRealAndReciprocalLattice() override;
    void doSetReciprocalLatticeOptions() override;
    // Analyses that open windows.
    void doCommandCreateKinematicalSADPattern() override;
    void doCommandCreatePowderDiffractionPattern() override;
    void doCommandCreateKinematicalCBEDPattern() override;
    void doCommandNewCrossSection() override;
    void doCommandMatrixPrecipitateDiffraction() override;
    void doCommandCreateOctahedralParticle() override;
    void doCommandCreateBrillouinZone() override;
    void doCommandCreateMovie() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Everything both constructors share after the crystal is known.
    void registerCrystalWindow();
    // Title and file of a crystal given with a file name.
    void takeFileName(const QString& fileName);
    // Title of a crystal without a file: its name, or "untitled", which then
    // becomes its name too.
    void takeCrystalName();
    void loadViewSettings();
    void fitCrystalToCentralWidget();
    void centerCrystalView();
    // The two halves of setUseOpenGL.
    void showOpenGLView();
    void showDrawingArea();

private:
    // A point of the window in the coordinates of the central widget.
    QPoint toView(const QPoint& windowPoint) const;
    // The OpenGL view in OpenGL mode, else update().
    void repaintCentralView();
    void finishPlane();
    void movieFinished();

    // The last randomization: the atoms before and after it, and how many
    // annotations the crystal held then.
    std::unique_ptr<CrystalAtomsState> atomsBeforeRandomize, atomsAfterRandomize;
    int annotationsAtRandomize = 0;
};

// Opens the crystal (owned by the window from then on) in a new crystal
// window with background kind 1, shows it and adds it to the Windows menus.
TCrystalWindow* openCrystalWindow(TCrystal* crystal);

