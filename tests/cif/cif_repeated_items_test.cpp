// Items given twice in a block, and blocks of many save frames that each
// give an item of their own.

#include <gtest/gtest.h>

#include "cif/cif_library.h"
#include "cif/cif_parse_faults.h"
#include "cif_test_util.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ciftest;
namespace fs = std::filesystem;

namespace {

// The fixture dictionaries, read into a library from a folder of their own.
struct FixtureLibrary {
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
    CifLibrary library;

    FixtureLibrary()
    {
        for (const char* name : {"fixture_ddl.dic", "fixture.dic"})
            fs::copy_file(fs::path(QUARVEX_TEST_DATA_DIR) / name, fs::path(folder) / name);
        EXPECT_EQ(library.readFile((folder + "/fixture_ddl.dic").c_str(), nullptr, 1), 1);
        EXPECT_EQ(library.readFile((folder + "/fixture.dic").c_str(), library.blockName(0), 1), 1);
    }
    // Reads text as the file `name` against fixture.dic; the block read, or null.
    CifDataBlock* read(const std::string& name, const std::string& text)
    {
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << text;
        if (library.readFile((folder + "/" + name).c_str(), library.blockName(1), 1) != 1)
            return nullptr;
        return library.block(library.blockCount() - 1);
    }
    std::string cachePath(const std::string& name) const
    {
        std::string cacheFolder, cache;
        cifCachePaths((folder + "/" + name).c_str(), (folder + "/fixture.dic").c_str(), &cacheFolder, &cache);
        return cache;
    }
};

// The values of an item, row by row ("-" for a row it holds none in).
std::string column(const CifDataBlock& block, const char* category, const char* keyword)
{
    const int c = block.findCategoryExact(category);
    if (c < 0)
        return "<no category>";
    const CifCategory& cat = block.categories.data[c];
    const int i = cat.findItem(keyword);
    if (i < 0)
        return "<no item>";
    std::string out;
    for (unsigned r = 0; r < cat.rowCount(); ++r) {
        const CifItemValue* v = cat.items.data[i].valueAtRow(r);
        out += (r ? "," : "") + std::string(v ? v->text.data : "-");
    }
    return out;
}

} // namespace

// An item given again outside loops keeps its first value, and the block
// records the repeat with the fault: the name as written, the block's name
// for it, the first mention and its value. A repeat in a loop adds its rows
// as before and is no plain repeat.
TEST(CifRepeatedItems, FirstValueKeptAndRepeatRecorded)
{
    FixtureLibrary fixture;
    const struct {
        const char* what;
        const char* text;
        const char* category;
        const char* keyword;
        const char* values; // of category.keyword, row by row
        CifRepeatedItem repeat;
    } cases[] = {
        {"in one run", "data_a\n_x.a 1\n_x.a 2\n", "x", "a", "1", {3, "_x.a", "_x.a", 2, "_x.a", "1", true}},
        {"in a later run", "data_a\n_x.a 'one two'\n_y.b 2\n_X.A 3\n", "x", "a", "one two",
         {4, "_X.A", "_x.a", 2, "_x.a", "one two", true}},
        {"under an alias the dictionary lists", "data_a\n_cell.length_a 4\n_y.b 2\n_cell_length_a 5\n", "cell",
         "length_a", "4", {4, "_cell_length_a", "_cell.length_a", 2, "_cell.length_a", "4", true}},
        // The first row holds only "?": no value is kept, none is taken.
        {"first given as ?", "data_a\n_x.a ?\n_y.b 2\n_x.a 3\n", "x", "a", "<no category>",
         {4, "_x.a", "_x.a", 2, "_x.a", "?", true}},
        // Without a value the repeat leaves the next name to be read.
        {"again without a value", "data_a\n_x.a 1\n_x.a\n_x.b 2\n", "x", "b", "2",
         {3, "_x.a", "_x.a", 2, "_x.a", "1", true}},
        {"a loop of it again", "data_a\nloop_ _x.a\n1\n2\n_y.b 2\nloop_ _x.a\n3\n", "x", "a", "1,2,3",
         {6, "_x.a", "_x.a", 2, "_x.a", "", false}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CifDataBlock* block = fixture.read("case" + std::to_string(index++) + ".cif", c.text);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(column(*block, c.category, c.keyword), c.values);
        const std::vector<CifParseFault> faults = cifParseFaults(*block);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].text, "Duplicate item names");
        EXPECT_EQ(faults[0].line, c.repeat.line);
        ASSERT_TRUE(faults[0].repeated.has_value());
        const CifRepeatedItem& r = *faults[0].repeated;
        EXPECT_EQ(r.name, c.repeat.name);
        EXPECT_EQ(r.itemName, c.repeat.itemName);
        EXPECT_EQ(r.firstLine, c.repeat.firstLine);
        EXPECT_EQ(r.firstName, c.repeat.firstName);
        EXPECT_EQ(r.firstValue, c.repeat.firstValue);
        EXPECT_EQ(r.plain, c.repeat.plain);
    }
    // The repeats come back from the cache with the rest of the block.
    CifLibrary cached;
    ASSERT_EQ(cached.readFile((fixture.folder + "/fixture_ddl.dic").c_str(), nullptr, 1), 1);
    ASSERT_EQ(cached.readFile((fixture.folder + "/fixture.dic").c_str(), cached.blockName(0), 1), 1);
    ASSERT_EQ(cached.readFile((fixture.folder + "/case2.cif").c_str(), cached.blockName(1), 1), 1);
    const std::vector<CifParseFault> faults = cifParseFaults(*cached.block(2));
    ASSERT_EQ(faults.size(), 1u);
    ASSERT_TRUE(faults[0].repeated.has_value());
    EXPECT_EQ(faults[0].repeated->name, "_cell_length_a");
    EXPECT_EQ(faults[0].repeated->firstValue, "4");
}

// Save frames that each give an item no other frame gives: the block
// stores what the file gives, so its values and its cache grow with the
// file, not with the square of the frames; a row an item was not given
// still reads "?", and the cache gives back the same block.
TEST(CifSaveFrames, DistinctItemsGrowWithTheFile)
{
    FixtureLibrary fixture;
    auto frames = [](int n) {
        std::string text = "data_t\n_cell.length_a 4\n_cell.length_b 4\n_cell.length_c 4\n";
        for (int i = 0; i < n; ++i)
            text += "save_f" + std::to_string(i) + "\n_a.b" + std::to_string(i) + " 1\nsave_\n";
        return text + "loop_\n_atom_site.id\n_atom_site.fract_x\nCu1 0.1\n";
    };
    uint64_t cacheBytes[2] = {};
    const int sizes[2] = {1000, 3000};
    for (int k = 0; k < 2; ++k) {
        const int n = sizes[k];
        SCOPED_TRACE(n);
        const std::string name = "frames" + std::to_string(n) + ".cif";
        CifDataBlock* block = fixture.read(name, frames(n));
        ASSERT_NE(block, nullptr);
        const int a = block->findCategoryExact("a");
        ASSERT_GE(a, 0);
        const CifCategory& category = block->categories.data[a];
        EXPECT_EQ(category.rowCount(), unsigned(n));
        uint64_t stored = 0;
        for (const CifDataItem& item : category.items)
            stored += item.values.count;
        // Each frame's own value and the block name beside it.
        EXPECT_EQ(stored, uint64_t(2 * n));
        const int b5 = category.findItem("b5");
        ASSERT_GE(b5, 0);
        CifItemValue* v = nullptr;
        const int blockIndex = fixture.library.blockCount() - 1;
        EXPECT_EQ(fixture.library.getValue(&v, blockIndex, a, b5, 5), kCifPresent);
        EXPECT_STREQ(v->text.data, "1");
        EXPECT_EQ(fixture.library.getValue(&v, blockIndex, a, b5, 7), kCifUnknown);
        cacheBytes[k] = fs::file_size(fixture.cachePath(name));
    }
    EXPECT_LT(cacheBytes[0], 16u * fs::file_size(fixture.folder + "/frames1000.cif"));
    EXPECT_GT(double(cacheBytes[1]) / double(cacheBytes[0]), 2.5);
    EXPECT_LT(double(cacheBytes[1]) / double(cacheBytes[0]), 3.5);

    // The cache holds the same block, rows in place.
    CifLibrary cached;
    ASSERT_EQ(cached.readFile((fixture.folder + "/fixture_ddl.dic").c_str(), nullptr, 1), 1);
    ASSERT_EQ(cached.readFile((fixture.folder + "/fixture.dic").c_str(), cached.blockName(0), 1), 1);
    ASSERT_EQ(cached.readFile((fixture.folder + "/frames1000.cif").c_str(), cached.blockName(1), 1), 1);
    const CifDataBlock* parsed = fixture.library.block(2);
    const CifDataBlock* fromCache = cached.block(2);
    ASSERT_STREQ(parsed->fileName.data, fromCache->fileName.data);
    for (const char* keyword : {"b0", "b999", "datablock_id"})
        EXPECT_EQ(column(*fromCache, "a", keyword), column(*parsed, "a", keyword)) << keyword;
    EXPECT_EQ(column(*fromCache, "a", "b999").substr(0, 4), "-,-,");
}
