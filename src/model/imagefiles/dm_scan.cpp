/*
 * Finds the first full image of a DM3 file by matching byte patterns instead of walking the tag
 * tree. TagScan turns a pattern match into the checked offset of a value, and scanDmFile chains
 * such searches, each starting from an earlier match, so their order decides which tag is read.
 * When the first data type is 23, the searches for pixels, calibration and type move past the
 * first data tag. A missing tag ends the scan with null and no message, except that calibration
 * tags are optional.
 */
#include "model/imagefiles/dm_scan.h"

#include "core/log.h"
#include "core/bounded_reader.h"
#include "core/system_memory.h"
#include "core/user_interaction.h"
#include "model/imagefiles/reader_messages.h"
#include "core/wait_cursor.h"
#include "model/image/image.h"
#include "model/imagefiles/dm3_reader.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

constexpr int kMaxSide = 32767;
constexpr std::size_t kMaxUnitCharacters = 7;

// The file's bytes with the data-tag layout: a name, "%%%%", a 4-byte info
// count (its lowest byte, at name + 3, is used), that many info words, the
// value.
class TagScan
{
public:
    explicit TagScan(const BoundedReader& file)
        : begin_(reinterpret_cast<const char*>(file.data())), end_(begin_ + file.size()), file_(file)
    {
    }

    // The first match of the pattern at or after from (an offset); none
    // when from lies outside the file.
    std::optional<qint64> find(const char* pattern, qint64 from) const
    {
        // An offset equal to the file size also gives none, so callers may step past a match that
        // ends the file.
        if (from < 0 || from >= end_ - begin_)
            return std::nullopt;
        const char* p = findPattern(begin_ + from, pattern, end_);
        if (!p)
            return std::nullopt;
        return p - begin_;
    }

    // Where the value of the tag matched at p with a pattern of length L
    // starts; none when the info words run past the end.
    std::optional<qint64> valueAt(qint64 p, qint64 length) const
    {
        const unsigned char* count = file_.at(p + length + 3, 1);
        if (!count)
            return std::nullopt;
        // With "Data%%%%" (length 8) matched at 100, the count word is at 108 to 111 and its
        // lowest byte at 111. A count of 3 puts the info words at 112 to 123 and the value at 124.
        const qint64 value = p + length + 4 + 4 * qint64(*count);
        if (!file_.contains(p + length + 4, 4 * qint64(*count)))
            return std::nullopt;
        return value;
    }

    template <typename T>
    std::optional<T> valueOf(qint64 p, qint64 length) const
    {
        const std::optional<qint64> at = valueAt(p, length);
        const unsigned char* bytes = at ? file_.at(*at, sizeof(T)) : nullptr;
        if (!bytes)
            return std::nullopt;
        // Copied bytewise because a value can start at any offset, aligned for T or not.
        T v;
        std::memcpy(&v, bytes, sizeof(T));
        return v;
    }

    // The units: a 16-bit character array whose length is the lowest byte
    // of the last info word; the first byte of each character is kept.
    std::optional<std::string> unitsOf(qint64 p, qint64 length) const
    {
        // A count of zero is refused because the last info word would then lie before the first
        // one.
        const unsigned char* count = file_.at(p + length + 3, 1);
        if (!count || *count == 0)
            return std::nullopt;
        const unsigned char* lastWord = file_.at(p + length + 4 + 4 * (qint64(*count) - 1), 4);
        const std::optional<qint64> at = valueAt(p, length);
        if (!lastWord || !at)
            return std::nullopt;
        const qint64 characters = lastWord[3];
        // The whole text must lie inside the file, though at most seven characters are kept. "nm"
        // has length 2 and takes four bytes, of which the first and third are used.
        const unsigned char* text = file_.at(*at, 2 * characters);
        if (!text)
            return std::nullopt;
        std::string out;
        for (qint64 i = 0; i < characters && out.size() < kMaxUnitCharacters; ++i)
            out.push_back(char(text[2 * i]));
        return out;
    }

private:
    // These point into the reader's bytes, so the BoundedReader must outlive the scan.
    const char* begin_;
    const char* end_;
    const BoundedReader& file_;
};

// The scan also reads the colour types: RGB bytes weighted to grey, and the
// thumbnail's type as 32-bit integers.
int scanPixelType(std::int32_t type)
{
    // Tested before dmPixelType, which gives 0 for both colour types. Its -1 for unknown types is
    // raised to 0, leaving the caller one value to refuse.
    if (type == 8)
        return kPixelRGBA;
    if (type == 23)
        return kPixelInt32;
    return std::max(dmPixelType(type), 0);
}

constexpr qint64 length(const char* pattern)
{
    return qint64(std::char_traits<char>::length(pattern));
}

} // namespace

TImage* scanDmFile(const QString& path, bool* reported)
{
    bool unused = false;
    bool& shown = reported ? *reported : unused;
    shown = false;
    BoundedReader file;
    if (!file.open(path)) {
        shown = true;
        showUnableToOpenFile(path, file.errorText());
        return nullptr;
    }
    const TagScan scan(file);
    constexpr const char* kDataType = "DataType%%%%";
    constexpr const char* kData = "Data%%%%";
    constexpr const char* kDelimiter = "%%%%";
    constexpr const char* kScale = "Scale%%%%";

    const auto typeTag = scan.find(kDataType, 0);
    const auto firstType = typeTag ? scan.valueOf<std::int32_t>(*typeTag, length(kDataType)) : std::nullopt;
    auto data = scan.find(kData, 0);
    if (!firstType || !data)
        return nullptr;
    std::int32_t dataType = *firstType;
    qint64 scaleStart = 0;
    const bool thumbnail = dataType == 23;
    if (thumbnail) {
        // Eight is the length of "Data%%%%", so the next search cannot find the same tag again.
        scaleStart = *data + 8;
        data = scan.find(kData, *data + 8);
        if (!data)
            return nullptr;
    }

    // Dimensions is matched without "%%%%"; the next two delimiters after it are taken as width
    // and height. The second search starts at the first value, past that tag's info words.
    const auto dimensions = scan.find("Dimensions", *data);
    const auto first = dimensions ? scan.find(kDelimiter, *dimensions) : std::nullopt;
    const auto firstValue = first ? scan.valueAt(*first, length(kDelimiter)) : std::nullopt;
    const auto d1 = first ? scan.valueOf<std::int32_t>(*first, length(kDelimiter)) : std::nullopt;
    const auto second = firstValue ? scan.find(kDelimiter, *firstValue) : std::nullopt;
    const auto d2 = second ? scan.valueOf<std::int32_t>(*second, length(kDelimiter)) : std::nullopt;
    // PixelDepth only has to be present after the data tag; its value is not read.
    if (!d1 || !d2 || !scan.find("PixelDepth%%%%", *data))
        return nullptr;

    float scale = 1.0f;
    int unitCode = kUnitPixels;
    const auto scale1 = scan.find(kScale, scaleStart);
    // The second Scale tag from scaleStart is the one used. Without it the image keeps scale 1 in
    // pixels.
    const auto scale2 = scale1 ? scan.find(kScale, *scale1 + 9) : std::nullopt;
    const auto scaleValue = scale2 ? scan.valueOf<float>(*scale2, length(kScale)) : std::nullopt;
    if (scaleValue) {
        // A zero scale would make the calibrated width and height zero.
        scale = *scaleValue == 0.0f ? 1.0f : *scaleValue;
        const auto units = scan.find("Units%%%%", *scale2 + 9);
        const auto text = units ? scan.unitsOf(*units, length("Units%%%%")) : std::nullopt;
        // Must follow the assignment of scale, which dmUnitCode may change along with the unit.
        if (text)
            unitCode = dmUnitCode(*text, scale, true);
    }

    if (thumbnail) {
        const auto again = scan.find(kDataType, *data);
        const auto type = again ? scan.valueOf<std::int32_t>(*again, length(kDataType)) : std::nullopt;
        if (!type)
            return nullptr;
        dataType = *type;
    }
    const int type = scanPixelType(dataType);
    if (type == 0) {
        shown = true;
        showRefusedFile(path, QStringLiteral("its image of %1 x %2 pixels holds %3, which Quarvex does not read")
                                  .arg(*d1)
                                  .arg(*d2)
                                  .arg(dmDataTypeText(dataType)));
        return nullptr;
    }

    // Finds the same tag as data, since both searches start from the same place.
    const auto pixelsTag = scan.find(kData, scaleStart);
    const auto pixels = pixelsTag ? scan.valueAt(*pixelsTag, length(kData)) : std::nullopt;
    const int w = *d1, h = *d2;
    if (!pixels || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        return nullptr;
    // Widened before multiplying: 32767 x 32767 pixels of four bytes are 4294705156 bytes, too
    // many for a 32-bit int.
    const unsigned char* values = file.at(*pixels, qint64(w) * h * pixelTypeBytes(type));
    if (!values)
        return nullptr;

    try {
        WaitCursor wait;
        auto image = std::make_unique<TImage>(w, h, nullptr, 90.0f, PixelType(type));
        // Missing pixel storage is turned into the same exception as a failed allocation, so both
        // end in the one memory message.
        if (!image->store->data)
            throw std::bad_alloc();
        image->setPixelData(values, PixelType(type), false);
        image->pixelSizeX = image->pixelSizeY = scale;
        image->calibratedWidth = float(w) * scale;
        image->calibratedHeight = float(h) * scale;
        image->setUnits(unitCode);
        setReadImageFile(*image, path, QFileInfo(path).fileName());
        return image.release();
    } catch (const std::bad_alloc&) {
        shown = true;
        // The size named counts one float per pixel, whatever the file's pixel type: 1024 x 1024
        // gives 4194304 bytes.
        showRefusedFile(path, readerMemoryText(imagePixelsText(w, h), qint64(w) * h * qint64(sizeof(float))));
        return nullptr;
    }
}
