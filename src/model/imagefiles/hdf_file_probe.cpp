#include "model/imagefiles/hdf_file_probe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <functional>
#include <hdf5.h>
#include <set>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int kMaxDepth = 64;                      // as deep as the inspector lists groups
constexpr hsize_t kMaxAttributeBytes = 1 << 20;    // attribute values read in full up to this size
constexpr hsize_t kMaxSliceBytes = hsize_t(64) << 20; // first slices read up to this size

// a times b, held at 2^62 instead of wrapping around.
hsize_t product(hsize_t a, hsize_t b)
{
    constexpr hsize_t kLimit = hsize_t(1) << 62;
    return b && a > kLimit / b ? kLimit : std::min(a * b, kLimit);
}

struct Walk {
    std::set<haddr_t> groupsOnPath;
    // Small data sets are read whole while this lasts; bigger ones only
    // their first slice.
    hsize_t wholeReadBytesLeft = hsize_t(256) << 20;
};

// Reads a value (attribute or data set selection) in its native form and
// gives back what variable-length data the library allocated.
void readNative(hid_t fileType, hid_t space, hsize_t elements, const std::function<herr_t(hid_t, void*)>& read)
{
    const hid_t memoryType = H5Tget_native_type(fileType, H5T_DIR_DEFAULT);
    if (memoryType < 0)
        return;
    const std::size_t size = H5Tget_size(memoryType);
    if (size > 0 && product(elements, size) <= kMaxSliceBytes) {
        std::vector<unsigned char> buffer(std::size_t(elements) * size + 1);
        if (read(memoryType, buffer.data()) >= 0 && H5Tdetect_class(memoryType, H5T_VLEN) > 0)
            H5Dvlen_reclaim(memoryType, space, H5P_DEFAULT, buffer.data());
    }
    H5Tclose(memoryType);
}

void probeAttributes(hid_t object)
{
    H5Aiterate2(
        object, H5_INDEX_NAME, H5_ITER_NATIVE, nullptr,
        [](hid_t location, const char* name, const H5A_info_t*, void*) -> herr_t {
            const hid_t attribute = H5Aopen(location, name, H5P_DEFAULT);
            if (attribute < 0)
                return 0;
            const hid_t type = H5Aget_type(attribute);
            const hid_t space = H5Aget_space(attribute);
            if (type >= 0 && space >= 0) {
                const hssize_t points = H5Sget_simple_extent_npoints(space);
                if (points > 0 && hsize_t(points) * H5Tget_size(type) <= kMaxAttributeBytes)
                    readNative(type, space, hsize_t(points),
                               [&](hid_t memory, void* buffer) { return H5Aread(attribute, memory, buffer); });
            }
            if (space >= 0)
                H5Sclose(space);
            if (type >= 0)
                H5Tclose(type);
            H5Aclose(attribute);
            return 0;
        },
        nullptr);
}

// The type and shape of a data set and its values: all of them when small,
// else the first 2-D slice as the inspector reads it first, else the first
// element.
void probeDataSet(hid_t set, Walk& walk)
{
    const hid_t type = H5Dget_type(set);
    const hid_t space = H5Dget_space(set);
    if (type >= 0 && space >= 0) {
        if (H5Tget_class(type) == H5T_COMPOUND) {
            for (int m = 0; m < H5Tget_nmembers(type); ++m) {
                if (char* name = H5Tget_member_name(type, unsigned(m)))
                    H5free_memory(name);
                H5Tget_member_class(type, unsigned(m));
            }
        }
        const int rank = H5Sget_simple_extent_ndims(space);
        if (rank > 0 && rank <= 32) {
            const auto n = std::size_t(rank);
            std::vector<hsize_t> dims(n, 0), start(n, 0), count(n, 1);
            H5Sget_simple_extent_dims(space, dims.data(), nullptr);
            bool empty = false;
            hsize_t slice = 1, total = 1;
            for (int i = 0; i < rank; ++i) {
                const hsize_t d = dims[std::size_t(i)];
                empty = empty || d == 0;
                total = product(total, d);
                if (i < 2) {
                    count[std::size_t(i)] = d;
                    slice = product(slice, d);
                }
            }
            const hsize_t elementBytes = H5Tget_size(type);
            hsize_t elements = slice;
            if (product(total, elementBytes) <= std::min(walk.wholeReadBytesLeft, kMaxSliceBytes)) {
                walk.wholeReadBytesLeft -= product(total, elementBytes);
                count = dims;
                elements = total;
            } else if (product(slice, elementBytes) > kMaxSliceBytes) {
                // Too big to read here: the first element still walks the
                // data set's storage index.
                std::fill(count.begin(), count.end(), 1);
                elements = 1;
            }
            if (!empty && H5Sselect_hyperslab(space, H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr) >= 0) {
                const hid_t memorySpace = H5Screate_simple(1, &elements, nullptr);
                if (memorySpace >= 0) {
                    readNative(type, memorySpace, elements, [&](hid_t memory, void* buffer) {
                        return H5Dread(set, memory, memorySpace, space, H5P_DEFAULT, buffer);
                    });
                    H5Sclose(memorySpace);
                }
            }
        }
    }
    if (space >= 0)
        H5Sclose(space);
    if (type >= 0)
        H5Tclose(type);
}

void visit(hid_t group, int depth, Walk& walk)
{
    for (const std::string& name : hdfLinkNames(group)) {
        H5O_info_t info;
        if (H5Oget_info_by_name2(group, name.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0)
            continue; // a link to nothing is listed, never opened
        const hid_t object = H5Oopen(group, name.c_str(), H5P_DEFAULT);
        if (object < 0)
            continue;
        probeAttributes(object);
        if (info.type == H5O_TYPE_DATASET)
            probeDataSet(object, walk);
        if (info.type == H5O_TYPE_GROUP && depth < kMaxDepth && walk.groupsOnPath.insert(info.addr).second) {
            visit(object, depth + 1, walk);
            walk.groupsOnPath.erase(info.addr);
        }
        H5Oclose(object);
    }
}

} // namespace

std::vector<std::string> hdfLinkNames(hid_t group)
{
    std::vector<std::string> names;
    H5Literate(
        group, H5_INDEX_NAME, H5_ITER_INC, nullptr,
        [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
            static_cast<std::vector<std::string>*>(data)->emplace_back(name);
            return 0;
        },
        &names);
    return names;
}

bool walkHdfFile(const QByteArray& encodedPath)
{
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hid_t file = H5Fopen(encodedPath.constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0)
        return false;
    Walk walk;
    visit(file, 0, walk);
    H5Fclose(file);
    return true;
}

namespace {

#ifdef Q_OS_UNIX
// The address space and the resident memory of a process, in bytes (from
// /proc/PID/statm); zero when they cannot be read.
struct ProcessMemory {
    qint64 virtualBytes = 0;
    qint64 residentBytes = 0;
};

// The child's status when the walk went beyond its memory.
constexpr int kTooLargeExit = 3;

ProcessMemory processMemory(pid_t pid)
{
    ProcessMemory m;
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return m;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    if (fields.size() >= 2 && page > 0) {
        m.virtualBytes = fields[0].toLongLong() * page;
        m.residentBytes = fields[1].toLongLong() * page;
    }
    return m;
}
#endif

} // namespace

namespace {

// The deepest description on the library's error stack, met first when it
// is walked upward: the most specific reason ("truncated file: eof = ...").
herr_t keepDescription(unsigned, const H5E_error2_t* error, void* data)
{
    auto& kept = *static_cast<std::string*>(data);
    if (kept.empty() && error && error->desc && *error->desc)
        kept = error->desc;
    return 0;
}

} // namespace

QString hdfProbeProblem(const QString& path, HdfProbeResult result)
{
    if (result == HdfProbeResult::Crashed)
        return QStringLiteral("reading its objects failed or needed more time or memory than allowed; the file is "
                              "damaged");
    if (result == HdfProbeResult::Readable)
        return QString();
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    std::string reason;
    if (file < 0)
        H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, keepDescription, &reason);
    else
        H5Fclose(file);
    H5Eclear2(H5E_DEFAULT);
    if (reason.empty())
        return QStringLiteral("the HDF5 library refuses its contents");
    return QStringLiteral("the HDF5 library refuses it (%1)").arg(QString::fromStdString(reason));
}

HdfProbeResult probeHdfFile(const QString& path, int timeoutMs, qint64 memoryBytes)
{
#ifdef Q_OS_UNIX
    const QByteArray encoded = QFile::encodeName(path);
    // The child starts as a copy of this process: its own use is what it
    // takes beyond that.
    const ProcessMemory start = processMemory(::getpid());
    const int cpuSeconds = std::max(1, timeoutMs / 1000);
    const pid_t child = fork();
    if (child < 0)
        return HdfProbeResult::Readable;
    if (child == 0) {
        // Only the library runs here, never Qt; _exit skips every handler
        // the parent registered. Allocations far beyond the allowance fail at
        // once, and the processor time is capped as the wall time is.
        if (start.virtualBytes > 0) {
            const rlim_t space = rlim_t(start.virtualBytes) + 8 * rlim_t(memoryBytes);
            const struct rlimit limit = {space, space};
            setrlimit(RLIMIT_AS, &limit);
        }
        const struct rlimit cpu = {rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        const bool opened = walkHdfFile(encoded);
        // The peak the walk reached, even between two looks of the parent (the
        // child's high-water mark starts at what it shared at the fork).
        struct rusage usage;
        if (start.residentBytes > 0 && getrusage(RUSAGE_SELF, &usage) == 0 &&
            qint64(usage.ru_maxrss) * 1024 - start.residentBytes > memoryBytes)
            _exit(kTooLargeExit);
        _exit(opened ? 0 : 1);
    }
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0)
            return HdfProbeResult::Readable; // the child was reaped elsewhere: nothing to tell
        // A walk that needs more time or memory than the allowance is
        // refused like one that crashes: the inspector would need as much.
        const bool tooLong = clock.elapsed() > timeoutMs;
        const bool tooLarge = start.residentBytes > 0 &&
                              processMemory(child).residentBytes - start.residentBytes > memoryBytes;
        if (tooLong || tooLarge) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return HdfProbeResult::Crashed;
        }
        QThread::msleep(clock.elapsed() < 100 ? 1 : 10);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != kTooLargeExit)
        return WEXITSTATUS(status) == 0 ? HdfProbeResult::Readable : HdfProbeResult::Unreadable;
    return HdfProbeResult::Crashed;
#else
    Q_UNUSED(path);
    Q_UNUSED(timeoutMs);
    Q_UNUSED(memoryBytes);
    return HdfProbeResult::Readable;
#endif
}
