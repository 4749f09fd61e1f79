/*
 * Checks a 2-D float image array and the loops over raw floats that go with it. Most tests build a
 * small store from known or seeded values, change it in place through one or two calls, and
 * compare its floats with numbers worked out by hand, by a direct sum or by a second route through
 * the same class. Complex pixels are two neighbouring floats, real part first, so many checks
 * index the buffer directly. The isWrapped flag and the cached statistics are state that later
 * calls act on, so the tests set or read them between steps. Two things outlive a single store:
 * the shared thread pool and the scripted user interface's message list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

#include "core/thread_pool.h"
#include "model/image/array2d.h"
#include "model/image/vector_kernels.h"
#include "scripted_user_interaction.h"

namespace {

// Takes a snapshot of the buffer in storage order, so it stays valid after the store is changed in
// place. A complex store gives two floats per pixel.
std::vector<float> valuesOf(const TArray2D& a)
{
    return std::vector<float>(a.data, a.data + a.floatCount());
}

// The values are taken row by row, and there must be w * h of them.
TArray2D realStore(int w, int h, std::vector<float> values)
{
    return TArray2D(w, h, 1, values.data());
}

// The seed fixes the contents: two calls with equal arguments give equal stores, which the
// one-thread and many-thread comparison relies on. A complex store needs twice as many floats, one
// pair per pixel.
TArray2D randomStore(int w, int h, bool complex, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(w) * h * (complex ? 2 : 1));
    for (float& x : v)
        x = dist(gen);
    return TArray2D(w, h, complex ? 2 : 1, v.data());
}

// --- Fourier transforms -------------------------------------------------------

TEST(PixelStoreFFT, LayoutAndSign)
{
    // The third argument is the number of floats per pixel. With a null buffer the store has to
    // start at zero, or the single pulse set next would not give the expected spectrum.
    TArray2D a(4, 2, 1, nullptr);
    *a.pixelAt(1, 0) = 1.0f;
    a.forwardFFT();
    EXPECT_TRUE(a.isComplex);
    EXPECT_EQ(a.isWrapped, 1);
    // A pulse at x = 1 transforms to e^{-2 pi i u/4}, which is 1, -i, -1, i for u = 0 to 3. The
    // minus sign in the exponent is what puts -i before i. The pulse lies in row 0, so each row of
    // the spectrum holds the same four numbers, and all four columns are stored, not just half of
    // them.
    const float expected[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(a.pixelAt(x, y)[0], expected[x][0], 1e-6) << x << "," << y;
            EXPECT_NEAR(a.pixelAt(x, y)[1], expected[x][1], 1e-6) << x << "," << y;
        }
}

TEST(PixelStoreFFT, ConstantGoesToTheZeroFrequency)
{
    const float c = 1.5f;
    for (auto [w, h] : {std::pair{6, 4}, {5, 3}, {7, 1}}) {
        TArray2D a(w, h, 1, nullptr);
        a.fill(c);
        a.forwardFFT();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The forward transform is not scaled, so the zero frequency holds the plain sum
                // of the pixels: 1.5 * 6 * 4 = 36 for the first size. The other frequencies cancel
                // out.
                const float re = (x == 0 && y == 0) ? c * w * h : 0.0f;
                EXPECT_NEAR(a.pixelAt(x, y)[0], re, 1e-4) << w << "x" << h;
                EXPECT_NEAR(a.pixelAt(x, y)[1], 0.0f, 1e-4) << w << "x" << h;
            }
    }
}

TEST(PixelStoreFFT, MatchesANaiveDFT)
{
    // 21 columns also run a last column block narrower than the others.
    for (auto [w, h] : {std::pair{6, 5}, {21, 10}}) {
        TArray2D a = randomStore(w, h, true, 7);
        // forwardFFT overwrites its store, so the direct sum below needs its own copy of the
        // input.
        const TArray2D input(a, nullptr);
        a.forwardFFT();
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u) {
                std::complex<double> sum;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const double angle = -2.0 * M_PI * (double(u) * x / w + double(v) * y / h);
                        sum += std::complex<double>(input.pixelAt(x, y)[0], input.pixelAt(x, y)[1]) *
                               std::polar(1.0, angle);
                    }
                const std::complex<double> got(a.pixelAt(u, v)[0], a.pixelAt(u, v)[1]);
                // The error limit is relative for sums above 1 and a flat 1e-4 below that, so a
                // frequency that nearly cancels does not demand an impossible precision.
                EXPECT_LE(std::abs(got - sum), 1e-4 * std::max(1.0, std::abs(sum))) << w << "x" << h << " " << u << "," << v;
            }
    }
}

// The rows and columns of a transform are shared out among the pool's
// threads in blocks: the result is the same, bit for bit, on one thread and
// on several, for complex and real images, forward and back. 36 rows make
// four row blocks and a short one; 1000 columns a short column block.
TEST(PixelStoreFFT, SameBitsOnOneThreadAndOnSeveral)
{
    ThreadPool& pool = ThreadPool::shared();
    // The pool is shared by the whole process, so its size is noted here and put back at the end
    // of the test.
    const int threads = pool.threadCount();
    for (const bool complex : {true, false}) {
        std::vector<float> results[2];
        for (int run = 0; run < 2; ++run) {
            pool.resize(run == 0 ? 1 : 5);
            TArray2D a = randomStore(1000, 36, complex, 5);
            a.forwardFFT();
            // The spectrum is saved before the inverse transform overwrites it. The result of the
            // inverse is appended after it, so one comparison covers both directions.
            results[run].assign(a.data, a.data + a.floatCount());
            a.inverseFFT(true, true);
            results[run].insert(results[run].end(), a.data, a.data + a.floatCount());
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        // memcmp compares the bits themselves. Comparing as floats would let 0 and -0 pass as
        // equal.
        EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(float)), 0)
            << (complex ? "complex" : "real");
    }
    pool.resize(threads);
}

TEST(PixelStoreFFT, RealImagesMatchANaiveDFT)
{
    // Real images take the real-input path: half the columns transformed,
    // the others from the symmetry of a real image's spectrum. Even and odd
    // widths and heights, widths past one column block; each shape twice,
    // so that the second transform runs on the kept plans with a new array.
    for (auto [w, h] : {std::pair{6, 5}, {7, 4}, {21, 10}, {2, 3}})
        for (unsigned seed : {11u, 12u}) {
            TArray2D a = randomStore(w, h, false, seed);
            // This copy stays real, so the direct sum reads one float per pixel while the
            // transformed store is read in pairs.
            const TArray2D input(a, nullptr);
            a.forwardFFT();
            // The test has to stop here if the store is still real: reading element 1 of a pixel
            // would then give the neighbour's value, and run past the buffer at the last pixel.
            ASSERT_TRUE(a.isComplex);
            EXPECT_EQ(a.isWrapped, 1);
            for (int v = 0; v < h; ++v)
                for (int u = 0; u < w; ++u) {
                    std::complex<double> sum;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            sum += double(*input.pixelAt(x, y))
                                   * std::polar(1.0, -2.0 * M_PI * (double(u) * x / w + double(v) * y / h));
                    const std::complex<double> got(a.pixelAt(u, v)[0], a.pixelAt(u, v)[1]);
                    EXPECT_LE(std::abs(got - sum), 1e-4 * std::max(1.0, std::abs(sum)))
                        << w << "x" << h << " " << u << "," << v;
                }
        }
}

TEST(PixelStoreFFT, PowerSpectrumIsTheCentredModulusSquareExactly)
{
    // The power spectrum of a real store never holds the full complex
    // transform, yet must give the same floats as the three steps; complex
    // and one-row stores take the three steps themselves. Even and odd
    // sizes, widths past one column block, a size large enough for the pool.
    struct Case {
        int w, h;
        bool complex;
    };
    for (const Case c : {Case{6, 5, false}, {7, 4, false}, {21, 10, false}, {2, 3, false}, {3, 2, false},
                         {9, 1, false}, {6, 4, true}, {256, 190, false}}) {
        TArray2D fused = randomStore(c.w, c.h, c.complex, 21);
        // Copied before either store is changed, so both routes start from the same floats.
        TArray2D steps(fused, nullptr);
        steps.forwardFFT();
        // The origin is moved while the store still holds the complex spectrum; the modulus square
        // then turns it real. The fused call has to end with the same order, flag and bits.
        steps.centreOrigin();
        steps.toModulusSquare();
        fused.toPowerSpectrum();
        ASSERT_FALSE(fused.isComplex);
        EXPECT_EQ(fused.isWrapped, steps.isWrapped);
        const std::vector<float> a = valuesOf(fused), b = valuesOf(steps);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << c.w << "x" << c.h;
    }
}

TEST(PixelStoreFFT, InverseRestoresTheInput)
{
    for (auto [w, h] : {std::pair{8, 6}, {9, 5}, {16, 1}}) {
        TArray2D a = randomStore(w, h, false, 3);
        const std::vector<float> before = valuesOf(a);

        a.forwardFFT();
        // The first flag says whether the result stays complex, the second whether it is divided
        // by the number of pixels. Here the result is real and scaled, which gives the input back.
        a.inverseFFT(false, true);
        EXPECT_FALSE(a.isComplex);
        EXPECT_EQ(a.isWrapped, 0);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(a.data[i], before[i], 1e-5) << w << "x" << h;

        // This second round starts from the restored values, so its error includes that of the
        // first round.
        a.forwardFFT();
        a.inverseFFT(true, false);
        EXPECT_TRUE(a.isComplex);
        for (size_t i = 0; i < before.size(); ++i) {
            // Without the division each value comes back multiplied by the pixel count, for
            // example by 48 for 8 x 6. That is why the tolerance is wider than in the scaled case.
            EXPECT_NEAR(a.data[2 * i], before[i] * w * h, 1e-3) << w << "x" << h;
            EXPECT_NEAR(a.data[2 * i + 1], 0.0f, 1e-3);
        }
    }
}

TEST(PixelStoreFFT, OneRowIsAOneDimensionalTransform)
{
    // A 2-D transform of one row would be the same numbers, so check against
    // what only a 1-D transform of the whole row gives: e^{-2 pi i k/8} for a
    // unit pulse at x = 1.
    TArray2D a(8, 1, 1, nullptr);
    *a.pixelAt(1, 0) = 1.0f;
    a.forwardFFT();
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(a.pixelAt(k, 0)[0], std::cos(-2 * M_PI * k / 8), 1e-6);
        EXPECT_NEAR(a.pixelAt(k, 0)[1], std::sin(-2 * M_PI * k / 8), 1e-6);
    }
}

// --- order ----------------------------------------------------------------------

TEST(PixelStoreOrder, WrapMovesTheCentreToTheOrigin)
{
    std::vector<float> v(25);
    // Pixel (x, y) holds 5 * y + x, so a value tells where it came from: 12 is 5 * 2 + 2.
    for (int i = 0; i < 25; ++i)
        v[i] = static_cast<float>(i);
    TArray2D a = realStore(5, 5, v);
    a.wrapOrigin();
    EXPECT_EQ(a.isWrapped, 1);
    EXPECT_EQ(*a.pixelAt(0, 0), 12.0f); // former (2, 2)
    EXPECT_EQ(*a.pixelAt(3, 3), 0.0f);  // former (0, 0)
    // Negative coordinates on a wrapped store count back from the far edge: -2 in a width of 5 is
    // column 3, so this is the same pixel as the one before.
    EXPECT_EQ(*a.pixelAt(-2, -2), 0.0f);
    const std::vector<float> once = valuesOf(a);
    // The flag is already set, so a second call must leave the pixels where they are instead of
    // shifting them again.
    a.wrapOrigin();
    EXPECT_EQ(valuesOf(a), once);
}

TEST(PixelStoreOrder, CentreAndWrapAreExactInverses)
{
    for (auto [w, h] : {std::pair{4, 4}, {5, 5}, {6, 3}, {7, 1}, {1, 6}}) {
        for (bool complex : {false, true}) {
            TArray2D a = randomStore(w, h, complex, 11);
            // The flag is set by hand to declare the random pixels wrapped. Without it
            // centreOrigin would take the store as centred and do nothing.
            a.isWrapped = 1;
            const std::vector<float> before = valuesOf(a);
            const float origin = a.pixelAt(0, 0)[0];
            a.centreOrigin();
            EXPECT_EQ(a.isWrapped, 0);
            // The origin goes to half the size, rounded down: (2, 2) for 5 x 5 and (3, 1) for 6 x
            // 3. With an odd size, moving there and moving back are shifts of different lengths,
            // so applying one shift twice would not restore the order.
            EXPECT_EQ(a.pixelAt(w / 2, h / 2)[0], origin) << w << "x" << h;
            a.centreOrigin(); // already centred: nothing happens
            a.wrapOrigin();
            EXPECT_EQ(valuesOf(a), before) << w << "x" << h << (complex ? " complex" : " real");
        }
    }
}

// --- conversions --------------------------------------------------------------

TEST(PixelStoreConversion, TypedBuffersByCode)
{
    const std::int8_t i8[2] = {-3, 7};
    // The unsigned values lie above the signed range of the same width, so a buffer read with the
    // wrong sign shows up: 200 would become -56.
    const std::uint8_t u8[2] = {200, 1};
    const std::int16_t i16[2] = {-30000, 5};
    const std::uint16_t u16[2] = {65535, 2};
    // This is one beyond 2^24 in magnitude, where floats are two apart. It lies halfway between
    // two floats and rounds to the even one, -16777216.
    const std::int32_t i32[2] = {-16777217, 4};
    const std::uint32_t u32[2] = {4000000000u, 9};
    const float f32[2] = {0.25f, -1e30f};
    // 1e300 is beyond the range of float and becomes infinity, not the largest finite float.
    const double f64[2] = {0.1, 1e300};
    struct Case {
        PixelType type;
        const void* buffer;
        float first, second;
    };
    const Case cases[] = {
        {kPixelInt8, i8, -3, 7},
        {kPixelUInt8, u8, 200, 1},
        {kPixelInt16, i16, -30000, 5},
        {kPixelUInt16, u16, 65535, 2},
        {kPixelInt32, i32, -16777216.0f, 4}, // rounded to float
        {kPixelUInt32, u32, 4e9f, 9},
        {kPixelFloat, f32, 0.25f, -1e30f},
        {kPixelDouble, f64, 0.1f, INFINITY},
    };
    for (const Case& c : cases) {
        // Each type code goes through both the constructor and setData, and the two must agree.
        TArray2D a(2, 1, c.buffer, c.type);
        EXPECT_FALSE(a.isComplex) << c.type;
        EXPECT_EQ(a.data[0], c.first) << c.type;
        EXPECT_EQ(a.data[1], c.second) << c.type;

        TArray2D b(2, 1, 2, nullptr); // setData turns a complex store real
        b.setData(c.buffer, c.type, false);
        EXPECT_FALSE(b.isComplex);
        EXPECT_EQ(valuesOf(b), valuesOf(a)) << c.type;
    }

    const float cf[4] = {1, -2, 3, -4};
    // 1e-50 is smaller than the smallest subnormal float, so it converts to 0.
    const double cd[4] = {1, -2, 3, 1e-50};
    TArray2D f(2, 1, cf, kPixelComplexFloat);
    TArray2D d(2, 1, cd, kPixelComplexDouble);
    EXPECT_TRUE(f.isComplex);
    EXPECT_TRUE(d.isComplex);
    EXPECT_EQ(valuesOf(f), (std::vector<float>{1, -2, 3, -4}));
    EXPECT_EQ(valuesOf(d), (std::vector<float>{1, -2, 3, 0}));

    TArray2D grey(1, 1, 1, nullptr);
    const unsigned char rgba[4] = {255, 100, 0, 0};
    grey.setData(rgba, kPixelRGBA, false);
    // The expected 30 is 0.3 times the second byte, 100. The leading 255 adds nothing, so the
    // first byte does not count as a colour.
    EXPECT_FLOAT_EQ(grey.data[0], 30.0f);
}

TEST(PixelStoreConversion, ColumnMajorBuffers)
{
    const std::int16_t values[6] = {1, 2, 3, 4, 5, 6};
    TArray2D a(2, 3, 1, nullptr);
    // The last argument says that the buffer runs down the columns. Column 0 is 1, 2, 3 and column
    // 1 is 4, 5, 6, so the first stored row is 1, 4.
    a.setData(values, kPixelInt16, true);
    EXPECT_EQ(valuesOf(a), (std::vector<float>{1, 4, 2, 5, 3, 6}));

    const double pairs[8] = {1, 10, 2, 20, 3, 30, 4, 40};
    TArray2D c(2, 2, 1, nullptr);
    // Real and imaginary parts must move as one pair when the order changes: (2, 20) is the second
    // pixel of the first column and so ends up at the start of row 1. The store also has to grow
    // from 4 floats to 8.
    c.setData(pairs, kPixelComplexDouble, true);
    EXPECT_TRUE(c.isComplex);
    EXPECT_EQ(valuesOf(c), (std::vector<float>{1, 10, 3, 30, 2, 20, 4, 40}));
}

// --- statistics ---------------------------------------------------------------

TEST(PixelStoreStatistics, ComplexStatisticsAreThoseOfTheModulus)
{
    // The two pixels have moduli 5 and 0. Both lie 2.5 from their mean, and the squares are
    // divided by 2, not by 2 - 1, so the deviation is 2.5 as well.
    const float v[4] = {3, 4, 0, 0};
    TArray2D a(1, 2, 2, v);
    EXPECT_FLOAT_EQ(a.minimum(), 0.0f);
    EXPECT_FLOAT_EQ(a.maximum(), 5.0f);
    EXPECT_DOUBLE_EQ(a.mean(), 2.5);
    EXPECT_DOUBLE_EQ(a.standardDeviation(), 2.5);
}

TEST(PixelStoreStatistics, CachingRules)
{
    TArray2D a = realStore(2, 2, {1, 2, 3, 4});
    // -99999 marks a statistic that has not been computed yet.
    EXPECT_EQ(a.cachedMaximum, -99999.0f);
    EXPECT_FLOAT_EQ(a.maximum(), 4.0f);
    EXPECT_FLOAT_EQ(a.minimum(), 1.0f);
    EXPECT_DOUBLE_EQ(a.mean(), 2.5);
    // The squared deviations 2.25, 0.25, 0.25 and 2.25 add up to 5, and 5 / 4 = 1.25.
    EXPECT_NEAR(a.standardDeviation(), std::sqrt(1.25), 1e-7);

    a.data[0] = -5.0f;
    // The changed pixels -5, 2, 3, 10 still add up to 10, so the mean is 2.5 whether it comes from
    // the cache or is computed again. The maximum is what shows the cache at work.
    a.data[3] = 10.0f;
    EXPECT_FLOAT_EQ(a.maximum(), 4.0f);  // stale until reset
    EXPECT_FLOAT_EQ(a.minimum(), -5.0f); // always fresh
    EXPECT_DOUBLE_EQ(a.mean(), 2.5);
    a.resetStatistics();
    EXPECT_FLOAT_EQ(a.maximum(), 10.0f);
    EXPECT_DOUBLE_EQ(a.mean(), 2.5);
}

TEST(PixelStoreStatistics, RegionsOfFractions)
{
    // 4 x 2: rows [0 1 2 3], [4 5 6 7].
    TArray2D a = realStore(4, 2, {0, 1, 2, 3, 4, 5, 6, 7});
    // The fields are top, left, bottom, right, as fractions of the height and width. The far edges
    // are exclusive.
    const DoubleRect right{0.0, 0.5, 1.0, 1.0}; // columns 2, 3 of both rows
    EXPECT_FLOAT_EQ(a.maximum(&right), 7.0f);
    EXPECT_FLOAT_EQ(a.minimum(&right), 2.0f);
    EXPECT_DOUBLE_EQ(a.mean(&right), 4.5);
    // The values 2, 3, 6, 7 have mean 4.5 and squared deviations 6.25, 2.25, 2.25, 6.25, which add
    // up to 17.
    EXPECT_DOUBLE_EQ(a.standardDeviation(&right), std::sqrt(17.0 / 4));
    // Edges are multiplied out and cut down to whole pixels: the bottom 0.99 * 2 = 1.98 becomes 1,
    // the left 0.3 * 4 = 1.2 becomes 1 and the right 0.9 * 4 = 3.6 becomes 3.
    const DoubleRect truncated{0.0, 0.3, 0.99, 0.9}; // row 0 only, columns 1, 2
    EXPECT_DOUBLE_EQ(a.mean(&truncated), 1.5);
    const DoubleRect outside{-1.0, -1.0, 2.0, 2.0}; // clipped to the store
    EXPECT_DOUBLE_EQ(a.mean(&outside), 3.5);

    // Top and bottom both come to row 1, so no row is left. The extremes then keep their start
    // values, and the mean and deviation have nothing to divide by.
    const DoubleRect empty{0.6, 0.0, 0.5, 1.0};
    EXPECT_EQ(a.maximum(&empty), -1e20f);
    EXPECT_EQ(a.minimum(&empty), 1e20f);
    EXPECT_TRUE(std::isnan(a.mean(&empty)));
    EXPECT_TRUE(std::isnan(a.standardDeviation(&empty)));

    // Region queries leave the cache alone.
    EXPECT_EQ(a.cachedMaximum, -99999.0f);
    EXPECT_EQ(a.cachedMinimum, -99999.0f);
    EXPECT_EQ(a.cachedMean, -99999.0);
    EXPECT_EQ(a.cachedStandardDeviation, -99999.0);
    EXPECT_DOUBLE_EQ(a.mean(), 3.5);
}

// --- assignment and copies ----------------------------------------------------

TEST(PixelStoreAssign, SameCountKeepsTheShapeOtherCountsAreRefused)
{
    std::vector<float> v(16);
    for (int i = 0; i < 16; ++i)
        v[i] = float(i);
    TArray2D source = realStore(2, 8, v);
    source.maximum();
    source.mean();
    source.isWrapped = 1;
    // The pixel counts agree, 2 * 8 = 4 * 4, though shape and kind differ. The target keeps its
    // own shape but takes the source's real format, statistics and wrap flag.
    TArray2D target(4, 4, 2, nullptr);
    target.assign(source);
    EXPECT_EQ(target.width, 4);
    EXPECT_EQ(target.height, 4);
    EXPECT_FALSE(target.isComplex);
    EXPECT_EQ(valuesOf(target), v);
    EXPECT_EQ(target.cachedMaximum, 15.0f);
    EXPECT_EQ(target.cachedMean, 7.5);
    EXPECT_EQ(target.cachedMinimum, source.cachedMinimum);
    EXPECT_EQ(target.cachedStandardDeviation, source.cachedStandardDeviation);
    EXPECT_EQ(target.isWrapped, 1);

    TArray2D small(3, 3, 1, nullptr);
    target.assign(small);
    // The whole message list is compared, so a message from the accepted assignment above would
    // fail here too. A refused assignment must leave pixels and cache as they were.
    EXPECT_EQ(scriptedUi().messages(), QStringList{"Trying to equate two arrays of unequal size [4,4] = [3,3]"});
    EXPECT_EQ(valuesOf(target), v);
    EXPECT_EQ(target.cachedMaximum, 15.0f);
}

TEST(PixelStoreCopy, FullCopyAndCrop)
{
    TArray2D a = randomStore(5, 4, true, 5);
    a.isWrapped = 1;
    a.maximum();
    const TArray2D full(a, nullptr);
    EXPECT_EQ(valuesOf(full), valuesOf(a));
    EXPECT_EQ(full.isWrapped, 1);
    EXPECT_EQ(full.cachedMaximum, a.cachedMaximum);

    // This rectangle starts with left and then top, in whole pixels, while DoubleRect starts with
    // top. The far edges are exclusive, which gives 4 - 1 = 3 columns and 4 - 2 = 2 rows.
    const IntRect rect{1, 2, 4, 4}; // columns 1..3, rows 2..3
    const TArray2D crop(a, &rect);
    EXPECT_EQ(crop.width, 3);
    EXPECT_EQ(crop.height, 2);
    EXPECT_TRUE(crop.isComplex);
    // A part of a wrapped image has no origin at its corner, and its extremes differ from those of
    // the whole, so neither the flag nor the cache is carried over.
    EXPECT_EQ(crop.isWrapped, 0);
    EXPECT_EQ(crop.cachedMaximum, -99999.0f);
    EXPECT_EQ(crop.pixelAt(2, 1)[1], a.pixelAt(3, 3)[1]);

    const TArray2D re = realStore(2, 1, {1, 2}), im = realStore(2, 1, {3, 4});
    // Two real stores of the same size are interleaved as the real and imaginary parts of one
    // complex store.
    const TArray2D z(re, im);
    EXPECT_EQ(valuesOf(z), (std::vector<float>{1, 3, 2, 4}));
}

// --- edits and representation changes -----------------------------------------

TEST(PixelStoreEdits, ResizeInterpolatesWithPeriodicEdges)
{
    TArray2D a = realStore(2, 1, {0, 1});
    EXPECT_TRUE(a.resize(2, 1));
    EXPECT_EQ(valuesOf(a), (std::vector<float>{0, 1}));
    // New pixel x samples the old row at x * 2 / 4, that is at 0, 0.5, 1 and 1.5. The last
    // position lies between the old last pixel and the first one again, so it gives (1 + 0) / 2 =
    // 0.5.
    EXPECT_TRUE(a.resize(4, 1));
    EXPECT_EQ(a.count, 4);
    EXPECT_EQ(valuesOf(a), (std::vector<float>{0, 0.5f, 1, 0.5f}));

    // Rows wrap the same way; complex parts interpolate alike.
    const float v[4] = {0, 2, 4, 6}; // 1 x 2 complex: (0, 2), (4, 6)
    TArray2D c(1, 2, 2, v);
    EXPECT_TRUE(c.resize(1, 4));
    EXPECT_EQ(valuesOf(c), (std::vector<float>{0, 2, 2, 4, 4, 6, 2, 4}));
}

TEST(PixelStoreEdits, PhaseFoldingAndRealStores)
{
    const float below[4] = {std::cos(-0.5f), std::sin(-0.5f), 1, 1}; // phases -0.5 and pi/4
    TArray2D a(2, 1, 2, below);
    // No phase reaches 3 here, so the negative phase is cut to 0 instead of being raised by 2 pi.
    a.toPhase(true);
    EXPECT_FALSE(a.isComplex);
    EXPECT_FLOAT_EQ(a.data[0], 0.0f);
    EXPECT_FLOAT_EQ(a.data[1], float(M_PI / 4));

    // The second pixel has phase pi, which is above 3, so this time the negative phase does get 2
    // pi added.
    const float withPi[4] = {std::cos(-0.5f), std::sin(-0.5f), -1, 0};
    TArray2D b(2, 1, 2, withPi);
    b.toPhase(true);
    EXPECT_NEAR(b.data[0], 2 * M_PI - 0.5, 1e-6);

    const float axis[6] = {0, -2, 0, 3, 0, 0};
    TArray2D c(3, 1, 2, axis); // no phase reaches 3: the negative axis still folds to 3 pi/2
    c.toPhase(true);
    EXPECT_EQ(valuesOf(c), (std::vector<float>{float(1.5 * M_PI), float(M_PI / 2), 0}));
    TArray2D d(3, 1, 2, axis);
    d.toPhase(false);
    EXPECT_EQ(valuesOf(d), (std::vector<float>{float(-M_PI / 2), float(M_PI / 2), 0}));

    // A real store counts as its own modulus, sign included, so -2 stays. Squaring works on the
    // values themselves, and the phase is 0 everywhere.
    TArray2D r = realStore(2, 1, {-2, 3});
    r.toModulus();
    EXPECT_EQ(valuesOf(r), (std::vector<float>{-2, 3}));
    r.toModulusSquare();
    EXPECT_EQ(valuesOf(r), (std::vector<float>{4, 9}));
    r.toPhase(true);
    EXPECT_EQ(valuesOf(r), (std::vector<float>{0, 0}));
}

TEST(PixelStoreEdits, LogScaleShiftsOnlyBelowOne)
{
    TArray2D a = realStore(2, 1, {-3, 1});
    // The minimum -3 is below 1, so 4 is added to bring it to 1 before the logarithm: -3 becomes
    // ln 1 = 0 and 1 becomes ln 5. In the next store the minimum is 2 and nothing is added.
    a.toLogScale();
    EXPECT_FLOAT_EQ(a.data[0], 0.0f);
    EXPECT_FLOAT_EQ(a.data[1], std::log(5.0f));
    TArray2D b = realStore(2, 1, {2, std::exp(1.0f)});
    b.toLogScale();
    EXPECT_FLOAT_EQ(b.data[0], std::log(2.0f));
    EXPECT_FLOAT_EQ(b.data[1], 1.0f);

    const float z[2] = {0, -2};
    TArray2D c(1, 1, 2, z);
    // A complex store stays complex, but its pairs now hold the logarithm of the modulus and the
    // phase, here ln 2 and -pi/2, in place of real and imaginary parts.
    c.toLogScale();
    EXPECT_TRUE(c.isComplex);
    EXPECT_FLOAT_EQ(c.data[0], std::log(2.0f));
    EXPECT_FLOAT_EQ(c.data[1], float(-M_PI / 2));
}

TEST(PixelStoreEdits, FillsAndScalarsTouchTheRightParts)
{
    TArray2D a = randomStore(3, 1, true, 1);
    const std::vector<float> before = valuesOf(a);
    a.addScalar(0.0f);
    EXPECT_EQ(valuesOf(a), before);
    // Adding a real number to a complex pixel changes its real part alone.
    a.addScalar(2.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(a.data[2 * i], before[2 * i] + 2.0f);
        EXPECT_EQ(a.data[2 * i + 1], before[2 * i + 1]);
    }
    // Filling a complex store with one number sets the imaginary parts to 0, not to that number.
    a.fill(7.0f);
    EXPECT_EQ(valuesOf(a), (std::vector<float>{7, 0, 7, 0, 7, 0}));

    TArray2D r = realStore(2, 1, {1, 2});
    const float pair[2] = {1, -1};
    // A pair cannot fit in a real store, so the store turns complex and its float count doubles.
    r.fillComplex(pair);
    EXPECT_TRUE(r.isComplex);
    EXPECT_EQ(valuesOf(r), (std::vector<float>{1, -1, 1, -1}));
}

// --- kernels ------------------------------------------------------------------

TEST(VectorKernels, StridesStartValuesAndSort)
{
    float v[6] = {9, 9, 9, 9, 9, 9};
    const float one = 1.0f;
    vectorFill(&one, v, 2, 3);
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1, 9, 1, 9, 1, 9}));

    // With a stride of 2 the loops see 3, -4 and 2. The values of 100 sit in the gaps and would
    // spoil every result if they were read.
    const float w[5] = {3, 100, -4, 100, 2};
    float r;
    vectorMaximum(w, 2, &r, 3);
    EXPECT_EQ(r, 3.0f);
    vectorMinimum(w, 2, &r, 3);
    EXPECT_EQ(r, -4.0f);
    vectorMean(w, 2, &r, 3);
    EXPECT_FLOAT_EQ(r, 1.0f / 3.0f);
    // With a count of 0 the result is the start value of the search, the same limit that an empty
    // region gives. The mean becomes NaN.
    vectorMaximum(w, 1, &r, 0);
    EXPECT_EQ(r, -1e20f);
    vectorMinimum(w, 1, &r, 0);
    EXPECT_EQ(r, 1e20f);
    vectorMean(w, 1, &r, 0);
    EXPECT_TRUE(std::isnan(r));

    float s[4] = {3, 1, 2, 1};
    shellSortFloats(s, 4);
    EXPECT_EQ(std::vector<float>(s, s + 4), (std::vector<float>{1, 1, 2, 3}));
    float t[1] = {5};
    shellSortFloats(t, 1);
    shellSortFloats(t, 0);
    EXPECT_EQ(t[0], 5.0f);
}

} // namespace

namespace {

TEST(VectorKernels, LogarithmMatchesTheLibraryWithinAnUlp)
{
    std::vector<float> v;
    // Steps by a constant factor cover sixty decades evenly with a few hundred values.
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f)
        v.push_back(x);
    for (int i = 1; i < 2000; ++i)
        v.push_back(0.5f + i * 0.001f); // around 1, where ln is small
    v.push_back(1.0f);
    v.push_back(1e-42f); // subnormal
    std::vector<float> out(v.size());
    logArray(v.data(), int(v.size()), out.data());
    for (size_t i = 0; i < v.size(); ++i) {
        const double exact = std::log(double(v[i]));
        // The distance from the exact result to the next float sets the scale of the allowed
        // error, and two such steps are accepted. At 1 the exact logarithm is 0 and a step is the
        // smallest subnormal, so there the result may hardly differ from 0.
        const double ulp = std::nextafter(float(std::fabs(exact)), INFINITY) - std::fabs(float(exact));
        EXPECT_LE(std::fabs(out[i] - exact), 2 * std::max(ulp, 1e-45)) << v[i];
    }
    const float special[5] = {0.0f, -1.0f, INFINITY, NAN, 7.0f};
    float r[5];
    logArray(special, 5, r); // the last one runs through the tail
    EXPECT_EQ(r[0], -INFINITY);
    EXPECT_TRUE(std::isnan(r[1]));
    EXPECT_EQ(r[2], INFINITY);
    EXPECT_TRUE(std::isnan(r[3]));
    EXPECT_FLOAT_EQ(r[4], std::log(7.0f));
}

TEST(VectorKernels, ExtremesSumsAndModuliSkipNaN)
{
    std::vector<float> v = {3, NAN, -2, 8, 1, 0.005f, 4, NAN, 6, -1, 0.5f}; // 11: a tail after the blocks
    // Both limits start on the wrong side of the data, so neither can pass for a result.
    float lo = 1e30f, hi = -1e30f;
    const double sum = vectorExtremesAndSum(v.data(), long(v.size()), lo, hi);
    EXPECT_EQ(lo, -2.0f);
    EXPECT_EQ(hi, 8.0f);
    // The extremes pass over NaN, but the sum does not: one NaN in the data makes it NaN.
    EXPECT_TRUE(std::isnan(sum));
    long count = 0;
    // The threshold of 0.01 leaves out 0.005 and the negative values, and NaN fails the comparison
    // as well. Six values remain.
    EXPECT_DOUBLE_EQ(vectorSumAbove(v.data(), long(v.size()), 0.01f, count), 3 + 8 + 1 + 4 + 6 + 0.5);
    EXPECT_EQ(count, 6);

    const float d[5] = {1, 2, 3, 4, 5};
    // The result is the bare sum 4 + 1 + 0 + 1 + 4 about the given mean, not yet divided by the
    // count.
    EXPECT_DOUBLE_EQ(vectorSquaredDeviations(d, 5, 3.0), 10.0);

    const float pairs[10] = {3, 4, 0, 0, -5, 12, 1, 0, 0, -2};
    float m[5];
    vectorModulus(pairs, 5, m);
    EXPECT_EQ(std::vector<float>(m, m + 5), (std::vector<float>{5, 0, 13, 1, 2}));
}

} // namespace
