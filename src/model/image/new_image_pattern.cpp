/*
 * Works out the memory a new image needs and computes its starting pixels. The size is checked
 * first, then zeroed buffers are made, and only then is the pattern drawn, so a pattern that stops
 * early or has an unknown kind leaves a full-size image of zeros. Both functions read only the
 * record passed in, not the global one.
 */
#include "model/image/new_image_pattern.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>

NewImageParameters gNewImageParameters;

std::int64_t newImageBytes(const NewImageParameters& record)
{
    if (record.width <= 0 || record.height <= 0)
        return 0;
    const std::int64_t pixelBytes = std::int64_t(record.width) * record.height * std::int64_t(sizeof(float))
                                    * (record.complex != 0 ? 2 : 1);
    // A real 512 x 512 image gives 1048576 x 2 = 2097152 bytes, a complex one 2097152 x 3 =
    // 6291456.
    return pixelBytes * (record.complex != 0 ? 3 : 2);
}

NewImagePixels makeNewImagePixels(const NewImageParameters& record)
{
    NewImagePixels pixels;
    // Widened before multiplying, so the limit is tested on the true product even beyond 32 bits.
    const std::int64_t count = std::int64_t(record.width) * record.height;
    if (record.width <= 0 || record.height <= 0 || count > kMaxNewImagePixels)
        return pixels;
    pixels.width = record.width;
    pixels.height = record.height;
    const bool complex = record.complex != 0;
    pixels.real.assign(static_cast<size_t>(count), 0.0f);
    if (complex)
        pixels.imaginary.assign(static_cast<size_t>(count), 0.0f);

    const int w = record.width, h = record.height;
    switch (record.patternKind) {
    case 1:
        std::fill(pixels.real.begin(), pixels.real.end(), record.constantReal);
        if (complex)
            std::fill(pixels.imaginary.begin(), pixels.imaginary.end(), record.constantImaginary);
        break;
    case 2: {
        const float width = record.gaussianWidth;
        if (!(width > 0.0f))
            break;
        const float width2 = width * width;
        for (int y = 0; y < h; ++y) {
            const int dy = y - h / 2;
            for (int x = 0; x < w; ++x) {
                const int dx = x - w / 2;
                const float r2 = static_cast<float>(double(dx) * dx + double(dy) * dy);
                // Past five widths the factor is below exp(-25), about 1.4e-11, and the pixel
                // stays 0: width 5 reaches 25 pixels from the centre.
                if (r2 > 25.0f * width2)
                    continue;
                pixels.real[static_cast<size_t>(y) * w + x] = record.gaussianAmplitude * std::exp(-r2 / width2);
            }
        }
        break;
    }
    case 3:
        if (record.gridSpacingX <= 0 || record.gridSpacingY <= 0)
            break;
        // Points start at pixel (0, 0): 512 pixels at spacing 10 hold 52 points, 0 to 510.
        for (int y = 0; y < h; y += record.gridSpacingY)
            for (int x = 0; x < w; x += record.gridSpacingX)
                pixels.real[static_cast<size_t>(y) * w + x] = 1.0f;
        break;
    case 4:
        seedRandomGenerator();
        for (size_t i = 0; i < pixels.real.size(); ++i) {
            pixels.real[i] = randomUniform();
            if (complex)
                pixels.imaginary[i] = randomUniform();
        }
        break;
    default: break;
    }
    return pixels;
}
