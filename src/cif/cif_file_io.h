#pragma once

#include "cif/cif_array.h"
#include "cif/cif_hash.h"
#include "cif/cif_string.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CifDataBlock;
class CifCategory;
struct CifImplicitTexts;
class CifDataItem;

// A whole text file in memory, handed out character by character with a
// line count.
class FileIo
{
public:
    int32_t position_;     // index of the next character
    int32_t line_;         // current line, 1-based
    CifString* text;       // the whole file (owned)
    char mode;             // 'r', 'w' or 'a' after open
    int32_t newlineCount;
    FILE* file;            // kept open after reading
    int64_t modificationTime;
    CifString* path_;      // as passed to open (owned)
    CifSourceStamp stamp;  // size and hash of the bytes read
    // Line of the first NUL byte, which ends the text; 0 for none.
    int32_t nulLine = 0;

    // Files above this size are refused as not accessible.
    static const int64_t kMaxFileSize = int64_t(1) << 30;

    FileIo();
    FileIo(const FileIo&) = delete;
    FileIo& operator=(const FileIo&) = delete;
    virtual ~FileIo();

    // 1, or 10001 bad mode, 10002 not accessible, 10003 missing or null path.
    int open(const char* path, char mode);
    static int checkAccess(const char* path, char mode);
    // Uses the text as if read from a file (for texts that are already in memory).
    void openText(const char* text, unsigned length, const char* path);

    int getChar();
    int seek(int offset, int whence);
    int line() const { return line_; }
    int position() const { return position_; }
    const char* path() const { return path_->data; }

protected:
    void setText(const char* bytes, size_t length);
};

// The tokens of a CIF or STAR text.
class CifFileIo : public FileIo
{
public:
    enum TokenKind {
        kEnd = -1,
        kValue = 1,
        kItemName = 101,
        kGlobal = 102,
        kData = 103,
        kSaveEnd = 105,
        kSaveCategory = 106,
        kSaveItem = 107,
        kInclude = 108,
        kLoop = 110,
    };

    // The first error that makes the text unreadable as CIF (an unterminated
    // quoted string or text field, a NUL byte): its line and reason, or an
    // empty reason.
    int32_t fatalLine = 0;
    std::string fatalReason;
    // What the values read so far will take in memory, as far as it can be
    // told while reading; a text that would need more than valueBytesLeft
    // (negative: no limit) ends as unreadable instead of exhausting memory.
    int64_t valueBytesLeft = -1;
    // Bytes that include_ lines may still bring in (negative: no limit).
    int64_t includeBytesLeft = -1;
    // Told every few thousand tokens how far the text has been read (bytes
    // done, bytes in all); when it answers false the read stops there, as
    // unreadable, with cancelled set.
    std::function<bool(int64_t done, int64_t total)> progress;
    bool cancelled = false;

    uint8_t inSaveFrame;
    // The categories of save frames are read but kept out of the block.
    bool framesApart = false;
    int32_t saveFrameStart;
    int32_t tokenKind;
    int32_t valueFlag; // 1 for "?", 2 for "."
    // Whether the current value is bare and begins with '[' or ']', which
    // CIF 1.1 keeps for later use: read as written, as other readers do,
    // and noted once per item of a block.
    bool bareBracket = false;
    // The items (in lower case) of the current data block or save frame
    // already noted for such a value.
    std::unordered_set<std::string> bareBracketItems;
    CifString token;
    CifString writtenName;
    ReVarCifArray<CifString> categoriesSeen;
    // Where an item name was first met in the current data block or save
    // frame: its line, the name as written, and for an item outside a loop
    // its value as written (cut at kKeptValueLength bytes).
    struct FirstMention
    {
        int32_t line = 0;
        std::string written;
        std::string value;
        bool looped = false;
    };
    static constexpr size_t kKeptValueLength = 200;
    // The item names met in the current data block or save frame, in lower
    // case (the dictionary's names where it knows them, as the items are
    // named): a name met again in another group of its category is a
    // duplicate too.
    std::unordered_map<std::string, FirstMention> namesSeen;
    int32_t tokenStart;     // position of the current token's first character
    int32_t tokenStartLine; // line of that character
    // Names already made for new items, shared by the items that get them;
    // set while a block is parsed.
    const CifImplicitTexts* itemNames = nullptr;

    CifFileIo();
    ~CifFileIo() override;

    int nextToken(CifDataBlock* messages, CifDataBlock* dictionary);
    void parseItems(CifDataBlock* dictionary, CifDataBlock* messages, CifCategory* category);
    // A loop into category, named by its first name. With others, the
    // columns of names of other categories (a core CIF loop that gives each
    // site's anisotropic displacement beside its position) are read into
    // categories of their own appended there, each given the columns the
    // dictionary links it to by key (the sites' labels), so that no
    // column's place in the loop decides what is read; without, such
    // columns are passed over. Either way each is reported.
    void parseLoop(CifDataBlock* dictionary, CifDataBlock* messages, CifCategory* category,
                   std::deque<CifCategory>* others = nullptr);
    // For parseLoop: a column whose item the dictionary names as the parent
    // of an item of another of the loop's categories, which the loop does
    // not give, is given to that category under the child's name.
    void shareLinkedColumns(CifDataBlock* dictionary, CifDataBlock* messages, CifCategory* category,
                            std::deque<CifCategory>& others);
    // Records the current item name for the block or frame (in a loop or
    // not); the first mention when it was met there before, else null (and
    // *recorded, when given, is the new mention).
    const FirstMention* nameMetBefore(bool looped, FirstMention** recorded = nullptr);
    // Reports the current item name as given again after `first` ("Duplicate
    // item names" on its line) and records the repeat with the block;
    // plain when neither mention is in a loop, so that the block keeps the
    // first value alone.
    void repeatedItem(CifDataBlock* messages, const CifString& name, const FirstMention* first, bool plain);
    int registerCategory(const CifString& itemName, CifDataBlock* messages);
    void error(CifDataBlock* messages, const char* text);
    // After a value is given to item: notes a bare value beginning with a
    // bracket, as a warning of the block naming the item, once per item.
    void noteBareBracket(CifDataBlock* messages, const CifDataItem& item);
    // Records the first unreadable spot (and reports it like error).
    void fatal(CifDataBlock* messages, int line, const char* message, const std::string& reason);
    int lacksPrefix(const char* prefix) const;

    // Goes back to the start of the current token, so that it is read again.
    void rereadToken();

    // The current token as a value text: short texts met before come back as
    // one shared copy, so that a column of repeated values ("ATOM", "C",
    // "1.00") holds one text instead of one per row. The reference holds
    // until the next call.
    const CifString& valueText();
    // The number of values that follow before the next token that is no
    // value, as the lexer would read them; nothing is read or reported.
    unsigned valuesAhead() const;

    // What storing one value costs besides its characters, as an estimate.
    static const int64_t kValueCost = 128;
    // Charges the current value token against valueBytesLeft; false (with
    // the text ended as unreadable) when that runs out.
    bool chargeValue(CifDataBlock* messages);

private:
    int readToken(CifDataBlock* messages, CifDataBlock* dictionary);

    // The short value texts met so far, each with the string values share;
    // an open-addressed table by a hash of the text, the text kept in the
    // entry itself.
    static constexpr unsigned kLongestSharedText = 24;
    struct SharedText
    {
        uint64_t hash = 0;
        uint32_t length = 0; // 0: a free slot
        char text[kLongestSharedText] = {};
        CifString shared;
    };
    std::vector<SharedText> sharedTexts_;
    size_t sharedTextCount_ = 0;
    unsigned tokensSinceProgress_ = 0;
    bool belongsToCategory(const CifCategory* category) const;
    // Names a new item of category; written is its name as the file writes
    // it, null for an item the file does not write (a linked column's copy).
    void nameItem(CifDataBlock* dictionary, CifDataBlock* messages, const CifCategory* category,
                  const CifString& name, const CifString* written, CifDataItem* item);
};

// Parses the tokens of one data block into block.
void parseDataBlock(CifDataBlock* block, CifFileIo* lexer, CifDataBlock* globals, CifDataBlock* dictionary,
                    int buildLinks);
