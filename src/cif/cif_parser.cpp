// The parser: runs of items and loops into categories, categories into a
// data block.

#include "cif/cif_block_cache.h"
#include "cif/cif_data_block.h"
#include "cif/cif_file_io.h"
#include "cif/cif_parse_faults.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace {

// include_ files may include further files; a chain deeper than this is
// not followed, nor is an include of a file that is being read already.
const int kMaxIncludeDepth = 16;

// The files being read, outermost first, in a form that compares equal for
// the same file however it was named; empty until the first include_.
using IncludeChain = std::vector<std::string>;

std::string fileKey(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// A relative include names a file beside the including file.
std::string includedPath(const char* includingPath, const char* name)
{
    if (name[0] == '/')
        return name;
    const char* slash = std::strrchr(includingPath, '/');
    if (!slash)
        return name;
    return std::string(includingPath, size_t(slash - includingPath) + 1) + name;
}

bool sameCategoryName(const CifString& name, const char* text, unsigned c)
{
    return cifCompareNoCaseN(text, name.data, c) == 0;
}

// The item name is "_<category>.<keyword>" with a keyword of at least one character.
bool inCategoryGroup(const CifString& category, const CifString& name)
{
    const unsigned c = category.length;
    return name.length > c + 2 && name.data[0] == '_' && sameCategoryName(category, name.data + 1, c) &&
           name.data[c + 1] == '.';
}

bool hasItemNamed(const CifCategory& category, const CifString& name)
{
    for (const CifDataItem& existing : category.items)
        if (existing.definition.name.compareNoCase(name) == 0)
            return true;
    return false;
}

// The category of a name of the form "_<category>.<keyword>"; empty for any
// other name.
std::string dottedCategory(const CifString& name)
{
    const char* point = name.length > 1 && name.data[0] == '_'
                            ? static_cast<const char*>(std::memchr(name.data, '.', name.length))
                            : nullptr;
    return point && point > name.data + 1 ? std::string(name.data + 1, size_t(point - name.data - 1)) : std::string();
}

// A name the dictionary does not know (it keeps its underscores) that begins
// with the loop's category and an underscore, such as "_atom_site_label_1"
// in a loop of atom_site, as an item of that category ("_atom_site.label_1"):
// exports key their loops of displacements by such names, and without the
// column the rows could not be told apart. Any other name is left as it is.
CifString nameInCategory(const CifString& name, const std::string& category)
{
    const size_t c = category.size();
    if (c == 0 || name.length <= c + 2 || name.data[0] != '_' || std::memchr(name.data, '.', name.length) ||
        cifCompareNoCaseN(name.data + 1, category.c_str(), unsigned(c)) != 0 || name.data[c + 1] != '_')
        return name;
    CifString dotted;
    dotted.setText(name.data, name.length);
    dotted.data[c + 1] = '.';
    return dotted;
}

// The category that the names of a loop the dictionary does not know share:
// their common start up to its last underscore, when that holds at least
// three words ("_space_group_symop_magn_operation_" of the older names of a
// magnetic CIF's operations). Their columns are then read as items of that
// category ("_space_group_symop_magn_operation.xyz") instead of being passed
// over; a shorter start ("_atom_site_") could be a category the dictionary
// defines, whose loop this is not.
std::string sharedCategory(const std::string& commonStart)
{
    const size_t last = commonStart.rfind('_');
    if (commonStart.size() < 2 || commonStart[0] != '_' || last == std::string::npos || last <= 1)
        return std::string();
    const std::string category = commonStart.substr(1, last - 1);
    if (std::count(category.begin(), category.end(), '_') < 2 || category.find('.') != std::string::npos)
        return std::string();
    return category;
}

std::string lowerCase(const CifString& text)
{
    CifString lower(text);
    lower.toLower();
    return std::string(lower.data ? lower.data : "", lower.length);
}

// A value of the item's kind from the current token.
void takeValue(CifFileIo* lexer, CifItemValue& value, const CifDataItem& item)
{
    value.set(item.definition.valueKind, lexer->valueFlag, lexer->valueText());
}

} // namespace

bool CifFileIo::belongsToCategory(const CifCategory* category) const
{
    if (tokenKind != kItemName || token.length == 0 || token.data[0] != '_')
        return false;
    const unsigned c = category->name.length;
    if (token.length < c + 1 || !sameCategoryName(category->name, token.data + 1, c))
        return false;
    return token.length == c + 1 || token.data[c + 1] == '.';
}

void CifFileIo::nameItem(CifDataBlock* dictionary, CifDataBlock* messages, const CifCategory* category,
                         const CifString& name, const CifString* writtenAs, CifDataItem* item)
{
    const char* keyword = name.data;
    const char* written = writtenAs ? writtenAs->data : nullptr;
    if (inCategoryGroup(category->name, name)) {
        keyword = name.data + category->name.length + 2;
        written = writtenAs && writtenAs->compareNoCase(name) != 0 ? writtenAs->data : nullptr;
    }
    if (itemNames)
        itemNames->nameNewItem(item, category->name.data, keyword, written);
    else
        item->setName(category->name.data, keyword, written);
    if (dictionary && dictionary != messages)
        dictionary->applyDefinition(item);
}

void CifFileIo::parseItems(CifDataBlock* dictionary, CifDataBlock* messages, CifCategory* category)
{
    category->setNameFromItemName(token.data);
    bool registered = false;
    // The first name is the token the category was just named from.
    bool named = true;
    while (belongsToCategory(category)) {
        int index = -1;
        FirstMention* mention = nullptr;
        {
            // Released before the next token is read, so that the lexer can
            // reuse the token's storage.
            const CifString name(token);
            if (!registered) {
                if (!named)
                    category->setNameFromItemName(name.data);
                named = false;
                if (category->name.length + 2 < name.length) {
                    registerCategory(name, messages);
                    registered = true;
                }
            }
            // An item given again keeps its first value: the repeat's value
            // is read past. Only one first given in a loop is kept again
            // (the groups become rows), and the block holds it twice.
            const FirstMention* earlier = nameMetBefore(false, &mention);
            if (hasItemNamed(*category, name) || (earlier && !earlier->looped)) {
                repeatedItem(messages, name, earlier, true);
            } else {
                if (earlier)
                    repeatedItem(messages, name, earlier, false);
                CifDataItem fresh;
                nameItem(dictionary, messages, category, name, &writtenName, &fresh);
                category->items.appendMoved(&fresh);
                index = int(category->items.count) - 1;
            }
        }
        const int kind = nextToken(messages, dictionary);
        if (index >= 0) {
            CifDataItem& item = category->items.data[index];
            CifItemValue value(item.definition.valueKind, 1, item.definition.caseSensitive());
            item.values.appendMoved(&value);
            if (kind == kValue) {
                takeValue(this, item.values.data[item.values.count - 1], item);
                noteBareBracket(messages, item);
                if (mention)
                    mention->value.assign(token.data ? token.data : "",
                                          token.length < kKeptValueLength ? token.length : kKeptValueLength);
            } else {
                error(messages, cif_fault::kValueExpected);
                rereadToken();
            }
        } else if (kind != kValue) {
            rereadToken(); // a repeat without a value: the next name is read as such
        }
        nextToken(messages, dictionary);
    }
}

void CifFileIo::parseLoop(CifDataBlock* dictionary, CifDataBlock* messages, CifCategory* category,
                          std::deque<CifCategory>* others)
{
    int kind = nextToken(messages, dictionary);
    if (kind != kItemName) {
        error(messages, cif_fault::kNameExpected);
        return;
    }
    const int firstStart = tokenStart;
    const int firstLine = tokenStartLine;
    unsigned names = 0;
    // The loop's category as its first name of the dictionary's form gives it.
    std::string loopCategory;
    // The common start of the names as written, for a loop of which the
    // dictionary knows no name.
    std::string commonStart;
    while (kind == kItemName) {
        ++names;
        if (loopCategory.empty())
            loopCategory = dottedCategory(token);
        const std::string written(token.data ? token.data : "", token.length);
        if (names == 1) {
            commonStart = written;
        } else {
            size_t same = 0;
            while (same < commonStart.size() && same < written.size() &&
                   std::tolower(static_cast<unsigned char>(commonStart[same])) ==
                       std::tolower(static_cast<unsigned char>(written[same])))
                ++same;
            commonStart.resize(same);
        }
        kind = nextToken(messages, dictionary);
    }
    if (loopCategory.empty() && dictionary && names > 0)
        loopCategory = sharedCategory(commonStart);
    position_ = firstStart;
    line_ = firstLine;

    ReVarCifArray<int> columns;
    // The category each column is read into.
    std::vector<CifCategory*> parts;
    // The category of a name outside the loop's own, made at its first
    // column; null for a name of no category.
    auto partOf = [&](const CifString& name) -> CifCategory* {
        const std::string of = dottedCategory(name);
        if (!others || of.empty())
            return nullptr;
        for (CifCategory& other : *others)
            if (cifCompareNoCase(other.name.data, of.c_str()) == 0)
                return &other;
        CifCategory& made = others->emplace_back();
        made.setNameFromItemName(name.data);
        registerCategory(name, messages);
        return &made;
    };
    bool registered = false;
    for (unsigned j = 0; j < names; ++j) {
        nextToken(messages, dictionary);
        const CifString name = dictionary ? nameInCategory(token, loopCategory) : token;
        const FirstMention* earlier = nameMetBefore(true);
        if (!registered) {
            category->setNameFromItemName(name.data);
            if (category->name.length + 2 < name.length) {
                registerCategory(name, messages);
                registered = true;
            }
        }
        if (hasItemNamed(*category, name)) {
            repeatedItem(messages, name, earlier, false);
            columns.append(-1);
        } else if (!inCategoryGroup(category->name, name)) {
            CifString message("Item name '");
            message.append(name);
            message.append("' is not in the same category group '");
            message.append(category->name);
            message.append("'");
            error(messages, message.data);
            CifCategory* other = partOf(name);
            if (other && !hasItemNamed(*other, name)) {
                if (earlier)
                    repeatedItem(messages, name, earlier, false);
                CifDataItem fresh;
                nameItem(dictionary, messages, other, name, &writtenName, &fresh);
                other->items.appendMoved(&fresh);
                columns.append(int(other->items.count) - 1);
                parts.push_back(other);
                continue;
            }
            columns.append(-1);
        } else {
            if (earlier)
                repeatedItem(messages, name, earlier, false);
            CifDataItem fresh;
            nameItem(dictionary, messages, category, name, &writtenName, &fresh);
            category->items.appendMoved(&fresh);
            columns.append(int(category->items.count) - 1);
        }
        parts.push_back(category);
    }
    if (nextToken(messages, dictionary) == kEnd)
        error(messages, cif_fault::kValueExpected);
    rereadToken();

    // Every column gets room for all its rows at once: a large loop then
    // neither moves its values while it grows nor keeps spare room.
    const unsigned rows = (valuesAhead() + names - 1) / names;
    for (unsigned k = 0; k < names && rows > 1; ++k) {
        if (columns.data[k] < 0)
            continue;
        CifDataItem& item = parts[k]->items.data[columns.data[k]];
        if (item.definition.elementCount <= 1 && item.values.count == 0)
            item.values.growBy(rows);
    }

    // Values, row by row; a token that is not a value ends the loop.
    unsigned j = 0;
    bool columnReceived = false;
    for (;;) {
        const int column = columns.data[j];
        CifDataItem* item = column >= 0 ? &parts[j]->items.data[column] : nullptr;
        const unsigned need = item && item->definition.elementCount > 1 ? unsigned(item->definition.elementCount) : 1;
        const bool list = item && item->definition.elementCount > 1;
        unsigned taken = 0;
        int last = kValue;
        CifItemValue listValue;
        if (list)
            listValue = CifItemValue(item->definition.valueKind, need, item->definition.caseSensitive());
        for (unsigned t = 0; t < need; ++t) {
            last = nextToken(messages, dictionary);
            if (!item) {
                ++taken;
                continue;
            }
            if (last != kValue)
                break;
            ++taken;
            if (list) {
                CifItemValue element(item->definition.valueKind, 1, item->definition.caseSensitive());
                takeValue(this, element, *item);
                noteBareBracket(messages, *item);
                listValue.elements()->appendMoved(&element);
            } else {
                CifItemValue value(item->definition.valueKind, 1, item->definition.caseSensitive());
                item->values.appendMoved(&value);
                takeValue(this, item->values.data[item->values.count - 1], *item);
                noteBareBracket(messages, *item);
            }
        }
        if (taken > 0 && list)
            item->values.appendMoved(&listValue);
        columnReceived = taken > 0 && item;
        if (last != kValue)
            break;
        j = (j + 1) % names;
        columnReceived = false;
    }
    if (j != 0) {
        error(messages, cif_fault::kValueCountMismatch);
        for (unsigned k = j; k < names; ++k) {
            if (columns.data[k] < 0 || (k == j && columnReceived))
                continue;
            CifDataItem& item = parts[k]->items.data[columns.data[k]];
            CifItemValue unknown(item.definition.valueKind, 1, item.definition.caseSensitive());
            item.values.append(unknown);
        }
    }
    if (others && !others->empty() && dictionary)
        shareLinkedColumns(dictionary, messages, category, *others);
}

void CifFileIo::shareLinkedColumns(CifDataBlock* dictionary, CifDataBlock* messages, CifCategory* category,
                                   std::deque<CifCategory>& others)
{
    CifCategory* linked = cifdetail::category(dictionary, "item_linked");
    CifDataItem* parentNames = cifdetail::item(linked, "parent_name");
    CifDataItem* childNames = cifdetail::item(linked, "child_name");
    if (!parentNames || !childNames)
        return;
    std::vector<CifCategory*> parts{category};
    for (CifCategory& other : others)
        parts.push_back(&other);
    for (CifCategory* from : parts) {
        // Columns added below are themselves no parents of further ones.
        const unsigned columns = from->items.count;
        for (unsigned i = 0; i < columns; ++i) {
            const std::vector<unsigned>* rows =
                CifBlockCache::rowIndex(dictionary, parentNames)->find(from->items.data[i].fullName());
            for (unsigned r = 0; rows && r < rows->size(); ++r) {
                const CifItemValue* child = cifdetail::valueIn(childNames, (*rows)[r]);
                if (!child || child->status != kCifPresent)
                    continue;
                const std::string of = dottedCategory(child->text);
                for (CifCategory* to : parts) {
                    if (to == from || cifCompareNoCase(to->name.data, of.c_str()) != 0 ||
                        hasItemNamed(*to, child->text))
                        continue;
                    // The column read again under the child's name: the
                    // key by which the rows of that category are found.
                    // The file writes no name of its own for it (the
                    // lexer's last name is that of whatever follows the
                    // loop, never this column's).
                    const CifDataItem& parent = from->items.data[i];
                    CifDataItem fresh;
                    nameItem(dictionary, messages, to, child->text, nullptr, &fresh);
                    fresh.firstRow = parent.firstRow;
                    for (const CifItemValue& value : parent.values) {
                        CifItemValue copy(fresh.definition.valueKind, 1, fresh.definition.caseSensitive());
                        copy.set(fresh.definition.valueKind,
                                 value.status == kCifUnknown ? 1 : value.status == kCifInapplicable ? 2 : 0,
                                 value.text);
                        fresh.values.appendMoved(&copy);
                    }
                    to->items.appendMoved(&fresh);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Data blocks

namespace {

void parseBlock(CifDataBlock* block, CifFileIo* lexer, CifDataBlock* globals, CifDataBlock* dictionary,
                int buildLinks, int depth, IncludeChain& chain)
{
    if (!dictionary)
        dictionary = block;
    if (lexer->tokenKind == CifFileIo::kData && block->name.length == 0) {
        block->setName(lexer->token.data + 5);
        lexer->nextToken(block, dictionary);
    }
    if (block->verbose)
        std::printf("Be patient, processing file '%s' datablock '%s'\n", block->fileName.data, block->name.data);
    if (globals) {
        for (const CifCategory& global : globals->categories) {
            CifCategory copy(global);
            block->mergeCategory(dictionary, &copy, buildLinks, lexer->line());
        }
    }

    CifString categoryFrame;
    CifString itemFrame;
    int frameKind = 0;
    int reportAt = 5000;
    CifCategory work;
    std::deque<CifCategory> spilled;
    // The categories of the block (outside save frames) made so far of
    // parts of one row each, by name in lower case.
    std::unordered_set<std::string> oneRowCategories;
    CifImplicitTexts implicitTexts;
    // The lexer outlives this parse: it gets its former names back however
    // the parse ends.
    struct NamesInUse
    {
        CifFileIo* lexer;
        const CifImplicitTexts* former;
        ~NamesInUse() { lexer->itemNames = former; }
    } namesInUse{lexer, lexer->itemNames};
    lexer->itemNames = &implicitTexts;
    for (;;) {
        const int kind = lexer->tokenKind;
        if (kind == CifFileIo::kSaveCategory || kind == CifFileIo::kSaveItem) {
            const char* underscore = std::strchr(lexer->token.data, '_');
            const char* frameName = underscore ? underscore + 1 : "";
            if (kind == CifFileIo::kSaveCategory)
                categoryFrame.setText(frameName);
            else
                itemFrame.setText(frameName);
            frameKind = kind;
            const int next = lexer->nextToken(block, dictionary);
            if (next != CifFileIo::kItemName && next != CifFileIo::kLoop)
                lexer->error(block, cif_fault::kFrameWithoutItems);
        } else if (kind == CifFileIo::kInclude) {
            lexer->nextToken(block, dictionary);
            // A refused include is passed over like a missing file.
            const std::string target = includedPath(lexer->path(), lexer->token.data);
            const std::string key = fileKey(target);
            // The file being read heads the chain; its key is looked up only
            // now, as most files include nothing and a file of many blocks
            // would otherwise ask the file system once per block.
            if (chain.empty())
                chain.push_back(fileKey(lexer->path()));
            if (depth < kMaxIncludeDepth && std::find(chain.begin(), chain.end(), key) == chain.end()) {
                CifFileIo included;
                struct stat info;
                const bool exists = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
                // All the text a read takes in, included files and all, is
                // bounded like one file.
                if (exists && lexer->includeBytesLeft >= 0 && int64_t(info.st_size) > lexer->includeBytesLeft) {
                    lexer->fatal(block, lexer->line(), "Included files exceed the size a read may take",
                                 "the included file '" + target + "' would take the text a read may hold past " +
                                     std::to_string(FileIo::kMaxFileSize >> 20) + " MB");
                } else if (exists && included.open(target.c_str(), 'r') == 1) {
                    if (lexer->includeBytesLeft >= 0)
                        lexer->includeBytesLeft -= included.stamp.size;
                    included.includeBytesLeft = lexer->includeBytesLeft;
                    included.valueBytesLeft = lexer->valueBytesLeft;
                    chain.push_back(key);
                    included.nextToken(block, dictionary);
                    parseBlock(block, &included, globals, dictionary, buildLinks, depth + 1, chain);
                    chain.pop_back();
                    lexer->includeBytesLeft = included.includeBytesLeft;
                    if (lexer->valueBytesLeft >= 0)
                        lexer->valueBytesLeft = std::max<int64_t>(0, included.valueBytesLeft);
                    // What makes the included text unreadable makes this one so.
                    if (!included.fatalReason.empty() && lexer->fatalReason.empty()) {
                        lexer->fatalLine = lexer->line();
                        lexer->fatalReason = "in the included file '" + target + "', line " +
                                             std::to_string(included.fatalLine) + ": " + included.fatalReason;
                    }
                }
            }
            lexer->nextToken(block, dictionary);
            continue;
        } else if (kind != CifFileIo::kItemName && kind != CifFileIo::kLoop) {
            break;
        }

        while (lexer->tokenKind == CifFileIo::kItemName || lexer->tokenKind == CifFileIo::kLoop) {
            work.clear();
            spilled.clear();
            // The run may end with the token that closes the frame, so the
            // frame it belongs to is taken before reading it.
            const bool inFrame = lexer->inSaveFrame != 0;
            const int frameStart = lexer->saveFrameStart;
            const int before = lexer->tokenStart;
            if (lexer->tokenKind == CifFileIo::kItemName)
                lexer->parseItems(dictionary, block, &work);
            else
                lexer->parseLoop(dictionary, block, &work, &spilled);
            // Every pass must read something, or the same name would be
            // met again for ever: a name that starts no category is passed over.
            if (lexer->tokenStart == before && lexer->tokenKind == CifFileIo::kItemName) {
                lexer->error(block, cif_fault::kNameStartsNoCategory);
                lexer->nextToken(block, dictionary);
            }
            // The loop's own category, then those of its columns of other
            // categories, each placed as a category of its own.
            for (size_t k = 0; k <= spilled.size(); ++k) {
                CifCategory& part = k == 0 ? work : spilled[k - 1];
                // A category written outside loops (or in a loop of one row)
                // in several parts of the block is one row, wherever its parts
                // stand: a later part fills in that row instead of starting a
                // second one, which would leave the first part's row without
                // the later items (and a default, such as 90 for a cell angle,
                // would then stand in for them).
                const bool oneRowPart = !inFrame && part.items.count > 0 && part.rowCount() == 1;
                const std::string categoryKey = lowerCase(part.name);
                if (oneRowPart && oneRowCategories.count(categoryKey) &&
                    block->addToOneRow(dictionary, buildLinks, lexer->line(), &part)) {
                    implicitTexts.keepWrittenNames(part);
                    part.clear();
                    continue;
                }
                const bool existed = part.items.count > 0 && block->findCategoryExact(part.name.data) >= 0;
                if (part.items.count > 0 && !(inFrame && lexer->framesApart)) {
                    const char* categoryName = nullptr;
                    const char* itemName = nullptr;
                    if (inFrame) {
                        if (categoryFrame.length > 0)
                            categoryName = categoryFrame.data;
                        if (frameKind == CifFileIo::kSaveItem)
                            itemName = itemFrame.data;
                    }
                    const char* blockName = block->name.length > 0 ? block->name.data : nullptr;
                    // Made once per name rather than once per category.
                    auto prepare = [](CifString& prepared, const char* text) {
                        if (text && std::strcmp(prepared.data, text) != 0)
                            prepared = CifString(text);
                    };
                    prepare(implicitTexts.block, blockName);
                    prepare(implicitTexts.categoryFrame, categoryName);
                    prepare(implicitTexts.itemFrame, itemName);
                    block->addCategory(dictionary, buildLinks, lexer->line(), frameStart, &part, blockName, categoryName,
                                       itemName, &implicitTexts);
                    if (!inFrame) {
                        const int placed = block->findCategoryExact(categoryKey.c_str());
                        if (oneRowPart && !existed && placed >= 0 && block->categoryRowCount(placed) == 1)
                            oneRowCategories.insert(categoryKey);
                        else
                            oneRowCategories.erase(categoryKey);
                    }
                    if (block->verbose && lexer->line() > reportAt) {
                        std::printf("%d lines are processed!\n", lexer->line());
                        reportAt += 5000;
                    }
                }
                implicitTexts.keepWrittenNames(part);
                part.clear();
            }
        }
        if (lexer->tokenKind == CifFileIo::kSaveEnd)
            lexer->nextToken(block, dictionary);
    }
    // Only the parse's merges keep the shapes of large categories.
    CifBlockCache::dropShapes(block);
    block->compileDictionary(dictionary, buildLinks);
    block->trimStorage();
}

} // namespace

void parseDataBlock(CifDataBlock* block, CifFileIo* lexer, CifDataBlock* globals, CifDataBlock* dictionary,
                    int buildLinks)
{
    if (!block || !lexer)
        return;
    IncludeChain chain;
    parseBlock(block, lexer, globals, dictionary, buildLinks, 0, chain);
}
