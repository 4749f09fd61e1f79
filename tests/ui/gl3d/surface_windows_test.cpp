// The iso-surface windows: the density volume of a crystal's cell, the
// crystal window's form, colour commands, keys, context menu, Copy and
// movies, and the image window's form and read-outs; one rendering smoke
// test per window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "ui/frame/object_clipboard.h"
#include "core/system_memory.h"
#include "core/object_list.h"
#include "ui/frame/small_widgets.h"
#include "model/movie/video_encoder.h"
#include "ui/frame/window_list.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/gl3d/crystal_3d_surface_display_window.h"
#include "ui/gl3d/crystal_3d_surface_widget.h"
#include "model/gl3d/crystal_density.h"
#include "model/gl3d/marching_cubes.h"
#include "ui/gl3d/image_3d_surface_display_window.h"
#include "ui/gl3d/image_3d_surface_widget.h"
#include "ui/gl3d/open_3d_windows.h"
#include "ui/gl3d/opengl_widget.h"
#include "model/image/image_3d.h"
#include "ui/image/image_window.h"
#include "model/nano/surface.h"
#include "movie_decoding.h"
#include "scripted_user_interaction.h"
#include "window_test_support.h"

namespace {

// A P1 crystal of atoms at cartesian positions (angstroms); its cell is their
// bounding box plus 2 angstroms on every side. All atoms get the radius.
std::unique_ptr<TCrystal> crystalOf(std::initializer_list<Vector3> positions, double radius, const char* name)
{
    loadCovalentRadii();
    auto* atoms = new AtomSite[positions.size()];
    int i = 0;
    for (const Vector3& p : positions) {
        atoms[i].atomicNumber = 29;
        atoms[i].x = p.x;
        atoms[i].y = p.y;
        atoms[i].z = p.z;
        ++i;
    }
    auto crystal = std::make_unique<TCrystal>(atoms, i);
    for (int k = 0; k < crystal->unitCellAtomCount; ++k)
        crystal->cellAtoms[k].radius = radius;
    std::strncpy(crystal->name, name, sizeof crystal->name - 1);
    return crystal;
}

class SurfaceWindowTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        QString why;
        if (!openGLAvailable(&why))
            GTEST_SKIP() << why.toStdString();
    }
    static void settle(QWidget* window)
    {
        window->resize(700, 500);
        QApplication::processEvents();
    }
};

TEST_F(DocumentWindowTest, DensityVolumeOfGaussianSpheresAroundTheBoundaryAtoms)
{
    // One 4 angstrom cubic cell, one atom at its centre, radius 1.2: d 2.4, R 5.
    auto crystal = crystalOf({{0, 0, 0}}, 1.2, "cube");
    crystal->buildBoundaryAtoms();
    ASSERT_EQ(crystal->boundaryAtomCount, 1);
    std::unique_ptr<TImage3D> volume = buildDensityVolume(*crystal);
    ASSERT_EQ(volume->nx, 28);
    ASSERT_EQ(volume->ny, 28);
    ASSERT_EQ(volume->nz, 28);
    const TArray3D& v = *volume->volume;
    EXPECT_FLOAT_EQ(*v.voxelAt(14, 14, 14), 1.0f);
    EXPECT_FLOAT_EQ(*v.voxelAt(18, 14, 14), std::exp(-4.0f / 5.76f)); // 2 angstroms away
    EXPECT_EQ(*v.voxelAt(19, 14, 14), 0.0f);                          // 2.5: beyond d
    EXPECT_FLOAT_EQ(*v.voxelAt(14, 16, 17), std::exp(-(1.0f + 2.25f) / 5.76f));

    // Two atoms a voxel apart from the middle add up there.
    auto pair = crystalOf({{0, 0, 0}, {1, 0, 0}}, 1.2, "pair");
    pair->buildBoundaryAtoms();
    std::unique_ptr<TImage3D> both = buildDensityVolume(*pair);
    ASSERT_EQ(both->nx, 30);
    EXPECT_FLOAT_EQ(*both->volume->voxelAt(15, 14, 14), 2.0f * std::exp(-0.25f / 5.76f));

    // The crystal window's volume of the same cell.
    std::unique_ptr<TImage3D> named = makeCrystalVolume(*crystal);
    EXPECT_EQ(named->nx, 28);
    EXPECT_EQ(named->title, QStringLiteral("Crystal Volume"));
    // Sampled at two voxels per angstrom, and so calibrated: its sections,
    // traces and 3-D display read in angstroms.
    EXPECT_EQ(named->unitCode, kUnitAngstrom);
    for (float size : named->voxelSize)
        EXPECT_FLOAT_EQ(size, 0.5f);
    EXPECT_EQ(std::memcmp(named->volume->data, v.data, v.floatCount() * sizeof(float)), 0);
    showCrystalVolume(*crystal);
    ASSERT_GT(gWindowList.count, 0);
    auto* shown = dynamic_cast<TImageWindow*>(gWindowList.at(0));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->image->width, 28);
}

// The crystal window's three commands: the surface voxels join its display
// list and show "Crystal Surface", the volume shows "Crystal Volume", and the
// iso-surface window opens with its first surface; a crystal that shows no
// atoms gets no surface.
TEST_F(SurfaceWindowTest, CrystalWindowSurfaceCommands)
{
    TCrystalWindow* window = openCrystalWindow(crystalOf({{0, 0, 0}}, 1.2, "cube").release());
    ASSERT_NE(window, nullptr);
    // The open windows of a class whose title ends in the text.
    auto windowsOf = [](const char* className, const QString& title) {
        std::vector<QWidget*> found;
        for (int i = 0; i < gWindowList.count; ++i) {
            QWidget* w = gWindowList.at(i);
            if (w->inherits(className) && w->windowTitle().endsWith(title))
                found.push_back(w);
        }
        return found;
    };

    // The section a volume window opens on shows some of the atoms, not the
    // empty margin around them.
    auto shownVoxels = [](QWidget* w) {
        const TImage* section = static_cast<TImageWindow*>(w)->image;
        int n = 0;
        for (int i = 0; i < section->width * section->height; ++i)
            n += section->data[i] != 0.0f;
        return n;
    };

    window->toggleShowCrystalSurface();
    const auto volumes = windowsOf("TImageWindow", QStringLiteral("Crystal Volume"));
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(static_cast<TImageWindow*>(volumes[0])->image->width, 28);
    EXPECT_GT(shownVoxels(volumes[0]), 20);

    window->doCommandCreateSurface();
    ASSERT_NE(window->displayList, nullptr);
    ASSERT_EQ(window->displayList->count, 1);
    auto* surface = dynamic_cast<TSurface*>(window->displayList->objectAtIndex(0));
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(surface->volume, nullptr);
    const auto surfaces = windowsOf("TImageWindow", QStringLiteral("Crystal Surface"));
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_GT(shownVoxels(surfaces[0]), 20);

    window->doCommandFindCrystalSurface();
    const auto surfaceWindows =
        windowsOf("TCrystal3DSurfaceDisplayWindow", QStringLiteral("cube: 3D Surface Thresholding Display"));
    ASSERT_EQ(surfaceWindows.size(), 1u);
    EXPECT_NE(static_cast<TCrystal3DSurfaceDisplayWindow*>(surfaceWindows[0])->surface()->view.surfaceList, -1);

    const int windows = gWindowList.count;
    window->crystal->displayCount = 0;
    window->doCommandCreateSurface();
    EXPECT_EQ(window->displayList->count, 1);
    EXPECT_EQ(gWindowList.count, windows);

    // A crystal 700 angstroms across: none of its volumes can be held. Each
    // command reports that once and opens nothing.
    TCrystalWindow* huge = openCrystalWindow(crystalOf({{0, 0, 0}, {700, 700, 700}}, 1.2, "huge").release());
    const int before = gWindowList.count;
    scriptedUi().clear();
    huge->toggleShowCrystalSurface();
    huge->doCommandCreateSurface();
    huge->doCommandFindCrystalSurface();
    EXPECT_EQ(gWindowList.count, before);
    EXPECT_EQ(huge->displayList, nullptr);
    const QStringList messages = scriptedUi().messages();
    ASSERT_EQ(messages.size(), 3);
    for (const QString& message : messages)
        EXPECT_TRUE(message.startsWith(QStringLiteral("There is not enough memory for a volume of ")))
            << message.toStdString();
}

// Show Crystal Surface and Create Surface where the machine has 20 GB free
// but the process has 1 MB left under a 2 GB address-space limit: their
// volumes are refused before they are allocated, each with one message
// naming it and what is left; nothing opens, the crystal window keeps its
// crystal and shows nothing new, and with the memory back the same command
// opens its volume.
TEST_F(DocumentWindowTest, CrystalVolumesBeyondTheMemoryLimitOpenNothing)
{
    TCrystalWindow* window = openCrystalWindow(crystalOf({{0, 0, 0}, {30, 30, 30}}, 1.2, "pair").release());
    ASSERT_NE(window, nullptr);
    const struct {
        const char* command;
        void (TCrystalWindow::*run)();
        QString message;
    } cases[] = {
        {"Show Crystal Surface", &TCrystalWindow::toggleShowCrystalSurface,
         "There is not enough memory for a volume of 88 x 88 x 88 voxels (2.6 MB); 1.0 MB can still be given."},
        {"Create Surface", &TCrystalWindow::doCommandCreateSurface,
         "There is not enough memory for a volume of 137 x 137 x 137 voxels (9.8 MB); 1.0 MB can still be given."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const int windows = gWindowList.count;
        scriptedUi().clear();
        {
            constexpr qint64 kGB = qint64(1) << 30;
            const ScopedMemoryFigures limited(MemoryFigures{20 * kGB, 2 * kGB, 2 * kGB - (qint64(1) << 20)});
            (window->*c.run)();
        }
        EXPECT_EQ(scriptedUi().messages().join('|').toStdString(), c.message.toStdString());
        EXPECT_EQ(gWindowList.count, windows);
        EXPECT_TRUE(gWindowList.contains(window));
        EXPECT_EQ(window->displayList, nullptr);
        EXPECT_EQ(window->crystal->basisAtomCount, 2);

        (window->*c.run)();
        EXPECT_EQ(gWindowList.count, windows + 1);
    }
}

TEST(MovieFrames, TurnThreeDegreesPerFrameAboutTheChosenAxis)
{
    struct Case {
        const char* button;
        int axis, frames;
        int frame, stepAxis;
    };
    const Case cases[] = {
        {"rotateX", 0, 120, 0, 0},      {"rotateY", 1, 120, 119, 1},    {"rotateZ", 2, 120, 120, 2},
        {"rotate111", 3, 120, 60, 3},   {"", 1, 120, 5, 1},             {"rotateXYZ", 4, 360, 0, 1},
        {"rotateXYZ", 4, 360, 119, 1},  {"rotateXYZ", 4, 360, 120, 0},  {"rotateXYZ", 4, 360, 240, 2},
        {"rotateXYZ", 4, 360, 359, 2},  {"rotateXYZ", 4, 360, 360, 4},
    };
    for (const Case& c : cases) {
        int axis = -1, frames = -1;
        movieChoice(QString::fromLatin1(c.button), axis, frames);
        EXPECT_EQ(axis, c.axis) << c.button;
        EXPECT_EQ(frames, c.frames) << c.button;
        const MovieFrameStep step = movieFrameStep(axis, frames, c.frame);
        EXPECT_EQ(step.axis, c.stepAxis) << c.button << " frame " << c.frame;
        EXPECT_FLOAT_EQ(step.angle, -3.0f);
    }
}

TEST_F(SurfaceWindowTest, CrystalWindowFormCommandsAndKeys)
{
    auto crystal = crystalOf({{0, 0, 0}}, 1.2, "cube");
    auto* window = new TCrystal3DSurfaceDisplayWindow(*crystal);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("cube: 3D Surface Thresholding Display"));
    EXPECT_EQ(window->densityVolume()->nx, 28);
    EXPECT_EQ(formChild<QSlider>(window, "isoSurfaceSlider")->value(), 25);
    EXPECT_EQ(formChild<QSlider>(window, "opacitySlider")->value(), 80);
    EXPECT_EQ(formChild<QLineEdit>(window, "samplingInterval")->text(), QStringLiteral("4"));
    const struct {
        const char* name;
        const char* text;
        bool on;
    } boxes[] = {{"showGrid", "Show  Axes", false}, {"showSurface", "Show Surface", true},
                 {"showCrystal", "Show  Crystal", false}};
    for (const auto& b : boxes) {
        EXPECT_EQ(formChild<QCheckBox>(window, b.name)->text(), QString::fromLatin1(b.text));
        EXPECT_EQ(formChild<QCheckBox>(window, b.name)->isChecked(), b.on) << b.name;
    }
    TCrystal3DSurfaceWidget* widget = window->surface();
    formChild<QCheckBox>(window, "showCrystal")->setChecked(true);
    EXPECT_TRUE(widget->showCrystal);
    window->toggleDrawCrystal();
    EXPECT_FALSE(formChild<QCheckBox>(window, "showCrystal")->isChecked());

    // Colour commands: codes, widget colours and buttons.
    auto* surfaceButton = formChild<TColorButton>(window, "color");
    auto* windowButton = formChild<TColorButton>(window, "windowColor");
    EXPECT_EQ(surfaceButton->buttonColor, QColor(Qt::red));
    EXPECT_EQ(windowButton->buttonColor, QColor(Qt::black));
    using Command = void (TCrystal3DSurfaceDisplayWindow::*)();
    const struct {
        Command command;
        bool background;
        int code;
        QColor colour;
    } colours[] = {
        {&TCrystal3DSurfaceDisplayWindow::doCommandWhiteBackground, true, 0, Qt::white},
        {&TCrystal3DSurfaceDisplayWindow::doCommandRedBackground, true, 2, Qt::red},
        {&TCrystal3DSurfaceDisplayWindow::doCommandBlueBackground, true, 4, Qt::blue},
        {&TCrystal3DSurfaceDisplayWindow::doCommandBlackBackground, true, 1, Qt::black},
        {&TCrystal3DSurfaceDisplayWindow::doCommandGreenSurfaced, false, 3, Qt::green},
        {&TCrystal3DSurfaceDisplayWindow::doCommandBlueSurface, false, 4, Qt::blue},
        {&TCrystal3DSurfaceDisplayWindow::doCommandCustomSurface, false, 5, Qt::blue}, // cancelled: colour kept
        {&TCrystal3DSurfaceDisplayWindow::doCommandRedSurface, false, 2, Qt::red},
    };
    for (const auto& c : colours) {
        (window->*c.command)();
        if (c.background) {
            EXPECT_EQ(window->backgroundCode, c.code);
            EXPECT_EQ(widget->view.backgroundColour, c.colour);
            EXPECT_EQ(windowButton->buttonColor, c.colour);
        } else {
            EXPECT_EQ(window->surfaceCode, c.code);
            EXPECT_EQ(widget->view.surfaceColour, c.colour);
            EXPECT_EQ(surfaceButton->buttonColor, c.colour);
        }
    }
    scriptedUi().queueAnswer(QColor(10, 20, 30));
    window->doCommandCustomBackground();
    EXPECT_EQ(window->backgroundCode, 5);
    EXPECT_EQ(widget->view.backgroundColour, QColor(10, 20, 30));

    // The context menu: switches checked by the state, codes checked, the
    // mesh item naming what it does next.
    window->doCommandCustomSurface(); // cancelled
    std::unique_ptr<QMenu> menu = window->buildContextMenu();
    QStringList texts;
    QAction* meshed = nullptr;
    for (QAction* a : menu->actions()) {
        texts << a->text();
        if (a->text() == QStringLiteral("Meshed Surface"))
            meshed = a;
        if (a->menu() && a->text() == QStringLiteral("Surface Color")) {
            for (QAction* choice : a->menu()->actions())
                EXPECT_EQ(choice->isChecked(), choice->text() == QStringLiteral("Custom..."));
        }
    }
    EXPECT_EQ(texts, (QStringList{"Show Surface", "Show Crystal", "Show Axes", "", "Opaque Surface",
                                  "Meshed Surface", "", "Surface Color", "Window Background Color"}));
    ASSERT_NE(meshed, nullptr);
    meshed->trigger();
    EXPECT_EQ(window->buildContextMenu()->actions().at(5)->text(), QStringLiteral("Filled Surface"));

    // Keys: surface scale by 0.1, atom scale by 0.02, Alt with Up and Down
    // switch the atom colours.
    const float surfaceScale = widget->surfaceScaleOffset, atomScale = widget->atomScale;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Left, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Up, {}},
                {Qt::Key_Up, Qt::AltModifier}};
    for (const auto& k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        QApplication::sendEvent(window, &press);
    }
    EXPECT_FLOAT_EQ(widget->surfaceScaleOffset, surfaceScale + 0.1f);
    EXPECT_NEAR(widget->atomScale, atomScale + 0.03f, 1e-6);
    EXPECT_FALSE(widget->useAtomColours);
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
    QApplication::sendEvent(window, &altDown);
    EXPECT_TRUE(widget->useAtomColours);

    // Copy: nothing on the object clipboard, the picture on the system one.
    settle(window);
    putObjectOnClipboard(new TObject);
    QApplication::clipboard()->clear();
    window->doCommandCopy();
    EXPECT_EQ(gObjectClipboard->objects->count, 0);
    EXPECT_EQ(QApplication::clipboard()->image().size(), window->surface()->size() * window->devicePixelRatio());
}

TEST_F(SurfaceWindowTest, CrystalWindowMovies)
{
    auto crystal = crystalOf({{0, 0, 0}}, 1.2, "movie");
    auto* window = new TCrystal3DSurfaceDisplayWindow(*crystal);
    // The window's size when one of its movies lost a picture's time stamp.
    window->resize(1001, 410);
    settle(window);
    window->generateIsoSurface();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("turn.mpg"));

    // A whole movie through the command: 121 frames, the axis back to 1.
    scriptedUi().queueAnswer(path);
    scriptedUi().queueDialog([](QDialog* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("rotateX"))->setChecked(true);
        dialog->accept();
    });
    window->doCommandCreateMovie();
    ASSERT_TRUE(window->isRecording());
    EXPECT_EQ(window->movieAxis, 0);
    // While recording: the command is disabled and ignored.
    window->on_actionCommandsMenuAboutToShow();
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("actionCreateMovie"))->isEnabled());
    const std::size_t calls = scriptedUi().calls.size();
    window->doCommandCreateMovie();
    window->startMovie(folder.filePath(QStringLiteral("second.mpg")));
    EXPECT_EQ(scriptedUi().calls.size(), calls);
    // A resize mid-movie changes no frame size.
    window->resize(640, 420);
    ASSERT_EQ(waitForFinish(*window->movieRecorder(), 120000), std::optional<bool>(true));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("second.mpg"))));
    EXPECT_EQ(window->movieAxis, 1);
    const DecodedMovie movie = decodeMovie(path);
    EXPECT_TRUE(movie.ok);
    EXPECT_EQ(movie.frames, 121);
    EXPECT_FALSE(movie.sizeChanged);
    EXPECT_EQ(movie.unstampedPackets, 0);
    EXPECT_EQ(movie.unstamped, 0);
    // 120 steps of 3 degrees after the unturned first frame: a whole turn.
    EXPECT_NEAR(std::fmod(window->surface()->axisAngle, 360.0f), 0.0f, 1e-3f);

    // A folder that does not exist: reported, no recording.
    scriptedUi().clear();
    window->startMovie(folder.filePath(QStringLiteral("missing/turn.mpg")));
    EXPECT_FALSE(window->isRecording());
    ASSERT_FALSE(scriptedUi().calls.empty());
    EXPECT_EQ(scriptedUi().calls.back().title, QStringLiteral("Video Export Failed"));

    // Closing mid-movie writes none: an older movie of the name stays.
    const QString cut = folder.filePath(QStringLiteral("cut.mpg"));
    const QByteArray older = writeTestMovie(cut, 12);
    scriptedUi().clear();
    window->startMovie(cut);
    ASSERT_TRUE(window->isRecording());
    QElapsedTimer clock;
    clock.start();
    while (window->movieRecorder()->framesWritten() < 3 && clock.elapsed() < 30000)
        QApplication::processEvents();
    delete window;
    expectMovieNotWritten(cut, older);
}

// A real volume (the squared distance from the centre) or a complex one.
std::unique_ptr<TImage3D> imageVolume(int n, bool complex, const char* title)
{
    auto volume = std::make_unique<TImage3D>(n, n, n, nullptr, complex ? kPixelComplexFloat : kPixelFloat, 90.0f,
                                             false);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float dx = x - n / 2.0f, dy = y - n / 2.0f, dz = z - n / 2.0f;
                float* v = volume->volume->voxelAt(x, y, z);
                v[0] = dx * dx + dy * dy + dz * dz;
                if (complex)
                    v[1] = dx - dy;
            }
    volume->title = QString::fromLatin1(title);
    return volume;
}

TEST_F(SurfaceWindowTest, ImageWindowFormAndReadouts)
{
    auto real = imageVolume(16, false, "ball");
    auto* window = new TImage3DSurfaceDisplayWindow(*real);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ball: 3D Surface Thresholding Display"));
    EXPECT_FALSE(formChild<QComboBox>(window, "complexDisplayMode")->isEnabled());
    EXPECT_FALSE(formChild<QLabel>(window, "complexDisplayModeLabel")->isEnabled());
    EXPECT_EQ(formChild<QSlider>(window, "isoSurfaceSlider")->value(), 25);
    EXPECT_EQ(formChild<QSlider>(window, "opacitySlider")->value(), 50);
    EXPECT_FALSE(formChild<QCheckBox>(window, "showGrid")->isChecked());
    EXPECT_EQ(formChild<QLabel>(window, "minValue")->text(), QStringLiteral("0"));
    EXPECT_EQ(formChild<QLabel>(window, "maxValue")->text(), QStringLiteral("192"));
    // The level of the slider's 25 %, the level the first surface is built at.
    EXPECT_EQ(formChild<QLineEdit>(window, "isoSurfaceValue")->text(), QStringLiteral("48"));

    // Opacity below 100 blends, 100 does not.
    TImage3DSurfaceWidget* widget = window->surface();
    for (int percent : {40, 100, 99}) {
        formChild<QSlider>(window, "opacitySlider")->setValue(percent);
        EXPECT_EQ(widget->view.blendingMode, percent < 100 ? 1 : 2) << percent;
    }
    formChild<QCheckBox>(window, "showGrid")->setChecked(true);
    EXPECT_EQ(widget->showAxes, 1.0f);

    // Save Screen proposes the title as a file at the root.
    scriptedUi().clear();
    static_cast<TWindow*>(window)->doCommandSaveScreen();
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].kind, QStringLiteral("save"));
    EXPECT_EQ(scriptedUi().calls[0].title, QStringLiteral("Save Screen As"));

    // A complex volume: modulus first; phase rewrites the read-outs and
    // rebuilds nothing.
    auto complex = imageVolume(16, true, "waves");
    auto* second = new TImage3DSurfaceDisplayWindow(*complex);
    auto* mode = formChild<QComboBox>(second, "complexDisplayMode");
    EXPECT_TRUE(mode->isEnabled());
    EXPECT_EQ(mode->currentText(), QStringLiteral("Modulus"));
    settle(second);
    second->generateIsoSurface();
    const int list = second->surface()->view.surfaceList;
    ASSERT_NE(list, -1);
    EXPECT_EQ(formChild<QLabel>(second, "minValue")->text(), QStringLiteral("0"));
    mode->setCurrentIndex(1);
    EXPECT_EQ(second->surface()->view.surfaceList, list);
    // (squared distance, dx - dy) has phases from -pi/4 to pi/4.
    EXPECT_EQ(formChild<QLabel>(second, "minValue")->text(), QStringLiteral("-0.785398"));
    EXPECT_EQ(formChild<QLabel>(second, "maxValue")->text(), QStringLiteral("0.785398"));
}

// A reconstructed particle: a Gaussian blob of density 1 (sigma 0.15 of the
// box) at the centre of an n-cube, over background noise of 0.02.
std::unique_ptr<TImage3D> noisyParticle(int n)
{
    auto volume = std::make_unique<TImage3D>(n, n, n, nullptr, kPixelFloat, 90.0f, false);
    std::mt19937 random(103);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double dx = double(x) / n - 0.5, dy = double(y) / n - 0.5, dz = double(z) / n - 0.5;
                const double r2 = dx * dx + dy * dy + dz * dz;
                volume->volume->voxelAt(x, y, z)[0] = float(std::exp(-r2 / (2 * 0.15 * 0.15))) + noise(random);
            }
    volume->title = QStringLiteral("particle");
    return volume;
}

// The level field is a read-out of the slider: it cannot be typed into, it
// shows the level of the slider's position from the start, a step to the
// right raises it, and the surface built lies at the level shown.
TEST_F(SurfaceWindowTest, ImageWindowLevelIsWhereTheSliderIs)
{
    auto particle = noisyParticle(40);
    TImage3DSurfaceDisplayWindow* window = openImageIsoSurfaceWindow(*particle);
    ASSERT_NE(window, nullptr);
    TImage3DSurfaceWidget* widget = window->surface();
    auto* slider = formChild<QSlider>(window, "isoSurfaceSlider");
    auto* field = formChild<QLineEdit>(window, "isoSurfaceValue");
    ASSERT_TRUE(slider && field);
    EXPECT_TRUE(field->isReadOnly());
    const QString opening = field->text();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
    QApplication::sendEvent(field, &typed);
    EXPECT_EQ(field->text(), opening);

    auto shown = [&] { return field->text().toDouble(); };
    auto levelOfSlider = [&] { return widget->view.valueAtPercent(slider->value()); };
    EXPECT_EQ(widget->view.isoPercent, slider->value());
    EXPECT_NEAR(shown(), levelOfSlider(), 1e-5);
    const double before = shown();
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(widget->view.isoPercent, slider->value());
    EXPECT_GT(shown(), before);
    EXPECT_NEAR(shown(), levelOfSlider(), 1e-5);

    // Built at two levels, the surface's mean radius is where the Gaussian
    // reaches the level shown (within a cell of the 40-cell grid).
    formChild<QLineEdit>(window, "samplingInterval")->setText(QStringLiteral("1"));
    for (int percent : {25, 55}) {
        SCOPED_TRACE(percent);
        slider->setValue(percent);
        window->generateIsoSurface();
        ASSERT_NE(widget->view.surfaceList, -1);
        SurfaceRecorder mesh;
        widget->view.buildInto(mesh);
        ASSERT_GT(mesh.vertices.size(), 300u);
        double centre[3] = {0, 0, 0};
        for (const SurfaceVertex& v : mesh.vertices)
            for (int a = 0; a < 3; ++a)
                centre[a] += v.point[a] / double(mesh.vertices.size());
        double radius = 0.0;
        for (const SurfaceVertex& v : mesh.vertices)
            radius += std::hypot(v.point[0] - centre[0], v.point[1] - centre[1], v.point[2] - centre[2]) /
                      double(mesh.vertices.size());
        const double level = shown();
        ASSERT_GT(level, 0.0);
        ASSERT_LT(level, 1.0);
        EXPECT_NEAR(radius, 0.15 * std::sqrt(2.0 * std::log(1.0 / level)), 1.0 / 40);
    }
}

// A sampling step that samples no cell of the volume is refused when the
// surface is generated: a message names the field, which shows the step in
// use again, and the surface on screen stays.
TEST_F(SurfaceWindowTest, ImageWindowRefusesASamplingStepThatSamplesNothing)
{
    auto particle = noisyParticle(16);
    TImage3DSurfaceDisplayWindow* window = openImageIsoSurfaceWindow(*particle);
    ASSERT_NE(window, nullptr);
    settle(window);
    TImage3DSurfaceWidget* widget = window->surface();
    auto* step = formChild<QLineEdit>(window, "samplingInterval");
    const int list = widget->view.surfaceList;
    ASSERT_NE(list, -1);
    const QImage shown = widget->grabFramebuffer();
    const QRgb background = widget->view.backgroundColour.rgb();
    ASSERT_NE(shown.pixel(shown.width() / 2, shown.height() / 2), background);
    for (const char* typed : {"", "abc", "0", "-3", "2.5", "17", "1e38", "nan"}) {
        SCOPED_TRACE(typed);
        scriptedUi().clear();
        step->setText(QString::fromLatin1(typed));
        window->generateIsoSurface();
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{"\"Volume Sampling Step\" must be a whole number from 1 to 16."});
        EXPECT_EQ(step->text(), QStringLiteral("4"));
        EXPECT_EQ(widget->view.surfaceList, list);
        EXPECT_EQ(widget->view.samplingStep, 4);
        const QImage frame = widget->grabFramebuffer();
        EXPECT_NE(frame.pixel(frame.width() / 2, frame.height() / 2), background);
    }
    scriptedUi().clear();
    step->setText(QStringLiteral("16"));
    window->generateIsoSurface();
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_EQ(widget->view.samplingStep, 16);

    // A volume smaller than the usual step opens sampled voxel by voxel.
    auto small = imageVolume(3, false, "small");
    TImage3DSurfaceDisplayWindow* smallWindow = openImageIsoSurfaceWindow(*small);
    ASSERT_NE(smallWindow, nullptr);
    EXPECT_EQ(formChild<QLineEdit>(smallWindow, "samplingInterval")->text(), QStringLiteral("1"));
    EXPECT_EQ(smallWindow->surface()->view.samplingStep, 1);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

// Opened by their commands, both windows show their first surface (built
// at 25 %): the centre pixel differs from the background.
TEST_F(SurfaceWindowTest, BothWindowsDrawTheirFirstSurface)
{
    auto crystal = crystalOf({{0, 0, 0}}, 1.2, "smoke");
    auto real = imageVolume(24, false, "smoke");
    TCrystal3DSurfaceDisplayWindow* crystalWindow = openCrystalIsoSurfaceWindow(*crystal);
    TImage3DSurfaceDisplayWindow* imageWindow = openImageIsoSurfaceWindow(*real);
    ASSERT_NE(crystalWindow, nullptr);
    ASSERT_NE(imageWindow, nullptr);
    for (TIsoSurfaceWidget* widget : {static_cast<TIsoSurfaceWidget*>(crystalWindow->surface()),
                                      static_cast<TIsoSurfaceWidget*>(imageWindow->surface())}) {
        EXPECT_NE(widget->view.surfaceList, -1);
        EXPECT_EQ(widget->view.isoPercent, 25);
        // The read-out shows the level the surface was built at.
        auto* field = formChild<QLineEdit>(widget->window, "isoSurfaceValue");
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isReadOnly());
        const double level = widget->view.valueAtPercent(25);
        EXPECT_NEAR(field->text().toDouble(), level, 1e-5 * std::max(1.0, std::fabs(level)));
        const QImage frame = widget->grabFramebuffer();
        EXPECT_NE(frame.pixel(frame.width() / 2, frame.height() / 2), widget->view.backgroundColour.rgb());
    }
}

} // namespace
