#pragma once

// Shared by the image-file reader tests: paths of the committed fixtures,
// the expected-value tables written by tools/image_references.py, and the
// checks of an image's floats against a table line.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "model/image/image.h"
#include "model/imagefiles/open_image_file.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"

inline QString dataPath(const QString& name)
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/data/") + name;
}

// The lines of an expected-values file, split at blanks, comments left out.
inline std::vector<QStringList> expectedLines(const QString& file)
{
    QFile in(dataPath(file));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text)) << file.toStdString();
    std::vector<QStringList> out;
    QTextStream text(&in);
    while (!text.atEnd()) {
        const QString line = text.readLine();
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            out.push_back(line.split(' ', Qt::SkipEmptyParts));
    }
    return out;
}

// The rest of a line from a field on, joined by blanks (message texts).
inline QString restOf(const QStringList& fields, int from)
{
    return fields.mid(from).join(' ');
}

// Count, sum, first and last of the image's floats against the table.
inline void expectFloats(const TImage& image, long count, double sum, double first, double last)
{
    const TArray2D& s = *image.store;
    ASSERT_EQ(long(s.floatCount()), count);
    double total = 0;
    for (long i = 0; i < count; ++i)
        total += s.data[i];
    EXPECT_NEAR(total, sum, 1e-6 * std::max(1.0, std::abs(sum)));
    EXPECT_FLOAT_EQ(s.data[0], float(first));
    EXPECT_FLOAT_EQ(s.data[count - 1], float(last));
}

// Deletes what a reader returned: a stack's member or a volume's section
// image with its stack or volume.
inline void releaseReadImage(TImage* image)
{
    releaseOpenedImage(image);
}

// A damaged copy: bytes flipped, words set to extreme values, or the file
// cut short.
inline QByteArray mutate(QByteArray bytes, std::mt19937& random)
{
    if (bytes.isEmpty())
        return bytes;
    auto pick = [&random](qsizetype n) { return qsizetype(random() % std::uint32_t(n)); };
    switch (random() % 4) {
    case 0: // a few random bytes
        for (int i = 0, n = 1 + int(random() % 8); i < n; ++i)
            bytes[pick(bytes.size())] = char(random());
        break;
    case 1: { // an extreme 32-bit word in the first kilobytes
        static const std::uint32_t extremes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        const qsizetype at = pick(std::min<qsizetype>(bytes.size(), 2048)) & ~qsizetype(1);
        const std::uint32_t v = extremes[random() % 8];
        for (int b = 0; b < 4 && at + b < bytes.size(); ++b)
            bytes[at + b] = char(v >> (8 * b));
        break;
    }
    case 2: // cut short
        bytes.truncate(pick(bytes.size()));
        break;
    default: // a block of garbage
        for (qsizetype at = pick(bytes.size()), end = std::min(bytes.size(), at + 64); at < end; ++at)
            bytes[at] = char(random());
        break;
    }
    return bytes;
}
