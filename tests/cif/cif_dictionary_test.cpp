#include <gtest/gtest.h>

#include "cif/cif_data_block.h"
#include "cif_test_util.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace ciftest;

namespace {

// The definition language (compiled as its own dictionary) and the structure
// dictionary read against it, shared by the tests of this file.
class Dictionaries : public testing::Test
{
protected:
    static std::deque<CifDataBlock>& blocks()
    {
        static std::deque<CifDataBlock> loaded;
        if (loaded.empty()) {
            const std::string dir = QUARVEX_TEST_DATA_DIR;
            std::string ddl = readFileText(dir + "/fixture_ddl.dic");
            std::string dic = readFileText(dir + "/fixture.dic");
            parseText(ddl.c_str(), loaded, nullptr, 1, "fixture_ddl.dic");
            parseText(dic.c_str(), loaded, &loaded[0], 1, "fixture.dic");
        }
        return loaded;
    }
    static CifDataBlock& ddl() { return blocks()[0]; }
    static CifDataBlock& dic() { return blocks()[1]; }

    // Reads a text against the structure dictionary (or against the DDL).
    static CifDataBlock read(const char* text, CifDataBlock* dictionary, int buildLinks = 1)
    {
        std::deque<CifDataBlock> out;
        parseText(text, out, dictionary, buildLinks, "t.cif");
        return out.empty() ? CifDataBlock() : out.front();
    }

    static std::vector<std::string> quoted(const ReVarCifArray<CifString>& list)
    {
        // The quoted text of each message line.
        std::vector<std::string> out;
        for (const CifString& s : list) {
            std::string line = s.data;
            const size_t open = line.find('"');
            out.push_back(open == std::string::npos ? line : line.substr(open + 1, line.size() - open - 2));
        }
        return out;
    }

    static const CifNameAttribute* definition(CifDataBlock& block, const char* name)
    {
        const int i = findNameAttribute(block.nameAttributes, name);
        return i < 0 ? nullptr : &block.nameAttributes.data[i];
    }
};

} // namespace

TEST_F(Dictionaries, DefinitionLanguageCompilesItselfAndCompletesImplicitItems)
{
    CifDataBlock& d = ddl();
    EXPECT_EQ(d.errors.count, 0u) << (d.errors.count ? d.errors.data[0].data : "");
    EXPECT_EQ(d.warnings.count, 0u);
    EXPECT_STREQ(d.dictionaryName.data, "fixture_ddl");
    EXPECT_STREQ(d.dictionaryVersion.data, "1.0");
    EXPECT_EQ(d.typeExpressions.count, 7u);
    EXPECT_EQ(d.nameAttributes.count, 38u);
    for (unsigned i = 1; i < d.nameAttributes.count; ++i)
        EXPECT_LT(d.nameAttributes.data[i - 1].name.compareNoCase(d.nameAttributes.data[i].name), 0);

    // The save frames at the end left out the names that their frames imply.
    EXPECT_EQ(text(d, "item", "category_id", 37), "item_description");
    EXPECT_EQ(text(d, "item_type", "name", 37), "_item_description.description");
    EXPECT_EQ(text(d, "item_linked", "child_name", 16), "_item_description.name");
    EXPECT_EQ(text(d, "category_key", "id", 23), "item_description");
    for (const CifCategory& c : d.categories)
        for (const CifDataItem& item : c.items)
            EXPECT_NE(std::string(item.keyword.data).rfind("temp.", 0), 0u) << c.name.data;

    // Definitions: type, case rule and the constructs' escapes.
    const CifNameAttribute* name = definition(d, "_ITEM.NAME");
    ASSERT_TRUE(name);
    EXPECT_STREQ(name->typeCode.data, "name");
    EXPECT_FALSE(name->caseSensitive());
    EXPECT_EQ(d.nameAttributes.data[findNameAttribute(d.nameAttributes, "_item.file_offset")].valueKind, kCifInteger);
    EXPECT_STREQ(d.typeExpressions.data[0].data, "[^ \t\n]+");
}

TEST_F(Dictionaries, StructureDictionaryDefinitions)
{
    CifDataBlock& d = dic();
    EXPECT_EQ(d.errors.count, 0u) << (d.errors.count ? d.errors.data[0].data : "");
    EXPECT_STREQ(d.dictionaryName.data, "fixture_ddl");

    // The implicit names of the frames' categories were completed from the
    // frame names.
    EXPECT_EQ(text(d, "item_type", "name", 1), "_cell.length_a");
    EXPECT_EQ(text(d, "item_related", "name", 1), "_atom_site.fract_x");
    EXPECT_EQ(text(d, "item_enumeration", "name", 2), "_atom_site.calc_flag");
    // Enumeration values are simplified in the dictionary's own category.
    EXPECT_EQ(text(d, "item_enumeration", "value", 0), "c");

    struct Case
    {
        const char* name;
        int valueKind;
        const char* typeCode;
        bool caseSensitive;
    } cases[] = {
        {"_cell.length_a", kCifReal, "float", true},
        {"_atom_site.multiplicity", kCifInteger, "int", true},
        {"_atom_site.calc_flag", kCifText, "ucode", false},
        {"_atom_site.type_symbol", kCifText, "symbol", false}, // from its parent
        {"_cell_length_a", kCifReal, "float", true},           // through the alias
    };
    for (const Case& c : cases) {
        const CifNameAttribute* def = definition(d, c.name);
        ASSERT_TRUE(def) << c.name;
        EXPECT_EQ(def->valueKind, c.valueKind) << c.name;
        EXPECT_STREQ(def->typeCode.data, c.typeCode) << c.name;
        EXPECT_EQ(def->caseSensitive(), c.caseSensitive) << c.name;
    }
    EXPECT_EQ(findNameAttribute(d.nameAttributes, "_cell.volume"), -1);
    ASSERT_TRUE(definition(d, "_atom_site.calc_flag")->defaultValue);
    EXPECT_STREQ(definition(d, "_atom_site.calc_flag")->defaultValue->text.data, "d");
    // "\101?" decodes to "A?".
    EXPECT_STREQ(d.typeExpressions.data[5].data, "A?[A-Za-z][a-z]?");

    CifString canonical;
    const CifString written("_ATOM_SITE_FRACT_X");
    d.canonicalItemName(&written, &canonical);
    EXPECT_STREQ(canonical.data, "_atom_site.fract_x");
}

TEST_F(Dictionaries, DataFileIsValidatedAndLinked)
{
    const std::string data = readFileText(std::string(QUARVEX_TEST_DATA_DIR) + "/fixture_data.cif");
    CifDataBlock b = read(data.c_str(), &dic());
    EXPECT_STREQ(b.dictionaryName.data, "fixture.dic");
    EXPECT_STREQ(b.dictionaryVersion.data, "0.1");
    EXPECT_EQ(quoted(b.errors), (std::vector<std::string>{
                                   "Value '1.500000' of item '_atom_site.occupancy' is out of item range",
                                   "Value 'xyz' of item '_atom_site.calc_flag' is not in enumeration list",
                               }));
    EXPECT_EQ(quoted(b.warnings),
              (std::vector<std::string>{
                  "Missing the parent item '_atom_type.symbol' of item '_atom_site.type_symbol' with value 'Fe'"}));

    // Small-molecule names resolve to the dictionary's names; the written
    // name keeps the alias with its dictionary.
    const int cell = b.findCategoryExact("cell");
    ASSERT_GE(cell, 0);
    const CifDataItem& length = b.categories.data[cell].items.data[b.categories.data[cell].findItem("length_a")];
    EXPECT_STREQ(length.definition.name.data, "_cell.length_a");
    ASSERT_TRUE(length.writtenName);
    EXPECT_STREQ(length.writtenName->aliasName.data, "_cell_length_a");
    EXPECT_STREQ(length.writtenName->dictionary.data, "cif_core.dic");
    EXPECT_DOUBLE_EQ(length.values.data[0].realValue, 5.431);
    EXPECT_EQ(text(b, "cell", "length_a_esd", 0), "2");
    std::unique_ptr<CifCategoryIndex> located(b.locateItem("_cell_length_a"));
    ASSERT_TRUE(located);
    EXPECT_EQ(located->category, cell);

    // Standard uncertainties: the esd item follows the measured one.
    const int site = b.findCategoryExact("atom_site");
    const CifCategory& sites = b.categories.data[site];
    EXPECT_EQ(sites.findItem("fract_x_esd"), sites.findItem("fract_x") + 1);
    EXPECT_EQ(text(b, "atom_site", "fract_x_esd", 0), "3");
    EXPECT_EQ(sites.items.data[sites.findItem("fract_x_esd")].values.data[1].status, kCifUnknown);

    // Statuses of the checks, the default for "?", and the implicit block id.
    auto status = [&](const char* keyword, unsigned row) {
        return sites.items.data[sites.findItem(keyword)].values.data[row].status;
    };
    EXPECT_EQ(status("type_symbol", 2), kCifMissingInParent);
    EXPECT_EQ(status("occupancy", 0), kCifPresent); // 1.0 is admitted by the equal bounds
    EXPECT_EQ(status("occupancy", 2), kCifOutOfRange);
    EXPECT_EQ(status("calc_flag", 2), kCifNotEnumerated);
    EXPECT_EQ(text(b, "atom_site", "calc_flag", 1), "d");
    EXPECT_EQ(text(b, "atom_site", "datablock_id", 2), "test");
    const CifDataItem& type = sites.items.data[sites.findItem("type_symbol")];
    ASSERT_EQ(type.parents.count, 1u);
    EXPECT_EQ(type.parents.data[0].category, b.findCategoryExact("atom_type"));
}

// Rows of one loop stay rows of their own whatever their keys (each is a
// record the file states, such as atom sites sharing a label), with a
// warning; a later loop's row with the key of an earlier row is merged into
// the first row of that key, filling its "?" values.
TEST_F(Dictionaries, KeyChecksKeepRowsOfOneLoopAndMergeLaterLoops)
{
    CifDataBlock b = read("data_k\n"
                          "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.occupancy\n"
                          " a1 Si 1.0\n a1 Si 1.0\n a2 ? 0.5\n a2 O 0.5\n a3 Si 1.0\n a3 O 1.0\n ? Si 1.0\n"
                          "loop_\n_atom_site.id\n_atom_site.occupancy\n a2 0.25\n a4 0.75\n"
                          "loop_\n_atom_type.description\n metal\n",
                          &dic(), 0);
    // The second loop's names are met twice in the block: duplicates,
    // though their rows are merged all the same.
    EXPECT_EQ(quoted(b.errors), (std::vector<std::string>{
                                   "Category key value of item '_atom_site.id' is missing",
                                   "Repeated category 'atom_site' at item name '_atom_site.id'",
                                   "Duplicate item names",
                                   "Duplicate item names",
                                   "Category key '_atom_type.symbol' is missing",
                               }));
    EXPECT_EQ(quoted(b.warnings), (std::vector<std::string>{
                                     "Duplicate key values 'a1' of item 'id' are detected",
                                     "Duplicate key values 'k' of item 'datablock_id' are detected",
                                     "Duplicate key values 'a2' of item 'id' are detected",
                                     "Duplicate key values 'k' of item 'datablock_id' are detected",
                                     "Duplicate key values 'a3' of item 'id' are detected",
                                     "Duplicate key values 'k' of item 'datablock_id' are detected",
                                     "Duplicate key values '0.25' of item '_atom_site.occupancy' are detected",
                                 }));
    // Every row of the first loop, then a4 of the second loop, which adds
    // "?" for the item it lacks; its a2 row went into the first a2 row,
    // which keeps its own occupancy.
    std::string ids, types;
    const CifCategory& sites = b.categories.data[b.findCategoryExact("atom_site")];
    for (unsigned r = 0; r < sites.rowCount(); ++r) {
        ids += text(b, "atom_site", "id", r) + ",";
        types += text(b, "atom_site", "type_symbol", r) + ",";
    }
    EXPECT_EQ(ids, "a1,a1,a2,a2,a3,a3,,a4,");
    EXPECT_EQ(types, "Si,Si,,O,Si,O,Si,,");
    EXPECT_EQ(text(b, "atom_site", "occupancy", 2), "0.5");
}

// A loop of which the dictionary knows no name (a magnetic CIF's operations
// under their older names) keeps its columns under the category its names
// share, of three words at least; a loop whose names share less is passed
// over as before, since a shorter start may be a category the dictionary
// defines.
TEST_F(Dictionaries, LoopsOfUnknownNamesKeepTheirColumnsUnderTheSharedCategory)
{
    CifDataBlock b = read("data_u\n"
                          "loop_\n_space_group_symop_magn_operation_id\n_space_group_symop_magn_operation_xyz\n"
                          " 1 x,y,z,+1\n 2 -x,-y,-z,+1\n"
                          "loop_\n_space_group_symop_magn_centering_xyz\n x,y,z,+1\n"
                          "loop_\n_atom_site_foo\n_atom_site_bar\n 1 2\n",
                          &dic(), 0);
    ASSERT_GE(b.findCategoryExact("space_group_symop_magn_operation"), 0);
    EXPECT_EQ(text(b, "space_group_symop_magn_operation", "xyz", 0), "x,y,z,+1");
    EXPECT_EQ(text(b, "space_group_symop_magn_operation", "xyz", 1), "-x,-y,-z,+1");
    EXPECT_EQ(text(b, "space_group_symop_magn_operation", "id", 1), "2");
    EXPECT_EQ(text(b, "space_group_symop_magn_centering", "xyz", 0), "x,y,z,+1");
    EXPECT_LT(b.findCategoryExact("atom_site"), 0);
}

TEST_F(Dictionaries, MandatoryItemsOfSaveFrames)
{
    CifDataBlock b = read("data_m\n"
                          "save__m.a\n _item.name '_m.a'\n _item.category_id m\n _item.mandatory_code no\n"
                          " _item_type.name .\n _item_type.code code\n"
                          " _item_dependent.dependent_name '_m.b'\nsave_\n"
                          "save__m.b\n _item.name '_m.b'\n _item.category_id m\n _item.mandatory_code no\n"
                          " _item_type.code code\n _item_dependent.name .\n _item_dependent.dependent_name '_m.a'\n"
                          "save_\n",
                          &ddl(), 0);
    EXPECT_EQ(quoted(b.errors), (std::vector<std::string>{
                                   "Value for mandatory item '_item_dependent.name' is missing",
                                   "Category key '_item_dependent.name' is missing",
                                   "Category key value of item '_item_dependent.name' is missing",
                                   // the block's own definitions lack a type list
                                   "Value 'code' of item_type.code for item '_m.b' is not recognized",
                               }));
    EXPECT_EQ(quoted(b.warnings), (std::vector<std::string>{
                                     "Value for implicit mandatory item '_item_type.name' specified as n.a.",
                                     "Value for mandatory item '_item_dependent.name' specified as n.a.",
                                 }));
    EXPECT_EQ(text(b, "item_type", "name", 1), "_m.b");
}

TEST_F(Dictionaries, SelfCompiledBlocksKeepLoopsAndCheckMandatoryItems)
{
    // Without a dictionary every category has only the implicit key
    // datablock_id: rows that agree on it are not duplicates.
    CifDataBlock plain = read("data_p\nloop_\n_x.a\n_x.b\n 1 2\n 1 2\n 3 4\n", nullptr, 0);
    EXPECT_EQ(plain.categoryRowCount(plain.findCategoryExact("x")), 3);
    EXPECT_EQ(plain.errors.count + plain.warnings.count, 0u);

    // A dictionary of its own: save-frame rows get their implicit names
    // checked, and rows equal on a real key are merged.
    CifDataBlock self = read("data_s\n"
                             "loop_\n_item.name\n_item.category_id\n_item.mandatory_code\n"
                             " '_item.name' item implicit\n '_thing.name' thing yes\n '_thing.value' thing no\n"
                             " '_pair.a' pair no\n '_pair.b' pair no\n"
                             "loop_\n_item_linked.child_name\n_item_linked.parent_name\n '_thing.name' '_item.name'\n"
                             "loop_\n_category_key.id\n_category_key.name\n pair '_pair.a'\n pair '_pair.b'\n"
                             "loop_\n_pair.a\n_pair.b\n x 1\n x 1\n X 2\n y 1\n"
                             "save__s.b\n _item.name '_s.b'\n _thing.value 1\nsave_\n"
                             "save__s.c\n _item.name '_s.c'\n _thing.name .\n _thing.value 2\nsave_\n",
                             nullptr, 0);
    EXPECT_EQ(quoted(self.errors), (std::vector<std::string>{
                                      "Value for mandatory item '_thing.name' is missing at row0",
                                      "Value for mandatory item '_thing.name' specified as an n.a. at row1",
                                  }));
    EXPECT_EQ(self.categoryRowCount(self.findCategoryExact("thing")), 2);
    // pair: a and b are the whole key; x/1 twice merges, X/2 is another key.
    EXPECT_EQ(self.categoryRowCount(self.findCategoryExact("pair")), 3);
}

TEST_F(Dictionaries, LinkCyclesEndAndChildrenInheritTypes)
{
    CifDataBlock cycle = read("data_cycle\n"
                              "loop_\n_item_type_list.code\n_item_type_list.primitive_code\n_item_type_list.construct\n"
                              " code char '[^ ]+'\n"
                              "loop_\n_item.name\n_item.category_id\n_item.mandatory_code\n"
                              " '_x.a' x no\n '_x.b' x no\n '_x.c' x no\n"
                              "loop_\n_item_type.name\n_item_type.code\n '_x.a' code\n"
                              "loop_\n_item_linked.child_name\n_item_linked.parent_name\n"
                              " '_x.a' '_x.b'\n '_x.b' '_x.c'\n '_x.c' '_x.a'\n '_z.child' '_x.a'\n",
                              &ddl());
    std::unique_ptr<ReVarCifArray<CifString>> ancestors(cycle.ancestorNames(CifString("_x.a")));
    ASSERT_TRUE(ancestors);
    EXPECT_EQ(lines(*ancestors), (std::vector<std::string>{"_x.b", "_x.c"}));
    std::unique_ptr<ReVarCifArray<CifString>> descendants(cycle.descendantNames(CifString("_x.a")));
    ASSERT_TRUE(descendants);
    EXPECT_EQ(lines(*descendants), (std::vector<std::string>{"_x.c", "_x.b", "_z.child"}));
    std::unique_ptr<ReVarCifArray<CifString>> special(cycle.ancestorNames(CifString("_q.datablock_id")));
    EXPECT_EQ(lines(*special), (std::vector<std::string>{"_datablock.id"}));

    // _x.b has no type of its own: it takes its ancestor _x.a's. A child
    // named only in item_linked gets its parent's definition.
    for (const char* name : {"_x.b", "_z.child"}) {
        const CifNameAttribute* def = definition(cycle, name);
        ASSERT_TRUE(def) << name;
        EXPECT_STREQ(def->typeCode.data, "code") << name;
    }
}

TEST(CifDefinitions, ConstructEscapesAndFixedDefinitions)
{
    CifDataBlock d;
    CifCategory list = category("item_type_list", {"code", "construct"},
                                {{"a", "\\101b"}, {"b", "x\\qy"}, {"c", "\\t\\n"}, {"d", "x"}, {"e", "\\18z"},
                                 {"name", "?"}, {"code", "[a-z]+"}});
    put(d, list);
    d.buildTypeExpressions();
    EXPECT_EQ(lines(d.typeExpressions),
              (std::vector<std::string>{"Ab", "x\\qy", "\t\n", "x", std::string("\x01z"), "[a-z]+"}));

    // Items no dictionary defines get fixed attributes.
    CifNameAttribute integer;
    integer.name.setText("_n.count");
    integer.valueKind = kCifInteger;
    integer.typeRow = 4;
    d.nameAttributes.append(integer);
    struct Case
    {
        const char* keyword;
        int valueKind;
        int typeRow;
    } cases[] = {{"file_offset", kCifInteger, 4}, {"datablock_id", kCifText, 6}, {"temp.name", kCifText, 5},
                 {"other", kCifText, -1}};
    for (const Case& c : cases) {
        CifDataItem item;
        item.setName("z", c.keyword, nullptr);
        d.applyDefinition(&item);
        EXPECT_EQ(item.definition.valueKind, c.valueKind) << c.keyword;
        EXPECT_EQ(item.definition.typeRow, c.typeRow) << c.keyword;
    }

    // An indexed name finds the list item it indexes.
    CifCategory vectors = category("v", {"matrix", "matrix_x"}, {{"1", "2"}});
    vectors.items.data[0].definition.elementCount = 3;
    EXPECT_EQ(vectors.findItem("MATRIX[1]"), 0);
    EXPECT_EQ(vectors.findItem("matrix_x[1]"), -1);
}

TEST(CifLinks, NumbersWithParenthesesWithoutEsdItemWarn)
{
    CifDataBlock dictionary;
    put(dictionary, category("item_related", {"name", "related_name", "function_code"},
                             {{"_other.x", "_other.y", "alternate"}}));
    CifDataBlock b;
    b.setName("w");
    CifCategory c = category("n", {"count", "label"}, {{"4(1)", "a(1)"}, {"5", "b"}, {"?", "c"}});
    c.items.data[0].definition.valueKind = kCifInteger;
    put(b, c);
    b.linkRelatedItems(&dictionary);
    EXPECT_EQ(lines(b.warnings),
              (std::vector<std::string>{
                  "Warning: Datablock(w) \"Value '4(1)' of '_n.count' does not have 'associated_esd' related item\""}));
}

TEST(CifLinks, ValuesAreCheckedAgainstEveryParent)
{
    CifDataBlock dictionary;
    put(dictionary, category("item_linked", {"child_name", "parent_name"},
                             {{"_c.ref", "_p1.id"}, {"_c.ref", "_p2.id"}, {"_c.other", "_absent.id"}}));
    CifDataBlock b;
    b.setName("b");
    put(b, category("p1", {"id"}, {{"x"}, {"z"}}));
    CifCategory p2 = category("p2", {"id"}, {{"Z"}});
    p2.items.data[0].definition.setCaseSensitive(false); // compares ignoring case
    put(b, p2);
    put(b, category("c", {"ref", "other"}, {{"x", "1"}, {"y", "2"}, {"z", "3"}, {"?", "4"}}));
    b.linkParentsAndChildren(&dictionary);
    b.checkParentValues();

    const CifCategory& c = b.categories.data[b.findCategoryExact("c")];
    const CifDataItem& ref = c.items.data[c.findItem("ref")];
    ASSERT_EQ(ref.parents.count, 2u);
    EXPECT_EQ(ref.parents.data[1].category, b.findCategoryExact("p2"));
    const CifDataItem& other = c.items.data[c.findItem("other")];
    ASSERT_EQ(other.parents.count, 1u); // a parent the block lacks is not compared
    EXPECT_EQ(other.parents.data[0].category, -1);

    const int statuses[] = {kCifMissingInParent, kCifNoParent, kCifPresent, kCifUnknown};
    for (unsigned r = 0; r < 4; ++r)
        EXPECT_EQ(ref.values.data[r].status, statuses[r]) << r;
    EXPECT_EQ(lines(b.errors),
              (std::vector<std::string>{"ERROR: Datablock(b) \"Value 'y' of item '_c.ref' does not exist in any parent item\""}));
    EXPECT_EQ(b.warnings.count, 3u); // x lacks p2; y lacks both
    EXPECT_STREQ(b.warnings.data[0].data,
                 "Warning: Datablock(b) \"Missing the parent item '_p2.id' of item '_c.ref' with value 'x'\"");
}

TEST(CifKeys, EveryDuplicateIsMergedAndTheImplicitKeyAloneMergesNothing)
{
    ReVarCifArray<CifString> keys;
    keys.append(CifString("id"));
    keys.append(CifString("datablock_id"));
    CifDataBlock messages;

    // Three rows with one key: each later one is compared with every
    // earlier row, also after the row before it was merged away.
    CifCategory same = category("s", {"id", "datablock_id"}, {{"a", "b"}, {"a", "b"}, {"a", "b"}});
    checkCategoryKeys(&same, &same, &keys, &messages, -1);
    EXPECT_EQ(same.rowCount(), 1u);

    // New rows against an existing category, in another order.
    CifCategory existing = category("s", {"id", "datablock_id", "v"}, {{"x", "b", "?"}, {"y", "b", "?"}});
    CifCategory incoming = category("s", {"id", "datablock_id", "v"}, {{"y", "b", "2"}, {"x", "b", "1"}});
    checkCategoryKeys(&incoming, &existing, &keys, &messages, -1);
    EXPECT_EQ(incoming.rowCount(), 0u);
    const CifDataItem& v = existing.items.data[existing.findItem("v")];
    EXPECT_STREQ(v.values.data[0].text.data, "1"); // the "?" took the merged row's value
    EXPECT_STREQ(v.values.data[1].text.data, "2");

    // datablock_id alone is no key: a loop of an undefined category keeps
    // all its rows.
    ReVarCifArray<CifString> implicitOnly;
    implicitOnly.append(CifString("datablock_id"));
    CifCategory loop = category("u", {"v", "datablock_id"}, {{"1", "b"}, {"2", "b"}, {"2", "b"}});
    checkCategoryKeys(&loop, &loop, &implicitOnly, &messages, -1);
    EXPECT_EQ(loop.rowCount(), 3u);
}

TEST(CifSelfCheck, NamesFilledFromFramesServeTheLaterFrames)
{
    // The frame of _thing.name leaves out its own item name; once filled in,
    // the mandatory code it carries decides the implicit item of _x.y.
    std::deque<CifDataBlock> out;
    parseText("data_s\n"
              "loop_\n_item.name\n_item.category_id\n_item.mandatory_code\n '_item.name' item implicit\n"
              "loop_\n_item_linked.child_name\n_item_linked.parent_name\n '_thing.name' '_item.name'\n"
              "save__thing.name\n _item.category_id thing\n _item.mandatory_code implicit\nsave_\n"
              "save__x.y\n _item.name '_x.y'\n _thing.value 5\nsave_\n",
              out, nullptr, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(text(out[0], "item", "name", 1), "_thing.name");
    EXPECT_EQ(text(out[0], "thing", "name", 0), "_x.y");
    EXPECT_EQ(out[0].errors.count, 0u);
}
