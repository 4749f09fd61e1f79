/*
 * Averages image values across a band along a line and keeps the result as a two-row profile,
 * which is passed to the views for display. computeProfile does nothing until finishTrace has set
 * creationFinished; after that, moving the trace, dragging it or changing its width computes the
 * profile again. The ends are image pixels, put in left-to-right order before sampling. Markers
 * are given as sample positions along the same direction, so they fall on the spot the profile
 * describes.
 */
#include "model/annotations/line_trace.h"

#include "core/drawing.h"
#include "core/numeric.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal_views.h"
#include "model/image/array2d.h"
#include "model/image/image.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

TLineTrace::TLineTrace(const QPoint& start, TImage* traced, const QRect* limits_)
    : TLine(start, traced ? traced->window : nullptr, kRedColor, limits_), image(traced)
{
    setName("Line Tace");
    kind = kObjectKindLineTrace;
    width = 1.0f;
    // Stays false while the line is first being dragged, which makes the computeProfile call in
    // mouseMove return at once.
    creationFinished = false;
    if (image) {
        calibration = image->pixelSizeX;
        calibrationY = image->pixelSizeY;
        unitCode = image->unitCode;
    }
}

TLineTrace::~TLineTrace()
{
    // The graph is released while profile still exists; the trace owns the profile and deletes it
    // afterwards.
    if (graphWindow)
        if (CrystalViews* views = crystalViews())
            views->releaseLineTraceGraph(*this);
    graphWindow = nullptr;
    delete profile;
}

void TLineTrace::repaintImageWindow()
{
    if (TObjectOwner* w = image ? image->window : window)
        w->updateDocumentWindow();
}

// --- drawing --------------------------------------------------------------------------------

void TLineTrace::draw(QPainter* painter)
{
    if (!painter)
        return;
    TLine::draw(painter); // converts the model ends to the screen first
    // The graph cursor and rulers show where they are along the trace.
    const int n = profile ? profile->width : 0;
    if (n <= 0 || !(markerShown || secondMarkerShown))
        return;
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0.0)
        return;
    auto mark = [&](float sample) {
        // One sample is one pixel along the trace. From (10, 20) to (13, 24) the length is 5, so
        // sample 2.5 falls at (11.5, 22).
        DoublePoint p{start.x + sample * dx / len, start.y + sample * dy / len};
        modelToScreen(p);
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        fillRectColor(painter, IntRect{x - 3, y - 3, x + 4, y + 4}, kGreenColor);
    };
    if (markerShown)
        mark(markerPosition);
    if (secondMarkerShown)
        mark(secondMarkerPosition);
}

void TLineTrace::getInfoText(char* out)
{
    if (!out)
        return;
    std::snprintf(out, 256, "LineTrace=%.1f \nAngle=%.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d",
                  static_cast<double>(length()), static_cast<double>(angle()), roundToInt(start.x),
                  roundToInt(start.y), roundToInt(end.x), roundToInt(end.y));
}

bool TLineTrace::contextMenu(QContextMenuEvent*)
{
    editProperties();
    return true;
}

// --- editing --------------------------------------------------------------------------------

void TLineTrace::orderEnds()
{
    // Model and screen ends are swapped together so that they keep describing the same points. A
    // vertical trace is left in the direction it was drawn.
    if (end.x < start.x) {
        std::swap(start, end);
        std::swap(screenStart, screenEnd);
    }
}

bool TLineTrace::finishTrace()
{
    creationFinished = false;
    const double dx = screenEnd.x - screenStart.x, dy = screenEnd.y - screenStart.y;
    // Measured on the screen, so the zoom does not matter. A drag of 3 by 2 pixels (3.6) is
    // refused and one of 3 by 4 (5) is accepted; a refused trace is still selected.
    if (std::sqrt(dx * dx + dy * dy) <= 4.0) {
        setSelected(true);
        return false;
    }
    orderEnds();
    creationFinished = true;
    computeProfile();
    setSelected(true);
    return true;
}

bool TLineTrace::mouseMove(QMouseEvent* event, int tool)
{
    // The ends must move before the profile is sampled from them.
    TLine::mouseMove(event, tool);
    computeProfile();
    return false;
}

void TLineTrace::moveBy(short dx, short dy)
{
    // The ends are image pixels: both must stay on the image.
    if (!image || !image->store)
        return;
    const QRectF extent(0.0, 0.0, image->store->width, image->store->height);
    // Both ends are tested before anything moves, so one end outside refuses the whole step.
    if (!extent.contains(QPointF(start.x + dx, start.y + dy)) || !extent.contains(QPointF(end.x + dx, end.y + dy)))
        return;
    TLine::moveBy(dx, dy);
    computeProfile();
}

bool TLineTrace::editWidth()
{
    // No wider than the image's longer side: a wider band adds nothing.
    const int widest = image ? std::max<int>({1, image->width, image->height}) : 10000;
    const int w = askForInteger("Line Trace Integration Width in pixels:", static_cast<int>(width), 1, widest);
    width = static_cast<float>(w);
    repaintImageWindow();
    // This can reorder the ends or pull them onto the image, so the repaint after it shows them as
    // they then stand.
    computeProfile();
    repaintImageWindow();
    return true;
}

bool TLineTrace::mouseDoubleClick(QMouseEvent*, int)
{
    return editWidth();
}

// --- markers --------------------------------------------------------------------------------

void TLineTrace::showGraphMarker(float a, float b)
{
    markerShown = true;
    markerPosition = a;
    // A value of -1 means that no second position is given; a second marker already showing stays
    // where it is.
    if (b != -1.0f) {
        secondMarkerShown = true;
        secondMarkerPosition = b;
    }
    if (image && image->window)
        repaintImageWindow();
}

void TLineTrace::hideGraphMarker()
{
    markerShown = false;
    secondMarkerShown = false;
    repaintImageWindow();
}

// --- the profile ----------------------------------------------------------------------------

float TLineTrace::sampleSpacing() const
{
    // Samples lie one pixel apart along the trace: the calibrated length of
    // one pixel of it.
    const float pixels = length();
    // With pixel sizes 0.1 along x and 0.2 along y, a trace of 30 by 40 pixels measures 8.54 units
    // over 50 pixels, or 0.171 per sample. A trace without length falls back to the x calibration.
    return pixels > 0.0f ? calibratedLength() / pixels : calibration;
}

void TLineTrace::computeProfile()
{
    // The early returns, here and for a too short line below, leave the previous profile in place.
    if (!creationFinished || !image || !image->store || !image->store->data)
        return;
    const TArray2D& s = *image->store;
    const int W = s.width, H = s.height;
    if (W <= 0 || H <= 0)
        return;
    orderEnds();
    // Pulled back onto the image, and kept there.
    auto clampPoint = [W, H](DoublePoint& p) {
        p.x = p.x >= W ? W - 1 : (p.x < 0 ? 0 : p.x);
        p.y = p.y >= H ? H - 1 : (p.y < 0 ? 0 : p.y);
    };
    clampPoint(end);
    clampPoint(start);
    // The distance axis reads in the image's calibration as it is now (it
    // may have been edited since the trace was drawn).
    calibration = image->pixelSizeX;
    calibrationY = image->pixelSizeY;
    unitCode = image->unitCode;

    // Samples step one pixel along the line between the ends as they are
    // (a zoomed view may leave them between pixels): sample j lies j pixels
    // from the start, where the distance axis puts it (sampleSpacing).
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Half a pixel is the least length for which n below reaches 1, so a new profile has at least
    // one sample.
    if (!(len >= 0.5))
        return;
    const float half = width * 0.5f;
    // The band is 2m + 1 pixels across: width 1 gives m = 0 and a single pixel, width 5 gives m =
    // 2 and five pixels.
    const int m = static_cast<int>(half);
    float nx = 1.0f, ny = 0.0f;
    // The unit step across the trace: for dx 30 and dy 40 it is (0.8, -0.6), at right angles to
    // (0.6, 0.8). Vertical and nearly vertical traces keep (1, 0), which also avoids dividing by a
    // dx of 0.
    if (dx != 0.0 && std::fabs(dy / dx) < 1000.0) {
        nx = static_cast<float>(dy / len);
        ny = static_cast<float>(-std::fabs(dx) / len);
    }
    const double ux = dx / len, uy = dy / len;
    const int n = static_cast<int>(len + 0.5);

    delete profile;
    // Row 0 holds the sample positions and row 1 the mean values. The old array is gone by now, so
    // no pointer to it may be kept across this call.
    profile = new TArray2D(n, 2, 1, nullptr);
    profileMin = 1e9f;
    profileMax = -1e9f;
    const double x1 = start.x, y1 = start.y;
    const int mode = image->complexDisplayMode;
    const bool complex = s.isComplex;
    for (int j = 0; j < n; ++j) {
        *profile->pixelAt(j, 0) = static_cast<float>(j);
        const double bx = x1 + j * ux, by = y1 + j * uy;
        double sum = 0.0;
        int used = 0;
        for (int i = -m; i <= m; ++i) {
            const int px = roundToInt(bx + i * nx), py = roundToInt(by + i * ny);
            const float* p = image->shownPixelAt(px, py);
            if (!p)
                continue; // off the image: fewer pixels in the mean
            float v = 0.0f;
            switch (mode) {
            // Only complex images have a second component to read, so the phase and the imaginary
            // part of a real image are shown as 0.
            case kDisplayPhase: v = complex ? std::atan2(p[1], p[0]) : 0.0f; break;
            case kDisplayModulusSquare: {
                const float a = image->magnitudeAt(px, py);
                v = a * a;
                break;
            }
            case kDisplayRealPart: v = p[0]; break;
            case kDisplayImaginaryPart: v = complex ? p[1] : 0.0f; break;
            default: v = image->magnitudeAt(px, py); break;
            }
            sum += v;
            ++used;
        }
        // A sample whose whole band misses the image becomes 0, and that 0 counts in the minimum
        // and maximum too.
        const float value = used > 0 ? static_cast<float>(sum / used) : 0.0f;
        *profile->pixelAt(j, 1) = value;
        profileMin = std::min(profileMin, value);
        profileMax = std::max(profileMax, value);
    }

    // Called last, once the samples and their range are complete.
    if (CrystalViews* views = crystalViews())
        views->showLineTraceProfile(*this);
}
