// The CIF workspace: reading files into data blocks, the compiled caches
// beside them, and the indexed accessors.

#include "cif/cif_library.h"

#include "cif/cif_cache.h"
#include "cif/cif_file_io.h"
#include "cif/cif_parse_faults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace cifcache;

namespace {

// The first control character of a text that ends in failure, with its
// line: no CIF text holds one (tabs and line ends aside), so a file that
// does is some other kind of file, an image chosen by mistake say, whose
// first bytes fail for a reason about tokens that would tell the user
// nothing. A NUL byte, which ends the text, counts too.
std::string controlCharacterReason(const FileIo& io)
{
    const char* t = io.text ? io.text->data : nullptr;
    const size_t n = t ? io.text->length : 0;
    int line = 1;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == '\n')
            ++line;
        else if ((c < 0x20 && c != '\t' && c != '\v' && c != '\f') || c == 0x7F) {
            char text[120];
            std::snprintf(text, sizeof text,
                          "line %d: a control character (byte 0x%02X), which no CIF text holds: "
                          "the file is not CIF text",
                          line, unsigned(c));
            return text;
        }
    }
    if (io.nulLine > 0)
        return "line " + std::to_string(io.nulLine) +
               ": a NUL character (byte 0), which no CIF text holds: the file is not CIF text";
    return {};
}


// Messages listed per block and kind by printMessages.
const unsigned kMaxPrintedMessages = 1000;

// Caches above this size are not read.
const int64_t kMaxCacheSize = int64_t(2) << 30;

// A stream that collects what is written to it in one growing block. A
// cache is written in millions of small pieces: they go through a large
// stream buffer, and the block grows by realloc, which moves a large block
// by remapping its pages rather than copying them (a memory stream would
// copy the whole text at every doubling).
struct MemorySink
{
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool failed = false;

    MemorySink() = default;
    MemorySink(const MemorySink&) = delete;
    MemorySink& operator=(const MemorySink&) = delete;
    ~MemorySink() { std::free(data); }

    static ssize_t write(void* cookie, const char* bytes, size_t n)
    {
        auto* sink = static_cast<MemorySink*>(cookie);
        if (n > sink->capacity - sink->size) {
            size_t grown = sink->capacity < (size_t(1) << 20) ? size_t(1) << 20 : sink->capacity * 2;
            while (grown - sink->size < n)
                grown *= 2;
            char* moved = static_cast<char*>(std::realloc(sink->data, grown));
            if (!moved) {
                sink->failed = true;
                errno = ENOMEM;
                return -1;
            }
            sink->data = moved;
            sink->capacity = grown;
        }
        std::memcpy(sink->data + sink->size, bytes, n);
        sink->size += n;
        return ssize_t(n);
    }

    FILE* open()
    {
        cookie_io_functions_t functions = {nullptr, &MemorySink::write, nullptr, nullptr};
        FILE* file = fopencookie(this, "w", functions);
        if (file)
            std::setvbuf(file, nullptr, _IOFBF, size_t(1) << 16);
        return file;
    }
};

// Modification time at the full precision the file system keeps.
bool modificationTime(const char* path, std::filesystem::file_time_type& out)
{
    if (!path || !*path)
        return false;
    std::error_code error;
    out = std::filesystem::last_write_time(path, error);
    return !error;
}

// The first line of a cache: a name, the format's number (kCifCacheFormat),
// then the size and hash of the records that follow, of the source file's
// bytes and of the dictionary file's bytes (-1 and 0 without a dictionary).
const char kCacheMagic[] = "QuarvexCifCache";
// The name of the caches of files read with their save frames kept apart.
const char kCacheMagicFramesApart[] = "QuarvexCifCacheFramesApart";

struct CifCacheHeader
{
    bool valid = false;
    size_t bodyStart = 0;
    CifSourceStamp source;
    CifSourceStamp dictionary;
};

void writeCacheHeader(FILE* file, const char* body, size_t bodySize, const CifSourceStamp& source,
                      const CifSourceStamp& dictionary, bool framesApart)
{
    std::fprintf(file, "%s %d %llu %016llx %lld %016llx %lld %016llx\n",
                 framesApart ? kCacheMagicFramesApart : kCacheMagic, kCifCacheFormat,
                 static_cast<unsigned long long>(bodySize),
                 static_cast<unsigned long long>(cifHash64(body, bodySize)), static_cast<long long>(source.size),
                 static_cast<unsigned long long>(source.hash), static_cast<long long>(dictionary.size),
                 static_cast<unsigned long long>(dictionary.hash));
}

// The header of a cache, valid only when the records after it are exactly
// as long as it says and hash to its value.
CifCacheHeader readCacheHeader(const CifFileBytes& bytes, bool framesApart)
{
    CifCacheHeader header;
    const char* newline = static_cast<const char*>(std::memchr(bytes.data(), '\n', std::min<size_t>(bytes.size(), 201)));
    if (!newline)
        return header;
    const size_t end = size_t(newline - bytes.data());
    const std::string line(bytes.data(), end);
    char magic[32] = {};
    int format = 0;
    unsigned long long bodySize = 0, bodyHash = 0, sourceHash = 0, dictionaryHash = 0;
    long long sourceSize = 0, dictionarySize = 0;
    int consumed = 0;
    if (std::sscanf(line.c_str(), "%31s %d %llu %llx %lld %llx %lld %llx%n", magic, &format, &bodySize, &bodyHash,
                    &sourceSize, &sourceHash, &dictionarySize, &dictionaryHash, &consumed) != 8 ||
        size_t(consumed) != line.size() || std::strcmp(magic, framesApart ? kCacheMagicFramesApart : kCacheMagic) != 0 || format != kCifCacheFormat)
        return header;
    header.bodyStart = end + 1;
    if (bodySize != bytes.size() - header.bodyStart ||
        cifHash64(bytes.data() + header.bodyStart, size_t(bodySize)) != bodyHash)
        return header;
    header.source = {sourceSize, sourceHash};
    header.dictionary = {dictionarySize < 0 ? -1 : dictionarySize, dictionarySize < 0 ? 0 : dictionaryHash};
    header.valid = sourceSize >= 0;
    return header;
}

// Temporary caches whose writer died midway ("<cache>.tmp<pid>" of a process
// that no longer runs) would otherwise stay for ever.
void removeStaleTemporaries(const std::string& folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const size_t mark = name.rfind(".cifsav.tmp");
        if (mark == std::string::npos)
            continue;
        const std::string digits = name.substr(mark + 11);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// Moves the contents of from into to (an empty block), leaving from empty
// but for its derived data, which the caller drops by clearing it.
void moveBlockContents(CifDataBlock& from, CifDataBlock& to)
{
    to.verbose = from.verbose;
    to.dictionaryIndex = from.dictionaryIndex;
    to.fileOffset = from.fileOffset;
    cifSwapStrings(to.name, from.name);
    cifSwapStrings(to.dictionaryName, from.dictionaryName);
    cifSwapStrings(to.dictionaryVersion, from.dictionaryVersion);
    cifSwapStrings(to.fileName, from.fileName);
    cifSwapArrays(to.nameAttributes, from.nameAttributes);
    cifSwapArrays(to.typeExpressions, from.typeExpressions);
    cifSwapArrays(to.errors, from.errors);
    cifSwapArrays(to.warnings, from.warnings);
    cifSwapArrays(to.categories, from.categories);
    to.repeatedItems.swap(from.repeatedItems);
}

} // namespace

void cifCachePaths(const char* filePath, const char* dictionaryPath, std::string* cacheFolder,
                   std::string* cacheFile)
{
    if (!cacheFolder || !cacheFile || !filePath)
        return;
    const std::string path(filePath);
    const size_t slash = path.rfind('/');
    std::string folder;
    std::string fileName = path;
    if (slash != std::string::npos && slash > 0) {
        folder = path.substr(0, slash + 1);
        fileName = path.substr(slash + 1);
    }
    std::string dictionaryName;
    const std::string dictionary(dictionaryPath ? dictionaryPath : "");
    if (dictionary.empty()) {
        dictionaryName = fileName;
    } else {
        const size_t d = dictionary.rfind('/');
        dictionaryName = (d != std::string::npos && d > 0) ? dictionary.substr(d + 1) : dictionary;
    }
    *cacheFolder = folder + ".ciflib";
    *cacheFile = *cacheFolder + "/" + fileName + "-" + dictionaryName + ".cifsav";
}

CifLibrary::CifLibrary() = default;

CifLibrary::~CifLibrary()
{
    blocks.removeAll();
    workspace.clear();
}

int CifLibrary::findBlock(const char* name) const
{
    if (!name)
        return -1;
    for (unsigned i = 0; i < blocks.count; ++i)
        if (cifCompareNoCase(blocks.data[i].name.data, name) == 0)
            return int(i);
    return -1;
}

int CifLibrary::findBlock(const CifString& name) const
{
    return findBlock(name.data);
}

void CifLibrary::removeBlocksFrom(unsigned first)
{
    if (first < blocks.count)
        blocks.removeRange(first, blocks.count - first);
}

// ---------------------------------------------------------------------------
// Reading a file

int CifLibrary::readFile(const char* path, const char* dictionaryBlockName, int buildLinks, bool deferCache)
{
    lastReadError_.clear();
    pendingCache_.clear();
    readCancelled_ = false;
    if (!path) {
        lastReadError_ = "the file cannot be opened";
        return 10003;
    }
    const int d = dictionaryBlockName ? findBlock(dictionaryBlockName) : -1;
    const bool cached = d != -1 ? loadCache(path, blocks.data[d].fileName.data, blocks.data[d].name.data)
                                : loadCache(path, nullptr, nullptr);
    if (cached)
        return 1;

    CifFileIo lexer;
    lexer.includeBytesLeft = FileIo::kMaxFileSize;
    const int opened = lexer.open(path, 'r');
    if (opened != 1) {
        lastReadError_ = "the file cannot be opened";
        return opened;
    }
    sources_[path] = lexer.stamp;
    lexer.includeBytesLeft -= lexer.stamp.size;
    if (memoryAllowance > 0)
        lexer.valueBytesLeft = std::max<int64_t>(0, memoryAllowance);
    lexer.progress = readProgress;
    lexer.framesApart = framesApart;
    // The dictionary block is looked up again after every append, as the
    // block array may move.
    auto dictionary = [&]() -> CifDataBlock* { return d != -1 ? &blocks.data[d] : nullptr; };
    auto work = std::make_unique<CifDataBlock>();
    work->fileName.setText(lexer.path());
    work->fileOffset = lexer.position();
    lexer.nextToken(work.get(), dictionary());
    if (lexer.tokenKind == CifFileIo::kData) {
        const char* blockName = lexer.token.data + 5;
        const int existing = findBlock(blockName);
        if (existing != -1) {
            CifString message("Repeated datablock name at index ");
            message.appendInteger(unsigned(existing));
            message.append(" in file '");
            message.append(blocks.data[existing].fileName);
            message.append("'");
            work->addMessage(1, lexer.line(), message.data);
        }
        work->setName(blockName);
        lexer.nextToken(work.get(), dictionary());
    }
    CifCategory category;
    for (;;) {
        const int kind = lexer.tokenKind;
        if (kind == CifFileIo::kGlobal) {
            lexer.nextToken(&workspace, nullptr);
            while (lexer.tokenKind == CifFileIo::kItemName || lexer.tokenKind == CifFileIo::kLoop) {
                const int before = lexer.tokenStart;
                if (lexer.tokenKind == CifFileIo::kItemName)
                    lexer.parseItems(nullptr, &workspace, &category);
                else
                    lexer.parseLoop(nullptr, &workspace, &category);
                // A name that starts no category is passed over, never met again.
                if (lexer.tokenStart == before && lexer.tokenKind == CifFileIo::kItemName) {
                    lexer.error(&workspace, cif_fault::kNameStartsNoCategory);
                    lexer.nextToken(&workspace, nullptr);
                }
                workspace.addCategory(d != -1 ? dictionary() : &workspace, buildLinks, lexer.line(),
                                      lexer.saveFrameStart, &category, nullptr, nullptr, nullptr);
                if (category.items.count > 0)
                    category.clear();
            }
            continue;
        }
        if (kind != CifFileIo::kItemName && kind != CifFileIo::kData && kind != CifFileIo::kSaveCategory &&
            kind != CifFileIo::kSaveItem && kind != CifFileIo::kInclude && kind != CifFileIo::kLoop)
            break;
        parseDataBlock(work.get(), &lexer, &workspace, d != -1 ? dictionary() : work.get(), buildLinks);
        work->dictionaryIndex = d != -1 ? d : int(blocks.count);
        // The finished block moves into the library instead of being copied.
        moveBlockContents(*work, *appendDefault(blocks));
        work->clear();
        work->fileName.setText(lexer.path());
        work->fileOffset = lexer.tokenStart;
    }
    const bool complete = lexer.tokenKind == CifFileIo::kEnd && lexer.fatalReason.empty();
    readCancelled_ = lexer.cancelled;
    if (!complete) {
        if (const std::string control = controlCharacterReason(lexer); !control.empty() && !lexer.cancelled) {
            lastReadError_ = control;
        } else if (!lexer.fatalReason.empty()) {
            lastReadError_ = "line " + std::to_string(lexer.fatalLine) + ": " + lexer.fatalReason;
        } else {
            std::string token(lexer.token.data, std::min<unsigned>(lexer.token.length, 40));
            lastReadError_ = "line " + std::to_string(lexer.tokenStartLine) + ": " +
                             (lexer.tokenKind == CifFileIo::kValue ? "a value without an item name ('" + token + "')"
                                                                   : "'" + token + "' is out of place");
        }
    }
    // A cache is only worth keeping for a file that was read to its end:
    // one of a failed read would let the file open silently next time.
    if (complete) {
        if (deferCache)
            pendingCache_ = path;
        else
            saveCache(path);
    }
    return complete ? 1 : 0;
}

void CifLibrary::commitCache()
{
    if (!pendingCache_.empty())
        saveCache(pendingCache_.c_str());
    pendingCache_.clear();
}

bool CifLibrary::isDictionaryOfAnother(unsigned block) const
{
    for (unsigned i = 0; i < blocks.count; ++i)
        if (i != block && blocks.data[i].dictionaryIndex == int(block))
            return true;
    return false;
}

std::string CifLibrary::messageListing(int firstBlock) const
{
    std::string listing;
    auto append = [&listing](const char* format, auto... values) {
        const int length = std::snprintf(nullptr, 0, format, values...);
        if (length <= 0)
            return;
        const std::size_t at = listing.size();
        listing.resize(at + std::size_t(length) + 1);
        std::snprintf(listing.data() + at, std::size_t(length) + 1, format, values...);
        listing.resize(at + std::size_t(length));
    };
    for (unsigned i = unsigned(std::max(firstBlock, 0)); i < blocks.count; ++i) {
        const CifDataBlock& b = blocks.data[i];
        if (isDictionaryOfAnother(i)) {
            append("\nDictionary block %s [%u]: %u errors and %u warnings (not listed)\n", b.name.data, i,
                   b.errors.count, b.warnings.count);
            continue;
        }
        // A damaged file can carry millions of lines; the first ones say enough.
        auto appendLines = [&](const ReVarCifArray<CifString>& lines) {
            const unsigned shown = std::min(lines.count, kMaxPrintedMessages);
            for (unsigned k = 0; k < shown; ++k)
                listing.append(lines.data[k].data).append("\n");
            if (shown < lines.count)
                append("(%u more not listed)\n", lines.count - shown);
        };
        append("\nThere are %u errors in block %s [%u]\n\n", b.errors.count, b.name.data, i);
        appendLines(b.errors);
        append("\nThere are %u warnings in block %s [%u]\n\n", b.warnings.count, b.name.data, i);
        appendLines(b.warnings);
    }
    return listing;
}

void CifLibrary::printMessages() const
{
    const std::string listing = messageListing();
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Caches

bool CifLibrary::loadCache(const char* path, const char* dictionaryFile, const char* dictionaryBlockName)
{
    if (!path)
        return false;
    std::string folder;
    std::string cacheFile;
    cifCachePaths(path, dictionaryFile ? dictionaryFile : "", &folder, &cacheFile);
    std::filesystem::file_time_type cacheTime;
    std::filesystem::file_time_type time;
    if (!modificationTime(cacheFile.c_str(), cacheTime) || !modificationTime(path, time) || cacheTime < time)
        return false;
    CifSourceStamp dictionaryStamp;
    if (dictionaryBlockName) {
        const int d = findBlock(dictionaryBlockName);
        if (d < 0)
            return false;
        const CifDataBlock& dictionary = blocks.data[d];
        if (!modificationTime(dictionary.fileName.data, time) || cacheTime < time)
            return false;
        const int dd = findBlock(dictionary.dictionaryName);
        if (dd < 0)
            return false;
        std::string dictionaryFolder;
        std::string dictionaryCache;
        cifCachePaths(dictionary.fileName.data, blocks.data[dd].fileName.data, &dictionaryFolder, &dictionaryCache);
        if (!modificationTime(dictionaryCache.c_str(), time) || cacheTime < time)
            return false;
        // The dictionary must be the very text the cache was checked against.
        const auto known = sources_.find(dictionary.fileName.data);
        if (known == sources_.end() || !known->second.known())
            return false;
        dictionaryStamp = known->second;
    }

    // The whole cache in memory, its size checked before anything is read.
    CifFileBytes bytes;
    if (cifReadRegularFile(cacheFile.c_str(), kMaxCacheSize, bytes) != 1 || bytes.empty())
        return false;
    const CifCacheHeader header = readCacheHeader(bytes, framesApart);
    if (!header.valid || !(header.dictionary == dictionaryStamp))
        return false;
    // Stale when the file no longer holds the bytes the cache was made from,
    // whatever its time says.
    const CifSourceStamp source = cifStampOfFile(path, FileIo::kMaxFileSize);
    if (!source.known() || !(source == header.source))
        return false;

    CifCacheReader in(bytes.data() + header.bodyStart, bytes.size() - header.bodyStart);
    const unsigned first = blocks.count;
    uint32_t n = 0;
    bool ok = in.count(n, 16);
    for (uint32_t i = 0; ok && i < n; ++i)
        ok = appendDefault(blocks)->readCache(in) != 0;
    if (ok)
        ok = in.atEnd();
    // Every block needs its dictionary in the library.
    for (unsigned i = 0; ok && i < blocks.count; ++i) {
        const int d = findBlock(blocks.data[i].dictionaryName);
        if (d >= 0)
            blocks.data[i].dictionaryIndex = d;
        else if (i >= first)
            ok = false;
    }
    if (!ok) {
        removeBlocksFrom(first);
        return false;
    }
    sources_[path] = source;
    return true;
}

void CifLibrary::saveCache(const char* path)
{
    if (!path)
        return;
    const char* reference = nullptr;
    unsigned count = 0;
    for (CifDataBlock& b : blocks) {
        if (std::strcmp(b.fileName.data, path) != 0)
            continue;
        ++count;
        if (b.dictionaryName.length == 0)
            continue;
        if (!reference) {
            reference = b.dictionaryName.data;
        } else if (cifCompareNoCase(reference, b.dictionaryName.data) != 0) {
            b.addMessage(1, -1, "Different dictionary name from the other datablock with the same file name");
            return;
        }
    }
    const int d = reference ? findBlock(reference) : -1;
    const char* dictionaryPath = d >= 0 ? blocks.data[d].fileName.data : "";
    // A cache names the bytes of its file and of its dictionary's file; one
    // whose sources are not known could never be checked.
    const auto source = sources_.find(path);
    if (source == sources_.end() || !source->second.known())
        return;
    // A file that is its own dictionary names none (it is read without one).
    CifSourceStamp dictionaryStamp;
    if (d >= 0 && std::strcmp(dictionaryPath, path) != 0) {
        const auto known = sources_.find(dictionaryPath);
        if (known == sources_.end() || !known->second.known())
            return;
        dictionaryStamp = known->second;
    }
    std::string folder;
    std::string cacheFile;
    cifCachePaths(path, dictionaryPath, &folder, &cacheFile);

    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        if (!std::filesystem::create_directory(folder, error) || error) {
            std::fprintf(stderr, "Creating directory %s failed\n", folder.c_str());
            return;
        }
    }
    removeStaleTemporaries(folder);

    // The records are composed in memory first, so that the header can carry
    // their hash.
    MemorySink sink;
    FILE* memory = sink.open();
    if (!memory) {
        std::fprintf(stderr, "Writing permanent file %s failed\n", cacheFile.c_str());
        return;
    }
    std::fprintf(memory, "%u\n", count);
    for (const CifDataBlock& b : blocks)
        if (std::strcmp(b.fileName.data, path) == 0)
            b.writeCache(memory);
    const bool composed = !std::ferror(memory) && std::fflush(memory) == 0 && !sink.failed;
    std::fclose(memory);
    const char* body = sink.data;
    const size_t bodySize = sink.size;
    if (!composed || !body) {
        std::fprintf(stderr, "Writing permanent file %s failed\n", cacheFile.c_str());
        return;
    }

    // Written beside the cache and renamed over it, so that a reader never
    // sees a half-written cache.
    const std::string temporary = cacheFile + ".tmp" + std::to_string(long(::getpid()));
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "Writing permanent file %s failed\n", cacheFile.c_str());
        return;
    }
    writeCacheHeader(file, body, bodySize, source->second, dictionaryStamp, framesApart);
    std::fwrite(body, 1, bodySize, file);
    const bool written = !std::ferror(file) && std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), cacheFile.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "Writing permanent file %s failed\n", cacheFile.c_str());
    }
}

// ---------------------------------------------------------------------------
// Accessors

int CifLibrary::checkIndexes(int b, int c, int i) const
{
    if (b < 0 || unsigned(b) >= blocks.count)
        return kCifBadBlock;
    const CifDataBlock& block = blocks.data[b];
    if (c < 0 || unsigned(c) >= block.categories.count)
        return kCifBadCategory;
    if (i < 0 || unsigned(i) >= block.categories.data[c].items.count)
        return kCifBadItem;
    return 0;
}

const char* CifLibrary::blockName(int b) const
{
    return (b >= 0 && unsigned(b) < blocks.count) ? blocks.data[b].name.data : nullptr;
}

CifDataBlock* CifLibrary::block(int b)
{
    return (b >= 0 && unsigned(b) < blocks.count) ? &blocks.data[b] : nullptr;
}

int CifLibrary::categoryCount(int b) const
{
    return (b >= 0 && unsigned(b) < blocks.count) ? int(blocks.data[b].categories.count) : 0;
}

CifCategory* CifLibrary::category(int b, int c)
{
    if (b < 0 || unsigned(b) >= blocks.count || c < 0 || unsigned(c) >= blocks.data[b].categories.count)
        return nullptr;
    return &blocks.data[b].categories.data[c];
}

CifDataItem* CifLibrary::item(int b, int c, int i)
{
    return checkIndexes(b, c, i) == 0 ? &blocks.data[b].categories.data[c].items.data[i] : nullptr;
}

CifString* CifLibrary::itemKeyword(int b, int c, int i)
{
    CifDataItem* found = item(b, c, i);
    return found ? &found->keyword : nullptr;
}

ReVarCifArray<CifItemValue>* CifLibrary::itemValues(int b, int c, int i)
{
    return checkIndexes(b, c, i) == 0 ? blocks.data[b].itemValues(c, i) : nullptr;
}

int CifLibrary::itemType(int b, int c, int i)
{
    const int code = checkIndexes(b, c, i);
    return code != 0 ? code : item(b, c, i)->definition.valueKind;
}

int CifLibrary::getValue(CifItemValue** out, int b, int c, int i, int row)
{
    const int code = checkIndexes(b, c, i);
    if (code != 0)
        return code;
    if (row < 0)
        return kCifBadRow;
    return blocks.data[b].itemWithRow(c, i, row)->getValue(unsigned(row), out);
}

int CifLibrary::getText(CifString** out, int b, int c, int i, int row)
{
    const int code = checkIndexes(b, c, i);
    if (code != 0)
        return code;
    if (row < 0)
        return kCifBadRow;
    return blocks.data[b].itemWithRow(c, i, row)->getText(unsigned(row), out, 0);
}
