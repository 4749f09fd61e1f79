/*
 * Checks the small numeric and text helpers at the points where their behaviour changes: halves,
 * tolerances, wrap limits, buffer ends and the switch to exponent notation. The cases are mostly
 * tables of input and expected value, with the input printed on failure. Several helpers change
 * their argument or advance a cursor, so those tests also check what is left in the caller's
 * variable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/numeric.h"

TEST(Numeric, RoundToIntHalfAwayFromZero)
{
    // Halves go away from zero on both sides, unlike rounding to even, which would turn 2.5 into
    // 2. The float overload must agree with the double one.
    const std::pair<double, int> cases[] = {{0.5, 1}, {-0.5, -1}, {2.5, 3},    {-2.5, -3},
                                            {0.49999, 0}, {-0.0, 0}, {-1.4999, -1}};
    for (auto [x, want] : cases) {
        EXPECT_EQ(roundToInt(x), want) << x;
        EXPECT_EQ(roundToInt(static_cast<float>(x)), want) << x;
    }
}

TEST(Numeric, NearIntegerAndSnapping)
{
    // The tolerance is about 0.01: 3.01 still passes, 3.011 does not.
    for (double x : {2.995, 3.01, -3.009})
        EXPECT_TRUE(isNearInteger(x)) << x;
    for (double x : {2.98, 3.011})
        EXPECT_FALSE(isNearInteger(x)) << x;
    double a = -1.996, b = 1.5;
    // The argument is changed only when the function returns true, so 1.5 stays as it was.
    EXPECT_TRUE(snapToInteger(a));
    EXPECT_EQ(a, -2);
    EXPECT_FALSE(snapToInteger(b));
    EXPECT_EQ(b, 1.5);
    EXPECT_EQ(snapNearInteger(4.003f), 4.0f);
}

TEST(Numeric, FractionalPartAndWrapDegrees)
{
    // The result counts up from the integer below, so -0.25 gives 0.75. A value a hair under 1
    // gives 0, not almost 1.
    const std::pair<double, double> frac[] = {{2.3, 0.3}, {-0.25, 0.75}, {-2, 0}, {0.9999999999, 0}};
    for (auto [x, want] : frac)
        EXPECT_NEAR(fractionalPart(x), want, 1e-12) << x;
    // The sign is kept, so -400 becomes -40 and not 320. Exactly 360 stays 360, while 720 becomes
    // 0.
    const std::pair<double, double> wrap[] = {{370, 10}, {-400, -40}, {360, 360}, {720, 0}, {719, 359}};
    for (auto [x, want] : wrap)
        EXPECT_DOUBLE_EQ(wrapDegrees(x), want) << x;
}

TEST(Numeric, WholeIndices)
{
    struct Case {
        Vector3 in, out;
    };
    // Each vector is multiplied up to whole numbers: by 2, by 3 (where 0.3333333 is accepted as a
    // third) and by 5.
    const Case toInt[] = {{{0.5, 0.5, 1}, {1, 1, 2}}, {{0.3333333, 0, 1}, {1, 0, 3}}, {{0, 0, 0.2}, {0, 0, 1}}};
    for (const Case& c : toInt) {
        Vector3 v = c.in;
        toIntegerIndices(v, 20);
        EXPECT_EQ(v.x, c.out.x);
        EXPECT_EQ(v.y, c.out.y);
        EXPECT_EQ(v.z, c.out.z);
    }
    // Plain rounding explains the second row but not the first, where it would give 0, 15, -3.
    // Measured against the largest component, 14.7, the others round to 0: -3.4 / 14.7 = -0.23.
    const Case rounded[] = {{{0.2, 14.7, -3.4}, {0, 1, 0}}, {{1.4, -2.6, 0.04}, {1, -3, 0}}};
    for (const Case& c : rounded) {
        Vector3 v = c.in;
        roundToIndices(v);
        EXPECT_EQ(v.x, c.out.x);
        EXPECT_EQ(v.y, c.out.y);
        EXPECT_EQ(v.z, c.out.z);
    }
}

TEST(Numeric, ByteOrder)
{
    EXPECT_EQ(swapBytes16(0x1234), 0x3412);
    EXPECT_EQ(swapBytes32(0x11223344), 0x44332211);
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    reverseBytes(b, 8);
    EXPECT_EQ(b[0], 8);
    EXPECT_EQ(b[7], 1);
    // A length of zero must leave the buffer alone, so the first byte is still 8.
    reverseBytes(b, 0);
    EXPECT_EQ(b[0], 8);
    const float f = 1.5f;
    int32_t bits;
    // Copies the bit pattern without converting the value. Swapping it once here and once in
    // swapBytesFloat has to restore 1.5.
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(swapBytesFloat(swapBytes32(bits)), 1.5f);
}

TEST(Numeric, TextParsing)
{
    // A writable array, because parseHex turns the digits it reads into upper case in place. It
    // stops at the space, so "zz" keeps its case.
    char hex[] = "1f zz";
    EXPECT_EQ(parseHex(hex), 31);
    EXPECT_STREQ(hex, "1F zz");
    char hex2[] = "g1";
    EXPECT_EQ(parseHex(hex2), 1);
    // 8 is not an octal digit and adds nothing: 1 x 8 + 7 = 15.
    EXPECT_EQ(parseOctal("178"), 15);

    // The symbol is made of the leading letters. A label that starts with a digit has an empty
    // symbol and goes to rest as a whole.
    const struct {
        const char *label, *symbol, *rest;
    } labels[] = {{"Fe2+", "Fe", "2+"}, {"Cu", "Cu", ""}, {"O1", "O", "1"}, {"1A", "", "1A"}};
    for (const auto& c : labels) {
        char symbol[256], rest[256];
        splitAtomLabel(c.label, symbol, rest);
        EXPECT_STREQ(symbol, c.symbol);
        EXPECT_STREQ(rest, c.rest);
    }
}

TEST(Numeric, ReadTextLine)
{
    // Blank lines and leading spaces are skipped, but the space before the line end is kept. The
    // cursor moves on with each call until the text is used up and the call returns false.
    char text[] = "\r\n  abc def \r\nxyz";
    char* cursor = text;
    char buf[256];
    ASSERT_TRUE(readTextLine(buf, 256, &cursor));
    EXPECT_STREQ(buf, "abc def ");
    ASSERT_TRUE(readTextLine(buf, 256, &cursor));
    EXPECT_STREQ(buf, "xyz");
    EXPECT_FALSE(readTextLine(buf, 256, &cursor));

    char empty[] = "";
    cursor = empty;
    EXPECT_FALSE(readTextLine(buf, 256, &cursor));

    // A line that is too long is split, not cut off: 255 characters plus the terminator fill the
    // buffer, the next call returns the other 45, and "end" follows.
    std::string longLine(300, 'a');
    longLine += "\nend";
    std::vector<char> mem(longLine.begin(), longLine.end());
    // readTextLine is given no text length, so the text has to end with a NUL.
    mem.push_back('\0');
    cursor = mem.data();
    ASSERT_TRUE(readTextLine(buf, 256, &cursor));
    EXPECT_EQ(std::strlen(buf), 255u);
    ASSERT_TRUE(readTextLine(buf, 256, &cursor));
    EXPECT_EQ(std::strlen(buf), 45u);
    ASSERT_TRUE(readTextLine(buf, 256, &cursor));
    EXPECT_STREQ(buf, "end");
}

TEST(Numeric, PointNearSegmentAtFourPixelBoundary)
{
    const DoublePoint a{0, 0}, b{100, 0};
    // Distances below 4 count as near and 4 itself does not. The area reaches past the end point
    // too: 103 is 3 away, 105 is 5 away. A segment of zero length matches nothing, even at its own
    // position.
    EXPECT_TRUE(isPointNearSegment(QPointF(50, 3.9), a, b));
    EXPECT_FALSE(isPointNearSegment(QPointF(50, 4), a, b));
    EXPECT_TRUE(isPointNearSegment(QPointF(103, 0), a, b));
    EXPECT_FALSE(isPointNearSegment(QPointF(105, 0), a, b));
    EXPECT_FALSE(isPointNearSegment(QPointF(0, 0), a, a));
}

TEST(Numeric, RandomSequenceIsReproducibleFromASeed)
{
    setRandomSeed(-100);
    std::vector<float> first;
    for (int i = 0; i < 50; ++i)
        first.push_back(randomUniform());
    // Setting the same seed again has to discard the whole generator state, so that all 50 values
    // repeat exactly.
    setRandomSeed(-100);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(randomUniform(), first[i]);
    for (float v : first) {
        EXPECT_GT(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    // A random direction keeps the requested radius.
    setRandomSeed(-1);
    float x, y, z;
    randomPointOnSphere(2.0f, x, y, z);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 2.0, 1e-5);
}

// Attribute values and the like keep the digits they have, as Python and
// NumPy print them.
TEST(Numeric, ShortestNumberText)
{
    // Values below 0.0001 and from 1e16 on use an exponent of at least two digits. Whole numbers
    // in plain notation keep ".0".
    const std::pair<double, const char*> doubles[] = {
        {6.7615e-06, "6.7615e-06"}, {1e-06, "1e-06"},      {0.0001, "0.0001"},
        {0.00015, "0.00015"},       {0.1, "0.1"},          {300000.0, "300000.0"},
        {-2.5, "-2.5"},             {0.0, "0.0"},          {1e16, "1e+16"},
        {1.0 / 3.0, "0.3333333333333333"},                 {1.5e-300, "1.5e-300"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"}, {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (auto [value, text] : doubles)
        EXPECT_EQ(shortestNumberText(value), text) << text;
    // A float has a float's digits, not those of its value as a double.
    const std::pair<float, const char*> floats[] = {
        {6.7615e-06f, "6.7615e-06"}, {0.1f, "0.1"}, {1.0f / 3.0f, "0.33333334"}, {3.0f, "3.0"}, {2.5e-5f, "2.5e-05"}};
    for (auto [value, text] : floats)
        EXPECT_EQ(shortestNumberText(value), text) << text;
}
