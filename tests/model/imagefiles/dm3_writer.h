#pragma once

// Writes DM3 files for the tests and the benchmark, in the tree shape of
// files from acquisition software: a root group holding an ImageList of
// unnamed image groups, each with an ImageData group (Calibrations with
// Brightness and one Dimension group per axis, the Data array, DataType,
// Dimensions, PixelDepth) and a few further tags. Structure numbers are
// big-endian, values little-endian (a little-endian host is assumed).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dm3 {

struct Image {
    std::int32_t dataType = 1;         // the DM data type (1 int16, 2 float32, 7 int32, 23 RGBA, ...)
    std::uint32_t elementType = 2;     // encoded type of the Data array's elements
    std::vector<std::int32_t> dims;    // Dimensions.1 .. 3
    QByteArray data;                   // the pixel bytes as stored
    float scale = 1.0f;                // Dimension.1.Scale
    float origin = 0.0f;               // Dimension.1.Origin
    std::string units;                 // Latin-1 (0xC5 angstrom, 0xB5 micro), written as 16-bit characters
    // Per axis, where given (else scale and units serve every axis).
    std::vector<float> scales;
    std::vector<std::string> unitList;
};

struct Options {
    bool macTag = false;         // a tag named "Mac", so "Mac%%%%" occurs
    std::uint32_t version = 3;
    std::uint32_t byteOrder = 1;
    // A root group "DocumentTags" of that many text tags after the images,
    // as the kilobytes of session and display tags of acquired files.
    int documentTags = 0;
};

class Writer
{
public:
    QByteArray bytes;

    void u8(unsigned v) { bytes.append(char(v)); }
    void be16(unsigned v) { u8(v >> 8); u8(v); }
    void be32(std::uint32_t v) { be16(v >> 16); be16(v & 0xFFFF); }
    template <typename T>
    void le(T v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void group(const std::string& name, std::uint32_t tags)
    {
        u8(20);
        be16(std::uint16_t(name.size()));
        bytes.append(name.data(), qsizetype(name.size()));
        u8(1);
        u8(0);
        be32(tags);
    }
    void dataHead(const std::string& name, std::uint32_t infoCount)
    {
        u8(21);
        be16(std::uint16_t(name.size()));
        bytes.append(name.data(), qsizetype(name.size()));
        bytes.append("%%%%");
        be32(infoCount);
    }
    void int32Tag(const std::string& name, std::int32_t v)
    {
        dataHead(name, 1);
        be32(3);
        le(v);
    }
    void floatTag(const std::string& name, float v)
    {
        dataHead(name, 1);
        be32(6);
        le(v);
    }
    void boolTag(const std::string& name, bool v)
    {
        dataHead(name, 1);
        be32(8);
        u8(v ? 1 : 0);
    }
    // An array of 16-bit characters.
    void textTag(const std::string& name, const std::string& latin1)
    {
        dataHead(name, 3);
        be32(20);
        be32(4);
        be32(std::uint32_t(latin1.size()));
        for (unsigned char c : latin1)
            le(std::uint16_t(c));
    }
    // A struct of two int32 fields.
    void intPairTag(const std::string& name, std::int32_t a, std::int32_t b)
    {
        dataHead(name, 7);
        for (std::uint32_t word : {15u, 0u, 2u, 0u, 3u, 0u, 3u})
            be32(word);
        le(a);
        le(b);
    }
    void arrayTag(const std::string& name, std::uint32_t elementType, std::uint32_t count, const QByteArray& data)
    {
        dataHead(name, 3);
        be32(20);
        be32(elementType);
        be32(count);
        bytes.append(data);
    }
};

inline int elementBytes(std::uint32_t type)
{
    switch (type) {
    case 2: case 4: return 2;
    case 3: case 5: case 6: return 4;
    case 7: return 8;
    default: return 1;
    }
}

inline void calibration(Writer& w, float origin, float scale, const std::string& units)
{
    w.floatTag("Origin", origin);
    w.floatTag("Scale", scale);
    w.textTag("Units", units);
}

inline QByteArray write(const std::vector<Image>& images, const Options& options = {})
{
    Writer w;
    w.be32(options.version);
    w.be32(0); // root length, patched below
    w.be32(options.byteOrder);
    // Root group: sorted, open, tag count.
    w.u8(1);
    w.u8(0);
    w.be32((options.macTag ? 3 : 2) + (options.documentTags > 0 ? 1 : 0));
    w.group("DocumentObjectList", 0);
    w.group("ImageList", std::uint32_t(images.size()));
    for (const Image& image : images) {
        w.group("", 3);
        w.group("ImageData", 5);
        {
            w.group("Calibrations", 3);
            w.group("Brightness", 3);
            calibration(w, 0.0f, 1.0f, "Counts");
            w.group("Dimension", std::uint32_t(image.dims.size()));
            for (std::size_t i = 0; i < image.dims.size(); ++i) {
                w.group("", 3);
                const float scale = i < image.scales.size() ? image.scales[i] : image.scale;
                const std::string& units = i < image.unitList.size() ? image.unitList[i] : image.units;
                calibration(w, i == 0 ? image.origin : 0.0f, scale, units);
            }
            w.boolTag("DisplayCalibratedUnits", true);
        }
        const std::uint32_t count = std::uint32_t(image.data.size() / elementBytes(image.elementType));
        w.arrayTag("Data", image.elementType, count, image.data);
        w.int32Tag("DataType", image.dataType);
        w.group("Dimensions", std::uint32_t(image.dims.size()));
        for (std::int32_t d : image.dims)
            w.int32Tag("", d);
        w.int32Tag("PixelDepth", elementBytes(image.elementType));
        w.group("ImageTags", 2);
        w.group("Acquisition", 2);
        w.intPairTag("Active Size (pixels)", image.dims.at(0), image.dims.size() > 1 ? image.dims[1] : 1);
        w.int32Tag("Binning", 1);
        w.textTag("Title", "fixture");
        w.textTag("Name", "image");
    }
    if (options.documentTags > 0) {
        w.group("DocumentTags", std::uint32_t(options.documentTags));
        for (int i = 0; i < options.documentTags; ++i)
            w.textTag("Session note " + std::to_string(i), "acquired at 200 kV, spot " + std::to_string(i % 9));
    }
    if (options.macTag)
        w.int32Tag("Mac", 1);
    w.bytes.append(QByteArray(8, '\0'));
    const std::uint32_t rootLength = std::uint32_t(w.bytes.size() - 16);
    for (int i = 0; i < 4; ++i)
        w.bytes[4 + i] = char(rootLength >> (24 - 8 * i));
    return w.bytes;
}

inline bool save(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Pixel bytes of n values of a plain type, value i = f(i).
template <typename T, typename F>
QByteArray values(std::size_t n, F f)
{
    QByteArray out(qsizetype(n * sizeof(T)), Qt::Uninitialized);
    for (std::size_t i = 0; i < n; ++i) {
        const T v = static_cast<T>(f(i));
        std::memcpy(out.data() + i * sizeof(T), &v, sizeof(T));
    }
    return out;
}

} // namespace dm3
