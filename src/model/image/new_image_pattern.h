#pragma once

// The record of the New Image command and the pixel patterns it fills a new
// image with. The pattern is computed here, apart from any image class, so
// the image windows only receive finished pixels.

#include <cstdint>
#include <vector>

struct NewImageParameters {
    std::int32_t width = 512;
    std::int32_t height = 512;
    // 1 constant, 2 Gaussian, 3 grid of points, 4 random; others leave zeros.
    std::int16_t patternKind = 1;
    std::uint8_t complex = 0;
    float constantReal = 1.0f;
    float constantImaginary = 0.0f;
    float gaussianAmplitude = 1.0f;
    float gaussianWidth = 5.0f;
    std::int32_t gridSpacingX = 10;
    std::int32_t gridSpacingY = 10;
};

// The record kept for the whole run, so the dialog starts with its last values.
extern NewImageParameters gNewImageParameters;

// Row-major pixels of a new image: real parts, and for a complex image the
// imaginary parts (empty for a real image). Sizes that are not positive give
// no pixels.
struct NewImagePixels {
    int width = 0;
    int height = 0;
    std::vector<float> real;
    std::vector<float> imaginary;
};

// The most pixels a new image holds; the pattern of a larger record is empty.
constexpr std::int64_t kMaxNewImagePixels = std::int64_t(1) << 28;

// The memory the New Image command holds at once for the record's image, in
// bytes: the image's pixels, the pattern computed for them and, for a complex
// image, the interleaved copy handed over. 0 for sides that are not positive.
std::int64_t newImageBytes(const NewImageParameters& record);

// Fills the pattern of the record. A grid spacing of 0 or less gives a grid
// without points and a Gaussian width of 0 or less an all-zero image: no
// division by zero either way. The random pattern seeds the program's
// random sequence first and draws row by row, real part first.
NewImagePixels makeNewImagePixels(const NewImageParameters& record);
