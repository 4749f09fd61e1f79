#pragma once

#include "cif/cif_array.h"
#include "cif/cif_data_block.h"
#include "cif/cif_hash.h"
#include "cif/cif_string.h"

#include <functional>
#include <map>
#include <string>

// The CIF workspace through which the program reads CIF files: every data
// block of every file read into it, in reading order (a dictionary first,
// then the files checked against it). The library owns its blocks.
//
// Each file parsed is dumped in its compiled state into ".ciflib/" beside
// it; a later read of the unchanged file (with an unchanged dictionary)
// loads the dump instead of parsing. A dump names the size and hash of the
// bytes it was made from and of its dictionary's file, and carries a hash
// of its own text: it is used only while all of them still hold.
class CifLibrary
{
public:
    CifDataBlock workspace;             // categories of "global_" sections
    ReVarCifArray<CifDataBlock> blocks; // every data block read
    // Memory the values of one readFile may take, as the lexer estimates it
    // (0: no limit); a file that needs more is refused as unreadable.
    int64_t memoryAllowance = 0;
    // Told how far the parse of a file (not a cache) has come, in bytes of
    // its text; answering false stops the read, which then returns 0 with
    // readCancelled() true. Empty: no reports.
    std::function<bool(int64_t done, int64_t total)> readProgress;
    // Whether the categories given in save frames stay out of the blocks of
    // the files read: a data file's frames are no part of its data block (a
    // frame's atom sites are no sites of the block's structure), while a
    // dictionary's frames are its definitions. Their text is still parsed
    // and its faults reported. Caches of the two readings are kept apart.
    bool framesApart = false;

    CifLibrary();
    CifLibrary(const CifLibrary&) = delete;
    CifLibrary& operator=(const CifLibrary&) = delete;
    ~CifLibrary();

    // Reads a file into blocks, checked against the block named
    // dictionaryBlockName (or against itself when null). 1 when the blocks
    // came from the cache or the whole text was parsed, 0 when the parse
    // stopped early or met text that is no CIF (an unterminated string or
    // text field, a NUL byte), or the open's code (10001 to 10003) with
    // lastReadError() saying the file cannot be opened. With deferCache
    // the cache of a parsed file is written only by commitCache.
    int readFile(const char* path, const char* dictionaryBlockName, int buildLinks, bool deferCache = false);

    // Why the last readFile returned 0: "line 14: unterminated quoted
    // string"; empty after a successful read.
    const std::string& lastReadError() const { return lastReadError_; }
    // Whether the last readFile stopped because readProgress said so.
    bool readCancelled() const { return readCancelled_; }

    // Writes the cache that a deferred readFile held back (nothing when its
    // blocks came from a cache or its parse failed).
    void commitCache();

    // Index of the first block named name ignoring case; -1 when none.
    int findBlock(const char* name) const;
    int findBlock(const CifString& name) const;

    // The errors and warnings of every block from firstBlock on, as text; a
    // block that serves as the dictionary of another block gets one line
    // with its counts instead (a dictionary's own messages run to
    // thousands). Starting at the first block of a file lists that file's
    // blocks alone.
    std::string messageListing(int firstBlock = 0) const;
    // The same listing on standard output.
    void printMessages() const;

    // The compiled caches. loadCache is true when the blocks of the file
    // were taken from its cache; saveCache writes the blocks read from path.
    bool loadCache(const char* path, const char* dictionaryFile, const char* dictionaryBlockName);
    void saveCache(const char* path);

    // --- indexed accessors (no exceptions for bad indexes) ----------------------
    int blockCount() const { return int(blocks.count); }
    // The block's name, or null for a bad index.
    const char* blockName(int block) const;
    CifDataBlock* block(int block);
    int categoryCount(int block) const;
    CifCategory* category(int block, int category);
    CifDataItem* item(int block, int category, int item);
    CifString* itemKeyword(int block, int category, int item);
    ReVarCifArray<CifItemValue>* itemValues(int block, int category, int item);
    // 1 text, 2 integer, 3 real; 10054, 10053 or 10052 for a bad block,
    // category or item.
    int itemType(int block, int category, int item);
    // As itemType for bad indexes, 10051 for a bad row; else out points at
    // the value and the result is its status (0, 1 "?", 2 ".", a check code).
    int getValue(CifItemValue** out, int block, int category, int item, int row);
    int getText(CifString** out, int block, int category, int item, int row);

private:
    int checkIndexes(int block, int category, int item) const;
    bool isDictionaryOfAnother(unsigned block) const;

    // Size and hash of every file whose blocks are in the library, by the
    // path it was read under: of the bytes parsed, or of a cache's source
    // as checked when the cache was taken.
    std::map<std::string, CifSourceStamp> sources_;
    std::string pendingCache_;
    std::string lastReadError_;
    bool readCancelled_ = false;
    // Blocks from index first on are removed.
    void removeBlocksFrom(unsigned first);
};

// The number of the compiled caches' format, in their first line. It
// changes whenever the same bytes come to be read differently, so that no
// cache keeps an earlier reading alive: 3 since lone CRs end lines and a
// leading byte-order mark is skipped; 4 since an item records the first row
// it stores (beside its value count) and a plain item given again in a
// block keeps its first value, the repeat recorded with the block; 5 since
// a ';' opens a text field only at the start of a line, a backslash no
// longer keeps a quote from closing its value, and the parts of a category
// written outside loops fill one row; 6 since a loop of names the dictionary
// does not know keeps its columns under the category the names share; 7 since
// a bare value beginning with '[' or ']' is read as written and noted once per
// item, not a fault; 8 since the columns of a loop that belong to another
// category than its first name's are read into that category; 9 since such a
// column's copy under a linked item's name keeps no name as written (it took
// that of the item after the loop).
inline constexpr int kCifCacheFormat = 9;

// The cache folder and file of a file read with a dictionary file (which
// may be empty): "<folder>/.ciflib" and "<folder>/.ciflib/<file>-<dictionary>.cifsav".
// Does nothing when an out argument is null.
void cifCachePaths(const char* filePath, const char* dictionaryPath, std::string* cacheFolder,
                   std::string* cacheFile);
