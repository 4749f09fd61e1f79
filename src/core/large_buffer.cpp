#include "core/large_buffer.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a buffer takes ordinary pages: the rounding would waste more
// than it saves.
constexpr std::size_t kHugePageThreshold = std::size_t(8) << 20;

} // namespace

void* allocateLargeBuffer(std::size_t bytes) noexcept
{
    if (bytes == 0)
        bytes = 1;
    if (bytes < kHugePageThreshold)
        return std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void releaseLargeBuffer(void* p) noexcept
{
    std::free(p);
}
