/*
 * Builds the bytes that precede the pixel rows of an uncompressed, single-strip TIFF page, and
 * matches a page record back to the file type that would reproduce it. The layout is fixed per
 * kind, so offsets are computed before anything is written, and a directory is collected in memory
 * and then written field by field. Output is sequential: file header, directory, two resolutions,
 * colour map for kind 3, then the caller's rows. Nothing seeks back, so a piece left out or added
 * shifts what follows away from the offsets already stored.
 */
#include "model/imagefiles/tiff_writer.h"

#include "core/numeric.h"
#include "model/image/image.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/tiff_reader.h"

#include <QFile>
#include <cstring>

namespace {

// Tags and field types of the directory entries written here.
enum : std::uint16_t {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kResolutionUnit = 296,
    kColorMap = 320,
    kSampleFormat = 339,
};
enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// The type of the argument sets the width in the file, so callers name it for literals: a plain 42
// would go out as a four-byte int, not a SHORT.
template <typename T>
bool writeValue(QIODevice* file, T value)
{
    return writeFileBytes(file, &value, sizeof value);
}

} // namespace

// Each offset is 8 header bytes, 2 + 12 n + 4 for a directory of n entries, and 16 for the
// resolutions. Kind 1 has 12 entries: 8 + 150 + 16 = 174. Kind 3 has 13 and a map of 1536 bytes:
// 186 + 1536 = 1722. A change to the entries of a kind must be carried over here.
qint64 tiffPixelOffset(int kind)
{
    switch (kind) {
    case 1:
    case 2: return 174;
    case 3: return 1722;
    case 4: return 186;
    case 5:
    case 6: return 198;
    default: return 0;
    }
}

namespace {

// Per kind: bits per sample, photometric interpretation, samples per
// pixel (0: no entry), sample format (0: no entry), bytes per pixel.
struct Layout {
    std::uint16_t bits, photometric, samples, format;
    std::uint32_t bytes;
};
// Indexed by kind - 1, so the kind must be checked before the lookup.
constexpr Layout kLayouts[6] = {{8, 1, 0, 0, 1}, {16, 1, 0, 0, 2}, {8, 3, 0, 0, 1},
                                {8, 2, 3, 0, 3}, {32, 1, 1, 3, 4}, {32, 1, 2, 3, 8}};

} // namespace

qint64 tiffPageBytes(int kind, int width, int height)
{
    if (kind < 1 || kind > 6 || width < 0 || height < 0)
        return 0;
    // The offset counts the 8-byte file header, which belongs to no page. Kind 4 at 10 x 5 gives
    // 186 - 8 + 150 = 328. The product is formed in 64 bits, so a caller can compare it with the 4
    // GB limit.
    return tiffPixelOffset(kind) - 8 + qint64(kLayouts[kind - 1].bytes) * width * height;
}

void TiffDirectory::addShort(std::uint16_t tag, std::uint16_t value, std::uint32_t count)
{
    TiffEntry e{tag, kShort, count, 0};
    std::memcpy(&e.value, &value, 2); // the first two bytes of the field, in the host's order
    entries.push_back(e);
}

void TiffDirectory::addLong(std::uint16_t tag, std::uint32_t value)
{
    entries.push_back(TiffEntry{tag, kLong, 1, value});
}

void TiffDirectory::addRational(std::uint16_t tag, std::uint32_t offset)
{
    entries.push_back(TiffEntry{tag, kRational, 1, offset});
}

std::unique_ptr<QFile> openFileForWriting(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    return file;
}

bool writeFileBytes(QIODevice* file, const void* data, qint64 length)
{
    if (!file)
        return false;
    // An empty write succeeds and a negative length fails, both without touching the file. Below,
    // a short write counts as failure.
    if (length <= 0)
        return length == 0;
    return file->write(static_cast<const char*>(data), length) == length;
}

bool writeTiffFileHeader(QIODevice* file)
{
    const char* order = hostIsLittleEndian() ? "II" : "MM";
    return writeFileBytes(file, order, 2) && writeValue<std::uint16_t>(file, 42) &&
           writeValue<std::uint32_t>(file, 8);
}

bool writeTiffDirectory(QIODevice* file, const TiffDirectory& directory, std::uint32_t next)
{
    if (!writeValue(file, static_cast<std::uint16_t>(directory.entries.size())))
        return false;
    // The fields go out one at a time, 2 + 2 + 4 + 4 bytes, which makes the 12-byte entry
    // independent of struct padding.
    for (const TiffEntry& e : directory.entries)
        if (!writeValue(file, e.tag) || !writeValue(file, e.type) || !writeValue(file, e.count) ||
            !writeValue(file, e.value))
            return false;
    return writeValue(file, next);
}

bool writeTiffHeader(QIODevice* file, int kind, int width, int height)
{
    // The arguments are checked before the header is written, so a refused call leaves the file
    // empty.
    return kind >= 1 && kind <= 6 && width >= 0 && height >= 0 && writeTiffFileHeader(file) &&
           writeTiffPageDirectory(file, kind, width, height, 8, 0);
}

bool writeTiffPageDirectory(QIODevice* file, int kind, int width, int height, std::uint32_t at, std::uint32_t next)
{
    if (kind < 1 || kind > 6 || width < 0 || height < 0)
        return false;
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    // Must equal the number of entries added below, since the offsets are derived from it first.
    const int entries = kind <= 2 ? 12 : kind <= 4 ? 13 : 14;
    // The resolutions follow the directory: 2 + 12 n + 4 bytes.
    const auto xResolution = static_cast<std::uint32_t>(at + 6 + 12 * entries);
    const auto yResolution = xResolution + 8;
    // Moves the single-page offset to a page starting at `at`: kind 1 at 1000 has its rows at
    // 1166, right after the resolutions at 1150 and 1158.
    const auto strip = static_cast<std::uint32_t>(at - 8 + tiffPixelOffset(kind));
    const Layout& l = kLayouts[kind - 1];
    TiffDirectory d(entries);
    d.addLong(kNewSubfileType, 0);
    d.addLong(kImageWidth, w);
    d.addLong(kImageLength, h);
    d.addShort(kBitsPerSample, l.bits);
    if (kind == 6 && hostIsLittleEndian())
        d.entries.back().value = 32u | (32u << 16); // 32 in both halves of the field
    d.addShort(kCompression, 1);
    d.addShort(kPhotometric, l.photometric);
    // The float kinds give the sample format before the samples per pixel,
    // and both before the strip (the reader relies on that order).
    if (l.format)
        d.addShort(kSampleFormat, l.format);
    if (l.samples)
        d.addShort(kSamplesPerPixel, l.samples);
    d.addLong(kStripOffsets, strip);
    d.addLong(kRowsPerStrip, h);
    d.addLong(kStripByteCounts, l.bytes * w * h);
    d.addRational(kXResolution, xResolution);
    d.addRational(kYResolution, yResolution);
    d.addShort(kResolutionUnit, 2);
    if (kind == 3) // the field holds the map's offset
        d.entries.push_back(TiffEntry{kColorMap, kShort, 768, yResolution + 8});
    return writeTiffDirectory(file, d, next) && writeValue<std::uint32_t>(file, 72) &&
           writeValue<std::uint32_t>(file, 1) && writeValue<std::uint32_t>(file, 72) &&
           writeValue<std::uint32_t>(file, 1);
}

bool writeTiffColorMap(QIODevice* file, const ColorRGB* records, int count)
{
    // Zeroed and written whole even when records is null or count is short, so the rows still
    // start where the strip offset says.
    std::uint16_t map[3][256] = {};
    for (int i = 0; i < 256 && i < count && records; ++i) {
        map[0][i] = saturatingCast<std::uint16_t>(records[i].red);
        map[1][i] = saturatingCast<std::uint16_t>(records[i].green);
        map[2][i] = saturatingCast<std::uint16_t>(records[i].blue);
    }
    return writeFileBytes(file, map, sizeof map);
}

int tiffFileTypeOf(const TiffInfo& page)
{
    // Palette, RGB and white-as-zero pages end here, as does any page that carries a colour map.
    if (page.compression != 1 || page.photometric != 1 || page.colorMapEntries != 0 || !page.colorMap.empty())
        return kImageFileNone;
    if (page.samplesPerPixel == 1 && page.sampleFormat == 1 && page.bitsPerSample == 8)
        return kImageFileTiff8;
    if (page.samplesPerPixel == 1 && page.sampleFormat == 1 && page.bitsPerSample == 16)
        return kImageFileTiff16;
    if (page.sampleFormat == 3 && page.bitsPerSample == 32 && (page.samplesPerPixel == 1 || page.samplesPerPixel == 2))
        return kImageFileTiffFloat;
    return kImageFileNone;
}
