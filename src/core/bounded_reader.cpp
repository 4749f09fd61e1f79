#include "core/bounded_reader.h"

#include "core/system_memory.h"
#include "core/user_files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <vector>
#include <csignal>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mappings of the readers: a page of a file that was shortened under
// its mapping raises SIGBUS when it is read. The handler turns every page
// of a guarded mapping from the one that failed to its end into zeros and
// notes that the mapping lost them; the read goes on, and the reader,
// asked through shrunk(), refuses what it read. A SIGBUS anywhere else is
// left to what handled it before. The slots are read by the handler
// without a lock.
struct GuardedMapping {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

constexpr int kGuardedMappings = 256;
GuardedMapping gGuarded[kGuardedMappings];
std::mutex gGuardLock; // taking and giving back slots
struct sigaction gPreviousBusAction;
std::uintptr_t gPageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0) // raised by a fault, not sent
        for (GuardedMapping& g : gGuarded) {
            const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
            const std::uintptr_t end = g.end.load(std::memory_order_acquire);
            if (begin == 0 || address < begin || address >= end)
                continue;
            const std::uintptr_t page = address & ~(gPageSize - 1);
            if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                       -1, 0) != MAP_FAILED) {
                g.lost.store(true, std::memory_order_release);
                return; // the read is made again, of zeros
            }
        }
    // Not a guarded mapping's: as it was handled before.
    if (gPreviousBusAction.sa_flags & SA_SIGINFO) {
        if (gPreviousBusAction.sa_sigaction) {
            gPreviousBusAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (gPreviousBusAction.sa_handler != SIG_DFL && gPreviousBusAction.sa_handler != SIG_IGN) {
        gPreviousBusAction.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0)
        ::raise(SIGBUS); // a sent signal is not raised again by returning
}

// A slot guarding the mapping of size bytes at begin, or -1 when every slot
// is taken (the file is then read, not mapped).
int guardMapping(const unsigned char* begin, qint64 size)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        if (const long page = ::sysconf(_SC_PAGESIZE); page > 0)
            gPageSize = std::uintptr_t(page);
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gPreviousBusAction);
    });
    const std::lock_guard<std::mutex> lock(gGuardLock);
    for (int i = 0; i < kGuardedMappings; ++i) {
        GuardedMapping& g = gGuarded[i];
        if (g.begin.load() != 0)
            continue;
        const auto start = reinterpret_cast<std::uintptr_t>(begin);
        g.lost.store(false);
        g.end.store((start + std::uintptr_t(size) + gPageSize - 1) & ~(gPageSize - 1), std::memory_order_release);
        g.begin.store(start, std::memory_order_release);
        return i;
    }
    return -1;
}

void releaseGuard(int slot)
{
    if (slot < 0)
        return;
    const std::lock_guard<std::mutex> lock(gGuardLock);
    gGuarded[slot].begin.store(0, std::memory_order_release);
    gGuarded[slot].end.store(0, std::memory_order_release);
}

std::function<void(const QString&, qint64)>& accessHook()
{
    static std::function<void(const QString&, qint64)> hook;
    return hook;
}

// The length of the file open at fd, or -1.
qint64 lengthOf(int fd)
{
    struct stat info;
    return fd >= 0 && ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
}

} // namespace

bool BoundedReader::boundedReaderHooked = false;

void setBoundedReaderAccessHook(std::function<void(const QString&, qint64)> hook)
{
    BoundedReader::boundedReaderHooked = bool(hook);
    accessHook() = std::move(hook);
}

void BoundedReader::callAccessHook() const
{
    if (file_ && accessHook())
        accessHook()(path_, ++accesses_);
}

bool BoundedReader::mappingLost(int slot)
{
    return gGuarded[slot].lost.load(std::memory_order_relaxed);
}

void BoundedReader::refresh()
{
    refreshLength();
}

void BoundedReader::refreshLength() const
{
    if (!file_)
        return;
    const qint64 now = lengthOf(file_->handle());
    if (now >= 0 && now < size_) {
        nowSize_ = now;
        size_ = now;
        if (position_ > size_)
            position_ = size_;
    }
}

bool BoundedReader::shrunk() const
{
    if (!file_)
        return false;
    if (nowSize_ >= 0 || (guard_ >= 0 && gGuarded[guard_].lost.load(std::memory_order_acquire)))
        return true;
    // A file read into memory is whole whatever happens to it since.
    if (!copy_.isEmpty())
        return false;
    const qint64 now = lengthOf(file_->handle());
    return now >= 0 && now < openedSize_;
}

QString BoundedReader::shrunkText() const
{
    shrinkReported_ = true;
    qint64 now = file_ ? lengthOf(file_->handle()) : -1;
    if (now < 0 || now >= openedSize_)
        now = nowSize_ >= 0 ? nowSize_ : now;
    return QStringLiteral("the file was shortened while Quarvex read it: it is now %1 bytes long, and was %2 bytes "
                          "long when it was opened")
        .arg(now)
        .arg(openedSize_);
}

BoundedReader::BoundedReader() = default;

BoundedReader::BoundedReader(const void* data, qint64 size)
    : bytes_(static_cast<const unsigned char*>(data)), size_(size < 0 ? 0 : size), opened_(true)
{
}

BoundedReader::~BoundedReader()
{
    close();
}

namespace {

thread_local QString tUnreportedShrink;
thread_local QString tUnreportedShrinkPath;
// The readers holding a file, whichever thread opened them.
std::vector<const BoundedReader*> gOpenReaders;
std::mutex gOpenReadersLock;

} // namespace

QString takeUnreportedShrink()
{
    QString text;
    text.swap(tUnreportedShrink);
    tUnreportedShrinkPath.clear();
    return text;
}

QString BoundedReader::takeShrinkOf(const QString& path)
{
    {
        const std::lock_guard<std::mutex> lock(gOpenReadersLock);
        for (const BoundedReader* reader : gOpenReaders)
            if (reader->path_ == path && !reader->shrinkReported_ && reader->shrunk())
                return reader->shrunkText();
    }
    if (!tUnreportedShrink.isEmpty() && tUnreportedShrinkPath == path)
        return takeUnreportedShrink();
    return QString();
}

QString takeShrinkOf(const QString& path)
{
    return BoundedReader::takeShrinkOf(path);
}

void BoundedReader::close()
{
    if (file_ && !shrinkReported_ && shrunk()) {
        tUnreportedShrink = shrunkText();
        tUnreportedShrinkPath = path_;
    }
    shrinkReported_ = false;
    if (file_) {
        const std::lock_guard<std::mutex> lock(gOpenReadersLock);
        gOpenReaders.erase(std::remove(gOpenReaders.begin(), gOpenReaders.end(), this), gOpenReaders.end());
    }
    // The guard goes first: the address range may be mapped again once
    // the file is closed.
    releaseGuard(guard_);
    guard_ = -1;
    if (file_) {
        file_->close(); // also unmaps
        file_.reset();
    }
    openedSize_ = 0;
    nowSize_ = -1;
    accesses_ = 0;
    path_.clear();
    copy_.clear();
    bytes_ = nullptr;
    size_ = 0;
    position_ = 0;
    opened_ = false;
}

bool BoundedReader::open(const QString& path, qint64 maxBytes)
{
    close();
    error_.clear();
    auto file = std::make_unique<QFile>(path);
    // The message names the file itself: the reason alone.
    if (!openUserFile(*file, -1, &error_).isEmpty())
        return false;
    const qint64 size = file->size();
    if (size < 0 || size > maxBytes) {
        error_ = QStringLiteral("The file is too large");
        return false;
    }
    if (size > 0) {
        uchar* mapped = file->map(0, size);
        if (mapped && (guard_ = guardMapping(mapped, size)) < 0) {
            file->unmap(mapped); // unguarded, it is read instead
            mapped = nullptr;
        }
        if (mapped) {
            bytes_ = mapped;
        } else {
            // Files that cannot be mapped are read whole, within the limit.
            if (size > std::numeric_limits<int>::max() / 2) {
                // Mapping fails where the address space (ulimit -v) or the
                // memory left cannot take the file.
                const qint64 available = availableMemory();
                error_ = available >= 0 && available < size
                             ? notEnoughMemoryText(OutOfMemory(QStringLiteral("mapping the file"), size),
                                                   QString(), available)
                             : QStringLiteral("The file is too large to be read: %1").arg(file->errorString());
                return false;
            }
            try {
                copy_ = file->readAll();
            } catch (const std::bad_alloc& failure) {
                error_ = notEnoughMemoryText(failure, QStringLiteral("the file (%1)").arg(fileSizeText(size)));
                return false;
            }
            if (copy_.size() != size) {
                error_ = QStringLiteral("The file could not be read whole");
                copy_.clear();
                return false;
            }
            bytes_ = reinterpret_cast<const unsigned char*>(copy_.constData());
        }
    }
    size_ = size;
    openedSize_ = size;
    position_ = 0;
    path_ = path;
    file_ = std::move(file);
    {
        const std::lock_guard<std::mutex> lock(gOpenReadersLock);
        gOpenReaders.push_back(this);
    }
    opened_ = true;
    return true;
}

bool BoundedReader::seek(qint64 offset)
{
    if (offset < 0 || offset > size_)
        return false;
    position_ = offset;
    return true;
}

bool BoundedReader::read(void* out, qint64 count)
{
    const unsigned char* p = take(count);
    if (!p)
        return false;
    if (count > 0)
        std::memcpy(out, p, static_cast<std::size_t>(count));
    return true;
}

const unsigned char* BoundedReader::take(qint64 count)
{
    accessed();
    if (!contains(position_, count))
        return nullptr;
    static const unsigned char nothing = 0; // the address of no bytes of an empty file
    const unsigned char* p = bytes_ ? bytes_ + position_ : &nothing;
    position_ += count;
    return p;
}

bool checkedProduct(std::initializer_list<qint64> factors, qint64& out)
{
    qint64 product = 1;
    for (qint64 f : factors) {
        if (f < 0)
            return false;
        if (f != 0 && product > std::numeric_limits<qint64>::max() / f)
            return false;
        product *= f;
    }
    out = product;
    return true;
}
