#include "cif/cif_file_io.h"

#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"
#include "cif/cif_parse_faults.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

unsigned countNewlines(const char* from, const char* to)
{
    // Whole files are counted, sixteen bytes at a time: each newline byte
    // adds one to its lane of a byte counter, and the lanes are summed
    // before any of them can overflow.
    unsigned n = 0;
    const char* p = from;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    while (to - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        const size_t blocks = std::min<size_t>(size_t(to - p) / 16, 255);
        for (size_t b = 0; b < blocks; ++b, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, newline));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        n += unsigned(_mm_cvtsi128_si32(sums)) + unsigned(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < to; ++p)
        n += *p == '\n';
    return n;
}

// The position of the ';' that closes a text field whose text starts at
// start: the first ';' that begins a line after it, looked for newline by
// newline; -1 when there is none.
int textFieldClose(const char* t, int n, int start)
{
    if (start >= n)
        return -1;
    for (const char* nl = static_cast<const char*>(std::memchr(t + start, '\n', size_t(n - start))); nl;) {
        const int i = int(nl - t) + 1;
        if (i < n && t[i] == ';')
            return i;
        nl = i < n ? static_cast<const char*>(std::memchr(t + i, '\n', size_t(n - i))) : nullptr;
    }
    return -1;
}

// A ';' opens a text field only as the first character of a line;
// anywhere else it begins an ordinary value (";SADABS;" beside its name).
inline bool opensTextField(const char* t, int p)
{
    return p == 0 || t[p - 1] == '\n';
}

} // namespace

// ---------------------------------------------------------------------------
// FileIo

FileIo::FileIo()
    : position_(0), line_(0), text(new CifString), mode(0), newlineCount(0), file(nullptr), modificationTime(0),
      path_(new CifString)
{
}

FileIo::~FileIo()
{
    if (file)
        std::fclose(file);
    delete text;
    delete path_;
}

int FileIo::checkAccess(const char* path, char mode_)
{
    const char m = char(mode_ | 0x20); // lower case
    if (m != 'r' && m != 'w' && m != 'a')
        return 10001;
    struct stat info;
    const bool exists = path && ::stat(path, &info) == 0;
    if (m == 'r') {
        if (!exists)
            return 10003;
        if (::access(path, R_OK) != 0 || S_ISDIR(info.st_mode))
            return 10002;
        return 1;
    }
    if (!exists)
        return 10002;
    return ::access(path, W_OK) == 0 ? 1 : 10002;
}

void FileIo::setText(const char* bytes, size_t length)
{
    // An empty file comes without a buffer.
    if (!bytes || length == 0) {
        bytes = "";
        length = 0;
    }
    // The text ends at the first NUL byte, whose line the lexer reports.
    const void* nul = std::memchr(bytes, 0, length);
    if (nul)
        length = size_t(static_cast<const char*>(nul) - bytes);
    text->setText(bytes, unsigned(length));
    char* t = text->data;
    const size_t kept = text->length; // what the string could take
    // CR, LF and CR LF each end a line, so files from any system (or moved
    // between systems, CR CR LF) read alike: a CR directly before an LF
    // turns into a blank, any other CR into an LF. Every byte keeps its
    // place, so positions remain offsets into the file. Carriage returns
    // are rare: looked for with memchr rather than byte by byte.
    for (char* r = static_cast<char*>(std::memchr(t, '\r', kept)); r;
         r = static_cast<char*>(std::memchr(r + 1, '\r', kept - size_t(r + 1 - t))))
        *r = size_t(r + 1 - t) < kept && r[1] == '\n' ? ' ' : '\n';
    // A UTF-8 byte-order mark before the first line is no part of the text;
    // it becomes blanks, again keeping every byte in its place.
    if (kept >= 3 && std::memcmp(t, "\xEF\xBB\xBF", 3) == 0)
        std::memset(t, ' ', 3);
    newlineCount = int(countNewlines(t, t + kept));
    nulLine = nul ? 1 + newlineCount : 0;
    position_ = 0;
    line_ = 1;
}

void FileIo::openText(const char* bytes, unsigned length, const char* path)
{
    path_->setText(path ? path : "");
    mode = 'r';
    setText(bytes ? bytes : "", bytes ? length : 0);
}

int FileIo::open(const char* path, char mode_)
{
    if (!path)
        return 10003;
    if (mode != 0)
        return 10001; // an object is opened once
    const int access = checkAccess(path, mode_);
    if (access != 1)
        return access;
    path_->setText(path);
    position_ = 0;
    line_ = 1;
    struct stat info;
    const bool exists = ::stat(path, &info) == 0;
    if (exists)
        modificationTime = int64_t(info.st_mtime);
    const char m = char(mode_ | 0x20);
    if (m != 'r') {
        mode = m;
        return 1;
    }
    if (!exists)
        return 10003;
    if (!S_ISREG(info.st_mode) || int64_t(info.st_size) > kMaxFileSize || info.st_size < 0)
        return 10002;
    CifFileBytes bytes;
    const int read = cifReadRegularFile(path, kMaxFileSize, bytes);
    if (read != 1)
        return read;
    mode = 'r';
    // The stamp is of exactly the bytes parsed, so that a cache made from
    // them never passes for a file that changed meanwhile.
    stamp.size = int64_t(bytes.size());
    stamp.hash = cifHash64(bytes.data(), bytes.size());
    setText(bytes.data(), bytes.size());
    return 1;
}

int FileIo::getChar()
{
    if (position_ < 0 || unsigned(position_) >= text->length)
        return -1;
    const unsigned char c = static_cast<unsigned char>(text->data[position_++]);
    if (c == '\n')
        ++line_;
    return c;
}

int FileIo::seek(int offset, int whence)
{
    const int length = int(text->length);
    const char* t = text->data;
    if (whence == 0 || whence == 2) {
        int target = whence == 0 ? offset : length - offset - 1;
        if (target > length - 1)
            target = length - 1;
        if (target < 0)
            target = 0;
        position_ = target;
        if (whence == 0)
            line_ = 1 + int(countNewlines(t, t + target));
        else
            line_ = newlineCount - int(countNewlines(t + target, t + length));
        return offset;
    }
    long target = long(position_) + offset;
    if (target < 0)
        target = 0;
    if (target > length)
        target = length > 0 ? length - 1 : 0;
    const int moved = int(target - position_);
    if (moved > 0)
        line_ += int(countNewlines(t + position_, t + target));
    else if (moved < 0)
        line_ -= int(countNewlines(t + target, t + position_));
    position_ = int(target);
    return moved;
}

// ---------------------------------------------------------------------------
// Tokens

CifFileIo::CifFileIo()
    : inSaveFrame(0), saveFrameStart(0), tokenKind(0), valueFlag(0), tokenStart(0), tokenStartLine(0)
{
}

CifFileIo::~CifFileIo() = default;

void CifFileIo::error(CifDataBlock* messages, const char* message)
{
    if (messages)
        messages->addMessage(1, line_, message);
}

void CifFileIo::noteBareBracket(CifDataBlock* messages, const CifDataItem& item)
{
    if (!bareBracket || !messages)
        return;
    const CifString& name = item.writtenName && item.writtenName->aliasName.length > 0 ? item.writtenName->aliasName
                                                                                      : item.fullName();
    std::string key(name.data ? name.data : "", name.length);
    for (char& c : key)
        c = cifToLower(c);
    if (!bareBracketItems.insert(key).second)
        return;
    const std::string text = std::string(cif_notice::kBareBracketValue) + std::string(name.data ? name.data : "", name.length);
    messages->addMessage(2, line_, text.c_str());
}

void CifFileIo::fatal(CifDataBlock* messages, int line, const char* message, const std::string& reason)
{
    if (messages)
        messages->addMessage(1, line, message);
    if (fatalReason.empty()) {
        fatalLine = line;
        fatalReason = reason;
    }
}

int CifFileIo::lacksPrefix(const char* prefix) const
{
    const size_t n = std::strlen(prefix);
    if (token.length < n)
        return 1;
    for (size_t i = 0; i < n; ++i)
        if (cifToLower(token.data[i]) != prefix[i])
            return 1;
    return 0;
}

void CifFileIo::rereadToken()
{
    position_ = tokenStart;
    line_ = tokenStartLine;
}

int CifFileIo::nextToken(CifDataBlock* messages, CifDataBlock* dictionary)
{
    // A token is a few bytes to a few hundred; a check every 4096 of them
    // costs nothing against the parse and answers a cancel at once.
    constexpr unsigned kTokensPerProgress = 4096;
    bareBracket = false;
    if (progress && ++tokensSinceProgress_ >= kTokensPerProgress) {
        tokensSinceProgress_ = 0;
        if (!progress(position_ < 0 ? 0 : position_, text->length)) {
            cancelled = true;
            fatal(messages, line_, "The read was cancelled", "the read was cancelled");
            // Nothing more is read.
            position_ = int32_t(text->length);
            token.clear();
            return tokenKind = kEnd;
        }
    }
    const int kind = readToken(messages, dictionary);
    if (kind == kValue && valueBytesLeft >= 0 && !chargeValue(messages))
        return tokenKind = kEnd;
    return kind;
}

int CifFileIo::readToken(CifDataBlock* messages, CifDataBlock* dictionary)
{
    valueFlag = 0;
    const char* t = text->data;
    const int n = int(text->length);
    int p = position_ < 0 ? 0 : position_;
    int ln = line_;

    // White space and comments.
    for (;;) {
        while (p < n && isWhite(t[p])) {
            if (t[p] == '\n')
                ++ln;
            ++p;
        }
        if (p < n && t[p] == '#') {
            const void* eol = std::memchr(t + p, '\n', size_t(n - p));
            p = eol ? int(static_cast<const char*>(eol) - t) : n;
            continue;
        }
        break;
    }
    tokenStart = p;
    tokenStartLine = ln;
    if (p >= n) {
        position_ = n;
        line_ = ln;
        token.clear();
        if (nulLine > 0 && fatalReason.empty())
            fatal(messages, nulLine, "NUL character in the text", "a NUL character (byte 0), which no CIF text holds");
        return tokenKind = kEnd;
    }

    const char c = t[p];
    if (c == '_') {
        int e = p;
        while (e < n && !isWhite(t[e]))
            ++e;
        token.setText(t + p, unsigned(e - p));
        position_ = e;
        line_ = ln;
        if (dictionary) {
            writtenName = token;
            dictionary->canonicalItemName(&token, &token);
        }
        return tokenKind = kItemName;
    }

    if (c == '\'' || c == '"') {
        // CIF has no escapes: a quote ends the value wherever white space
        // follows it, also after a backslash ('Fake journal \').
        const int start = p + 1;
        int i = start;
        for (; i < n && t[i] != '\n'; ++i) {
            if (t[i] == c && (i + 1 >= n || isWhite(t[i + 1])))
                break;
        }
        token.setText(t + start, unsigned(i - start));
        if (i < n && t[i] == c) {
            int next = i + 1;
            if (next < n) {
                if (t[next] == '\n')
                    ++ln;
                ++next;
            }
            position_ = next;
            line_ = ln;
        } else {
            position_ = i;
            line_ = ln;
            fatal(messages, ln, c == '\'' ? cif_fault::kUnmatchedSingleQuote : cif_fault::kUnmatchedDoubleQuote,
                  "unterminated quoted string");
        }
        return tokenKind = kValue;
    }

    if (c == ';' && opensTextField(t, p)) {
        const int start = p + 1;
        const int close = textFieldClose(t, n, start);
        if (close < 0)
            fatal(messages, ln, "Unterminated text field", "unterminated text field (no closing ';' line)");
        int valueStart = start;
        int valueEnd = close >= 0 ? close - 1 : n;
        if (valueStart < valueEnd && t[valueStart] == '\n')
            ++valueStart;
        token.setText(t + valueStart, unsigned(valueEnd - valueStart));
        int next = close >= 0 ? close + 1 : n;
        if (close >= 0 && next < n)
            ++next;
        ln += int(countNewlines(t + p, t + next));
        position_ = next;
        line_ = ln;
        return tokenKind = kValue;
    }

    int e = p;
    while (e < n && !isWhite(t[e]))
        ++e;
    token.setText(t + p, unsigned(e - p));
    position_ = e;
    line_ = ln;
    // Only a value starting with one of these letters can be a reserved word.
    const char first = cifToLower(token.data[0]);
    if (first == 'g' || first == 'd' || first == 's' || first == 'i' || first == 'l') {
        if (!lacksPrefix("global_"))
            return tokenKind = kGlobal;
        if (!lacksPrefix("data_")) {
            categoriesSeen.removeAll();
            namesSeen.clear();
            bareBracketItems.clear();
            return tokenKind = kData;
        }
        if (!lacksPrefix("save_")) {
            categoriesSeen.removeAll();
            namesSeen.clear();
            bareBracketItems.clear();
            const bool named = token.length > 5;
            const int kind = std::strchr(token.data, '.') ? kSaveItem : kSaveCategory;
            if (inSaveFrame) {
                if (!named) {
                    inSaveFrame = 0;
                    return tokenKind = kSaveEnd;
                }
                error(messages, cif_fault::kSaveMissing);
                return tokenKind = kind;
            }
            if (!named) {
                error(messages, cif_fault::kSaveRedundant);
                return tokenKind = kSaveEnd;
            }
            inSaveFrame = 1;
            saveFrameStart = p + 1;
            return tokenKind = kind;
        }
        if (!lacksPrefix("include_"))
            return tokenKind = kInclude;
        if (!lacksPrefix("loop_"))
            return tokenKind = kLoop;
    }
    // '$' (frame codes) is kept from starting a bare value; the value is
    // still read, so that the parse goes on. The brackets are kept too, but
    // real files write vectors and chemical names so ("[0 0 0]",
    // "[Pt(bpy)~2~]"): such a value is read as written, and noted by the
    // parser once per item.
    bareBracket = token.data[0] == '[' || token.data[0] == ']';
    if (token.data[0] == '$')
        error(messages, cif_fault::kReservedValueStart);
    if (token.length == 1 && token.data[0] == '?')
        valueFlag = 1;
    else if (token.length == 1 && token.data[0] == '.')
        valueFlag = 2;
    return tokenKind = kValue;
}

const CifString& CifFileIo::valueText()
{
    // Longer texts rarely repeat; the table is bounded, so that a file of
    // distinct short values cannot grow it without end.
    constexpr size_t kMostTexts = size_t(1) << 14;
    if (token.length == 0 || token.length > kLongestSharedText)
        return token;
    const uint64_t h = cifdetail::hashBytes(0x2545f4914f6cdd1dull, token.data, token.length);
    if (sharedTexts_.empty())
        sharedTexts_.resize(64);
    size_t mask = sharedTexts_.size() - 1;
    size_t k = size_t(h) & mask;
    for (; sharedTexts_[k].length != 0; k = (k + 1) & mask) {
        const SharedText& entry = sharedTexts_[k];
        if (entry.hash == h && entry.length == token.length && std::memcmp(entry.text, token.data, token.length) == 0)
            return entry.shared;
    }
    if (sharedTextCount_ >= kMostTexts)
        return token;
    if (2 * (sharedTextCount_ + 1) > sharedTexts_.size()) {
        // Grow (at most half full), placing the entries anew.
        std::vector<SharedText> old;
        old.swap(sharedTexts_);
        sharedTexts_.resize(old.size() * 2);
        mask = sharedTexts_.size() - 1;
        for (const SharedText& entry : old) {
            if (entry.length == 0)
                continue;
            size_t j = size_t(entry.hash) & mask;
            while (sharedTexts_[j].length != 0)
                j = (j + 1) & mask;
            sharedTexts_[j] = entry;
        }
        k = size_t(h) & mask;
        while (sharedTexts_[k].length != 0)
            k = (k + 1) & mask;
    }
    SharedText& entry = sharedTexts_[k];
    entry.hash = h;
    entry.length = token.length;
    std::memcpy(entry.text, token.data, token.length);
    // The copy shares the token's characters; the next token gets new ones.
    entry.shared = token;
    ++sharedTextCount_;
    return entry.shared;
}

unsigned CifFileIo::valuesAhead() const
{
    const char* t = text->data;
    const int n = int(text->length);
    unsigned values = 0;
    for (int p = position_ < 0 ? 0 : position_;;) {
        while (p < n && (isWhite(t[p]) || t[p] == '#')) {
            if (t[p] == '#') {
                const void* eol = std::memchr(t + p, '\n', size_t(n - p));
                p = eol ? int(static_cast<const char*>(eol) - t) : n;
            } else {
                ++p;
            }
        }
        if (p >= n || t[p] == '_')
            return values;
        const char c = t[p];
        if (c == '\'' || c == '"') {
            int i = p + 1;
            for (; i < n && t[i] != '\n'; ++i)
                if (t[i] == c && (i + 1 >= n || isWhite(t[i + 1])))
                    break;
            p = i < n && t[i] == c ? i + 1 : i;
        } else if (c == ';' && opensTextField(t, p)) {
            const int close = textFieldClose(t, n, p + 1);
            p = close >= 0 ? close + 1 : n;
        } else {
            int e = p;
            while (e < n && !isWhite(t[e]))
                ++e;
            auto startsWith = [&](const char* prefix) {
                const int length = int(std::strlen(prefix));
                if (e - p < length)
                    return false;
                for (int k = 0; k < length; ++k)
                    if (cifToLower(t[p + k]) != prefix[k])
                        return false;
                return true;
            };
            if (startsWith("global_") || startsWith("data_") || startsWith("save_") || startsWith("include_") ||
                startsWith("loop_"))
                return values;
            p = e;
        }
        ++values;
    }
}

bool CifFileIo::chargeValue(CifDataBlock* messages)
{
    if (valueBytesLeft < 0)
        return true;
    valueBytesLeft -= int64_t(token.length) + kValueCost;
    if (valueBytesLeft >= 0)
        return true;
    fatal(messages, line_, "The text needs more memory than it may have",
          "the file needs more memory than a file of its size may take; it is not read");
    // Nothing more is read.
    position_ = int32_t(text->length);
    token.clear();
    return false;
}

const CifFileIo::FirstMention* CifFileIo::nameMetBefore(bool looped, FirstMention** recorded)
{
    std::string key(token.data ? token.data : "", token.length);
    for (char& c : key)
        c = cifToLower(c);
    auto [entry, added] = namesSeen.try_emplace(std::move(key));
    if (!added)
        return &entry->second;
    FirstMention& mention = entry->second;
    mention.line = tokenStartLine;
    const CifString& written = writtenName.length > 0 ? writtenName : token;
    mention.written.assign(written.data ? written.data : "", written.length);
    mention.looped = looped;
    if (recorded)
        *recorded = &mention;
    return nullptr;
}

void CifFileIo::repeatedItem(CifDataBlock* messages, const CifString& name, const FirstMention* first, bool plain)
{
    error(messages, cif_fault::kDuplicateItem);
    if (!messages)
        return;
    CifRepeatedItem repeat;
    repeat.line = line_;
    const CifString& written = writtenName.length > 0 ? writtenName : name;
    repeat.name.assign(written.data ? written.data : "", written.length);
    repeat.itemName.assign(name.data ? name.data : "", name.length);
    for (char& c : repeat.itemName)
        c = cifToLower(c);
    if (first) {
        repeat.firstLine = first->line;
        repeat.firstName = first->written;
        repeat.firstValue = first->value;
        plain = plain && !first->looped;
    }
    repeat.plain = plain;
    messages->repeatedItems.push_back(std::move(repeat));
}

int CifFileIo::registerCategory(const CifString& itemName, CifDataBlock* messages)
{
    const char* start = itemName.data[0] == '_' ? itemName.data + 1 : itemName.data;
    const char* point = std::strchr(start, '.');
    CifString name;
    name.setText(start, point ? unsigned(point - start) : unsigned(std::strlen(start)));
    for (const CifString& seen : categoriesSeen)
        if (seen.compareNoCase(name) == 0) {
            CifString message("Repeated category '");
            message.append(name);
            message.append("' at item name '");
            message.append(itemName);
            message.append("'");
            error(messages, message.data);
            return 0;
        }
    categoriesSeen.append(name);
    return 1;
}
