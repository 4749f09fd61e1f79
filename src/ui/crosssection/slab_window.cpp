/*
 * Runs the window around a slab document, joining the model it owns to the drawing area that
 * paints it. Menu actions reach command methods through a name table; these change the model or
 * the area and then ask for a repaint, and the menu updaters set entries from that same state just
 * before a menu opens. buildSlabWindow must run before the commands are used, since it installs
 * the area, the docks and the action links. Unsaved edits are found by comparing document
 * fingerprints. Animation and movie recording both turn the one document, so they share a rotation
 * mode and exclude each other.
 */
#include "ui/crosssection/slab_window.h"
#include "ui/frame/window_placement.h"
#include "ui/frame/app_state.h"

#include "model/annotations/3d_selection.h"
#include "model/annotations/selection.h"
#include "ui/app/create_movie_dialog.h"
#include "ui/frame/picture_saving.h"
#include "ui/frame/log_window.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "model/movie/video_encoder.h"
#include "ui/frame/window_list.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "model/crosssection/cross_section.h"
#include "model/interface/interface.h"
#include "ui/crosssection/slab_drawing_area.h"
#include "model/crystal/atom_clipboard.h"
#include "model/crystal/crystal.h"
#include "model/crystal/randomize_settings.h"
#include "model/crystal/structure_file_saving.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/crystalview/grid.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/dialogs/randomize_dialog.h"
#include "ui/dialogs/site_browser.h"
#include "model/image/image.h"
#include "model/imagefiles/open_image_file.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <cmath>

namespace {

// The last values accepted in the randomize dialog of a slab window; the
// per-pair distances live in the dialog's own program-wide rules.
struct LastRandomizeValues {
    // These are the values offered the first time the dialog opens in a session; accepted values
    // replace them, and a cancelled dialog leaves them alone.
    double amplitude = 0.5;
    int32_t attempts = 10;
    double commonDistance = 1.25;
    bool useCommonDistance = true;
    bool randomizeInside = true;
};

// The static is built at the first call and lives until the program ends, so every slab window
// shares one set of values and nothing is kept for the next session.
LastRandomizeValues& lastRandomizeValues()
{
    static LastRandomizeValues values;
    return values;
}

} // namespace

// --- construction -----------------------------------------------------------------------------

TSlabWindow::TSlabWindow(TSlabModel* document, TCommander* commander)
    : TWindow(commander), slabDocument(document)
{
}

// The window owns its document, so the order matters: first whatever renders or turns the document
// stops, then the pointers to it are dropped, and only then is it deleted.
TSlabWindow::~TSlabWindow()
{
    // A movie still being recorded is stopped, and not written, before
    // anything it renders goes away.
    if (movieWriter) {
        // The recorder is disconnected before it is stopped, so a finished signal raised while
        // stopping cannot enter recordingFinished, which would clear movieWriter ahead of the
        // delete below.
        movieWriter->disconnect(this);
        movieWriter->stop();
        delete movieWriter;
        movieWriter = nullptr;
    }
    recording = false;
    if (frameTimer) {
        frameTimer->stop();
        delete frameTimer;
        frameTimer = nullptr;
    }
    animating = false;
    // The grid inspector is shared by the whole program and may be showing this area's grid, which
    // goes away with the area. An inspector that has moved on to another window's grid is left as
    // it is.
    if (gGridInspector && slabArea && gGridInspector->grid == slabArea->grid)
        gGridInspector->setGrid(nullptr);
    // The area's selections and annotations were made on the document.
    if (slabArea)
        slabArea->releaseModel();
    if (slabDocument) {
        // Clearing the back pointer first keeps the document's destructor from reaching a
        // half-destroyed window through it. The area is a Qt child and is deleted only later, by
        // the base class, when the document no longer exists.
        slabDocument->ownerWindow = nullptr;
        delete slabDocument;
        slabDocument = nullptr;
    }
}

// Needs a document already set, because slabDocument is used without a check. Strip and strip dock
// may come from the layout; a null one is replaced by a plain widget or dock. All widgets end up
// in Qt's parent tree, so none is deleted by hand.
void TSlabWindow::buildSlabWindow(TSlabDrawingArea* area, const SlabWindowLayout& layout)
{
    slabArea = area;
    setCentralWidget(area);
    drawingArea = area;

    infoText = new QPlainTextEdit;
    infoText->setFont(QFont(QStringLiteral("geneva"), 10));
    infoText->setTabStopDistance(40);
    infoText->setMinimumHeight(20);
    // Zero or less means no limit on the width of the info text.
    if (layout.infoMaximumWidth > 0)
        infoText->setMaximumWidth(layout.infoMaximumWidth);
    infoDock = new QDockWidget(tr("Info:"), this);
    infoDock->setObjectName(QStringLiteral("infoDock"));
    infoDock->setWidget(infoText);
    infoDock->setFloating(false);
    infoDock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::LeftDockWidgetArea, infoDock);
    setDockOptions(QMainWindow::VerticalTabs);
    infoDock->hide();
    leftDock = infoDock;

    controlStrip = layout.strip ? layout.strip : new QWidget;
    controlStrip->setMinimumHeight(layout.stripHeight);
    controlStrip->setMaximumHeight(layout.stripHeight);
    controlDock = layout.stripDock ? layout.stripDock : new QDockWidget(QString(), this);
    controlDock->setObjectName(QStringLiteral("controlDock"));
    controlDock->setWidget(controlStrip);
    controlDock->setFloating(false);
    controlDock->setFeatures(QDockWidget::DockWidgetVerticalTitleBar);
    addDockWidget(Qt::BottomDockWidgetArea, controlDock);
    // Moving the dock to another edge changes its width, and the info label has to be measured
    // again from it.
    connect(controlDock, &QDockWidget::dockLocationChanged, this, &TSlabWindow::dockWidgetAreaChanged);
    bottomDock = controlDock;

    layerBox = new QComboBox(controlStrip);
    // The strip is laid out by fixed positions: the box covers 0 to 140, the separator 148 to 150,
    // the caption 156 to 196, and the info label takes the rest from 196. A wider box means moving
    // all that follows it.
    layerBox->setGeometry(0, 0, 140, layout.stripHeight);
    connect(layerBox, &QComboBox::currentIndexChanged, area, &TSlabDrawingArea::selectLayer);
    auto* separator = new QWidget(controlStrip);
    separator->setGeometry(148, 2, 2, 24);
    separator->setFixedWidth(2);
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    separator->setStyleSheet(QStringLiteral("background-color: #c0c0c0;"));
    infoCaption = new QLabel(tr("Info:"), controlStrip);
    infoCaption->setGeometry(156, 2, 40, 24);
    infoLabel = new QLabel(controlStrip);
    placeInfoLabel();

    // The document gets its area and bounds before it is fitted, and the window is shown only
    // after the actions are linked and the layer box is filled.
    slabDocument->setDrawingArea(area);
    slabDocument->bounds = QRect(0, 0, area->width(), area->height());
    fitDocumentToArea();
    slabDocument->ownerWindow = this;

    connectActions();
    applyPlacement(this, placeNewWindow(this, QSize(980, 800)));
    refillLayerBox();
    show();
    // Taken at the very end, so that edits are counted from the finished window and not from the
    // state before fitting and placing.
    savedFingerprint = slabDocument->editFingerprint();
}

// No dirty flag is kept. A document whose fingerprint equals the one taken at the last save, or at
// the end of building, counts as saved; without a document there is nothing to save.
bool TSlabWindow::hasUnsavedEdits() const
{
    return slabDocument && slabDocument->editFingerprint() != savedFingerprint;
}

bool TSlabWindow::canClose()
{
    // Whatever keys are held: a close never throws away the built document.
    if (!hasUnsavedEdits())
        return true;
    // Qt uses the characters [*] in a title as the place of its modified mark, so they are taken
    // out before the name is shown in the question.
    const QString name = windowTitle().remove(QStringLiteral("[*]"));
    switch (askToSaveChanges(documentKindText(), name)) {
    case kSaveChanges: {
        // Closing after a cancelled or failed save would lose the edits.
        const QString file = askXYZFilePath();
        // An empty path stands for a cancelled dialog or a refused name. In that case, and when
        // writing fails, the window stays open and savedFingerprint keeps its old value, so the
        // next close asks again.
        if (file.isEmpty() || !slabDocument->writeViewXYZFile(file))
            return false;
        savedFingerprint = slabDocument->editFingerprint();
        return true;
    }
    case kDiscardChanges:
        // Asked once: the close that follows does not ask again. Quit keeps
        // the edits until every window agreed to close.
        if (gQuitStage != QuitStage::Asking)
            savedFingerprint = slabDocument->editFingerprint();
        return true;
    default: return false;
    }
}

// Fits the model to the area's present size and projects after that, so the projection uses the
// new fit. Does nothing while no area is installed.
void TSlabWindow::fitDocumentToArea()
{
    if (slabArea) {
        slabArea->fitModelToView(slabArea->width(), slabArea->height());
        slabArea->projectModel();
    }
}

void TSlabWindow::repaintDocument()
{
    if (slabArea)
        slabArea->update();
}

void TSlabWindow::placeInfoLabel()
{
    // The label starts at 196 and ends 2 pixels before the dock's right edge: a dock 980 wide
    // gives a label of 980 - 198 = 782 pixels.
    if (infoLabel && controlDock)
        infoLabel->setGeometry(196, 2, controlDock->width() - 198, 24);
}

void TSlabWindow::dockWidgetAreaChanged(Qt::DockWidgetArea)
{
    placeInfoLabel();
}

// --- information ------------------------------------------------------------------------------

void TSlabWindow::routeInfo(const QString& text, bool addNewline, bool log)
{
    // Text goes to one of two places: appended to the info dock while that is visible, otherwise
    // into the one-line label, where it replaces the previous text. addNewline matters for the
    // dock only.
    if (infoDock && infoDock->isVisible()) {
        QString shown = text;
        if (addNewline && !shown.endsWith(QLatin1Char('\n')))
            shown += QLatin1Char('\n');
        // insertPlainText writes at the cursor, which the user may have moved by clicking, so the
        // cursor is sent to the end first. Scrolling to the maximum then keeps the newest text in
        // sight.
        infoText->moveCursor(QTextCursor::End);
        infoText->insertPlainText(shown);
        infoText->verticalScrollBar()->setValue(infoText->verticalScrollBar()->maximum());
        infoText->viewport()->update();
    } else if (infoLabel) {
        // The label has a single line, so line breaks become spaces and tabs four spaces. The
        // change is made on a copy, because the log below gets the text unaltered.
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        line.replace(QLatin1Char('\t'), QStringLiteral("    "));
        infoLabel->setText(line);
    }
    if (log)
        logString(text + QLatin1Char('\n'));
}

void TSlabWindow::showInfoText(const QString& text)
{
    routeInfo(text, true, true);
}

// Adds no line break in the dock, so successive strings continue on the same line there; in the
// log each call still ends its line.
void TSlabWindow::showInfoString(const QString& text)
{
    routeInfo(text, false, true);
}

// --- layers and removed atoms --------------------------------------------------------------------

void TSlabWindow::refillLayerBox()
{
    if (!layerBox || !slabDocument)
        return;
    // Refilling must not select a layer on the way.
    const QSignalBlocker block(layerBox);
    // The box ends up on its first entry without the area hearing of it, as its signals are
    // blocked; the model's current layer is not changed by a refill.
    layerBox->clear();
    layerBox->addItems(slabDocument->layerNames);
}

void TSlabWindow::selectLayerEntry(int layer)
{
    // Entry 0 stands for all layers, so layer 0 is entry 1 and layer -1 picks all layers. If the
    // index really changes, the box's signal passes the choice on to the area's selectLayer.
    if (layerBox)
        layerBox->setCurrentIndex(layer + 1);
}

void TSlabWindow::clearRemovedAtoms()
{
    removedAtoms.clear();
}

void TSlabWindow::addRemovedAtom(const AtomSite& atom)
{
    removedAtoms.push_back(atom);
}

bool TSlabWindow::dimsInside() const
{
    return slabArea && slabArea->dimInside;
}

bool TSlabWindow::dimsOutside() const
{
    return slabArea && slabArea->dimOutside;
}

// --- events -----------------------------------------------------------------------------------------

void TSlabWindow::slabWindowPress(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Presses outside the window are ignored; the right and bottom edges still count as inside,
    // since only values greater than width or height are refused.
    if (!slabDocument || p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // Both positions get the same point, so the first move after a press is measured from the
    // press itself.
    lastMousePosition = mousePosition = p;
    gCurrentWindow = this;
    // Any button makes this the current window, but only the left one counts as a held mouse.
    if (event->button() == Qt::LeftButton)
        mouseDown = true;
}

void TSlabWindow::mousePressEvent(QMouseEvent* event)
{
    // QWidget's handler is called directly, passing over the classes between, and slabWindowPress
    // then does the bookkeeping a press needs here.
    QWidget::mousePressEvent(event);
    slabWindowPress(event);
}

// Left empty on purpose: the drawing area and the docks paint themselves, and the window has
// nothing of its own to draw.
void TSlabWindow::paintEvent(QPaintEvent*) {}

void TSlabWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (slabArea) {
        // Even sizes, so that movie frames and copied pictures match the view.
        const QRect g = slabArea->geometry();
        // Clearing the lowest bit rounds down to an even number: 801 by 601 becomes 800 by 600,
        // leaving a strip one pixel wide uncovered. renderToImage rounds in the same way.
        const QSize even(g.width() & ~1, g.height() & ~1);
        if (even != g.size())
            slabArea->setGeometry(QRect(g.topLeft(), even));
    }
    placeInfoLabel();
}

// --- conversions ----------------------------------------------------------------------------------------

float TSlabWindow::scaleFactor()
{
    return slabDocument ? slabDocument->zoom : 1.0f;
}

TObjectOwner* TSlabWindow::installedDrawingArea()
{
    return slabArea;
}

// Each use defines one conversion that changes its argument in place. It goes to the area when
// there is one, so window and area agree on the slab's coordinates, and falls back to TWindow's
// conversion before an area is installed.
#define FORWARD_TO_AREA(NAME, TYPE)                                                                  \
    void TSlabWindow::NAME(TYPE& value)                                                              \
    {                                                                                                \
        if (slabArea)                                                                                \
            slabArea->NAME(value);                                                                   \
        else                                                                                         \
            TWindow::NAME(value);                                                                    \
    }
FORWARD_TO_AREA(screenToModel, DoubleRect)
FORWARD_TO_AREA(screenToModel, DoublePoint)
FORWARD_TO_AREA(screenToModel, QPointF)
FORWARD_TO_AREA(screenToModel, QRectF)
FORWARD_TO_AREA(screenToModel, QRect)
FORWARD_TO_AREA(screenToModel, IntRect)
FORWARD_TO_AREA(screenToModel, RoundedPoint)
FORWARD_TO_AREA(screenToModel, QPoint)
FORWARD_TO_AREA(modelToScreen, DoubleRect)
FORWARD_TO_AREA(modelToScreen, DoublePoint)
FORWARD_TO_AREA(modelToScreen, QPointF)
FORWARD_TO_AREA(modelToScreen, QRectF)
FORWARD_TO_AREA(modelToScreen, QRect)
FORWARD_TO_AREA(modelToScreen, IntRect)
FORWARD_TO_AREA(modelToScreen, RoundedPoint)
FORWARD_TO_AREA(modelToScreen, QPoint)
#undef FORWARD_TO_AREA

#define FORWARD_SINGLE(NAME, TYPE)                                                                   \
    TYPE TSlabWindow::NAME(TYPE v)                                                                   \
    {                                                                                                \
        return slabArea ? slabArea->NAME(v) : TWindow::NAME(v);                                      \
    }
FORWARD_SINGLE(screenToModelX, int)
FORWARD_SINGLE(screenToModelX, double)
FORWARD_SINGLE(screenToModelY, int)
FORWARD_SINGLE(screenToModelY, double)
FORWARD_SINGLE(modelToScreenX, int)
FORWARD_SINGLE(modelToScreenX, double)
FORWARD_SINGLE(modelToScreenY, int)
FORWARD_SINGLE(modelToScreenY, double)
#undef FORWARD_SINGLE

void TSlabWindow::projectPointInView(Vector3& rotated, Vector3& point)
{
    if (!slabArea) {
        TWindow::projectPointInView(rotated, point);
        return;
    }
    // With a window 800 high and an area 700 high, an area result of y = 100 lies 600 above the
    // area's bottom, and the window gets 800 - 600 = 200.
    slabArea->projectPointInView(rotated, point);
    // The area flips y against its own height; the window against its own.
    point.y = float(height()) - (float(slabArea->height()) - float(point.y));
}

void TSlabWindow::projectPoint3D(Vector3& out, const Vector3& in)
{
    // projectPointInView changes its argument in place, so it works on a copy. The result is
    // written last, which lets the caller pass the same vector for in and out.
    Vector3 rotated, point = in;
    projectPointInView(rotated, point);
    out = point;
}

// --- picture, animation, movies ---------------------------------------------------------------------------

void TSlabWindow::renderToImage(QImage* out)
{
    if (!out)
        return;
    if (!slabArea) {
        *out = QImage();
        return;
    }
    // Sizes are rounded down to even numbers and kept at 2 or more, so a collapsed area still
    // gives a valid pixmap: a width of 1 rounds to 0 and is raised to 2.
    const int w = slabArea->width() & ~1, h = slabArea->height() & ~1;
    QPixmap pixmap(std::max(w, 2), std::max(h, 2));
    {
        // The painter sits in its own block because it must be finished before the pixmap is read
        // out below.
        QPainter painter(&pixmap);
        slabArea->paintContents(&painter);
    }
    *out = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

void TSlabWindow::startAnimation(int mode)
{
    // Animation and recording share the document's orientation: one at a time.
    if (recording || animating)
        return;
    // The mode is handed to rotateAboutCoordinateAxis as it is, so it has to be an axis number.
    // The special movie modes 3 and 4 are handled only in recordNextVideoFrame.
    animating = true;
    rotationMode = mode;
    frameTimer = new QTimer(this);
    connect(frameTimer, &QTimer::timeout, this, &TSlabWindow::animate);
    // Each tick turns the document by one degree, so at 20 ms a tick a full turn takes at least
    // 360 * 20 ms = 7.2 seconds.
    frameTimer->start(20);
}

void TSlabWindow::stopAnimation()
{
    animating = false;
    if (frameTimer) {
        frameTimer->stop();
        // deleteLater rather than delete, so that the animation can also be stopped from within
        // the timer's own timeout. When no timer runs, only the flag and the mode are reset.
        frameTimer->deleteLater();
        frameTimer = nullptr;
    }
    rotationMode = 1;
}

void TSlabWindow::animate()
{
    if (!slabDocument)
        return;
    slabDocument->rotateAboutCoordinateAxis(-1.0, rotationMode);
    repaintDocument();
}

void TSlabWindow::doCommandCreateMovie()
{
    const std::optional<QString> path = askSaveTarget(tr("Save Movie File"), structureFolder() + "/" + windowTitle(),
                                                      tr("Movie File (*.mpg)"), VideoEncoder::movieSaveTarget);
    // The target is asked for before the axis; cancelling either dialog returns before any
    // recording state has changed.
    if (!path)
        return;
    TCreateMovieDialog dialog(this);
    if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
        return;
    // Defaults for an axis name not matched below: 120 turned frames about the y axis.
    frameCount = 120;
    rotationMode = 1;
    const QString axis = dialog.chosenAxis();
    if (axis == QLatin1String("rotateX")) {
        rotationMode = 0;
    } else if (axis == QLatin1String("rotateY")) {
        rotationMode = 1;
    } else if (axis == QLatin1String("rotateZ")) {
        rotationMode = 2;
    } else if (axis == QLatin1String("rotateXYZ")) {
        // Mode 4 makes a full turn about each of the three axes, hence 3 * 120 = 360 turned
        // frames.
        rotationMode = 4;
        frameCount = 360;
    } else if (axis == QLatin1String("rotate111")) {
        rotationMode = 3;
    }
    startMovie(*path);
}

bool TSlabWindow::startMovie(const QString& path)
{
    // Uses the rotationMode and frameCount set beforehand, so a caller must choose them first.
    // Returns false when a movie or an animation is running, when there is no document, or when
    // the recorder does not start.
    if (recording || animating || !slabDocument)
        return false;
    // This picture is rendered only for its size, which the recorder needs before it gets any
    // frame; the frames themselves are rendered one by one in recordNextVideoFrame.
    QImage first;
    renderToImage(&first);
    frameIndex = 0;
    movieWriter = new MovieRecorder(this);
    // The success flag is ignored: whether or not the movie was written, the recorder has to be
    // released and the state reset.
    connect(movieWriter, &MovieRecorder::finished, this, [this](bool) { recordingFinished(); });
    // One frame more than there are turns, since the first shows the unturned view: 121 frames for
    // a single turn, 361 for mode 4.
    const bool started =
        movieWriter->start(path, first.size(), frameCount + 1, [this](int) { return recordNextVideoFrame(); });
    if (!started) {
        // recording is still false here, so a failed start needs only the recorder and the mode
        // put back, and a new attempt can follow at once.
        delete movieWriter;
        movieWriter = nullptr;
        rotationMode = 1;
        return false;
    }
    recording = true;
    return true;
}

QImage TSlabWindow::recordNextVideoFrame()
{
    if (!recording || !slabDocument)
        return QImage();
    // The first frame shows the view as it is; every later one turns 3 degrees
    // (a mode-4 movie is three turns of 120), so the last frame closes the
    // turns and the view ends where it started.
    const int step = frameIndex - 1;
    // Only mode 4 uses the phase. Frame 0 has step -1 and is not turned; frames 1 to 120 have
    // steps 0 to 119 and phase 0, and frame 121 has step 120 and begins phase 1.
    const int phase = step / 120;
    // A 360-frame movie is counted as turns of 120, so its step is 360 / 120 = 3 degrees like the
    // others; with 360 it would be one degree and no turn would close.
    const int n = frameCount == 360 ? 120 : frameCount;
    const float angle = float(-(360.0 / n));
    // The value -1 matches no case, which leaves the first frame unturned whatever the mode is.
    switch (step < 0 ? -1 : rotationMode) {
    case 0:
    case 1:
    case 2: slabDocument->rotateAboutCoordinateAxis(angle, rotationMode); break;
    case 3: slabDocument->rotateAboutAxis(Vector4(1.0, 1.0, 1.0, 0.0), angle); break;
    case 4: {
        // The three turns go about y first, then x, then z. The test on phase keeps the index
        // inside this table.
        static const int kAxes[3] = {1, 0, 2};
        if (phase < 3)
            slabDocument->rotateAboutCoordinateAxis(angle, kAxes[phase]);
        break;
    }
    default: break;
    }
    repaintDocument();
    QImage picture;
    renderToImage(&picture);
    // Counted after rendering, because step above is derived from the number of frames already
    // delivered.
    ++frameIndex;
    return picture;
}

void TSlabWindow::recordingFinished()
{
    if (movieWriter) {
        // This runs inside the recorder's own finished signal, so the recorder may be deleted only
        // after control has returned to the event loop.
        movieWriter->deleteLater();
        movieWriter = nullptr;
    }
    recording = false;
    rotationMode = 1;
}

void TSlabWindow::connectActions()
{
    // The base class links its actions first. An action already linked there to the same slot must
    // not be repeated in the table, or one click would run the command twice.
    TWindow::connectActions();
    struct Link {
        const char* action;
        void (TWindow::*slot)();
    };
    static const Link links[] = {
        {"actionSave_As_XYZ_File", &TWindow::doCommandSaveAsXYZFile},
        {"actionSave_View_As_XYZ_File", &TWindow::doCommandSaveViewAsXYZFile},
        {"actionShade_Atoms", &TWindow::doCommandToggleShadeAtoms},
        {"actionDeselectAllAtoms", &TWindow::doCommandDeselectAllAtoms},
        {"actionRemove_Annotations", &TWindow::doCommandRemoveAnnotations},
        {"actionDraw_AntiAliased", &TWindow::doCommandToggleDrawAntiAliased},
        {"actionReal_Lattice", &TWindow::doCommandViewRealLattice},
        {"actionReciprocal_Lattice", &TWindow::doCommandViewReciprocalLattice},
        {"actionReal_Reciprocal_Lattice", &TWindow::doCommandViewRealAndReciprocalLattice},
        {"actionBall_and_Stick", &TWindow::doCommandDrawBallAndSticks},
        {"actionWire_Frame", &TWindow::doCommandDrawWireFrame},
        {"actionSpace_Filling", &TWindow::doCommandDrawSpaceFilling},
        {"actionCut_Atoms", &TWindow::doCommandCutAtoms},
        {"actionCopy_Atoms", &TWindow::doCommandCopyAtoms},
        {"actionPaste_Atoms", &TWindow::doCommandPasteAtoms},
        {"actionLoad_Background_Image", &TWindow::doCommandLoadBackgroundImage},
        {"actionRemove_Background_Image", &TWindow::doCommandRemoveBackgroundImage},
        {"actionScale_Background_Image", &TWindow::doCommandScaleBackgroundImage},
        {"actionRandomize_Atoms", &TWindow::doCommandRandomizeAtoms},
        {"actionDraw_Bonds_not_in_visible_Layer", &TWindow::doCommandDrawBondsNotInVisibleLayer},
        {"actionOutline_Atoms_not_in_Layer", &TWindow::doCommandOutlineAtomsNotInLayer},
        {"actionDraw_Unit_Cell_Outline", &TWindow::doCommandToggleDrawUnitCellOutline},
        {"actionDraw_Labels", &TWindow::doCommandToggleDrawLabels},
        {"actionShow_Bonds", &TWindow::doCommandToggleShowBonds},
        {"actionDefine_Bonds", &TWindow::doCommandEditBonds},
        {"actionShow_Grid", &TWindow::doCommandToggleShowGrid},
        {"actionEdit_Grid", &TWindow::doCommandEditGrid},
        {"actionShow_Guides", &TWindow::doCommandShowGuides},
        {"actionConstrain_Clicks_To_Atoms", &TWindow::doCommandToggleConstrainClicks},
        {"actionViewSiteProperties", &TWindow::doCommandViewSiteProperties},
        {"actionEditSiteProperties", &TWindow::doCommandEditSiteProperties},
        {"actionCreateMovie", &TWindow::doCommandCreateMovie},
        // The Edit menu offers Undo of the last annotation.
        {"actionUndo", &TWindow::doCommandUndo},
    };
    // Actions are found by object name, and a name that is not found is skipped without notice, so
    // a misspelt entry shows up only as a menu command that does nothing.
    for (const Link& link : links)
        if (auto* action = findChild<QAction*>(QString::fromLatin1(link.action)))
            connect(action, &QAction::triggered, this, link.slot);
}

// --- shared commands ---------------------------------------------------------------------------------

QString TSlabWindow::structureFolder()
{
    // Falls back to the home folder while no folder has been stored in the settings.
    return QSettings().value(QStringLiteral("structurefile/opendirectory"), QDir::homePath()).toString();
}

bool TSlabWindow::hasCompleteUnitCell() const
{
    return slabDocument && slabDocument->definedUnitCell && slabDocument->unitCellDefined;
}

// A null text keeps the entry's present wording. A name without an action is ignored, so callers
// need not know which menus a window has.
void TSlabWindow::setEntry(const char* name, bool enabled, const char* text)
{
    if (auto* action = findChild<QAction*>(QString::fromLatin1(name))) {
        action->setEnabled(enabled);
        if (text)
            action->setText(tr(text));
    }
}

void TSlabWindow::setEntryChecked(const char* name, bool checked)
{
    if (auto* action = findChild<QAction*>(QString::fromLatin1(name))) {
        // An action shows a check mark only when it is checkable, so that is set first. setChecked
        // does not emit triggered, and so updating a menu never runs the command linked to the
        // entry.
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

// Takes the flag by reference, so one helper serves flags of both the model and the area. It only
// repaints; a setting that changes atom radii needs refreshAtomRadii as well.
void TSlabWindow::toggleAndRepaint(bool& flag)
{
    flag = !flag;
    repaintDocument();
}

void TSlabWindow::doCommandToggleShadeAtoms()
{
    toggleAndRepaint(slabDocument->shadeAtoms);
}

void TSlabWindow::doCommandToggleDrawAntiAliased()
{
    toggleAndRepaint(slabArea->antialiased);
}

void TSlabWindow::doCommandToggleConstrainClicks()
{
    slabDocument->constrainClicks = !slabDocument->constrainClicks;
}

QString TSlabWindow::xyzFileName() const
{
    // Begins with a slash because askXYZFilePath joins it directly to the folder.
    return QStringLiteral("/cross-section.xyz");
}

QString TSlabWindow::askXYZFilePath()
{
    // The view is written as XYZ only: a name of another format is refused.
    return askSaveTarget(tr("Save File"), structureFolder() + xyzFileName(), tr("Text Files (*.xyz)"),
                         xyzViewSaveTarget)
        .value_or(QString());
}

void TSlabWindow::doCommandSaveViewAsXYZFile()
{
    const QString file = askXYZFilePath();
    // The fingerprint is renewed only after a successful write; otherwise the document keeps
    // counting as unsaved.
    if (!file.isEmpty() && slabDocument->writeViewXYZFile(file))
        savedFingerprint = slabDocument->editFingerprint();
}

void TSlabWindow::cutAtomsIn2DSelection(TSelection* selection, bool inside)
{
    slabDocument->cutAtomsIn2DSelection(selection, inside);
}

void TSlabWindow::copyAtomsIn2DSelection(TSelection* selection)
{
    slabDocument->copyAtomsIn2DSelection(selection);
}

void TSlabWindow::copyAtomsIn3DSelection(T3DSelection* selection)
{
    slabDocument->copyAtomsIn3DSelection(selection);
}

// Takes atoms from the first source present: the selected atoms, then the 3-D selection, then the
// 2-D one. Selected atoms are passed over when cutting outside, since that needs a region with an
// outside.
void TSlabWindow::takeAtoms(AtomTake take)
{
    TSlabDrawingArea* a = slabArea;
    // Selected atoms come first; Cut Atoms Outside needs a selection.
    if (take != AtomTake::kCutOutside && !slabDocument->selectedIndices.isEmpty()) {
        if (take == AtomTake::kCopy)
            slabDocument->copySelectedAtoms();
        else
            slabDocument->cutSelectedAtoms();
    } else if (a->selection3D) {
        // The last argument of the cut tells which side goes: true for Cut removes the atoms
        // inside, false for Cut Outside removes the others. The 2-D branch works the same way.
        if (take == AtomTake::kCopy)
            copyAtomsIn3DSelection(a->selection3D);
        else
            slabDocument->cutAtomsInSelection(a->selection3D, take == AtomTake::kCut);
        // A selection is used up by the command. The pointer is cleared together with the delete,
        // because the area goes on testing it, for instance while painting.
        delete a->selection3D;
        a->selection3D = nullptr;
    } else if (a->selection) {
        if (take == AtomTake::kCopy)
            copyAtomsIn2DSelection(a->selection);
        else
            cutAtomsIn2DSelection(a->selection, take == AtomTake::kCut);
        delete a->selection;
        a->selection = nullptr;
    } else {
        // Nothing was taken, so there is neither a repaint nor a reason to enable Paste.
        return;
    }
    repaintDocument();
    // The Edit menu refreshes this entry only when it opens, and a disabled action ignores its
    // shortcut, so Paste is enabled at once.
    setEntry("actionPaste_Atoms", true);
}

void TSlabWindow::doCommandCutAtoms()
{
    takeAtoms(AtomTake::kCut);
}

void TSlabWindow::doCommandCutAtomsOutside()
{
    takeAtoms(AtomTake::kCutOutside);
}

void TSlabWindow::doCommandCopyAtoms()
{
    takeAtoms(AtomTake::kCopy);
}

void TSlabWindow::doCommandPasteAtoms()
{
    // Pasting has two stages. The first call adds atoms that still float apart from the model; a
    // second call, while some are floating, merges them instead of pasting more. The Edit menu
    // words its entry by the same count.
    if (slabDocument->pastedAtomCount() > 0)
        slabDocument->mergePastedAtoms();
    else
        slabDocument->pasteAtoms();
    repaintDocument();
}

void TSlabWindow::doCommandMergeAtoms()
{
    slabDocument->mergePastedAtoms();
    repaintDocument();
}

void TSlabWindow::refreshAtomRadii()
{
    // The atom properties are refreshed before the projection, so that the projection works with
    // the new radii. Callers set radiusScale beforehand.
    slabDocument->refreshAtomProperties();
    if (slabArea)
        slabArea->projectModel();
}

void TSlabWindow::doCommandDrawBallAndSticks()
{
    slabDocument->displayStyle = 0;
    slabDocument->radiusScale = 0.5f;
    refreshAtomRadii();
    repaintDocument();
}

void TSlabWindow::doCommandDrawWireFrame()
{
    // Leaves radiusScale as it was, so unlike the two other styles it needs no refresh of the
    // radii, only a repaint.
    slabDocument->displayStyle = 1;
    repaintDocument();
}

void TSlabWindow::doCommandDrawSpaceFilling()
{
    slabDocument->displayStyle = 2;
    slabDocument->radiusScale = 2.0f;
    refreshAtomRadii();
    repaintDocument();
}

void TSlabWindow::doCommandToggleDrawUnitCellOutline()
{
    toggleAndRepaint(slabDocument->drawUnitCellOutline);
}

void TSlabWindow::doCommandToggleDrawLabels()
{
    toggleAndRepaint(slabDocument->drawLabels);
}

void TSlabWindow::doCommandToggleShowBonds()
{
    toggleAndRepaint(slabDocument->showBonds);
}

void TSlabWindow::doCommandEditBonds()
{
    slabDocument->showBondsDialog();
}

void TSlabWindow::doCommandLoadBackgroundImage()
{
    // The old image goes first, also when no new one is chosen.
    slabArea->removeBackgroundImage();
    // Null when no usable image was chosen; the view then stays without one. The area takes
    // ownership in setBackgroundImage, which must come before the fitting because that works on
    // the installed image.
    if (TImage* image = takeStandaloneImage(openImageFileFromDialog())) {
        slabArea->setBackgroundImage(image);
        slabArea->fitBackgroundImage();
    }
    slabArea->imageScaledToModel = false;
    repaintDocument();
}

void TSlabWindow::doCommandRemoveBackgroundImage()
{
    if (slabArea->backgroundImage) {
        slabArea->removeBackgroundImage();
        repaintDocument();
    }
    slabArea->imageScaledToModel = false;
}

void TSlabWindow::doCommandDrawBondsNotInVisibleLayer()
{
    toggleAndRepaint(slabDocument->drawBondsNotInVisibleLayer);
}

void TSlabWindow::doCommandOutlineAtomsNotInLayer()
{
    toggleAndRepaint(slabDocument->outlineAtomsNotInLayer);
}

void TSlabWindow::doCommandScaleBackgroundImage()
{
    // With Alt held the flag is set instead of toggled, so an image that is already scaled is
    // scaled anew. Switching it off leaves the image at its present size and needs no repaint.
    slabArea->imageScaledToModel = altDown ? true : !slabArea->imageScaledToModel;
    if (slabArea->imageScaledToModel) {
        slabArea->scaleBackgroundImageToModel();
        repaintDocument();
    }
}

void TSlabWindow::doCommandSelectAtomsInSelection()
{
    slabDocument->selectAtomsInSelection(slabArea->selection3D);
    // The region has done its work once its atoms are selected. It is deleted and its pointer
    // cleared, as in takeAtoms.
    delete slabArea->selection3D;
    slabArea->selection3D = nullptr;
    repaintDocument();
}

void TSlabWindow::doCommandSelectAll()
{
    if (slabDocument)
        slabDocument->selectAllAtoms();
    repaintDocument();
}

void TSlabWindow::doCommandDimAtomsInSelection()
{
    // The flag is toggled first because the model is given the new state: true dims the atoms,
    // false undoes it. Inside and outside have separate flags, so switching one does not touch the
    // other.
    slabArea->dimInside = !slabArea->dimInside;
    slabDocument->dimAtomsInSelection(slabArea->selection3D, slabArea->dimInside);
    repaintDocument();
}

void TSlabWindow::doCommandDimAtomsNotInSelection()
{
    slabArea->dimOutside = !slabArea->dimOutside;
    slabDocument->dimAtomsNotInSelection(slabArea->selection3D, slabArea->dimOutside);
    repaintDocument();
}

void TSlabWindow::doCommandViewRealLattice()
{
    if (slabDocument->latticeView == 0)
        return;
    slabDocument->latticeView = 0;
    repaintDocument();
}

void TSlabWindow::doCommandToggleShowGrid()
{
    toggleAndRepaint(slabArea->grid->visible);
}

void TSlabWindow::doCommandEditGrid()
{
    // One inspector serves all windows: an existing one is pointed at this grid, otherwise one is
    // created. The show below goes through gGridInspector, so the dialog's constructor has to
    // register itself there.
    if (gGridInspector) {
        gGridInspector->setGrid(slabArea->grid);
    } else {
        auto* inspector = new TGridInspectorDialog(slabArea->grid, this);
        // Keeps an inspector left open from holding the program alive once the last real window
        // has closed.
        inspector->setAttribute(Qt::WA_QuitOnClose, false);
    }
    gGridInspector->show();
}

void TSlabWindow::doCommandShowGuides()
{
    toggleAndRepaint(slabArea->showGuides);
}

void TSlabWindow::doCommandDeselectAllAtoms()
{
    slabDocument->deselectAll();
    repaintDocument();
}

void TSlabWindow::doCommandRemoveAnnotations()
{
    slabDocument->removeAnnotations();
    repaintDocument();
}

void TSlabWindow::doCommandViewSiteProperties()
{
    if (slabDocument->siteBrowser && slabDocument->siteBrowser->isVisible())
        slabDocument->siteBrowser->hide();
    else
        slabDocument->showSiteBrowser();
}

void TSlabWindow::doCommandEditSiteProperties()
{
    slabDocument->showSiteBrowser();
}

// A 3-D selection wins over a 2-D one. With neither, the second call receives a null selection.
// Both calls read gRandomizeSettings, which must be filled in beforehand.
void TSlabWindow::randomizeDocument(T3DSelection* selection3D, TSelection* selection)
{
    if (selection3D)
        slabDocument->randomizeAtomsIn3DSelection(&gRandomizeSettings, selection3D);
    else
        slabDocument->randomizeAtomsInSelection(&gRandomizeSettings, selection);
}

void TSlabWindow::doCommandRandomizeAtoms()
{
    LastRandomizeValues& last = lastRandomizeValues();
    // The dialog edits this local copy, so cancelling changes neither the remembered values nor
    // the program-wide settings.
    RandomizeParameters parameters;
    parameters.maxDisplacementAmplitude = last.amplitude;
    parameters.maxAttempts = last.attempts;
    parameters.commonDistance = last.commonDistance;
    parameters.useCommonDistance = last.useCommonDistance;
    parameters.randomizeInsideSelection = last.randomizeInside;
    parameters.selectionAvailable = slabArea->selection3D || slabArea->selection;
    TRandomizeDialog dialog(slabDocument, &parameters, this);
    if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
        return;
    last.amplitude = parameters.maxDisplacementAmplitude;
    last.attempts = parameters.maxAttempts;
    last.commonDistance = parameters.commonDistance;
    last.useCommonDistance = parameters.useCommonDistance;
    last.randomizeInside = parameters.randomizeInsideSelection;
    gRandomizeSettings.maxDisplacementAmplitude = float(parameters.maxDisplacementAmplitude);
    gRandomizeSettings.commonDistance = float(parameters.commonDistance);
    gRandomizeSettings.maxAttempts = parameters.maxAttempts;
    gRandomizeSettings.useCommonDistance = parameters.useCommonDistance;
    gRandomizeSettings.randomizeInsideSelection = parameters.randomizeInsideSelection;
    // The places are recorded on both sides of the change: those before it are what Undo restores,
    // and those after it let canUndoRandomize notice that atoms have been altered since.
    TSlabModel::AtomPlaces before = slabDocument->atomPlaces();
    randomizeDocument(slabArea->selection3D, slabArea->selection);
    placesBeforeRandomize = std::move(before);
    placesAfterRandomize = slabDocument->atomPlaces();
    // Remembered so that Undo can tell annotations made after the randomizing from those that were
    // there before.
    annotationsAtRandomize = slabDocument->annotations ? slabDocument->annotations->count : 0;
    repaintDocument();
}

// Undo applies to the randomizing only while the atoms are still where it put them and no more
// annotations exist than at that time. With 2 then and 3 now, Undo first removes an annotation;
// once 2 are left, the randomizing is next.
bool TSlabWindow::canUndoRandomize() const
{
    const int annotations = slabDocument && slabDocument->annotations ? slabDocument->annotations->count : 0;
    return slabDocument && placesBeforeRandomize && placesAfterRandomize && annotations <= annotationsAtRandomize
           && slabDocument->atomPlacesMatch(*placesAfterRandomize);
}

// projectAtoms is called on the concrete classes, hence the casts. A new kind of slab document
// needs its own branch here, or undoing a randomize would not project it again.
void TSlabWindow::projectDocument()
{
    if (auto* section = dynamic_cast<TCrossSection*>(slabDocument))
        section->projectAtoms();
    else if (auto* interface = dynamic_cast<TInterface*>(slabDocument))
        interface->projectAtoms();
}

QImage TSlabWindow::windowPicture()
{
    QImage picture;
    renderToImage(&picture);
    return picture;
}

void TSlabWindow::doCommandSaveScreen()
{
    savePictureAs(windowPicture(), structureFolder(), windowTitle());
}

void TSlabWindow::doCommandPaste()
{
    // Only the first object on the clipboard is considered, and an empty clipboard ends the
    // command.
    TObject* object = gObjectClipboard->objects ? gObjectClipboard->objects->objectAtIndex(0) : nullptr;
    if (!object)
        return;
    // An image becomes the view's background; other documents open a window of their own.
    if (object->typeTag() != kObjectKindImage) {
        openCopyOfClipboardDocument(object);
        return;
    }
    // The area deletes its background image, so it gets a copy of its own and the clipboard keeps
    // the original for further pastes.
    auto* copy = new TImage(*static_cast<TImage*>(object), nullptr);
    slabArea->setBackgroundImage(copy);
    slabArea->fitBackgroundImage();
    slabArea->imageScaledToModel = false;
    repaintDocument();
}

void TSlabWindow::doCommandUndo()
{
    if (canUndoRandomize()) {
        const bool restored = slabDocument->restoreAtomPlaces(*placesBeforeRandomize, [this] { projectDocument(); });
        // Both records are dropped whether or not the restore worked, so a randomizing is undone
        // at most once. If it failed, control falls through to the annotations.
        placesBeforeRandomize.reset();
        placesAfterRandomize.reset();
        if (restored) {
            repaintDocument();
            return;
        }
    }
    if (slabDocument->annotations && slabDocument->annotations->count > 0) {
        // Index 0 holds the newest annotation, the one the menu calls the last.
        slabDocument->removeAnnotationAt(0);
        repaintDocument();
    }
}

QString TSlabWindow::documentKindText() const
{
    // Used in the question asked on closing and, after "Copy" and "Duplicate", in the Edit menu.
    // The menu converts it to Latin-1, so the text must stay within that character set.
    return QStringLiteral("Cross Section");
}

// --- shared menu updaters ---------------------------------------------------------------------------

void TSlabWindow::on_actionFileMenuAboutToShow()
{
    // The base class sets its entries first and this window then overrides them; the other menu
    // updaters follow the same order.
    TWindow::on_actionFileMenuAboutToShow();
    if (!slabDocument)
        return;
    checkInWindowsMenus(this);
    enableTools();
    for (const char* name : {"actionSave", "actionSave_As", "actionSave_As_CIF_File"})
        setEntry(name, false);
    const bool complete = hasCompleteUnitCell();
    // The XYZ entries are offered only while the document has no complete unit cell.
    setEntry("actionSave_As_XYZ_File", !complete);
    setEntry("actionSave_View_As_XYZ_File", !complete);
}

void TSlabWindow::on_actionEditMenuAboutToShow()
{
    TWindow::on_actionEditMenuAboutToShow();
    if (!slabDocument || !slabArea)
        return;
    const QByteArray kindText = documentKindText().toLatin1();
    // The joined text is a temporary that lives until the call returns. That is long enough, as
    // setEntry turns it into a QString before returning.
    setEntry("actionCopy", true, ("Copy " + kindText).constData());
    setEntry("actionDuplicate", true, ("Duplicate " + kindText).constData());
    if (canUndoRandomize())
        setEntry("actionUndo", true, "Undo Randomize Atoms");
    else
        setEntry("actionUndo", slabDocument->annotations && slabDocument->annotations->count > 0,
                 "Undo Last Annotation");
    const bool hasSelection = slabArea->selection || slabArea->selection3D;
    const bool hasSelectedAtoms = !slabDocument->selectedIndices.isEmpty();
    setEntry("actionCut_Atoms", hasSelectedAtoms || hasSelection);
    setEntry("actionCopy_Atoms", hasSelection || hasSelectedAtoms);
    setEntry("actionPaste_Atoms", !atomClipboardIsEmpty(),
             slabDocument->pastedAtomCount() > 0 ? "Merge Atoms" : "Paste Atoms");
    setEntry("actionCreate_A_Precipitate", false);
    setEntry("actionCreate_B_Precipitate", false);
    setEntry("actionDeselectAllAtoms", hasSelectedAtoms);
    setEntry("actionSelect_All", true, "Select All Atoms");
    setEntry("actionLoad_Background_Image", true);
    TImage* image = slabArea->backgroundImage;
    setEntry("actionRemove_Background_Image", image != nullptr);
    // An image measured in pixels has no physical length to match with the model's zoom, so
    // scaling is offered only for other units.
    setEntry("actionScale_Background_Image", image && image->unitCode != kUnitPixels);
    setEntryChecked("actionScale_Background_Image", slabArea->imageScaledToModel);
}

void TSlabWindow::on_actionViewMenuAboutToShow()
{
    TWindow::on_actionViewMenuAboutToShow();
    if (!slabDocument)
        return;
    // The three lattice entries act as a radio group on this value: 0 shows the real lattice, 1
    // the reciprocal one and 2 both. The reciprocal options entry is checked for 1 and 2.
    const int lattice = slabDocument ? slabDocument->latticeView : 0;
    setEntry("actionShow_Grid", true);
    setEntryChecked("actionShow_Grid", slabArea && slabArea->grid->visible);
    setEntry("actionEdit_Grid", slabArea && slabArea->grid->visible);
    setEntry("actionShow_Guides", true);
    setEntryChecked("actionShow_Guides", slabArea && slabArea->showGuides);
    setEntry("actionReal_Lattice", true);
    setEntryChecked("actionReal_Lattice", lattice == 0);
    setEntry("actionReciprocal_Lattice", true);
    setEntryChecked("actionReciprocal_Lattice", lattice == 1);
    setEntry("actionReal_Reciprocal_Lattice", true);
    setEntryChecked("actionReal_Reciprocal_Lattice", lattice == 2);
    setEntry("actionReciprocal_Lattice_Options", true);
    setEntryChecked("actionReciprocal_Lattice_Options", lattice == 1 || lattice == 2);
    // This only ever enables the entry: if the base class has enabled it already, that stands even
    // without annotations here.
    if (auto* remove = findChild<QAction*>(QStringLiteral("actionRemove_Annotations")))
        if (!remove->isEnabled())
            remove->setEnabled(slabDocument && slabDocument->annotations && slabDocument->annotations->count > 0);
}

void TSlabWindow::on_actionCommandsMenuAboutToShow()
{
    TWindow::on_actionCommandsMenuAboutToShow();
    for (const char* name : {"actionShow_Crystal_Data", "actionDraw_Crystal", "actionCreate_Precipitate",
                             "actionScale_Unit_Cell_Volume", "actionExtend_Crystal", "actionConvert_Symmetry_Operators"})
        setEntry(name, false);
    setEntry("actionRandomize_Atoms", true);
    setEntry("actionCreateMovie", true);
}

void TSlabWindow::on_actionDisplayOptionMenuAboutToShow()
{
    TWindow::on_actionDisplayOptionMenuAboutToShow();
    if (!slabDocument)
        return;
    setEntry("actionUse_OpenGL", false);
    setEntryChecked("actionUse_OpenGL", false);
    setEntry("actionDefine_Bonds", true);
    setEntry("actionShow_Bonds", true);
    setEntryChecked("actionShow_Bonds", slabDocument->showBonds);
    setEntry("actionEditSiteProperties", true);
    setEntry("actionShade_Atoms", true);
    setEntry("actionDraw_Bonds_not_in_visible_Layer", true);
    setEntryChecked("actionDraw_Bonds_not_in_visible_Layer", slabDocument->drawBondsNotInVisibleLayer);
    setEntry("actionOutline_Atoms_not_in_Layer", true);
    setEntryChecked("actionOutline_Atoms_not_in_Layer", slabDocument->outlineAtomsNotInLayer);
    setEntry("actionDrawNumberOfUnitCells", false);
    for (const char* name : {"actionDraw_Unit_Cell_Outline", "actionDraw_Origin"}) {
        setEntry(name, false);
        // setEntryChecked is not used here because it would also make the entry checkable; these
        // two are only switched off and cleared.
        if (auto* action = findChild<QAction*>(QString::fromLatin1(name)))
            action->setChecked(false);
    }
    setEntry("actionDraw_Labels", true);
    setEntryChecked("actionDraw_Labels", slabDocument->drawLabels);
    if (auto* menu = findChild<QMenu*>(QStringLiteral("menuDisplay_Style")))
        menu->setEnabled(true);
    if (auto* menu = findChild<QMenu*>(QStringLiteral("menuBackground_color")))
        menu->setEnabled(false);
    // The wording names what a click would do, so it follows the dock's present visibility. The
    // control strip's entry below is worded in the same way but stays disabled.
    if (leftDock)
        setEntry("actionToggleLeftDockVisibility", true,
                 infoDock && infoDock->isVisible() ? "Hide Sidebar" : "Show Sidebar");
    if (bottomDock)
        setEntry("actionBottomDockVisibility", false,
                 controlDock && controlDock->isVisible() ? "Hide Control Strip" : "Show Control Strip");
}

void TSlabWindow::on_actionWindowsMenuAboutToShow()
{
    TWindow::on_actionWindowsMenuAboutToShow();
    // The entry is enabled only while the site browser is visible, so from this menu it can only
    // hide it; the browser is opened through the edit entry of the display options.
    const bool shown = slabDocument && slabDocument->siteBrowser && slabDocument->siteBrowser->isVisible();
    setEntry("actionViewSiteProperties", shown);
    setEntryChecked("actionViewSiteProperties", shown);
}
