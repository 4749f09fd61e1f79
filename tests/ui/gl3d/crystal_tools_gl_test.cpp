// The crystal's tools over its OpenGL view: picking an atom where the view
// draws it, and measurement labels that stand out on every background.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>
#include <cmath>

#include "model/annotations/measurements.h"
#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/gl3d/opengl_widget.h"
#include "../../model/crystal/test_crystal_builder.h"

namespace {

// Copper at (2, 5, 5) and (6, 5, 5) angstrom in a P1 cubic cell of 10.
TCrystalWindow* openGLWindowWithTwoAtoms()
{
    loadCovalentRadii();
    auto* crystal = new TCrystal;
    const double right = std::asin(1.0);
    setTestCell(*crystal, 10.0, 10.0, 10.0, right, right, right);
    // The coordinates are fractions of the 10 angstrom edges, so 0.2 and 0.6 along a put the atoms
    // 4 angstroms apart.
    setTestBasis(*crystal, {{29, 0.2, 0.5, 0.5}, {29, 0.6, 0.5, 0.5}}, true);
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(1, false);
    auto* window = new TCrystalWindow(crystal, QString());
    window->resize(500, 460);
    window->show();
    window->setUseOpenGL(1);
    // Delivers the pending deletion of the replaced 2-D area, which processEvents alone would
    // leave waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return window;
}

// Gives the pixel at which the view draws the atom's centre. The result follows the current zoom
// and orientation, so it has to be asked for again after either changes.
QPoint pixelOf(TCrystalWindow& window, const DisplayAtom& atom)
{
    const Vector3 c = window.crystal->glViewCenter;
    const Vector3 w = window.glWidget->projectToWindow(Vector3(atom.viewX - c.x, atom.viewY - c.y, atom.viewZ - c.z));
    return QPoint(int(w.x), int(w.y));
}

void closeWindows()
{
    // Deletes the first window until none is left, which relies on each window taking itself off
    // the list as it is destroyed.
    while (gWindowList.count > 0)
        delete gWindowList.at(0);
}

} // namespace

TEST(CrystalToolsGL, AClickOnAnAtomPicksItWhereTheViewDrawsIt)
{
    TCrystalWindow* window = openGLWindowWithTwoAtoms();
    ASSERT_EQ(window->openGLMode, 1);
    TCrystal* crystal = window->crystal;
    window->glWidget->grabFramebuffer();
    // Zooming between two frames makes sure that picking follows the current view and not the one
    // first drawn.
    window->glWidget->zoom(1.5);
    window->glWidget->grabFramebuffer();
    ASSERT_EQ(crystal->displayCount, 2);
    for (int i = 0; i < 2; ++i) {
        QPoint p = pixelOf(*window, crystal->displayAtoms[i]);
        EXPECT_EQ(crystal->findAtomIndexAt(p), i);
    }
    // Between the two atoms nothing is hit.
    const QPoint a = pixelOf(*window, crystal->displayAtoms[0]), b = pixelOf(*window, crystal->displayAtoms[1]);
    QPoint between((a.x() + b.x()) / 2, a.y());
    // The midpoint is 2 angstroms from either centre, and -1 is the answer when no atom is hit.
    EXPECT_EQ(crystal->findAtomIndexAt(between), -1);
    closeWindows();
}

TEST(CrystalToolsGL, MeasurementLabelsStandOutOnEveryBackground)
{
    TCrystalWindow* window = openGLWindowWithTwoAtoms();
    ASSERT_EQ(window->openGLMode, 1);
    TCrystal* crystal = window->crystal;
    auto* measurement = new TLineMeasurement(&crystal->displayAtoms[0], &crystal->displayAtoms[1]);
    crystal->addAnnotation(measurement);
    // The zone label is switched off so that its text cannot be counted as part of the measurement
    // label.
    crystal->drawZoneAxis = false;

    // The label starts at the midpoint, in the gap between the two atoms.
    const QPoint a = pixelOf(*window, crystal->displayAtoms[0]), b = pixelOf(*window, crystal->displayAtoms[1]);
    const QPoint anchor((a.x() + b.x()) / 2, a.y());
    struct Case {
        int kind;
        QColor label;
    };
    for (const Case& c : {Case{2, Qt::black}, Case{3, Qt::white}, Case{4, Qt::white}, Case{5, Qt::white}}) {
        // The background kind is kept in both the window and the widget; set directly like this,
        // the two have to be changed together.
        window->colorKind = c.kind;
        window->glWidget->backgroundKind = c.kind;
        const QImage frame = window->glWidget->grabFramebuffer();
        int labelPixels = 0;
        // Searches 12 rows by 16 columns just above and to the right of the anchor, 192 pixels in
        // all. The tolerance of 60 per channel also accepts slightly blended text edges.
        for (int y = anchor.y() - 14; y <= anchor.y() - 3; ++y)
            for (int x = anchor.x(); x < anchor.x() + 16; ++x) {
                const QColor p = frame.pixelColor(x, y);
                if (std::abs(p.red() - c.label.red()) < 60 && std::abs(p.green() - c.label.green()) < 60
                    && std::abs(p.blue() - c.label.blue()) < 60)
                    ++labelPixels;
            }
        EXPECT_GT(labelPixels, 5) << "background " << c.kind;
    }
    closeWindows();
}

TEST(CrystalToolsGL, ZoomClickWheelAndRotateDragChangeTheOpenGLView)
{
    std::unique_ptr<TToolWindow> palette = std::make_unique<TToolWindow>();
    // The global is a plain pointer to the palette, so the palette is kept until the windows have
    // been closed at the end of the test.
    gToolWindow = palette.get();
    TCrystalWindow* window = openGLWindowWithTwoAtoms();
    ASSERT_EQ(window->openGLMode, 1);
    TOpenGLWidget* view = window->glWidget;
    view->grabFramebuffer();
    // The last argument lists the buttons still held after the event, as Qt reports them: the left
    // one for a press or a move, none for a release.
    auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event); // the OpenGL widget passes it on to the window
    };

    setCurrentTool(kZoomTool);
    const double zoom = view->zoomFactor;
    send(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::NoButton);
    // One click with the zoom tool enlarges the view by a tenth.
    EXPECT_NEAR(view->zoomFactor / zoom, 1.1, 1e-6);

    QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel); // (sent, not spontaneous, Qt passes no wheel event on)
    // An angle delta of 120 is one wheel notch and multiplies the zoom by the square root of 1.2,
    // about 1.095, on top of the click's 1.1: about 1.205 in all.
    EXPECT_NEAR(view->zoomFactor / zoom, 1.1 * std::pow(1.2, 0.5), 1e-6);

    setCurrentTool(kRotateTool);
    // A copy taken before the drag, so that the turned matrix can be compared with it.
    const Matrix4 before = window->crystal->orientationMatrix;
    send(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(140, 100), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(140, 100), Qt::NoButton);
    EXPECT_NE(window->crystal->orientationMatrix[0][0], before[0][0]);
    // 40 pixels across turn 20 degrees about the view's y axis.
    EXPECT_NEAR(window->crystal->rotationAngleY, 20.0f, 1e-4);
    closeWindows();
    palette.reset();
}

TEST(CrystalToolsGL, MenusOfTheOpenGLViewAndSelectingEveryAtom)
{
    TCrystalWindow* window = openGLWindowWithTwoAtoms();
    ASSERT_EQ(window->openGLMode, 1);
    auto action = [&](const char* name) { return window->findChild<QAction*>(QLatin1String(name)); };
    // The menus bring their actions up to date as they are about to open, so the signal is emitted
    // by hand; otherwise the states checked below could be out of date.
    for (const char* menu : {"menuEdit", "menuView", "menuDisplay_Option"})
        emit window->findChild<QMenu*>(QLatin1String(menu))->aboutToShow();
    for (const char* name : {"actionLoad_Background_Image", "actionReciprocal_Lattice",
                             "actionReal_Reciprocal_Lattice", "actionCut_Atoms"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(action("actionUse_OpenGL")->isChecked());

    // No 3-D selection in this view: every fully shown atom is selected.
    action("actionSelect_All")->trigger();
    for (int i = 0; i < window->crystal->displayCount; ++i)
        EXPECT_EQ(window->crystal->displayAtoms[i].state, kAtomSelected) << i;
    closeWindows();
}
