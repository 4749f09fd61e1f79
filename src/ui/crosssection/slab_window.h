#pragma once

// TSlabWindow: the document window of a slab document (a cross-section or an
// interface). It shows the document in a slab drawing area that fills the
// window, with a hidden "Info:" dock for running text and a control strip
// along the bottom holding the layer selector and a one-line information
// label. It answers the window's coordinate conversions through the
// document's slab conversions, carries the commands both documents share,
// turns the document continuously (animation) and records a full turn as
// an MPEG movie.
//
// A concrete window creates its drawing area and then calls buildSlabWindow;
// the document-specific commands and menu updaters are its own.

#include "ui/frame/window.h"
#include "model/crosssection/slab_model.h"
#include "model/crystal/atom_site.h"

#include <optional>
#include <QImage>
#include <QString>
#include <vector>

class QComboBox;
class QDockWidget;
class QLabel;
class QPlainTextEdit;
class QTimer;
class MovieRecorder;
class TSlabDrawingArea;

// What differs in the frame of the two slab windows.
struct SlabWindowLayout {
    int stripHeight = 22;
    int infoMaximumWidth = 0; // 0: no limit
    // A strip widget and its dock of the window's own classes; plain ones when null.
    QWidget* strip = nullptr;
    QDockWidget* stripDock = nullptr;
};

class TSlabWindow : public TWindow, public SlabWindowLink
{
    Q_OBJECT

public:
    // The document is owned from here on; the area is made by the concrete window.
    TSlabWindow(TSlabModel* document, TCommander* commander);
    // Stops the animation and a recording (the movie is finished), deletes
    // the drawing area's model objects, then the document.
    ~TSlabWindow() override;

    // --- information -------------------------------------------------------------------------
    // Into the "Info:" pane when it is shown (a newline added when missing),
    // else as one line into the strip label (newline: one blank, tab: four);
    // always to the log window followed by a newline.
    void showInfoText(const QString& text) override;
    // The same without the added newline (the document summaries).
    virtual void showInfoString(const QString& text);

    // --- SlabWindowLink ----------------------------------------------------------------------
    QWidget* linkWidget() override { return this; }

    // Edits since the window was built or last saved (as XYZ) ask before the
    // window closes: Save writes the view as an XYZ file, Discard closes,
    // Cancel keeps the window and its edits.
    bool canClose() override;
    bool hasUnsavedEdits() const;
    void refillLayerBox() override;
    void clearRemovedAtoms() override;
    void addRemovedAtom(const AtomSite& atom) override;
    bool dimsInside() const override;
    bool dimsOutside() const override;

    // Makes entry layer + 1 of the layer box current; its signal selects the layer.
    void selectLayerEntry(int layer);

    // --- picture, animation and movies ------------------------------------------------------------
    // The drawing area's picture, its size rounded down to even numbers.
    void renderToImage(QImage* out);
    // The view's picture, as renderToImage paints it.
    QImage windowPicture() override;
    // Turns the document on a 20 ms timer about axis mode (0 x, 1 y, 2 z);
    // refused while a movie is recorded.
    void startAnimation(int mode);
    void stopAnimation();
    // Records frameCount + 1 frames into the movie at path (".mpg"); refused
    // while animating. False when nothing is recorded.
    bool startMovie(const QString& path);
    // One frame of the recording: the step's turn, then the picture.
    QImage recordNextVideoFrame();

    // The press handling the drawing area passes on (points, current window, mouse-down).
    void slabWindowPress(QMouseEvent* event);

    TSlabDrawingArea* area() const { return slabArea; }
    TSlabModel* document() const { return slabDocument; }

    // --- TWindow ------------------------------------------------------------------------------------
    float scaleFactor() override;
    // The TWindow connections, then the actions of the commands both documents share.
    void connectActions() override;
    TObjectOwner* installedDrawingArea() override;
    void screenToModel(DoubleRect& r) override;
    void screenToModel(DoublePoint& p) override;
    void screenToModel(QPointF& p) override;
    void screenToModel(QRectF& r) override;
    void screenToModel(QRect& r) override;
    void screenToModel(IntRect& r) override;
    void screenToModel(RoundedPoint& p) override;
    void screenToModel(QPoint& p) override;
    void modelToScreen(DoubleRect& r) override;
    void modelToScreen(DoublePoint& p) override;
    void modelToScreen(QPointF& p) override;
    void modelToScreen(QRectF& r) override;
    void modelToScreen(QRect& r) override;
    void modelToScreen(IntRect& r) override;
    void modelToScreen(RoundedPoint& p) override;
    void modelToScreen(QPoint& p) override;
    // The screen position with y flipped against this window's height.
    void projectPoint3D(Vector3& out, const Vector3& in) override;
    void projectPointInView(Vector3& rotated, Vector3& point) override;
    int screenToModelX(int x) override;
    double screenToModelX(double x) override;
    int screenToModelY(int y) override;
    double screenToModelY(double y) override;
    int modelToScreenX(int x) override;
    double modelToScreenX(double x) override;
    int modelToScreenY(int y) override;
    double modelToScreenY(double y) override;

    // --- data ---------------------------------------------------------------------------------------
    bool animating = false;
    int rotationMode = 1; // 0 x, 1 y, 2 z, 3 (1,1,1), 4 y then x then z
    QTimer* frameTimer = nullptr; // the animation's timer, a child
    bool recording = false;
    int frameIndex = 0;
    int frameCount = 120;
    MovieRecorder* movieWriter = nullptr; // owned while recording
    QPlainTextEdit* infoText = nullptr;
    QDockWidget* infoDock = nullptr;
    QComboBox* layerBox = nullptr;
    QWidget* controlStrip = nullptr;
    QDockWidget* controlDock = nullptr;
    QLabel* infoCaption = nullptr;
    QLabel* infoLabel = nullptr;
    std::vector<AtomSite> removedAtoms; // the last click of the delete-atom tool

public slots:
    void dockWidgetAreaChanged(Qt::DockWidgetArea area);
    void animate();

    // --- commands both documents share ---------------------------------------------------------------
    void doCommandToggleShadeAtoms() override;
    void doCommandToggleDrawAntiAliased() override;
    void doCommandToggleConstrainClicks() override;
    void doCommandSaveViewAsXYZFile() override;
    void doCommandCutAtoms() override;
    void doCommandCutAtomsOutside() override;
    void doCommandCopyAtoms() override;
    void doCommandPasteAtoms() override;
    void doCommandMergeAtoms() override;
    void doCommandDrawBallAndSticks() override;
    void doCommandDrawWireFrame() override;
    void doCommandDrawSpaceFilling() override;
    void doCommandToggleDrawUnitCellOutline() override;
    void doCommandToggleDrawLabels() override;
    void doCommandToggleShowBonds() override;
    void doCommandEditBonds() override;
    void doCommandLoadBackgroundImage() override;
    void doCommandRemoveBackgroundImage() override;
    void doCommandDrawBondsNotInVisibleLayer() override;
    void doCommandOutlineAtomsNotInLayer() override;
    void doCommandScaleBackgroundImage() override;
    void doCommandSelectAtomsInSelection() override;
    void doCommandSelectAll() override;
    void doCommandDimAtomsInSelection() override;
    void doCommandDimAtomsNotInSelection() override;
    void doCommandViewRealLattice() override;
    void doCommandToggleShowGrid() override;
    void doCommandEditGrid() override;
    void doCommandShowGuides() override;
    void doCommandDeselectAllAtoms() override;
    void doCommandRemoveAnnotations() override;
    void doCommandViewSiteProperties() override;
    void doCommandEditSiteProperties() override;
    void doCommandRandomizeAtoms() override;
    void doCommandCreateMovie() override;
    void doCommandSaveScreen() override;
    void doCommandPaste() override;
    void doCommandUndo() override;

    // --- menu updaters both documents share ------------------------------------------------------------
    void on_actionFileMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void on_actionViewMenuAboutToShow() override;
    void on_actionCommandsMenuAboutToShow() override;
    void on_actionDisplayOptionMenuAboutToShow() override;
    void on_actionWindowsMenuAboutToShow() override;

protected:
    // Docks, strip, model attachment, connections, placement, layer box and
    // showing: the rest of the construction, once the area exists.
    void buildSlabWindow(TSlabDrawingArea* area, const SlabWindowLayout& layout = SlabWindowLayout());
    // Fits the document into the area and projects it (the interface fits on resize).
    virtual void fitDocumentToArea();
    // A repaint after a command: the drawing area's here, the whole window for interfaces.
    virtual void repaintDocument();
    // "Cross Section" or "Interface", for "Copy ..." and "Duplicate ...".
    virtual QString documentKindText() const;
    // The file the XYZ exports propose, after the folder.
    virtual QString xyzFileName() const;
    // Ball and stick and space filling refresh the atoms' radii.
    virtual void refreshAtomRadii();
    // The atoms in a 2-D selection: cut (inside or outside) or copied.
    virtual void cutAtomsIn2DSelection(TSelection* selection, bool inside);
    virtual void copyAtomsIn2DSelection(TSelection* selection);
    virtual void copyAtomsIn3DSelection(T3DSelection* selection);
    // Randomizes with the program-wide settings, in the 3-D or the 2-D selection.
    virtual void randomizeDocument(T3DSelection* selection3D, TSelection* selection);

    // The file an XYZ export goes to ("Save File", ".xyz" added when there is
    // no suffix); empty when cancelled.
    QString askXYZFilePath();
    void toggleAndRepaint(bool& flag);
    // Whether the document has a complete defined unit cell.
    bool hasCompleteUnitCell() const;
    // "structurefile/opendirectory", the home folder when absent.
    static QString structureFolder();
    // Actions of the window's own menus, looked up by name; absent ones are skipped.
    void setEntry(const char* name, bool enabled, const char* text = nullptr);
    void setEntryChecked(const char* name, bool checked);
    void placeInfoLabel();

    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    TSlabDrawingArea* slabArea = nullptr; // the central widget
    TSlabModel* slabDocument = nullptr;   // owned

    // Pane or strip label as in showInfoText; with addNewline a missing final
    // newline is added in the pane; with log the text and a newline go to the
    // log window too.
    void routeInfo(const QString& text, bool addNewline, bool log);

private:
    void recordingFinished();
    // The last randomization: the atoms' places before and after it, and how
    // many annotations the document held then. Undo puts them back while
    // nothing moved them since and no annotation was added after it.
    std::optional<TSlabModel::AtomPlaces> placesBeforeRandomize, placesAfterRandomize;
    int annotationsAtRandomize = 0;
    bool canUndoRandomize() const;
    // The document's own projection of its records.
    void projectDocument();
    // The document's edit fingerprint when it was built or last saved.
    quint64 savedFingerprint = 0;
    enum class AtomTake { kCut, kCutOutside, kCopy };
    // Cut, Cut Atoms Outside and Copy Atoms: selected atoms, else the 3-D
    // selection's, else the 2-D selection's (the selection is used up).
    void takeAtoms(AtomTake take);
};
