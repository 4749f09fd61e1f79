#include "model/imagefiles/tiff_reader.h"

#include "core/log.h"
#include "core/bounded_reader.h"
#include "core/system_memory.h"
#include "core/user_interaction.h"
#include "core/task_progress.h"
#include "core/wait_cursor.h"
#include "model/image/image.h"
#include "model/imagefiles/reader_messages.h"
#include "model/imagefiles/tiff_writer.h"
#include "model/image/mrc_header.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>

namespace {

// A file holds at most this many pages for the reader; later directories
// are not read, and the page question and the log say so. Each page walked
// keeps a few dozen bytes (its record and its place in the loop check).
constexpr int kMaxTiffPages = 1000000;
int gTiffPageLimit = kMaxTiffPages;
constexpr int kMaxImageSide = 32767;

constexpr std::uint16_t kLittleEndianWord = 0x4949; // "II"
constexpr std::uint16_t kBigEndianWord = 0x4D4D;    // "MM"

std::uint16_t load16(const unsigned char* p, bool swap)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return swap ? __builtin_bswap16(v) : v;
}

std::uint32_t load32(const unsigned char* p, bool swap)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
}

std::uint64_t load64(const unsigned char* p, bool swap)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return swap ? __builtin_bswap64(v) : v;
}

// Bytes of one value of a TIFF field type; 0 for unknown types.
int fieldTypeBytes(int type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                  // SHORT, SSHORT
    case 4: case 9: case 11: return 4;         // LONG, SLONG, FLOAT
    case 5: case 10: case 12: return 8;        // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

// One decoded directory entry. Values of at most four bytes in all sit in
// the value field itself; larger ones lie at the offset the field holds.
struct Entry {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    const unsigned char* field = nullptr; // the 4-byte value field
    std::uint32_t rawField = 0;           // the field as one 32-bit number

    // The address of count values, or null when they do not lie in the file.
    const unsigned char* values(const BoundedReader& file) const
    {
        const qint64 bytes = qint64(count) * fieldTypeBytes(type);
        if (bytes <= 4)
            return field;
        return file.at(qint64(rawField), bytes);
    }
};

// Value i of an integer entry read from the values' address.
std::uint32_t integerValue(const unsigned char* values, int type, std::uint32_t i, bool swap)
{
    switch (fieldTypeBytes(type)) {
    case 1: return values[i];
    case 2: return load16(values + 2 * qint64(i), swap);
    case 4: return load32(values + 4 * qint64(i), swap);
    default: return 0;
    }
}

// The first value of an entry: read as its type where it is an integer
// type, the raw field otherwise (rationals keep their offset). Zero when
// the values do not lie in the file.
std::uint32_t firstValue(const BoundedReader& file, const Entry& e, bool swap)
{
    const int bytes = fieldTypeBytes(e.type);
    if (bytes == 0 || bytes == 8 || e.count == 0)
        return e.rawField;
    const unsigned char* v = e.values(file);
    return v ? integerValue(v, e.type, 0, swap) : 0;
}

// StripOffsets and StripByteCounts: count values of SHORT or LONG.
bool readStripArray(const BoundedReader& file, const Entry& e, bool swap, std::vector<std::uint32_t>& out)
{
    const int bytes = e.type == 3 ? 2 : 4;
    const qint64 total = qint64(e.count) * bytes;
    const unsigned char* v = total <= 4 ? e.field : file.at(qint64(e.rawField), total);
    if (!v)
        return false;
    out.resize(e.count);
    for (std::uint32_t i = 0; i < e.count; ++i)
        out[i] = bytes == 2 ? load16(v + 2 * qint64(i), swap) : load32(v + 4 * qint64(i), swap);
    return true;
}

// --- pixel conversion ------------------------------------------------------------

template <typename T>
T loadValue(const unsigned char* p, bool swap)
{
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(*p);
    } else if constexpr (sizeof(T) == 2) {
        const std::uint16_t v = load16(p, swap);
        T out;
        std::memcpy(&out, &v, 2);
        return out;
    } else if constexpr (sizeof(T) == 4) {
        const std::uint32_t v = load32(p, swap);
        T out;
        std::memcpy(&out, &v, 4);
        return out;
    } else {
        const std::uint64_t v = load64(p, swap);
        T out;
        std::memcpy(&out, &v, 8);
        return out;
    }
}

// n values of T, every stride-th one, into floats; inverted (top - value)
// when asked.
template <typename T>
void convertSamples(const unsigned char* src, qint64 n, int stride, bool swap, bool invert, double top, float* out)
{
    const qint64 step = qint64(stride) * qint64(sizeof(T));
    if (!swap && !invert && stride == 1) {
        const T* typed = reinterpret_cast<const T*>(src);
        if (reinterpret_cast<std::uintptr_t>(src) % alignof(T) == 0) {
            for (qint64 i = 0; i < n; ++i)
                out[i] = static_cast<float>(typed[i]);
            return;
        }
    }
    if (invert) {
        for (qint64 i = 0; i < n; ++i)
            out[i] = static_cast<float>(top - static_cast<double>(loadValue<T>(src + i * step, swap)));
        return;
    }
    for (qint64 i = 0; i < n; ++i)
        out[i] = static_cast<float>(loadValue<T>(src + i * step, swap));
}

} // namespace

bool TiffInfo::isComplexPage() const
{
    if (samplesPerPixel == 1 && sampleFormat == 6)
        return bitsPerSample == 64 || bitsPerSample == 128;
    return samplesPerPixel == 2 && extraSamples == 0 && (sampleFormat == 3 || sampleFormat == 5 || sampleFormat == 6);
}

namespace {

// How readPixels takes a directory's strips: bytes per pixel it consumes
// (0 when it writes nothing). Of the samples of a pixel a grey page uses
// the first (two floats of a complex page), an RGB page the first three.
qint64 consumedBytesPerPixel(const TiffInfo& info)
{
    const int bytes = info.bitsPerSample / 8;
    const int samples = info.samplesPerPixel;
    if (info.bitsPerSample % 8 != 0 || samples < 1)
        return 0;
    if (info.photometric == 2) {
        if (samples < 3 || (bytes != 1 && bytes != 2) || (info.sampleFormat != 1 && info.sampleFormat != 4))
            return 0;
        return qint64(samples) * bytes;
    }
    // The two parts of a complex pixel are read side by side.
    if (info.isComplexPage() && info.planarConfig == 2)
        return 0;
    if (info.sampleFormat == 6 && samples == 1)
        return bytes == 8 || bytes == 16 ? bytes : 0;
    switch (info.sampleFormat) {
    case 1:
    case 2:
    case 4: return bytes == 1 || bytes == 2 || bytes == 4 ? qint64(samples) * bytes : 0;
    case 3: return bytes == 4 || bytes == 8 ? qint64(samples) * bytes : 0;
    default: return 0;
    }
}

// What a sample format holds, for a refusal.
QString sampleFormatName(int format)
{
    switch (format) {
    case 1: return QStringLiteral("unsigned integers");
    case 2: return QStringLiteral("signed integers");
    case 3: return QStringLiteral("floating point");
    case 4: return QStringLiteral("undefined");
    case 5: return QStringLiteral("complex integers");
    case 6: return QStringLiteral("complex floating point");
    default: return QStringLiteral("not a TIFF sample format");
    }
}

QString samplesPerPixelText(int samples)
{
    return samples == 1 ? QStringLiteral("1 sample per pixel") : QStringLiteral("%1 samples per pixel").arg(samples);
}

// Why a page whose layout consumedBytesPerPixel takes nothing from is not
// read: what of its layout the reader has no conversion for.
QString unreadLayoutText(const TiffInfo& info)
{
    const QString samples = QStringLiteral("%1-bit samples in sample format %2 (%3)")
                                .arg(info.bitsPerSample)
                                .arg(info.sampleFormat)
                                .arg(sampleFormatName(info.sampleFormat));
    if (info.photometric == 2) {
        if (info.samplesPerPixel < 3)
            return QStringLiteral("its RGB page gives %1, where red, green and blue take 3")
                .arg(samplesPerPixelText(info.samplesPerPixel));
        return QStringLiteral("Quarvex reads RGB Tiff Files of 8 or 16-bit unsigned integer samples, and this one "
                              "holds %1")
            .arg(samples);
    }
    if (info.isComplexPage() && info.planarConfig == 2)
        return QStringLiteral("Quarvex does not read complex Tiff Files whose real and imaginary parts lie in separate "
                              "planes (planar configuration 2)");
    QString text = QStringLiteral("Quarvex does not read Tiff Files of %1").arg(samples);
    if (info.samplesPerPixel != 1)
        text += QStringLiteral(", %1").arg(samplesPerPixelText(info.samplesPerPixel));
    return text;
}

// The compression scheme a page names, for a refusal: "LZW, compression 5".
QString compressionText(int compression)
{
    const char* name = nullptr;
    switch (compression) {
    case 2: name = "CCITT modified Huffman"; break;
    case 3: name = "CCITT Group 3 fax"; break;
    case 4: name = "CCITT Group 4 fax"; break;
    case 5: name = "LZW"; break;
    case 6:
    case 7: name = "JPEG"; break;
    case 8:
    case 32946: name = "Deflate"; break;
    case 32773: name = "PackBits"; break;
    case 34712: name = "JPEG 2000"; break;
    case 34925: name = "LZMA"; break;
    case 50000: name = "Zstandard"; break;
    case 50001: name = "WebP"; break;
    default: break;
    }
    return name ? QStringLiteral("%1, compression %2").arg(QLatin1String(name)).arg(compression)
                : QStringLiteral("compression %1").arg(compression);
}

} // namespace

qint64 TiffInfo::pixelBytesNeeded() const
{
    // Rows start on byte boundaries for samples narrower than a byte.
    const qint64 rowBits = qint64(width) * samplesPerPixel * bitsPerSample;
    const qint64 promised = (rowBits + 7) / 8 * qint64(height);
    const qint64 consumed = consumedBytesPerPixel(*this) * qint64(width) * qint64(height);
    return std::max(promised, consumed);
}

void TiffInfo::readPixels(float* out)
{
    const qint64 rowsPerBand = std::max<qint64>(1, (qint64(1) << 20) / std::max<qint64>(width, 1));
    for (qint64 row = 0; row < height; row += rowsPerBand) {
        if (progress && !progress->advance(row)) {
            cancelled = true;
            return;
        }
        const qint64 rows = std::min<qint64>(rowsPerBand, qint64(height) - row);
        readPixelRange(out, row * qint64(width), rows * qint64(width));
    }
}

void TiffInfo::readPixelRange(float* out, qint64 first, qint64 n) const
{
    const bool whiteIsZero = photometric == 0;
    if (bitsPerSample == 1 && samplesPerPixel == 1 && photometric != 2 && strips) {
        // Bilevel: eight pixels a byte, the first in the highest bit, each
        // row starting on a byte; 0 and 1 (inverted for white-is-zero).
        const qint64 rowBytes = (qint64(width) + 7) / 8;
        if (stripBytes < rowBytes * height)
            return;
        for (qint64 i = first; i < first + n; ++i) {
            const qint64 y = i / width, x = i % width;
            const int bit = (strips[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            out[i] = float(whiteIsZero ? 1 - bit : bit);
        }
        return;
    }
    const qint64 perPixel = consumedBytesPerPixel(*this);
    if (perPixel == 0 || !strips || stripBytes < perPixel * qint64(width) * qint64(height))
        return;
    const int bytes = bitsPerSample / 8;
    // A grey page takes the first sample of each pixel: side by side with
    // the others, or from the first plane.
    const bool firstPlane = planarConfig == 2 && samplesPerPixel > 1;
    const int stride = firstPlane ? 1 : samplesPerPixel;
    const unsigned char* src = strips + first * (firstPlane ? bytes : perPixel);
    out += first * (isComplexPage() ? 2 : 1);

    if (photometric == 2) { // RGB (or RGBA) samples weighted to grey
        // Interleaved: the samples of a pixel follow one another; planar:
        // all reds, then all greens, then all blues.
        const bool planar = planarConfig == 2;
        const qint64 pixelStep = planar ? bytes : perPixel;
        const qint64 sampleStep = planar ? qint64(width) * qint64(height) * bytes : bytes;
        const unsigned char* first0 = planar ? strips + first * bytes : src;
        auto sample = [&](const unsigned char* p) {
            return bytes == 1 ? double(*p) : double(load16(p, swapped));
        };
        for (qint64 i = 0; i < n; ++i) {
            const unsigned char* p = first0 + i * pixelStep;
            out[i] = static_cast<float>(0.3 * sample(p) + 0.59 * sample(p + sampleStep) +
                                        0.11 * sample(p + 2 * sampleStep));
        }
        return;
    }
    if (sampleFormat == 6 && samplesPerPixel == 1) { // complex: real and imaginary halves
        if (bytes == 16)
            convertSamples<double>(src, 2 * n, 1, swapped, false, 0.0, out);
        else
            convertSamples<float>(src, 2 * n, 1, swapped, false, 0.0, out);
        return;
    }
    switch (sampleFormat) {
    case 1:
    case 4:
        if (bytes == 1)
            convertSamples<std::uint8_t>(src, n, stride, false, whiteIsZero, 255.0, out);
        else if (bytes == 2)
            convertSamples<std::uint16_t>(src, n, stride, swapped, whiteIsZero, 65535.0, out);
        else
            convertSamples<std::uint32_t>(src, n, stride, swapped, false, 0.0, out);
        break;
    case 2:
        if (bytes == 1)
            convertSamples<std::int8_t>(src, n, stride, false, false, 0.0, out);
        else if (bytes == 2)
            convertSamples<std::int16_t>(src, n, stride, swapped, false, 0.0, out);
        else
            convertSamples<std::int32_t>(src, n, stride, swapped, false, 0.0, out);
        break;
    case 3: {
        // One float per pixel, or two side by side as the real and
        // imaginary parts.
        const bool complex = isComplexPage();
        const qint64 values = complex ? 2 * n : n;
        const int step = complex ? 1 : stride;
        if (bytes == 8) {
            convertSamples<double>(src, values, step, swapped, false, 0.0, out);
        } else if (!swapped && step == 1) {
            std::memcpy(out, src, static_cast<std::size_t>(values) * sizeof(float));
        } else {
            convertSamples<float>(src, values, step, swapped, false, 0.0, out);
        }
        break;
    }
    default: break;
    }
}

bool readTiffTag(BoundedReader& file, TiffInfo& info, const unsigned char* raw)
{
    const bool swap = info.swapped;
    Entry e;
    e.tag = load16(raw, swap);
    e.type = load16(raw + 2, swap);
    e.count = load32(raw + 4, swap);
    e.field = raw + 8;
    e.rawField = load32(raw + 8, swap);

    switch (e.tag) {
    case 256: info.width = firstValue(file, e, swap); break;
    case 257: info.height = firstValue(file, e, swap); break;
    case 258:
        info.bitsPerSample = static_cast<std::uint16_t>(firstValue(file, e, swap));
        if (!info.samplesPerPixelGiven)
            info.samplesPerPixel = static_cast<std::uint16_t>(e.count);
        break;
    case 259: info.compression = static_cast<std::uint16_t>(firstValue(file, e, swap)); break;
    case 262: info.photometric = static_cast<std::uint16_t>(firstValue(file, e, swap)); break;
    case 273:
        info.stripCount = e.count;
        return readStripArray(file, e, swap, info.stripOffsets);
    case 277:
        info.samplesPerPixel = static_cast<std::uint16_t>(firstValue(file, e, swap));
        info.samplesPerPixelGiven = true;
        break;
    case 278: info.rowsPerStrip = firstValue(file, e, swap); break;
    case 279:
        info.stripCount = e.count;
        return readStripArray(file, e, swap, info.stripByteCounts);
    case 338: {
        info.extraSamples = static_cast<std::uint16_t>(std::min<std::uint32_t>(e.count, 0xFFFF));
        // What each extra sample is (0 unspecified, 1 associated alpha, 2
        // unassociated alpha); values that do not lie in the file say
        // nothing, and the samples count as unspecified.
        info.alphaSamples.clear();
        if (const unsigned char* v = e.values(file); v && fieldTypeBytes(e.type) <= 4)
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(e.count, TiffInfo::kMaxSamplesNamed); ++i) {
                const std::uint32_t kind = integerValue(v, e.type, i, swap);
                info.alphaSamples.push_back(kind == 1 || kind == 2);
            }
        break;
    }
    case 284: info.planarConfig = static_cast<std::uint16_t>(firstValue(file, e, swap)); break;
    case 322: // TileWidth, TileLength, TileOffsets, TileByteCounts
    case 323:
    case 324:
    case 325: info.tiled = true; break;
    case 282: info.xResolution = e.rawField; break;
    case 283: info.yResolution = e.rawField; break;
    case 296: info.resolutionUnit = static_cast<std::uint16_t>(firstValue(file, e, swap)); break;
    case 320:
        info.colorMapOffset = e.rawField;
        info.colorMapEntries = e.count / 3;
        break;
    case 339:
        info.sampleFormat = static_cast<std::uint16_t>(firstValue(file, e, swap));
        if (!info.samplesPerPixelGiven)
            info.samplesPerPixel = static_cast<std::uint16_t>(e.count);
        break;
    default: break;
    }
    return true;
}

namespace {

// The pages that cannot be read, grouped by reason in the order the reasons
// first occur: each group as "page 4", "pages 1 to 200" or "3 pages from 2
// to 9" with its reason.
struct RefusedPages
{
    struct Group
    {
        int reason = 0, first = 0, last = 0, count = 0;
    };
    QStringList reasons;               // distinct, in order of first occurrence
    QHash<QString, int> reasonIndex;   // a reason's place in reasons
    std::vector<Group> groups;         // one per reason
    std::vector<std::pair<int, int>> pages; // each refused page and its reason

    bool empty() const { return pages.empty(); }
    std::size_t size() const { return pages.size(); }

    void add(int page, const QString& reason)
    {
        auto at = reasonIndex.constFind(reason);
        int index = 0;
        if (at == reasonIndex.constEnd()) {
            index = int(reasons.size());
            reasonIndex.insert(reason, index);
            reasons << reason;
            Group g;
            g.reason = index;
            g.first = page;
            groups.push_back(g);
        } else {
            index = at.value();
        }
        Group& g = groups[std::size_t(index)];
        g.last = page;
        ++g.count;
        pages.emplace_back(page, index);
    }

    // Why the page cannot be read; empty for a page that can.
    QString reasonOf(int page) const
    {
        const auto found = std::lower_bound(pages.begin(), pages.end(), std::pair<int, int>(page, -1));
        return found != pages.end() && found->first == page ? reasons[found->second] : QString();
    }

    static QString pagesText(const Group& g)
    {
        return g.count == 1                    ? QStringLiteral("page %1").arg(g.first)
               : g.last - g.first + 1 == g.count ? QStringLiteral("pages %1 to %2").arg(g.first).arg(g.last)
                                               : QStringLiteral("%1 pages from %2 to %3").arg(g.count).arg(g.first).arg(g.last);
    }

    // The pages past the first `shown` reasons, counted: "12 more pages for
    // 5 other reasons"; empty when there are none.
    QString othersText(std::size_t shown) const
    {
        int pagesLeft = 0;
        for (std::size_t i = shown; i < groups.size(); ++i)
            pagesLeft += groups[i].count;
        if (pagesLeft == 0)
            return QString();
        const std::size_t kinds = groups.size() - shown;
        return QStringLiteral("%1 more %2 for %3 other %4")
            .arg(pagesLeft)
            .arg(pagesLeft == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
            .arg(kinds)
            .arg(kinds == 1 ? QStringLiteral("reason") : QStringLiteral("reasons"));
    }

    // On one line, for a message or the log: the first `shown` reasons with
    // their pages, the rest counted.
    QString text(std::size_t shown) const
    {
        QStringList parts;
        for (std::size_t i = 0; i < groups.size() && i < shown; ++i)
            parts << QStringLiteral("%1 (%2)").arg(pagesText(groups[i]), reasons[groups[i].reason]);
        if (const QString others = othersText(shown); !others.isEmpty())
            parts << others;
        return parts.join(QStringLiteral("; "));
    }
};

// Reasons named on one line of a message or the log; the rest are counted.
constexpr std::size_t kReasonsInAMessage = 3;
constexpr std::size_t kReasonsInTheLog = 10;
// Reasons the page question lists, one to a line.
constexpr std::size_t kReasonsInTheQuestion = 4;
// A line of the page question holds at most this many characters: the
// question's box grows with its longest line and must fit a small screen.
constexpr int kQuestionLineLength = 90;

// The text in lines of at most `length` characters, broken between words
// (a word longer than a line stands alone); the first line starts with
// `first`, the others with `indent`.
QStringList wrappedLines(const QString& text, int length, const QString& first, const QString& indent)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString& start = lines.isEmpty() ? first : indent;
        if (line.isEmpty()) {
            line = start + word;
        } else if (line.size() + 1 + word.size() > length) {
            lines << line;
            line = indent + word;
        } else {
            line += QLatin1Char(' ') + word;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// The page question: which page of those walked, the pages that cannot be
// read one reason to a line (the rest counted, each said when chosen), and,
// when the walk stopped at the reader's limit, that the file holds more.
QString pageQuestionText(int walked, bool cut, const RefusedPages& refused)
{
    QStringList lines;
    lines << QStringLiteral("Display image on which page of %1").arg(walked);
    if (cut)
        lines << wrappedLines(QStringLiteral("(the file holds more pages: Quarvex reads the first %1)").arg(walked),
                              kQuestionLineLength, QString(), QString());
    if (!refused.empty()) {
        lines << QStringLiteral("Quarvex cannot read:");
        for (std::size_t i = 0; i < refused.groups.size() && i < kReasonsInTheQuestion; ++i) {
            const RefusedPages::Group& g = refused.groups[i];
            lines << wrappedLines(QStringLiteral("%1: %2").arg(RefusedPages::pagesText(g), refused.reasons[g.reason]),
                                  kQuestionLineLength, QStringLiteral("  "), QStringLiteral("    "));
        }
        if (const QString others = refused.othersText(kReasonsInTheQuestion); !others.isEmpty())
            lines << QStringLiteral("  %1 (choose one to be told why)").arg(others);
    }
    return lines.join(QLatin1Char('\n'));
}

// What the reader keeps of each readable page while it walks the file: where
// its directory lies and the tags a directory takes from the one before it
// (those TIFF gives no default), so that the chosen page is read again as
// the walk read it.
struct PageRecord
{
    std::uint32_t directoryOffset = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t xResolution = 0, yResolution = 0;
    std::uint32_t colorMapEntries = 0, colorMapOffset = 0;
    std::uint16_t photometric = 0;

    static PageRecord of(const TiffInfo& info, std::uint32_t at)
    {
        return {at,
                info.width,
                info.height,
                info.xResolution,
                info.yResolution,
                info.colorMapEntries,
                info.colorMapOffset,
                info.photometric};
    }
    void restore(TiffInfo& info) const
    {
        info.directoryOffset = directoryOffset;
        info.width = width;
        info.height = height;
        info.xResolution = xResolution;
        info.yResolution = yResolution;
        info.colorMapEntries = colorMapEntries;
        info.colorMapOffset = colorMapOffset;
        info.photometric = photometric;
    }
};

// Samples of the chosen page's pixels that are not shown and that the file
// does not call alpha (unspecified extra samples, or samples beyond what its
// photometric interpretation names): said in the log, as nothing else shows
// that they were there. Empty when every sample is shown or alpha.
QString samplesLeftOutText(const TiffInfo& page)
{
    const int samples = page.samplesPerPixel;
    const bool rgb = page.photometric == 2;
    const int shown = rgb ? 3 : page.isComplexPage() && samples == 2 ? 2 : 1;
    if (samples <= shown)
        return QString();
    // ExtraSamples names the last samples of a pixel, in order.
    const int firstExtra = samples - int(page.extraSamples);
    std::vector<int> notAlpha;
    for (int s = shown; s < samples; ++s) {
        const int k = s - firstExtra;
        const bool alpha = k >= 0 && std::size_t(k) < page.alphaSamples.size() && page.alphaSamples[std::size_t(k)];
        if (!alpha)
            notAlpha.push_back(s + 1);
    }
    if (notAlpha.empty())
        return QString();
    QString which;
    const int n = int(notAlpha.size());
    if (n == 1)
        which = QStringLiteral("sample %1").arg(notAlpha.front());
    else if (notAlpha.back() - notAlpha.front() + 1 == n)
        which = n == 2 ? QStringLiteral("samples %1 and %2").arg(notAlpha.front()).arg(notAlpha.back())
                       : QStringLiteral("samples %1 to %2").arg(notAlpha.front()).arg(notAlpha.back());
    else
        which = QStringLiteral("%1 samples from %2 to %3").arg(n).arg(notAlpha.front()).arg(notAlpha.back());
    const QString shownText = rgb ? QStringLiteral("the first three (red, green and blue) weighted to grey")
                              : shown == 2 ? QStringLiteral("the first two as the real and imaginary parts")
                                           : QStringLiteral("the first as grey");
    return QStringLiteral("each pixel holds %1 samples: Quarvex shows %2 and leaves out %3, which the file does not "
                          "call alpha")
        .arg(samples)
        .arg(shownText, which);
}

} // namespace

bool readTiffDirectory(BoundedReader& file, TiffInfo& info)
{
    const bool swap = info.swapped;
    std::uint16_t count = 0;
    // A refusal says why once; the page loop adds nothing to it.
    auto refuse = [&info](const QString& text) {
        info.problem = text;
        return false;
    };
    info.problem.clear();
    info.directoryRead = false;
    if (!file.seek(info.directoryOffset) || !file.readValue(count, swap))
        return refuse(QStringLiteral("Error reading number of entries: the directory at byte %1 lies outside the "
                                     "file")
                          .arg(info.directoryOffset));
    const unsigned char* entries = file.take(qint64(count) * 12);
    if (!entries)
        return refuse(QStringLiteral("Error reading entries: the file ends inside the directory of %1 entries")
                          .arg(count));
    std::uint32_t next = 0;
    if (!file.readValue(next, swap))
        return refuse(QStringLiteral("Error reading next IFD: the file ends after the directory's entries"));
    info.directoryRead = true;

    // Tags with a default in TIFF start from it in every directory; the
    // strips belong to their directory alone.
    info.samplesPerPixel = 1;
    info.samplesPerPixelGiven = false;
    info.sampleFormat = 1;
    info.compression = 1;
    info.bitsPerSample = 1;
    info.rowsPerStrip = 0xFFFFFFFFu;
    info.resolutionUnit = 2;
    info.stripCount = 0;
    info.stripOffsets.clear();
    info.stripByteCounts.clear();
    info.strips = nullptr;
    info.stripBytes = 0;
    info.stripBuffer.clear();
    info.colorMap.clear();
    info.planarConfig = 1;
    info.tiled = false;
    info.extraSamples = 0;
    info.alphaSamples.clear();

    // Whatever its page holds, the next directory is known from here on.
    const auto refusePage = [&](const QString& text) {
        info.directoryOffset = next;
        return refuse(text);
    };
    for (int i = 0; i < count; ++i)
        if (!readTiffTag(file, info, entries + 12 * i))
            return refusePage(QStringLiteral("the values of its tag %1 lie outside the file")
                                  .arg(load16(entries + 12 * i, swap)));

    switch (info.photometric) {
    case 4: return refusePage(QStringLiteral("Quarvex does not support Transparency Mask Tiff Files"));
    case 5: return refusePage(QStringLiteral("Quarvex does not support CMYK Tiff Files"));
    case 6: return refusePage(QStringLiteral("Quarvex does not support YCbCr Tiff Files"));
    case 8: return refusePage(QStringLiteral("Quarvex does not support CIELab Tiff Files"));
    default: break;
    }
    if (info.compression != 1)
        return refusePage(QStringLiteral("Quarvex does not support compressed Tiff Files (this one is compressed with "
                                     "%1)")
                          .arg(compressionText(info.compression)));
    if (info.tiled)
        return refusePage(QStringLiteral("Quarvex does not support tiled Tiff Files"));
    if (info.width < 1 || info.width > kMaxImageSide || info.height < 1 || info.height > kMaxImageSide)
        return refusePage(QStringLiteral("its page is %1 x %2 pixels; Quarvex reads sides of 1 to %3 pixels")
                          .arg(info.width)
                          .arg(info.height)
                          .arg(kMaxImageSide));
    // Every pixel takes at least one bit of the file: a page can never
    // promise more pixels than its strips hold bits.
    if (info.bitsPerSample < 1 || info.samplesPerPixel < 1)
        return refusePage(QStringLiteral("its page gives %1 bits in %2 samples per pixel")
                          .arg(info.bitsPerSample)
                          .arg(info.samplesPerPixel));
    // A sample layout the reader has no conversion for would give a page of
    // zeros: it is refused with what it is.
    const bool bilevel = info.bitsPerSample == 1 && info.samplesPerPixel == 1 && info.photometric != 2;
    if (!bilevel && consumedBytesPerPixel(info) == 0)
        return refusePage(unreadLayoutText(info));

    if (info.photometric == 3 && info.colorMapEntries >= 1) {
        const qint64 values = 3 * qint64(info.colorMapEntries);
        const unsigned char* map = file.at(info.colorMapOffset, 2 * values);
        if (!map)
            return refusePage(QStringLiteral("its colour map lies outside the file"));
        info.colorMap.resize(static_cast<std::size_t>(values));
        for (qint64 i = 0; i < values; ++i)
            info.colorMap[static_cast<std::size_t>(i)] = load16(map + 2 * i, swap);
    }

    // Every strip must lie in the file, and together they must hold what
    // the pixels need.
    if (info.stripOffsets.empty() || info.stripOffsets.size() != info.stripByteCounts.size())
        return refusePage(QStringLiteral("its page gives %1 strip offsets and %2 strip lengths")
                          .arg(info.stripOffsets.size())
                          .arg(info.stripByteCounts.size()));
    qint64 total = 0;
    for (std::size_t i = 0; i < info.stripOffsets.size(); ++i) {
        if (!file.contains(info.stripOffsets[i], info.stripByteCounts[i]))
            return refusePage(outsideTheFile(QStringLiteral("its strip %1").arg(i + 1), info.stripOffsets[i],
                                         info.stripByteCounts[i], file.size()));
        total += info.stripByteCounts[i];
    }
    if (total < info.pixelBytesNeeded())
        return refusePage(QStringLiteral("its strips hold %1 bytes where its %2 x %3 pixels need %4")
                          .arg(total)
                          .arg(info.width)
                          .arg(info.height)
                          .arg(info.pixelBytesNeeded()));
    info.stripBytes = total;
    info.directoryOffset = next;
    return true;
}

void gatherTiffStrips(const BoundedReader& file, TiffInfo& info)
{
    const std::size_t n = info.stripOffsets.size();
    bool contiguous = n > 0;
    for (std::size_t i = 1; i < n && contiguous; ++i)
        contiguous = qint64(info.stripOffsets[i]) == qint64(info.stripOffsets[i - 1]) + info.stripByteCounts[i - 1];
    if (contiguous) {
        info.strips = file.at(info.stripOffsets[0], info.stripBytes);
        if (info.strips)
            return;
    }
    info.stripBuffer.resize(static_cast<std::size_t>(info.stripBytes));
    qint64 at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* strip = file.at(info.stripOffsets[i], info.stripByteCounts[i]);
        if (strip && info.stripByteCounts[i] > 0)
            std::memcpy(info.stripBuffer.data() + at, strip, info.stripByteCounts[i]);
        at += info.stripByteCounts[i];
    }
    info.strips = info.stripBuffer.data();
}

void TImage::loadTiffPixels(TiffInfo& info)
{
    info.readPixels(store->data);
    if (info.cancelled)
        return;
    store->resetStatistics();
    computeStatistics();
    if (!info.colorMap.empty()) {
        // Palette-index pixels are shown as their indexes in grey.
        clearPalette();
        info.colorMap.clear();
    }
}

int injectTiffPageLimit(int pages)
{
    const int previous = gTiffPageLimit;
    gTiffPageLimit = pages > 0 ? pages : kMaxTiffPages;
    return previous;
}

bool readTiffFile(const QString& path, TImage*& result)
{
    BoundedReader file;
    if (!file.open(path)) {
        showUnableToOpenFile(path, file.errorText());
        return false;
    }
    TiffInfo info;
    std::uint16_t order = 0;
    if (!file.readValue(order) ||
        (order != kLittleEndianWord && order != kBigEndianWord) ||
        !file.readValue(info.version) || !file.readValue(info.directoryOffset)) {
        showRefusedFile(path, file.size() == 0 ? emptyFileText()
                              : file.size() < 8 ? QStringLiteral("Error Reading Tiff Header: the file is %1 bytes long, "
                                                               "shorter than a TIFF header")
                                                    .arg(file.size())
                                              : QStringLiteral("Error Reading Tiff Header: it does not begin with "
                                                               "II or MM"));
        return false;
    }
    info.byteOrder = order;
    info.swapped = order != (hostIsLittleEndian() ? kLittleEndianWord : kBigEndianWord);
    if (info.swapped) {
        info.version = __builtin_bswap16(info.version);
        info.directoryOffset = __builtin_bswap32(info.directoryOffset);
    }
    if (info.version == 43) { // 64-bit offsets throughout
        showRefusedFile(path, QStringLiteral("it is a BigTIFF file, which Quarvex does not read"));
        return false;
    }

    // Every directory is read and checked first; only the page the user
    // keeps is converted. A page that cannot be read (a compressed preview
    // beside the data, a tiled page) leaves the others to be read; a chain
    // of directories that breaks ends the pages there.
    std::vector<PageRecord> pages;
    std::vector<int> numbers; // each readable page's number in the file, from 1
    RefusedPages refused;     // each unreadable page's number and reason
    QString lastProblem;
    std::set<std::uint32_t> seen;
    bool looped = false;
    int walked = 0;
    while (info.directoryOffset != 0 && walked < gTiffPageLimit &&
           !(looped = !seen.insert(info.directoryOffset).second)) {
        ++walked;
        const std::uint32_t at = info.directoryOffset;
        if (!readTiffDirectory(file, info)) {
            lastProblem = info.problem.isEmpty() ? QStringLiteral("Error Reading Tiff Directory") : info.problem;
            refused.add(walked, lastProblem);
            info.colorMap.clear();
            if (info.directoryRead)
                continue;
            info.directoryOffset = 0; // the chain is broken here
            break;
        }
        // Only the chosen page's strips are kept, read again below: a page's
        // arrays can be as long as the file, and every page of a chain can
        // name the same ones.
        pages.push_back(PageRecord::of(info, at));
        numbers.push_back(walked);
        info.colorMap.clear();
    }
    if (pages.empty()) {
        if (walked == 0)
            showRefusedFile(path, QStringLiteral("its header points at no image directory"));
        else if (refused.size() == 1)
            showRefusedFile(path, lastProblem);
        else
            showRefusedFile(path, QStringLiteral("Quarvex can read none of its %1 pages: %2")
                                      .arg(walked)
                                      .arg(refused.text(kReasonsInAMessage)));
        return false;
    }
    const bool cut = !looped && info.directoryOffset != 0; // more pages than are read

    // The pages are offered by their numbers in the file; the question
    // names those that cannot be read, and a page chosen among them is
    // refused with its reason and asked again. Cancel opens nothing.
    std::size_t kept = 0;
    if (walked > 1 && pages.size() > 1) {
        const QString question = pageQuestionText(walked, cut, refused);
        int offered = numbers.front();
        for (;;) {
            const std::optional<int> chosen = askForIntegerOrNothing(question, offered, 1, walked);
            if (!chosen)
                return false;
            const auto found = std::lower_bound(numbers.begin(), numbers.end(), *chosen);
            if (found != numbers.end() && *found == *chosen) {
                kept = std::size_t(found - numbers.begin());
                break;
            }
            showMessage(QStringLiteral("Quarvex cannot read page %1 of %2: %3. Choose another page.")
                            .arg(*chosen)
                            .arg(QFileInfo(path).fileName(), refused.reasonOf(*chosen)));
            offered = *chosen;
        }
    }
    // The file may have been shortened while the question was open.
    file.refresh();
    const int chosen = numbers[kept];
    TiffInfo page = std::move(info);
    pages[kept].restore(page);
    // Its strips and colour map again, as the walk read them.
    if (!readTiffDirectory(file, page)) {
        showRefusedFile(path, page.problem);
        return false;
    }
    const qint64 pixels = qint64(page.width) * qint64(page.height);
    const qint64 storeBytes = pixels * qint64(sizeof(float)) * (page.isComplexPage() ? 2 : 1);
    if (const QString problem = memoryProblem(imagePixelsText(int(page.width), int(page.height)), storeBytes);
        !problem.isEmpty()) {
        showRefusedFile(path, problem);
        return false;
    }
    // Said once, of the page that opens.
    if (page.photometric == 2)
        showMessage("RGB Tiff File will be converted to Grayscale");
    try {
        WaitCursor wait;
        gatherTiffStrips(file, page);
        auto image = std::make_unique<TImage>(int(page.width), int(page.height), nullptr, 90.0f,
                                              page.isComplexPage() ? kPixelComplexFloat : kPixelFloat);
        if (!image->store || !image->store->data)
            throw std::bad_alloc();
        TaskProgress progress(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()), page.height);
        page.progress = &progress;
        image->loadTiffPixels(page);
        if (page.cancelled)
            return false;
        if (file.shrunk()) {
            showRefusedFile(path, file.shrunkText());
            return false;
        }
        // Which writer, if any, gives this file back (one page only).
        image->fileType = walked == 1 ? tiffFileTypeOf(page) : kImageFileNone;
        const QByteArray info = imageInfoName(path, int(page.width), int(page.height));
        image->setName(info.constData());
        result = image.release();
        // A stack opens one page: the log says how many stayed in the file,
        // and where the walk stopped short of the end of the chain of pages,
        // why, so that the count is not taken for the file's own.
        const QString name = QFileInfo(path).fileName();
        if (looped && walked == 1)
            logString(QStringLiteral("%1: its page 1 points back to itself as the next page.\n").arg(name));
        if (walked > 1) {
            const int left = walked - 1;
            const QString held =
                cut ? QStringLiteral("%1 holds more than %2 pages, more than Quarvex reads: it read the first %2,")
                          .arg(name)
                          .arg(walked)
                : looped ? QStringLiteral("%1: its page %2 points back to an earlier page, so it holds %2 pages: Quarvex")
                               .arg(name)
                               .arg(walked)
                         : QStringLiteral("%1 holds %2 pages: Quarvex").arg(name).arg(walked);
            QString line = QStringLiteral("%1 opened page %2 (%3 x %4 pixels) and left out %5 %6")
                               .arg(held)
                               .arg(chosen)
                               .arg(page.width)
                               .arg(page.height)
                               .arg(left)
                               .arg(left == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
            if (!refused.empty())
                line += QStringLiteral("; it cannot read %1").arg(refused.text(kReasonsInTheLog));
            logString(line + QStringLiteral(".\n"));
        }
        if (const QString samples = samplesLeftOutText(page); !samples.isEmpty())
            logString(QStringLiteral("%1: %2.\n").arg(name, samples));
        return true;
    } catch (const std::bad_alloc&) {
        showRefusedFile(path, readerMemoryText(QStringLiteral("its page %1 of %2 x %3 pixels")
                                                   .arg(chosen)
                                                   .arg(page.width)
                                                   .arg(page.height),
                                               storeBytes));
        return false;
    }
}

namespace {

// The ImageDescription (tag 270, ASCII) of the directory at offset; empty
// when it has none or it does not lie in the file.
QByteArray tiffDescriptionAt(const BoundedReader& file, std::uint32_t offset, bool swapped)
{
    const auto word = [&](const unsigned char* p) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return swapped ? __builtin_bswap16(v) : v;
    };
    const auto dword = [&](const unsigned char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return swapped ? __builtin_bswap32(v) : v;
    };
    const unsigned char* head = file.at(offset, 2);
    if (!head)
        return {};
    const int count = word(head);
    const unsigned char* entries = file.at(qint64(offset) + 2, qint64(count) * 12);
    if (!entries)
        return {};
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = entries + i * 12;
        if (word(entry) != 270 || word(entry + 2) != 2)
            continue;
        const std::uint32_t length = dword(entry + 4);
        const unsigned char* text = length <= 4 ? entry + 8 : file.at(dword(entry + 8), length);
        if (!text)
            return {};
        QByteArray bytes(reinterpret_cast<const char*>(text), qsizetype(length));
        while (bytes.endsWith('\0'))
            bytes.chop(1);
        return bytes;
    }
    return {};
}

} // namespace

TiffFileSummary summarizeTiffFile(const QString& path)
{
    TiffFileSummary summary;
    BoundedReader file;
    if (!file.open(path))
        return summary;
    TiffInfo info;
    std::uint16_t order = 0;
    if (!file.readValue(order) || (order != kLittleEndianWord && order != kBigEndianWord) ||
        !file.readValue(info.version) || !file.readValue(info.directoryOffset))
        return summary;
    info.byteOrder = order;
    info.swapped = order != (hostIsLittleEndian() ? kLittleEndianWord : kBigEndianWord);
    if (info.swapped) {
        info.version = __builtin_bswap16(info.version);
        info.directoryOffset = __builtin_bswap32(info.directoryOffset);
    }
    if (info.version == 43)
        return summary;
    summary.ok = true;
    // The pages as the reader walks them: a chain that breaks or loops ends
    // them, and a page whose directory was read whole but cannot be
    // converted counts as one the reader cannot read.
    std::set<std::uint32_t> seen;
    while (info.directoryOffset != 0 && summary.pages < gTiffPageLimit && seen.insert(info.directoryOffset).second) {
        const std::uint32_t at = info.directoryOffset;
        if (summary.pages == 0) {
            const QByteArray description = tiffDescriptionAt(file, at, info.swapped).trimmed();
            summary.description = !description.isEmpty();
            summary.omeXml = description.contains("<OME");
        }
        ++summary.pages;
        const bool read = readTiffDirectory(file, info);
        info.colorMap.clear();
        if (read)
            continue;
        ++summary.unreadable;
        if (!info.directoryRead)
            break;
    }
    return summary;
}
