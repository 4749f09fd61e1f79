// The graph window: construction from images and line traces, the curves,
// the axis limits, coordinates, painting, tags and destruction.

#include "ui/image/graph_window.h"
#include "ui/frame/window_placement.h"

#include "model/annotations/line_trace.h"
#include "model/annotations/selection.h"
#include "ui/frame/log_window.h"
#include "ui/frame/window_list.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "ui/image/graph_cursor.h"
#include "ui/image/graph_options_window.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kGraphHeight = 400;
constexpr int kGraphMinimumWidth = 600;

// Deletes the image a graph showed, with the stack or volume that owns it.
void deleteSourceImage(TImage* image)
{
    if (!image)
        return;
    // The type tag decides which cast is valid. An image whose stack or volume pointer is null
    // falls through to the plain delete at the end.
    const ObjectKind k = image->typeTag();
    if (k == kObjectKindStackImage) {
        if (auto* stack = static_cast<TStackImage*>(image)->stack) {
            // Cleared before the delete, so nothing that runs during it can reach the graph window
            // through this pointer.
            stack->window = nullptr;
            delete stack;
            return;
        }
    } else if (k == kObjectKindSectionImage) {
        if (auto* volume = static_cast<TSectionImage*>(image)->volume) {
            volume->window = nullptr;
            delete volume;
            return;
        }
    }
    delete image;
}

// A unit of an image axis (pixels, lengths and their reciprocals): no unit
// of the values a curve plots.
bool isCalibratedUnitText(const char* unit)
{
    // Compares texts because the image's y unit is at hand as a string. The image constructor
    // leaves out the y caption when this returns true.
    for (int code : {kUnitPixels, kUnitReciprocalPixels, kUnitAngstrom, kUnitReciprocalAngstrom, kUnitNanometre,
                     kUnitReciprocalNanometre})
        if (std::strcmp(unit, unitTextX(code)) == 0)
            return true;
    return false;
}

} // namespace

// --- construction ---------------------------------------------------------------------------

void TGraphWindow::initWindow()
{
    // Each constructor calls this first: the view created here is what placeAndShow later resizes.
    kind = kGraphWindowKind;
    displayList = new TDisplayObjectList;
    view = new TWindowView(this, this);
    installWindowView(this, view);
    form->centralWidget = view;
}

TGraphWindow::TGraphWindow(QWidget*) : TWindow(nullptr)
{
    initWindow();
    // An empty graph still gets one style entry, from which paintContents reads the grid setting.
    CurveStyle style;
    style.plotStyle = kPlotFilled;
    curveStyles.push_back(style);
    connectActions();
}

TGraphWindow::TGraphWindow(TImage* image, QWidget*) : TWindow(nullptr)
{
    initWindow();
    sourceImage = image;
    delete selection;
    selection = nullptr;
    connectActions();
    // Without an image the window stays without curves and is not shown from here.
    if (!image)
        return;
    // The order matters: this sizes the curve store, fillFromImage writes the samples and finds
    // their extents, and fitRanges turns the extents into axis limits.
    buildCurvesFromImage();
    image->setWindow(this);
    fillFromImage();
    // The pixel size only counts when all x values are zero: a one-column image with pixel size 2
    // then gets an axis from -0.05 to 2.05.
    fitRanges(image->pixelSizeX);
    yUnitLabel = isCalibratedUnitText(image->unitY) ? QString() : shownUnitText(image->unitY);

    // The tag must be settled before placeAndShow, which builds the window title from it.
    allocateWindowTag(image->windowTagNumber);
    placeAndShow(image->store ? image->store->width : 0,
                 image->name.isEmpty() ? QStringLiteral("Untitled") : image->name);
    image->setWindow(this);
}

TGraphWindow::TGraphWindow(TLineTrace* trace, QWidget*) : TWindow(nullptr)
{
    initWindow();
    lineTrace = trace;
    const TArray2D* profile = trace ? trace->profile : nullptr;
    // The window owns a copy of the profile, so later edits of the trace reach it only through
    // setLineTrace. Without a profile it gets an empty store that still has its x row and its y
    // row.
    curveStore = profile ? new TArray2D(*profile, nullptr) : new TArray2D(0, 2, 1, nullptr);
    curveCount = 1;
    connectActions();
    CurveStyle style;
    style.plotStyle = kPlotFilled;
    curveStyles.assign(1, style);
    curveColors.assign(1, style.color);
    pointCounts.assign(8, 0);
    pointCounts[0] = curveStore->width;

    // Reads the y row of curveStore, which must therefore be in place already.
    sourceImage = profileImage(trace);
    const float p = trace ? trace->sampleSpacing() : 1.0f;
    // The x row becomes the distance along the trace: sample 10 at a spacing of 0.2 lies at 2.0.
    for (int k = 0; k < curveStore->width; ++k)
        *curveStore->pixelAt(k, 0) = k * p;
    profileExtents();
    xMin = dataMinX;
    xMax = dataMaxX;
    // The y margins of fitRanges, keeping x as it is.
    const float keepMin = xMin, keepMax = xMax;
    fitRanges(0.0f);
    xMin = keepMin;
    xMax = keepMax;
    xUnitLabel = shownUnitText(sourceImage->unitX);
    // The profile holds the image's pixel values, which the program reads as
    // counts, as it does a spectrum's.
    yUnitLabel = shownUnitText(unitTextY(kUnitElectronVolts));

    char name[256];
    const TImage* traced = trace ? trace->image : nullptr;
    if (traced)
        std::snprintf(name, sizeof name, "LineTrace %s", traced->name.toUtf8().constData());
    else
        std::snprintf(name, sizeof name, "LineTrace");
    allocateWindowTag(sourceImage->windowTagNumber);
    sourceImage->setTitle(name);
    placeAndShow(curveStore->width, QString::fromUtf8(name));
    sourceImage->setWindow(this);
}

void TGraphWindow::placeAndShow(int count, const QString& name)
{
    // As wide as the curve has points (at least 600), but never wider than
    // the screen's room.
    resizeWindowView(this, view, std::max(count, kGraphMinimumWidth), kGraphHeight);
    // placeNewWindow is given size(), so the resize above has to come first.
    applyPlacement(this, placeNewWindow(this, size()));
    setWindowTitle(taggedTitle(name));
    show();
    setFocus(Qt::OtherFocusReason);
}

TImage* TGraphWindow::profileImage(const TLineTrace* trace) const
{
    // Builds a one-row image from the y row of the current curve. The window keeps the result as
    // sourceImage and deletes it when the trace changes or the window is destroyed.
    const int n = curveStore ? curveStore->width : 0;
    std::vector<float> values(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        values[k] = storeValue(1, k);
    auto* image = new TImage(n, 1, values.data(), 90.0f, kPixelFloat);
    const float p = trace ? trace->sampleSpacing() : 1.0f;
    image->pixelSizeX = p;
    // The full calibrated length: 50 samples at a spacing of 0.2 give 10.
    image->calibratedWidth = n * p;
    image->unitCode = trace ? trace->unitCode : kUnitPixels;
    image->updateUnitStrings();
    return image;
}

void TGraphWindow::profileExtents()
{
    // Starting values far outside ordinary data, so that the first sample replaces both.
    dataMinY = 1e20f;
    dataMaxY = -1e20f;
    const int n = curveStore->width;
    for (int k = 0; k < n; ++k) {
        const float v = storeValue(1, k);
        dataMinY = std::min(dataMinY, v);
        dataMaxY = std::max(dataMaxY, v);
    }
    // x grows along the row, so its first and last sample are the extents and only y needs the
    // scan.
    dataMinX = n > 0 ? storeValue(0, 0) : 0.0f;
    dataMaxX = n > 0 ? storeValue(0, n - 1) : 0.0f;
    if (n == 0)
        dataMinY = dataMaxY = 0.0f;
}

void TGraphWindow::spreadColours()
{
    // Spaces the hues evenly round the colour circle, starting from the default curve colour: four
    // curves lie 0.25 apart. Saturation and value stay those of the default.
    const QColor base = CurveStyle().color.toQColor();
    float hue = 0, saturation = 0, value = 0;
    base.getHsvF(&hue, &saturation, &value);
    QColor current = base;
    const int n = static_cast<int>(curveStyles.size());
    for (int m = 0; m < n; ++m) {
        ColorRGB colour;
        toColorRGB(current, colour);
        // The colour is stored twice, and paintContents draws with the one in curveColors. That
        // list must be at least as long as curveStyles.
        curveColors[m] = colour;
        curveStyles[m].color = colour;
        hue += 1.0f / static_cast<float>(n);
        // Hue is circular: 0.9 + 0.25 = 1.15 continues at 0.15.
        if (hue > 1.0f)
            hue -= 1.0f;
        current.setHsvF(std::min(hue, 1.0f), saturation, value, 1.0f);
    }
}

void TGraphWindow::buildCurvesFromImage()
{
    TImage* image = sourceImage;
    const TArray2D* s = image->store;
    const int w = s ? s->width : 0, h = s ? s->height : 0;
    const int kindOfDisplay = image->displayKind;
    const bool complex = s && s->isComplex;
    // One curve for each row of the image, unless the rows form x-y pairs.
    int n = h;
    if (kindOfDisplay == kDisplayRealCurve || kindOfDisplay == kDisplayOtherCurve ||
        kindOfDisplay == kDisplayComplexCurve) {
        // A pair takes two rows: 6 rows make 3 curves, and a single row still makes one.
        // reloadFromImage repeats this count, so the two must agree, or every reload would rebuild
        // the curves and lose their styles.
        if (!complex && kindOfDisplay == kDisplayOtherCurve)
            n = h > 1 ? h / 2 : 1;
        // A calibrated curve whose x runs along its columns (a spectrum in
        // eV, its transform in 1/eV) names its unit; x-y pairs carry none.
        const bool columnX = !image->isRealSpace || (kindOfDisplay != kDisplayOtherCurve && !complex);
        if (columnX && std::strcmp(image->unitX, unitTextX(kUnitPixels)) != 0 &&
            std::strcmp(image->unitX, unitTextX(kUnitReciprocalPixels)) != 0)
            xUnitLabel = shownUnitText(image->unitX);
        else
            xUnitLabel.clear();
    } else {
        xUnitLabel = shownUnitText(image->unitX);
    }
    curveCount = n;
    delete curveStore;
    // Rows 0 to n - 1 hold the x values and rows n to 2n - 1 the y values, so with three curves
    // curve 1 uses rows 1 and 4. Every reader of the store relies on this layout.
    curveStore = new TArray2D(w, 2 * n, 1, nullptr);
    curveStyles.assign(n, CurveStyle());
    curveColors.assign(n, CurveStyle().color);
    pointCounts.assign(std::max(n, 8), 0);
    for (int m = 0; m < n; ++m) {
        pointCounts[m] = w;
        curveStyles[m].plotStyle = h != 1 ? kPlotLine : kPlotFilled;
    }
    // Has to follow the assignments above, since it writes into entries that must already exist.
    spreadColours();
}

void TGraphWindow::fillFromImage()
{
    TImage* image = sourceImage;
    const TArray2D* s = image ? image->store : nullptr;
    dataMinY = 1e20f;
    dataMaxY = -1e20f;
    if (!s || !s->data || !curveStore) {
        dataMinY = dataMaxY = dataMinX = dataMaxX = 0.0f;
        return;
    }
    // The smaller width keeps the loop inside both the image and the curve store.
    const int w = std::min(s->width, curveStore->width), h = s->height, n = curveCount;
    const float p = image->pixelSizeX;
    // x of the first column: a spectrum's energy offset.
    const double x0 = image->xOrigin;
    const bool complex = s->isComplex, fourier = !image->isRealSpace;
    const int kindOfDisplay = image->displayKind;
    // x from the data (x-y pairs, complex pairs of a 1-D image) or from the column.
    const bool xyPairs = !fourier && (kindOfDisplay == kDisplayOtherCurve || (complex && kindOfDisplay == kDisplayRealCurve));
    float minX = 1e20f, maxX = -1e20f;
    for (int m = 0; m < n; ++m) {
        float* xs = curveStore->pixelAt(0, m);
        float* ys = curveStore->pixelAt(0, n + m);
        // A complex store keeps real and imaginary parts side by side, so its real parts are two
        // floats apart.
        const int stride = curveStore->isComplex ? 2 : 1;
        for (int k = 0; k < w; ++k) {
            float x = 0.0f, y = 0.0f;
            if (fourier) {
                // A reciprocal image has its zero in the middle: with w = 8 and p = 1, x runs from
                // -4 to 3. The pixels are read with the same centred column, while the curve store
                // counts from 0.
                x = (k - w / 2) * p;
                if (m < h) {
                    if (complex) {
                        const float* z = s->pixelAt(k - w / 2, m);
                        // The curve shows the magnitude: parts 3 and 4 plot as 5.
                        y = std::sqrt(z[0] * z[0] + z[1] * z[1]);
                    } else {
                        y = *s->realPixelAt(k - w / 2, m);
                    }
                }
            } else if (xyPairs) {
                if (complex) {
                    const float* z = s->pixelAt(k, m);
                    // In a complex pair the real part is x and the imaginary part is y.
                    x = z[0];
                    y = z[1];
                } else if (2 * m + 1 < h) {
                    // Curve m takes rows 2m and 2m + 1, so curve 1 reads rows 2 and 3.
                    x = *s->realPixelAt(k, 2 * m);
                    y = *s->realPixelAt(k, 2 * m + 1);
                } else {
                    // A row without its partner: plotted against its columns.
                    x = k * p;
                    y = *s->realPixelAt(k, std::min(2 * m, h - 1));
                }
                // Paired x values can come in any order, so their extents have to be searched for.
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            } else {
                // Added up in double and rounded once, so a large offset does not swallow small
                // column steps early.
                x = static_cast<float>(x0 + static_cast<double>(k) * p);
                if (m < h) {
                    if (complex) {
                        const float* z = s->pixelAt(k, m);
                        y = std::sqrt(z[0] * z[0] + z[1] * z[1]);
                    } else {
                        y = *s->realPixelAt(k, m);
                    }
                }
            }
            xs[k * stride] = x;
            ys[k * stride] = y;
            dataMinY = std::min(dataMinY, y);
            dataMaxY = std::max(dataMaxY, y);
        }
        // Applied at every fill, so a reload puts paired curves back to this style.
        if (xyPairs)
            curveStyles[m].plotStyle = (complex && kindOfDisplay == kDisplayRealCurve) ? kPlotFilled : kPlotPointsLine;
    }
    if (xyPairs) {
        dataMinX = minX;
        dataMaxX = maxX;
    } else {
        // Outside the pairs x depends only on the column, so curve 0 speaks for all curves.
        dataMinX = w > 0 ? storeValue(0, 0) : 0.0f;
        dataMaxX = w > 0 ? storeValue(0, w - 1) : 0.0f;
    }
    // With no samples the search values of 1e20 are still in place and must not reach the axis
    // limits.
    if (w == 0 || n == 0) {
        dataMinY = dataMaxY = 0.0f;
        dataMinX = dataMaxX = 0.0f;
    }
}

void TGraphWindow::fitRanges(float extraX)
{
    auto margins = [](float low, float high, float extraForZero, float& outMin, float& outMax) {
        if (low != high) {
            outMin = low;
            outMax = high;
            return false;
        }
        // A single value gets room on both sides, because equal limits would make graphToScreen
        // divide by zero. For 10 the top is 10.5 and the bottom 10 - 0.525 = 9.475; the absolute
        // values keep the order right for negative data.
        if (high != 0.0f) {
            const double top = high + std::fabs(static_cast<double>(high)) * 0.05;
            outMax = static_cast<float>(top);
            outMin = static_cast<float>(low - std::fabs(top) * 0.05);
        } else {
            outMax = static_cast<float>(extraForZero + 0.05);
            outMin = -0.05f;
        }
        return true;
    };
    margins(dataMinX, dataMaxX, extraX, xMin, xMax);
    if (dataMinY != dataMaxY) {
        // A twentieth of the range is added above and below: data from 0 to 100 give limits of -5
        // and 105. The x axis gets no such margin.
        const double d = (static_cast<double>(dataMaxY) - dataMinY) / 20.0;
        yMax = static_cast<float>(dataMaxY + d);
        yMin = static_cast<float>(dataMinY - d);
    } else {
        margins(dataMinY, dataMaxY, 0.0f, yMin, yMax);
    }
}

// --- the curves of a trace and of a changed image ----------------------------------------------------

void TGraphWindow::setLineTrace(TLineTrace* trace)
{
    // The cursor goes first, before the curve it was placed on changes.
    deleteCursor();
    lineTrace = trace;
    // A null trace only detaches the window; the last curve stays on show.
    if (!trace || !trace->profile)
        return;
    const TArray2D& profile = *trace->profile;
    const int count = profile.width;
    // With an unchanged length the samples are overwritten in place, and axis limits, zoom and
    // curve style survive the edit. Another length gives a new store and resets the view further
    // down.
    const bool sameLength = curveStore && count == curveStore->width && curveCount == 1;
    // The spacing follows the trace's direction when the axes' pixel sizes
    // differ: the x row is written each time.
    const float spacing = trace->sampleSpacing();
    if (sameLength) {
        for (int k = 0; k < count; ++k) {
            *curveStore->pixelAt(k, 0) = k * spacing;
            *curveStore->pixelAt(k, 1) = *profile.pixelAt(k, 1);
        }
    } else {
        delete curveStore;
        curveStore = new TArray2D(profile, nullptr);
        // Scales the copied x row, so the result is a distance only if the profile's row 0 holds
        // sample numbers.
        for (int k = 0; k < count; ++k)
            *curveStore->pixelAt(k, 0) *= spacing;
        curveCount = 1;
        // Shrinking to one entry keeps the first curve's style and colour.
        curveStyles.resize(1);
        curveColors.resize(1);
    }
    pointCounts.assign(8, 0);
    pointCounts[0] = count;
    if (sourceImage) {
        // Copied before the old image is deleted, as its replacement has to be given the title
        // again.
        const QString name = sourceImage->name;
        deleteSourceImage(sourceImage);
        sourceImage = profileImage(trace);
        sourceImage->setTitle(name);
        sourceImage->setWindow(this);
    }
    profileExtents();
    if (!sameLength) {
        // The new limits are the bare data extents, without the margins of fitRanges; scale 1 and
        // origin 0 undo zoom and pan.
        xMin = dataMinX;
        xMax = dataMaxX;
        yMin = dataMinY;
        yMax = dataMaxY;
        scale = 1.0;
        originX = originY = 0.0;
    }
    update();
}

void TGraphWindow::reloadFromImage(bool refit)
{
    if (!sourceImage)
        return;
    sourceImage->setWindow(this);
    const TArray2D* s = sourceImage->store;
    // An image of another size than the curves were built for gets curves
    // of its own size.
    const int w = s ? s->width : 0;
    int wantedCurves = s ? s->height : 0;
    const int k = sourceImage->displayKind;
    if (s && !s->isComplex && k == kDisplayOtherCurve)
        wantedCurves = s->height > 1 ? s->height / 2 : 1;
    // Rebuilding also resets styles and colours, so it happens only when width or number of curves
    // has changed.
    if (!curveStore || curveStore->width != w || curveCount != wantedCurves)
        buildCurvesFromImage();
    fillFromImage();
    // Without refit the current axis limits stay, even if the new data reach beyond them. The
    // dialog is refreshed after the fit so that it shows the new limits.
    if (refit) {
        fitRanges(0.0f);
        refreshStyleDialog();
    }
    if (cursor)
        cursor->updateScale();
    update();
}

// --- coordinates --------------------------------------------------------------------------------------

int TGraphWindow::viewWidth() const
{
    return view ? view->width() : width();
}

int TGraphWindow::viewHeight() const
{
    return view ? view->height() : height();
}

QWidget* TGraphWindow::ownerWidget()
{
    return view ? view : static_cast<QWidget*>(this);
}

void TGraphWindow::repaintView()
{
    if (view)
        view->update();
    QMainWindow::update();
}

IntRect TGraphWindow::plotArea() const
{
    // The edges are inclusive, hence the - 1: a view 601 pixels wide has right = 600 and an inset
    // of 60. Painting and mouse reading share this rectangle.
    IntRect r{0, 0, viewWidth() - 1, viewHeight() - 1};
    insetIntRect(r, static_cast<short>((r.right - r.left) / 10), static_cast<short>((r.bottom - r.top) / 10));
    return r;
}

bool TGraphWindow::insidePlot(const QPoint& p) const
{
    const IntRect a = plotArea();
    return p.x() >= a.left && p.x() <= a.right && p.y() >= a.top && p.y() <= a.bottom;
}

void TGraphWindow::screenToGraph(double x, double y, double* gx, double* gy) const
{
    const IntRect a = plotArea();
    const double L = a.left, T = a.top, R = a.right, B = a.bottom;
    // The inverse of graphToScreen; origin is a shift in pixels and scale the zoom. With the plot
    // from 60 to 540 and limits 0 to 100, screen x 300 is 50, or 25 at scale 2. A null pointer
    // skips that coordinate.
    if (gx)
        *gx = (x - L - originX) / ((R - L) * scale) * (static_cast<double>(xMax) - xMin) + xMin;
    // Screen y grows downwards, so the distance from the top edge is taken off yMax.
    if (gy)
        *gy = yMax - (static_cast<double>(yMax) - yMin) * ((y - T - originY) / ((B - T) * scale));
}

void TGraphWindow::graphToScreen(double gx, double gy, double* sx, double* sy) const
{
    const IntRect a = plotArea();
    const double L = a.left, T = a.top, R = a.right, B = a.bottom;
    // Rounded to whole pixels, so going to the screen and back need not return the same value. The
    // two limits must differ.
    if (sx)
        *sx = roundToInt(L + (gx - xMin) / (static_cast<double>(xMax) - xMin) * ((R - L) * scale) + originX);
    if (sy)
        *sy = roundToInt(T + (yMax - gy) / (static_cast<double>(yMax) - yMin) * ((B - T) * scale) + originY);
}

float TGraphWindow::storeValue(int row, int column) const
{
    // Any position outside the store reads as 0, so callers may pass a row or column without
    // checking it.
    if (!curveStore || !curveStore->data || row < 0 || row >= curveStore->height || column < 0 ||
        column >= curveStore->width)
        return 0.0f;
    return *curveStore->pixelAt(column, row); // the real part of a complex value
}

void TGraphWindow::screenToData(double x, double y, double* dataX, double* dataY) const
{
    double gx = 0.0;
    screenToGraph(x, y, &gx, nullptr);
    const int c = currentCurve;
    // Becomes 0 for an invalid curve number or a missing store, which leads to the plain answer
    // below.
    const int n = c >= 0 && c < static_cast<int>(pointCounts.size()) ? std::min(pointCounts[c], curveStore ? curveStore->width : 0) : 0;
    // Beyond the first or last sample nothing is snapped: the caller gets the graph x itself and a
    // y of 0.
    if (n <= 0 || gx < storeValue(c, 0) || gx > storeValue(c, n - 1)) {
        *dataX = gx;
        *dataY = 0.0;
        return;
    }
    int best = 0;
    double bestDistance = std::fabs(storeValue(c, 0) - gx);
    for (int i = 1; i < n; ++i) {
        const double d = std::fabs(storeValue(c, i) - gx);
        // The strict comparison lets the earlier sample win a tie: 2.5 between samples at 2 and 3
        // gives 2.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    *dataX = storeValue(c, best);
    *dataY = storeValue(curveCount + c, best);
}

int TGraphWindow::nearestCurve(const double point[2]) const
{
    // With fewer than two curves there is nothing to choose, so the answer is 0.
    if (curveCount < 2 || !curveStore)
        return 0;
    double gx = 0.0, gy = 0.0;
    screenToGraph(point[0], point[1], &gx, &gy);
    int nearest = 0;
    double best = INFINITY;
    for (int m = 0; m < curveCount; ++m)
        for (int k = 0; k < curveStore->width; ++k) {
            // Distances are squared and in graph units, not pixels, and run to the samples, not to
            // the lines between them. On a tie the lower curve number wins.
            const double dx = storeValue(m, k) - gx, dy = storeValue(curveCount + m, k) - gy;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                nearest = m;
            }
        }
    return nearest;
}

void TGraphWindow::showTraceMarker(float x, float y)
{
    if (!lineTrace)
        return;
    const float spacing = lineTrace->sampleSpacing();
    const float p = spacing != 0.0f ? spacing : 1.0f;
    // Turns graph x values into sample positions: 10 at a spacing of 0.5 is sample 20. A spacing
    // of zero counts as 1.
    const float a = x / p, b = y / p;
    const float n = curveStore ? static_cast<float>(curveStore->width) : 0.0f;
    auto inside = [n](float s) { return s >= 0.0f && s < n; };
    // A y of exactly -1 asks for a single marker. It is tested before the division has any say, as
    // y / p would no longer equal -1 at other spacings.
    if (y == -1.0f) {
        if (inside(a))
            lineTrace->showGraphMarker(a, -1.0f);
        else
            lineTrace->hideGraphMarker();
    } else if (inside(a) && inside(b)) {
        lineTrace->showGraphMarker(a, b);
    } else {
        // If either position lies outside the curve, both markers are hidden.
        lineTrace->hideGraphMarker();
    }
}

// --- tags, closing, destruction ------------------------------------------------------------------------

void TGraphWindow::allocateWindowTag(short requested)
{
    TTaggedWindow::allocateWindowTag(requested, nullptr);
    // The image keeps the tag it asked for: 499 for a request above that,
    // and a negative request stays negative.
    if (sourceImage && requested >= 0)
        sourceImage->windowTagNumber = static_cast<std::int16_t>(std::min<int>(requested, kWindowTagCount - 1));
}

bool TGraphWindow::canClose()
{
    // While the style dialog is open, a request to close removes only the dialog and is turned
    // down; the next one can close the window.
    if (styleDialog) {
        delete styleDialog;
        styleDialog = nullptr;
        return false;
    }
    return true;
}

TGraphWindow::~TGraphWindow()
{
    delete cursor;
    cursor = nullptr;
    delete curveStore;
    curveStore = nullptr;
    TImage* shown = sourceImage;
    // Cleared before the image is deleted, so code running during the delete finds no image here.
    // The back pointer is cleared only if it still names this window.
    sourceImage = nullptr;
    if (shown && shown->window == this)
        shown->window = nullptr;
    deleteSourceImage(shown);
    // The trace is not owned: only its link to this window is cut.
    if (lineTrace && lineTrace->graphWindow == this)
        lineTrace->graphWindow = nullptr;
    lineTrace = nullptr;
    // The dialog's destructor clears its reference in this window, so it must run while the
    // members still exist, not later when the base class deletes its children.
    delete styleDialog;
    styleDialog = nullptr;
    releaseWindowTag();
}

void TGraphWindow::deleteCursor()
{
    if (!cursor)
        return;
    TGraphCursor* old = cursor;
    // Cleared before the delete, so nothing called from it can use a cursor that is half
    // destroyed.
    cursor = nullptr;
    delete old;
}

void TGraphWindow::refreshStyleDialog()
{
    if (styleDialog)
        styleDialog->updateControls();
}

// --- painting ------------------------------------------------------------------------------------------

void TGraphWindow::paintEvent(QPaintEvent*)
{
    // The view paints the plot.
}

void TGraphWindow::paintView(QPainter* painter)
{
    paintContents(painter);
}

void TGraphWindow::viewResized(int, int)
{
    // The cursor is dropped on a resize, not moved to the new scale.
    deleteCursor();
}

void TGraphWindow::paintContents(QPainter* painter)
{
    const QRect r(0, 0, viewWidth(), viewHeight());
    const int W = r.width(), H = r.height();
    fillRectColor(painter, r, kWhiteColor);
    plotSetDeviceSize(W, H);
    // The curves go exactly over plotArea(), through which the cursor, the
    // rulers, the zoom and the hand read the mouse: a sample is drawn where
    // they find it, at every size of the window.
    const IntRect area = plotArea();
    const double L = area.left, T = area.top, R = area.right, B = area.bottom;
    // Guards the divisions below when the view is only one pixel wide or high.
    const double toX = W > 1 ? W - 1.0 : 1.0, toY = H > 1 ? H - 1.0 : 1.0;
    plotSetViewportOrigin(static_cast<float>(L / toX), static_cast<float>((H - B) / toY));
    plotSetViewportExtent(static_cast<float>((R - L) / toX), static_cast<float>((B - T) / toY));
    plotPenBlack(painter);
    plotDrawFrame(painter);
    const QRect q(QPoint(area.left, area.top), QPoint(area.right, area.bottom));
    const double w2 = R - L, h2 = B - T, s = scale;
    QFont font(QStringLiteral("monaco"));
    font.setPointSize(11);
    painter->setFont(font);

    const double xRange = static_cast<double>(xMax) - xMin, yRange = static_cast<double>(yMax) - yMin;
    // The graph values at the edges of the plot, as screenToGraph would give them. With limits 0
    // to 100, a plot 480 wide, scale 2 and originX -240, x0 is 25 and x1 is 75.
    const float x0 = static_cast<float>(xMin - xRange * originX / (w2 * s));
    const float x1 = static_cast<float>(xMin + (w2 - originX) * xRange / (w2 * s));
    const float y0 = static_cast<float>(yMax - (h2 - originY) * yRange / (h2 * s));
    const float y1 = static_cast<float>(yMax + yRange * originY / (h2 * s));

    // The first curve's style decides about the grid for the whole graph.
    const bool grid = !curveStyles.empty() && curveStyles[0].drawGrid;
    plotSetWindow(painter, x0, x1, y0, y1, grid, grid);
    // After the window: the y caption stands clear of the tick labels it sets.
    if (!xUnitLabel.isEmpty())
        plotXAxisLabel(painter, QStringLiteral("[%1]").arg(xUnitLabel).toUtf8().constData(), 1.2f);
    if (!yUnitLabel.isEmpty())
        plotYAxisLabel(painter, QStringLiteral("[%1]").arg(yUnitLabel).toUtf8().constData(), 1.2f);

    if (curveStore && curveStore->data && !curveStore->isComplex) {
        for (int i = 0; i < curveCount && i < static_cast<int>(curveStyles.size()); ++i) {
            // A copy, so that putting in the colour from curveColors leaves the stored style as it
            // is.
            CurveStyle style = curveStyles[i];
            style.color = curveColors[i];
            const int n = std::min(pointCounts[i], curveStore->width);
            plotCurve(painter, curveStore->pixelAt(0, i), curveStore->pixelAt(0, curveCount + i), n, &style);
        }
    } else if (curveStore && curveStore->data) {
        // A complex store: the curves of its real parts.
        std::vector<float> xs, ys;
        for (int i = 0; i < curveCount && i < static_cast<int>(curveStyles.size()); ++i) {
            const int n = std::min(pointCounts[i], curveStore->width);
            // plotCurve is given plain rows of x and y, so the real parts are gathered into
            // separate buffers first.
            xs.resize(n);
            ys.resize(n);
            for (int k = 0; k < n; ++k) {
                xs[k] = storeValue(i, k);
                ys[k] = storeValue(curveCount + i, k);
            }
            CurveStyle style = curveStyles[i];
            style.color = curveColors[i];
            plotCurve(painter, xs.data(), ys.data(), n, &style);
        }
    }
    // Drawn after the curves, so that the axes stay visible on top of filled areas.
    plotDrawAxes(painter, false, false);

    // Rulers, cursor and selection must not spill into the margins, so they are clipped to the
    // plot. The flag is kept beside the region because a painter without clipping has to be
    // returned to that state, not given a region.
    const bool hadClip = painter->hasClipping();
    const QRegion savedClip = painter->clipRegion();
    painter->setClipRect(q);
    drawObjects(painter);
    if (cursor)
        cursor->draw(painter);
    if (selection)
        selection->draw(painter);
    if (hadClip)
        painter->setClipRegion(savedClip);
    else
        painter->setClipping(false);
}
