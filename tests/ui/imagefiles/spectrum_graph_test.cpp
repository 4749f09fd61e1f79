// Spectra open as graphs whose x axis is the energy: origin + channel x step
// in the curve, the axis caption, the cursor read-out and the text file.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "model/image/image.h"
#include "model/imagefiles/open_image_file.h"
#include "reader_test_support.h"
#include "ser_writer.h"
#include "ui/image/graph_cursor.h"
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
        EXPECT_TRUE(file.readLine().startsWith("240.000000\t"));
        delete g;
    }
}
