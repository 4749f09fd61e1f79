#pragma once

// Builders of small categories and blocks for the CIF library tests.

#include "cif/cif_data_block.h"
#include "cif/cif_file_io.h"

#include <cstring>
#include <deque>

#include <string>
#include <vector>

namespace ciftest {

// A value as the parser makes it: "?" unknown, "." inapplicable, else text
// parsed by kind.
inline CifItemValue value(const char* text, int kind = kCifText, bool caseSensitive = false)
{
    CifItemValue v(kind, 1, caseSensitive ? 1 : 0);
    const int mark = std::string(text) == "?" ? 1 : std::string(text) == "." ? 2 : 0;
    v.set(kind, mark, text);
    return v;
}

// A category with the given keywords and rows (one text per keyword).
inline CifCategory category(const char* name, const std::vector<const char*>& keywords,
                            const std::vector<std::vector<const char*>>& rows)
{
    CifCategory c;
    c.name.setText(name);
    for (size_t k = 0; k < keywords.size(); ++k) {
        CifDataItem item;
        item.setName(name, keywords[k], nullptr);
        for (const auto& row : rows) {
            CifItemValue v = value(row[k]);
            item.appendValue(&v);
        }
        c.items.append(item);
    }
    return c;
}

// Adds a category to a block without any checks (the block as its own
// dictionary, no key names).
inline void put(CifDataBlock& block, CifCategory c)
{
    block.mergeCategory(&block, &c, 0, 7);
}

inline std::vector<std::string> lines(const ReVarCifArray<CifString>& list)
{
    std::vector<std::string> out;
    for (const CifString& s : list)
        out.emplace_back(s.data);
    return out;
}

inline std::string text(const CifDataBlock& block, const char* category, const char* keyword, unsigned row)
{
    const int c = block.findCategoryExact(category);
    if (c < 0)
        return "<no category>";
    const int i = block.categories.data[c].findItem(keyword);
    if (i < 0)
        return "<no item>";
    const CifDataItem& item = block.categories.data[c].items.data[i];
    const CifItemValue* value = item.valueAtRow(row);
    if (!value)
        return "<no row>";
    return value->text.data;
}

// Parses a whole text into blocks the way the library object reads a file:
// every data block of the text, each compiled against dictionary (or against
// itself when dictionary is null). Returns whether the text was read to its end.
inline bool parseText(const char* text, std::deque<CifDataBlock>& blocks, CifDataBlock* dictionary = nullptr,
                      int buildLinks = 1, const char* fileName = "t.cif")
{
    CifFileIo lexer;
    lexer.openText(text, unsigned(std::strlen(text)), fileName);
    CifDataBlock work;
    CifDataBlock globals;
    work.fileName.setText(fileName);
    lexer.nextToken(&work, dictionary);
    if (lexer.tokenKind == CifFileIo::kData) {
        work.setName(lexer.token.data + 5);
        lexer.nextToken(&work, dictionary);
    }
    for (;;) {
        const int k = lexer.tokenKind;
        if (k == CifFileIo::kGlobal) {
            lexer.nextToken(&globals, nullptr);
            CifCategory category;
            while (lexer.tokenKind == CifFileIo::kItemName || lexer.tokenKind == CifFileIo::kLoop) {
                if (lexer.tokenKind == CifFileIo::kItemName)
                    lexer.parseItems(nullptr, &globals, &category);
                else
                    lexer.parseLoop(nullptr, &globals, &category);
                globals.addCategory(dictionary ? dictionary : &globals, buildLinks, lexer.line(),
                                    lexer.saveFrameStart, &category, nullptr, nullptr, nullptr);
                category.clear();
            }
            continue;
        }
        if (k != CifFileIo::kItemName && k != CifFileIo::kData && k != CifFileIo::kSaveCategory &&
            k != CifFileIo::kSaveItem && k != CifFileIo::kInclude && k != CifFileIo::kLoop)
            break;
        parseDataBlock(&work, &lexer, &globals, dictionary ? dictionary : &work, buildLinks);
        blocks.push_back(work);
        work.clear();
        work.fileName.setText(fileName);
    }
    return lexer.tokenKind == CifFileIo::kEnd;
}

inline std::string readFileText(const std::string& path)
{
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

} // namespace ciftest
