/*
 * Shows an iso-surface of a crystal's density with its atoms, and passes the pane's controls, the
 * menu commands and the keys on to one surface widget that holds the drawing state. The crystal is
 * copied, reduced to one cell and turned into a volume before the window itself exists. Colours
 * can come from the buttons or the menus, so both routes also store a colour code that the context
 * menu reads for its check marks. For a movie the recorder calls back for each frame, and the view
 * is turned by one step and grabbed.
 */
#include "ui/gl3d/crystal_3d_surface_display_window.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <optional>

#include "ui/app/create_movie_dialog.h"
#include "ui/frame/small_widgets.h"
#include "model/movie/video_encoder.h"
#include "ui/frame/window_list.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "core/wait_cursor.h"
#include "model/crystal/crystal.h"
#include "ui/gl3d/crystal_3d_surface_widget.h"
#include "model/gl3d/crystal_density.h"
#include "ui/frame/object_clipboard.h"
#include "model/image/image_3d.h"
#include "ui_crystal_3d_surface_display_window.h"

MovieFrameStep movieFrameStep(int movieAxis, int movieFrames, int frame)
{
    int axis = movieAxis;
    if (movieAxis == 4) {
        // 120 frames each about y, x and z; from frame 360 on no axis.
        static constexpr int kSegmentAxes[3] = {1, 0, 2};
        // Integer division picks the segment: steps 0 to 119 give y, 120 to 239 give x and 240 to
        // 359 give z. Step 360 gives segment 3, which is past the table, so the axis becomes 4 and
        // no array element is read.
        const int segment = frame / 120;
        axis = segment < 3 ? kSegmentAxes[segment] : 4;
    }
    // A 360-frame movie is three turns of 120 steps, so it moves by the same -360 / 120 = -3
    // degrees as a 120-frame one. Other counts make one turn, for example 90 frames at -4 degrees.
    // A count of zero or less gives no rotation rather than a division by zero.
    const int perTurn = movieFrames == 360 ? 120 : movieFrames;
    return {axis, perTurn > 0 ? -360.0f / static_cast<float>(perTurn) : 0.0f};
}

// Both outputs are set before the name is looked at, so an empty or unknown name leaves one turn
// about y in 120 frames.
void movieChoice(const QString& button, int& axis, int& frames)
{
    frames = 120;
    axis = 1;
    if (button == QLatin1String("rotateX"))
        axis = 0;
    else if (button == QLatin1String("rotateY"))
        axis = 1;
    else if (button == QLatin1String("rotateZ"))
        axis = 2;
    else if (button == QLatin1String("rotateXYZ")) {
        axis = 4;
        frames = 360;
    } else if (button == QLatin1String("rotate111"))
        axis = 3;
}

// --- construction ------------------------------------------------------------------------------

TCrystal3DSurfaceDisplayWindow::Contents TCrystal3DSurfaceDisplayWindow::prepare(const TCrystal& source)
{
    WaitCursor wait;
    Contents contents;
    // A private copy lets the next two calls rewrite the atoms without altering the caller's
    // crystal.
    contents.crystal = std::make_unique<TCrystal>(source);
    contents.crystal->makeShownAtomsUnitCell();
    contents.crystal->buildBoundaryAtoms();
    contents.volume = buildDensityVolume(*contents.crystal);
    return contents;
}

// Delegates so that prepare runs before the TWindow base is constructed; an exception from it
// therefore arrives while no window has been entered in the menus.
TCrystal3DSurfaceDisplayWindow::TCrystal3DSurfaceDisplayWindow(const TCrystal& source)
    : TCrystal3DSurfaceDisplayWindow(source, prepare(source))
{
}

// Takes over finished contents. The form is set up first because the surface widget and the
// control pointers depend on it, and the window is shown and listed only after the connections are
// made.
TCrystal3DSurfaceDisplayWindow::TCrystal3DSurfaceDisplayWindow(const TCrystal& source, Contents contents)
    : TWindow(nullptr), surfaceForm(std::make_unique<Ui::TCrystal3DSurfaceDisplayWindow>())
{
    surfaceForm->setupUi(this);
    setObjectName(QStringLiteral("TCrystal3DSurfaceDisplayWindow"));
    crystal = contents.crystal.release();
    volume = std::move(contents.volume);
    setWindowTitle(source.nameText() + QStringLiteral(": 3D Surface Thresholding Display"));
    isoSlider = surfaceForm->isoSurfaceSlider;
    opacitySlider = surfaceForm->opacitySlider;
    isoValueField = surfaceForm->isoSurfaceValue;
    surfaceColourButton = surfaceForm->color;
    windowColourButton = surfaceForm->windowColor;
    // The widget writes the value range and the first threshold into the read-outs.
    surfaceWidget = new TCrystal3DSurfaceWidget(crystal, volume.get(), this);
    setCentralWidget(surfaceWidget);
    recorder = new MovieRecorder(this);
    // Once a recording ends, whatever the flag says, animate goes back to turning about y.
    connect(recorder, &MovieRecorder::finished, this, [this](bool) { movieAxis = 1; });
    connectControls();
    connectActions();
    // The Commands menu offers the movie of the turning surface.
    if (QAction* movie = findChild<QAction*>(QStringLiteral("actionCreateMovie")))
        connect(movie, &QAction::triggered, this, &TCrystal3DSurfaceDisplayWindow::doCommandCreateMovie);
    show();
    addToWindowsMenus(this);
}

// Deletes by hand what would otherwise go later: Qt deletes child widgets in the base destructor,
// after the volume member is already gone.
TCrystal3DSurfaceDisplayWindow::~TCrystal3DSurfaceDisplayWindow()
{
    // A movie still being recorded is stopped, and not written, before what
    // it renders goes.
    delete recorder;
    recorder = nullptr;
    // The widget holds plain pointers to the volume and the crystal and has to go before both.
    delete surfaceWidget;
    surfaceWidget = nullptr;
    volume.reset();
    if (crystal)
        crystal->freeBoundaryAtoms();
    delete crystal;
    crystal = nullptr;
}

std::unique_ptr<TImage3D> TCrystal3DSurfaceDisplayWindow::buildVolume()
{
    return buildDensityVolume(*crystal);
}

// Brings widget, controls and members to one starting state, then connects them. The values are
// set before the connections, so setting a slider or check box here triggers no slot of this
// window and the widget has to be given the same values directly.
void TCrystal3DSurfaceDisplayWindow::connectControls()
{
    surfaceWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    surfaceWidget->setFocusPolicy(Qt::StrongFocus);
    surfaceWidget->setOpacityPercent(opacityPercent);
    surfaceWidget->setSamplingStep(samplingStep);

    Ui::TCrystal3DSurfaceDisplayWindow& f = *surfaceForm;
    f.showGrid->setChecked(false);
    f.showSurface->setChecked(true);
    f.showCrystal->setChecked(false);
    isoSlider->setRange(0, 100);
    isoSlider->setValue(25);
    isoSlider->setEnabled(true);
    // The slider's 25 is not connected yet, so the widget is told separately; a change to one
    // number needs a change to the other.
    surfaceWidget->setIsoSurfacePercent(25);
    opacitySlider->setRange(0, 100);
    opacitySlider->setValue(opacityPercent);
    opacitySlider->setEnabled(true);
    f.samplingInterval->setText(QString::number(samplingStep));
    surfaceColourButton->buttonColor = QColor(Qt::red);
    windowColourButton->buttonColor = QColor(Qt::black);

    connect(surfaceColourButton, &TColorButton::modified, this, &TCrystal3DSurfaceDisplayWindow::colorChanged);
    connect(windowColourButton, &TColorButton::modified, this, &TCrystal3DSurfaceDisplayWindow::windowColorChanged);
    connect(f.generateIsoSurface, &QPushButton::clicked, this, &TCrystal3DSurfaceDisplayWindow::generateIsoSurface);
    connect(isoSlider, &QSlider::valueChanged, this, &TCrystal3DSurfaceDisplayWindow::setIsoSurfaceValue);
    connect(opacitySlider, &QSlider::valueChanged, this, &TCrystal3DSurfaceDisplayWindow::setOpacity);
    // The widget is the context object of the three lambdas, so Qt drops these connections when
    // the widget is deleted and w is not used after that.
    TCrystal3DSurfaceWidget* w = surfaceWidget;
    connect(f.showGrid, &QCheckBox::stateChanged, w, [w](int state) { w->setShowAxes(state != 0); });
    connect(f.showSurface, &QCheckBox::stateChanged, w, [w](int state) { w->setShowSurface(state != 0); });
    connect(f.showCrystal, &QCheckBox::stateChanged, w, [w](int state) { w->setShowCrystal(state != 0); });
}

// --- forwarding slots ----------------------------------------------------------------------------

void TCrystal3DSurfaceDisplayWindow::generateIsoSurface()
{
    surfaceWidget->buildSurface();
}

void TCrystal3DSurfaceDisplayWindow::setIsoSurfaceValue(int percent)
{
    surfaceWidget->setIsoSurfacePercent(percent);
}

void TCrystal3DSurfaceDisplayWindow::setOpacity(int percent)
{
    surfaceWidget->setOpacityPercent(percent);
    surfaceWidget->update();
    update();
}

void TCrystal3DSurfaceDisplayWindow::PR1()
{
    surfaceWidget->Partition_Mode(1);
}

void TCrystal3DSurfaceDisplayWindow::PR2()
{
    surfaceWidget->Partition_Mode(2);
}

void TCrystal3DSurfaceDisplayWindow::PG1()
{
    surfaceWidget->Polygon_Mode(1);
}

void TCrystal3DSurfaceDisplayWindow::PG2()
{
    surfaceWidget->Polygon_Mode(2);
}

void TCrystal3DSurfaceDisplayWindow::BL1()
{
    surfaceWidget->Blending_Mode(1);
}

void TCrystal3DSurfaceDisplayWindow::BL2()
{
    surfaceWidget->Blending_Mode(2);
}

// Flips the widget's flag first and the check box after it. setChecked then fires stateChanged,
// which calls setShowSurface with the value already set, so the two agree and nothing loops.
void TCrystal3DSurfaceDisplayWindow::toggleDrawSurface()
{
    surfaceWidget->showSurface = !surfaceWidget->showSurface;
    surfaceWidget->update();
    surfaceForm->showSurface->setChecked(surfaceWidget->showSurface);
}

void TCrystal3DSurfaceDisplayWindow::toggleDrawCrystal()
{
    surfaceWidget->showCrystal = !surfaceWidget->showCrystal;
    surfaceWidget->update();
    surfaceForm->showCrystal->setChecked(surfaceWidget->showCrystal);
}

void TCrystal3DSurfaceDisplayWindow::toggleShowAxes()
{
    surfaceWidget->showAxes = !surfaceWidget->showAxes;
    surfaceWidget->update();
    surfaceForm->showGrid->setChecked(surfaceWidget->showAxes);
}

// Turns the view by one degree about the current movie axis. Axis 4 is outside the widget's axis
// table and gives no rotation here, since movieFrameStep is not consulted.
void TCrystal3DSurfaceDisplayWindow::animate()
{
    surfaceWidget->rotateAboutAxis(movieAxis, -1.0f);
    update();
}

void TCrystal3DSurfaceDisplayWindow::doMovieUpdate(int frame)
{
    showInfo(QString::asprintf("Frame #%d", frame + 1).toLatin1().constData());
    // repaint draws at once instead of queueing, and processEvents then lets pending input and
    // timers run, so other slots can be entered from inside this call.
    surfaceWidget->repaint();
    QCoreApplication::processEvents();
}

// --- colours -------------------------------------------------------------------------------------

void TCrystal3DSurfaceDisplayWindow::colorChanged(QColor color)
{
    surfaceWidget->setSurfaceColor(color);
    surfaceWidget->update();
    surfaceCode = 5;
    update();
}

void TCrystal3DSurfaceDisplayWindow::windowColorChanged(QColor color)
{
    surfaceWidget->setBackgroundColor(color);
    surfaceWidget->update();
    backgroundCode = 5;
    update();
}

// Common path of the background commands. The button's colour is written as a plain field, and
// that assignment raises no modified signal, so windowColorChanged does not run and turn the code
// into 5.
void TCrystal3DSurfaceDisplayWindow::setBackground(const QColor& colour, int code)
{
    surfaceWidget->setBackgroundColor(colour);
    backgroundCode = code;
    surfaceWidget->update();
    windowColourButton->buttonColor = colour;
    windowColourButton->update();
}

void TCrystal3DSurfaceDisplayWindow::setSurface(const QColor& colour, int code)
{
    surfaceWidget->setSurfaceColor(colour);
    surfaceCode = code;
    surfaceWidget->update();
    surfaceColourButton->buttonColor = colour;
    surfaceColourButton->update();
}

void TCrystal3DSurfaceDisplayWindow::doCommandWhiteBackground()
{
    setBackground(QColor(255, 255, 255), 0);
}

void TCrystal3DSurfaceDisplayWindow::doCommandBlackBackground()
{
    setBackground(QColor(0, 0, 0), 1);
}

void TCrystal3DSurfaceDisplayWindow::doCommandRedBackground()
{
    setBackground(QColor(255, 0, 0), 2);
}

void TCrystal3DSurfaceDisplayWindow::doCommandGreenBackground()
{
    setBackground(QColor(0, 255, 0), 3);
}

void TCrystal3DSurfaceDisplayWindow::doCommandBlueBackground()
{
    setBackground(QColor(0, 0, 255), 4);
}

void TCrystal3DSurfaceDisplayWindow::doCommandCustomBackground()
{
    // Cancelled, the colour stays but the choice still reads "Custom...".
    const std::optional<QColor> chosen = userInteraction().getColor(surfaceWidget->view.backgroundColour, QString());
    setBackground(chosen ? *chosen : surfaceWidget->view.backgroundColour, 5);
}

void TCrystal3DSurfaceDisplayWindow::doCommandRedSurface()
{
    setSurface(QColor(255, 0, 0), 2);
}

void TCrystal3DSurfaceDisplayWindow::doCommandGreenSurfaced()
{
    setSurface(QColor(0, 255, 0), 3);
}

void TCrystal3DSurfaceDisplayWindow::doCommandBlueSurface()
{
    setSurface(QColor(0, 0, 255), 4);
}

void TCrystal3DSurfaceDisplayWindow::doCommandCustomSurface()
{
    const std::optional<QColor> chosen = userInteraction().getColor(surfaceWidget->view.surfaceColour, QString());
    setSurface(chosen ? *chosen : surfaceWidget->view.surfaceColour, 5);
}

// --- keys and context menu ----------------------------------------------------------------------

void TCrystal3DSurfaceDisplayWindow::keyPressEvent(QKeyEvent* event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        surfaceWidget->addToSurfaceScale(-0.1f);
        break;
    case Qt::Key_Right:
        surfaceWidget->addToSurfaceScale(0.1f);
        break;
    case Qt::Key_Up:
        surfaceWidget->addToAtomScale(0.01f);
        if (alt) {
            surfaceWidget->useAtomColours = false;
            surfaceWidget->update();
        } else {
            surfaceWidget->addToAtomScale(0.01f);
        }
        break;
    case Qt::Key_Down:
        if (alt) {
            surfaceWidget->useAtomColours = true;
            surfaceWidget->update();
        } else {
            surfaceWidget->addToAtomScale(-0.01f);
        }
        break;
    default:
        break;
    }
}

void TCrystal3DSurfaceDisplayWindow::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu = buildContextMenu();
    menu->exec(event->globalPos());
}

// Builds the menu anew for each call so that the check marks show the state at that moment. The
// menu has the window as parent and a unique_ptr as owner; deleting it through the pointer also
// takes it off the parent's child list.
std::unique_ptr<QMenu> TCrystal3DSurfaceDisplayWindow::buildContextMenu()
{
    auto owned = std::make_unique<QMenu>(this);
    QMenu& menu = *owned;
    // The check mark is set before the caller connects, and triggered is not emitted by
    // setChecked, so building the menu runs no command.
    auto addCheckable = [&menu](QMenu* into, const QString& text, bool checked) {
        QAction* action = into->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    };
    connect(addCheckable(&menu, QStringLiteral("Show Surface"), surfaceWidget->showSurface), &QAction::triggered,
            this, &TCrystal3DSurfaceDisplayWindow::toggleDrawSurface);
    connect(addCheckable(&menu, QStringLiteral("Show Crystal"), surfaceWidget->showCrystal), &QAction::triggered,
            this, &TCrystal3DSurfaceDisplayWindow::toggleDrawCrystal);
    connect(addCheckable(&menu, QStringLiteral("Show Axes"), surfaceWidget->showAxes), &QAction::triggered, this,
            &TCrystal3DSurfaceDisplayWindow::toggleShowAxes);
    menu.addSeparator();
    connect(addCheckable(&menu, QStringLiteral("Opaque Surface"), surfaceWidget->view.blendingMode != 1),
            &QAction::triggered, surfaceWidget, &TCrystal3DSurfaceWidget::toggleTransparancy);
    connect(menu.addAction(surfaceWidget->view.polygonMode == 1 ? QStringLiteral("Meshed Surface")
                                                                 : QStringLiteral("Filled Surface")),
            &QAction::triggered, surfaceWidget, &TCrystal3DSurfaceWidget::toggleFilledSurface);
    menu.addSeparator();

    QMenu* surfaceMenu = menu.addMenu(QStringLiteral("Surface Color"));
    using Command = void (TCrystal3DSurfaceDisplayWindow::*)();
    // One colour entry: its text, the code compared with the current one, and the slot to run. The
    // code has to equal the one the slot passes on, as Red does with 2 in both places.
    struct Choice {
        const char* text;
        int code;
        Command command;
    };
    static const Choice surfaceChoices[] = {
        {"Red", 2, &TCrystal3DSurfaceDisplayWindow::doCommandRedSurface},
        {"Green", 3, &TCrystal3DSurfaceDisplayWindow::doCommandGreenSurfaced},
        {"Blue", 4, &TCrystal3DSurfaceDisplayWindow::doCommandBlueSurface},
        {"Custom...", 5, &TCrystal3DSurfaceDisplayWindow::doCommandCustomSurface},
    };
    for (const Choice& c : surfaceChoices)
        connect(addCheckable(surfaceMenu, QString::fromLatin1(c.text), surfaceCode == c.code), &QAction::triggered,
                this, c.command);
    QMenu* backgroundMenu = menu.addMenu(QStringLiteral("Window Background Color"));
    static const Choice backgroundChoices[] = {
        {"White", 0, &TCrystal3DSurfaceDisplayWindow::doCommandWhiteBackground},
        {"Black", 1, &TCrystal3DSurfaceDisplayWindow::doCommandBlackBackground},
        {"Red", 2, &TCrystal3DSurfaceDisplayWindow::doCommandRedBackground},
        {"Green", 3, &TCrystal3DSurfaceDisplayWindow::doCommandGreenBackground},
        {"Blue", 4, &TCrystal3DSurfaceDisplayWindow::doCommandBlueBackground},
        {"Custom...", 5, &TCrystal3DSurfaceDisplayWindow::doCommandCustomBackground},
    };
    for (const Choice& c : backgroundChoices)
        connect(addCheckable(backgroundMenu, QString::fromLatin1(c.text), backgroundCode == c.code),
                &QAction::triggered, this, c.command);
    return owned;
}

// --- menus, Copy, Save Screen ----------------------------------------------------------------------

void TCrystal3DSurfaceDisplayWindow::on_actionCommandsMenuAboutToShow()
{
    TWindow::on_actionCommandsMenuAboutToShow();
    // One recording at a time.
    if (QAction* movie = findChild<QAction*>(QStringLiteral("actionCreateMovie")))
        movie->setEnabled(!isRecording());
}

void TCrystal3DSurfaceDisplayWindow::on_actionDisplayOptionMenuAboutToShow()
{
    TWindow::on_actionDisplayOptionMenuAboutToShow();
}

void TCrystal3DSurfaceDisplayWindow::doCommandCopy()
{
    copyWindowPicture(surfaceWidget->grabFramebuffer());
}

QImage TCrystal3DSurfaceDisplayWindow::windowPicture()
{
    return surfaceWidget->grabFramebuffer();
}


// Returns a new pixmap that the caller must delete; movieFrame wraps it in a unique_ptr.
QPixmap* TCrystal3DSurfaceDisplayWindow::createPixmap()
{
    const QImage frame = surfaceWidget->grabFramebuffer();
    auto* pixmap = new QPixmap(frame.size());
    QPainter painter(pixmap);
    painter.drawImage(0, 0, frame);
    return pixmap;
}

// --- movies ----------------------------------------------------------------------------------------

bool TCrystal3DSurfaceDisplayWindow::isRecording() const
{
    return recorder && recorder->isRecording();
}

// Asks for the file first and the axis second, and changes movieAxis and movieFrames only after
// both are accepted, so a cancelled dialog leaves them as they were.
void TCrystal3DSurfaceDisplayWindow::doCommandCreateMovie()
{
    if (isRecording())
        return;
    QSettings settings;
    const QString folder =
        settings.value(QStringLiteral("structurefile/opendirectory"), QDir::homePath()).toString();
    const std::optional<QString> path =
        askSaveTarget(QStringLiteral("Save Movie File"), folder + "/" + windowTitle(),
                      QStringLiteral("Movie File (*.mpg)"), VideoEncoder::movieSaveTarget);
    if (!path)
        return;
    auto* dialog = new TCreateMovieDialog(this);
    const bool accepted = userInteraction().runDialog(dialog) == QDialog::Accepted;
    const QString choice = dialog->chosenAxis();
    delete dialog;
    if (!accepted)
        return;
    movieChoice(choice, movieAxis, movieFrames);
    startMovie(*path);
}

void TCrystal3DSurfaceDisplayWindow::startMovie(const QString& path)
{
    if (isRecording())
        return;
    // The size comes from a grabbed frame because that is also how movieFrame makes its pictures,
    // so both are counted in the same pixels on a scaled screen.
    const QSize size = surfaceWidget->grabFramebuffer().size();
    // Frames 0 to movieFrames: one more than the turn has steps.
    recorder->start(path, size, movieFrames + 1, [this](int frame) { return movieFrame(frame); },
                    VideoEncoder::kMpeg2VideoCodec);
}

// Called back by the recorder with frame numbers from 0. Turns accumulate in the widget, so frames
// must be requested once each and in order.
QImage TCrystal3DSurfaceDisplayWindow::movieFrame(int frame)
{
    // The first frame shows the view as it is: after the last one the turns
    // are whole and the view is back where it started.
    if (frame > 0) {
        // The step number trails the frame by one: frame 1 takes step 0, and in a three-axis movie
        // frame 121 takes step 120, the first about x.
        const MovieFrameStep step = movieFrameStep(movieAxis, movieFrames, frame - 1);
        surfaceWidget->rotateAboutAxis(step.axis, step.angle);
        update();
    }
    // createPixmap grabs the framebuffer, which renders right away, so the picture has the new
    // angle without waiting for the update queued above.
    std::unique_ptr<QPixmap> pixmap(createPixmap());
    return pixmap->toImage();
}
