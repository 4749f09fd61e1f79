#pragma once

// Reading outside files safely. A BoundedReader holds a whole file (mapped
// into memory, or read when it cannot be mapped) and a cursor; every read,
// skip and seek is checked against the end, with 64-bit offsets, so that a
// truncated or garbage file can only make a read fail, never run past the
// data. Readers compare every size taken from a header with the file
// (`contains`, `checkedProduct`) before they allocate anything.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>

class QFile;

// The largest file a reader takes by default (64 GiB, mapped, not copied).
inline constexpr qint64 kDefaultMaximumFileBytes = qint64(1) << 36;

class BoundedReader
{
public:
    BoundedReader();
    // A reader over bytes held by the caller (not copied; they must outlive
    // the reader).
    BoundedReader(const void* data, qint64 size);
    ~BoundedReader();
    BoundedReader(const BoundedReader&) = delete;
    BoundedReader& operator=(const BoundedReader&) = delete;

    // Opens a regular file of at most maxBytes bytes and holds all of it.
    // False (with errorText) when it cannot be opened, is no regular file,
    // is too large or cannot be read whole.
    bool open(const QString& path, qint64 maxBytes = kDefaultMaximumFileBytes);
    void close();
    bool isOpen() const { return opened_; }
    const QString& errorText() const { return error_; }

    qint64 size() const { return size_; }
    qint64 position() const { return position_; }
    qint64 remaining() const { return size_ - position_; }
    // The whole content; null for an empty file.
    const unsigned char* data() const
    {
        accessed();
        return bytes_;
    }

    // True when length bytes from offset lie inside the file (both >= 0).
    bool contains(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= size_ && length <= size_ - offset;
    }
    // Moves the cursor to an offset from 0 to size; false leaves it.
    bool seek(qint64 offset);
    friend void setBoundedReaderAccessHook(std::function<void(const QString&, qint64)> hook);
    static QString takeShrinkOf(const QString& path);
    bool skip(qint64 count) { return count >= 0 && count <= remaining() && seek(position_ + count); }
    // Copies count bytes at the cursor and advances; all or nothing.
    bool read(void* out, qint64 count);
    // The address of count bytes at the cursor, advancing past them; null
    // (cursor unchanged) when fewer remain.
    const unsigned char* take(qint64 count);
    // The address of count bytes at an offset, or null; the cursor stays.
    const unsigned char* at(qint64 offset, qint64 count) const
    {
        accessed();
        return contains(offset, count) ? bytes_ + offset : nullptr;
    }

    // The file may be shortened while it is held (an acquisition rewriting
    // it, a copy over it). Reading a mapped page past its new end would end
    // the program (SIGBUS): such a page reads as zeros instead, and the
    // reader is told here. refresh() takes the file's length again (after a
    // question, say), so that every later check is made against what the
    // file holds now; shrunk() is true once the file held is shorter than
    // when it was opened or a read met a page it lost, and a reader that
    // finds it so refuses what it read (shrunkText says why, naming both
    // lengths). A file replaced by another under the same name is not
    // affected: the one opened stays held.
    void refresh();
    bool shrunk() const;
    // "the file was shortened while Quarvex read it: it is now 100 bytes
    // long, and was 4096 bytes long when it was opened".
    QString shrunkText() const;

    // A plain value at the cursor, byte-reversed when swapped.
    template <typename T>
    bool readValue(T& out, bool swapped = false)
    {
        unsigned char b[sizeof(T)];
        if (!read(b, sizeof(T)))
            return false;
        if (swapped)
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(b[i], b[sizeof(T) - 1 - i]);
        std::memcpy(&out, b, sizeof(T));
        return true;
    }

private:
    // Before each access to the bytes: once the mapping lost pages, the
    // length is taken again, so that reads past the new end fail instead
    // of reading zeros.
    void accessed() const
    {
        if (boundedReaderHooked)
            callAccessHook();
        if (guard_ >= 0 && mappingLost(guard_))
            refreshLength();
    }
    static bool mappingLost(int slot);
    void refreshLength() const;
    void callAccessHook() const;
    static bool boundedReaderHooked; // a test's access hook is set
    mutable qint64 accesses_ = 0;
    mutable bool shrinkReported_ = false;
    QString path_;
    std::unique_ptr<QFile> file_;
    int guard_ = -1;       // the slot guarding the mapping, see bounded_reader.cpp
    qint64 openedSize_ = 0; // the length when opened
    mutable qint64 nowSize_ = -1; // the length found shorter since, or -1
    QByteArray copy_; // the content when the file could not be mapped
    const unsigned char* bytes_ = nullptr;
    mutable qint64 size_ = 0;
    mutable qint64 position_ = 0;
    bool opened_ = false;
    QString error_;
};

// The shrunkText of a reader of path, open or closed last on this thread,
// whose file was shortened under it and that has not said so; empty when
// there is none. A reader's refusal says this instead of what it found
// wrong with the bytes it lost.
QString takeShrinkOf(const QString& path);

// The shrunkText of the last reader closed on this thread whose file was
// shortened under it and that did not say so itself (it never asked
// shrunkText), for the route that opened the file to refuse what that reader
// gave; empty when there is none. Taking it clears it.
QString takeUnreportedShrink();

// For tests of files that change while they are read: `hook` is called with
// the file's path and the number of the access before each access to a
// file's bytes (at, take, read, data) of every BoundedReader opened from
// now on (counted per reader, from 1); an empty hook ends it. The program
// never calls it.
void setBoundedReaderAccessHook(std::function<void(const QString& path, qint64 access)> hook);

// The product of non-negative factors in 64 bits; false when a factor is
// negative or the product overflows.
bool checkedProduct(std::initializer_list<qint64> factors, qint64& out);
