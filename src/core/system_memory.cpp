/*
 * Works out how much memory the process can still get and words the refusal when that is too
 * little. systemMemoryFigures collects figures from /proc, the resource limits and the control
 * group, and memoryHeadroom reduces them to the tightest one. availableMemory does this afresh on
 * each call unless a ScopedMemoryFigures has put its own figures into the shared static slot. A
 * value of -1 means unknown or unlimited throughout and has to be tested before any arithmetic.
 */
#include "core/system_memory.h"

#include "core/user_files.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace {

std::optional<MemoryFigures>& injectedFigures()
{
    // Built on first use, so it is ready even for a caller that runs during static initialization.
    // An empty value means the system's figures apply.
    static std::optional<MemoryFigures> figures;
    return figures;
}

// The number after the key on its line of a /proc file of "Key: value kB"
// lines, in bytes; -1 when missing.
qint64 procKilobytes(const QString& path, const QByteArray& key)
{
    QFile info(path);
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    // An empty array marks the end, since a blank line still holds its newline. Files in /proc
    // report a size of zero, so their size cannot guide the loop.
    for (QByteArray line = info.readLine(); !line.isEmpty(); line = info.readLine())
        if (line.startsWith(key)) {
            bool ok = false;
            // For "MemAvailable:   2048 kB" the first word after the key is 2048, giving 2097152
            // bytes. A missing number fails the conversion and yields -1.
            const qint64 kb = line.mid(key.size()).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kb * 1024 : -1;
        }
    return -1;
}

// A control-group file holding one number ("max" or a huge value: no limit).
qint64 groupNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // The word "max" fails to parse and so becomes -1, the same answer as for a file that cannot
    // be opened.
    const qint64 value = file.readLine().trimmed().toLongLong(&ok);
    // Version 1 writes "no limit" as the largest page-aligned number.
    return ok && value >= 0 && value < (qint64(1) << 60) ? value : -1;
}

// The control group's limit and use: version 2 (memory.max) first, then
// version 1 (memory.limit_in_bytes), each at the process's own group and,
// as inside a container, at the root of the mount.
void readGroupFigures(MemoryFigures& figures)
{
    QString v2Path, v1Path;
    QFile groups(QStringLiteral("/proc/self/cgroup"));
    if (groups.open(QIODevice::ReadOnly)) {
        for (QByteArray line = groups.readLine(); !line.isEmpty(); line = groups.readLine()) {
            const QList<QByteArray> parts = line.trimmed().split(':');
            if (parts.size() < 3)
                continue;
            // A line reads id:controllers:path, and the path may itself contain colons, so the
            // remaining parts are joined again. Version 2 has id 0 and no controllers, as in
            // "0::/user.slice".
            const QString path = QString::fromUtf8(parts.mid(2).join(':'));
            if (parts[0] == "0" && parts[1].isEmpty())
                v2Path = path;
            else if (parts[1].split(',').contains("memory"))
                v1Path = path;
        }
    }
    const struct {
        QString folder;
        const char* limit;
        const char* used;
    } places[] = {
        {QStringLiteral("/sys/fs/cgroup") + v2Path, "memory.max", "memory.current"},
        {QStringLiteral("/sys/fs/cgroup"), "memory.max", "memory.current"},
        {QStringLiteral("/sys/fs/cgroup/memory") + v1Path, "memory.limit_in_bytes", "memory.usage_in_bytes"},
        {QStringLiteral("/sys/fs/cgroup/memory"), "memory.limit_in_bytes", "memory.usage_in_bytes"},
    };
    for (const auto& place : places) {
        const QString limitFile = place.folder + '/' + QLatin1String(place.limit);
        if (!QFile::exists(limitFile))
            continue;
        const qint64 limit = groupNumber(limitFile);
        const qint64 used = groupNumber(place.folder + '/' + QLatin1String(place.used));
        // Limit and use are stored together or not at all, and the first place that has both ends
        // the search. A group without a limit does not end it, so the later places are still
        // tried.
        if (limit >= 0 && used >= 0) {
            figures.groupLimit = limit;
            figures.groupUsed = used;
            return;
        }
    }
}

} // namespace

qint64 addressSpaceInUse()
{
    return procKilobytes(QStringLiteral("/proc/self/status"), "VmSize:");
}

MemoryFigures systemMemoryFigures()
{
    MemoryFigures figures;
    figures.available = procKilobytes(QStringLiteral("/proc/meminfo"), "MemAvailable:");
    if (figures.available < 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        // sysconf returns -1 for a value it cannot tell. The page count is widened before the
        // multiplication so that the product does not overflow a 32-bit long.
        if (pages > 0 && pageSize > 0)
            figures.available = qint64(pages) * pageSize;
    }
    struct rlimit limit {};
    // A limit too large for qint64 would turn negative in the cast, so it is treated like no limit
    // and the figure stays -1.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur <= rlim_t(std::numeric_limits<qint64>::max())) {
        figures.addressSpaceLimit = qint64(limit.rlim_cur);
        figures.addressSpaceUsed = addressSpaceInUse();
    }
    readGroupFigures(figures);
    return figures;
}

qint64 memoryHeadroom(const MemoryFigures& figures)
{
    qint64 smallest = -1;
    const auto take = [&smallest](qint64 value) {
        if (value < 0)
            return;
        // The first known figure replaces the starting -1, which std::min would otherwise keep for
        // good.
        smallest = smallest < 0 ? value : std::min(smallest, value);
    };
    take(figures.available);
    // Without this test a missing limit would be clamped to 0 and read as no memory left. Unknown
    // use counts as 0. Use above the limit gives 0, because take would skip a negative result:
    // limit 1000 with 700 used leaves 300, with 1200 used it leaves 0.
    if (figures.addressSpaceLimit >= 0)
        take(std::max<qint64>(figures.addressSpaceLimit - std::max<qint64>(figures.addressSpaceUsed, 0), 0));
    if (figures.groupLimit >= 0)
        take(std::max<qint64>(figures.groupLimit - std::max<qint64>(figures.groupUsed, 0), 0));
    return smallest;
}

qint64 availableMemory()
{
    if (const std::optional<MemoryFigures>& injected = injectedFigures())
        return memoryHeadroom(*injected);
    return memoryHeadroom(systemMemoryFigures());
}

// The old figures are saved in the initializer list, before the body replaces them.
ScopedMemoryFigures::ScopedMemoryFigures(const MemoryFigures& figures) : previous_(injectedFigures())
{
    injectedFigures() = figures;
}

// The limits keep their default of -1, so the headroom is exactly the given amount.
ScopedMemoryFigures::ScopedMemoryFigures(qint64 available) : ScopedMemoryFigures(MemoryFigures{available})
{
}

ScopedMemoryFigures::~ScopedMemoryFigures()
{
    // Nested scopes must end in reverse order of creation, or an older one's figures would be put
    // back too early.
    injectedFigures() = previous_;
}

QString memoryProblem(const QString& what, qint64 bytes, qint64 available)
{
    // An unknown amount of free memory never refuses anything, and a need equal to what is free
    // still fits.
    if (available < 0 || bytes <= available)
        return QString();
    // The OutOfMemory is built only to carry the name and size into the wording; it is not thrown.
    return notEnoughMemoryText(OutOfMemory(what, bytes), what, available);
}

OutOfMemory::OutOfMemory(QString what, qint64 bytes) : held_(std::move(what)), bytes_(bytes) {}

const char* OutOfMemory::what() const noexcept
{
    // A fixed literal needs no allocation, which matters when memory has just run out. The details
    // travel through held() and bytes().
    return "Out of Memory";
}

QString notEnoughMemoryText(const std::bad_alloc& failure, const QString& fallback, qint64 available)
{
    // The pointer form of dynamic_cast gives null for a plain std::bad_alloc, which then takes the
    // fallback name.
    const auto* known = dynamic_cast<const OutOfMemory*>(&failure);
    const bool named = known && !known->held().isEmpty();
    QString text = QStringLiteral("There is not enough memory for %1").arg(named ? known->held() : fallback);
    // The size is shown only next to the name it belongs to, never with the fallback.
    if (named && known->bytes() >= 0)
        text += QStringLiteral(" (%1)").arg(fileSizeText(known->bytes()));
    if (available >= 0)
        text += QStringLiteral("; %1 can still be given").arg(fileSizeText(available));
    return text + '.';
}
