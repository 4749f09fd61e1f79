#pragma once

// The fixed front of an uncompressed single-strip TIFF file: the 8-byte
// header, one image directory, the two resolutions (72/1) and, for palette
// images, the colour map. The caller appends the pixel rows and closes the
// file. Everything is written in the host's byte order.
//
// Kinds: 1 8-bit grey, 2 16-bit grey, 3 8-bit palette indexes with a
// colour map, 4 8-bit RGB, 5 32-bit float grey, 6 complex (two 32-bit
// floats per pixel). Every write reports failure.

#include "core/color.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class QIODevice;
class TImage;
struct TiffInfo;

// Where the pixel rows of a kind start; 0 for an unknown kind.
qint64 tiffPixelOffset(int kind);
// Bytes of one page of a kind (its directory, resolutions, colour map and
// rows); 0 for an unknown kind. The pages of a file of several follow one
// another from byte 8 on, each laid out as the only page of a file is.
qint64 tiffPageBytes(int kind, int width, int height);

struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0; // 3 SHORT, 4 LONG, 5 RATIONAL
    std::uint32_t count = 0;
    std::uint32_t value = 0; // a SHORT sits in the first two bytes
};

// A directory under construction: entries in the order they are added.
struct TiffDirectory {
    explicit TiffDirectory(int capacity) { entries.reserve(capacity); }
    void addShort(std::uint16_t tag, std::uint16_t value, std::uint32_t count = 1);
    void addLong(std::uint16_t tag, std::uint32_t value);
    void addRational(std::uint16_t tag, std::uint32_t offset);
    std::vector<TiffEntry> entries;
};

// A file opened for writing byte for byte (created, or truncated when it
// exists); null when it cannot be created.
std::unique_ptr<QFile> openFileForWriting(const QString& path);

bool writeFileBytes(QIODevice* file, const void* data, qint64 length);
// "II" or "MM", 42 and the directory offset 8.
bool writeTiffFileHeader(QIODevice* file);
// The entry count, the entries and the next directory's offset (0: none).
bool writeTiffDirectory(QIODevice* file, const TiffDirectory& directory, std::uint32_t next = 0);
// The file header, the directory of the kind and the two resolutions; an
// unknown kind writes nothing and gives false.
bool writeTiffHeader(QIODevice* file, int kind, int width, int height);
// The directory of a page that starts at file offset `at`, and its two
// resolutions; `next` is the offset of the next page's directory, 0 for the
// last page. The caller writes the colour map and the rows after it.
bool writeTiffPageDirectory(QIODevice* file, int kind, int width, int height, std::uint32_t at, std::uint32_t next);
// 256 red, 256 green, then 256 blue 16-bit values: the records' channels
// (fraction dropped) below count, 0 past it.
bool writeTiffColorMap(QIODevice* file, const ColorRGB* records, int count);

// The pages of one TIFF file of the type (3, 4 or 5), in order: page(i) is
// the image written as page i (0 to count - 1), converted as TImage::saveAs
// converts one image (image_save.cpp). False, an earlier file left as it
// was, when the file cannot be written or would pass the 4 GB that a TIFF
// file's offsets reach.
bool saveImagesAsTiff(const QString& path, int type, int count, const std::function<TImage&(int)>& page);
// The image file types written as TIFF (8-bit, 16-bit and float).
bool isTiffFileType(int type);

// The image file type (ImageFileType) whose writer reproduces the page the
// record describes: 8-bit or 16-bit unsigned grey, 32-bit float grey or
// float pairs, uncompressed, black as zero, without a colour map; 0 for any
// other page.
int tiffFileTypeOf(const TiffInfo& page);
