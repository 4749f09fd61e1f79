/*
 * Reads a whole regular file into memory and reduces its bytes to a size and a 64-bit hash, so
 * that two states of a file can be compared cheaply. cifStampOfFile drives the rest:
 * cifReadRegularFile checks the open file and has CifFileBytes make room for the size found, then
 * cifHash64 runs over what was read. CifFileBytes owns the buffer throughout, and its size counts
 * the valid bytes, which may be fewer than the memory behind them.
 */
#include "cif/cif_hash.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

inline uint64_t rotateLeft(uint64_t x, int r)
{
    // r must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined for a
    // 64-bit type.
    return (x << r) | (x >> (64 - r));
}

inline uint64_t read64(const unsigned char* p)
{
    uint64_t v;
    // memcpy allows p any alignment. The bytes are taken in the machine's own order, so a hash
    // carries over only between machines of the same byte order.
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t read32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t round(uint64_t accumulator, uint64_t input)
{
    accumulator += input * kPrime2;
    accumulator = rotateLeft(accumulator, 31);
    return accumulator * kPrime1;
}

inline uint64_t mergeRound(uint64_t accumulator, uint64_t value)
{
    accumulator ^= round(0, value);
    return accumulator * kPrime1 + kPrime4;
}

} // namespace

uint64_t cifHash64(const void* data, size_t size, uint64_t seed)
{
    // An empty file's bytes come without a buffer.
    static const unsigned char nothing = 0;
    if (!data)
        size = 0;
    const unsigned char* p = data ? static_cast<const unsigned char*>(data) : &nothing;
    const unsigned char* const end = p + size;
    uint64_t h;
    if (size >= 32) {
        uint64_t v1 = seed + kPrime1 + kPrime2;
        uint64_t v2 = seed + kPrime2;
        uint64_t v3 = seed;
        uint64_t v4 = seed - kPrime1;
        const unsigned char* const limit = end - 32;
        // Four lanes each take 8 bytes of a 32-byte stripe, and the tail is mixed in below by 8, 4
        // and single bytes. With 45 bytes, one stripe ends at 32, one word at 40, one half word at
        // 44, and one byte is left.
        do {
            v1 = round(v1, read64(p));
            v2 = round(v2, read64(p + 8));
            v3 = round(v3, read64(p + 16));
            v4 = round(v4, read64(p + 24));
            p += 32;
        } while (p <= limit);
        h = rotateLeft(v1, 1) + rotateLeft(v2, 7) + rotateLeft(v3, 12) + rotateLeft(v4, 18);
        h = mergeRound(h, v1);
        h = mergeRound(h, v2);
        h = mergeRound(h, v3);
        h = mergeRound(h, v4);
    } else {
        h = seed + kPrime5;
    }
    // The length goes in as well, and for fewer than 32 bytes it joins a start value made from the
    // seed alone.
    h += uint64_t(size);
    while (p + 8 <= end) {
        h ^= round(0, read64(p));
        h = rotateLeft(h, 27) * kPrime1 + kPrime4;
        p += 8;
    }
    if (p + 4 <= end) {
        h ^= uint64_t(read32(p)) * kPrime1;
        h = rotateLeft(h, 23) * kPrime2 + kPrime3;
        p += 4;
    }
    while (p < end) {
        h ^= uint64_t(*p) * kPrime5;
        h = rotateLeft(h, 11) * kPrime1;
        ++p;
    }
    // The last shifts and multiplications let the high bits reach the low ones, so that the final
    // bytes affect the whole result.
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

void CifFileBytes::Free::operator()(char* p) const
{
    // Memory from both malloc and posix_memalign is released with free, so one deleter serves both
    // paths of allocate().
    std::free(p);
}

bool CifFileBytes::allocate(size_t n)
{
    // The old buffer goes first, so old and new are never held together, and a failed call leaves
    // the object empty.
    clear();
    if (n == 0)
        return true;
    // Huge pages from 2 MiB on, aligned so that every whole one of them can
    // be used; below that, ordinary pages. The advice is only a hint: where
    // huge pages are off, the buffer is an ordinary one.
    constexpr size_t kHugePage = size_t(2) << 20;
    char* p = nullptr;
    if (n >= kHugePage) {
        // Rounded up to whole huge pages: 3 MiB takes 4 MiB, while size_ still says 3 MiB.
        const size_t whole = (n + kHugePage - 1) / kHugePage * kHugePage;
        void* q = nullptr;
        if (::posix_memalign(&q, kHugePage, whole) == 0) {
            p = static_cast<char*>(q);
#ifdef MADV_HUGEPAGE
            ::madvise(p, whole, MADV_HUGEPAGE);
#endif
        }
    } else {
        p = static_cast<char*>(std::malloc(n));
    }
    if (!p)
        return false;
    data_.reset(p);
    size_ = n;
    return true;
}

void CifFileBytes::clear()
{
    data_.reset();
    size_ = 0;
}

int cifReadRegularFile(const char* path, int64_t maxSize, CifFileBytes& bytes)
{
    bytes.clear();
    if (!path)
        return 10003;
    // Opened without blocking, so that a FIFO never holds the reader up; its
    // kind and size come from the open file itself.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? 10003 : 10002;
    struct stat info;
    // Checked on the descriptor and not on the path, so the file tested is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || int64_t(info.st_size) > maxSize) {
        ::close(fd);
        return 10002;
    }
    if (!bytes.allocate(size_t(info.st_size))) {
        ::close(fd);
        return 10002;
    }
    size_t got = 0;
    // read() may deliver less than asked, so it is repeated until the size found by fstat is
    // reached; bytes appended to the file since then are left out.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    // A file that shrank while it was read keeps what was there.
    bytes.shrink(got);
    return 1;
}

CifSourceStamp cifStampOfFile(const char* path, int64_t maxSize)
{
    CifSourceStamp stamp;
    CifFileBytes bytes;
    // On failure the stamp keeps its size of -1 and is unknown; an empty file gives size 0, which
    // is known.
    if (cifReadRegularFile(path, maxSize, bytes) != 1)
        return stamp;
    stamp.size = int64_t(bytes.size());
    stamp.hash = cifHash64(bytes.data(), bytes.size());
    return stamp;
}
