/*
 * Checks that printedText, printedString and printInto format as printf does, except that a number
 * whose printed digits are all zero loses its minus sign, so -0.00006 at four places still prints
 * as -0.0001.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/printed_numbers.h"

// printf's text, but no number that rounds to zero carries a minus sign.
TEST(PrintedNumbers, ZeroHasNoSignAndEverythingElseIsPrintfsText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(printedText("(%.4f, %.4f, %.4f)", -1.2e-7, -0.0, -0.00006), "(0.0000, 0.0000, -0.0001)");
    EXPECT_EQ(printedText("%f|%g|%.0f|%+.2f|%8.3f|%-7.1f|", -1e-9, -0.0, -0.4, -0.001, -0.0004, -0.04),
              "0.000000|0|0|+0.00|   0.000|0.0    |");
    EXPECT_EQ(printedText("%.3e %g %.2f", -1e-300, -1e-300, -2.5), "-1.000e-300 -1e-300 -2.50");
    // Whether printf writes "nan" or "-nan" follows the sign bit, so the expectation reads it.
    EXPECT_EQ(printedText("%.1f %.1f", nan, -INFINITY), std::string(std::signbit(nan) ? "-nan" : "nan") + " -inf");
    EXPECT_EQ(printedText("%*.*f|%.*f", 7, 2, -0.001, 3, -0.0001), "   0.00|0.000");
    EXPECT_EQ(printedText("[ %d]; (%d %ld %lld %u %x %c) %s %5s %% %.2Lf", -3, 0, -7L, -8LL, 9u, 255u, 'Q', "Å⁻¹", "ab",
                          -0.001L),
              "[ -3]; (0 -7 -8 9 ff Q) Å⁻¹    ab % 0.00");
    EXPECT_EQ(printedString("g/2 = %.4f Å⁻¹", -3e-9), QString::fromUtf8("g/2 = 0.0000 Å⁻¹"));
    const std::string wide(600, 'x');
    EXPECT_EQ(printedText("%s%.1f", wide.c_str(), -0.01), wide + "0.0");
    // Room for seven characters and the terminator: "0.00001.0000" is cut after "0.00001".
    char small[8];
    printInto(small, "%.4f%.4f", -0.00001, 1.0);
    EXPECT_STREQ(small, "0.00001");
}
