#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/log.h"
#include "model/image/image.h"
#include "model/imagefiles/tiff_reader.h"
#include "model/imagefiles/tiff_writer.h"
#include "reader_test_support.h"
#include "recorded_log.h"
#include "scripted_user_interaction.h"

namespace {

std::unique_ptr<TImage> readTiff(const QString& path, bool* ok = nullptr)
{
    TImage* image = nullptr;
    const bool read = readTiffFile(path, image);
    if (ok)
        *ok = read;
    EXPECT_EQ(read, image != nullptr);
    return std::unique_ptr<TImage>(image);
}

// Every fixture written by tifffile or packed by hand, against what tifffile
// reads turned by the reader's rules, or the messages of a file that fails.
TEST(TiffReader, ReadsEveryReferenceOrFailsWithItsMessages)
{
    const auto lines = expectedLines("tiff_expected.txt");
    ASSERT_GE(lines.size(), 20u);
    for (const QStringList& f : lines) {
        if (f[1] == "messages" || f[1] == "prompt")
            continue;
        SCOPED_TRACE(f[0].toStdString());
        scriptedUi().clear();
        if (f[1] == "fail") {
            TImage* image = nullptr;
            EXPECT_FALSE(readTiffFile(dataPath(f[0]), image));
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(scriptedUi().messages(), restOf(f, 2).replace("{path}", dataPath(f[0])).split('|'));
            continue;
        }
        const int page = f[2].toInt();
        if (page > 0)
            scriptedUi().queueAnswer(QString::number(page));
        auto image = readTiff(dataPath(f[0]));
        for (const QStringList& m : lines)
            if (m[0] == f[0] && m[1] == "prompt") {
                ASSERT_FALSE(scriptedUi().calls.empty());
                EXPECT_EQ(scriptedUi().calls[0].text, restOf(m, 2));
            }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, f[3].toInt());
        EXPECT_EQ(image->height, f[4].toInt());
        EXPECT_EQ(image->isComplex, f[5] == "1");
        EXPECT_EQ(image->paletteKind, f[6] == "1" ? kPaletteIndexed : kPaletteGrey);
        expectFloats(*image, f[7].toLong(), f[8].toDouble(), f[9].toDouble(), f[10].toDouble());
        QStringList messages;
        for (const QStringList& m : lines)
            if (m[0] == f[0] && m[1] == "messages")
                messages << restOf(m, 2);
        EXPECT_EQ(scriptedUi().messages(), messages);
        EXPECT_EQ(image->info ? QString(image->info->name) : QString(),
                  QString("Image: %1\nWidth=%2\nHeight=%3").arg(dataPath(f[0]), f[3], f[4]).left(255));
    }
}

TEST(TiffReader, BigEndianFilesEqualTheirLittleEndianTwins)
{
    auto little = readTiff(dataPath("tiff_uint16_le.tif"));
    auto big = readTiff(dataPath("tiff_uint16_be.tif"));
    ASSERT_TRUE(little && big);
    ASSERT_EQ(little->store->count, big->store->count);
    EXPECT_EQ(std::memcmp(little->store->data, big->store->data, little->store->count * sizeof(float)), 0);
}

TEST(TiffReader, PagesAreChosenByNumber)
{
    const QString path = dataPath("tiff_pages3.tif");
    // A page the file does not hold is refused and asked again; then page 2.
    scriptedUi().queueAnswer("5");
    scriptedUi().queueAnswer("2");
    auto second = readTiff(path);
    ASSERT_TRUE(second);
    ASSERT_EQ(scriptedUi().calls.size(), 3u);
    EXPECT_EQ(scriptedUi().calls[0].text, "Display image on which page of 3");
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"\"Display image on which page of 3\" must be a whole number from 1 to 3."});
    EXPECT_EQ(scriptedUi().calls[2].text, "Display image on which page of 3");
    scriptedUi().clear();

    // Cancel (or Escape) opens nothing and says nothing more.
    bool read = true;
    EXPECT_FALSE(readTiff(path, &read));
    EXPECT_FALSE(read);
    EXPECT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    // Each page has its own values.
    scriptedUi().queueAnswer("1");
    auto first = readTiff(path);
    scriptedUi().queueAnswer("3");
    auto third = readTiff(path);
    ASSERT_TRUE(first && third);
    EXPECT_FLOAT_EQ(first->store->data[0], 3.0f);
    EXPECT_FLOAT_EQ(third->store->data[0], 3.0f / 3 + 2); // u16 // 3 + 2
}

// What the program's own TIFF writer makes reads back: grey kinds as
// unsigned integers, the palette kind as indexes, RGB weighted to grey,
// floats exactly, the complex kind as complex.
TEST(TiffReader, ReadsWhatTheWriterWrites)
{
    QTemporaryDir dir;
    constexpr int w = 5, h = 3;
    for (int kind = 1; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        const QString path = dir.filePath(QString("kind%1.tif").arg(kind));
        std::vector<float> expected;
        {
            auto file = openFileForWriting(path);
            ASSERT_TRUE(file && writeTiffHeader(file.get(), kind, w, h));
            if (kind == 3) {
                std::vector<ColorRGB> colours(10, ColorRGB{100, 200, 300});
                ASSERT_TRUE(writeTiffColorMap(file.get(), colours.data(), 10));
            }
            for (int y = 0; y < h; ++y) {
                std::vector<unsigned char> row;
                for (int x = 0; x < w; ++x) {
                    const int v = 40 * y + 7 * x;
                    auto put = [&row](const void* p, int n) {
                        row.insert(row.end(), static_cast<const unsigned char*>(p),
                                   static_cast<const unsigned char*>(p) + n);
                    };
                    if (kind == 1 || kind == 3) {
                        const auto b = static_cast<unsigned char>(v);
                        put(&b, 1);
                        expected.push_back(float(b));
                    } else if (kind == 2) {
                        const auto s = static_cast<std::uint16_t>(v * 500);
                        put(&s, 2);
                        expected.push_back(float(s));
                    } else if (kind == 4) {
                        const unsigned char rgb[3] = {static_cast<unsigned char>(v), 20, static_cast<unsigned char>(255 - v)};
                        put(rgb, 3);
                        expected.push_back(float(0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]));
                    } else {
                        const float re = v * 0.25f - 3.0f, im = -1.5f * v;
                        put(&re, 4);
                        expected.push_back(re);
                        if (kind == 6) {
                            put(&im, 4);
                            expected.push_back(im);
                        }
                    }
                }
                ASSERT_TRUE(writeFileBytes(file.get(), row.data(), qint64(row.size())));
            }
        }
        auto image = readTiff(path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, w);
        EXPECT_EQ(image->height, h);
        EXPECT_EQ(image->isComplex, kind == 6);
        EXPECT_EQ(image->paletteKind, kind == 3 ? kPaletteIndexed : kPaletteGrey);
        ASSERT_EQ(image->store->floatCount(), long(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_FLOAT_EQ(image->store->data[i], expected[i]) << i;
    }
}

TEST(TiffReader, FilesThatCannotBeOpenedAreReported)
{
    TImage* image = nullptr;
    EXPECT_FALSE(readTiffFile(dataPath("no_such_file.tif"), image));
    // The reason, after the file, as every reader gives it.
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{dataPath("no_such_file.tif") + ": it cannot be read: No such file or directory"});
    // A first directory offset of 0 gives no page, and says so.
    QTemporaryDir dir;
    QFile empty(dir.filePath("nopage.tif"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write(QByteArray("II*\0\0\0\0\0", 8));
    empty.close();
    scriptedUi().clear();
    EXPECT_FALSE(readTiffFile(empty.fileName(), image));
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{empty.fileName() + ": its header points at no image directory"});
}

} // namespace

namespace {

// A little-endian TIFF of `pages` one-pixel 8-bit pages sharing one strip;
// the last page's next-page offset points back at page `backTo` (1-based),
// or ends the chain when 0. Page p (1-based) gives the compression scheme
// compression(p), 1 (none) when not given.
QByteArray chainedPages(int pages, int backTo, const std::function<std::uint32_t(int)>& compression = {})
{
    constexpr int kEntries = 8;
    constexpr int kIfdBytes = 2 + kEntries * 12 + 4;
    constexpr std::uint32_t kFirstIfd = 8 + 4; // after the header and the pixel
    QByteArray bytes;
    auto put16 = [&bytes](std::uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&bytes](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    bytes.append("II*", 4); // with its NUL: 42, little-endian
    put32(kFirstIfd);
    put32(0x2A); // the one pixel (and padding)
    auto ifdAt = [](int page) { return std::uint32_t(kFirstIfd + std::uint32_t(page) * kIfdBytes); };
    for (int p = 0; p < pages; ++p) {
        put16(kEntries);
        const std::uint16_t tags[kEntries][2] = {{256, 3}, {257, 3}, {258, 3}, {259, 3},
                                                 {262, 3}, {273, 4}, {278, 3}, {279, 4}};
        const std::uint32_t values[kEntries] = {1, 1, 8, compression ? compression(p + 1) : 1u, 1, 8, 1, 1};
        for (int e = 0; e < kEntries; ++e) {
            put16(tags[e][0]);
            put16(tags[e][1]);
            put32(1);
            put32(values[e]);
        }
        put32(p + 1 < pages ? ifdAt(p + 1) : backTo > 0 ? ifdAt(backTo - 1) : 0);
    }
    return bytes;
}

} // namespace

// The log's count of pages is the file's: a chain that returns to an
// earlier page says so. Every page of a file of more than 65,535 is offered;
// a file longer than the reader walks (its limit lowered here) is offered as
// far as it was read, and the question and the log say why.
TEST(TiffReader, ThePageCountSaysWhereTheChainOfPagesStopped)
{
    struct Case {
        int pages, backTo, limit;
        const char* question; // empty: none asked
        const char* log;
    };
    const Case cases[] = {
        {3, 0, 0, "Display image on which page of 3",
         "pages.tif holds 3 pages: Quarvex opened page 1 (1 x 1 pixels) and left out 2 pages.\n"},
        {3, 2, 0, "Display image on which page of 3",
         "pages.tif: its page 3 points back to an earlier page, so it holds 3 pages: Quarvex opened page 1 "
         "(1 x 1 pixels) and left out 2 pages.\n"},
        {1, 1, 0, "", "pages.tif: its page 1 points back to itself as the next page.\n"},
        {70000, 0, 0, "Display image on which page of 70000",
         "pages.tif holds 70000 pages: Quarvex opened page 1 (1 x 1 pixels) and left out 69999 pages.\n"},
        {150, 0, 100,
         "Display image on which page of 100\n(the file holds more pages: Quarvex reads the first 100)",
         "pages.tif holds more than 100 pages, more than Quarvex reads: it read the first 100, opened page 1 "
         "(1 x 1 pixels) and left out 99 pages.\n"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(chainedPages(c.pages, c.backTo));
        }
        scriptedUi().clear();
        scriptedUi().queueAnswer("1");
        const int previous = injectTiffPageLimit(c.limit);
        RecordedLog log;
        auto image = readTiff(path);
        injectTiffPageLimit(previous);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->store->data[0], 42.0f);
        EXPECT_EQ(log.text(), c.log);
        if (*c.question) {
            ASSERT_FALSE(scriptedUi().calls.empty());
            EXPECT_EQ(scriptedUi().calls[0].text, c.question);
        }
    }
}

// However many pages cannot be read, the message and the log name them in a
// few words, grouped by reason, not one page after another.
TEST(TiffReader, ManyRefusedPagesAreNamedShortly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stack.tif");
    const auto write = [&path](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const QString lzw =
        QStringLiteral("(Quarvex does not support compressed Tiff Files (this one is compressed with LZW, compression 5))");

    const auto lzwFrom = [](int first) { return [first](int p) { return p >= first ? 5u : 1u; }; };
    write(chainedPages(200, 0, lzwFrom(2)));
    scriptedUi().clear();
    {
        RecordedLog log;
        auto image = readTiff(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(log.text(), QStringLiteral("stack.tif holds 200 pages: Quarvex opened page 1 (1 x 1 pixels) and "
                                             "left out 199 pages; it cannot read pages 2 to 200 %1.\n")
                                  .arg(lzw));
    }

    write(chainedPages(200, 0, lzwFrom(1)));
    scriptedUi().clear();
    EXPECT_FALSE(readTiff(path));
    const QStringList shown = scriptedUi().messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Quarvex can read none of its 200 pages: pages 1 to 200 %1").arg(lzw)))
        << shown[0].toStdString();
    EXPECT_LT(shown[0].size(), 600);
}

namespace {

std::pair<float, float> extremes(const TImage& image)
{
    const float* v = image.store->data;
    const auto [low, high] = std::minmax_element(v, v + image.store->count);
    return {*low, *high};
}

} // namespace

// A sample the file calls alpha (ExtraSamples) is never data: grey with
// alpha opens as the grey plane, in floats as in integers, where two float
// samples were read as a complex image, grey + i alpha. The extremes are
// tifffile's of the grey plane (tools/tiff_page_fixtures.py).
TEST(TiffReader, AnAlphaSampleIsNeverData)
{
    const struct {
        const char* file;
        float low, high;
    } cases[] = {
        {"tiff_float_alpha.tif", -3.12f, 2.98f},
        {"tiff_u8_alpha.tif", 0.0f, 244.0f},
        {"tiff_u16_alpha.tif", 0.0f, 61000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        scriptedUi().clear();
        auto image = readTiff(dataPath(c.file));
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->isComplex);
        EXPECT_EQ(image->width, 40);
        EXPECT_EQ(image->height, 30);
        EXPECT_EQ(image->store->count, 40 * 30);
        const auto [low, high] = extremes(*image);
        EXPECT_FLOAT_EQ(low, c.low);
        EXPECT_FLOAT_EQ(high, c.high);
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join(" | ").toStdString();
    }
}

// A page that cannot be read (a JPEG preview before the data, a zlib or a
// tiled copy after it) leaves the readable pages to be opened, and the log
// names the refused ones; a file whose only page is refused says why.
TEST(TiffReader, ReadablePagesOpenBesideRefusedOnes)
{
    const struct {
        const char* file;
        int opened;
        const char* refused; // the log's words for the refused page
    } cases[] = {
        {"tiff_preview_data.tif", 2, "it cannot read page 1 (Quarvex does not support compressed Tiff Files (this one "
                                     "is compressed with JPEG"},
        {"tiff_data_zlib.tif", 1, "it cannot read page 2 (Quarvex does not support compressed Tiff Files (this one "
                                  "is compressed with "},
        {"tiff_data_tiled.tif", 1, "it cannot read page 2 (Quarvex does not support tiled Tiff Files)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        scriptedUi().clear();
        RecordedLog log;
        auto image = readTiff(dataPath(c.file));
        ASSERT_TRUE(image);
        // One readable page: nothing is asked, and no RGB conversion of the
        // refused preview is announced.
        EXPECT_TRUE(scriptedUi().calls.empty()) << scriptedUi().messages().join(" | ").toStdString();
        EXPECT_EQ(image->width, 101);
        EXPECT_EQ(image->height, 112);
        const auto [low, high] = extremes(*image);
        EXPECT_EQ(low, 5469.0f);
        EXPECT_EQ(high, 11339.0f);
        EXPECT_EQ(image->store->data[1] - image->store->data[0], 53.0f); // tifffile's first row steps by 53
        const QString expected = QStringLiteral("%1 holds 2 pages: Quarvex opened page %2 (101 x 112 pixels) and left "
                                                "out 1 page; ")
                                     .arg(c.file)
                                     .arg(c.opened);
        EXPECT_TRUE(log.text().startsWith(expected + c.refused)) << log.text().toStdString();
    }
}

// "RGB Tiff File will be converted to Grayscale" is said once, after the
// page was chosen, for the page that opens.
TEST(TiffReader, AnRgbPageIsAnnouncedOnceForThePageThatOpens)
{
    scriptedUi().queueAnswer("3");
    auto image = readTiff(dataPath("tiff_rgb_pages.tif"));
    ASSERT_TRUE(image);
    ASSERT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(scriptedUi().calls[0].text, "Display image on which page of 3");
    EXPECT_EQ(scriptedUi().messages(), QStringList{"RGB Tiff File will be converted to Grayscale"});
    // Page 3's red starts at 2: 0.3 * 2 + 0.59 * 0 + 0.11 * 0.
    EXPECT_FLOAT_EQ(image->store->data[0], 0.6f);
}

// A file of many pages refused for several reasons: the question lists the
// first reasons one to a line, each line short, and counts the rest; a
// refused page chosen is refused with its own reason, whichever it is, and
// asked again.
TEST(TiffReader, TheQuestionNamesWhyEachRefusedPageCannotBeRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mixed.tif");
    // Pages 1 and 2 plain; the rest compressed, by five schemes in turn.
    const std::uint32_t schemes[] = {5, 8, 32773, 7, 99};
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(chainedPages(400, 0, [&](int p) { return p <= 2 ? 1u : schemes[(p - 3) % 5]; }));
    }
    scriptedUi().clear();
    scriptedUi().queueAnswer("7");  // the fifth reason, which the question only counts
    scriptedUi().queueAnswer("2");
    RecordedLog log;
    auto image = readTiff(path);
    ASSERT_TRUE(image);
    ASSERT_GE(scriptedUi().calls.size(), 3u);
    const QStringList lines = scriptedUi().calls[0].text.split('\n');
    EXPECT_EQ(lines.value(0), "Display image on which page of 400");
    EXPECT_EQ(lines.value(1), "Quarvex cannot read:");
    EXPECT_TRUE(lines.value(2).startsWith("  80 pages from 3 to 398: Quarvex does not support compressed Tiff Files"))
        << lines.value(2).toStdString();
    EXPECT_EQ(lines.last(), "  79 more pages for 1 other reason (choose one to be told why)");
    for (const QString& line : lines)
        EXPECT_LE(line.size(), 90) << line.toStdString();
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"Quarvex cannot read page 7 of mixed.tif: Quarvex does not support compressed Tiff Files "
                          "(this one is compressed with compression 99). Choose another page."});
    // The same question again, offering the page typed.
    EXPECT_EQ(scriptedUi().calls[2].text, scriptedUi().calls[0].text);
    EXPECT_TRUE(log.text().startsWith("mixed.tif holds 400 pages: Quarvex opened page 2 (1 x 1 pixels)"));
    EXPECT_TRUE(log.text().contains("; 79 pages from 7 to 397 (Quarvex does not support compressed Tiff Files (this "
                                    "one is compressed with compression 99))"))
        << log.text().toStdString();
}

// Samples a page holds beyond those shown are said in the log unless the
// file calls them alpha; shown pixels are tifffile's first samples
// (tools/tiff_page_fixtures.py).
TEST(TiffReader, SamplesLeftOutThatAreNotAlphaAreSaid)
{
    const struct {
        const char* file;
        float first;     // pixel (1, 0) as shown
        const char* log; // empty: nothing said
    } cases[] = {
        {"tiff_grey_extra.tif", 40.0f,
         "tiff_grey_extra.tif: each pixel holds 3 samples: Quarvex shows the first as grey and leaves out samples 2 "
         "and 3, which the file does not call alpha.\n"},
        {"tiff_rgb_extra.tif", float(0.3 * 40 + 0.11 * 20), // red 40, green 0, blue 20 weighted
         "tiff_rgb_extra.tif: each pixel holds 5 samples: Quarvex shows the first three (red, green and blue) "
         "weighted to grey and leaves out sample 4, which the file does not call alpha.\n"},
        {"tiff_u8_alpha.tif", 28.0f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        scriptedUi().clear();
        RecordedLog log;
        auto image = readTiff(dataPath(c.file));
        ASSERT_TRUE(image);
        EXPECT_EQ(log.text(), c.log);
        EXPECT_EQ(image->store->data[1], c.first);
    }
}
