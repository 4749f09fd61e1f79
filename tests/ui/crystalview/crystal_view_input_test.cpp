// Input of a crystal view: the drawing area's mouse tools (zoom, 3-D
// selections, the pointer's cascade, the plane tool, the colour picker,
// animation) and the window's own handlers (zoom, wheel, keys); movies.

#include <gtest/gtest.h>

#include <QLabel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "ui/frame/small_widgets.h"
#include "model/annotations/3d_selection.h"
#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "model/movie/video_encoder.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/crystalview/crystal_window.h"
#include "movie_decoding.h"
#include "model/nano/plane.h"
#include "crystal_window_test.h"
#include "scripted_user_interaction.h"
#include "../../model/crystal/test_crystal_builder.h"

namespace {

// Opens a window on a small crystal and feeds it events. The pointers stay null until open() runs,
// so each test calls it first. Events go out through sendEvent, which runs the handler before it
// returns, so a test can check the result on the next line; movies need the event loop as well.
class CrystalViewInput : public CrystalWindowTest
{
protected:
    // A P1 cubic cell of 10 angstrom seen along [001], shown in a window.
    void open(const std::vector<CrystalTestSite>& sites)
    {
        // Each site is an atomic number and a fractional position: {29, 0.5, 0.5, 0.5} is copper
        // in the middle of the cell, 5 angstrom along each axis.
        crystal = newCubicP1Crystal(10.0, sites);
        window = new TCrystalWindow(crystal, QString());
        window->resize(700, 600);
        window->show();
        // Lets the pending show and resize events reach the window, so that the area is laid out
        // before clicks are aimed at screen positions.
        QApplication::processEvents();
        area = window->crystalArea;
        ASSERT_NE(area, nullptr);
    }

    void send(QWidget* to, QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Qt reports the buttons still down after the event, so a release of the only button
        // carries none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton, held, mods);
        QCoreApplication::sendEvent(to, &event);
    }
    void click(const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(area, QEvent::MouseButtonPress, at, mods);
        send(area, QEvent::MouseButtonRelease, at, mods);
    }
    void drag(const QPoint& from, const QPoint& to)
    {
        send(area, QEvent::MouseButtonPress, from);
        send(area, QEvent::MouseMove, to);
        send(area, QEvent::MouseButtonRelease, to);
    }
    void key(QWidget* to, int code, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, code, mods);
        QCoreApplication::sendEvent(to, &event);
    }
    QPoint atomPoint(int index) const
    {
        return QPoint(int(crystal->displayAtoms[index].screenX), int(crystal->displayAtoms[index].screenY));
    }
    // Finds a display atom by its fractional x and y, so tests need not rely on the order of the
    // display list. The depth is ignored: the sites of a test must differ in x or y, else the
    // first match wins. Gives -1 when nothing lies within 1e-6.
    int indexAt(double x, double y) const
    {
        for (int i = 0; i < crystal->displayCount; ++i) {
            const AtomSite& a = crystal->displayAtoms[i].atom;
            if (std::fabs(a.x - x) < 1e-6 && std::fabs(a.y - y) < 1e-6)
                return i;
        }
        return -1;
    }

    TCrystal* crystal = nullptr;
    TCrystalWindow* window = nullptr;
    TCrystalDrawingArea* area = nullptr;
};

} // namespace

TEST_F(CrystalViewInput, ZoomToolAndWheelInTheAreaAndTheWindow)
{
    open({{29, 0.5, 0.5, 0.5}});
    setCurrentTool(kZoomTool);
    // Shift changes the plain step of 1.1 to 2, and Alt inverts either one. Each factor is
    // measured against the value just before the click, since the zoom carries over from case to
    // case.
    const struct {
        Qt::KeyboardModifiers mods;
        double factor;
    } cases[] = {{Qt::NoModifier, 1.1},
                 {Qt::ShiftModifier, 2.0},
                 {Qt::AltModifier, 1.0 / 1.1},
                 {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
    for (const auto& c : cases) {
        const float zoom = crystal->zoom;
        const double areaScale = area->scale;
        click(QPoint(50, 50), c.mods);
        EXPECT_NEAR(crystal->zoom / zoom, c.factor, 1e-5) << "area " << c.factor;
        EXPECT_NEAR(area->scale / areaScale, c.factor, 1e-9);

        const float before = crystal->zoom;
        const double windowScale = window->scale;
        send(window, QEvent::MouseButtonPress, QPoint(60, 80), c.mods);
        send(window, QEvent::MouseButtonRelease, QPoint(60, 80), c.mods);
        EXPECT_NEAR(crystal->zoom / before, c.factor, 1e-5) << "window " << c.factor;
        EXPECT_NEAR(window->scale / windowScale, c.factor, 1e-9);
    }
    for (int delta : {120, 5}) {
        const float before = crystal->zoom;
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
        EXPECT_NEAR(crystal->zoom / before, delta == 120 ? std::pow(1.2, 0.5) : 1.0, 1e-5) << delta;
    }
}

TEST_F(CrystalViewInput, SelectionToolsMakeFinishAndDropSelections)
{
    open({{29, 0.5, 0.5, 0.5}});
    // A drag that ends where it began leaves nothing, and the pointer.
    setCurrentTool(kSelection3DRectTool);
    drag(QPoint(100, 100), QPoint(100, 100));
    EXPECT_EQ(area->selection3D, nullptr);
    EXPECT_EQ(currentTool(), kPointerTool);

    setCurrentTool(kSelection3DRectTool);
    drag(QPoint(100, 100), QPoint(260, 220));
    ASSERT_NE(area->selection3D, nullptr);
    EXPECT_TRUE(area->selection3D->completed);
    EXPECT_TRUE(area->selection3D->isSelected());
    EXPECT_EQ(currentTool(), kPointerTool);

    // A click elsewhere deselects it; a click on a handle selects it again.
    const Vector3 corner = area->selection3D->screenVolume->pointAt(0);
    // The finished box runs from (100, 100) to (260, 220), so (600, 30) misses it. The pointer
    // tool is back by now, so the click starts no new selection.
    click(QPoint(600, 30));
    EXPECT_FALSE(area->selection3D->isSelected());
    click(QPoint(int(corner.x), int(corner.y)));
    EXPECT_TRUE(area->selection3D->isSelected());

    // A prism of four clicks, closed by a double click.
    setCurrentTool(kSelection3DPolygonTool);
    const QPoint corners[4] = {{100, 100}, {250, 110}, {240, 260}, {120, 240}};
    for (const QPoint& p : corners)
        click(p);
    ASSERT_NE(area->selection3D, nullptr);
    EXPECT_EQ(area->selection3D->typeTag(), kObjectKind3DPolygonSelection);
    EXPECT_FALSE(area->selection3D->completed);
    send(area, QEvent::MouseButtonDblClick, QPoint(120, 240));
    send(area, QEvent::MouseButtonRelease, QPoint(120, 240));
    EXPECT_TRUE(area->selection3D->completed);
    EXPECT_EQ(currentTool(), kPointerTool);

    // The release after a double click does nothing: a box still being
    // drawn stays unfinished.
    setCurrentTool(kSelection3DRectTool);
    send(area, QEvent::MouseButtonPress, QPoint(400, 100));
    send(area, QEvent::MouseMove, QPoint(500, 200));
    send(area, QEvent::MouseButtonDblClick, QPoint(500, 200));
    // The same release in drag() completes a box. Here the double click before it takes that
    // effect away, so the tool does not return to the pointer either.
    send(area, QEvent::MouseButtonRelease, QPoint(500, 200));
    ASSERT_NE(area->selection3D, nullptr);
    EXPECT_FALSE(area->selection3D->completed);
    EXPECT_EQ(currentTool(), kSelection3DRectTool);
}

TEST_F(CrystalViewInput, PointerPicksWhatLiesBeneath)
{
    open({{29, 0.5, 0.5, 0.5}});
    setCurrentTool(kPointerTool);
    auto* shape = new TObject;
    shape->bounds = QRect(10, 10, 40, 40);
    area->addObject(shape);
    area->deselectAllObjects();
    auto* note = new TObject;
    crystal->addAnnotation(note);
    note->bounds = QRect(100, 10, 40, 40);

    // (20, 20) falls inside the area's object, (110, 20) inside the crystal's annotation; each
    // later click must drop the earlier selection, wherever that object is held.
    click(QPoint(20, 20));
    EXPECT_TRUE(shape->isSelected());
    EXPECT_EQ(area->currentObject, shape);
    click(QPoint(110, 20));
    EXPECT_FALSE(shape->isSelected());
    EXPECT_TRUE(note->isSelected());
    click(atomPoint(0));
    EXPECT_FALSE(note->isSelected());
    // A length, with its unit.
    EXPECT_TRUE(statusInfoLabel(window)->text().startsWith(
        QStringLiteral("Info: Atom: Cu\t x = 5.00 \u00c5, y = 5.00 \u00c5, z = 5.00 \u00c5")))
        << statusInfoLabel(window)->text().toStdString();
}

TEST_F(CrystalViewInput, PlaneToolFinishesOnTheFirstAtomOrAnAltClick)
{
    open({{29, 0.2, 0.2, 0.5}, {29, 0.8, 0.2, 0.5}, {29, 0.8, 0.8, 0.5}, {29, 0.2, 0.8, 0.5}});
    setCurrentTool(kPlaneTool);
    const int a = indexAt(0.2, 0.2), b = indexAt(0.8, 0.2), c = indexAt(0.8, 0.8), d = indexAt(0.2, 0.8);
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0 && d >= 0);

    // The first atom clicked opens the plane and becomes selected; a second click on it finishes
    // the plane without adding a corner, hence the count of one.
    click(atomPoint(a));
    // Kept in a local because the window drops its pointer once the plane is finished, while the
    // plane itself lives on and is checked below.
    TCrystalSurfacePlane* plane = window->planeInProgress;
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(crystal->displayAtoms[a].state, kAtomSelected);
    click(atomPoint(a));
    EXPECT_EQ(window->planeInProgress, nullptr);
    EXPECT_TRUE(plane->completed);
    EXPECT_TRUE(plane->isSelected());
    EXPECT_EQ(plane->cornerCount(), 1);
    EXPECT_EQ(currentTool(), kPointerTool);

    setCurrentTool(kPlaneTool);
    click(QPoint(2, 2)); // no atom: nothing
    EXPECT_EQ(window->planeInProgress, nullptr);
    for (int i : {a, b, c})
        click(atomPoint(i));
    plane = window->planeInProgress;
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->cornerCount(), 3);
    // An Alt click adds the atom and finishes at once: three corners become four, with no return
    // to the first atom.
    click(atomPoint(d), Qt::AltModifier);
    EXPECT_EQ(window->planeInProgress, nullptr);
    EXPECT_EQ(plane->cornerCount(), 4);
    EXPECT_TRUE(plane->completed);
}

TEST_F(CrystalViewInput, ColourPickerAndAnimateTool)
{
    open({{26, 0.2, 0.2, 0.5}, {8, 0.8, 0.2, 0.5}, {8, 0.8, 0.8, 0.5}, {8, 0.2, 0.8, 0.5}});
    const int iron = indexAt(0.2, 0.2), o1 = indexAt(0.8, 0.2), o2 = indexAt(0.8, 0.8), o3 = indexAt(0.2, 0.8);
    ASSERT_TRUE(iron >= 0 && o1 >= 0 && o2 >= 0 && o3 >= 0);
    crystal->displayAtoms[iron].setColor(kRedColor);
    setCurrentTool(kPickerTool);

    // Alt takes up the colour without painting; a plain click then paints the atom under it and
    // leaves the other oxygen as it was.
    click(atomPoint(iron), Qt::AltModifier);
    ASSERT_NE(gPickerColor, nullptr);
    EXPECT_EQ(*gPickerColor, kRedColor);
    EXPECT_NE(crystal->displayAtoms[o1].atom.color, kRedColor);
    click(atomPoint(o1));
    EXPECT_EQ(crystal->displayAtoms[o1].atom.color, kRedColor);
    EXPECT_NE(crystal->displayAtoms[o2].atom.color, kRedColor);
    crystal->displayAtoms[o3].atom.opacity = 10.0f; // dimmed: not fully shown
    click(atomPoint(o2), Qt::ShiftModifier);
    EXPECT_EQ(crystal->displayAtoms[o2].atom.color, kRedColor);
    int basisRed = 0;
    // Counts in the basis rather than the display list, so the colour must have reached the
    // crystal's own atoms. The test on element 8 keeps the iron atom out of the sum.
    for (int i = 0; i < crystal->basisAtomCount; ++i)
        basisRed += crystal->basisAtoms[i].atomicNumber == 8 && crystal->basisAtoms[i].color == kRedColor;
    EXPECT_EQ(basisRed, 2); // o1 and o2, not the dimmed o3

    setCurrentTool(kAnimateTool);
    const struct {
        Qt::KeyboardModifiers mods;
        int axis;
    } cases[] = {{Qt::AltModifier, 0}, {Qt::ShiftModifier, 2}, {Qt::NoModifier, 1}};
    for (const auto& c : cases) {
        // The modifier at the starting click chooses the axis: Alt 0, Shift 2, none 1. The next
        // plain click stops the animation and leaves no timer behind.
        click(QPoint(5, 5), c.mods);
        EXPECT_TRUE(window->animating);
        EXPECT_EQ(window->rotationAxis, c.axis);
        click(QPoint(5, 5));
        EXPECT_FALSE(window->animating);
        EXPECT_EQ(window->timer, nullptr);
    }
    click(QPoint(5, 5));
    const Matrix4 before = crystal->orientationMatrix;
    // Called directly to take one step without waiting for the timer. The plain click chose axis
    // 1, and a turn about it changes element [0][0]; the last click stops the animation again.
    window->animate();
    EXPECT_NE(crystal->orientationMatrix[0][0], before[0][0]);
    click(QPoint(5, 5));
}

TEST_F(CrystalViewInput, WindowKeysMoveTheLightTurnTheCrystalOrMoveObjects)
{
    open({{29, 0.5, 0.5, 0.5}});
    const float y = window->lightPosition[1], x = window->lightPosition[0];
    // With Alt and Shift held the arrows move the light by 0.1 per press: Up raises the second
    // coordinate, Left lowers the first.
    key(window, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    key(window, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_NEAR(window->lightPosition[1], y + 0.1f, 1e-6);
    EXPECT_NEAR(window->lightPosition[0], x - 0.1f, 1e-6);

    const Matrix4 before = crystal->orientationMatrix;
    // Nothing is selected yet, so the arrow turns the crystal. Once an object in the window is
    // selected, the same key moves that object by one pixel, from 10 to 11, and leaves the
    // orientation alone.
    key(window, Qt::Key_Right);
    EXPECT_NE(crystal->orientationMatrix[0][0], before[0][0]);

    auto* object = new TObject;
    object->bounds = QRect(10, 10, 20, 20);
    window->addObject(object);
    object->setSelected(true);
    const Matrix4 turned = crystal->orientationMatrix;
    key(window, Qt::Key_Right);
    EXPECT_EQ(object->bounds.left(), 11);
    EXPECT_EQ(crystal->orientationMatrix[0][0], turned[0][0]);

    EXPECT_FALSE(window->isAltDown());
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(area, &alt);
    EXPECT_TRUE(window->isAltDown()); // the area's flag in 2-D
}

TEST_F(CrystalViewInput, MovieHoldsOneFrameMoreThanTheTurnWithoutTheZoneLabel)
{
    open({{29, 0.5, 0.5, 0.5}});
    crystal->basisAtoms[0].color = kRedColor;
    // The larger radius helps the atom cover the picture's centre, where the decoded frames are
    // sampled.
    crystal->radiusScale = 2.0f;
    crystal->refreshAtomProperties();
    crystal->drawZoneAxis = true;
    crystal->drawUnitCellOutline = false; // seen along [111] a cell corner lies over the centre
    QTemporaryDir folder;
    const QString path = folder.filePath("turn.mpg");
    window->rotationAxis = 3;
    window->movieFrameCount = 120;
    bool labelWhileRecording = false;
    int frames = 0;
    ASSERT_TRUE(window->startMovie(path));
    EXPECT_TRUE(window->recording);
    ASSERT_NE(window->movieRecorder, nullptr);
    // startMovie returns while recording goes on, driven by the event loop. Connecting before the
    // loop below runs makes sure the finish is not missed; the frame count is taken at that
    // moment.
    QObject::connect(window->movieRecorder, &MovieRecorder::finished, [&] { frames = window->movieFrame; });
    // Input is ignored meanwhile.
    setCurrentTool(kZoomTool);
    const float zoom = crystal->zoom;
    click(QPoint(50, 50));
    EXPECT_EQ(crystal->zoom, zoom);
    while (window->recording) {
        labelWhileRecording |= crystal->drawZoneAxis;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(labelWhileRecording);
    EXPECT_TRUE(crystal->drawZoneAxis);
    EXPECT_EQ(frames, 121);
    EXPECT_EQ(window->rotationAxis, 1);

    const DecodedMovie movie = decodeMovie(path);
    ASSERT_TRUE(movie.ok);
    EXPECT_EQ(movie.frames, 121);
    // The atom at the centre stays red in every frame: V (the red
    // difference) high, U (the blue one) low.
    ASSERT_EQ(movie.centres.size(), 121u);
    // 128 is neutral for both colour differences, so a V above 160 stands for clear red and a U
    // below 128 for the lack of blue.
    for (const YuvSample& c : movie.centres) {
        EXPECT_GT(c.v, 160);
        EXPECT_LT(c.u, 128);
    }
}

TEST_F(CrystalViewInput, MovieEndsWhereTheViewStarted)
{
    open({{29, 0.5, 0.5, 0.5}});
    // Moves away from the view the crystal opens with, so returning to that one would not pass for
    // a restored start.
    crystal->rotateAboutCoordinateAxis(20.0, 0); // a view of the user's own
    crystal->rotateAboutCoordinateAxis(-7.0, 1);
    const Matrix4 start = crystal->orientationMatrix;
    const float startX = crystal->rotationAngleX, startY = crystal->rotationAngleY;
    QTemporaryDir folder;
    // Five frames of a quarter turn: a movie of one step more than a turn.
    for (int axis : {0, 1, 2, 3}) {
        SCOPED_TRACE(axis);
        // Set again in each round, because a finished movie does not keep the axis it was given.
        window->rotationAxis = axis;
        window->movieFrameCount = 4;
        ASSERT_TRUE(window->startMovie(folder.filePath(QStringLiteral("turn%1.mpg").arg(axis))));
        QElapsedTimer clock;
        clock.start();
        // A recording that never ends fails the check below after 20 seconds instead of hanging
        // the test.
        while (window->recording && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(window->recording);
        EXPECT_EQ(window->movieFrame, 5);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(crystal->orientationMatrix[i][j], start[i][j]) << i << "," << j;
        // Compared for exact equality, as the matrix is: even the small rounding error of four
        // added turns could fail here.
        EXPECT_EQ(crystal->rotationAngleX, startX);
        EXPECT_EQ(crystal->rotationAngleY, startY);
    }
}

TEST_F(CrystalViewInput, ClosingWhileRecordingWritesNoMovie)
{
    open({{29, 0.5, 0.5, 0.5}});
    QTemporaryDir folder;
    const QString path = folder.filePath("cut.mpg");
    window->rotationAxis = 4;
    // Long enough that the movie should still be running when the window is closed: the loop below
    // leaves at the fifth frame or after 20 rounds.
    window->movieFrameCount = 360;
    crystal->modified = false;
    crystal->drawZoneAxis = true;
    ASSERT_TRUE(window->startMovie(path));
    for (int i = 0; i < 20 && window->movieFrame < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(window->recording);
    // Closing has to end the recording and restore the zone label as a completed movie does, but
    // the target file must not be written.
    window->close();
    EXPECT_FALSE(window->recording);
    EXPECT_TRUE(crystal->drawZoneAxis);
    expectMovieNotWritten(path, QByteArray());
}
