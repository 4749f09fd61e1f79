// The pixel patterns of New Image.

#include <gtest/gtest.h>

#include "model/image/new_image_pattern.h"

TEST(NewImagePattern, PatternsOfTheDefaultsGaussianAndGrid)
{
    NewImageParameters record;
    NewImagePixels pixels = makeNewImagePixels(record);
    ASSERT_EQ(pixels.real.size(), 512u * 512u);
    EXPECT_TRUE(pixels.imaginary.empty());
    EXPECT_EQ(pixels.real.front(), 1.0f);
    EXPECT_EQ(pixels.real.back(), 1.0f);

    record.patternKind = 2;
    pixels = makeNewImagePixels(record);
    EXPECT_FLOAT_EQ(pixels.real[256 * 512 + 256], 1.0f);
    EXPECT_EQ(pixels.real[256 * 512 + 256 + 26], 0.0f); // 26^2 > 25 x 5^2
    EXPECT_GT(pixels.real[256 * 512 + 256 + 25], 0.0f);

    record.patternKind = 3;
    pixels = makeNewImagePixels(record);
    int ones = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (pixels.real[y * 512 + x] != 0.0f) {
                ++ones;
                EXPECT_TRUE(x % 10 == 0 && y % 10 == 0) << x << "," << y;
            }
    EXPECT_EQ(ones, 52 * 52);
}

TEST(NewImagePattern, ZeroSpacingOrWidthGivesZerosInsteadOfDividingByZero)
{
    struct Case {
        short kind;
        int spacingX, spacingY;
        float width;
    };
    for (const Case c : {Case{3, 0, 10, 5.0f}, Case{3, 10, 0, 5.0f}, Case{3, -4, 10, 5.0f}, Case{2, 10, 10, 0.0f}}) {
        NewImageParameters record;
        record.width = 64;
        record.height = 48;
        record.patternKind = c.kind;
        record.gridSpacingX = c.spacingX;
        record.gridSpacingY = c.spacingY;
        record.gaussianWidth = c.width;
        const NewImagePixels pixels = makeNewImagePixels(record);
        ASSERT_EQ(pixels.real.size(), 64u * 48u);
        for (float value : pixels.real)
            ASSERT_EQ(value, 0.0f) << "kind " << c.kind;
    }
}
