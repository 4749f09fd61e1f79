/*
 * Checks the space-group tables, the operator text parser and formatter, and the symbol lookup
 * against two reference files and hand-written cases. Matrices pass through canonicalText, which
 * gives one spelling per operator, so operators from the tables, from reread text and from the
 * files can be compared as plain strings. Both reference comparisons sort their lists first and so
 * ignore the order of expansion; a separate test pins that order for a few groups. A failure on
 * the way is gathered in a string and checked once the list is done.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "model/crystal/space_group.h"
#include "scripted_user_interaction.h"

namespace {

// The normalised operator text of the reference file: terms in x, y, z order,
// whole coefficients, translation reduced into [0, 1) as a lowest-terms fraction.
std::string canonicalText(const Matrix4& m, std::string* problem)
{
    // The result depends only on the operator modulo whole cells: a row of -1, 1, 0 with
    // translation -0.25 becomes "-x+y+3/4". *problem is written only on a fault and is never
    // cleared, so one string can serve many calls and be checked at the end.
    std::string out;
    for (int row = 0; row < 3; ++row) {
        std::string s;
        for (int column = 0; column < 3; ++column) {
            const double c = m[row][column];
            const long n = std::lround(c);
            // A coefficient of 0.5 would round to 1 and print as a plausible term; the distance to
            // the whole number is what gives it away.
            if (std::fabs(c - n) > 1e-6)
                *problem = "non-integer rotation entry";
            if (n == 0)
                continue;
            s += n < 0 ? "-" : "+";
            if (std::labs(n) != 1)
                s += std::to_string(std::labs(n));
            s += "xyz"[column];
        }
        // Subtracting the floor lifts negative translations into the cell: -0.25 less -1 is 0.75.
        const double t = m[row][3] - std::floor(m[row][3]);
        long n24 = std::lround(t * 24.0);
        if (std::fabs(t * 24.0 - n24) > 1e-3)
            *problem = "translation is not a multiple of 1/24";
        // A value a hair below a whole cell rounds to 24; the remainder turns it into 0, so it
        // prints no term, just like an exact zero.
        n24 %= 24;
        if (n24) {
            // For 2/3, n24 is 16, the common divisor with 24 is 8, and the term reads "+2/3".
            const long g = std::gcd(n24, 24L);
            s += "+" + std::to_string(n24 / g) + "/" + std::to_string(24 / g);
        }
        // Each positive term was written with its sign; only the one that opens the row loses it,
        // giving "x+1/2" and not "+x+1/2".
        if (!s.empty() && s[0] == '+')
            s.erase(0, 1);
        out += (row ? "," : "") + s;
    }
    return out;
}

// A header line and the operator lines below it. The operators are later compared with a sorted
// list as they stand, so the file must hold them in std::string order and in the spelling of
// canonicalText.
struct ReferenceCase {
    int group = 0;
    bool alternate = false;
    std::vector<std::string> operators;
};

// A file that cannot be opened gives an empty list and no error of its own; the caller's check of
// the number of cases is what stops the test then.
std::vector<ReferenceCase> readReference()
{
    std::vector<ReferenceCase> cases;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/spacegroup_reference.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return cases;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith(QLatin1String("group "))) {
            const QStringList parts = line.split(' ');
            ReferenceCase c;
            c.group = parts.value(1).toInt();
            // value() gives an empty string for a missing word, so a header without a third word
            // is read as the standard setting.
            c.alternate = parts.value(2) == QLatin1String("alternate");
            cases.push_back(c);
        } else if (!cases.empty()) {
            // Operator lines ahead of the first header have no case to join and are skipped.
            cases.back().operators.push_back(line.toStdString());
        }
    }
    return cases;
}

} // namespace

TEST(SpaceGroupTable, EveryGroupAndSettingMatchesTheReferencePositions)
{
    const std::vector<ReferenceCase> cases = readReference();
    // 230 groups in their standard setting and 31 alternates; the alternates are counted on their
    // own at the end.
    ASSERT_EQ(cases.size(), 261u);
    int alternates = 0;
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE("group " + std::to_string(c.group) + (c.alternate ? " alternate" : " standard"));
        auto ops = std::make_unique<SpaceGroupOperators>();
        readSpaceGroup(c.group, c.alternate, *ops);
        // The flag belongs to the group, not to the setting asked for: reading the standard
        // setting must also report that a second one exists, so the expected value looks for an
        // alternate case of the same group.
        EXPECT_EQ(ops->hasAlternateSetting, c.alternate || std::any_of(cases.begin(), cases.end(), [&](const ReferenceCase& o) {
                      return o.group == c.group && o.alternate;
                  }));
        alternates += c.alternate;
        std::vector<std::string> ours;
        std::string problem;
        for (int i = 0; i < ops->count; ++i) {
            ours.push_back(canonicalText(ops->matrices[i], &problem));
            // Translations are whole twenty-fourths to the last bits: every
            // atom an operator places carries them into the cell and its files.
            for (int row = 0; row < 3; ++row) {
                // Much tighter than the 1e-3 in canonicalText. A third held in single precision is
                // off by about 1e-8, or 2.4e-7 after the factor 24: canonicalText would still
                // print 1/3, but this check fails.
                const double t = ops->matrices[i][row][3] * 24.0;
                EXPECT_NEAR(t, std::round(t), 1e-12) << ops->texts[i];
            }
            // The stored text reads back as the same operator.
            Matrix4 reread;
            // ASSERT, since the matrix compared on the next line has no meaning after a failed
            // parse.
            ASSERT_TRUE(parseSymmetryOperator(ops->texts[i], reread)) << ops->texts[i];
            EXPECT_EQ(canonicalText(reread, &problem), ours.back()) << ops->texts[i];
        }
        EXPECT_EQ(problem, "");
        std::vector<std::string> sorted = ours;
        std::sort(sorted.begin(), sorted.end());
        // Sorting puts equal texts side by side, so looking at neighbours is enough to find a
        // repeat anywhere in the list.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "duplicate operator";
        EXPECT_EQ(ops->count, static_cast<int>(c.operators.size()));
        EXPECT_EQ(sorted, c.operators);
    }
    EXPECT_EQ(alternates, 31);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

// Pins the order in which readSpaceGroup lists operators, which the sorted comparison above cannot
// see. Code that numbers or places atoms by operator index would notice a change here.
TEST(SpaceGroupTable, ExpansionOrderOfTellingGroups)
{
    struct Case {
        int group;
        bool alternate;
        int count;
        // The leading operators in order; the list may be shorter than count, as for group 225,
        // where one of 192 is given.
        std::vector<std::string> first;
    };
    // Group 146 shows the effect of the setting on the count: the hexagonal cell carries three
    // lattice points and so 3 x 3 = 9 operators, the rhombohedral cell one and so 3.
    const Case cases[] = {
        {1, false, 1, {"x,y,z"}},
        {2, false, 2, {"x,y,z", "-x,-y,-z"}},
        {14, false, 4, {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}},
        {146, false, 9, {"x,y,z", "x+2/3,y+1/3,z+1/3"}},
        {146, true, 3, {"x,y,z", "z,x,y", "y,z,x"}},
        {48, true, 8, {"x,y,z", "-x+1/2,-y+1/2,z", "-x+1/2,y,-z+1/2", "x,-y+1/2,-z+1/2", "-x,-y,-z"}},
        {225, false, 192, {"x,y,z"}},
        {227, false, 192, {"x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"}},
        {3, true, 2, {"x,y,z", "-x,y,-z"}},  // no second setting: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        auto ops = std::make_unique<SpaceGroupOperators>();
        readSpaceGroup(c.group, c.alternate, *ops);
        // Stops before the loop, so that no text past the end of a shorter list is compared.
        ASSERT_EQ(ops->count, c.count);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_STREQ(ops->texts[i], c.first[i].c_str()) << i;
    }
}

// The number may stand before or after the letter, as a fraction or a decimal, with blanks and
// capitals allowed. The parser keeps a translation as written: +1 stays 1 and -1/2 stays -0.5,
// neither reduced into the cell.
TEST(SymmetryOperatorText, ParsesCoefficientsAndTranslations)
{
    struct Case {
        const char* text;
        // The coefficients of x, y and z, then the translation, for the first row only.
        double row0[4];
    };
    const Case cases[] = {
        {"x+1/2,y,z", {1, 0, 0, 0.5}},
        {"1/2+x,y,z", {1, 0, 0, 0.5}},
        {"-x+y,y,z", {-1, 1, 0, 0}},
        {"x-1/2,y,z", {1, 0, 0, -0.5}},
        {"x+0.5,y,z", {1, 0, 0, 0.5}},
        {"0.5+x,y,z", {1, 0, 0, 0.5}},
        {"-Y+0.25,y,z", {0, -1, 0, 0.25}},
        {"x+1,y,z", {1, 0, 0, 1}},
        {"2x-y+1/3,y,z", {2, -1, 0, 1.0f / 3.0f}},
        {" -x + 3/4 , y , z ", {-1, 0, 0, 0.75}},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        ASSERT_TRUE(parseSymmetryOperator(c.text, m)) << c.text;
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m[0][j], c.row0[j], 1e-7) << c.text << " column " << j;
        EXPECT_EQ(m[1][1], 1.0);
        EXPECT_EQ(m[3][3], 1.0);
    }

    // Unreadable texts fail with a reason and leave the matrix alone.
    const char* bad[] = {"x+1/0,y,z", "x+0.5.5,y,z", "x,y", "x,y,z,x", "x+,y,z", "q,y,z", "x,,z",
                         "x+1/2+1/2+1/2+1/2+1/2+1/2+1/2+1/2,y,z",
                         "x,y,z                                                            "};
    for (const char* text : bad) {
        Matrix4 m;
        // A marker value: if the parser wrote into the matrix before finding the fault, the 7
        // would be gone.
        m[0][0] = 7.0;
        QString error;
        EXPECT_FALSE(parseSymmetryOperator(text, m, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
        EXPECT_EQ(m[0][0], 7.0) << text;
    }
}

// formatSymmetryOperator also changes the matrix it is given, moving translations into [0, 1).
// From the cases, 0.875 is written as 7/8 and a coefficient 0.5 as 1/2, whereas 0.75 is written
// with three decimals as 0.750.
TEST(SymmetryOperatorText, FormatsAndStoresBackTranslations)
{
    struct Case {
        const char* in;
        const char* out;
        double storedX;
    };
    const Case cases[] = {
        {"x-0.25,y,z", "x+0.750,y,z", 0.75},
        {"x+0.1,y,z", "x+0.100,y,z", 0.1},
        {"-x+y+1/3,-y,1/2-z", "-x+y+1/3,-y,-z+1/2", 1.0 / 3.0},
        {"2x,0.5y,z+0.875", "2x,1/2y,z+7/8", 0.0},
        {"x-1.25,y,z", "x+0.750,y,z", 0.75},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        ASSERT_TRUE(parseSymmetryOperator(c.in, m)) << c.in;
        char text[kSymmetryOperatorTextSize];
        formatSymmetryOperator(text, m);
        EXPECT_STREQ(text, c.out);
        // Read after formatting, as the call is what reduces the value: -1.25 was parsed and 0.75
        // is left.
        EXPECT_DOUBLE_EQ(m[0][3], c.storedX) << c.in;
        Matrix4 again;
        ASSERT_TRUE(parseSymmetryOperator(text, again)) << text;
        // The text stands for the reduced matrix, not the one first parsed, so the comparison is
        // with m as it is now.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(again[i][j], m[i][j], 1e-6) << text;
    }
}

// A translation written as a decimal that rounds a twelfth or
// twenty-fourth to its written digits is that fraction, and its text is
// written so; any other decimal, and one of fewer than three places, stays
// as written.
TEST(SymmetryOperatorText, DecimalRoundingsOfTwentyFourthsAreThoseFractions)
{
    const struct Case {
        const char* text;
        double x;          // the translation of the first row, exactly
        const char* exact; // the text written back
    } cases[] = {
        {"0.6667+x,y,z", 2.0 / 3.0, "2/3+x,y,z"},
        {"x+0.3333,y,z", 1.0 / 3.0, "x+1/3,y,z"},
        {"x-0.3333,y,z", -1.0 / 3.0, "x-1/3,y,z"},
        {"x+.6667,y,z", 2.0 / 3.0, "x+2/3,y,z"},
        {"x+0.333,y,z", 1.0 / 3.0, "x+1/3,y,z"},
        {"x+0.1667,y,z", 1.0 / 6.0, "x+1/6,y,z"},
        {"x+0.8333,y,z", 5.0 / 6.0, "x+5/6,y,z"},
        {"x+0.0833,y,z", 1.0 / 12.0, "x+1/12,y,z"},
        {"x+0.4167,y,z", 5.0 / 12.0, "x+5/12,y,z"},
        {"x+0.5833,y,z", 7.0 / 12.0, "x+7/12,y,z"},
        {"x+0.9167,y,z", 11.0 / 12.0, "x+11/12,y,z"},
        {"x+0.04167,y,z", 1.0 / 24.0, "x+1/24,y,z"},
        {"x+0.2917,y,z", 7.0 / 24.0, "x+7/24,y,z"},
        {"x+1.6667,y,z", 5.0 / 3.0, "x+5/3,y,z"},
        {"x + 0.6667 , 0.3333 - y , z", 2.0 / 3.0, "x + 2/3 , 1/3 - y , z"},
        // Exact already, or no rounding of a 24th: as written.
        {"x+0.125,y,z", 0.125, "x+0.125,y,z"},
        {"x+0.5,y,z", 0.5, "x+0.5,y,z"},
        {"x+0.6668,y,z", 0.6668, "x+0.6668,y,z"},
        {"x+0.6666,y,z", 0.6666, "x+0.6666,y,z"},
        {"x+0.123,y,z", 0.123, "x+0.123,y,z"},
        {"x+0.33,y,z", 0.33, "x+0.33,y,z"},
        {"x+2/3,y,z", 2.0 / 3.0, "x+2/3,y,z"},
        // A coefficient is no translation.
        {"0.3333x,y,z", 0.0, "0.3333x,y,z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Matrix4 m;
        ASSERT_TRUE(parseSymmetryOperator(c.text, m));
        // Equal to the last bit, with no tolerance: 0.3333 taken literally would be 3.3e-5 short
        // of a third. 0.6667 is 2/3 rounded to four places and is replaced, while 0.6666 is not
        // that rounding and stays.
        EXPECT_EQ(m[0][3], c.x);
        // Works on the text alone, swapping only the number: blanks, signs and the order of terms
        // stay, so "0.3333 - y" becomes "1/3 - y".
        EXPECT_EQ(exactTranslationsText(c.text), c.exact);
    }
    // The table looks at the first row only; here the other two rows get the same treatment.
    Matrix4 m;
    ASSERT_TRUE(parseSymmetryOperator("x+0.6667,0.3333-y,z+0.1667", m));
    EXPECT_EQ(m[1][3], 1.0 / 3.0);
    EXPECT_EQ(m[2][3], 1.0 / 6.0);
}

// Symbols in any spacing and case, short or full, name their setting; a
// symbol without an origin or axes suffix names the first one.
TEST(SpaceGroupSymbols, AnySpellingNamesItsSetting)
{
    struct Case {
        const char* symbol;
        int number;
        const char* setting; // the setting's first symbol
        // Decides only where the symbol leaves the axes open: "R -3 m" gives :R when true and :H
        // when false, but "R -3 m:H" stays :H even when true.
        bool rhombohedralCell;
    };
    const Case cases[] = {
        {"p 21/c", 14, "P 1 21/c 1", false},
        {"P21/c", 14, "P 1 21/c 1", false},
        {"P 1 21/n 1", 14, "P 1 21/n 1", false},
        {"P21/n", 14, "P 1 21/n 1", false},
        {"P 1 1 21/b", 14, "P 1 1 21/b", false},
        {"C12/m1", 12, "C 1 2/m 1", false},
        {"I m -3 m", 229, "I m -3 m", false},
        {"Fm3m", 225, "F m -3 m", false},
        {"F 4/m -3 2/m", 225, "F m -3 m", false},
        {"P 21/n 21/m 21/a", 62, "P n m a", false},
        {"P 63/m 2/m 2/c", 194, "P 63/m m c", false},
        {"R -3 2/m", 166, "R -3 m:H", false},
        {"c m c a", 64, "C m c a", false},
        {"Cmce", 64, "C m c a", false},
        {"P b n m", 62, "P b n m", false},
        {"R -3 m", 166, "R -3 m:H", false},
        {"R -3 m", 166, "R -3 m:R", true},
        {"R -3 m:H", 166, "R -3 m:H", true},
        {"R-3mR", 166, "R -3 m:R", false},
        {"R -3 c H", 167, "R -3 c:H", true},
        {"F d -3 m", 227, "F d -3 m:1", false},
        {"Fd-3m:2", 227, "F d -3 m:2", false},
        {"F d -3 m Z", 227, "F d -3 m:2", false},
        {"P 4/n m m :1", 129, "P 4/n m m:1", false},
        // A screw axis's subscript as writers spell it.
        {"P2(1)/c", 14, "P 1 21/c 1", false},
        {"P2~1~/c", 14, "P 1 21/c 1", false},
        {"P2_1/c", 14, "P 1 21/c 1", false},
        {"P2\xE2\x82\x81/c", 14, "P 1 21/c 1", false},
        {"P 2(1) 2(1) 2(1)", 19, "P 21 21 21", false},
        {"P 2_1 2_1 2_1", 19, "P 21 21 21", false},
        {"P_2_1_2_1_2_1", 19, "P 21 21 21", false},
        {"P12(1)/n1", 14, "P 1 21/n 1", false},
        {"P4(2)/mmc", 131, "P 42/m m c", false},
        {"P 4(2)/m 2/m 2/c", 131, "P 42/m m c", false},
        {"I4(1)/amd", 141, "I 41/a m d:1", false},
        {"P6(1)22", 178, "P 61 2 2", false},
        {"P2(1)", 4, "P 1 21 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const SpaceGroupSetting* setting = findSpaceGroupSetting(c.symbol, c.rhombohedralCell);
        // The lookup returns null for an unknown symbol, so this must stop the test before the
        // pointer is used.
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->number, c.number);
        EXPECT_EQ(setting->symbol, c.setting);
        EXPECT_EQ(spaceGroupNumberOfSymbol(c.symbol), c.number);
    }
    // A suffix the group does not have (R -3 m:1), a subscript its axis cannot have (P2(2)/c) and
    // a subscript mark left open (P2(1) are refused, not read as the nearest symbol.
    for (const char* unknown : {"", "X 9 9", "P 7", "R -3 m:1", "P 21/q", "P2(2)/c", "P1(1)", "P2(1", "P2~1/c"})
        EXPECT_EQ(findSpaceGroupSetting(unknown), nullptr) << unknown;
    // Unlike the setting lookup, the number lookup falls back to 1, so its result alone does not
    // tell an unknown symbol from P 1.
    EXPECT_EQ(spaceGroupNumberOfSymbol("X 9 9"), 1);
    // Group numbers start at 1 and the table at 0, hence n - 1.
    for (int n = 1; n <= kSpaceGroupCount; ++n)
        EXPECT_EQ(spaceGroupNumberOfSymbol(gSpaceGroupSymbols[n - 1]), n);
}

// Every line of the settings table expands to its setting's general
// position as the reference lists it; the first and second settings agree
// with the group table.
TEST(SpaceGroupSymbols, EverySettingMatchesTheReferencePositions)
{
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/spacegroup_settings_reference.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<std::pair<std::string, std::vector<std::string>>> reference;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Symbols contain blanks, so the file writes them with underscores to keep them one field:
        // "setting P_1_21/c_1" gives "P 1 21/c 1".
        if (line.startsWith(QLatin1String("setting ")))
            reference.push_back({line.section(' ', 1, 1).replace('_', ' ').toStdString(), {}});
        else if (!reference.empty())
            reference.back().second.push_back(line.toStdString());
    }
    const std::vector<SpaceGroupSetting>& settings = spaceGroupSettings();
    // The loop below indexes both lists with i, so equal lengths are a precondition; it also needs
    // the table and the file in the same order.
    ASSERT_EQ(settings.size(), reference.size());
    ASSERT_EQ(settings.size(), 552u);
    auto sortedTexts = [](const SpaceGroupOperators& ops) {
        std::vector<std::string> texts;
        std::string problem;
        for (int i = 0; i < ops.count; ++i)
            texts.push_back(canonicalText(ops.matrices[i], &problem));
        EXPECT_EQ(problem, "");
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    for (size_t i = 0; i < settings.size(); ++i) {
        const SpaceGroupSetting& setting = settings[i];
        SCOPED_TRACE(setting.symbol);
        EXPECT_EQ(setting.symbol, reference[i].first);
        auto ops = std::make_unique<SpaceGroupOperators>();
        generateSettingOperators(setting, *ops);
        EXPECT_EQ(sortedTexts(*ops), reference[i].second);
        // Compares addresses: a full symbol must lead back to this very entry, so no two entries
        // may share a symbol and the lookup must not return a copy.
        EXPECT_EQ(findSpaceGroupSetting(setting.symbol.c_str()), &setting);
        // readSpaceGroup knows a group only by number and an alternate flag, so settings of kind
        // Other have no counterpart there to compare with.
        if (setting.kind != SpaceGroupSettingKind::Other) {
            auto table = std::make_unique<SpaceGroupOperators>();
            readSpaceGroup(setting.number, setting.kind == SpaceGroupSettingKind::Alternate, *table);
            EXPECT_EQ(sortedTexts(*table), reference[i].second);
        }
    }
}
