/*
 * Encodes a picture as a one-frame GIF in memory and writes picture files in the format given by
 * the path's suffix. The picture is converted to RGB32 and its distinct colours are counted; up to
 * 256 are kept exactly, more are reduced by median cut. The resulting 8-bit picture goes line by
 * line through giflib into a byte array. The functions share no state, and a file is written just
 * after its encoding has succeeded. Failure shows as an empty array, or as false with an optional
 * reason.
 */
#include "model/movie/gif_writer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <array>
#include <gif_lib.h>
#include <unordered_map>
#include <vector>

#include "core/user_files.h"

namespace {

struct ColourCount {
    QRgb rgb;
    quint32 count;
};

int channel(QRgb rgb, int axis)
{
    return axis == 0 ? qRed(rgb) : axis == 1 ? qGreen(rgb) : qBlue(rgb);
}

// A run of the colour list, the pixels it holds and its widest channel.
struct Box {
    size_t begin, end;
    quint64 pixels = 0;
    int axis = 0;
    int extent = 0;
};

Box measure(const std::vector<ColourCount>& colours, size_t begin, size_t end)
{
    Box box{begin, end};
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        box.pixels += colours[i].count;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], channel(colours[i].rgb, a));
            high[a] = std::max(high[a], channel(colours[i].rgb, a));
        }
    }
    // On a tie the earlier channel wins, in the order red, green, blue. The extent stays 0 for a
    // single colour.
    for (int a = 0; a < 3; ++a)
        if (high[a] - low[a] > box.extent) {
            box.extent = high[a] - low[a];
            box.axis = a;
        }
    return box;
}

// The distinct colours of an RGB32 picture with their pixel counts.
std::vector<ColourCount> countColours(const QImage& rgb)
{
    std::unordered_map<QRgb, quint32> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // Forcing the top byte to 0xff gives one key per visible colour; indexedPicture builds its
        // lookup key the same way.
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    std::vector<ColourCount> colours;
    colours.reserve(counts.size());
    for (const auto& [colour, count] : counts)
        colours.push_back({colour, count});
    // A fixed order: the same picture always gives the same file.
    std::sort(colours.begin(), colours.end(), [](const ColourCount& a, const ColourCount& b) { return a.rgb < b.rgb; });
    return colours;
}

// Median cut: the box with the most pixels times its widest channel is cut
// at its pixel median along that channel, until there are 256 boxes or no
// box holds two colours. Each box gives its pixel-weighted mean colour; the
// colour of every list entry is mapped to its box.
QList<QRgb> medianCut(std::vector<ColourCount>& colours, std::unordered_map<QRgb, uchar>* indexOf)
{
    std::vector<Box> boxes{measure(colours, 0, colours.size())};
    while (boxes.size() < 256) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.pixels * static_cast<quint64>(a.extent) < b.pixels * static_cast<quint64>(b.extent);
        });
        // The box with the largest product has extent 0 just when that product is 0, so no other
        // box can be cut either.
        if (widest->extent == 0)
            break;
        const Box box = *widest;
        std::sort(colours.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  colours.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [axis = box.axis](const ColourCount& a, const ColourCount& b) {
                      return channel(a.rgb, axis) < channel(b.rgb, axis);
                  });
        // The cut stays between begin + 1 and end - 1, so both parts hold at least one colour.
        // With counts 2, 2, 3, 3 the half is 5: 2 + 2 fits, adding 3 does not, and the cut falls
        // after the second colour.
        size_t cut = box.begin + 1;
        quint64 below = colours[box.begin].count;
        while (cut + 1 < box.end && below + colours[cut].count <= box.pixels / 2)
            below += colours[cut++].count;
        *widest = measure(colours, box.begin, cut);
        boxes.push_back(measure(colours, cut, box.end));
    }
    QList<QRgb> table;
    for (const Box& box : boxes) {
        quint64 sum[3] = {0, 0, 0};
        // table.size() is read before the mean is appended, so it is the index this box is about
        // to get, 255 at most.
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int a = 0; a < 3; ++a)
                sum[a] += static_cast<quint64>(channel(colours[i].rgb, a)) * colours[i].count;
            (*indexOf)[colours[i].rgb] = static_cast<uchar>(table.size());
        }
        // Adding n / 2 rounds to the nearest value: three pixels of 10 and one of 20 sum to 50,
        // and (50 + 2) / 4 gives 13.
        const quint64 n = std::max<quint64>(box.pixels, 1);
        table.push_back(qRgb(static_cast<int>((sum[0] + n / 2) / n), static_cast<int>((sum[1] + n / 2) / n),
                             static_cast<int>((sum[2] + n / 2) / n)));
    }
    return table;
}

// The 8-bit picture and its table.
QImage indexedPicture(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<ColourCount> colours = countColours(rgb);
    std::unordered_map<QRgb, uchar> indexOf;
    QList<QRgb> table;
    if (colours.size() <= 256) {
        for (const ColourCount& c : colours) {
            indexOf[c.rgb] = static_cast<uchar>(table.size());
            table.push_back(c.rgb);
        }
    } else {
        table = medianCut(colours, &indexOf);
    }
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* to = indexed.scanLine(y);
        // at() would throw for an unknown colour, but both branches above enter every counted
        // colour in indexOf.
        for (int x = 0; x < rgb.width(); ++x)
            to[x] = indexOf.at(from[x] | 0xff000000u);
    }
    return indexed;
}

// giflib writes through this function into the byte array.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int length)
{
    // UserData is the array handed to EGifOpen. Returning the full length tells giflib that the
    // write succeeded.
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

QString unableToEncode()
{
    return QStringLiteral("The picture cannot be encoded");
}

} // namespace

QList<QRgb> gifColorTable(const QImage& picture)
{
    return picture.isNull() ? QList<QRgb>() : indexedPicture(picture).colorTable();
}

QByteArray gifBytes(const QImage& picture)
{
    // GIF stores width and height in 16 bits.
    if (picture.isNull() || picture.width() > 65535 || picture.height() > 65535)
        return {};
    const QImage indexed = indexedPicture(picture);
    // giflib wants a power of two entries.
    const QList<QRgb> table = indexed.colorTable();
    // Five colours give 8 entries, the last three black; a single colour still gets 2.
    int entries = 2;
    while (entries < table.size())
        entries *= 2;
    std::vector<GifColorType> colours(static_cast<size_t>(entries), GifColorType{0, 0, 0});
    for (int i = 0; i < table.size(); ++i)
        colours[static_cast<size_t>(i)] = GifColorType{static_cast<GifByteType>(qRed(table[i])),
                                                       static_cast<GifByteType>(qGreen(table[i])),
                                                       static_cast<GifByteType>(qBlue(table[i]))};
    ColorMapObject* map = GifMakeMapObject(entries, colours.data());
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendBytes, &error);
    if (!gif || !map) {
        GifFreeMapObject(map);
        if (gif)
            EGifCloseFile(gif, &error);
        return {};
    }
    // The null map in the image descriptor makes the frame use the global table set with the
    // screen.
    bool ok = EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < indexed.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
    // EGifPutScreenDesc made its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    // The close call stands first in the condition so that it runs even after a failure. It also
    // writes the end of the GIF, so bytes is complete just after it.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? bytes : QByteArray();
}

bool writeGifImage(const QImage& picture, const QString& path, QString* reason)
{
    const QByteArray bytes = gifBytes(picture);
    if (bytes.isEmpty()) {
        if (reason)
            *reason = unableToEncode();
        return false;
    }
    return writeUserFile(path, bytes, reason);
}

bool writePictureFile(const QImage& picture, const QString& path, QString* reason)
{
    // Lower case makes .GIF and .gif alike. GIF takes its own path because Qt's GIF plugin reads
    // but does not write.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "gif")
        return writeGifImage(picture, path, reason);
    // Encoded in memory first: a file is replaced only by a whole picture.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture)) {
        if (reason)
            *reason = writer.error() == QImageWriter::UnsupportedFormatError ? writer.errorString() : unableToEncode();
        return false;
    }
    return writeUserFile(path, bytes, reason);
}
