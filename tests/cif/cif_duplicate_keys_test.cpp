// The duplicate-key check of a category against itself, which finds earlier
// rows of the same key through a hash of the key values, against the plain
// search of every earlier row on random tables with many repeated keys.

#include <gtest/gtest.h>

#include "cif/cif_category.h"
#include "cif/cif_data_block.h"
#include "cif_test_util.h"

#include <random>
#include <string>
#include <vector>

using namespace ciftest;

namespace {

// The reference: every row compared with every earlier row, in order; the
// first with an equal key takes the row's values where it has none, the row
// leaves the category, and the messages are those of the library.
void bruteForce(CifCategory& c, const std::vector<int>& keys, const std::vector<const char*>& keyNames,
                std::vector<std::string>& messages)
{
    auto equalText = [](const CifString& a, const CifString& b, bool exact) {
        return exact ? a.compare(b) == 0 : a.compareNoCase(b) == 0;
    };
    for (unsigned r = 0; r < c.rowCount();) {
        bool merged = false;
        for (unsigned s = 0; s < r && !merged; ++s) {
            bool same = true;
            for (int k : keys) {
                const CifDataItem& item = c.items.data[k];
                same = same && equalText(item.values.data[r].text, item.values.data[s].text,
                                         item.definition.caseSensitive());
            }
            if (!same)
                continue;
            bool allEqual = true;
            for (const CifDataItem& item : c.items) {
                const CifItemValue& a = item.values.data[r];
                const CifItemValue& b = item.values.data[s];
                if (a.status == kCifPresent && b.status == kCifPresent && a.text.compareNoCase(b.text) != 0)
                    allEqual = false;
            }
            if (allEqual)
                for (size_t k = 0; k < keys.size(); ++k)
                    messages.push_back(std::string("Duplicate key values '") + c.items.data[keys[k]].values.data[r].text.data +
                                       "' of item '" + keyNames[k] + "' are detected");
            for (CifDataItem& item : c.items) {
                const CifItemValue& a = item.values.data[r];
                const CifItemValue& b = item.values.data[s];
                if (a.status == kCifPresent && b.status == kCifPresent && a.text.compareNoCase(b.text) != 0)
                    messages.push_back(std::string("Duplicate key values '") + a.text.data + "' of item '" +
                                       item.definition.name.data + "' are detected");
            }
            for (CifDataItem& item : c.items)
                if (item.values.data[r].status == kCifPresent && item.values.data[s].status != kCifPresent)
                    item.values.data[s] = CifItemValue(item.values.data[r]);
            c.removeRow(r);
            merged = true;
        }
        if (!merged)
            ++r;
    }
}

std::vector<std::string> messageTexts(const CifDataBlock& block)
{
    std::vector<std::string> out;
    for (const CifString& line : block.warnings) {
        const std::string s = line.data;
        const size_t quote = s.find('"');
        out.push_back(s.substr(quote + 1, s.size() - quote - 2));
    }
    return out;
}

} // namespace

TEST(CifDuplicateKeys, HashedCheckFindsExactlyTheDuplicates)
{
    std::mt19937 random(7);
    const char* keyTexts[] = {"a", "A", "b", "B", "c", "ab"};
    const char* otherTexts[] = {"x", "X", "y", "?", "."};
    const std::vector<const char*> keyNames = {"k1", "k2"};
    int merges = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<const char*>> rows;
        const int rowCount = 5 + int(random() % 150);
        for (int r = 0; r < rowCount; ++r)
            rows.push_back({keyTexts[random() % 6], keyTexts[random() % 3], otherTexts[random() % 5],
                            otherTexts[random() % 5]});
        CifCategory hashed = category("t", {"k1", "k2", "v", "w"}, rows);
        // One key compares case by case on some rounds.
        if (round % 2)
            hashed.items.data[1].setCaseSensitive(1);
        CifCategory reference(hashed);
        ReVarCifArray<CifString> keys;
        keys.append(CifString("k1"));
        keys.append(CifString("k2"));

        CifDataBlock messages;
        checkCategoryKeys(&hashed, &hashed, &keys, &messages, 3);
        std::vector<std::string> expected;
        bruteForce(reference, {0, 1}, keyNames, expected);

        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(hashed.rowCount(), reference.rowCount());
        merges += rowCount - int(hashed.rowCount());
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned r = 0; r < reference.rowCount(); ++r) {
                EXPECT_STREQ(hashed.items.data[i].values.data[r].text.data,
                             reference.items.data[i].values.data[r].text.data);
                EXPECT_EQ(hashed.items.data[i].values.data[r].status, reference.items.data[i].values.data[r].status);
            }
        EXPECT_EQ(messageTexts(messages), expected);
    }
    EXPECT_GT(merges, 1000); // the tables were full of duplicates
}
