// The diffraction window and the pattern's interaction: tools, wheel,
// picking, dragging, line selection, reports, Edit menu, copy, paste and
// duplicate, background images, Save Screen As, and a close during a
// computation. Offscreen, the user-interaction layer scripted.

#include <gtest/gtest.h>

#include <QLabel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "ui/frame/small_widgets.h"
#include "ui/frame/app_state.h"
#include "ui/frame/object_clipboard.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include <QToolButton>
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/diffraction/diffraction_window.h"
#include "diffraction_test_support.h"
#include "model/image/image.h"
#include "model/nano/geometry3d.h"
#include "scripted_user_interaction.h"
#include "document_window_test.h"

namespace {

// Drives a diffraction window offscreen with synthetic mouse, wheel and key events and checks the
// information line, the lattice's state and the rendered pictures. open() builds a lattice on a
// crystal, hands it to a new window, stores both in the members the helpers use, and paints. That
// paint matters, because spot() and the picking checks read the screen positions the lattice keeps
// on its reflections. send(), click() and wheel() then deliver events synchronously, so a test can
// check info() or the lattice on the next line. Tests that need other lattice settings before the
// window exists fill the two members themselves.
class DiffractionWindowTest : public DocumentWindowTest
{
protected:
    // A Cu pattern of the kind (SAD along [0 0 1]) in a new window, painted once.
    TDiffractionWindow* open(DiffractionPatternKind kind = kSADPattern)
    {
        return open(makeCopper(), kind, Vector4(0, 0, 1));
    }
    // The pattern of the crystal (taken) along the zone axis.
    TDiffractionWindow* open(TCrystal* crystal, DiffractionPatternKind kind, const Vector4& zone)
    {
        auto* pattern = new TRecipLattice(crystal, kind, true);
        // A ring pattern is left without a zone axis, so the zone argument has no effect for that
        // kind.
        if (kind != kRingPattern)
            pattern->setZoneAxis(zone);
        window = new TDiffractionWindow(pattern, nullptr);
        window->setWindowTitle(QString::fromLatin1(pattern->name));
        lattice = pattern;
        paint();
        return window;
    }
    // Renders the whole window into a throwaway image. Only the side effects count: drawing brings
    // the lattice's screen positions and scale up to date. Call it again after a change that moves
    // spots and before the next spot().
    void paint()
    {
        QImage image(window->size(), QImage::Format_ARGB32);
        window->render(&image);
    }
    QString info() const { return statusInfoLabel(window)->text(); }

    // Sends straight to the window, without hit testing of child widgets, so the point is in
    // window coordinates, the same ones that centreX and centreY use.
    void send(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt's buttons() gives the state after the event, so a release must no longer list the
        // left button as held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), window->mapToGlobal(QPointF(at)), Qt::LeftButton, held, modifiers);
        QApplication::sendEvent(window, &e);
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, at, modifiers);
        send(QEvent::MouseButtonRelease, at, modifiers);
    }
    // Returns whether the target took the wheel event, which tells a turn below the threshold from
    // one that was handled.
    bool wheel(QWidget* target, int delta)
    {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // Events start out accepted, so without this the result would be true even when no handler
        // touched the event.
        e.setAccepted(false);
        QApplication::sendEvent(target, &e);
        return e.isAccepted();
    }
    // Screen position of a reflection as of the last paint. The reflection must be present in the
    // lattice, since the pointer is used unchecked.
    QPoint spot(int h, int k, int l) const
    {
        const Reflection* r = lattice->reflectionAt(h, k, l);
        return QPoint(r->x, r->y);
    }

    TDiffractionWindow* window = nullptr;
    TRecipLattice* lattice = nullptr;
};

TEST_F(DiffractionWindowTest, NewWindow)
{
    open();
    EXPECT_EQ(window->size(), QSize(750, 620));
    EXPECT_EQ(window->kind, kDiffractionWindowKind);
    EXPECT_EQ(lattice->window, window);
    // The pattern centre is half the full window size, 750 / 2 = 375 and 620 / 2 = 310, not half
    // the central widget's.
    EXPECT_EQ(lattice->centreX, 375);
    EXPECT_EQ(lattice->centreY, 310);
    EXPECT_EQ(info(), "Info:");
    window->showInfo("text");
    EXPECT_EQ(info(), "Info: text");
    window->enableTools();
    for (int tool : {kPointerTool, kZoomTool, kRotateTool, kHandTool})
        EXPECT_TRUE(palette->buttonForTool(tool)->isEnabled()) << tool;
    EXPECT_FALSE(palette->buttonForTool(kRulerTool)->isEnabled());
}

TEST_F(DiffractionWindowTest, WheelAndZoomToolScaleTheCameraLength)
{
    open();
    // A delta of 5 is too small to count: the event stays unaccepted and the camera length keeps
    // its initial 150.
    EXPECT_FALSE(wheel(window, 5));
    EXPECT_FLOAT_EQ(lattice->cameraLength, 150.0f);
    EXPECT_TRUE(wheel(window, 120));
    // One notch of 120 multiplies by 1.2^(120/240) = sqrt(1.2) = 1.0954451, in the camera length
    // and the scale alike.
    EXPECT_NEAR(lattice->cameraLength, 150.0 * 1.0954451, 1e-3);
    EXPECT_NEAR(lattice->scale, 1.0954451, 1e-6);
    lattice->lockCameraLength = true;
    // With the camera length locked the wheel is still accepted, but the scale stays where the
    // first notch left it.
    EXPECT_TRUE(wheel(window, 120));
    EXPECT_NEAR(lattice->scale, 1.0954451, 1e-6);

    setCurrentTool(kZoomTool);
    // Shift selects the step, 2 instead of 1.1, and Alt inverts it: 1 / 1.1 = 0.909... and 1 / 2 =
    // 0.5.
    const struct {
        Qt::KeyboardModifiers modifiers;
        double factor;
    } clicks[] = {{Qt::NoModifier, 1.1},
                  {Qt::ShiftModifier, 2.0},
                  {Qt::AltModifier, 0.9090909090909091},
                  {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.factor);
        // Each case starts again from length 100 and scale 1, unlocked. Otherwise the factors
        // would multiply up and the lock set at the end of the previous case would block the
        // click.
        lattice->lockCameraLength = false;
        lattice->cameraLength = 100.0f;
        lattice->setScale(1.0);
        click(QPoint(100, 100), c.modifiers);
        EXPECT_NEAR(lattice->cameraLength, 100.0 * c.factor, 1e-4);
        EXPECT_NEAR(lattice->scale, c.factor, 1e-12);
        lattice->lockCameraLength = true;
        click(QPoint(100, 100), c.modifiers);
        EXPECT_NEAR(lattice->cameraLength, 100.0 * c.factor, 1e-4);
    }
}

TEST_F(DiffractionWindowTest, LatticeWheelHasItsOwnThreshold)
{
    open();
    // The factor is 1.2^(delta/240), so -120 gives 1 / 1.0954451 = 0.9128709. The threshold lies
    // between 13, which is ignored, and 14, which already scales by about 1.011.
    const struct {
        int delta;
        bool accepted;
        double factor;
    } cases[] = {{120, true, 1.0954451}, {-120, true, 0.9128709}, {13, false, 1.0}, {14, true, std::pow(1.2, 14 / 240.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        lattice->cameraLength = 100.0f;
        lattice->setScale(1.0);
        QWheelEvent e(QPointF(), QPointF(), QPoint(), QPoint(0, c.delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        e.setAccepted(false);
        // Calls the lattice directly, so the window's own wheel handling has no part in the
        // result.
        lattice->wheel(&e);
        EXPECT_EQ(e.isAccepted(), c.accepted);
        EXPECT_NEAR(lattice->cameraLength, 100.0 * c.factor, 1e-4);
    }
}

TEST_F(DiffractionWindowTest, PickingReportsAndDragging)
{
    open();
    // (The release of a click reports the Kikuchi line under it: read the press's report.)
    send(QEvent::MouseButtonPress, spot(2, 0, 0));
    EXPECT_EQ(info(), "Info:  g = [2,0,0] V=10.49V g=0.55 Å⁻¹");
    EXPECT_EQ(lattice->pickedReflection, lattice->reflectionAt(2, 0, 0));
    send(QEvent::MouseButtonRelease, spot(2, 0, 0));

    // Handed to the lattice itself with an explicit tool, so neither the window nor the current
    // tool decides what is reported for the centre.
    QMouseEvent centre(QEvent::MouseButtonPress, QPointF(375, 310), QPointF(), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    EXPECT_TRUE(lattice->mousePress(&centre, kQuestionMarkTool));
    EXPECT_EQ(info(), "Info: Zone Axis [0,0,1] V0 = 21.66V");

    // The palette keeps the ruler button disabled for this window, yet the tool can be set by
    // code, and its report is worded differently from the pointer's.
    setCurrentTool(kRulerTool);
    send(QEvent::MouseButtonPress, spot(2, 0, 0));
    EXPECT_EQ(info(), "Info:  [2,0,0] V = 10.49V , g=0.55 Å⁻¹");
    send(QEvent::MouseButtonRelease, spot(2, 0, 0));

    // Dragging (2 0 0) to 300 pixels from the centre.
    setCurrentTool(kPointerTool);
    // The length of g does not depend on the camera length, so the value read here stays valid for
    // the check after the drag.
    const float g = lattice->reflectionAt(2, 0, 0)->gLength;
    send(QEvent::MouseButtonPress, spot(2, 0, 0));
    // (375, 10) is 300 pixels straight above the centre, while the spot started to the right of
    // it: only the distance sets the camera length, 300 / (2 / 3.615) = 542.25.
    send(QEvent::MouseMove, QPoint(375, 10));
    send(QEvent::MouseButtonRelease, QPoint(375, 10));
    EXPECT_NEAR(lattice->cameraLength, 300.0 / g, 0.01);
    EXPECT_NEAR(lattice->cameraLength, 542.25, 0.05);
    lattice->lockCameraLength = true;
    // The drag changed the camera length, so the spot must be drawn at its new place before spot()
    // is asked again.
    paint();
    send(QEvent::MouseButtonPress, spot(2, 0, 0));
    // Only 210 pixels from the centre: without the lock this drag would bring the length down to
    // about 380.
    send(QEvent::MouseMove, QPoint(375, 100));
    send(QEvent::MouseButtonRelease, QPoint(375, 100));
    EXPECT_NEAR(lattice->cameraLength, 542.25, 0.05);

    // The centre marker drags the centre at once.
    send(QEvent::MouseButtonPress, QPoint(375, 310));
    send(QEvent::MouseMove, QPoint(376, 310));
    // Checked before the release, since the centre follows each move and does not wait for the
    // button to come up.
    EXPECT_EQ(lattice->centreX, 376);
    send(QEvent::MouseButtonRelease, QPoint(376, 310));
    EXPECT_FALSE(lattice->draggingCentre);
}

TEST_F(DiffractionWindowTest, RingsArePickedNearTheirRims)
{
    open(kRingPattern);
    const Reflection* first = nullptr;
    // Radius 72 fits the (1 1 1) ring at camera length 150: sqrt(3) / 3.615 * 150 = 71.87,
    // rounded. The loop runs on after a match, so the last drawn reflection with that radius is
    // kept.
    for (const Reflection& r : lattice->reflections)
        if (r.drawn && r.radius == 72.0f)
            first = &r;
    ASSERT_TRUE(first);
    // 75 is 3 pixels outside the rim and still picks the ring; 76 is 4 pixels outside and picks
    // nothing.
    EXPECT_EQ(lattice->findReflectionAt(QPoint(375 + 75, 310)), first);
    EXPECT_EQ(lattice->findReflectionAt(QPoint(375 + 76, 310)), nullptr);
    const Reflection* origin = lattice->reflectionAt(0, 0, 0);
    // The same margin around the central mark: offsets 1 to 7 lie within 3 pixels of a rim of
    // radius 4, while 0 and 8 are 4 pixels from it. The exact centre therefore does not pick the
    // origin.
    const struct {
        int offset;
        bool picked;
    } marks[] = {{0, false}, {1, true}, {7, true}, {8, false}};
    for (const auto& m : marks)
        EXPECT_EQ(lattice->findReflectionAt(QPoint(375 + m.offset, 310)) == origin, m.picked) << m.offset;
    // Six pixels right of the centre, inside the picked range. The origin becomes the picked
    // reflection, but the information line stays empty.
    click(QPoint(381, 310));
    EXPECT_EQ(lattice->pickedReflection, origin);
    EXPECT_EQ(info(), "Info:");
}

TEST_F(DiffractionWindowTest, ClicksSelectKikuchiLines)
{
    open();
    ASSERT_FALSE(lattice->kikuchiLines.empty());
    const PatternLine& target = lattice->kikuchiLines.back();
    // The midpoint lies on the line, and rounding moves it by less than a pixel, well within the 6
    // pixels of the search below.
    const QPoint at(roundToInt((target.x1 + target.x2) / 2), roundToInt((target.y1 + target.y2) / 2));
    const PatternLine* expected = nullptr;
    // Lines may cross near the midpoint, so the expected one is the first in list order closer
    // than 6 pixels, which need not be the target itself.
    for (const PatternLine& line : lattice->kikuchiLines)
        if (!expected
            && pointSegmentDistance2D(DoublePoint{double(at.x()), double(at.y())}, DoublePoint{line.x1, line.y1},
                                      DoublePoint{line.x2, line.y2})
                   < 6.0)
            expected = &line;
    ASSERT_TRUE(expected);
    // Copied by value, so the checks after the click do not rely on a pointer into the lattice's
    // list of lines.
    const Vector4 indices(expected->h, expected->k, expected->l);
    click(at);
    EXPECT_EQ(info().toStdString(), QString::asprintf("Info: Kikuchi Line [%d,%d,%d]", int(indices.x),
                                                      int(indices.y), int(indices.z))
                                        .toStdString());
    EXPECT_EQ(lattice->selectedKikuchiLine, indices);
    // A click in the bottom left corner, away from the lines, resets the selection to the default
    // vector.
    click(QPoint(3, 615));
    EXPECT_EQ(lattice->selectedKikuchiLine, Vector4());
}

TEST_F(DiffractionWindowTest, AngleToolReportsPairs)
{
    open();
    setCurrentTool(kAngleTool);
    // The first click opens a pair, the second reports the angle, and the third starts a new pair
    // instead of extending the old one.
    const char* expected[] = {"Info:  Reflection 1: [2,0,0]", "Info:  Angle between  [2,0,0]",
                              "Info:  Reflection 1: [2,2,0]"};
    const QPoint points[] = {spot(2, 0, 0), spot(0, 2, 0), spot(2, 2, 0)};
    for (int i = 0; i < 3; ++i) {
        click(points[i]);
        EXPECT_TRUE(info().startsWith(expected[i])) << info().toStdString();
    }
    EXPECT_EQ(info(), "Info:  Reflection 1: [2,2,0] V=7.74V g=0.78 Å⁻¹");
}

// The second reflection of a pair reports the angle between the two g
// vectors, on a cubic and a hexagonal pattern. The angles and lengths are
// numpy's: the reciprocal basis as the rows of the inverse transpose of the
// direct basis, g = (h k l) times it, the angle the arccos of the normalised
// dot product (54.735610, 109.471221, 35.264390 degrees for Cu; 61.610310,
// 123.220620, 47.227207 for ZnO).
TEST_F(DiffractionWindowTest, AngleToolGivesTheAngleBetweenThePairsGVectors)
{
    setCurrentTool(kAngleTool);
    // Both reflections of a case must lie in its zone, hu + kv + lw = 0, or they are not drawn:
    // for [1 1 0], (1 -1 1) gives 1 - 1 + 0 = 0.
    const struct {
        TCrystal* (*make)();
        Vector4 zone;
        int first[3], second[3];
        const char* expected;
    } cases[] = {
        {[] { return makeCopper(); }, {1, 1, 0}, {1, -1, 1}, {0, 0, 2},
         "Info:  Angle between  [1,-1,1] g=0.48 Å⁻¹ and [0,0,2] g=0.55 Å⁻¹ is 54.74 degrees"},
        {[] { return makeCopper(); }, {1, 1, 0}, {1, -1, 1}, {-1, 1, 1},
         "Info:  Angle between  [1,-1,1] g=0.48 Å⁻¹ and [-1,1,1] g=0.48 Å⁻¹ is 109.47 degrees"},
        {[] { return makeCopper(); }, {1, 1, 0}, {1, -1, 1}, {2, -2, 0},
         "Info:  Angle between  [1,-1,1] g=0.48 Å⁻¹ and [2,-2,0] g=0.78 Å⁻¹ is 35.26 degrees"},
        // Zinc oxide (wurtzite, P6_3mc) along [1 0 0].
        {[] { return makeZincOxide(); }, {1, 0, 0}, {0, 1, 1}, {0, 0, 2},
         "Info:  Angle between  [0,1,1] g=0.40 Å⁻¹ and [0,0,2] g=0.38 Å⁻¹ is 61.61 degrees"},
        {[] { return makeZincOxide(); }, {1, 0, 0}, {0, 1, 1}, {0, -1, 1},
         "Info:  Angle between  [0,1,1] g=0.40 Å⁻¹ and [0,-1,1] g=0.40 Å⁻¹ is 123.22 degrees"},
        {[] { return makeZincOxide(); }, {1, 0, 0}, {0, 1, 0}, {0, 1, 2},
         "Info:  Angle between  [0,1,0] g=0.36 Å⁻¹ and [0,1,2] g=0.52 Å⁻¹ is 47.23 degrees"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        open(c.make(), kSADPattern, c.zone);
        for (const int* hkl : {c.first, c.second}) {
            const Reflection* r = lattice->reflectionAt(hkl[0], hkl[1], hkl[2]);
            // Stops the test before a missing reflection is dereferenced or an undrawn one is
            // clicked at a stale position.
            ASSERT_TRUE(r && r->drawn) << hkl[0] << hkl[1] << hkl[2] << " is not drawn";
            click(QPoint(r->x, r->y));
        }
        EXPECT_EQ(info().toStdString(), c.expected);
        // open() overwrites the member without deleting the old window, so each case removes its
        // own; the null leaves no dangling pointer in the fixture.
        delete window;
        window = nullptr;
    }
}

TEST_F(DiffractionWindowTest, EditMenuCopyPasteAndDuplicate)
{
    open(kRingPattern);
    // The menu texts and enabled states are set when the menu is about to show, so the slot is
    // called here in place of opening it.
    window->on_actionEditMenuAboutToShow();
    EXPECT_EQ(window->findChild<QAction*>("actionCopy")->text(), "Copy Ring Pattern");
    EXPECT_EQ(window->findChild<QAction*>("actionDuplicate")->text(), "Duplicate Ring Pattern");
    EXPECT_FALSE(window->findChild<QAction*>("actionRemove_Background_Image")->isEnabled());

    window->setWindowTitle("SAD Pattern of Si");
    window->doCommandDuplicate();
    ASSERT_EQ(gWindowList.count, 2);
    // The order of the window list is not assumed: the duplicate is whichever entry is not the
    // original.
    auto* duplicate = dynamic_cast<TDiffractionWindow*>(gWindowList.at(0) == window ? gWindowList.at(1)
                                                                                    : gWindowList.at(0));
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->windowTitle(), "Duplicate of SAD Pattern of Si");
    // The duplicate must have a lattice of its own, so that changes in one window do not reach the
    // other.
    EXPECT_NE(duplicate->pattern, lattice);

    window->doCommandCopy();
    ASSERT_EQ(gObjectClipboard->objects->count, 1);
    window->doCommandPaste();
    ASSERT_EQ(gWindowList.count, 3);
    TDiffractionWindow* pasted = nullptr;
    for (int i = 0; i < gWindowList.count; ++i)
        if (auto* w = dynamic_cast<TDiffractionWindow*>(gWindowList.at(i)); w && w != window && w != duplicate)
            pasted = w;
    ASSERT_TRUE(pasted);
    // Equal counts are asserted first because the loop indexes both lists with the same i.
    ASSERT_EQ(pasted->pattern->entryCount(), lattice->entryCount());
    for (int64_t i = 0; i < lattice->entryCount(); ++i)
        ASSERT_EQ(pasted->pattern->reflections[size_t(i)].potential, lattice->reflections[size_t(i)].potential);

    // The paste goes by the type of the clipboard object: a crystal opens a crystal window, even
    // when pasted from a diffraction window.
    putObjectOnClipboard(makeCopper());
    window->doCommandPaste();
    bool crystalWindow = false;
    for (int i = 0; i < gWindowList.count; ++i)
        crystalWindow = crystalWindow || dynamic_cast<TCrystalWindow*>(gWindowList.at(i));
    EXPECT_TRUE(crystalWindow);
}

TEST_F(DiffractionWindowTest, BackgroundImage)
{
    open();
    // Fitting into 750 x 620.
    QPoint centre;
    // The tighter ratio wins: 750 / 2000 = 0.375 against 620 / 1000 = 0.62. The height becomes 375
    // and the top (620 - 375) / 2 = 122.5, cut to 122.
    EXPECT_EQ(fitBackgroundImage(QSize(2000, 1000), QSize(750, 620), &centre), QRect(QPoint(0, 122), QPoint(750, 497)));
    // A smaller image is centred at its own size, not enlarged: 375 - 50 = 325 and 310 - 50 = 260.
    EXPECT_EQ(fitBackgroundImage(QSize(100, 100), QSize(750, 620), &centre), QRect(QPoint(325, 260), QPoint(425, 360)));
    EXPECT_EQ(centre, QPoint(375, 310));

    // An image in 1/nm follows the pattern with a tenth of its pixel size.
    auto* image = new TImage(100, 100, nullptr, 0.0f, kPixelUInt8);
    image->unitCode = kUnitReciprocalNanometre;
    image->pixelSizeX = 0.1f;
    window->setBackgroundImage(image);
    window->fitBackgroundImageToWindow();
    const float perPixel = lattice->reciprocalPixelSize;
    // The pixel size is a divisor below, and it is positive only because open() has painted the
    // pattern.
    ASSERT_GT(perPixel, 0.0f);
    window->doCommandScaleBackgroundImage();
    EXPECT_TRUE(window->scaleImageToModel);
    // 0.1 per nm is 0.01 per Å. If a screen pixel covered 0.005 per Å, the 100 image pixels would
    // span 200 on screen; fractions are cut off.
    const int expected = static_cast<int>(100 * (0.01f / perPixel));
    EXPECT_EQ(image->bounds.width(), expected);
    // Before any painting the pattern has no scale: nothing changes.
    EXPECT_TRUE(scaledBackgroundImage(QSize(100, 100), 0.01f, 0.0f, QPoint(375, 310)).isNull());

    // Backspace deletes only a selected image.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(window, &backspace);
    EXPECT_EQ(window->backgroundImage, image);
    image->setSelected(true);
    QApplication::sendEvent(window, &backspace);
    // Only the window's pointer is checked, since the image itself has been deleted by now.
    EXPECT_EQ(window->backgroundImage, nullptr);
}

TEST_F(DiffractionWindowTest, SaveScreenAs)
{
    open();
    window->setWindowTitle("SAD Pattern of Cu");
    // The queued path stands in for the user's answer to the file dialog, so it must be queued
    // before the command runs.
    scriptedUi().queueAnswer(QStringLiteral("/nonexistent-folder/picture.png"));
    window->doCommandSaveScreen();
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_EQ(scriptedUi().messages()[0],
              "Unable to save the file /nonexistent-folder/picture.png\nNo such file or directory");

    QTemporaryDir dir;
    const QString path = dir.path() + "/picture.gif";
    scriptedUi().queueAnswer(path);
    window->doCommandSaveScreen();
    QImageReader reader(path);
    // The pattern area: the menu bar and the status bar stay out.
    EXPECT_EQ(reader.size(), window->centralWidget()->size());
    EXPECT_FALSE(reader.read().isNull());
    // Still the one message from the failed save: the successful one reports nothing.
    EXPECT_EQ(scriptedUi().messages().size(), 1);
}

TEST_F(DiffractionWindowTest, PictureKeepsTheBlackGroundAndTheDoubleDiffractionSpots)
{
    // Silicon along [1 1 0]: (0 0 2) is forbidden and shown by double diffraction.
    auto* silicon = new TRecipLattice(makeSilicon(), kSADPattern, true);
    silicon->setZoneAxis(Vector4(1, 1, 0));
    // Set before the window exists, so the first paint already uses these settings.
    silicon->drawWhiteOnBlack = silicon->grayScale = silicon->doubleDiffraction = true;
    window = new TDiffractionWindow(silicon, nullptr);
    lattice = silicon;
    paint();
    const QImage picture = window->renderPicture();
    const QRect area = window->centralWidget()->geometry();
    ASSERT_EQ(picture.size(), area.size());
    // Lattice positions are in window coordinates, while the picture begins at the central
    // widget's corner, so that offset is taken off first.
    auto grey = [&](QPoint inWindow) { return qGray(picture.pixel(inWindow - area.topLeft())); };
    EXPECT_EQ(grey(QPoint(20, area.bottom() - 20)), 0);
    // The direct beam, the strongest reflection, is the brightest spot.
    EXPECT_EQ(grey(QPoint(lattice->centreX, lattice->centreY)), 255);
    Matrix4 d;
    // The place of (0 0 2) is worked out from the projection and camera length. Screen y grows
    // downwards, hence the minus sign for y below.
    lattice->drawingProjection(d);
    Vector4 g;
    transformVector(g, d, Vector4(0, 0, 2));
    const float cl = lattice->cameraLength;
    EXPECT_GT(grey(QPoint(static_cast<int>(lattice->centreX + cl * g.x), static_cast<int>(lattice->centreY - cl * g.y))),
              64);
}

TEST_F(DiffractionWindowTest, CloseWaitsForTheComputation)
{
    open();
    // Becomes null when the window is destroyed, which the plain member pointer cannot show.
    QPointer<TDiffractionWindow> guard(window);
    lattice->maxGVector = 3.0f;
    // A zero timer waits for event processing, so the close is not carried out here but can arrive
    // while the computation handles events.
    QTimer::singleShot(0, window, [this] { window->close(); });
    ASSERT_TRUE(lattice->recomputeReflections());
    // The computation has run to its end and the window must still exist, because the lattice is
    // read on the next line.
    ASSERT_TRUE(guard);
    // The larger limit was really applied: 3.0 * 3.615 = 10.845, rounded up to 11.
    EXPECT_EQ(lattice->hMax, 11);
    QElapsedTimer clock;
    clock.start();
    while (guard && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() alone may leave deferred deletions pending, so they are sent explicitly.
        // The loop ends once the window is gone, or after two seconds if it never goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(guard);
}

} // namespace
