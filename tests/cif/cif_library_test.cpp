#include <gtest/gtest.h>

#include "cif/cif_hash.h"
#include "cif/cif_library.h"
#include "cif_test_util.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace ciftest;
namespace fs = std::filesystem;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The text of row `row` of an item found by category and keyword, or a
// marker naming what is missing.
std::string valueText(CifLibrary& lib, int block, const char* category, const char* keyword, int row = 0)
{
    CifDataBlock* b = lib.block(block);
    if (!b)
        return "<no block>";
    return text(*b, category, keyword, unsigned(row));
}

// Every block of a library as cache records, for comparing two libraries.
std::string cacheRecords(CifLibrary& lib)
{
    std::FILE* f = std::tmpfile();
    for (const CifDataBlock& b : lib.blocks)
        b.writeCache(f);
    std::string out(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    const size_t got = std::fread(out.data(), 1, out.size(), f);
    std::fclose(f);
    out.resize(got);
    return out;
}

// Sets a file's modification time relative to another file's.
void setTimeRelativeTo(const std::string& path, const std::string& reference, std::chrono::nanoseconds offset)
{
    fs::last_write_time(path, fs::last_write_time(reference) + offset);
}

std::string cacheOf(const std::string& file, const std::string& dictionary = std::string())
{
    std::string folder, cache;
    cifCachePaths(file.c_str(), dictionary.c_str(), &folder, &cache);
    return cache;
}

} // namespace

TEST(CifCachePaths, FolderAndFileNames)
{
    struct Case
    {
        const char* file;
        const char* dictionary;
        const char* folder;
        const char* cache;
    } cases[] = {
        {"/d/x.cif", "/e/cif_mm.dic", "/d/.ciflib", "/d/.ciflib/x.cif-cif_mm.dic.cifsav"},
        {"/e/cif_mm.dic", "/e/ddl_core", "/e/.ciflib", "/e/.ciflib/cif_mm.dic-ddl_core.cifsav"},
        {"/e/ddl_core", "", "/e/.ciflib", "/e/.ciflib/ddl_core-ddl_core.cifsav"},
        {"x.cif", "dic", ".ciflib", ".ciflib/x.cif-dic.cifsav"},
        // A path whose only "/" is its first character counts as having no folder.
        {"/x.cif", "/dic", ".ciflib", ".ciflib//x.cif-/dic.cifsav"},
        {"a/b/x.cif", "", "a/b/.ciflib", "a/b/.ciflib/x.cif-x.cif.cifsav"},
    };
    for (const Case& c : cases) {
        std::string folder, cache;
        cifCachePaths(c.file, c.dictionary, &folder, &cache);
        EXPECT_EQ(folder, c.folder) << c.file;
        EXPECT_EQ(cache, c.cache) << c.file;
    }
    std::string untouched = "keep";
    cifCachePaths("/d/x.cif", "", &untouched, nullptr);
    EXPECT_EQ(untouched, "keep");
}

// The fixture dictionaries and data file (definitions with aliases and
// defaults, links, messages) loaded from their caches equal the parsed ones,
// and a text with line ends and an unknown value come back unchanged.
TEST(CifLibraryCache, RecordsRoundTrip)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    for (const char* name : {"fixture_ddl.dic", "fixture.dic", "fixture_data.cif"})
        fs::copy_file(std::string(QUARVEX_TEST_DATA_DIR) + "/" + name, d + "/" + name);
    writeText(d + "/plain.cif", "data_plain\n_t.text\n;first line\nsecond line\n;\n_t.unknown ?\n_t.none .\n");

    auto readAll = [&](CifLibrary& lib) {
        EXPECT_EQ(lib.readFile((d + "/fixture_ddl.dic").c_str(), nullptr, 1), 1);
        EXPECT_EQ(lib.readFile((d + "/fixture.dic").c_str(), lib.blockName(0), 1), 1);
        EXPECT_EQ(lib.readFile((d + "/fixture_data.cif").c_str(), lib.blockName(1), 1), 1);
        EXPECT_EQ(lib.readFile((d + "/plain.cif").c_str(), nullptr, 1), 1);
    };
    CifLibrary parsed;
    readAll(parsed);
    ASSERT_EQ(parsed.blockCount(), 4);
    for (const char* cache : {"fixture_ddl.dic-fixture_ddl.dic", "fixture.dic-fixture_ddl.dic",
                              "fixture_data.cif-fixture.dic", "plain.cif-plain.cif"})
        EXPECT_TRUE(fs::exists(d + "/.ciflib/" + cache + ".cifsav")) << cache;

    CifLibrary cached;
    readAll(cached);
    ASSERT_EQ(cached.blockCount(), 4);
    EXPECT_EQ(cacheRecords(cached), cacheRecords(parsed));
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(cached.block(b)->dictionaryIndex, parsed.block(b)->dictionaryIndex);
        EXPECT_EQ(cached.block(b)->typeExpressions.count, parsed.block(b)->typeExpressions.count);
    }
    EXPECT_EQ(valueText(cached, 3, "t", "text"), "first line\nsecond line");
    CifItemValue* v = nullptr;
    const int c = cached.block(3)->findCategoryExact("t");
    const int unknown = cached.block(3)->categories.data[c].findItem("unknown");
    const int none = cached.block(3)->categories.data[c].findItem("none");
    EXPECT_EQ(cached.getValue(&v, 3, c, unknown, 0), kCifUnknown);
    EXPECT_EQ(cached.getValue(&v, 3, c, none, 0), kCifInapplicable);

    // A data file replaced by another with an older time stamp (cp -p, an
    // unpacked archive) is parsed again: the cache names the bytes it came
    // from. Written back unchanged with that time, the cache serves again.
    const std::string data = d + "/fixture_data.cif";
    const std::string dataCache = cacheOf(data, d + "/fixture.dic");
    const std::string original = readFileText(data);
    writeText(data, std::string(original).replace(original.find("5.431(2)"), 8, "6.5"));
    setTimeRelativeTo(data, dataCache, -std::chrono::seconds(5));
    {
        CifLibrary lib;
        readAll(lib);
        EXPECT_EQ(valueText(lib, 2, "cell", "length_a"), "6.5");
    }
    const std::string reparsedCache = readFileText(dataCache);
    setTimeRelativeTo(data, dataCache, -std::chrono::seconds(5));
    {
        CifLibrary lib;
        readAll(lib);
        EXPECT_EQ(valueText(lib, 2, "cell", "length_a"), "6.5");
        EXPECT_EQ(readFileText(dataCache), reparsedCache);
    }
    // A dictionary replaced with an older time stamp makes the caches made
    // with it unusable too.
    const std::string dictionary = d + "/fixture.dic";
    const std::string dictionaryText = readFileText(dictionary);
    writeText(dictionary, dictionaryText + "\n# a comment changes the bytes\n");
    setTimeRelativeTo(dictionary, dataCache, -std::chrono::seconds(5));
    setTimeRelativeTo(data, dataCache, -std::chrono::seconds(5));
    {
        CifLibrary lib;
        readAll(lib);
        EXPECT_NE(readFileText(dataCache), reparsedCache);
    }
    setTimeRelativeTo(d + "/fixture.dic", cacheOf(data, d + "/fixture.dic"), std::chrono::microseconds(1));
    {
        CifLibrary lib;
        readAll(lib);
        EXPECT_EQ(valueText(lib, 2, "cell", "length_a"), "6.5");
    }
}

// The program's dictionary pair and a small structure file: values, the
// esd item, the names as written, then the same from the caches.
TEST(CifLibraryIntegration, RealDictionariesAndNaCl)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    const std::string ddl = d + "/ddl_core", mm = d + "/cif_mm.dic", nacl = d + "/nacl.cif";
    fs::copy_file(std::string(QUARVEX_CIF_DIR) + "/ddl_core", ddl);
    fs::copy_file(std::string(QUARVEX_CIF_DIR) + "/cif_mm.dic", mm);
    const std::string naclText = "data_NaCl\n"
                                 "_cell_length_a 5.6402(3)\n_cell_length_b 5.6402(3)\n_cell_length_c 5.6402(3)\n"
                                 "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                                 "_symmetry_Int_Tables_number 225\n"
                                 "loop_\n_atom_site_label\n_atom_site_type_symbol\n"
                                 "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                 "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";
    writeText(nacl, naclText);

    auto readAll = [&](CifLibrary& lib) {
        EXPECT_EQ(lib.readFile(ddl.c_str(), nullptr, 1), 1);
        EXPECT_EQ(lib.readFile(mm.c_str(), lib.blockName(0), 1), 1);
        EXPECT_EQ(lib.readFile(nacl.c_str(), lib.blockName(1), 1), 1);
        ASSERT_EQ(lib.blockCount(), 3);
        EXPECT_STREQ(lib.blockName(2), "NaCl");
        EXPECT_EQ(lib.block(2)->dictionaryIndex, 1);
    };
    auto checkNaCl = [&](CifLibrary& lib, double a) {
        const int cell = lib.block(2)->findCategoryExact("cell");
        ASSERT_GE(cell, 0);
        CifCategory* c = lib.category(2, cell);
        const int lengthA = c->findItem("length_a");
        ASSERT_GE(lengthA, 0);
        EXPECT_EQ(lib.itemType(2, cell, lengthA), kCifReal);
        CifItemValue* v = nullptr;
        EXPECT_EQ(lib.getValue(&v, 2, cell, lengthA, 0), kCifPresent);
        EXPECT_DOUBLE_EQ(v->realValue, a);
        EXPECT_EQ(lib.getValue(&v, 2, cell, lengthA, 1), kCifBadRow);
        ASSERT_NE(lib.item(2, cell, lengthA)->writtenName, nullptr);
        EXPECT_STREQ(lib.item(2, cell, lengthA)->writtenName->aliasName.data, "_cell_length_a");
        if (a == 5.6402) {
            EXPECT_EQ(valueText(lib, 2, "cell", "length_a_esd"), "3");
        }
        const int symmetry = lib.block(2)->findCategoryExact("symmetry");
        const int number = lib.category(2, symmetry)->findItem("int_tables_number");
        EXPECT_EQ(lib.itemType(2, symmetry, number), kCifInteger);
        EXPECT_EQ(lib.getValue(&v, 2, symmetry, number, 0), kCifPresent);
        EXPECT_EQ(v->integerValue, 225);
        EXPECT_EQ(valueText(lib, 2, "atom_site", "id", 1), "Cl1");
        EXPECT_EQ(valueText(lib, 2, "atom_site", "type_symbol", 0), "Na");
        EXPECT_EQ(valueText(lib, 2, "atom_site", "fract_x", 1), "0.5");
    };
    {
        CifLibrary lib;
        readAll(lib);
        checkNaCl(lib, 5.6402);
        EXPECT_EQ(lib.itemType(-1, -1, -1), kCifBadBlock);
        EXPECT_EQ(lib.itemType(2, 999, 0), kCifBadCategory);
        EXPECT_EQ(lib.itemType(2, 0, 999), kCifBadItem);
        EXPECT_EQ(lib.item(2, 0, -1), nullptr);
    }
    for (const std::string& cache : {cacheOf(ddl), cacheOf(mm, ddl), cacheOf(nacl, mm)})
        EXPECT_TRUE(fs::exists(cache)) << cache;

    // A changed file whose time says it is older than its cache is parsed
    // again all the same.
    writeText(nacl, std::string(naclText).replace(naclText.find("5.6402(3)"), 9, "9.0"));
    setTimeRelativeTo(nacl, cacheOf(nacl, mm), -std::chrono::seconds(5));
    {
        CifLibrary lib;
        readAll(lib);
        checkNaCl(lib, 9.0);
    }
    // A file newer than its cache by less than a second is parsed again.
    setTimeRelativeTo(nacl, cacheOf(nacl, mm), std::chrono::microseconds(1));
    {
        CifLibrary lib;
        readAll(lib);
        checkNaCl(lib, 9.0);
    }
}

// Damaged, truncated or garbage caches are ignored and the file is parsed.
TEST(CifLibraryCache, DamagedCachesFallBackToParsing)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    const std::string file = d + "/small.cif";
    writeText(file, "data_small\nloop_\n_t.v\n_t.w\n1 'a b'\n3\n;x\n;\n");
    {
        CifLibrary lib;
        ASSERT_EQ(lib.readFile(file.c_str(), nullptr, 1), 1);
    }
    const std::string cache = cacheOf(file);
    const std::string written = readFileText(cache);
    ASSERT_FALSE(written.empty());
    const size_t headerEnd = written.find('\n') + 1;
    const std::string header = written.substr(0, headerEnd);
    // A header for other records: their size and hash, the sources' stamps kept.
    auto sealed = [&](const std::string& body) {
        std::istringstream fields(header);
        std::string magic, format, size, hash, rest;
        fields >> magic >> format >> size >> hash;
        std::getline(fields, rest);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(cifHash64(body.data(), body.size())));
        return magic + " " + format + " " + std::to_string(body.size()) + " " + hex + rest + "\n" + body;
    };
    // A cache that reads "9" where a parse gives "1": which one served shows.
    const std::string good = std::string(written.substr(headerEnd)).replace(written.find(" 1 1\n", headerEnd) -
                                                                                headerEnd,
                                                                            4, " 1 9");
    ASSERT_NE(good, written.substr(headerEnd));

    auto readWithCache = [&](const std::string& bytes) {
        writeText(cache, bytes);
        setTimeRelativeTo(file, cache, -std::chrono::seconds(5));
        CifLibrary lib;
        EXPECT_EQ(lib.readFile(file.c_str(), nullptr, 1), 1);
        EXPECT_EQ(lib.blockCount(), 1);
        return valueText(lib, 0, "t", "v");
    };
    EXPECT_EQ(readWithCache(sealed(good)), "9");
    EXPECT_EQ(readWithCache(written), "1");

    // Damage the hash of the cache's own text catches.
    std::string digit = sealed(good);
    digit[digit.rfind(" 9")] = '8';
    EXPECT_EQ(readWithCache(digit), "1") << "a changed digit";
    EXPECT_EQ(readWithCache(good), "1") << "no header (a cache of the older format)";
    EXPECT_EQ(readWithCache(header + good.substr(1)), "1") << "a cut under a whole header";

    // Damaged records under a header that vouches for them: the record
    // reader refuses them itself.
    std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty", ""},
        {"garbage", "hello world"},
        {"huge block count", "2147483647\n" + good.substr(2)},
        {"count beyond int", "99999999999999999999\n" + good.substr(2)},
        {"negative count", "-1\n" + good.substr(2)},
        {"trailing garbage", good + "junk\n"},
        {"huge text length", std::string(good).replace(good.find(" 5 small"), 8, " 2000000000 small")},
        {"text without its blank", std::string(good).replace(good.find(" 5 small"), 8, " 5_small")},
        {"NUL in a text", std::string(good).replace(good.find(" 5 small"), 8, std::string(" 5 sm\0ll", 9))},
        {"huge value count", std::string(good).replace(good.find("2 0\n1 1 1 1"), 4, "268435455 0\n")},
        // Rows in front of a column that no column holds a value for.
        {"huge first row", std::string(good).replace(good.find("2 0\n1 1 1 1"), 4, "2 268435455\n")},
    };
    for (const auto& [what, bytes] : damaged)
        EXPECT_EQ(readWithCache(sealed(bytes)), "1") << what;
    // Any cut that loses more than the final line end.
    for (size_t cut = 0; cut + 1 < good.size(); ++cut)
        ASSERT_EQ(readWithCache(sealed(good.substr(0, cut))), "1") << "cut at " << cut;
}

// A file that does not parse to its end leaves no cache, so it fails again.
TEST(CifLibraryCache, FailedParseWritesNoCache)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/bad.cif";
    writeText(file, "data_first\n_t.v 1\ndata_second\n_t.v 2\nstray_value\n_t.w 3\n");
    for (int pass = 0; pass < 2; ++pass) {
        CifLibrary lib;
        EXPECT_EQ(lib.readFile(file.c_str(), nullptr, 1), 0);
        EXPECT_EQ(lib.blockCount(), 2); // the blocks before the stray value stay
        EXPECT_FALSE(fs::exists(cacheOf(file)));
    }
}

// A long parse reports its progress in bytes of the text, rising to the
// file's size; a report answered with false stops the read as cancelled,
// with no cache, and the next read parses the whole file.
TEST(CifLibraryCache, ProgressAndCancel)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/long.cif";
    std::string text = "data_long\nloop_\n_t.a\n_t.b\n";
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i) + " x" + std::to_string(i % 7) + "\n";
    writeText(file, text);

    std::vector<int64_t> reports;
    CifLibrary cancelled;
    cancelled.readProgress = [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, int64_t(text.size()));
        reports.push_back(done);
        return reports.size() < 3;
    };
    EXPECT_EQ(cancelled.readFile(file.c_str(), nullptr, 1), 0);
    EXPECT_TRUE(cancelled.readCancelled());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GT(reports.front(), 0);
    EXPECT_LT(reports.back(), int64_t(text.size()));
    EXPECT_FALSE(fs::exists(cacheOf(file)));

    reports.clear();
    CifLibrary whole;
    whole.readProgress = [&](int64_t done, int64_t) {
        reports.push_back(done);
        return true;
    };
    EXPECT_EQ(whole.readFile(file.c_str(), nullptr, 1), 1);
    EXPECT_FALSE(whole.readCancelled());
    EXPECT_GE(reports.size(), 9u); // 40,000 values, a report per 4096 tokens
    EXPECT_EQ(valueText(whole, 0, "t", "b", 19999), "x0");
    EXPECT_TRUE(fs::exists(cacheOf(file)));
}

// include_ of the file itself (directly or through another file) is passed
// over; a relative name is found beside the including file.
TEST(CifLibraryInclude, SelfIncludeRefusedAndRelativeNamesBesideTheFile)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    fs::create_directory(d + "/sub");
    writeText(d + "/sub/self.cif", "data_self\n_t.v 1\ninclude_ self.cif\n_u.w 2\n");
    writeText(d + "/sub/a.cif", "data_a\n_t.v 1\ninclude_ b.cif\n_u.w 2\n");
    writeText(d + "/sub/b.cif", "_x.y 5\ninclude_ a.cif\n");
    for (const char* name : {"self.cif", "a.cif"}) {
        CifLibrary lib;
        const std::string path = d + "/sub/" + name;
        EXPECT_EQ(lib.readFile(path.c_str(), nullptr, 1), 1) << name;
        ASSERT_EQ(lib.blockCount(), 1) << name;
        EXPECT_EQ(valueText(lib, 0, "t", "v"), "1") << name;
        EXPECT_EQ(valueText(lib, 0, "u", "w"), "2") << name;
    }
    CifLibrary lib;
    lib.readFile((d + "/sub/a.cif").c_str(), nullptr, 1);
    EXPECT_EQ(valueText(lib, 0, "x", "y"), "5");
}

// Files with two data blocks: both read, both cached; a later file with a
// block name already in the library is read with an error on that block.
TEST(CifLibraryBlocks, TwoBlockFilesAndRepeatedNames)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    for (const char* name : {"fixture_ddl.dic", "fixture.dic"})
        fs::copy_file(std::string(QUARVEX_TEST_DATA_DIR) + "/" + name, d + "/" + name);
    const std::string two = d + "/two.cif", again = d + "/again.cif";
    writeText(two, "data_one\n_cell.entry_id one\n_cell.length_a 1\n"
                   "data_two\n_cell.entry_id two\n_cell.length_a 2\n");
    writeText(again, "data_ONE\n_cell.entry_id one\n_cell.length_a 3\n");
    for (int pass = 0; pass < 2; ++pass) {
        CifLibrary lib;
        ASSERT_EQ(lib.readFile((d + "/fixture_ddl.dic").c_str(), nullptr, 1), 1);
        ASSERT_EQ(lib.readFile((d + "/fixture.dic").c_str(), lib.blockName(0), 1), 1);
        ASSERT_EQ(lib.readFile(two.c_str(), lib.blockName(1), 1), 1);
        ASSERT_EQ(lib.blockCount(), 4);
        EXPECT_STREQ(lib.blockName(2), "one");
        EXPECT_STREQ(lib.blockName(3), "two");
        EXPECT_EQ(valueText(lib, 3, "cell", "length_a"), "2");
        EXPECT_EQ(lib.findBlock("TWO"), 3);
        EXPECT_EQ(lib.findBlock("three"), -1);
        EXPECT_TRUE(fs::exists(cacheOf(two, d + "/fixture.dic")));
        if (pass == 0) {
            ASSERT_EQ(lib.readFile(again.c_str(), lib.blockName(1), 1), 1);
            ASSERT_EQ(lib.blockCount(), 5);
            const std::vector<std::string> errors = lines(lib.block(4)->errors);
            const std::string expected = "Repeated datablock name at index 2 in file '" + two + "'";
            EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                    [&](const std::string& e) { return e.find(expected) != std::string::npos; }));
            // The dictionaries' messages are counted, the file's listed.
            testing::internal::CaptureStdout();
            lib.printMessages();
            const std::string printed = testing::internal::GetCapturedStdout();
            for (int b = 0; b < 2; ++b)
                EXPECT_NE(printed.find(std::string("Dictionary block ") + lib.blockName(b) + " [" + std::to_string(b) +
                                       "]: " + std::to_string(lib.block(b)->errors.count) + " errors and " +
                                       std::to_string(lib.block(b)->warnings.count) + " warnings (not listed)\n"),
                          std::string::npos)
                    << printed;
            EXPECT_EQ(printed.find("errors in block " + std::string(lib.blockName(1))), std::string::npos);
            EXPECT_NE(printed.find(expected), std::string::npos);
        }
    }
}

// Blocks read without a dictionary each name themselves as dictionary, so
// the blocks of one file disagree: the save marks the second and writes no
// cache. The messages of every block are printed with their counts.
TEST(CifLibraryBlocks, DifferentDictionaryNamesAndMessages)
{
    QTemporaryDir dir;
    const std::string two = dir.path().toStdString() + "/two.cif";
    writeText(two, "data_one\n_t.v 1\ndata_two\n_t.v 2\n");
    CifLibrary lib;
    ASSERT_EQ(lib.readFile(two.c_str(), nullptr, 1), 1);
    ASSERT_EQ(lib.blockCount(), 2);
    EXPECT_FALSE(fs::exists(cacheOf(two)));
    const std::vector<std::string> errors = lines(lib.block(1)->errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Different dictionary name from the other datablock with the same file name"),
              std::string::npos);
    testing::internal::CaptureStdout();
    lib.printMessages();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("\nThere are " + std::to_string(lib.block(0)->errors.count) + " errors in block one [0]\n\n", 0),
              0u);
    EXPECT_NE(printed.find("\nThere are 0 warnings in block two [1]\n\n"), std::string::npos);
    EXPECT_NE(printed.find(errors.back() + "\n"), std::string::npos);

    CifLibrary empty;
    EXPECT_EQ(empty.readFile((dir.path().toStdString() + "/missing.cif").c_str(), nullptr, 1), 10003);
    writeText(dir.path().toStdString() + "/empty.cif", "");
    EXPECT_EQ(empty.readFile((dir.path().toStdString() + "/empty.cif").c_str(), nullptr, 1), 1);
    EXPECT_EQ(empty.blockCount(), 0);
}
