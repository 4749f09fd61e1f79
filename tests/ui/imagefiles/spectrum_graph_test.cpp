// Spectra open as graphs whose x axis is the energy: origin + channel x step
// in the curve, the axis caption, the cursor read-out and the text file; their
// transforms have a frequency axis.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <random>

#include "model/image/image.h"
#include "model/imagefiles/open_image_file.h"
#include "reader_test_support.h"
#include "ser_writer.h"
#include "ui/image/graph_cursor.h"
#include "ui/frame/window_list.h"
#include "ui/image/graph_window.h"

TEST(SpectrumGraphs, EnergyAxisRunsFromTheOrigin)
{
    QTemporaryDir dir;
    // A SER spectrum of 2048 channels from 240 eV, 0.1 eV apart.
    ser::Series series;
    series.spectra = true;
    ser::Element e;
    e.dataType = 7;
    e.sizeX = 2048;
    e.offsetX = 240.0;
    e.deltaX = 0.1;
    QByteArray values(2048 * 4, '\0');
    for (int k = 0; k < 2048; ++k) {
        const float v = 1000.0f / (1.0f + k * 0.01f) + (k >= 440 ? 50.0f : 0.0f);
        std::memcpy(values.data() + 4 * k, &v, 4);
    }
    e.values = values;
    series.elements.push_back(e);
    const QString serPath = dir.filePath("carbon.ser");
    ASSERT_TRUE(ser::save(serPath, ser::write(series)));

    struct Case {
        QString path;
        int channels;
        double first, step;
    };
    // The DM3 fixture's origin is channel -1200 at 0.2 eV: its first
    // channel lies at 240 eV.
    const Case cases[] = {{dataPath("dm3_eels_origin.dm3"), 1024, 240.0, 0.2}, {serPath, 2048, 240.0, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TImage* image = openImageFile(c.path);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, c.channels);
        auto* g = new TGraphWindow(image, nullptr);
        const double last = c.first + (c.channels - 1) * c.step;
        EXPECT_NEAR(g->storeValue(0, 0), c.first, 1e-4);
        EXPECT_NEAR(g->storeValue(0, c.channels - 1), last, 1e-3);
        EXPECT_NEAR(g->xMin, c.first, 1e-4);
        EXPECT_NEAR(g->xMax, last, 1e-3);
        EXPECT_EQ(g->xUnitLabel, "eV");

        // The cursor put at 284 eV reads the channel there.
        double sx = 0.0, sy = 0.0;
        g->graphToScreen(284.0, 0.0, &sx, &sy);
        TGraphCursor cursor(g, QPoint(int(std::lround(sx)), int(sy)), g->plotArea(), short(c.channels), g->xMin,
                            g->xMax, 1.0f, g->xUnitLabel, "");
        EXPECT_NEAR(cursor.graphX, 284.0, 0.5); // within a screen pixel
        EXPECT_TRUE(cursor.xReadout().startsWith("28")) << cursor.xReadout().toStdString();
        EXPECT_TRUE(cursor.xReadout().endsWith("eV"));
        cursor.window = nullptr;

        // The text file holds the energies.
        const QString text = dir.filePath("graph.txt");
        ASSERT_TRUE(g->writeText(text));
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        file.readLine();
        EXPECT_TRUE(file.readLine().startsWith("240.0\t"));
        delete g;
    }
}

// The transform of a carbon K-edge spectrum (2048 channels of 0.1 eV from
// 240 eV: a power-law background, the edge at 284 eV, shot noise) has a
// frequency axis, 1/(2048 x 0.1 eV) per channel in 1/eV from -5 to 4.995
// 1/eV, as numpy's fftfreq gives; its inverse is on the energy axis again.
// Unzoomed, the graph of the transform draws its zero-frequency bin (the
// sum of the counts, the tallest point) to its full height.
TEST(SpectrumGraphs, TransformOfASpectrumHasAFrequencyAxis)
{
    QTemporaryDir dir;
    const int channels = 2048;
    ser::Series series;
    series.spectra = true;
    ser::Element e;
    e.dataType = 7;
    e.sizeX = channels;
    e.offsetX = 240.0;
    e.deltaX = 0.1;
    std::mt19937 random(284);
    QByteArray values(channels * 4, '\0');
    double sum = 0.0;
    for (int k = 0; k < channels; ++k) {
        const double energy = 240.0 + 0.1 * k;
        double counts = 2.2e4 * std::pow(energy / 240.0, -3.0);
        if (energy >= 284.0)
            counts += 4.0e3 * std::exp(-(energy - 284.0) / 60.0);
        std::poisson_distribution<int> shot(counts);
        const float v = float(shot(random));
        sum += v;
        std::memcpy(values.data() + 4 * k, &v, 4);
    }
    e.values = values;
    series.elements.push_back(e);
    const QString path = dir.filePath("carbon.ser");
    ASSERT_TRUE(ser::save(path, ser::write(series)));

    TImage* spectrum = openImageFile(path);
    ASSERT_NE(spectrum, nullptr);
    auto* g = new TGraphWindow(spectrum, nullptr);
    auto newestGraph = [] {
        for (int i = gWindowList.count - 1; i >= 0; --i)
            if (auto* w = dynamic_cast<TGraphWindow*>(gWindowList.at(i)))
                return w;
        return static_cast<TGraphWindow*>(nullptr);
    };
    g->doFFT();
    TGraphWindow* f = newestGraph();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f, g);
    const double step = 1.0 / (channels * 0.1);
    EXPECT_NEAR(f->storeValue(0, 0), -5.0, 1e-5);
    EXPECT_NEAR(f->storeValue(0, channels - 1), 4.9951171875, 1e-5);
    EXPECT_NEAR(f->storeValue(0, 1) - f->storeValue(0, 0), step, 1e-7);
    EXPECT_EQ(f->xUnitLabel, "1/eV");
    EXPECT_STREQ(f->sourceImage->unitX, "1/eV");
    // The zero-frequency bin at x = 0 holds the sum of the counts.
    EXPECT_FLOAT_EQ(f->storeValue(0, channels / 2), 0.0f);
    const float dc = f->storeValue(1, channels / 2);
    EXPECT_NEAR(dc, sum, sum * 1e-5);
    EXPECT_GT(dc, 2.0f * f->storeValue(1, channels / 2 + 1));

    // Drawn unzoomed (more channels than pixel columns), the bin's column
    // reaches the row of its value.
    QImage shown(f->viewWidth(), f->viewHeight(), QImage::Format_RGB32);
    {
        QPainter painter(&shown);
        f->paintContents(&painter);
    }
    ASSERT_GT(channels, f->plotArea().right - f->plotArea().left);
    double sx = 0.0, sy = 0.0;
    f->graphToScreen(0.0, 0.98 * dc, &sx, &sy);
    const QRgb curve = f->curveColors[0].toQColor().rgb();
    bool reached = false;
    for (int x = int(sx) - 1; x <= int(sx) + 1; ++x)
        reached = reached || shown.pixel(x, int(sy)) == curve;
    EXPECT_TRUE(reached) << "the zero-frequency bin is drawn lower than its value";

    // The cursor tells neighbouring frequencies apart: the first above zero
    // reads 0.0049 1/eV, not a rounded 0.00.
    f->graphToScreen(step, 0.0, &sx, &sy);
    TGraphCursor cursor(f, QPoint(int(std::lround(sx)), int(sy)), f->plotArea(), short(channels), f->xMin, f->xMax,
                        1.0f, f->xUnitLabel, "");
    cursor.graphX = step;
    EXPECT_EQ(cursor.xReadout(), "0.00491/eV");
    cursor.window = nullptr;

    // The inverse transform is back on the energy axis from 240 eV.
    f->doInverseFFT();
    TGraphWindow* back = newestGraph();
    ASSERT_NE(back, f);
    EXPECT_EQ(back->xUnitLabel, "eV");
    EXPECT_NEAR(back->storeValue(0, 0), 240.0, 1e-4);
    EXPECT_NEAR(back->storeValue(0, 1) - back->storeValue(0, 0), 0.1, 1e-5);
    while (gWindowList.count > 0)
        delete gWindowList.at(0);
}
