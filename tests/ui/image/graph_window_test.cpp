// Graph windows: curves from images, limits, tags, the text file, zooming,
// the hand tool, pasting and merging, the cursor, rulers and the style dialog.

#include "image_window_support.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

#include "model/annotations/line_trace.h"
#include "ui/frame/log_window.h"
#include "core/object_list.h"
#include "model/image/array2d.h"
#include "model/image/plot.h"
#include "ui/image/graph_cursor.h"
#include "ui/image/graph_options_window.h"
#include "ui/image/graph_ruler.h"
#include "ui/image/graph_window.h"
#include "scripted_user_interaction.h"

namespace {

// A w x h real image whose row r holds values(r, k).
template <typename F>
TImage* rows(int w, int h, F values)
{
    std::vector<float> v(std::size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k)
            v[std::size_t(r) * w + k] = values(r, k);
    return new TImage(w, h, v.data(), 90.0f, kPixelFloat);
}

float hueOf(const ColorRGB& c)
{
    return c.toQColor().hueF();
}

} // namespace

using GraphWindowTest = ImageWindowTest;

TEST_F(GraphWindowTest, CurvesFromImages)
{
    // A 1-D image opens a graph of bars with y limits 5 % beyond the data.
    TImage* line = rows(100, 1, [](int, int k) { return float(k); });
    line->pixelSizeX = 0.5f;
    line->setTitle("profile");
    line->showInWindow(nullptr, nullptr);
    auto* g = dynamic_cast<TGraphWindow*>(line->window);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->windowTitle(), "A0 : profile");
    EXPECT_EQ(g->curveCount, 1);
    EXPECT_EQ(g->curveStyles[0].plotStyle, kPlotFilled);
    EXPECT_FLOAT_EQ(g->xMin, 0.0f);
    EXPECT_FLOAT_EQ(g->xMax, 99 * 0.5f);
    EXPECT_FLOAT_EQ(g->yMin, -99.0f / 20);
    EXPECT_FLOAT_EQ(g->yMax, 99.0f + 99.0f / 20);

    // Three rows: three line curves, the hue advancing by a third.
    auto* three = new TGraphWindow(rows(10, 3, [](int r, int k) { return float(r * k); }), nullptr);
    ASSERT_EQ(three->curveCount, 3);
    const float base = hueOf(CurveStyle().color);
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(three->curveStyles[m].plotStyle, kPlotLine);
        EXPECT_NEAR(std::fmod(hueOf(three->curveColors[m]) - base + 2.0f, 1.0f), std::fmod(m / 3.0f, 1.0f), 2e-3)
            << m;
    }

    // A real Fourier row is shown rotated by half its width.
    TImage* fourier = rows(8, 1, [](int, int k) { return float(10 + k); });
    fourier->isRealSpace = false;
    fourier->pixelSizeX = 0.25f;
    auto* f = new TGraphWindow(fourier, nullptr);
    EXPECT_FLOAT_EQ(f->storeValue(0, 0), -4 * 0.25f);
    EXPECT_FLOAT_EQ(f->storeValue(0, 7), 3 * 0.25f);
    EXPECT_FLOAT_EQ(f->storeValue(1, 0), 14.0f); // column 4 at -4p

    // x-y pairs: 5 rows give 2 curves of points and lines; row 4 is not shown.
    TImage* pairs = rows(6, 5, [](int r, int k) { return r == 4 ? 1000.0f : float(r * 10 + k); });
    pairs->setDisplayKind(kDisplayOtherCurve);
    auto* xy = new TGraphWindow(pairs, nullptr);
    ASSERT_EQ(xy->curveCount, 2);
    EXPECT_EQ(xy->curveStyles[1].plotStyle, kPlotPointsLine);
    EXPECT_FLOAT_EQ(xy->storeValue(1, 2), 22.0f); // x of curve 1 from row 2
    EXPECT_FLOAT_EQ(xy->storeValue(3, 2), 32.0f); // its y from row 3
    EXPECT_FLOAT_EQ(xy->dataMinX, 0.0f);
    EXPECT_FLOAT_EQ(xy->dataMaxX, 25.0f);
    EXPECT_FLOAT_EQ(xy->dataMaxY, 35.0f);

    // One x-y row alone has no partner row: it is not read past its end.
    TImage* single = rows(4, 1, [](int, int k) { return float(k + 1); });
    single->setDisplayKind(kDisplayOtherCurve);
    auto* lone = new TGraphWindow(single, nullptr);
    EXPECT_EQ(lone->curveCount, 1);
    EXPECT_FLOAT_EQ(lone->storeValue(1, 3), 4.0f);

    // All zero: y limits -0.05 and 0.05.
    auto* flat = new TGraphWindow(rows(5, 1, [](int, int) { return 0.0f; }), nullptr);
    EXPECT_FLOAT_EQ(flat->yMin, -0.05f);
    EXPECT_FLOAT_EQ(flat->yMax, 0.05f);

    TImage* tagged = rows(5, 1, [](int, int k) { return float(k); });
    tagged->windowTagNumber = 600;
    tagged->setTitle("t");
    auto* high = new TGraphWindow(tagged, nullptr);
    EXPECT_EQ(scriptedUi().messages(), QStringList{"Please use a window tag in the range 0-499"});
    EXPECT_TRUE(high->windowTitle().startsWith("A499 : "));
}

TEST_F(GraphWindowTest, ReloadFollowsAnImageOfAnotherSize)
{
    auto* g = new TGraphWindow(rows(10, 1, [](int, int k) { return float(k); }), nullptr);
    TImage* replacement = rows(20, 2, [](int r, int k) { return float(r + k); });
    replacement->setDisplayKind(kDisplayRealCurve);
    delete g->sourceImage;
    g->sourceImage = replacement;
    g->reloadFromImage(true);
    EXPECT_EQ(g->curveCount, 2);
    EXPECT_EQ(g->curveStore->width, 20);
    EXPECT_FLOAT_EQ(g->storeValue(3, 19), 20.0f);
}

TEST_F(GraphWindowTest, TextFileAndItsFailure)
{
    auto* g = new TGraphWindow(rows(3, 2, [](int r, int k) { return float(r * 10 + k); }), nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath("graph.txt");
    ASSERT_TRUE(g->writeText(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Positions in pixels (the image is not calibrated) and values.
    EXPECT_EQ(file.readAll(), QByteArray("Position (Pixels)\tValue\n"
                                         "0.0\t0.0\n1.0\t1.0\n2.0\t2.0\n"
                                         "Position (Pixels)\tValue\n"
                                         "0.0\t10.0\n1.0\t11.0\n2.0\t12.0\n"));
    // Values six decimals would round away read back as they are.
    auto* tiny = new TGraphWindow(rows(4, 1, [](int, int k) { return float(k + 1) * 1.7e-8f; }), nullptr);
    ASSERT_TRUE(tiny->writeText(dir.filePath("tiny.txt")));
    QFile tinyFile(dir.filePath("tiny.txt"));
    ASSERT_TRUE(tinyFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = tinyFile.readAll().split('\n');
    ASSERT_EQ(lines.size(), 6);
    for (int k = 0; k < 4; ++k) {
        const QList<QByteArray> columns = lines[k + 1].split('\t');
        ASSERT_EQ(columns.size(), 2);
        EXPECT_EQ(columns[0].toFloat(), tiny->storeValue(0, k));
        EXPECT_EQ(columns[1].toFloat(), tiny->storeValue(1, k)) << lines[k + 1].toStdString();
    }
    EXPECT_FALSE(g->writeText(dir.filePath("missing/folder/graph.txt")));
    EXPECT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unable to save the file "));
}

TEST_F(GraphWindowTest, ZoomClicksWheelAndHand)
{
    auto* g = new TGraphWindow(rows(101, 1, [](int, int k) { return float(k); }), nullptr);
    const IntRect a = g->plotArea();
    const QPoint middle((a.left + a.right) / 2, (a.top + a.bottom) / 2);
    setCurrentTool(kZoomTool);
    const struct {
        Qt::KeyboardModifiers modifiers;
        double factor;
    } clicks[] = {{Qt::NoModifier, 1.1},
                  {Qt::ShiftModifier, 2.0},
                  {Qt::AltModifier, 1.0f / 1.1f},
                  {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.factor);
        g->resetView();
        const double width = g->xMax - g->xMin;
        const QPointF at(middle);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(g->view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, c.modifiers);
        QApplication::sendEvent(g->view, &release);
        EXPECT_NEAR((g->xMax - g->xMin), width / c.factor, 1e-3);
    }

    // A 10 x 50 rectangle zooms by the click factor; a 100 x 100 one to itself.
    auto dragBox = [&](QPoint from, QPoint to) {
        for (auto [type, at] : {std::pair{QEvent::MouseButtonPress, from}, std::pair{QEvent::MouseMove, to},
                                std::pair{QEvent::MouseButtonRelease, to}}) {
            const QPointF where(at);
            QMouseEvent e(type, where, where, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(g->view, &e);
        }
    };
    g->resetView();
    dragBox(middle, middle + QPoint(10, 50));
    EXPECT_NEAR(g->xMax - g->xMin, 100.0 / 1.1, 1e-3);
    g->resetView();
    double gx0 = 0, gx1 = 0;
    g->screenToGraph(middle.x(), 0, &gx0, nullptr);
    g->screenToGraph(middle.x() + 100, 0, &gx1, nullptr);
    dragBox(middle, middle + QPoint(100, 100));
    EXPECT_NEAR(g->xMin, gx0, 1e-3);
    EXPECT_NEAR(g->xMax, gx1, 1e-3);

    g->resetView();
    const double width = g->xMax - g->xMin;
    for (int delta : {5, 120}) {
        const QPointF at(middle);
        QWheelEvent e(at, at, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->view, &e);
    }
    EXPECT_NEAR(g->xMax - g->xMin, width / std::sqrt(1.2), 1e-3);

    // Hand: 5 pixels inside the bottom edge stretches x, the middle pans,
    // and a stretch step with the pointer on the frame changes nothing.
    setCurrentTool(kHandTool);
    auto press = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(g->view, &e);
    };
    auto moveTo = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g->view, &e);
    };
    press(QPoint(middle.x(), a.bottom - 5));
    EXPECT_EQ(g->handMode, 2);
    press(middle);
    EXPECT_EQ(g->handMode, 1);
    g->resetView();
    const float before = g->xMin;
    moveTo(middle + QPoint(10, 0));
    EXPECT_LT(g->xMin, before); // the curves follow the pointer
    g->resetView();
    press(QPoint(a.right - 20, a.bottom - 5));
    ASSERT_EQ(g->handMode, 2);
    const float xMax = g->xMax;
    moveTo(QPoint(a.right, a.bottom - 5));
    EXPECT_TRUE(std::isfinite(g->xMax));
    EXPECT_EQ(g->xMax, xMax);
    EXPECT_GT(g->xMax, g->xMin);
}

TEST_F(GraphWindowTest, PastingAndMerging)
{
    auto* g = new TGraphWindow(rows(4, 1, [](int, int k) { return float(k); }), nullptr);
    TImage* pasted = rows(6, 2, [](int r, int k) { return float(100 * (r + 1) + k); });
    pasted->setDisplayKind(kDisplayRealCurve);
    putObjectOnClipboard(pasted);
    g->altDown = true;
    g->doCommandPaste();
    ASSERT_EQ(g->curveCount, 3);
    EXPECT_EQ(g->curveStore->width, 6);
    EXPECT_EQ(g->sourceImage->height, 3);
    EXPECT_FLOAT_EQ(g->storeValue(3 + 2, 5), 205.0f);
    EXPECT_FLOAT_EQ(g->storeValue(3 + 0, 3), 3.0f);
    EXPECT_EQ(g->pointCounts[0], 4);
    EXPECT_EQ(g->pointCounts[2], 6);
    // The first new curve repeats curve 0's colour, the second differs.
    EXPECT_EQ(g->curveColors[1].toQColor(), g->curveColors[0].toQColor());
    EXPECT_NE(g->curveColors[2].toQColor(), g->curveColors[1].toQColor());
    EXPECT_FLOAT_EQ(g->dataMaxY, 205.0f);

    // Into the graph of a line trace nothing is merged.
    TImage* traced = rows(50, 50, [](int, int k) { return float(k); });
    auto trace = std::make_unique<TLineTrace>(QPoint(5, 5), traced, nullptr);
    auto* t = new TGraphWindow(trace.get(), nullptr);
    t->altDown = true;
    t->doCommandPaste();
    EXPECT_EQ(t->curveCount, 1);
    ASSERT_NE(gLogWindow, nullptr);
    EXPECT_TRUE(gLogWindow->textEdit->toPlainText().contains("Cannot Paste Graph into an active line trace"));
    delete t;
    trace.reset();
    delete traced;

    // Without Alt a pasted curve opens in its own window.
    const int before = gWindowList.count;
    g->altDown = false;
    g->doCommandPaste();
    EXPECT_EQ(gWindowList.count, before + 1);
}

TEST_F(GraphWindowTest, CursorSnapsAndReadsOut)
{
    for (float pixel : {1.0f, 0.1f}) {
        SCOPED_TRACE(pixel);
        TImage* image = rows(10, 1, [](int, int k) { return float(k * k); });
        image->pixelSizeX = pixel;
        auto* g = new TGraphWindow(image, nullptr);
        double sx = 0.0, sy = 0.0;
        g->graphToScreen(3.3 * pixel, 0.0, &sx, &sy);
        TGraphCursor cursor(g, QPoint(int(sx), int(sy)), g->plotArea(), 10, g->xMin, g->xMax, 1.0f, "", "");
        EXPECT_NEAR(cursor.graphX, 3 * pixel, 1e-6); // the nearer point
        EXPECT_FLOAT_EQ(float(cursor.graphY), 9.0f);
        EXPECT_EQ(cursor.xReadout(), pixel == 1.0f ? "3" : "0.30");
        EXPECT_EQ(cursor.yReadout(), "9.0000");
        cursor.window = nullptr;
        delete g;
    }
}

TEST_F(GraphWindowTest, RulerLengths)
{
    auto* g = new TGraphWindow(rows(100, 1, [](int, int k) { return float(k); }), nullptr);
    TGraphRuler ruler(QPoint(0, 0), g, &kRedColor);
    ruler.startX = 10.0;
    ruler.endX = 30.0;
    EXPECT_EQ(ruler.lengthLabel(), "20 Px");

    TImage* calibrated = rows(100, 1, [](int, int k) { return float(k); });
    calibrated->pixelSizeX = 0.1f;
    calibrated->setUnits(kUnitNanometre);
    auto* nm = new TGraphWindow(calibrated, nullptr);
    TGraphRuler second(QPoint(0, 0), nm, &kRedColor);
    second.startX = 1.0;
    second.endX = 3.0;
    EXPECT_EQ(second.lengthLabel(), "2.000 nm (20.0 Px)");
    char text[256];
    second.getInfoText(text);
    EXPECT_STREQ(text, "Ruler:\nL=2.000 nm(20.0 Px)");
    // Angstroms and reciprocal angstroms as the rest of the program spells them.
    for (const auto& [unit, label, info] :
         {std::tuple{kUnitAngstrom, "20.00 \u00c5 (20.0 Px)", "Ruler:\nL=20.00 \u00c5(20.0 Px)"},
          std::tuple{kUnitReciprocalAngstrom, "20.000 \u00c5\u207b\u00b9 (20.0 Px)",
                     "Ruler:\nL=20.00 \u00c5\u207b\u00b9(20.0 Px)"}}) {
        TImage* angstroms = rows(100, 1, [](int, int k) { return float(k); });
        angstroms->pixelSizeX = 1.0f;
        angstroms->setUnits(unit);
        auto* shown = new TGraphWindow(angstroms, nullptr);
        {
            TGraphRuler ruler(QPoint(0, 0), shown, &kRedColor);
            ruler.startX = 10.0;
            ruler.endX = 30.0;
            EXPECT_EQ(ruler.lengthLabel(), QString::fromUtf8(label));
            ruler.getInfoText(text);
            EXPECT_STREQ(text, info);
        }
        delete shown;
    }

    // Dragging the whole ruler against the end of the data keeps its length.
    second.grabbedHandle = 1;
    second.grabX = 2.0f;
    double sx = 0.0, sy = 0.0;
    nm->graphToScreen(50.0, 0.0, &sx, &sy);
    QMouseEvent far(QEvent::MouseMove, QPointF(sx, sy), QPointF(sx, sy), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    second.mouseMove(&far, 0);
    EXPECT_NEAR(second.endX, 9.9, 1e-5);
    EXPECT_NEAR(second.endX - second.startX, 2.0, 1e-5);
}

TEST_F(GraphWindowTest, StyleDialogKeepsOrderAndIgnoresBadSizes)
{
    auto* g = new TGraphWindow(rows(10, 1, [](int, int k) { return float(k); }), nullptr);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(g->view, &request);
    TGraphOptionsWindow* dialog = g->styleDialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("xMax")->text(), "9");

    dialog->xMinEdited("9");
    EXPECT_FLOAT_EQ(g->xMin, 0.0f);
    dialog->xMinEdited("abc"); // no number: nothing changes
    EXPECT_FLOAT_EQ(g->xMin, 0.0f);
    dialog->xMinEdited("2");
    EXPECT_FLOAT_EQ(g->xMin, 2.0f);
    dialog->yMaxEdited("-100");
    EXPECT_GT(g->yMax, g->yMin);

    for (const char* size : {"0", "-3", "big"}) {
        dialog->spotSizeEdited(size);
        EXPECT_EQ(g->curveStyles[0].markerSize, 4) << size;
    }
    dialog->spotSizeEdited("7");
    EXPECT_EQ(g->curveStyles[0].markerSize, 7);
    dialog->drawCirclesClicked(true);
    EXPECT_EQ(g->curveStyles[0].markerShape, kMarkerCircles);
    dialog->drawPointsLineClicked(true);
    EXPECT_EQ(g->curveStyles[0].plotStyle, kPlotPointsLine);

    // Closing first closes only the dialog.
    EXPECT_FALSE(g->canClose());
    EXPECT_EQ(g->styleDialog, nullptr);
    EXPECT_TRUE(g->canClose());
}

// A limit or marker size the graph cannot use is refused when its typing
// ends: the message names the field, which keeps the focus, the dialog stays
// open, and the graph keeps its limits and its picture. While a number is
// typed, its parts ("-", "1e") change nothing.
TEST_F(GraphWindowTest, StyleDialogRefusesNumbersTheGraphCannotUse)
{
    auto* g = new TGraphWindow(rows(10, 1, [](int, int k) { return float(k); }), nullptr);
    g->resize(500, 400);
    g->show();
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(g->view, &request);
    TGraphOptionsWindow* dialog = g->styleDialog;
    ASSERT_NE(dialog, nullptr);
    auto picture = [g] {
        QImage image(g->size(), QImage::Format_ARGB32);
        g->render(&image);
        return image;
    };
    const float limits[] = {g->xMin, g->xMax, g->yMin, g->yMax};
    const QImage before = picture();
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {"yMax", "inf", "\"Y-Axis Max\" must be a number greater than -0.45 and at most 1e+38."},
        {"yMax", "abc", "\"Y-Axis Max\" must be a number greater than -0.45 and at most 1e+38."},
        {"yMax", "-1", "\"Y-Axis Max\" must be a number greater than -0.45 and at most 1e+38."},
        {"yMin", "-1e39", "\"Y-Axis Min\" must be a number at least -1e+38 and less than 9.45."},
        {"xMin", "nan", "\"X-Axis Min\" must be a number at least -1e+38 and less than 9."},
        {"xMax", "", "\"X-Axis Max\" must be a number greater than 0 and at most 1e+38."},
        {"markerSize", "0", "\"Size\" must be a whole number from 1 to 32767."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " = '" << c.text << "'");
        scriptedUi().clear();
        dialog->updateControls();
        auto* edit = dialog->findChild<QLineEdit*>(c.field);
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        edit->selectAll();
        QApplication::processEvents();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, c.text);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message});
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->text(), c.text);
        EXPECT_EQ(g->xMin, limits[0]);
        EXPECT_EQ(g->xMax, limits[1]);
        EXPECT_EQ(g->yMin, limits[2]);
        EXPECT_EQ(g->yMax, limits[3]);
        EXPECT_EQ(g->curveStyles[0].markerSize, 4);
        EXPECT_TRUE(picture() == before);
    }

    // A usable number typed key by key is taken as it grows, the keyboard
    // staying with its field, and its end says nothing.
    scriptedUi().clear();
    auto* yMax = dialog->findChild<QLineEdit*>("yMax");
    yMax->setFocus();
    yMax->selectAll();
    QApplication::processEvents();
    for (QChar key : QStringLiteral("-1e-1")) {
        QTest::keyClicks(QApplication::focusWidget(), QString(key));
        QApplication::processEvents();
    }
    EXPECT_EQ(yMax->text(), "-1e-1");
    QTest::keyClick(yMax, Qt::Key_Return);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_FLOAT_EQ(g->yMax, -0.1f);
    delete g;
}

// A line trace across a 1024 x 1024 detector image: counts of about 18000
// on a gentle slope, with shot noise, so that the profile runs from about
// 16900 to 19950. The y axis scales its tick texts by 10^4, and its
// "*10**4" label is drawn in the window, above the axis, where nothing else
// is; the ticks read with it agree with the cursor's read-out.
TEST_F(GraphWindowTest, LineTraceOfLargeCountsShowsItsPowerOfTen)
{
    std::mt19937 random(19451);
    TImage* detector = rows(1024, 1024, [&](int r, int k) {
        std::normal_distribution<float> shot(0.0f, 134.0f); // the square root of the counts
        return 17000.0f + 2.8f * k + 0.2f * r + shot(random);
    });
    auto trace = std::make_unique<TLineTrace>(QPoint(5, 5), detector, nullptr);
    const int n = 1000;
    trace->profile = new TArray2D(n, 2, 1, nullptr);
    for (int k = 0; k < n; ++k) {
        *trace->profile->pixelAt(k, 0) = float(k);
        *trace->profile->pixelAt(k, 1) = *detector->store->pixelAt(12 + k, 500);
    }
    auto* g = new TGraphWindow(trace.get(), nullptr);
    ASSERT_GT(g->dataMinY, 16000.0f);
    ASSERT_LT(g->dataMaxY, 21000.0f);
    QImage shown(g->viewWidth(), g->viewHeight(), QImage::Format_RGB32);
    {
        QPainter painter(&shown);
        g->paintContents(&painter);
    }
    const IntRect plot = g->plotArea();
    int dark = 0;
    for (int y = 0; y < plot.top - 8; ++y)
        for (int x = 0; x < plot.left + 12; ++x)
            dark += qGray(shown.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20) << "no power-of-ten label above the y axis";

    const PlotAxisTicks ticks = plotAxisTicks(g->yMin, g->yMax, 2);
    ASSERT_TRUE(ticks.powerLabel);
    EXPECT_EQ(ticks.power, 4);
    // The cursor on the point of the largest count reads that count; the
    // labelled tick nearest it, read with the power, lies within half the
    // labels' spacing of it.
    int top = 0;
    for (int k = 1; k < n; ++k)
        if (g->storeValue(1, k) > g->storeValue(1, top))
            top = k;
    double sx = 0.0, sy = 0.0;
    g->graphToScreen(g->storeValue(0, top), g->storeValue(1, top), &sx, &sy);
    TGraphCursor cursor(g, QPoint(int(sx), int(sy)), g->plotArea(), short(n), g->xMin, g->xMax, 1.0f, "", "");
    const double read = cursor.yReadout().toDouble();
    const PlotTick* nearest = nullptr;
    double spacing = INFINITY, previous = NAN;
    for (const PlotTick& tick : ticks.ticks) {
        if (!tick.labelled)
            continue;
        if (!std::isnan(previous))
            spacing = std::min(spacing, double(tick.value) - previous);
        previous = tick.value;
        if (!nearest || std::fabs(tick.value - read) < std::fabs(nearest->value - read))
            nearest = &tick;
    }
    ASSERT_NE(nearest, nullptr);
    char text[80];
    plotTickText(nearest->value, std::max(std::fabs(g->yMin), std::fabs(g->yMax)), text, sizeof text);
    EXPECT_NEAR(std::atof(text) * 1e4, read, spacing / 2) << text << " x 10^4 against " << read;
    cursor.window = nullptr;
    delete g;
    trace.reset();
    delete detector;
}

// A spectrum's y caption stands clear of the y axis's tick labels in a
// 700 x 560 window: the caption's pixels (what drawing it adds) lie left of
// every dark pixel the tick labels leave in the margin.
TEST_F(GraphWindowTest, TheYCaptionStandsClearOfTheTickLabels)
{
    // Counts from 0.2 to 2.2 over 0 to 25.5 eV.
    TImage* spectrum = rows(256, 1, [](int, int k) { return 0.2f + 2.0f * float(k) / 255.0f; });
    spectrum->setAxisCalibration(0.1f, kUnitElectronVolts, 1.0f, kUnitElectronVolts);
    ASSERT_STREQ(spectrum->unitY, "Counts");
    spectrum->showInWindow(nullptr, nullptr);
    auto* g = dynamic_cast<TGraphWindow*>(spectrum->window);
    ASSERT_NE(g, nullptr);
    g->resize(700, 560);
    QApplication::processEvents();
    const auto shown = [g] {
        QImage picture(g->viewWidth(), g->viewHeight(), QImage::Format_RGB32);
        QPainter painter(&picture);
        g->paintContents(&painter);
        return picture;
    };
    const QImage captioned = shown();
    const QString caption = g->yUnitLabel;
    g->yUnitLabel.clear();
    const QImage bare = shown();
    g->yUnitLabel = caption;

    const IntRect plot = g->plotArea();
    int captionRight = -1, ticksLeft = plot.left;
    for (int y = plot.top; y <= plot.bottom; ++y)
        for (int x = 0; x < plot.left - 1; ++x) {
            if (captioned.pixel(x, y) != bare.pixel(x, y))
                captionRight = std::max(captionRight, x);
            if (qGray(bare.pixel(x, y)) < 160)
                ticksLeft = std::min(ticksLeft, x);
        }
    ASSERT_GE(captionRight, 0) << "no caption drawn";
    ASSERT_LT(ticksLeft, plot.left - 4) << "no tick labels drawn";
    EXPECT_LT(captionRight, ticksLeft);
    delete g;
}

// Graphs name their units as the rest of the program spells them: the x
// caption of a curve in angstroms or reciprocal angstroms, the cursor's
// read-out and the header of the saved text (UTF-8), which reads back as
// written.
TEST_F(GraphWindowTest, CaptionsReadOutsAndSavedHeadersSpellTheAngstrom)
{
    QTemporaryDir dir;
    const struct {
        int unit;
        const char* caption;
    } cases[] = {{kUnitAngstrom, "\u00c5"}, {kUnitReciprocalAngstrom, "\u00c5\u207b\u00b9"}, {kUnitNanometre, "nm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TImage* image = rows(4, 1, [](int, int k) { return float(k); });
        image->pixelSizeX = 1.5f;
        image->setUnits(c.unit);
        auto* g = new TGraphWindow(image, nullptr);
        EXPECT_EQ(g->xUnitLabel, QString::fromUtf8(c.caption));
        TGraphCursor cursor(g, QPoint(0, 0), g->plotArea(), 4, g->xMin, g->xMax, 1.0f, g->xUnitLabel, g->yUnitLabel);
        EXPECT_TRUE(cursor.xReadout().endsWith(QString::fromUtf8(c.caption))) << cursor.xReadout().toStdString();
        cursor.window = nullptr;
        const QString path = dir.filePath("graph.txt");
        ASSERT_TRUE(g->writeText(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readLine()), QStringLiteral("Position (%1)\tValue\n").arg(QString::fromUtf8(c.caption)));
        delete g;
    }
}

// A line trace's graph: its y axis carries several labelled ticks whatever
// the range of the profile, and a caption with the unit of its values; its
// x caption and the saved header give the trace's length unit.
TEST_F(GraphWindowTest, ALineTraceGraphLabelsItsYAxisAndNamesItsUnits)
{
    TImage* image = rows(64, 64, [](int r, int k) { return float(r + k); });
    image->pixelSizeX = image->pixelSizeY = 0.5f;
    image->setUnits(kUnitAngstrom);
    // Profiles spanning a fraction of a unit, about one unit, and several.
    for (const auto& [low, high] : {std::pair{0.42f, 0.58f}, std::pair{0.4f, 1.9f}, std::pair{17000.0f, 17600.0f},
                                    std::pair{3.0f, 9.5f}}) {
        SCOPED_TRACE(high);
        auto trace = std::make_unique<TLineTrace>(QPoint(5, 5), image, nullptr);
        const int n = 120;
        trace->profile = new TArray2D(n, 2, 1, nullptr);
        for (int k = 0; k < n; ++k) {
            *trace->profile->pixelAt(k, 0) = float(k);
            *trace->profile->pixelAt(k, 1) = low + (high - low) * float(k % 17) / 16.0f;
        }
        auto* g = new TGraphWindow(trace.get(), nullptr);
        EXPECT_EQ(g->xUnitLabel, QString::fromUtf8("\u00c5"));
        EXPECT_EQ(g->yUnitLabel, "Counts");
        QImage shown(g->viewWidth(), g->viewHeight(), QImage::Format_RGB32);
        {
            QPainter painter(&shown);
            g->paintContents(&painter);
        }
        // The ticks the painting drew on the y axis.
        int labelled = 0;
        for (const PlotTick& tick : plotAxisTicks(g->yMin, g->yMax, 2).ticks)
            labelled += tick.labelled && tick.value >= g->yMin && tick.value <= g->yMax;
        EXPECT_GE(labelled, 3);
        delete g;
        trace.reset();
    }
    delete image;
}
