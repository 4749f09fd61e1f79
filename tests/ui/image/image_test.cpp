/*
 * Checks the image object in memory: how it is built, copied, resized and transformed, and how its
 * values become grey levels in the picture that is shown. Most tests make a tiny image by hand,
 * call an operation and compare pixels, calibration and display fields with worked-out numbers.
 * The central path is renderQImage, which chooses a display range, derives a separate display
 * store when the view is not the plain values, and fills displayImage. In a wrapped store the
 * origin lies at (0, 0) while the picture shows it in the centre, so many checks convert between
 * the two orders.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "ui/frame/window.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "model/image/image.h"
#include "model/image/image_transforms.h"
#include "model/imagefiles/tiff_reader.h"
#include "ui/image/window_tag.h"
#include "scripted_user_interaction.h"

namespace {

// The vector must hold at least w * h values in row order. It is destroyed when the helper
// returns, so the image has to copy the pixels and cannot keep the pointer.
std::unique_ptr<TImage> realImage(int w, int h, std::vector<float> values, float angle = 90.0f)
{
    return std::make_unique<TImage>(w, h, values.data(), angle, kPixelFloat);
}

// Gives the level before the palette turns it into a colour. The image must have been rendered,
// since displayImage is used without a check.
int indexAt(const TImage& image, int x, int y)
{
    return image.displayImage->pixelIndex(x, y);
}

std::vector<float> pixelsOf(const TImage& image)
{
    return std::vector<float>(image.store->data, image.store->data + image.store->floatCount());
}

// Sums over the bins, which gives the number of pixels counted. Counts pile up over several
// renderings, so a fresh image is needed to compare with its pixel count.
int histogramTotal(const TImage& image)
{
    int total = 0;
    for (int n : image.levelHistogram)
        total += n;
    return total;
}

// --- construction -----------------------------------------------------------

TEST(ImageObject, BoundsFollowTheGridAngle)
{
    struct Case {
        float angle;
        QRect bounds;
    };
    const int w = 100, h = 50;
    // A slanted grid leans over by h * cos(angle) and loses height: at 60 degrees the picture is
    // 100 + 25 = 125 wide and 50 * 0.866 = 43 high. 120 degrees leans the other way by the same
    // amount and has the same bounds. 89.995 counts as a right angle.
    const QRect sheared(QPoint(0, 0), QPoint(roundToInt(w + h * 0.5f), roundToInt(h * std::sin(float(M_PI / 3)))));
    const Case cases[] = {{90.0f, QRect(QPoint(0, 0), QPoint(w, h))},
                          {89.995f, QRect(QPoint(0, 0), QPoint(w, h))},
                          {60.0f, sheared},
                          {120.0f, sheared}};
    for (const Case& c : cases) {
        TImage image(w, h, nullptr, c.angle, kPixelFloat);
        // These rectangles are built from two corner points, so right() is 100 itself and width()
        // is 101.
        EXPECT_EQ(image.bounds, c.bounds) << c.angle;
    }
}

TEST(ImageObject, DefaultsKindsAndLoading)
{
    TImage image(100, 2, nullptr, 90.0f, kPixelFloat);
    EXPECT_EQ(image.kind, kObjectKindImage);
    EXPECT_STREQ(image.info->name, "Image");
    EXPECT_EQ(image.displayKind, kDisplayImage);
    EXPECT_EQ(image.paletteKind, kPaletteGrey);
    EXPECT_EQ(image.fileType, kImageFileRawFloat);
    EXPECT_STREQ(image.unitX, "Pixels");
    EXPECT_TRUE(image.isModified);
    EXPECT_TRUE(image.isRealSpace);
    EXPECT_EQ(image.data, image.store->data);
    // A single row is shown as a curve, and the pixel type decides which kind.
    EXPECT_EQ(TImage(100, 1, nullptr, 90.0f, kPixelFloat).displayKind, kDisplayRealCurve);
    EXPECT_EQ(TImage(100, 1, nullptr, 90.0f, kPixelComplexFloat).displayKind, kDisplayComplexCurve);

    // Four-byte pixels only through setPixelData; the constructor leaves zeros.
    const unsigned char rgba[8] = {0, 100, 0, 0, 9, 0, 100, 0};
    TImage grey(2, 1, rgba, 90.0f, kPixelRGBA);
    EXPECT_EQ(pixelsOf(grey), (std::vector<float>{0, 0}));
    EXPECT_EQ(grey.dataMaximum, 0.0f);
    grey.setPixelData(rgba, kPixelRGBA, false);
    // Byte 1 counts with 0.30 and byte 2 with 0.59, so a value of 100 gives 30 and 59. Byte 0 adds
    // nothing: the 9 in the second pixel leaves no trace.
    EXPECT_FLOAT_EQ(grey.store->data[0], 30.0f);
    EXPECT_FLOAT_EQ(grey.store->data[1], 59.0f);

    const float pairs[4] = {3, 4, 0, 0};
    grey.setPixelData(pairs, kPixelComplexFloat, false);
    EXPECT_TRUE(grey.isComplex);
    // The store may be replaced when the pixel type changes, so the image's direct pointer has to
    // follow it.
    EXPECT_EQ(grey.data, grey.store->data);
    // Figures of a complex image are taken from the modulus. The pixels 3 + 4i and 0 have moduli 5
    // and 0, with mean 2.5 and deviation 2.5, dividing by N and not by N - 1. The store caches the
    // same figures.
    EXPECT_FLOAT_EQ(grey.dataMinimum, 0.0f);
    EXPECT_FLOAT_EQ(grey.dataMaximum, 5.0f);
    EXPECT_DOUBLE_EQ(grey.mean, 2.5);
    EXPECT_DOUBLE_EQ(grey.standardDeviation, 2.5);
    EXPECT_EQ(grey.store->cachedMaximum, 5.0f);
    EXPECT_EQ(grey.store->cachedStandardDeviation, 2.5);

    const std::int16_t shorts[2] = {-7, 9};
    grey.setPixelData(shorts, kPixelInt16, false);
    EXPECT_FALSE(grey.isComplex);
    EXPECT_EQ(pixelsOf(grey), (std::vector<float>{-7, 9}));
}

TEST(ImageObject, CopiesAndCrops)
{
    std::vector<float> v(64);
    for (int i = 0; i < 64; ++i)
        v[i] = float(i); // pixel (x, y) = 8 y + x
    // The source gets settings that differ from the defaults, to show which of them a copy takes
    // over and which start afresh.
    auto source = realImage(8, 8, v);
    source->store->isWrapped = 1;
    source->isRealSpace = false;
    source->xOrigin = 12.5f;
    source->name = "source";
    source->setRainbowPalette();

    // A null rectangle means the whole image. Pixels, wrap flag, cached figures and origin come
    // along; palette, name and shown state do not.
    TImage copy(*source, nullptr);
    EXPECT_EQ(copy.store->isWrapped, 1);
    EXPECT_EQ(copy.store->cachedMaximum, 63.0f);
    EXPECT_EQ(copy.xOrigin, 12.5f);
    EXPECT_EQ(copy.paletteKind, kPaletteGrey);
    EXPECT_TRUE(copy.name.isEmpty());
    EXPECT_FALSE(copy.isShown);
    EXPECT_EQ(pixelsOf(copy), v);

    // In transform order the rectangle lies in the centred picture.
    const IntRect centre{3, 3, 7, 7};
    // Right and bottom are exclusive, so 3 to 7 gives four pixels. The crop is laid out as an
    // ordinary picture, which is why its wrap flag is off and it counts as real space.
    TImage crop(*source, &centre);
    EXPECT_EQ(crop.width, 4);
    EXPECT_EQ(crop.height, 4);
    EXPECT_EQ(crop.store->isWrapped, 0);
    EXPECT_TRUE(crop.isRealSpace);
    EXPECT_EQ(crop.angle, 90.0f);
    EXPECT_EQ(crop.xOrigin, 12.5f);
    // Centred position p is storage (p + 4) % 8, so positions 3, 4, 5 and 6 are read from 7, 0, 1
    // and 2.
    const int taken[4] = {7, 0, 1, 2};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(*crop.store->pixelAt(i, j), v[taken[j] * 8 + taken[i]]) << i << "," << j;

    // A rectangle reaching outside is cut to the image; one wholly outside
    // gives no pixels.
    source->store->isWrapped = 0;
    // 16 units over 8 pixels is 2 per pixel, so the three columns that remain below measure 6.
    source->calibratedWidth = 16.0f;
    // Clipping leaves x from 0 to 3 and y from 6 to 8, hence 3 x 2 pixels. The last of them, (2,
    // 1), is the source's (2, 7).
    const IntRect partly{-2, 6, 3, 12};
    TImage cut(*source, &partly);
    EXPECT_EQ(cut.width, 3);
    EXPECT_EQ(cut.height, 2);
    EXPECT_FLOAT_EQ(cut.calibratedWidth, 6.0f);
    EXPECT_EQ(*cut.store->pixelAt(2, 1), v[7 * 8 + 2]);
    const IntRect outside{20, 20, 30, 30};
    TImage none(*source, &outside);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.store->count, 0);
    none.renderQImage(true, true); // nothing to show, nothing to fail
    EXPECT_EQ(none.displayImage, nullptr);
}

TEST(ImageObject, AssignTakesTheOthersPixelsAndFigures)
{
    auto a = realImage(2, 2, {1, 2, 3, 4});
    auto b = realImage(2, 2, {5, 6, 7, 8});
    b->setUnits(kUnitNanometre);
    b->pixelSizeX = 0.5f;
    b->xOrigin = 3.0f;
    // Set beforehand, so the check below shows that assign clears it even though the other image
    // was not shown.
    a->isShown = true;
    a->assign(*b);
    EXPECT_EQ(pixelsOf(*a), pixelsOf(*b));
    EXPECT_EQ(a->unitCode, kUnitNanometre);
    EXPECT_STREQ(a->unitY, "nm");
    EXPECT_EQ(a->pixelSizeX, 0.5f);
    EXPECT_EQ(a->xOrigin, 3.0f);
    EXPECT_FALSE(a->isShown);
    // The direct pointer must refer to this image's own store and not to that of the image
    // assigned from.
    EXPECT_EQ(a->data, a->store->data);
}

// --- rendering ---------------------------------------------------------------

TEST(ImageRendering, CrossRangeAndLevelIndexes)
{
    auto image = realImage(2, 2, {0, 1, 2, 3});
    image->renderQImage(true, false);
    ASSERT_NE(image->displayImage, nullptr);
    EXPECT_EQ(image->displayImage->format(), QImage::Format_Indexed8);
    EXPECT_EQ(image->displayImage->colorCount(), 256);
    // The range starts at 1 although the minimum is 0, so 0 and 1 both fall on index 0. The value
    // 2 lies half way, 127.5, which rounds to 128, and 3 reaches 255.
    EXPECT_EQ(image->displayLow, 1.0f);
    EXPECT_EQ(image->displayHigh, 3.0f);
    EXPECT_EQ(indexAt(*image, 0, 0), 0);
    EXPECT_EQ(indexAt(*image, 1, 0), 0);
    EXPECT_EQ(indexAt(*image, 0, 1), 128);
    EXPECT_EQ(indexAt(*image, 1, 1), 255);
    // The bins agree with index / 8: 128 goes to bin 16 and 255 to bin 31.
    EXPECT_EQ(image->levelHistogram[0], 2);
    EXPECT_EQ(image->levelHistogram[16], 1);
    EXPECT_EQ(image->levelHistogram[31], 1);
    EXPECT_EQ(image->displayStore, image->store); // real and linear: no copy
    image->renderQImage(false, false);
    EXPECT_EQ(histogramTotal(*image), 8); // every rendering adds
}

TEST(ImageRendering, FlatImagesShowOneLevel)
{
    auto flat = realImage(3, 2, std::vector<float>(6, 7.0f));
    // Contrast and brightness are moved away from their defaults so that the lowest level is no
    // longer black; a renderer that skipped levelTable would show 0 here.
    flat->contrast = 0.5f;
    flat->brightness = 0.7f;
    flat->renderQImage(true, false);
    const int level = flat->levelTable[0];
    EXPECT_EQ(level, 140);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(indexAt(*flat, x, y), level);
    // The histogram counts levels before the table is applied: all six pixels show 140, yet they
    // are counted in bin 0.
    EXPECT_EQ(flat->levelHistogram[0], 6);

    // The transform of an all-zero picture is flat in reciprocal space.
    TImage zero(8, 8, nullptr, 90.0f, kPixelFloat);
    zero.fourierTransform();
    zero.renderQImage(true, false);
    ASSERT_NE(zero.displayImage, nullptr);
    // Minimum and maximum are equal here too, so each of the 64 pixels must land in bin 0 and none
    // may come from a division by a range of zero.
    EXPECT_EQ(zero.levelHistogram[0], 64);
    EXPECT_EQ(histogramTotal(zero), 64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(indexAt(zero, x, y), zero.levelTable[0]);
}

TEST(ImageRendering, ReciprocalImagesShowTheOriginInTheCentre)
{
    std::vector<float> v(16, 0.0f);
    v[0] = 4.0f; // storage (0, 0)
    v[1] = 2.0f; // storage (1, 0)
    auto image = realImage(4, 4, v);
    image->store->isWrapped = 1;
    image->isRealSpace = false;
    image->renderQImage(true, false);
    EXPECT_EQ(image->displayLow, 0.0f);
    EXPECT_EQ(image->displayHigh, 4.0f);
    // Storage (0, 0) is drawn at (2, 2) and storage (1, 0) at (3, 2), where 2 of 4 gives 128. The
    // picture's corner shows storage (2, 2), which is 0.
    EXPECT_EQ(indexAt(*image, 2, 2), 255);
    EXPECT_EQ(indexAt(*image, 3, 2), 128);
    EXPECT_EQ(indexAt(*image, 0, 0), 0);

    // The centre pixel of the storage order stays out of the automatic top.
    image->store->data[2 * 4 + 2] = 1e9f;
    image->renderQImage(true, false);
    // The value 1e9 must reach none of these three figures. With it as the top of the range, the 4
    // at the origin would sink to level 0 and the picture would be black.
    EXPECT_EQ(image->crossRangeHigh, 4.0f);
    EXPECT_EQ(image->overallRangeHigh, 4.0f);
    EXPECT_EQ(image->dataMaximum, 4.0f);
}

TEST(ImageRendering, AutoLogAndLockedRanges)
{
    auto image = realImage(2, 2, {0, 1000, 1000000, 2000000});
    // The second argument allows the rendering to choose the logarithmic display itself. Once
    // chosen it stays: the next call passes false and the flag is still set.
    image->renderQImage(true, true);
    EXPECT_TRUE(image->isLogScaled);
    EXPECT_NEAR(image->overallRangeHigh, std::log(1000001.0), 1e-4); // the centre pixel (1, 1) is left out
    image->renderQImage(true, false);
    EXPECT_TRUE(image->isLogScaled);

    auto locked = realImage(2, 2, {0, 1, 2, 3});
    locked->isDisplayRangeLocked = true;
    locked->displayLow = 0.5f;
    locked->displayHigh = 2.5f;
    locked->renderQImage(true, false);
    // The automatic range for these values would be 1 to 3; the lock keeps 0.5 to 2.5. Values
    // outside are clipped to 0 and 255, and 1 gives (1 - 0.5) / 2 = 0.25 of the scale.
    EXPECT_EQ(locked->displayLow, 0.5f);
    EXPECT_EQ(locked->displayHigh, 2.5f);
    EXPECT_EQ(indexAt(*locked, 0, 0), 0);
    EXPECT_EQ(indexAt(*locked, 1, 1), 255);
    EXPECT_EQ(indexAt(*locked, 1, 0), roundToInt(0.25f * 255));
}

// The logarithmic display of values that reach far below zero: a negated
// power spectrum of a lattice (|F|^2 from about 1e2 to 1e21) and a
// real-space image of negative values over 19 decades. The rendered
// picture has many grey levels, each pixel's grey falls as its magnitude
// rises, and the lattice's spots are darker than the background.
TEST(ImageRendering, LogViewsOfFarNegativeValuesKeepTheirStructure)
{
    const int n = 64;
    std::vector<float> lattice(std::size_t(n) * n), decades(lattice.size());
    // The seed is fixed, so each run of the same build sees the same noise.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-10.0f, 10.0f);
    const double twoPi = 2.0 * std::acos(-1.0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::size_t i = std::size_t(y) * n + x;
            // A lattice and a round blob, whose transform falls over many decades.
            const double blob = 1e5 * std::exp(-((x - 32) * (x - 32) + (y - 32) * (y - 32)) / 32.0);
            // The product of the two cosines has its peaks 8 steps along x and 4 along y from the
            // origin, which is where the spot checked below comes from.
            lattice[i] = float(1e6 + 1e4 * std::cos(twoPi * 8 * x / n) * std::cos(twoPi * 4 * y / n) + blob) +
                         noise(random);
            // 37 is odd and the pixel count is a power of two, so i * 37 modulo the count visits
            // each index once. The exponents from 0 to almost 19 are thus all used, but scattered
            // over the picture and not laid out as a ramp.
            decades[i] = -std::pow(10.0f, 19.0f * float((i * 37) % lattice.size()) / float(lattice.size()));
        }
    auto source = realImage(n, n, lattice);
    std::unique_ptr<TImage> spectrum(powerSpectrumOf(*source));
    auto negative = realImage(n, n, decades);
    negative->isLogScaled = true;

    const struct {
        TImage* image;
        // The image pointer is borrowed from the two unique_ptrs above, which outlive the loop.
        QPoint spot; // a strong magnitude away from the centre, or (-1, -1)
    } cases[] = {{spectrum.get(), QPoint(n / 2 + 8, n / 2 + 4)}, {negative.get(), QPoint(-1, -1)}};
    for (const auto& c : cases) {
        TImage& image = *c.image;
        image.renderQImage(true, false);
        ASSERT_NE(image.displayImage, nullptr);
        std::vector<int> grey(std::size_t(n) * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                grey[std::size_t(y) * n + x] = qGray(image.displayImage->pixel(x, y));
        // A linear scale over so many decades would leave nearly all pixels in one or two levels,
        // which this count rules out.
        EXPECT_GE(std::set<int>(grey.begin(), grey.end()).size(), 40u);
        // Pixels by rising magnitude: their grey never rises.
        const float* v = image.store->data;
        std::vector<int> order(grey.size());
        std::iota(order.begin(), order.end(), 0);
        // The values are negative, so sorting by -v gives rising magnitude. Comparing neighbours
        // in that order is enough to prove the whole sequence. It relies on the store and the
        // picture having the same layout, with no wrapping between them.
        std::sort(order.begin(), order.end(), [v](int a, int b) { return -v[a] < -v[b]; });
        for (std::size_t k = 1; k < order.size(); ++k)
            ASSERT_LE(grey[std::size_t(order[k])], grey[std::size_t(order[k - 1])]) << k;
        if (c.spot.x() >= 0) {
            // Works on a copy because nth_element reorders its input. The middle element is the
            // median grey, which stands for the background, and the spot has to be darker.
            std::vector<int> sorted = grey;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            EXPECT_LT(grey[std::size_t(c.spot.y()) * n + c.spot.x()], sorted[sorted.size() / 2]);
        }
    }
}

namespace {

// Ranks from 1, tied values sharing the mean of their ranks.
std::vector<double> ranksOf(const std::vector<double>& v)
{
    // Sorts indexes and not values, so that each rank can be put back at the position of its
    // value.
    std::vector<std::size_t> order(v.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&v](std::size_t a, std::size_t b) { return v[a] < v[b]; });
    std::vector<double> rank(v.size());
    for (std::size_t i = 0; i < order.size();) {
        // Finds the end j of a run of equal values and gives the whole run the mean rank: {5, 7,
        // 7, 9} gets 1, 2.5, 2.5 and 4, the run from 1 to 2 giving 0.5 * 3 + 1.
        std::size_t j = i;
        while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]])
            ++j;
        for (std::size_t k = i; k <= j; ++k)
            rank[order[k]] = 0.5 * double(i + j) + 1.0;
        i = j + 1;
    }
    return rank;
}

// The ordinary correlation coefficient applied to ranks, that is Spearman's. It measures whether
// one series falls as the other rises, whatever the shape of the curve. Both inputs must have the
// same length and must vary; for a constant one the quotient is 0 / 0.
double rankCorrelation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::vector<double> ra = ranksOf(a), rb = ranksOf(b);
    // Sharing ranks among ties does not change their sum, so the mean is (n + 1) / 2 with or
    // without ties: 2.5 for four values.
    const double mean = 0.5 * double(ra.size() + 1);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < ra.size(); ++i) {
        ab += (ra[i] - mean) * (rb[i] - mean);
        aa += (ra[i] - mean) * (ra[i] - mean);
        bb += (rb[i] - mean) * (rb[i] - mean);
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

// The power spectrum of a micrograph as a microscope records it (a weak
// lattice, a background falling across the field, specimen and shot noise:
// tools/image_references.py micrograph), where a few strong values lie far
// from the bulk: its picture follows log |F|^2 over the bulk, neither end
// of the grey range takes more than a tenth of the pixels, and the
// strongest values are dark.
TEST(ImageRendering, PowerSpectrumOfANoisyMicrographSpreadsItsBulk)
{
    TImage* read = nullptr;
    ASSERT_TRUE(readTiffFile(QStringLiteral(QUARVEX_TEST_DATA_DIR "/micrograph.tif"), read));
    // The reader hands back a new image through its reference argument, and the pointer takes
    // ownership of it here.
    std::unique_ptr<TImage> source(read);
    std::unique_ptr<TImage> spectrum(powerSpectrumOf(*source));
    spectrum->renderQImage(true, false);
    ASSERT_NE(spectrum->displayImage, nullptr);
    const int w = spectrum->width, h = spectrum->height;
    // The loop below reads picture and store at the same coordinates, which needs one picture
    // pixel for each stored one.
    ASSERT_EQ(spectrum->displayImage->size(), QSize(w, h));
    std::vector<double> grey, logPower;
    int black = 0, white = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = qGray(spectrum->displayImage->pixel(x, y));
            grey.push_back(g);
            // The comparison adds 1 or 0.
            black += g == 0;
            white += g == 255;
            // The spectrum holds negated power, so the sign is turned back before the logarithm,
            // and the added 1 keeps a value of zero finite.
            logPower.push_back(std::log(-double(*spectrum->store->pixelAt(x, y)) + 1.0));
        }
    const double n = double(w) * h;
    EXPECT_LE(black / n, 0.1);
    EXPECT_LE(white / n, 0.1);
    EXPECT_GE(std::set<double>(grey.begin(), grey.end()).size(), 32u);
    // Strong power is drawn dark, so a picture that follows log |F|^2 gives a coefficient near -1.
    EXPECT_LE(rankCorrelation(grey, logPower), -0.8);
}

TEST(ImageRendering, ShearedPicturesAndComplexViews)
{
    auto sheared = realImage(4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 60.0f);
    sheared->renderQImage(true, false);
    IntRect r;
    sheared->displayRect(r);
    ASSERT_NE(sheared->displayImage, nullptr);
    EXPECT_EQ(sheared->displayImage->size(), QSize(r.right, r.bottom));
    // At 60 degrees the 4 x 4 image is 4 + 4 * 0.5 = 6 wide and 4 * 0.866 = 3.46, rounded to 3,
    // high. The slanted pixels are computed into a store of their own.
    EXPECT_EQ(QSize(r.right, r.bottom), QSize(6, 3));
    EXPECT_TRUE(sheared->ownsDisplayStore);

    // The pixels are 3 + 4i, i, -1 and 0; the last one shows that a phase is defined as 0 where
    // the modulus is 0.
    const float z[8] = {3, 4, 0, 1, -1, 0, 0, 0};
    TImage complex(2, 2, z, 90.0f, kPixelComplexFloat);
    struct Case {
        int mode;
        std::vector<float> view;
    };
    const Case cases[] = {{kDisplayModulus, {5, 1, 1, 0}},
                          {kDisplayModulusSquare, {25, 1, 1, 0}},
                          {kDisplayRealPart, {3, 0, -1, 0}},
                          {kDisplayImaginaryPart, {4, 1, 0, 0}},
                          {kDisplayPhase, {std::atan2(4.0f, 3.0f), float(M_PI / 2), float(M_PI), 0}}};
    for (const Case& c : cases) {
        // The mode takes effect at the next rendering, so it has to be set first.
        complex.complexDisplayMode = c.mode;
        complex.renderQImage(true, false);
        // A complex view is computed into a separate store, unlike the real linear case, where
        // displayStore is the image's own.
        ASSERT_TRUE(complex.ownsDisplayStore);
        const TArray2D& d = *complex.displayStore;
        EXPECT_EQ(std::vector<float>(d.data, d.data + 4), c.view) << c.mode;
    }
}

// --- palettes, drawing, export scaling ----------------------------------------

TEST(ImagePalettes, TablesAndRecords)
{
    TImage image(2, 2, nullptr, 90.0f, kPixelFloat);
    image.setBlackBodyPalette();
    EXPECT_EQ(image.paletteKind, kPaletteBlackBody);
    // Points into the current palette, so the checks on it are finished before the next palette is
    // set.
    const ColorRGB* e = image.palette->entries;
    // Red climbs to its full value over the first third and stays there, then green by entry 169
    // and blue by entry 255. Entries 84 and 85 are equal where one third meets the next.
    EXPECT_EQ(e[84], (ColorRGB{65535, 0, 0}));
    EXPECT_EQ(e[85], (ColorRGB{65535, 0, 0}));
    EXPECT_EQ(e[169], (ColorRGB{65535, 65535, 0}));
    EXPECT_EQ(e[255], (ColorRGB{65535, 65535, 65535}));
    image.setRainbowPalette();
    EXPECT_EQ(image.palette->table[0], qRgb(255, 0, 0));
    image.clearPalette();
    EXPECT_EQ(image.paletteKind, kPaletteIndexed);
    EXPECT_EQ(image.palette->table[255], qRgb(255, 255, 255));

    ColorRGB ten[10];
    for (ColorRGB& c : ten)
        c = kWhiteColor;
    const TPalette few(ten, 10);
    EXPECT_EQ(few.count, 10);
    // The colour table has 256 entries whatever the palette's count, with the unused ones left at
    // 0, so an 8-bit pixel index cannot run past it.
    ASSERT_EQ(few.table.size(), 256);
    EXPECT_EQ(few.table[9], qRgb(255, 255, 255));
    for (int i = 10; i < 256; ++i)
        EXPECT_EQ(few.table[i], 0u);

    std::vector<ColorRGB> many(300, kRedColor);
    // More than 256 colours are cut to 256.
    const TPalette clamped(many.data(), 300);
    EXPECT_EQ(clamped.count, 256);
    const TPalette copy(clamped);
    EXPECT_EQ(copy.table.size(), 256);

    const TPalette fromRgb(QList<QRgb>{qRgb(255, 255, 255)});
    // An 8-bit component is multiplied by 255 on the way in, so white becomes 255 * 255 = 65025
    // here and not the 65535 of the built-in palettes.
    EXPECT_EQ(fromRgb.entries[0], (ColorRGB{65025, 65025, 65025}));

    // A palette set on a rendered image colours its picture.
    image.renderQImage(true, false);
    image.setPalette(few);
    // The new colours must appear without another rendering, as only the colour table of the
    // finished picture changes.
    EXPECT_EQ(image.displayImage->color(9), qRgb(255, 255, 255));
}

TEST(ImageDrawing, ZoomFitAndExportScaling)
{
    TImage image(200, 100, nullptr, 90.0f, kPixelFloat);
    setQRect(image.bounds, 0, 0, 99, 99);
    image.zoomDisplay(2.0f);
    // The rectangle grows about its centre: 100 x 100 at the origin becomes 200 x 200 starting at
    // -50, and an inclusive right edge then lies at 149.
    EXPECT_EQ(image.bounds, QRect(QPoint(-50, -50), QPoint(149, 149)));
    EXPECT_EQ(image.scale, 2.0);

    QImage canvas(120, 120, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    *image.store->pixelAt(0, 0) = 1.0f;
    {
        // The painter has its own block so that painting has ended before the canvas is read.
        QPainter painter(&canvas);
        image.drawScaled(&painter, IntRect{0, 0, 100, 100}, true);
    }
    // An image twice as wide as high is fitted into the square with its proportions kept, 100 x
    // 50, and centred, which leaves 25 free rows above and below.
    EXPECT_EQ(image.bounds, QRect(0, 25, 100, 50));
    EXPECT_TRUE(image.isShown);
    EXPECT_EQ(canvas.pixel(0, 25), qRgb(255, 255, 255)); // pixel (0, 0) is the top of the range
    EXPECT_EQ(canvas.pixel(50, 50), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(50, 10), qRgb(0, 0, 0)); // outside the fitted rectangle

    auto values = realImage(3, 1, {2, 4, 6});
    values->scaleToRange(255);
    // Minimum and maximum are mapped to 0 and 255, so 4 becomes (4 - 2) / 4 * 255 = 127.5 with its
    // fraction kept. The old range is left in displayLow and displayHigh.
    EXPECT_EQ(pixelsOf(*values), (std::vector<float>{0, 127.5f, 255}));
    EXPECT_EQ(values->displayLow, 2.0f);
    EXPECT_EQ(values->displayHigh, 6.0f);
}

// --- units, titles, information --------------------------------------------------

TEST(ImageUnits, ReciprocalToggleTitlesAndInformation)
{
    TImage image(512, 256, nullptr, 90.0f, kPixelFloat);
    image.setUnits(kUnitNanometre);
    image.pixelSizeX = image.pixelSizeY = 0.1f;
    image.toggleReciprocalUnits();
    EXPECT_EQ(image.unitCode, kUnitReciprocalNanometre);
    EXPECT_STREQ(image.unitX, "1/nm");
    // The new step is 1 / (N * step): 512 pixels of 0.1 nm give 1 / 51.2. The whole width is then
    // 512 / 51.2 = 10, and likewise for the height, so both axes end at the same extent.
    EXPECT_FLOAT_EQ(image.pixelSizeX, 1.0f / 51.2f);
    EXPECT_FLOAT_EQ(image.pixelSizeY, 1.0f / 25.6f);
    EXPECT_FLOAT_EQ(image.calibratedWidth, 10.0f);
    EXPECT_FLOAT_EQ(image.calibratedHeight, 10.0f);
    image.toggleReciprocalUnits();
    EXPECT_EQ(image.unitCode, kUnitNanometre);
    EXPECT_FLOAT_EQ(image.pixelSizeX, 0.1f);
    EXPECT_FLOAT_EQ(image.calibratedWidth, 51.2f);

    image.setUnits(kUnitElectronVolts);
    EXPECT_STREQ(image.unitX, "eV");
    EXPECT_STREQ(image.unitY, "Counts");
    image.pixelSizeX = 2.0f;
    image.pixelSizeY = 3.0f;
    // A spectrum's energy axis becomes frequencies, 1/(N dE) per channel;
    // its rows are no axis and keep their size.
    image.toggleReciprocalUnits();
    EXPECT_EQ(image.unitCode, kUnitReciprocalElectronVolts);
    EXPECT_STREQ(image.unitX, "1/eV");
    EXPECT_FLOAT_EQ(image.pixelSizeX, 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(image.pixelSizeY, 3.0f);
    EXPECT_FLOAT_EQ(image.calibratedWidth, 0.5f);
    image.toggleReciprocalUnits();
    EXPECT_EQ(image.unitCode, kUnitElectronVolts);
    EXPECT_STREQ(image.unitX, "eV");
    EXPECT_EQ(image.pixelSizeX, 2.0f);
    EXPECT_EQ(image.calibratedWidth, 1024.0f);
    image.setUnits(42);
    EXPECT_EQ(image.unitCode, 42);
    // An unknown code is stored, but there is no text for it, so the previous unit text stays.
    EXPECT_STREQ(image.unitX, "eV");

    TImage grain(640, 480, nullptr, 90.0f, kPixelFloat);
    grain.setFilePath("/somewhere/data/grain.tar.gz");
    // Only the last suffix is removed, so .tar remains part of the name.
    EXPECT_EQ(grain.name, "grain.tar");
    EXPECT_TRUE(grain.hasFile);
    grain.setTitle("grain");
    char text[256];
    grain.getInfoText(text);
    EXPECT_STREQ(text, "Image: \ngrain\nWidth=640\nHeight=480");
    grain.setTitle(QString(400, QChar('n')));
    grain.getInfoText(text);
    // The text fills the 256-byte buffer with its terminator. The title is what gets shortened, so
    // the size lines at the end survive.
    EXPECT_EQ(std::strlen(text), 255u);
    EXPECT_TRUE(QByteArray(text).endsWith("\nWidth=640\nHeight=480"));

    // A window that carries a tag, as image and graph windows do.
    struct TaggedWindow : TWindow, TTaggedWindow {
    } window;
    std::strcpy(window.windowTag, "A3");
    grain.setWindow(&window);
    grain.setTitle(QString("grain"));
    EXPECT_EQ(window.windowTitle(), "A3 : grain");
    grain.setTitle(QByteArray(300, 'x').constData());
    // The image keeps the full title of 300 characters; only the window's caption, tag included,
    // is cut to 255.
    EXPECT_EQ(grain.name.size(), 300);
    EXPECT_EQ(window.windowTitle().size(), 255);
    window.windowTag[0] = '\0'; // a window without a tag shows the title alone
    grain.setTitle("grain");
    EXPECT_EQ(window.windowTitle(), "grain");
    // The window is declared after the image and is destroyed before it, so it is detached here
    // and the image does not keep a pointer to it.
    grain.setWindow(nullptr);
}

// --- operations --------------------------------------------------------------------

TEST(ImageOperations, SizeChangesKeepTheCalibration)
{
    TImage a(128, 128, nullptr, 90.0f, kPixelFloat);
    a.setUnits(kUnitNanometre);
    a.pixelSizeX = a.pixelSizeY = 0.1f;
    a.calibratedWidth = a.calibratedHeight = 12.8f;
    EXPECT_TRUE(a.resize(64, 64));
    // The extent of 12.8 nm is kept and the pixel size follows from it: 12.8 / 64 = 0.2.
    EXPECT_FLOAT_EQ(a.pixelSizeX, 0.2f);
    EXPECT_FLOAT_EQ(a.calibratedWidth, 12.8f);
    EXPECT_TRUE(a.sizeChanged);
    EXPECT_EQ(a.store->count, 64 * 64);
    EXPECT_EQ(a.bounds, QRect(QPoint(0, 0), QPoint(64, 64)));

    TImage b(128, 128, nullptr, 90.0f, kPixelFloat);
    EXPECT_TRUE(b.resize(64, 64));
    // Without a calibration there is no extent to preserve, and the pixel size stays 1. The
    // refused sizes below leave the image at 64.
    EXPECT_EQ(b.pixelSizeX, 1.0f);
    EXPECT_FALSE(b.resize(0, 64));
    EXPECT_FALSE(b.resize(40000, 64));
    EXPECT_EQ(b.width, 64);

    TImage c(100, 50, nullptr, 90.0f, kPixelFloat);
    c.calibratedWidth = 10.0f;
    c.calibratedHeight = 5.0f;
    EXPECT_TRUE(c.resample(0.5f));
    EXPECT_EQ(c.width, 50);
    EXPECT_EQ(c.height, 25);
    // 10 / 50 and 5 / 25 both give 0.2: the extents stay and the pixels become twice as large.
    EXPECT_FLOAT_EQ(c.pixelSizeX, 0.2f);
    EXPECT_FLOAT_EQ(c.pixelSizeY, 0.2f);
}

TEST(ImageOperations, TilesFlipsAndNegates)
{
    auto image = realImage(2, 2, {1, 2, 3, 4});
    EXPECT_TRUE(image->tile(2, 3));
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 6);
    EXPECT_EQ(image->calibratedHeight, 6.0f);
    // Storage rows alternate between the two original rows, each repeated twice across.
    for (int y = 0; y < 6; ++y) {
        const std::vector<float> row(image->store->pixelAt(0, y), image->store->pixelAt(0, y) + 4);
        EXPECT_EQ(row, y % 2 ? (std::vector<float>{3, 4, 3, 4}) : (std::vector<float>{1, 2, 1, 2}));
    }
    // Both refusals come before any change. The second would give 4 * 10000 = 40000 columns, a
    // width that resize refuses as well.
    EXPECT_FALSE(image->tile(0, 1));
    EXPECT_FALSE(image->tile(10000, 1));

    auto rows = realImage(2, 3, {1, 2, 3, 4, 5, 6}, 60.0f);
    rows->flipRows();
    // Mirroring the rows turns the slant around, so 60 degrees becomes 180 - 60 = 120.
    EXPECT_EQ(rows->angle, 120.0f);
    EXPECT_EQ(pixelsOf(*rows), (std::vector<float>{5, 6, 3, 4, 1, 2}));

    rows->invert();
    EXPECT_EQ(pixelsOf(*rows), (std::vector<float>{-5, -6, -3, -4, -1, -2}));
    rows->addConstant(1.0f);
    // Works on the values already flipped and negated, for example -5 + 1 = -4.
    EXPECT_EQ(pixelsOf(*rows), (std::vector<float>{-4, -5, -2, -3, 0, -1}));
}

TEST(ImageOperations, FourierTransformsAndPowerSpectrum)
{
    std::vector<float> v(8 * 4);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i % 3);
    auto image = realImage(8, 4, v);
    // Contrast and range lock are set to other than their defaults, so that the checks after the
    // transform can show that it resets them.
    image->contrast = 2.0f;
    image->isDisplayRangeLocked = true;

    std::unique_ptr<TImage> spectrum(powerSpectrum(*image));
    EXPECT_FALSE(spectrum->isComplex);
    EXPECT_FALSE(spectrum->store->isComplex);
    EXPECT_TRUE(spectrum->isLogScaled);
    EXPECT_EQ(spectrum->unitCode, kUnitReciprocalPixels);
    // An uncalibrated pixel has size 1, so the reciprocal step is 1 over the number of pixels
    // along that axis.
    EXPECT_FLOAT_EQ(spectrum->pixelSizeX, 1.0f / 8);
    EXPECT_FLOAT_EQ(spectrum->pixelSizeY, 1.0f / 4);
    double sum = 0.0;
    for (float x : v)
        sum += x;
    // The forward transform is not divided by the pixel count, so the zero frequency is the plain
    // sum of the pixels. It is 31 here, and its power is 961. The values of this spectrum are
    // positive.
    EXPECT_NEAR(*spectrum->store->pixelAt(4, 2), sum * sum, 1e-2); // zero frequency in the centre
    EXPECT_NEAR(spectrum->dataMaximum, sum * sum, 1e-2);
    EXPECT_EQ(pixelsOf(*image), v); // the source is left alone

    image->fourierTransform();
    EXPECT_TRUE(image->isComplex);
    EXPECT_EQ(image->store->isWrapped, 1);
    EXPECT_FALSE(image->isRealSpace);
    EXPECT_TRUE(image->isLogScaled);
    EXPECT_EQ(image->complexDisplayMode, kDisplayModulusSquare);
    EXPECT_EQ(image->angle, 90.0f);
    EXPECT_EQ(image->contrast, 1.0f);
    EXPECT_FALSE(image->isDisplayRangeLocked);
    EXPECT_EQ(image->unitCode, kUnitReciprocalPixels);
    // In place, unlike the spectrum above, and in wrapped order: the zero frequency is at storage
    // (0, 0).
    EXPECT_NEAR(image->store->pixelAt(0, 0)[0], sum, 1e-3);

    image->toModulusSquare();
    EXPECT_FALSE(image->isComplex);
    EXPECT_EQ(image->complexDisplayMode, kDisplayModulus);
    EXPECT_NEAR(image->store->pixelAt(0, 0)[0], sum * sum, 1e-2);
}

// --- reader helpers ------------------------------------------------------------------

TEST(ImageReaderHelpers, SwapPixelBytesByType)
{
    struct Case {
        PixelType type;
        int count;
        int unit;  // bytes per swapped value
        int units; // values swapped
    };
    // A four-byte colour is reversed as one unit, while a complex number is reversed part by part:
    // 3 complex floats are 6 units of 4 bytes. Single bytes and an unknown type leave the buffer
    // alone.
    const Case cases[] = {{kPixelInt8, 4, 1, 0},   {kPixelUInt8, 4, 1, 0},         {kPixelInt16, 3, 2, 3},
                          {kPixelUInt16, 3, 2, 3}, {kPixelInt32, 2, 4, 2},         {kPixelFloat, 2, 4, 2},
                          {kPixelRGBA, 2, 4, 2},   {kPixelDouble, 2, 8, 2},        {kPixelComplexFloat, 3, 4, 6},
                          {kPixelComplexDouble, 1, 8, 2}, {PixelType(12), 4, 4, 0}};
    for (const Case& c : cases) {
        // The largest case uses 24 of the 32 bytes, so comparing the whole buffer also catches a
        // swap that runs past the count.
        unsigned char bytes[32], expected[32];
        for (int i = 0; i < 32; ++i)
            bytes[i] = expected[i] = static_cast<unsigned char>(i);
        for (int u = 0; u < c.units; ++u)
            std::reverse(expected + u * c.unit, expected + (u + 1) * c.unit);
        swapPixelBytes(bytes, c.count, c.type);
        EXPECT_EQ(std::memcmp(bytes, expected, 32), 0) << c.type;
    }
    unsigned char two[2] = {1, 2};
    swapPixelBytes(two, 0, kPixelInt16);
    EXPECT_EQ(two[0], 1);
}

TEST(ImageReaderHelpers, FindPatternStopsBeforeTheEnd)
{
    const char text[] = "xxabx";
    // The end pointer is exclusive, and at least one character must remain after a match: "ab"
    // covers positions 2 and 3, which fits before 5 but not before 4.
    EXPECT_EQ(findPattern(text, "ab", text + 5), text + 2);
    EXPECT_EQ(findPattern(text, "ab", text + 4), nullptr); // the match would end at the end
    // The first three characters match, and then the text runs out; a partial match at the end
    // must not count.
    EXPECT_EQ(findPattern(text, "abxyz", text + 5), nullptr);
    EXPECT_EQ(findPattern(text, "q", text + 5), nullptr);
}

} // namespace

#include "model/annotations/oval_selection.h"
#include "ui/crystalview/drawing_area.h"

namespace {

TEST(ImageOperations, ClearOutsideAnOvalKeepsItsInside)
{
    TDrawingArea area; // scale 1, no offsets: screen = model
    area.resize(100, 100);
    TOvalSelection oval(QPoint(0, 0), &area);
    // Dragging from (0, 0) to (8, 8) gives a circle of radius 4 about (4, 4), which touches the
    // edges of the 8 x 8 image and leaves out its corners.
    oval.dragCorner(DoublePoint{8.0, 8.0}, Qt::NoModifier);
    // No mouse events are sent here, so the shape is marked as finished by hand.
    oval.creationFinished = true;
    oval.setCompleted(true);

    for (bool reciprocal : {false, true}) {
        // All pixels start at 1, so a 0 afterwards can only come from the clearing.
        auto image = realImage(8, 8, std::vector<float>(64, 1.0f));
        if (reciprocal) {
            image->isRealSpace = false;
            image->store->isWrapped = 1;
        }
        image->clearOutsideSelection(&oval);
        // The centred picture: position (x, y) is storage (x - 4, y - 4) of a transform.
        auto shown = [&](int x, int y) {
            return reciprocal ? *image->store->pixelAt(x - 4, y - 4) : *image->store->pixelAt(x, y);
        };
        // The nearest of these corners, (7, 7), is about 4.24 from (4, 4) and so beyond the radius
        // of 4. The points tested as inside below are at most 3 away.
        for (auto [x, y] : {std::pair{0, 0}, {7, 0}, {0, 7}, {7, 7}})
            EXPECT_EQ(shown(x, y), 0.0f) << x << "," << y << (reciprocal ? " reciprocal" : "");
        for (auto [x, y] : {std::pair{4, 4}, {2, 4}, {4, 1}, {6, 5}})
            EXPECT_EQ(shown(x, y), 1.0f) << x << "," << y << (reciprocal ? " reciprocal" : "");
    }
}

} // namespace
