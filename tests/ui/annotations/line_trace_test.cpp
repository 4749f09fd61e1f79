// Line traces: sampling across the integration width, clamping, complex
// display modes, wrapped images, the width prompt, the info text, the image
// window's trace tool and the link to the graph window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "model/annotations/line_trace.h"
#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "model/image/array2d.h"
#include "ui/image/graph_window.h"
#include "model/image/image.h"
#include "ui/image/image_window.h"
#include "scripted_user_interaction.h"

namespace {

class LineTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        palette = std::make_unique<TToolWindow>();
        gToolWindow = palette.get();
        setAvailableScreenGeometryOverride(QRect(0, 0, 800, 600));
        gNextWindowPosition = QPoint(0, 0);
    }
    void TearDown() override
    {
        traces.clear();
        images.clear();
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        palette.reset();
        gToolWindow = nullptr;
        setAvailableScreenGeometryOverride(QRect());
        gNextWindowPosition = QPoint(-1, -1);
    }

    TImage* image(int w, int h, const std::function<float(int, int)>& value)
    {
        std::vector<float> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = value(x, y);
        images.push_back(std::make_unique<TImage>(w, h, v.data(), 90.0f, kPixelFloat));
        return images.back().get();
    }

    // A finished trace between two image points, its profile computed.
    TLineTrace* trace(TImage* on, double x1, double y1, double x2, double y2, float width = 1.0f)
    {
        traces.push_back(std::make_unique<TLineTrace>(QPoint(0, 0), on, nullptr));
        TLineTrace* t = traces.back().get();
        t->start = DoublePoint{x1, y1};
        t->end = DoublePoint{x2, y2};
        t->width = width;
        t->creationFinished = true;
        t->computeProfile();
        return t;
    }

    static float sample(TLineTrace* t, int j) { return *t->profile->pixelAt(j, 1); }

    std::unique_ptr<TToolWindow> palette;
    // Traces go before the images they lie on.
    std::vector<std::unique_ptr<TImage>> images;
    std::vector<std::unique_ptr<TLineTrace>> traces;
};

} // namespace

TEST_F(LineTraceTest, SamplesAlongAndAcrossTheLine)
{
    TImage* plane = image(200, 1200, [](int x, int y) { return float(x + 1000 * y); });
    TLineTrace* t = trace(plane, 10, 20, 110, 20);
    ASSERT_EQ(t->profile->width, 100);
    EXPECT_EQ(t->profile->height, 2);
    for (int j : {0, 1, 57, 99}) {
        EXPECT_EQ(*t->profile->pixelAt(j, 0), float(j));
        EXPECT_EQ(sample(t, j), float(10 + j + 20000)) << j;
    }

    // Across a horizontal line the offsets run along y: widths 2 and 3 take
    // rows 19..21, width 4 rows 18..22; on the first row only the rows inside.
    TImage* squares = image(200, 60, [](int, int y) { return float(y * y); });
    const struct {
        float width;
        double y;
        float expected;
    } widths[] = {{1, 20, 400.0f},
                  {2, 20, (361 + 400 + 441) / 3.0f},
                  {3, 20, (361 + 400 + 441) / 3.0f},
                  {4, 20, (324 + 361 + 400 + 441 + 484) / 5.0f},
                  {3, 0, 0.5f}};
    for (const auto& c : widths) {
        SCOPED_TRACE(c.width);
        EXPECT_FLOAT_EQ(sample(trace(squares, 10, c.y, 50, c.y, c.width), 5), c.expected);
    }

    // A vertical trace, and one steeper than 1000 : 1, sample across x.
    TImage* columns = image(60, 1200, [](int x, int) { return float(x * x); });
    EXPECT_FLOAT_EQ(sample(trace(columns, 20, 10, 20, 60, 3), 7), (361 + 400 + 441) / 3.0f);
    TLineTrace* steep = trace(columns, 20, 10, 21, 1010, 3);
    EXPECT_EQ(steep->profile->width, 1000);
    EXPECT_FLOAT_EQ(sample(steep, 0), (361 + 400 + 441) / 3.0f);

    // Beyond the image: pulled back to the last column, and kept there.
    TLineTrace* beyond = trace(plane, 150, 20, 400, 20);
    EXPECT_EQ(beyond->end.x, 199.0);
    EXPECT_EQ(beyond->profile->width, 49);
}

TEST_F(LineTraceTest, DisplayModesAndWrappedImages)
{
    TImage* real = image(64, 64, [](int x, int) { return float(x - 10); });
    const struct {
        int mode;
        float expected; // at sample 5, pixel x = 15
    } modes[] = {{kDisplayModulus, 5.0f},
                 {kDisplayPhase, 0.0f},
                 {kDisplayModulusSquare, 25.0f},
                 {kDisplayRealPart, 5.0f},
                 {kDisplayImaginaryPart, 0.0f}};
    for (const auto& c : modes) {
        SCOPED_TRACE(c.mode);
        real->complexDisplayMode = c.mode;
        EXPECT_FLOAT_EQ(sample(trace(real, 10, 30, 40, 30), 5), c.expected);
    }

    // A transform shown centred: the trace reads the picture, not the store.
    TImage* wrapped = image(64, 64, [](int x, int y) { return float(x + 100 * y); });
    wrapped->isRealSpace = false;
    wrapped->store->isWrapped = 1;
    TLineTrace* t = trace(wrapped, 0, 40, 40, 40);
    // Picture pixel (x, 40) is store pixel (x - 32 wrapped, 8).
    EXPECT_FLOAT_EQ(sample(t, 0), float(32 + 100 * 8));
    EXPECT_FLOAT_EQ(sample(t, 35), float(3 + 100 * 8));
    EXPECT_FLOAT_EQ(wrapped->magnitudeAt(0, 40), float(32 + 100 * 8));
}

TEST_F(LineTraceTest, WidthPromptInfoAndTheGraphLink)
{
    TImage* plane = image(100, 80, [](int x, int) { return float(x); });
    TLineTrace* t = trace(plane, 10, 20, 110, 20);
    char text[256];
    t->getInfoText(text);
    const QString info = QString::fromLatin1(text);
    EXPECT_TRUE(info.startsWith("LineTrace=89.0 \nAngle=")) << info.toStdString(); // clamped to 99
    EXPECT_TRUE(info.endsWith("x1,y1 = 10,20\nx2,y2 = 99,20")) << info.toStdString();

    // A width the image cannot take is refused and asked again; Cancel
    // keeps the width.
    const float before = t->width;
    scriptedUi().queueAnswer(QStringLiteral("0"));
    t->editWidth();
    EXPECT_EQ(t->width, before);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"\"Line Trace Integration Width in pixels\" must be a whole number from 1 to 100."});
    scriptedUi().queueAnswer(QStringLiteral("5000"));
    scriptedUi().queueAnswer(QStringLiteral("100"));
    t->editWidth();
    EXPECT_EQ(t->width, 100.0f);

    // The first profile opened a graph; deleting the trace leaves the graph
    // with its last curve.
    QPointer<TGraphWindow> graph = t->graphWindow;
    ASSERT_FALSE(graph.isNull());
    EXPECT_EQ(graph->windowTitle(), "A0 : LineTrace ");
    EXPECT_EQ(graph->curveStore->width, 89);
    traces.clear();
    ASSERT_FALSE(graph.isNull());
    EXPECT_EQ(graph->lineTrace, nullptr);
    EXPECT_EQ(graph->curveStore->width, 89);

    // Closing the graph makes the next profile open a new one.
    TLineTrace* second = trace(plane, 10, 30, 60, 30);
    QPointer<TGraphWindow> first = second->graphWindow;
    ASSERT_FALSE(first.isNull());
    delete first.data();
    EXPECT_EQ(second->graphWindow, nullptr);
    second->moveBy(1, 0);
    ASSERT_NE(second->graphWindow, nullptr);
    EXPECT_EQ(second->graphWindow->curveStore->width, 50);
}

TEST_F(LineTraceTest, TheImageWindowsTraceTool)
{
    auto* shown = new TImage(100, 100, nullptr, 90.0f, kPixelFloat);
    shown->setTitle("grain");
    shown->showInWindow(nullptr, nullptr);
    auto* w = dynamic_cast<TImageWindow*>(shown->window);
    ASSERT_NE(w, nullptr);
    auto send = [w](QEvent::Type type, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w->view, &e);
    };
    setCurrentTool(kLineTraceTool);
    send(QEvent::MouseButtonPress, QPoint(10, 10));
    send(QEvent::MouseMove, QPoint(12, 12));
    send(QEvent::MouseButtonRelease, QPoint(12, 12));
    EXPECT_EQ(w->displayList->count, 0);
    EXPECT_EQ(currentTool(), kPointerTool);

    setCurrentTool(kLineTraceTool);
    send(QEvent::MouseButtonPress, QPoint(60, 50));
    send(QEvent::MouseMove, QPoint(10, 50));
    send(QEvent::MouseButtonRelease, QPoint(10, 50));
    ASSERT_EQ(w->displayList->count, 1);
    auto* t = dynamic_cast<TLineTrace*>(w->displayList->objectAtIndex(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->start.x, 10.0); // ordered by x
    EXPECT_TRUE(t->isSelected());
    ASSERT_NE(t->graphWindow, nullptr);
    EXPECT_EQ(t->graphWindow->windowTitle(), "A1 : LineTrace grain");
    EXPECT_EQ(t->profile->width, 50);
}
