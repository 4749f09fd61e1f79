#pragma once

// Writes SER series files for the tests and the benchmark: the header, one
// dimension record, optional padding, the data and tag offset arrays (where
// the header's OffsetArrayOffset says) (32-bit offsets for
// version 0x0210, 64-bit from 0x0220 on), the elements and their time tags.
// Little-endian (a little-endian host is assumed).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ser {

struct Element {
    // Images: calibrations of x and y; spectra use x only.
    double offsetX = 0.0, deltaX = 1.0;
    std::int32_t elementX = 0;
    double offsetY = 0.0, deltaY = 1.0;
    std::int32_t elementY = 0;
    std::int16_t dataType = 2;       // 1 uint8 ... 8 float64, 9/10 complex
    std::int32_t sizeX = 0, sizeY = 1; // sizeY is not written for spectra
    QByteArray values;
};

struct Series {
    std::uint16_t version = 0x0210;
    bool spectra = false;               // DataTypeID 0x4120, else images 0x4122
    std::uint32_t tagType = 0x4152;
    std::int32_t validOverride = -1;    // ValidNumberElements when >= 0
    std::int32_t totalOverride = -1;    // TotalNumberElements when >= 0
    int tablePadding = 0;               // bytes between the dimension records and the offset arrays
    std::vector<Element> elements;
};

class Bytes
{
public:
    QByteArray data;
    template <typename T>
    void put(T v)
    {
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    template <typename T>
    void putAt(qsizetype at, T v)
    {
        std::memcpy(data.data() + at, &v, sizeof v);
    }
};

inline QByteArray write(const Series& s)
{
    const bool wide = s.version >= 0x0220;
    const auto n = std::int32_t(s.elements.size());
    Bytes b;
    b.put<std::uint16_t>(0x4949);
    b.put<std::uint16_t>(0x0197);
    b.put<std::uint16_t>(s.version);
    b.put<std::uint32_t>(s.spectra ? 0x4120 : 0x4122);
    b.put<std::uint32_t>(s.tagType);
    b.put<std::int32_t>(s.totalOverride >= 0 ? s.totalOverride : n);
    b.put<std::int32_t>(s.validOverride >= 0 ? s.validOverride : n);
    const qsizetype offsetArrayField = b.data.size();
    if (wide)
        b.put<std::int64_t>(0);
    else
        b.put<std::int32_t>(0);
    b.put<std::int32_t>(1); // one dimension record
    b.put<std::int32_t>(n);
    b.put<double>(0.0);
    b.put<double>(1.0);
    b.put<std::int32_t>(0);
    const std::string description = "Number", units = "";
    b.put<std::int32_t>(std::int32_t(description.size()));
    b.data.append(description.data(), qsizetype(description.size()));
    b.put<std::int32_t>(std::int32_t(units.size()));
    b.data.append(QByteArray(s.tablePadding, char(0xEE)));

    const qsizetype arrays = b.data.size();
    if (wide)
        b.putAt<std::int64_t>(offsetArrayField, arrays);
    else
        b.putAt<std::int32_t>(offsetArrayField, std::int32_t(arrays));
    const int offsetBytes = wide ? 8 : 4;
    b.data.append(QByteArray(2 * n * offsetBytes, '\0'));
    auto setOffset = [&](int array, int i, qsizetype value) {
        const qsizetype at = arrays + (qsizetype(array) * n + i) * offsetBytes;
        if (wide)
            b.putAt<std::int64_t>(at, value);
        else
            b.putAt<std::int32_t>(at, std::int32_t(value));
    };
    // Each element is followed by its time tag, as in files from acquisition
    // software (the tag's two bytes after TagTypeID are padding).
    for (int i = 0; i < n; ++i) {
        const Element& e = s.elements[std::size_t(i)];
        setOffset(0, i, b.data.size());
        b.put<double>(e.offsetX);
        b.put<double>(e.deltaX);
        b.put<std::int32_t>(e.elementX);
        if (!s.spectra) {
            b.put<double>(e.offsetY);
            b.put<double>(e.deltaY);
            b.put<std::int32_t>(e.elementY);
        }
        b.put<std::int16_t>(e.dataType);
        b.put<std::int32_t>(e.sizeX);
        if (!s.spectra)
            b.put<std::int32_t>(e.sizeY);
        b.data.append(e.values);
        setOffset(1, i, b.data.size());
        b.put<std::uint16_t>(std::uint16_t(s.tagType));
        b.put<std::uint16_t>(0);
        b.put<std::uint32_t>(std::uint32_t(1000 + i));
        if (s.tagType == 0x4142) {
            b.put<double>(0.5 * i);
            b.put<double>(-0.5 * i);
        }
    }
    return b.data;
}

inline bool save(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace ser
