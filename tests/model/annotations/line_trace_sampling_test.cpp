// Where the samples of a line trace lie and where its distance axis puts
// them: sample j lies j pixels along the trace from its start, and the axis
// steps by the calibrated length of one pixel along the trace, for ends on
// whole pixels or between them (as a zoomed view leaves them).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/annotations/line_trace.h"
#include "model/image/array2d.h"
#include "model/image/image.h"

namespace {

// Each pixel's value tells where it is: x + 1000 y.
std::unique_ptr<TImage> positionImage(int w, int h, float pixelX, float pixelY)
{
    std::vector<float> v(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[static_cast<size_t>(y) * w + x] = static_cast<float>(x + 1000 * y);
    auto image = std::make_unique<TImage>(w, h, v.data(), 90.0f, kPixelFloat);
    image->pixelSizeX = pixelX;
    image->pixelSizeY = pixelY;
    image->unitCode = 2; // nm
    return image;
}

} // namespace

TEST(LineTraceSampling, SamplesStepOnePixelAlongTheTrace)
{
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        float pixelX, pixelY;
    } cases[] = {
        // Screen points of views zoomed by 1, 3, 0.5 and 1.5.
        {"horizontal, whole pixels", 10, 20, 101, 20, 0.01f, 0.01f},
        {"horizontal, zoom 3", 10.0 / 3, 20.0 / 3, 500.0 / 3, 21.0 / 3, 0.01f, 0.01f},
        {"vertical, zoom 1.5", 50.0 / 1.5, 10.0 / 1.5, 51.0 / 1.5, 280.0 / 1.5, 0.25f, 0.25f},
        {"oblique, zoom 0.5", 4, 6, 186, 142, 0.25f, 0.25f},
        {"oblique, zoom 3", 11.0 / 3, 22.0 / 3, 452.0 / 3, 361.0 / 3, 0.01f, 0.01f},
        {"steep, zoom 1.5", 100.0 / 1.5, 5.0 / 1.5, 130.0 / 1.5, 200.0 / 1.5, 0.01f, 0.01f},
        {"oblique, oblong pixels", 3.5, 7.25, 150.75, 120.5, 0.01f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = positionImage(200, 200, c.pixelX, c.pixelY);
        TLineTrace trace(QPoint(0, 0), image.get(), nullptr);
        trace.start = DoublePoint{c.x1, c.y1};
        trace.end = DoublePoint{c.x2, c.y2};
        trace.creationFinished = true;
        trace.computeProfile();
        ASSERT_NE(trace.profile, nullptr);

        const double dx = c.x2 - c.x1, dy = c.y2 - c.y1, len = std::hypot(dx, dy);
        const double ux = dx / len, uy = dy / len;
        ASSERT_EQ(trace.profile->width, static_cast<int>(std::lround(len)));
        // The axis: one pixel along the trace in the image's calibration.
        const double step = std::hypot(ux * c.pixelX, uy * c.pixelY);
        EXPECT_NEAR(trace.sampleSpacing(), step, step * 1e-6);
        double worst = 0.0;
        for (int j = 0; j < trace.profile->width; ++j) {
            const int value = static_cast<int>(*trace.profile->pixelAt(j, 1));
            const double px = value % 1000, py = value / 1000;
            worst = std::max(worst, std::hypot(px - (c.x1 + j * ux), py - (c.y1 + j * uy)));
        }
        // The pixel nearest the point j pixels along the trace.
        EXPECT_LE(worst, std::sqrt(0.5) + 1e-9);
    }
}

TEST(LineTraceSampling, TheAxisFollowsAnEditedCalibration)
{
    const auto image = positionImage(100, 100, 0.01f, 0.01f);
    TLineTrace trace(QPoint(0, 0), image.get(), nullptr);
    trace.start = DoublePoint{10, 10};
    trace.end = DoublePoint{40, 50};
    trace.creationFinished = true;
    trace.computeProfile();
    EXPECT_FLOAT_EQ(trace.sampleSpacing(), 0.01f);
    image->pixelSizeX = image->pixelSizeY = 0.25f;
    image->unitCode = 1;
    trace.computeProfile();
    EXPECT_FLOAT_EQ(trace.sampleSpacing(), 0.25f);
    EXPECT_EQ(trace.unitCode, 1);
}
