// A line trace as the user makes one: a SER image in 0.01 nm pixels and a
// DM3 image in 0.25 nm pixels opened from files, the trace dragged with the
// trace tool over the shown image at zooms from 0.5 to 3.7, rows, columns and
// oblique lines, odd and even lengths. Against numpy's reference
// (tools/line_trace_reference.py): the ends land on the pixels pressed on,
// sample j reads the pixel nearest the point j pixels along the trace, the
// graph puts it at j times the pixel size, and a graph ruler dragged between
// two drawn samples reads their distance and its true count of pixels. Saved
// as text, its columns are named for what they hold.

#include "image_window_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/object_list.h"
#include "model/annotations/line_trace.h"
#include "model/image/array2d.h"
#include "model/image/image_3d.h"
#include "model/image/plot.h"
#include "model/imagefiles/open_image_file.h"
#include "ui/image/graph_ruler.h"
#include "ui/image/graph_window.h"
#include "scripted_user_interaction.h"

namespace {

struct TraceCase {
    QString name, file;
    double zoom = 1.0;
    int press[4] = {};       // pixels pressed on and released over (x1 y1 x2 y2)
    double ends[4] = {};     // the trace's ends on the image, ordered by x
    int count = 0;
    double spacing = 0.0;    // nm between samples
    std::vector<float> values;
};

std::vector<TraceCase> referenceCases()
{
    std::vector<TraceCase> cases;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/line_trace_reference.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return cases;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (f.size() == 14 && f[0] == "case") {
            TraceCase c;
            c.name = f[1];
            c.file = f[2];
            c.zoom = f[3].toDouble();
            for (int k = 0; k < 4; ++k) {
                c.press[k] = f[4 + k].toInt();
                c.ends[k] = f[8 + k].toDouble();
            }
            c.count = f[12].toInt();
            c.spacing = f[13].toDouble();
            cases.push_back(c);
        } else if (!f.isEmpty() && f[0] == "values" && !cases.empty()) {
            for (int k = 1; k < f.size(); ++k)
                cases.back().values.push_back(f[k].toFloat());
        }
    }
    return cases;
}

// The screen column where the last painted graph drew a graph x.
int drawnColumn(double x)
{
    return plotDeviceX(static_cast<float>(gPlotState.xScale * x + gPlotState.xOffset));
}

void paintGraph(TGraphWindow* g)
{
    QImage shown(g->viewWidth(), g->viewHeight(), QImage::Format_RGB32);
    QPainter painter(&shown);
    g->paintContents(&painter);
}

void sendToGraph(TGraphWindow* g, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), g->view->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(g->view, &e);
}

} // namespace

using LineTraceProfileTest = ImageWindowTest;

TEST_F(LineTraceProfileTest, SamplesLieOnePixelSizeApartAtEveryZoom)
{
    const std::vector<TraceCase> cases = referenceCases();
    ASSERT_EQ(cases.size(), 15u);
    // Room for the largest zoomed image, so that the whole drag stays in the view.
    setAvailableScreenGeometryOverride(QRect(0, 0, 4000, 3000));
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_EQ(static_cast<int>(c.values.size()), c.count);
        TImage* image = openImageFile(QStringLiteral(QUARVEX_TEST_DATA_DIR "/") + c.file);
        ASSERT_NE(image, nullptr);
        EXPECT_FLOAT_EQ(image->pixelSizeX, static_cast<float>(c.spacing));
        TImageWindow* w = open(image, "trace");
        ASSERT_NE(w, nullptr);
        const int W = image->store->width, H = image->store->height;
        w->resizeView(static_cast<int>(W * c.zoom) + 40, static_cast<int>(H * c.zoom) + 40);
        w->scale = c.zoom;
        w->originX = w->originY = 11.0;
        // The middle of the screen square an image pixel is drawn in.
        auto onPixel = [&](int x, int y) {
            return QPoint(static_cast<int>(std::floor(w->originX + (x + 0.5) * c.zoom)),
                          static_cast<int>(std::floor(w->originY + (y + 0.5) * c.zoom)));
        };
        setCurrentTool(kLineTraceTool);
        drag(w, onPixel(c.press[0], c.press[1]), onPixel(c.press[2], c.press[3]));
        auto* trace = dynamic_cast<TLineTrace*>(w->currentObject);
        ASSERT_NE(trace, nullptr);
        EXPECT_EQ(trace->start.x, c.ends[0]);
        EXPECT_EQ(trace->start.y, c.ends[1]);
        EXPECT_EQ(trace->end.x, c.ends[2]);
        EXPECT_EQ(trace->end.y, c.ends[3]);
        ASSERT_NE(trace->profile, nullptr);
        ASSERT_EQ(trace->profile->width, c.count);

        TGraphWindow* g = trace->graphWindow;
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->xUnitLabel, "nm");
        ASSERT_EQ(g->curveStore->width, c.count);
        int wrongValues = 0, wrongPlaces = 0, firstWrong = -1;
        for (int j = 0; j < c.count; ++j) {
            const bool valueWrong = g->storeValue(1, j) != c.values[j];
            const bool placeWrong = std::fabs(g->storeValue(0, j) - j * c.spacing) > 1e-5 * (1.0 + j * c.spacing);
            wrongValues += valueWrong;
            wrongPlaces += placeWrong;
            if ((valueWrong || placeWrong) && firstWrong < 0)
                firstWrong = j;
        }
        EXPECT_EQ(wrongValues, 0) << "first wrong sample " << firstWrong;
        EXPECT_EQ(wrongPlaces, 0) << "first wrong sample " << firstWrong;

        // Saved as text, as the user saves it: the columns are headed with
        // what they hold, the distance along the trace in its unit and the
        // value there, and hold the graph's samples: each reads back as the
        // float the graph holds.
        {
            QTemporaryDir folder;
            const QString saved = folder.filePath(c.name + ".txt");
            scriptedUi().queueAnswer(saved);
            g->doCommandSave();
            QFile file(saved);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            ASSERT_EQ(lines.size(), c.count + 2); // the header, the samples and the empty rest after the last line end
            EXPECT_EQ(lines[0].toStdString(), "Distance (nm)\tValue (Counts)");
            int unequal = 0, firstUnequal = -1;
            for (int j = 0; j < c.count; ++j) {
                const QList<QByteArray> columns = lines[j + 1].split('\t');
                ASSERT_EQ(columns.size(), 2) << lines[j + 1].toStdString();
                const bool same = std::strtof(columns[0].constData(), nullptr) == g->storeValue(0, j) &&
                                  std::strtof(columns[1].constData(), nullptr) == g->storeValue(1, j);
                unequal += !same;
                if (!same && firstUnequal < 0)
                    firstUnequal = j;
            }
            EXPECT_EQ(unequal, 0) << "first at sample " << firstUnequal << ": " << lines[firstUnequal + 1].toStdString();
        }

        // A ruler from the drawn sample a to the drawn sample b, the graph
        // zoomed in x until the samples lie two screen pixels apart or more.
        const int a = 5, b = std::min(a + 91, c.count - 1);
        const double plotWidth = g->plotArea().right - g->plotArea().left;
        g->xMin = 0.0f;
        g->xMax = static_cast<float>(std::min(c.count - 1.0, plotWidth / 2.0) * c.spacing);
        paintGraph(g);
        const int y = (g->plotArea().top + g->plotArea().bottom) / 2;
        setCurrentTool(kRulerTool);
        sendToGraph(g, QEvent::MouseButtonPress, QPoint(drawnColumn(a * c.spacing), y));
        sendToGraph(g, QEvent::MouseMove, QPoint(drawnColumn(b * c.spacing), y));
        sendToGraph(g, QEvent::MouseButtonRelease, QPoint(drawnColumn(b * c.spacing), y));
        auto* ruler = dynamic_cast<TGraphRuler*>(g->displayList->nthOfType(kObjectKindGraphRuler, 0));
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->lengthLabel().toStdString(),
                  QString::asprintf("%.3f nm (%d.0 Px)", (b - a) * c.spacing, b - a).toStdString());
        // Its ends show on the trace at the samples it joins.
        EXPECT_TRUE(trace->secondMarkerShown);
        EXPECT_NEAR(trace->markerPosition, a, 1e-3);
        EXPECT_NEAR(trace->secondMarkerPosition, b, 1e-3);

        // Pressed in the margin left of the curve, a ruler starts on the
        // first sample: it reads b samples, not b and a fraction.
        setCurrentTool(kRulerTool);
        sendToGraph(g, QEvent::MouseButtonPress, QPoint(drawnColumn(0.0) - 6, y));
        sendToGraph(g, QEvent::MouseMove, QPoint(drawnColumn(b * c.spacing), y));
        sendToGraph(g, QEvent::MouseButtonRelease, QPoint(drawnColumn(b * c.spacing), y));
        auto* fromMargin = dynamic_cast<TGraphRuler*>(g->displayList->nthOfType(kObjectKindGraphRuler, 0));
        ASSERT_NE(fromMargin, ruler);
        EXPECT_EQ(fromMargin->lengthLabel().toStdString(),
                  QString::asprintf("%.3f nm (%d.0 Px)", b * c.spacing, b).toStdString());

        // Recalibrated, the image gives the graph a new spacing; the ruler
        // counts its pixels in it, not in the spacing it was drawn on.
        image->pixelSizeX = image->pixelSizeY = static_cast<float>(2.0 * c.spacing);
        trace->computeProfile();
        EXPECT_NEAR(g->storeValue(0, 1), 2.0 * c.spacing, 1e-6);
        double length = 0.0, pixels = 0.0;
        ASSERT_EQ(std::sscanf(fromMargin->lengthLabel().toLatin1().constData(), "%lf nm (%lf Px)", &length, &pixels), 2);
        EXPECT_NEAR(length, pixels * 2.0 * c.spacing, 1e-3);
        delete g;
        delete w;
    }
}

// A line trace across a section of a volume reads its distances in the
// volume's unit (a volume calibrated at 0.25 angstroms per voxel), as a trace
// of a calibrated image does.
TEST_F(LineTraceProfileTest, ATraceOfAVolumeSectionIsInTheVolumesUnit)
{
    setAvailableScreenGeometryOverride(QRect(0, 0, 4000, 3000));
    auto calibrated = std::make_unique<TImage3D>(40, 40, 4, nullptr, kPixelFloat, 90.0f, false);
    calibrated->setVoxelSize(0.25f, 0.25f, 0.25f);
    calibrated->unitCode = kUnitAngstrom;
    calibrated->updateUnitStrings();
    {
        // The window owns the volume it shows.
        TImage3D* volume = calibrated.release();
        volume->showInWindow(nullptr);
        QCoreApplication::processEvents();
        auto* w = dynamic_cast<TImageWindow*>(volume->section()->window);
        ASSERT_NE(w, nullptr);
        w->resizeView(200, 200);
        w->scale = 4.0;
        w->originX = w->originY = 0.0;
        setCurrentTool(kLineTraceTool);
        drag(w, QPoint(10, 50), QPoint(110, 50));
        auto* trace = dynamic_cast<TLineTrace*>(w->currentObject);
        ASSERT_NE(trace, nullptr);
        ASSERT_NE(trace->graphWindow, nullptr);
        EXPECT_EQ(trace->graphWindow->xUnitLabel, QString::fromUtf8("\u00c5"));
        EXPECT_FLOAT_EQ(trace->sampleSpacing(), 0.25f);
    }
    setAvailableScreenGeometryOverride(QRect());
}
