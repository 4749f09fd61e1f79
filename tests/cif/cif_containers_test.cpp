/*
 * Checks the text and array containers at their edges: growth, shared storage, edits at or past
 * the end, sources lying inside the container itself, and bad indexes. Each test builds its own
 * objects, but the steps within a test are ordered, since later expectations start from the
 * contents that earlier edits left. The index test also replaces a global error handler, which it
 * has to put back for whatever runs next.
 */
#include <gtest/gtest.h>

#include "cif/cif_array.h"
#include "cif/cif_string.h"

#include <cstdio>
#include <cstring>
#include <string>

TEST(CifString, GrowsByDoublingStepsAndStaysTerminated)
{
    CifString s(1, 1);
    EXPECT_EQ(s.maxLength(), 0u);
    // Each new room is twice the old plus two: 0, 2, 6, 14, 30. The third character no longer fits
    // in 2 and gives 6, the seventh gives 14, the fifteenth 30.
    const unsigned expectedRoom[] = {2, 2, 6, 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14, 30};
    std::string expected;
    for (unsigned n = 0; n < 15; ++n) {
        const char c = char('a' + n);
        // The single character has no terminator after it, so its length is passed explicitly; the
        // strlen check below then shows that the string adds its own.
        s.insert(s.length, &c, 1, 1);
        expected += c;
        EXPECT_EQ(s.maxLength(), expectedRoom[n]) << "after character " << n + 1;
        EXPECT_EQ(std::strlen(s.data), s.length);
    }
    EXPECT_EQ(expected, s.data);
}

TEST(CifString, CopiesShareUntilOneChanges)
{
    CifString a("hello");
    CifString b(a);
    EXPECT_EQ(a.rep(), b.rep());
    EXPECT_EQ(a.rep()->count, 2);
    // The text is still shared here, so the append has to give b its own copy, leaving a as it
    // was.
    b.append(" world");
    EXPECT_NE(a.rep(), b.rep());
    EXPECT_STREQ(a.data, "hello");
    EXPECT_STREQ(b.data, "hello world");
    b[0] = 'J';
    EXPECT_STREQ(b.data, "Jello world");

    // Inserting beyond the end appends; removing beyond it does nothing.
    CifString c("ab");
    c.insert(99, "cd", 2);
    EXPECT_STREQ(c.data, "abcd");
    // Position 4 equals the length, so nothing is removed; the next call asks for 99 characters
    // from position 1 and gets the 3 that exist.
    EXPECT_EQ(c.remove(4, 1), 0u);
    EXPECT_EQ(c.remove(1, 99), 3u);
    EXPECT_STREQ(c.data, "a");
    // Inserting a string into itself survives the reallocation.
    CifString d("xyz");
    d.insert(3, d.data, 3);
    EXPECT_STREQ(d.data, "xyzxyz");
}

TEST(CifString, ComparisonsAndPatterns)
{
    EXPECT_EQ(CifString("abc").compare(CifString("abcd")), -1);
    EXPECT_EQ(CifString("abd").compare(CifString("abc")), 1);
    EXPECT_EQ(CifString("atom_Site").compareNoCase(CifString("ATOM_SITE")), 0);
    EXPECT_EQ(CifString("cell").compareNoCase(CifString("cell_x")), -1);
    EXPECT_EQ(cifCompareNoCase("abc", "abc\xC8"), 1); // a high byte sorts below the end
    // Only the first five characters count, so the differing sixth, a against b, is not reached.
    EXPECT_EQ(CifString("CELL.a").compareNoCaseN(CifString("cell.b"), 5), 0);

    struct Case
    {
        const char* text;
        // A pattern without a trailing % still matches as a prefix: "_atom_site" accepts
        // "_atom_site.fract_x", while the shorter text "_atom" fails against it.
        const char* pattern;
        int match;
    } cases[] = {
        {"_atom_site.fract_x", "%site%", 1}, {"_atom_site.fract_x", "%zzz%", 0},
        {"_atom_site.fract_x", "_atom%", 1}, {"_cell.length_a", "_atom%", 0},
        {"_atom_site.fract_x", "%fract_x", 1}, {"_atom_site.fract_x", "_atom_site", 1},
        {"_atom", "_atom_site", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CifString(c.text).matchesPattern(CifString(c.pattern), '%'), c.match) << c.text << " " << c.pattern;

    CifString spaced("  a \t b  ");
    spaced.normalizeSpaces();
    EXPECT_STREQ(spaced.data, "a b");
    CifString blank(" \t\n ");
    blank.normalizeSpaces();
    EXPECT_STREQ(blank.data, "");
}

TEST(CifString, TextRecordsRoundTripAndRejectTruncation)
{
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    CifString("two\nlines").writeTo(f);
    // A zero count is a valid record: the read returns 1 and leaves the string's old text in
    // place.
    std::fputs(" 0 \n", f);
    std::fputs(" 50 short", f);
    std::rewind(f);
    CifString s("old");
    EXPECT_EQ(s.readFrom(f), 1);
    EXPECT_STREQ(s.data, "two\nlines");
    CifString unchanged("keep");
    EXPECT_EQ(unchanged.readFrom(f), 1);
    EXPECT_STREQ(unchanged.data, "keep");
    EXPECT_EQ(unchanged.readFrom(f), 0); // count beyond the end of the file
    EXPECT_STREQ(unchanged.data, "keep");
    std::fclose(f);
}

TEST(CifArray, GrowsByDoublingAndRemovesRanges)
{
    ReVarCifArray<CifString> a;
    EXPECT_EQ(a.capacity, 1u);
    // Capacity goes from c to 2c + 1: the second element gives 3, the fourth gives 7.
    const unsigned expectedCapacity[] = {1, 3, 3, 7, 7, 7, 7};
    for (unsigned n = 0; n < 7; ++n) {
        a.append(CifString(std::to_string(n).c_str()));
        EXPECT_EQ(a.capacity, expectedCapacity[n]);
    }
    EXPECT_EQ(a.count, 7u);
    // Appending an element of the array itself survives the growth.
    a.append(a.data[0]);
    EXPECT_EQ(a.capacity, 15u);
    EXPECT_STREQ(a.data[7].data, "0");
    // Drops the appended copy, so the count is 7 again and index 7 lies just past the end.
    a.removeRange(7, 1);

    EXPECT_EQ(a.removeRange(7, 1), 0u);
    // The range is cut to the elements present: 7 - 2 = 5 are removed.
    EXPECT_EQ(a.removeRange(2, 100), 5u);
    EXPECT_EQ(a.count, 2u);
    EXPECT_STREQ(a.data[1].data, "1");

    ReVarCifArray<CifString> copy(a);
    copy.insert(1, &a.data[0], 1);
    EXPECT_EQ(copy.count, 3u);
    EXPECT_STREQ(copy.data[1].data, "0");
    EXPECT_EQ(a.count, 2u);

    // Trims the spare room to exactly the two elements, so the following append has to grow the
    // array again.
    a.setCapacity(a.count, 1);
    EXPECT_EQ(a.capacity, 2u);
    a.append(CifString("x"));
    EXPECT_STREQ(a.data[2].data, "x");
}

TEST(CifArray, IndexErrorReportsAndThrows)
{
    CifString storage[7];
    CifArray<CifString> plain(storage, 7);
    testing::internal::CaptureStdout();
    const char* thrown = nullptr;
    try {
        plain[7];
    } catch (const char* message) {
        thrown = message;
    }
    // Capture ends before the assertion below, which could otherwise leave the test with stdout
    // still redirected.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(thrown);
    EXPECT_STREQ(thrown, "Index out of range in reading CIF file");
    EXPECT_EQ(printed, " Subscript of CifArray 7 out of range (0, 6)\n");

    // A handler that returns supplies the index to use.
    CifIndexErrorHandler saved = gCifIndexErrorHandler;
    // The last argument is the element count, 7, so index 100 is replaced by 6, the last element.
    gCifIndexErrorHandler = [](const char*, unsigned, unsigned n) { return n - 1; };
    storage[6].setText("last");
    EXPECT_STREQ(plain[100].data, "last");
    gCifIndexErrorHandler = saved;
}
