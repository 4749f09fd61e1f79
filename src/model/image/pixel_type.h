#pragma once

// The element type of a typed pixel buffer, shared by the pixel store, the
// image object and every image-file reader and writer. Plain integer codes:
// they are stored in settings and passed through file-format tables.

#include <cstdint>

enum PixelType : std::int32_t {
    kPixelInt8 = 1,
    kPixelUInt8 = 2,
    kPixelInt16 = 3,
    kPixelUInt16 = 4,
    kPixelInt32 = 5,
    kPixelUInt32 = 6,
    kPixelFloat = 7,
    kPixelDouble = 8,
    kPixelComplexFloat = 9,  // (re, im) pairs of 32-bit floats
    kPixelComplexDouble = 10, // (re, im) pairs of 64-bit floats
    kPixelRGBA = 11,          // four bytes: alpha, then three colour bytes weighted to grey
};

// Bytes of one element of the type (a whole pair for the complex codes); 0
// for codes outside 1 to 11.
constexpr int pixelTypeBytes(std::int32_t type)
{
    switch (type) {
    case kPixelInt8:
    case kPixelUInt8: return 1;
    case kPixelInt16:
    case kPixelUInt16: return 2;
    case kPixelInt32:
    case kPixelUInt32:
    case kPixelFloat:
    case kPixelRGBA: return 4;
    case kPixelDouble:
    case kPixelComplexFloat: return 8;
    case kPixelComplexDouble: return 16;
    default: return 0;
    }
}

constexpr bool isComplexPixelType(std::int32_t type)
{
    return type == kPixelComplexFloat || type == kPixelComplexDouble;
}

// The grey value of a four-byte pixel: byte 0 (alpha) is ignored, the other
// three are weighted 0.3, 0.59 and 0.11 and summed in double.
inline float greyOfRGBA(const unsigned char* pixel)
{
    return static_cast<float>(0.3 * pixel[1] + 0.59 * pixel[2] + 0.11 * pixel[3]);
}
