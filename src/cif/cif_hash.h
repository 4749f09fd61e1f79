#pragma once

// A fast 64-bit hash of a byte range (the XXH64 construction), used to tell
// whether a file still holds the bytes a compiled cache was made from and
// whether a cache is still the text its writer wrote.

#include <cstddef>
#include <cstdint>
#include <memory>

uint64_t cifHash64(const void* data, size_t size, uint64_t seed = 0);

// The size and hash of a source file's bytes.
struct CifSourceStamp
{
    int64_t size = -1; // -1: unknown
    uint64_t hash = 0;

    bool known() const { return size >= 0; }
    bool operator==(const CifSourceStamp& other) const { return size == other.size && hash == other.hash; }
};

// The stamp of the file as it is now; unknown when it cannot be read or is
// not a regular file of at most maxSize bytes.
CifSourceStamp cifStampOfFile(const char* path, int64_t maxSize);

// The bytes of a whole file. A large file goes into memory backed by huge
// pages: faulting in fresh memory 4 KiB at a time cost more than the read
// itself (a 12 MB dictionary cache took 60-80 ms, against 6 ms).
class CifFileBytes
{
public:
    const char* data() const { return data_.get(); }
    char* data() { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Room for n bytes (the old contents dropped); false when there is none.
    bool allocate(size_t n);
    // Keeps the first n bytes (n at most the size).
    void shrink(size_t n) { size_ = n < size_ ? n : size_; }
    void clear();

private:
    struct Free {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Free> data_;
    size_t size_ = 0;
};

// Reads a whole regular file of at most maxSize bytes into bytes, never
// waiting on a FIFO or reading a device: 1 when read, 10003 when the file is
// missing, 10002 when it is no regular file, too large or unreadable.
int cifReadRegularFile(const char* path, int64_t maxSize, CifFileBytes& bytes);
