#include <gtest/gtest.h>

#include "cif/cif_data_block.h"
#include "cif/cif_file_io.h"
#include "cif/cif_parse_faults.h"
#include "cif_test_util.h"

#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace ciftest;

namespace {

struct Token
{
    int kind;
    std::string text;
    int flag;
    bool operator==(const Token& o) const { return kind == o.kind && text == o.text && flag == o.flag; }
};

void PrintTo(const Token& t, std::ostream* os)
{
    *os << "{" << t.kind << ", \"" << t.text << "\", " << t.flag << "}";
}

std::vector<Token> tokens(const std::string& text, CifDataBlock& messages)
{
    CifFileIo lexer;
    lexer.openText(text.data(), unsigned(text.size()), "t.cif");
    std::vector<Token> out;
    for (int guard = 0; guard < 100; ++guard) {
        const int kind = lexer.nextToken(&messages, nullptr);
        if (kind == CifFileIo::kEnd)
            break;
        out.push_back({kind, std::string(lexer.token.data, lexer.token.length), lexer.valueFlag});
    }
    return out;
}

std::vector<std::string> quotedMessages(const CifDataBlock& block)
{
    std::vector<std::string> out;
    for (const CifString& s : block.errors) {
        std::string line = s.data;
        const size_t open = line.find('"');
        out.push_back(line.substr(open + 1, line.size() - open - 2));
    }
    return out;
}

} // namespace

TEST(CifLexer, Tokens)
{
    const int V = CifFileIo::kValue;
    struct Case
    {
        std::string text;
        std::vector<Token> expected;
        std::vector<std::string> errors;
    } cases[] = {
        {"'O'Neil' 'it''s' \"q\" 'last'", {{V, "O'Neil", 0}, {V, "it''s", 0}, {V, "q", 0}, {V, "last", 0}}, {}},
        {"'abc\nx", {{V, "abc", 0}, {V, "x", 0}}, {"Unmatched '"}},
        {"\"abc", {{V, "abc", 0}}, {"Unmatched \""}},
        {"? . '?' a\\'b", {{V, "?", 1}, {V, ".", 2}, {V, "?", 0}, {V, "a\\'b", 0}}, {}},
        {"# one\n# two\n_a.b#c x", {{CifFileIo::kItemName, "_a.b#c", 0}, {V, "x", 0}}, {}},
        {"LOOP_ Data_x global_ include_ loop_x",
         {{CifFileIo::kLoop, "LOOP_", 0}, {CifFileIo::kData, "Data_x", 0}, {CifFileIo::kGlobal, "global_", 0},
          {CifFileIo::kInclude, "include_", 0}, {CifFileIo::kLoop, "loop_x", 0}},
         {}},
        {"SAVE_", {{CifFileIo::kSaveEnd, "SAVE_", 0}}, {"Reserved word 'save' redundent"}},
        {"save_cat save__c.i save_",
         {{CifFileIo::kSaveCategory, "save_cat", 0}, {CifFileIo::kSaveItem, "save__c.i", 0},
          {CifFileIo::kSaveEnd, "save_", 0}},
         {"Reserved word 'save_' missing"}},
        {";\nline1\nline2\n; x", {{V, "line1\nline2", 0}, {V, "x", 0}}, {}},
        // A ';' opens a text field only at the start of a line.
        {"a;b ;inline x;\n;text\n;", {{V, "a;b", 0}, {V, ";inline", 0}, {V, "x;", 0}, {V, "text", 0}}, {}},
        {"_e ;SADABS(Sheldrick)1996;\n_f The",
         {{CifFileIo::kItemName, "_e", 0}, {V, ";SADABS(Sheldrick)1996;", 0}, {CifFileIo::kItemName, "_f", 0},
          {V, "The", 0}},
         {}},
        // No escapes: a backslash does not keep a quote from closing.
        {"'Fake journal \\' \"a\\\" b\\\"\" x",
         {{V, "Fake journal \\", 0}, {V, "a\\", 0}, {V, "b\\\"\"", 0}, {V, "x", 0}},
         {}},
        // '#' inside a quoted value or a word is an ordinary character.
        {"'a # b' \"#c\" d#e #f", {{V, "a # b", 0}, {V, "#c", 0}, {V, "d#e", 0}}, {}},
        // Only a bare '?' or '.' is unknown or inapplicable.
        {"'.' \".\" .5 ?x", {{V, ".", 0}, {V, ".", 0}, {V, ".5", 0}, {V, "?x", 0}}, {}},
        // A bare value cannot begin with '_' (a name) or '$'; quoted it
        // can. One beginning with '[' or ']' is read as written, as other
        // readers of CIF 1.1 read it (the parser notes it, once per item).
        {"'_q' _q '$f' '[1]'", {{V, "_q", 0}, {CifFileIo::kItemName, "_q", 0}, {V, "$f", 0}, {V, "[1]", 0}}, {}},
        {"$f [1] ]x a[1]", {{V, "$f", 0}, {V, "[1]", 0}, {V, "]x", 0}, {V, "a[1]", 0}},
         {cif_fault::kReservedValueStart}},
        {";never closed\nx", {{V, "never closed\nx", 0}}, {"Unterminated text field"}},
        {"_a.b\r\n'x'\r\n;\r\nt\r\n;\r\n", {{CifFileIo::kItemName, "_a.b", 0}, {V, "x", 0}, {V, " \nt ", 0}}, {}},
        // A CR alone ends a line too (a text field closes at a ';' after one),
        // and CR CR LF is a line end and a blank line.
        {"_a.b\r'x'\r;\rt\r;\rloop_", {{CifFileIo::kItemName, "_a.b", 0}, {V, "x", 0}, {V, "t", 0},
                                         {CifFileIo::kLoop, "loop_", 0}}, {}},
        {"_a.b\r\r\n'x'\r\r\n\r\r\n?", {{CifFileIo::kItemName, "_a.b", 0}, {V, "x", 0}, {V, "?", 1}}, {}},
        // A leading UTF-8 byte-order mark is no part of the text; elsewhere
        // those bytes are ordinary characters.
        {"\xEF\xBB\xBF" "data_x _a.b \xEF\xBB\xBF",
         {{CifFileIo::kData, "data_x", 0}, {CifFileIo::kItemName, "_a.b", 0}, {V, "\xEF\xBB\xBF", 0}}, {}},
        {"a\xff" "b", {{V, "a\xff" "b", 0}}, {}},
        {std::string("a\0b c", 5), {{V, "a", 0}}, {"NUL character in the text"}},
    };
    for (const Case& c : cases) {
        CifDataBlock messages;
        EXPECT_EQ(tokens(c.text, messages), c.expected) << c.text;
        EXPECT_EQ(quotedMessages(messages), c.errors) << c.text;
    }
}

TEST(CifLexer, LineNumbersAndSeeking)
{
    CifFileIo io;
    const char text[] = "ab\ncd\nef";
    io.openText(text, 8, "t");
    EXPECT_EQ(io.newlineCount, 2);
    EXPECT_EQ(io.seek(4, 0), 4);
    EXPECT_EQ(io.line(), 2);
    EXPECT_EQ(io.getChar(), 'd');
    EXPECT_EQ(io.seek(-10, 1), -5); // stops at the start
    EXPECT_EQ(io.line(), 1);
    EXPECT_EQ(io.seek(100, 1), 7);  // stops at the last character
    EXPECT_EQ(io.getChar(), 'f');
    EXPECT_EQ(io.getChar(), -1);
    EXPECT_EQ(io.line(), 3);

    // Messages count lines alike whatever ends them: LF, CR, CR LF, and CR
    // CR LF as a line end and a blank line; so does the line of a NUL byte.
    const struct
    {
        std::string text;
        const char* message;
    } lineCases[] = {
        {"x\n\n'open\ny", "ERROR: File[t(line 3)] Datablock() \"Unmatched '\""},
        {"x\r\r'open\ry", "ERROR: File[t(line 3)] Datablock() \"Unmatched '\""},
        {"x\r\n\r\n'open\r\ny", "ERROR: File[t(line 3)] Datablock() \"Unmatched '\""},
        {"x\r\r\n'open\r\r\ny", "ERROR: File[t(line 3)] Datablock() \"Unmatched '\""},
        {"\xEF\xBB\xBFx\n'open\ny", "ERROR: File[t(line 2)] Datablock() \"Unmatched '\""},
        {std::string("x\r\ry\r\0z", 8), "ERROR: File[t(line 4)] Datablock() \"NUL character in the text\""},
    };
    for (const auto& c : lineCases) {
        CifDataBlock messages;
        messages.fileName.setText("t");
        CifFileIo lexer;
        lexer.openText(c.text.data(), unsigned(c.text.size()), "t");
        while (lexer.nextToken(&messages, nullptr) != CifFileIo::kEnd) {
        }
        ASSERT_EQ(messages.errors.count, 1u) << c.text;
        EXPECT_STREQ(messages.errors.data[0].data, c.message) << c.text;
    }
}

TEST(CifParser, Messages)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> errors;
    } cases[] = {
        {"data_a\n_x.a\n_x.b 1\n", {"Item value expected"}},
        {"data_a\nloop_\n1 2\n", {"Item name expected"}},
        {"data_a\nloop_\n_x.a\n_x.b\n", {"Item value expected"}},
        {"data_a\nloop_ _x.a _x.b _x.c\n1 2 3 4 5 6 7\n", {"Number of item values does not match number of item names"}},
        {"data_a\nloop_ _x.a _y.b\n1 2\n", {"Item name '_y.b' is not in the same category group 'x'"}},
        {"data_a\n_x.a 1\n_x.a 2\n", {"Duplicate item names"}},
        {"data_a\nloop_ _x.a _x.A\n1 2\n", {"Duplicate item names"}},
        {"data_a\n_x.a 1\n_y.b 2\n_x.c 3\n", {"Repeated category 'x' at item name '_x.c'"}},
        // A name met again in a later group of its category, alone or in a loop.
        {"data_a\n_x.a 1\n_y.b 2\n_X.A 3\n", {"Repeated category 'X' at item name '_X.A'", "Duplicate item names"}},
        {"data_a\n_x.a 1\n_y.b 2\nloop_ _x.b _x.a\n1 2\n",
         {"Repeated category 'x' at item name '_x.b'", "Duplicate item names"}},
        {"data_a\nsave_f\nsave_\n", {"Item name or reserved word 'loop_' is expected"}},
        {"data_a\ninclude_ /no/such/file.cif\n_x.a 1\n", {}},
    };
    for (const Case& c : cases) {
        std::deque<CifDataBlock> blocks;
        parseText(c.text, blocks, nullptr, 0);
        ASSERT_EQ(blocks.size(), 1u) << c.text;
        EXPECT_EQ(quotedMessages(blocks[0]), c.errors) << c.text;
    }
}

// Real files write vectors and chemical names bare: "k1 [0 0 0]" beside a
// propagation vector's label, "[Pt(bpy)~2~][Au(CN)~2~]~2~" as a common name.
// Each value is read as written (blanks still part values, "[0 0 0]" is
// three, as other readers of CIF 1.1 read it), with no fault; each item
// given one is noted once in its block, however many rows give one, and a
// quoted value is no bare one.
TEST(CifParser, BareValuesBeginningWithABracketAreReadAsWritten)
{
    std::deque<CifDataBlock> blocks;
    const bool complete = parseText("data_one\n_chemical.name_common [Pt(bpy)~2~][Au(CN)~2~]~2~\n"
                                    "loop_ _parent_propagation_vector.id _parent_propagation_vector.kxkykz\n"
                                    "k1 [0 0 0]\nk2 ]1/2,0,0]\nk3 '[1,1,1]'\n"
                                    "_x.a '[quoted]'\n"
                                    "data_two\nloop_ _parent_propagation_vector.id _parent_propagation_vector.kxkykz\n"
                                    "k1 [0,0,0]\n"
                                    "data_three\n_x.a $frame\n",
                                    blocks, nullptr, 0);
    EXPECT_TRUE(complete);
    ASSERT_EQ(blocks.size(), 3u);
    const CifDataBlock& one = blocks[0];
    EXPECT_TRUE(cifParseFaults(one).empty());
    EXPECT_TRUE(quotedMessages(one).empty());
    EXPECT_EQ(text(one, "chemical", "name_common", 0), "[Pt(bpy)~2~][Au(CN)~2~]~2~");
    EXPECT_EQ(text(one, "parent_propagation_vector", "kxkykz", 0), "[0");
    EXPECT_EQ(text(one, "parent_propagation_vector", "kxkykz", 2), "]1/2,0,0]");
    EXPECT_EQ(text(one, "parent_propagation_vector", "kxkykz", 3), "[1,1,1]");
    EXPECT_EQ(cifBareBracketItems(one),
              (std::vector<std::string>{"_chemical.name_common", "_parent_propagation_vector.kxkykz"}));
    EXPECT_EQ(cifBareBracketItems(blocks[1]), (std::vector<std::string>{"_parent_propagation_vector.kxkykz"}));
    // '$' still cannot begin a bare value.
    EXPECT_EQ(quotedMessages(blocks[2]), (std::vector<std::string>{cif_fault::kReservedValueStart}));
    EXPECT_TRUE(cifBareBracketItems(blocks[2]).empty());
}

TEST(CifParser, ItemsLoopsAndBlocks)
{
    std::deque<CifDataBlock> blocks;
    const bool complete = parseText("_x.first 0\n"
                                    "data_one\n_x.a 1\n_x.b\n'two words'\n"
                                    "loop_ _y.a _y.b _y.c\n 1 2 3 4 5 6 7\n"
                                    "_z.a ? _z.b .\n"
                                    "data_two\nloop_ _w.id\n a b\n",
                                    blocks, nullptr, 0);
    EXPECT_TRUE(complete);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_STREQ(blocks[0].name.data, ""); // items before the first header
    EXPECT_STREQ(blocks[1].name.data, "one");
    EXPECT_EQ(text(blocks[1], "x", "b", 0), "two words");
    // The loop's third row is incomplete: its last two columns are unknown.
    EXPECT_EQ(blocks[1].categoryRowCount(blocks[1].findCategoryExact("y")), 3);
    EXPECT_EQ(text(blocks[1], "y", "a", 2), "7");
    const CifCategory& y = blocks[1].categories.data[blocks[1].findCategoryExact("y")];
    EXPECT_EQ(y.items.data[y.findItem("c")].values.data[2].status, kCifUnknown);
    // A row of "?" and "." only carries nothing.
    EXPECT_EQ(blocks[1].findCategoryExact("z"), -1);
    EXPECT_EQ(blocks[2].categoryRowCount(blocks[2].findCategoryExact("w")), 2);
    EXPECT_EQ(text(blocks[2], "w", "datablock_id", 1), "two");

    // A value out of place ends the read.
    std::deque<CifDataBlock> stopped;
    EXPECT_FALSE(parseText("data_a\n_x.a 1\nstray\n_x.b 2\n", stopped, nullptr, 0));
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].categoryRowCount(0), 1);
}

TEST(CifParser, GarbageAndFilesDoNotCrash)
{
    std::mt19937 random(7);
    const char pieces[] = "_.;'\"# \n\tloop_data_save_?x1";
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int length = int(random() % 400);
        for (int i = 0; i < length; ++i)
            text += (random() % 3 == 0) ? char(random() % 256) : pieces[random() % (sizeof pieces - 1)];
        std::deque<CifDataBlock> blocks;
        parseText(text.c_str(), blocks, nullptr, 1);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/x.cif";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite("data_x\r\n_a.b 1\r\n\0tail", 1, 21, f);
    std::fclose(f);
    CifFileIo io;
    EXPECT_EQ(io.open(path.c_str(), 'r'), 1);
    EXPECT_EQ(io.text->length, 16u); // cut at the NUL, CR LF turned into blank LF
    EXPECT_STREQ(io.text->data, "data_x \n_a.b 1 \n");
    EXPECT_GT(io.modificationTime, 0);

    CifFileIo missing;
    EXPECT_EQ(missing.open((path + ".none").c_str(), 'r'), 10003);
    CifFileIo folder;
    EXPECT_EQ(folder.open(dir.path().toStdString().c_str(), 'r'), 10002);
    CifFileIo badMode;
    EXPECT_EQ(badMode.open(path.c_str(), 'x'), 10001);
    CifFileIo none;
    EXPECT_EQ(none.open(nullptr, 'r'), 10003);
}
