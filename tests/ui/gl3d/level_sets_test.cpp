// The level-set viewer: its fields against values computed independently
// (tests/gl3d/level_set_reference.txt, written by tools/level_set_reference.py
// with numpy and scipy), the lists it builds, its mouse and wheel rules, the
// level-set window with its commands, and a rendered frame.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest/QTest>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <map>

#include "ui/frame/picture_saving.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/object.h"
#include "core/object_list.h"
#include "ui/gl3d/3d_surface_window.h"
#include "ui/gl3d/gl_widget.h"
#include "model/gl3d/level_set_fields.h"
#include "scripted_user_interaction.h"

namespace {

// Agreement to single precision, or within `floor` near zero.
void expectClose(double got, double want, const std::string& what, double floor = 1e-5)
{
    EXPECT_NEAR(got, want, std::max(2e-5 * std::fabs(want), floor)) << what;
}

TEST(LevelSetFields, AgreeWithTheReferenceTable)
{
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/level_set_reference.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    int psiRows = 0, fieldRows = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList t = line.split(' ', Qt::SkipEmptyParts);
        if (t.isEmpty() || t[0].startsWith('#'))
            continue;
        if (t[0] == "psi") {
            const std::complex<float> psi =
                hydrogenPsi(t[1].toUInt(), t[2].toUInt(), t[3].toInt(), t[4].toFloat(), t[5].toFloat(), t[6].toFloat());
            const double re = t[7].toDouble(), im = t[8].toDouble();
            const double size = std::hypot(re, im);
            EXPECT_NEAR(psi.real(), re, 2e-5 * size) << line.toStdString();
            EXPECT_NEAR(psi.imag(), im, 2e-5 * size) << line.toStdString();
            ++psiRows;
        } else if (t[0] == "field") {
            const LevelSetDefinition* definition = levelSetDefinition(t[1].toInt());
            ASSERT_TRUE(definition);
            expectClose(definition->field(t[2].toFloat(), t[3].toFloat(), t[4].toFloat()), t[5].toDouble(),
                        line.toStdString());
            ++fieldRows;
        }
    }
    EXPECT_EQ(psiRows, 7);
    EXPECT_EQ(fieldRows, 27);
}

TEST(LevelSetFields, CentresAndSymmetries)
{
    // Every charge sits at the dodecahedron's circumradius from the centre,
    // whose potential lies just above the iso value.
    const LevelSetDefinition* potential = levelSetDefinition(1);
    EXPECT_NEAR(dodecahedronPotential(0.5f, 0.5f, 0.5f), 0.15 * 20 / 0.322290, 1e-4);
    EXPECT_GT(dodecahedronPotential(0.5f, 0.5f, 0.5f), potential->isoValue);
    EXPECT_EQ(chmutovSurface1(0.5f, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(minkowskiLightcone(0.5f, 0.5f, 0.5f), 0.0f);

    // The two hydrogen states have opposite parity, so mirroring through
    // Z = 0 (z -> 1 - z) changes the field; on the Z axis and at the centre
    // it is still defined.
    EXPECT_GT(std::fabs(hydrogenSuperposition(0.4f, 0.45f, 0.3f) - hydrogenSuperposition(0.4f, 0.45f, 0.7f)), 1.0f);
    for (float z : {0.0f, 0.2f, 0.5f, 0.9f})
        EXPECT_TRUE(std::isfinite(hydrogenSuperposition(0.5f, 0.5f, z))) << z;

    // Special-function failures come back as NaN, never as an exception.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::complex<float> bad;
    EXPECT_NO_THROW(bad = hydrogenPsi(3, 1, 1, nan, 0.5f, 0.5f));
    EXPECT_TRUE(std::isnan(bad.real()));
    EXPECT_NO_THROW(bad = hydrogenPsi(2, 2, 0, 1.0f, 0.5f, 0.5f)); // no state with l >= n
    EXPECT_TRUE(std::isnan(bad.real()));

    EXPECT_EQ(factorial(0), 1u);
    EXPECT_EQ(factorial(1), 1u);
    EXPECT_EQ(factorial(9), 362880u);
    EXPECT_EQ(levelSetDefinition(0), nullptr);
    EXPECT_EQ(levelSetDefinition(9), nullptr);
}

TEST(LevelSetFields, SurfaceColourFromTheNormal)
{
    struct Case {
        float normal[3];
        float rgb[3];
    };
    const float s = 1.0f / std::sqrt(3.0f);
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}},
        {{-1, 0, 0}, {0, 0.5f, 0.5f}},
        {{0, -1, 0}, {0.5f, 0, 0.5f}},
        {{0, 0, 1}, {0, 0, 1}},
        {{-s, -s, -s}, {s, s, s}},
    };
    const float point[3] = {0.3f, 0.2f, 0.1f};
    for (const Case& c : cases) {
        float rgb[3];
        surfaceColor(rgb, point, c.normal);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(rgb[k], c.rgb[k]) << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
    }
}

// Lists made without OpenGL: each compile polygonises into a recorder.
struct RecordedLists {
    std::map<std::pair<int, int>, std::size_t> triangles; // (type, kind) -> triangles
    std::vector<std::pair<int, int>> compiles;
    bool allAlphaPointSix = true;
    int nextId = 1;

    GL_Widget::ListCompiler compiler(GL_Widget& widget)
    {
        return [this, &widget](int type, GL_Widget::ListKind kind) {
            compiles.push_back({type, kind});
            if (kind != GL_Widget::kChargesList) {
                SurfaceRecorder recorder;
                polygoniseLevelSet(type, widget.installedMethod, widget.gridSize, recorder);
                triangles[{type, kind}] = recorder.triangleCount();
                for (const auto& c : recorder.colors)
                    allAlphaPointSix = allAlphaPointSix && c[3] == 0.6f;
                EXPECT_EQ(recorder.colors.size(), recorder.vertices.size());
                EXPECT_EQ(widget.installedField, levelSetDefinition(type)->field);
            }
            return nextId++;
        };
    }
};

TEST(LevelSetViewer, ListsAreBuiltOncePerLevelSet)
{
    GL_Widget widget(20);
    EXPECT_EQ(widget.cellSize, 1.0f / 20);
    // Without a context and without a compiler nothing is made.
    widget.buildHydrogenLists();
    EXPECT_EQ(widget.cubesLists[6], -1);

    RecordedLists lists;
    widget.listCompiler = lists.compiler(widget);
    widget.buildPotentialLists();
    ASSERT_EQ(lists.compiles.size(), 3u);
    EXPECT_EQ(lists.compiles[0], std::make_pair(1, int(GL_Widget::kChargesList)));
    EXPECT_EQ(lists.compiles[1], std::make_pair(1, int(GL_Widget::kCubesList)));
    EXPECT_EQ(lists.compiles[2], std::make_pair(1, int(GL_Widget::kTetrahedraList)));
    for (int type = 2; type <= kLevelSetCount; ++type)
        widget.buildLevelSetLists(type);
    EXPECT_EQ(lists.compiles.size(), 17u);
    for (int type = 1; type <= kLevelSetCount; ++type) {
        EXPECT_GT((lists.triangles[{type, GL_Widget::kCubesList}]), 0u) << type;
        EXPECT_GT((lists.triangles[{type, GL_Widget::kTetrahedraList}]), 0u) << type;
        EXPECT_GE(widget.cubesLists[type - 1], 0);
        EXPECT_GE(widget.tetrahedraLists[type - 1], 0);
    }
    EXPECT_TRUE(lists.allAlphaPointSix);

    // A second selection compiles nothing.
    widget.buildHydrogenLists();
    widget.buildPotentialLists();
    EXPECT_EQ(lists.compiles.size(), 17u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(LevelSetViewer, PaintPlanNamesAndProjectionBox)
{
    GL_Widget widget(10);
    ASSERT_EQ(widget.modelNames.size(), 8);
    EXPECT_EQ(widget.modelNames[2], "Double Torus  +x^8 -2 x^6 +x^4 +2(x^4 y^2) -2(x^2 y^2) +y^4 +z^2 = c");
    EXPECT_EQ(widget.modelNames[5], "Klein Bottle  (selfintersecting R^3 embedding)");
    widget.cubesLists[0] = 11;
    widget.tetrahedraLists[0] = 12;

    struct Case {
        int type, partition;
        bool charges;
        int list;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, true, 11, "Electrostatic Dodecahedron Potential"},
        {1, 2, true, 12, "Electrostatic Dodecahedron Potential"},
        {2, 1, false, -1, "Toroidal Surface (phantasy!)"},
        {9, 1, false, -1, ""},
        {0, 1, false, -1, ""},
        {1, 3, false, -1, ""},
    };
    for (const Case& c : cases) {
        widget.levelSetType = c.type;
        widget.partitionMode = c.partition;
        const LevelSetPaintPlan plan = widget.paintPlan();
        EXPECT_EQ(plan.charges, c.charges) << c.type << "/" << c.partition;
        EXPECT_EQ(plan.list, c.list) << c.type << "/" << c.partition;
        EXPECT_EQ(plan.name, c.name) << c.type << "/" << c.partition;
    }

    const LevelSetOrthoBox wide = levelSetOrthoBox(400, 200);
    EXPECT_DOUBLE_EQ(wide.left, -2.4);
    EXPECT_DOUBLE_EQ(wide.right, 2.4);
    EXPECT_DOUBLE_EQ(wide.top, 1.2);
    const LevelSetOrthoBox square = levelSetOrthoBox(300, 300);
    EXPECT_DOUBLE_EQ(square.right, 1.2);
    EXPECT_DOUBLE_EQ(square.top, 1.2);
    const LevelSetOrthoBox tall = levelSetOrthoBox(100, 300);
    EXPECT_DOUBLE_EQ(tall.right, 1.2);
    EXPECT_DOUBLE_EQ(tall.top, 3.6);
    // A collapsed widget gets a finite box.
    for (const LevelSetOrthoBox& box : {levelSetOrthoBox(0, 200), levelSetOrthoBox(0, 0), levelSetOrthoBox(200, 0)})
        EXPECT_TRUE(std::isfinite(box.left) && std::isfinite(box.top));
}

void sendWheel(QWidget* w, int delta)
{
    const QPointF at(10, 10);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(LevelSetViewer, WheelDragAndAnimation)
{
    GL_Widget widget(10);
    widget.resize(200, 100);
    EXPECT_EQ(widget.zoom, 2.0);
    sendWheel(&widget, 120);
    EXPECT_DOUBLE_EQ(widget.zoom, 2.0 * std::pow(0.7, 0.06));
    sendWheel(&widget, 31);
    EXPECT_DOUBLE_EQ(widget.zoom, 2.0 * std::pow(0.7, 0.06));
    sendWheel(&widget, -120);
    EXPECT_NEAR(widget.zoom, 2.0, 1e-12);

    // Left drags turn about x and y, right drags about x and z.
    sendMouse(&widget, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&widget, QEvent::MouseMove, QPoint(60, 55), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(widget.xRotation, 180.0f * 5 / 100);
    EXPECT_FLOAT_EQ(widget.yRotation, 180.0f * 10 / 200);
    sendMouse(&widget, QEvent::MouseMove, QPoint(80, 55), Qt::NoButton, Qt::RightButton);
    EXPECT_FLOAT_EQ(widget.zRotation, 180.0f * 20 / 200);
    EXPECT_FLOAT_EQ(widget.yRotation, 180.0f * 10 / 200);

    sendMouse(&widget, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(widget.animationTimerId, 0);
    sendMouse(&widget, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_NE(widget.animationTimerId, 0);
    // The turn advances at the timer's next tick, however late that comes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.animationAngle > 0.0f; }, 10000));
    sendMouse(&widget, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(widget.animationTimerId, 0);
}

// The help line at the foot: whatever the width, every text lies inside the
// widget and none covers another; a wide viewer keeps one line.
TEST(LevelSetViewer, HelpLineTextsApartAndInside)
{
    const QFontMetrics metrics(QApplication::font());
    for (const QSize size : {QSize(320, 320), QSize(500, 400), QSize(700, 500), QSize(1200, 800)}) {
        SCOPED_TRACE(size.width());
        const std::vector<LevelSetHelpText> texts = levelSetHelpLine(metrics, size);
        ASSERT_EQ(texts.size(), 6u);
        std::vector<QRect> boxes;
        for (const LevelSetHelpText& t : texts) {
            const QRect box(t.baseline.x(), t.baseline.y() - metrics.ascent(), metrics.horizontalAdvance(t.text),
                            metrics.height());
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(box)) << t.text.toStdString();
            for (const QRect& other : boxes)
                EXPECT_FALSE(box.intersects(other)) << t.text.toStdString();
            boxes.push_back(box);
        }
        EXPECT_EQ(texts[1].text, "Animate Object");
        if (size.width() >= 700)
            EXPECT_EQ(texts.front().baseline.y(), texts.back().baseline.y());
    }
}

class LevelSetWindow : public ::testing::Test
{
protected:
    void TearDown() override
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scriptedUi().clear();
    }

    // A small viewer window whose first frame has been drawn.
    static T3DSurfaceWindow* openWindow(int gridSize)
    {
        auto* window = new T3DSurfaceWindow(gridSize);
        window->resize(320, 320);
        window->glWidget->grabFramebuffer();
        return window;
    }

    // Pixels of the area that are neither background nor one of the two
    // axis colours: the surface (or text, kept away from the areas used).
    static int countSurfacePixels(const QImage& image, QRect area)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = image.pixel(x, y) & 0xFFFFFF;
                if (c != 0 && c != 0x00FF00 && c != 0xFFFF00)
                    ++n;
            }
        return n;
    }
};

TEST_F(LevelSetWindow, RendersLevelSetsAndKeepsTheirLists)
{
    T3DSurfaceWindow* window = openWindow(20);
    EXPECT_EQ(window->windowTitle(), "iso-level surfaces");
    EXPECT_EQ(window->kind, kPlainWindowKind);
    EXPECT_EQ(window->centralWidget(), window->glWidget);
    GL_Widget* viewer = window->glWidget;
    // Level set 1 is made when the viewer starts; the others are not.
    EXPECT_GE(viewer->chargesList, 0);
    EXPECT_GE(viewer->cubesLists[0], 0);
    EXPECT_GE(viewer->tetrahedraLists[0], 0);
    EXPECT_EQ(viewer->cubesLists[6], -1);

    const QImage first = viewer->grabFramebuffer();
    ASSERT_FALSE(first.isNull());
    // The potential's surface covers the centre; the hydrogen state's has a
    // hole there and a ring around it.
    const QPoint centre(first.width() / 2, first.height() / 2);
    const QRect middle(centre - QPoint(10, 10), QSize(21, 21));
    const QRect ring(centre + QPoint(70, -10), QSize(21, 21));
    EXPECT_GT(countSurfacePixels(first, middle), 300);

    // Text stays text in wire-frame mode (the name and the projection label
    // at the top left, clear of the surface).
    const int potentialList = viewer->cubesLists[0];
    gCurrentWindow = window;
    const QRect labels(0, 0, first.width() / 3, first.height() / 20);
    window->PG2();
    viewer->grabFramebuffer(); // the mode is set during a frame and stays for the next
    EXPECT_EQ(viewer->grabFramebuffer().copy(labels), first.copy(labels));
    window->PG1();
    window->PT1(); // built already: the same lists
    EXPECT_EQ(viewer->cubesLists[0], potentialList);
    window->PT7();
    EXPECT_EQ(viewer->levelSetType, 7);
    EXPECT_GE(viewer->cubesLists[6], 0);
    EXPECT_GE(viewer->tetrahedraLists[6], 0);
    const QImage hydrogen = viewer->grabFramebuffer();
    EXPECT_EQ(countSurfacePixels(hydrogen, middle), 0);
    EXPECT_GT(countSurfacePixels(hydrogen, ring), 300);

    // A type the viewer does not know draws axes and text only; a zero-size
    // viewer paints without trouble.
    viewer->Level_Set_Type(9);
    EXPECT_FALSE(viewer->grabFramebuffer().isNull());
    viewer->resize(0, 0);
    QApplication::processEvents();
    viewer->grabFramebuffer();
}

TEST_F(LevelSetWindow, SlotsActOnlyWhileCurrent)
{
    T3DSurfaceWindow* window = openWindow(8);
    auto* other = new TWindow(nullptr);
    gCurrentWindow = other;
    GL_Widget* viewer = window->glWidget;
    window->PT3();
    window->PR2();
    window->PG2();
    window->PJ2();
    window->BL2();
    EXPECT_EQ(viewer->levelSetType, 1);
    EXPECT_EQ(viewer->cubesLists[2], -1);
    EXPECT_EQ(viewer->partitionMode, 1);
    EXPECT_EQ(viewer->polygonMode, 1);
    EXPECT_EQ(viewer->projectionMode, 1);
    EXPECT_EQ(viewer->blendingMode, 1);

    gCurrentWindow = window;
    window->PR2();
    window->PG2();
    window->PJ2();
    window->BL2();
    EXPECT_EQ(viewer->partitionMode, 2);
    EXPECT_EQ(viewer->polygonMode, 2);
    EXPECT_EQ(viewer->projectionMode, 2);
    EXPECT_EQ(viewer->blendingMode, 2);

    // The "Model" menu: eight items, each choosing its level set.
    std::unique_ptr<QMenu> menu(window->buildContextMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu* model = menu->actions()[0]->menu();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title(), "Model");
    QStringList items;
    for (QAction* a : model->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Potential", "Toroidal Surface", "Double Torus", "Chmutov-Surface-1",
                                  "Chmutov-Surface-2", "Klein Bottle", "Hydrogen State", "Minkowski Space"}));
    model->actions()[4]->trigger();
    EXPECT_EQ(viewer->levelSetType, 5);
    EXPECT_GE(viewer->cubesLists[4], 0);
    gCurrentWindow = other;
    model->actions()[5]->trigger();
    EXPECT_EQ(viewer->levelSetType, 5);
}

TEST_F(LevelSetWindow, CopyAndSaveScreen)
{
    T3DSurfaceWindow* window = openWindow(8);
    auto* leftOver = new TObject;
    putObjectOnClipboard(leftOver);
    QApplication::clipboard()->clear();
    window->doCommandCopy();
    EXPECT_EQ(gObjectClipboard->objects->count, 0);
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), window->glWidget->grabFramebuffer().size());

    QTemporaryDir folder;
    const QString path = folder.filePath("levels.png");
    scriptedUi().queueAnswer(path);
    window->doCommandSaveScreen();
    ASSERT_FALSE(scriptedUi().calls.empty());
    EXPECT_EQ(scriptedUi().calls.back().title, "Save Screen As");
    // The folder every picture save proposes, not the root folder.
    EXPECT_EQ(scriptedUi().calls.back().path, pictureFolder() + "/iso-level surfaces.png");
    QImage saved(path);
    EXPECT_EQ(saved.size(), window->glWidget->grabFramebuffer().size());

    // An accepted dialog with nothing chosen writes nothing.
    scriptedUi().queueAnswer(QString());
    window->doCommandSaveScreen();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"levels.png"});
}

TEST_F(LevelSetWindow, CommandOpensOneWindow)
{
    T3DSurfaceWindow* window = runDisplay3DShapesCommand();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->glWidget->gridSize, 100);
    EXPECT_EQ(window->windowTitle(), "iso-level surfaces");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(gWindowList.count, 1);
}

} // namespace
