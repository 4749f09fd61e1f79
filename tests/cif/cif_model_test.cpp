/*
 * Builds data blocks, values, items and queries in memory, with no CIF file read, and checks the
 * status codes and stored text they give back. Values go into items, items make up categories, and
 * a block keeps its categories sorted for lookup. The last test takes such categories through a
 * join and then a row filter, which have to run in that order. Many calls report through their
 * return value, so a refused or partly honoured call shows up as a code rather than an exception.
 */
#include <gtest/gtest.h>

#include "cif/cif_data_block.h"
#include "cif/cif_query.h"
#include "cif_test_util.h"

#include <memory>

using namespace ciftest;

TEST(CifDataBlock, MessageLines)
{
    struct Case
    {
        const char* fileName;
        int kind;
        // A line of -1 means no line is known: the file name then stands in round brackets without
        // a line part. With an empty file name the line number is dropped as well, even when it is
        // 12.
        int line;
        const char* expected;
    } cases[] = {
        {"a.cif", 1, 12, "ERROR: File[a.cif(line 12)] Datablock(x) \"abc\""},
        {"a.cif", 2, -1, "Warning: File(a.cif) Datablock(x) \"abc\""},
        {"", 1, 12, "ERROR: Datablock(x) \"abc\""},
    };
    for (const Case& c : cases) {
        CifDataBlock block;
        block.setName("x");
        block.fileName.setText(c.fileName);
        block.addMessage(c.kind, c.line, "abc");
        const auto& list = c.kind == 1 ? block.errors : block.warnings;
        ASSERT_EQ(list.count, 1u);
        EXPECT_STREQ(list.data[0].data, c.expected);
    }
    CifDataBlock block;
    // Kind 1 goes to errors and kind 2 to warnings; kind 3 ends up in neither list.
    block.addMessage(3, 1, "dropped");
    EXPECT_EQ(block.errors.count + block.warnings.count, 0u);
}

TEST(CifDataBlock, FindCategoryIgnoresCase)
{
    CifDataBlock block;
    // findCategory gives the place where the name is or would be inserted, so 0 on an empty block
    // doesn't mean a match. Only findCategoryExact reports absence, with -1.
    EXPECT_EQ(block.findCategory("cell"), 0);
    EXPECT_EQ(block.findCategoryExact("cell"), -1);
    put(block, category("cell", {"length_a"}, {{"5.0"}}));
    // With only "cell" stored, "atom_site" sorts before it and gives 0, the same answer as the
    // real match "CELL" below; "symmetry" sorts after it and gives 1.
    EXPECT_EQ(block.findCategory("atom_site"), 0);
    EXPECT_EQ(block.findCategory("symmetry"), 1);
    EXPECT_EQ(block.findCategory("CELL"), 0);
    EXPECT_EQ(block.findCategoryExact("atom_site"), -1);
    EXPECT_EQ(block.findCategoryExact("Cell"), 0);

    // Categories stay sorted whatever order they arrive in.
    for (const char* name : {"symmetry", "atom_site", "Exptl", "diffrn"})
        put(block, category(name, {"id"}, {{"1"}}));
    std::vector<std::string> names;
    for (const CifCategory& c : block.categories)
        names.emplace_back(c.name.data);
    // "Exptl" stands between "diffrn" and "symmetry" because the order ignores case; plain byte
    // order would put the capital E first.
    EXPECT_EQ(names, (std::vector<std::string>{"atom_site", "cell", "diffrn", "Exptl", "symmetry"}));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(block.findCategoryExact(names[i].c_str()), int(i));
}

TEST(CifItemValue, SetConvertAssign)
{
    // set: marks and kinds.
    struct SetCase
    {
        int kind;
        int mark;
        const char* text;
        // For marks 1 and 2 the status returned is the mark itself and the text is left empty,
        // while the kind is still set.
        int status;
        const char* stored;
    } sets[] = {
        {kCifText, 1, "x", 1, ""}, {kCifText, 2, ".", 2, ""},
        {kCifText, 0, "abc", 0, "abc"}, {kCifInteger, 0, "42", 0, "42"},
        {kCifReal, 0, "5.431(2)", 0, "5.431(2)"},
    };
    for (const SetCase& c : sets) {
        CifItemValue v;
        EXPECT_EQ(v.set(c.kind, c.mark, c.text), c.status) << c.text;
        EXPECT_STREQ(v.text.data, c.stored);
        EXPECT_EQ(v.valueKind, c.kind);
    }
    CifItemValue real;
    real.set(kCifReal, 0, "5.431(2)");
    EXPECT_DOUBLE_EQ(real.realValue, 5.431);
    // A value built as a list refuses a plain set, even one that only marks it unknown.
    CifItemValue list(kCifText, 3, 0);
    EXPECT_EQ(list.set(kCifText, 1, "?"), kCifListRefused);

    // Construction from text.
    EXPECT_EQ(CifItemValue(0, CifString("")).status, kCifUnknown);
    EXPECT_EQ(CifItemValue(0, CifString(".")).status, kCifInapplicable);
    CifItemValue text(0, CifString("x"));
    EXPECT_EQ(text.status, kCifPresent);
    ASSERT_TRUE(text.textValue());
    EXPECT_STREQ(text.textValue()->data, "x");

    // convertType truncates toward zero and never changes the text as read.
    struct ConvertCase
    {
        int from;
        const char* text;
        int to;
        double number;
        // Null for numeric targets, where number is compared instead. For "05" the converted text
        // is "5", made from the integer, while the text as read stays "05".
        const char* textCopy;
    } converts[] = {
        {kCifText, "12.7", kCifInteger, 12, nullptr}, {kCifText, "-12.7", kCifInteger, -12, nullptr},
        {kCifInteger, "05", kCifText, 0, "5"},         {kCifReal, "2.5", kCifInteger, 2, nullptr},
        {kCifInteger, "7", kCifReal, 7, nullptr},
    };
    for (const ConvertCase& c : converts) {
        CifItemValue v = value(c.text, c.from);
        v.convertType(c.to);
        EXPECT_EQ(v.valueKind, c.to);
        EXPECT_STREQ(v.text.data, c.text);
        if (c.textCopy) {
            ASSERT_TRUE(v.textValue());
            EXPECT_STREQ(v.textValue()->data, c.textCopy);
        } else {
            EXPECT_DOUBLE_EQ(v.number(), c.number) << c.text;
        }
    }

    // assign: a copy when the kinds agree, else the text with status 10004.
    CifItemValue target = value("1", kCifInteger);
    EXPECT_EQ(target.assign(value("9", kCifInteger)), 0);
    EXPECT_EQ(target.integerValue, 9);
    // The mismatch is reported, yet the target changes: it keeps its integer kind and takes over
    // the text "abc".
    EXPECT_EQ(target.assign(value("abc", kCifText)), kCifWrongKind);
    EXPECT_EQ(target.valueKind, kCifInteger);
    EXPECT_STREQ(target.text.data, "abc");

    EXPECT_EQ(value("x").setInteger(3), kCifWrongKind);
    CifItemValue marked = value("17", kCifInteger);
    // setStatus returns the new status and keeps the text, unlike set with a mark, which empties
    // it.
    EXPECT_EQ(marked.setStatus(kCifMissingInParent), kCifMissingInParent);
    EXPECT_STREQ(marked.text.data, "17");
}

TEST(CifDataItem, RowAccessAndListElements)
{
    CifDataItem item;
    item.setName("cell", "Length_A", "_cell_length_a");
    // The definition name is built in lower case from category and keyword; the spelling in the
    // file is kept apart in writtenName.
    EXPECT_STREQ(item.definition.name.data, "_cell.length_a");
    EXPECT_STREQ(item.writtenName->aliasName.data, "_cell_length_a");

    CifItemValue unknown = value("?");
    CifItemValue dot = value(".");
    // Unknown and inapplicable values are accepted as rows, so they count towards the row numbers.
    EXPECT_EQ(item.appendValue(&unknown), 1);
    EXPECT_EQ(item.appendValue(&dot), 1);
    CifItemValue real = value("1.5", kCifReal);
    EXPECT_EQ(item.appendValue(&real), kCifWrongKind); // kept all the same
    EXPECT_EQ(item.values.count, 3u);
    CifItemValue* out = nullptr;
    // The return value is the status of the value found, 1 for "?" and 2 for ".", and the pointer
    // refers to the item's own array, not to a copy.
    EXPECT_EQ(item.getValue(0, &out), 1);
    EXPECT_EQ(out, &item.values.data[0]);
    EXPECT_EQ(item.getValue(1, &out), 2);
    // Three values give rows 0 to 2, so row 3 is already out of range.
    EXPECT_EQ(item.getValue(3, &out), kCifBadRow);
    EXPECT_EQ(item.insertValue(5, &real), kCifBadRow);
    EXPECT_EQ(item.removeValue(3), kCifBadRow);

    // A list item of three elements: the element after the last one is
    // appended, one further is refused.
    CifDataItem vector;
    vector.setName("x", "v", nullptr);
    vector.definition.elementCount = 3;
    CifItemValue list(kCifText, 3, 0);
    list.elements()->append(value("a"));
    vector.appendValue(&list);
    // The list holds one element, so index 1 is the next free place and the call extends it to
    // two. Index 3 then lies past both the next place and the element count of 3.
    EXPECT_EQ(vector.replaceValue(0, &unknown, 1), 1);
    EXPECT_EQ(vector.replaceValue(0, &unknown, 3), kCifBadRow);
    CifString* text = nullptr;
    EXPECT_EQ(vector.getText(0, &text, 0), 0);
    EXPECT_STREQ(text->data, "a");
    // Reading is stricter than replacing: index 2 is within the defined three elements, but only
    // two exist.
    EXPECT_EQ(vector.getText(0, &text, 2), kCifBadRow);
}

TEST(CifQuery, JoinOfTwoCategoriesFilteredByCondition)
{
    CifDataBlock block;
    put(block, category("a", {"id", "x"}, {{"1", "p"}, {"2", "q"}, {"3", "r"}}));
    put(block, category("b", {"id", "y"}, {{"2", "s"}, {"3", "t"}}));

    CifQuery query;
    query.addCategory("a");
    query.addCategory("B");
    query.addSelectItem("a", "x");
    query.addSelectItem("b", "y");
    // The link states a.id = b.id. The join doesn't apply it; filterRows does so later.
    CifJoinCondition link;
    link.category.setText("a");
    link.item.setText("id");
    link.rightCategory.setText("b");
    link.rightItem.setText("id");
    query.conditions.append(link);

    // The caller owns the joined category, hence the unique_ptr.
    std::unique_ptr<CifCategory> result(block.joinQueryCategories(&query));
    ASSERT_TRUE(result);
    EXPECT_STREQ(result->name.data, "a.b");
    // Three rows of a times two of b, every pair still present.
    ASSERT_EQ(result->rowCount(), 6u); // the first category varies fastest
    // The id columns are in the result although only x and y were selected; the filter needs them
    // to test the link.
    const int aId = result->findItem("_a.id");
    const int bY = result->findItem("_b.y");
    ASSERT_GE(aId, 0);
    ASSERT_GE(bY, 0);
    std::string column;
    for (const CifItemValue& v : result->items.data[aId].values)
        column += v.text.data;
    EXPECT_EQ(column, "123123");

    // Of the six pairs only those with ids 2-2 and 3-3 remain, giving x "q", "r" and y "s", "t".
    // Columns keep their places, so bY is still valid afterwards.
    result->filterRows(&query);
    ASSERT_EQ(result->rowCount(), 2u);
    EXPECT_STREQ(result->items.data[result->findItem("_a.x")].values.data[0].text.data, "q");
    EXPECT_STREQ(result->items.data[bY].values.data[1].text.data, "t");

    // A constant condition, and a category the block lacks.
    CifItemValue wanted = value("3");
    // Picks x from the rows of a whose id equals "3", which leaves the single row holding "r".
    std::unique_ptr<CifCategory> selected(
        block.selectWhereEqual(&wanted, CifString("id"), CifString("a"), CifString("x")));
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->rowCount(), 1u);
    EXPECT_STREQ(selected->items.data[selected->findItem("_a.x")].values.data[0].text.data, "r");
    // A missing category yields a null pointer, not an empty result, so callers must test for it.
    EXPECT_EQ(block.selectWhereEqual(&wanted, CifString("id"), CifString("zzz"), CifString("x")), nullptr);
}
