#include <gtest/gtest.h>

#include "cif/cif_block_cache.h"
#include "cif/cif_data_block.h"
#include "cif_test_util.h"

#include <cstring>
#include <string>

using namespace ciftest;

namespace {

// A data block "test" read from a.cif with one category "cell" whose items
// are checked against a hand-made dictionary.
struct CheckFixture
{
    CifDataBlock dictionary;
    CifDataBlock block;

    CheckFixture()
    {
        dictionary.setName("dict");
        dictionary.typeExpressions.append(CifString("[+-]?[0-9]+"));     // row 0: int
        dictionary.typeExpressions.append(CifString("[A-Za-z ]+"));      // row 1: text
        dictionary.typeExpressions.append(CifString("-?[0-9]+[.]?[0-9]*")); // row 2: real
        block.setName("test");
        block.fileName.setText("a.cif");
        CifCategory cell;
        cell.name.setText("cell");
        addItem(cell, "n", kCifInteger, 0, false);
        addItem(cell, "t", kCifText, 1, false);
        addItem(cell, "u", kCifText, 1, true);
        addItem(cell, "x", kCifReal, 2, false);
        addItem(cell, "z", kCifText, -1, false);
        put(block, cell);
    }

    static void addItem(CifCategory& c, const char* keyword, int kind, int typeRow, bool caseSensitive)
    {
        CifDataItem item;
        item.setName("cell", keyword, nullptr);
        item.definition.valueKind = kind;
        item.definition.typeRow = typeRow;
        item.definition.setCaseSensitive(caseSensitive);
        c.items.append(item);
    }

    int check(const char* keyword, CifItemValue& v)
    {
        const int i = block.categories.data[0].findItem(keyword);
        return block.checkValue(&dictionary, &v, 0, i, 5);
    }

    std::string lastError() const
    {
        return block.errors.count ? block.errors.data[block.errors.count - 1].data : "";
    }
};

} // namespace

TEST(CifValueChecks, TypeExpressionMustMatchTheWholeText)
{
    struct Case
    {
        const char* keyword;
        int kind;
        const char* text;
        int result;
        int status;
        const char* message; // the quoted part of the new error, or null
    } cases[] = {
        {"n", kCifInteger, "12", 1, 0, nullptr},
        {"n", kCifInteger, "12a", 0, kCifTypeMismatch,
         "Value '12a' of item '_cell.n' does not match regular expression [+-]?[0-9]+ 2 'a'"},
        {"n", kCifInteger, "x", 0, kCifTypeMismatch,
         "Value 'x' of item '_cell.n' does not match regular expression [+-]?[0-9]+ 1 ''"},
        {"n", kCifInteger, "?", 1, kCifUnknown, nullptr},
        {"n", kCifInteger, ".", 1, kCifInapplicable, nullptr},
        {"z", kCifText, "anything", 1, 0, "item_type.code  for item '_cell.z' is not recognized"},
    };
    for (const Case& c : cases) {
        CheckFixture f;
        CifItemValue v = value(c.text, c.kind);
        EXPECT_EQ(f.check(c.keyword, v), c.result) << c.text;
        EXPECT_EQ(v.status, c.status) << c.text;
        if (c.message) {
            EXPECT_EQ(f.lastError(), std::string("ERROR: File[a.cif(line 5)] Datablock(test) \"") + c.message + "\"");
            EXPECT_EQ((v.flags & kCifTypeChecked) == 0, c.result == 0);
        } else {
            EXPECT_EQ(f.block.errors.count, 0u) << c.text;
        }
    }

    // A changed expression is compiled again; one that does not compile
    // fails the value and reports on the dictionary.
    CheckFixture f;
    CifItemValue v = value("12a", kCifInteger);
    EXPECT_EQ(f.check("n", v), 0);
    f.dictionary.typeExpressions.data[0] = CifString("[0-9]+a");
    CifItemValue again = value("12a", kCifInteger);
    EXPECT_EQ(f.check("n", again), 1);
    f.dictionary.typeExpressions.data[0] = CifString("([0-9]");
    CifItemValue broken = value("1", kCifInteger);
    EXPECT_EQ(f.check("n", broken), 0);
    ASSERT_EQ(f.dictionary.errors.count, 1u);
    EXPECT_STREQ(f.dictionary.errors.data[0].data,
                 "ERROR: Datablock(dict) \"Regular expression compilation error '' category item_type_list row 0\"");
}

TEST(CifValueChecks, EnumerationComparesSimplifiedText)
{
    struct Case
    {
        const char* keyword;
        const char* text;
        int result;
    } cases[] = {
        {"t", " beta ", 1}, {"t", "ALPHA", 1}, {"t", "gamma", 0},
        {"u", "Beta", 1},   {"u", "beta", 0},  {"t", "?", 1}, {"u", ".", 1},
    };
    for (const Case& c : cases) {
        CheckFixture f;
        put(f.dictionary, category("item_enumeration", {"name", "value"},
                                   {{"_cell.t", "alpha"}, {"_cell.t", "Beta"}, {"_cell.u", "Beta"}}));
        CifItemValue v = value(c.text);
        EXPECT_EQ(f.check(c.keyword, v), c.result) << c.keyword << " " << c.text;
        if (c.result == 0) {
            EXPECT_EQ(v.status, kCifNotEnumerated);
            EXPECT_EQ(f.lastError(), std::string("ERROR: File[a.cif(line 5)] Datablock(test) \"Value '") + c.text +
                                         "' of item '_cell." + c.keyword + "' is not in enumeration list\"");
        }
    }
}

TEST(CifValueChecks, RangeBoundsAreExclusiveUnlessEqual)
{
    struct Case
    {
        const char* minimum;
        const char* maximum;
        const char* number;
        int result;
    } cases[] = {
        {"0", "1", "1", 0},    {"0", "1", "0", 0},  {"0", "1", "0.5", 1}, {"0", "0", "0", 1},
        {"0", "0", "0.1", 0},  {".", "1", "-100", 1}, {".", "1", "1", 0}, {"0", ".", "5", 1},
        {"0", ".", "0", 0},    {"0", "1", "?", 1},  {"0", "1", ".", 1},
    };
    for (const Case& c : cases) {
        CheckFixture f;
        put(f.dictionary, category("item_range", {"name", "maximum", "minimum"},
                                   {{"_cell.x", c.maximum, c.minimum}, {"_cell.other", "1", "0"}}));
        CifItemValue v = value(c.number, kCifReal);
        const int before = v.status;
        EXPECT_EQ(f.check("x", v), c.result) << c.minimum << " " << c.maximum << " " << c.number;
        EXPECT_EQ(v.status, c.result ? before : kCifOutOfRange);
    }
    CheckFixture f;
    put(f.dictionary, category("item_range", {"name", "maximum", "minimum"}, {{"_cell.x", "1", "0"}}));
    CifItemValue v = value("1", kCifReal);
    f.check("x", v);
    EXPECT_EQ(f.lastError(),
              "ERROR: File[a.cif(line 5)] Datablock(test) \"Value '1.000000' of item '_cell.x' is out of item range\"");
}

// The table-driven match of one repeated character class must give
// regexec's code and match length for every text it accepts.
TEST(CifValueChecks, SimpleTypeExpressionsMatchLikeRegexec)
{
    const char* expressions[] = {"[^\\t\\n \"]*", "[^\\n]*", ".*", "[0-9]+", "[_A-Za-z0-9]+", "_[^\\t\\n \"]+",
                                 "[]a-]*", "[-x]+", "[^]x]*", "[a\\-z]+", "[[:alpha:]]+", "[0-9]+[.]"};
    const char* texts[] = {"",       "abc",     "a b",       "x\ty",         "tnt",        "\\",
                           "12a34",  "-12",     "_a.b",      "line\nnext",   "]]a-b",      "a-]x",
                           "z-z",    "  lead",  "\"q\"",      "caf\xc3\xa9", "end ",       "\x7f"};
    int simpleCount = 0;
    for (const char* expression : expressions) {
        CifCompiledExpression entry;
        entry.expression = CifString(expression);
        ASSERT_EQ(regcomp(&entry.regex, expression, REG_EXTENDED), 0) << expression;
        entry.compiled = true;
        entry.prepareSimple();
        simpleCount += entry.simple ? 1 : 0;
        for (const char* text : texts) {
            regmatch_t match[1];
            const int expected = regexec(&entry.regex, text, 1, match, 0);
            const long expectedLength = expected == 0 ? long(match[0].rm_eo - match[0].rm_so) : 0;
            int result = -1;
            long matched = -1;
            if (entry.matchSimple(text, unsigned(std::strlen(text)), &result, &matched)) {
                EXPECT_EQ(result, expected) << expression << " on '" << text << "'";
                EXPECT_EQ(matched, expectedLength) << expression << " on '" << text << "'";
            }
        }
        regfree(&entry.regex);
    }
    // Everything but the named class, the two-part and the prefixed ones.
    EXPECT_EQ(simpleCount, 9);
}
