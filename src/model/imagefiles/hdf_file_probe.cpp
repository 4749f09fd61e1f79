#include "model/imagefiles/hdf_file_probe.h"

#include "core/user_files.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <functional>
#include <hdf5.h>
#include <new>
#include <set>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

void (*gHdfWalkStartHook)() = nullptr;

namespace {

constexpr hsize_t kMaxAttributeBytes = 1 << 20;    // attribute values read in full up to this size
constexpr hsize_t kMaxSliceBytes = hsize_t(64) << 20; // first slices read up to this size

// a times b, held at 2^62 instead of wrapping around.
hsize_t product(hsize_t a, hsize_t b)
{
    constexpr hsize_t kLimit = hsize_t(1) << 62;
    return b && a > kLimit / b ? kLimit : std::min(a * b, kLimit);
}

struct Walk {
    hid_t file = -1;
    QString fileName;
    HdfTree* tree = nullptr; // the listing, when one is wanted
    std::set<haddr_t> groupsOnPath;
    qint64 attributeBytesLimit = kHdfMaxAttributeBytes;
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

// Reads every attribute of the object and gives back their names in file
// order.
std::vector<std::string> probeAttributes(hid_t object)
{
    std::vector<std::string> names;
    H5Aiterate2(
        object, H5_INDEX_NAME, H5_ITER_NATIVE, nullptr,
        [](hid_t location, const char* name, const H5A_info_t*, void* data) -> herr_t {
            static_cast<std::vector<std::string>*>(data)->emplace_back(name);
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
        &names);
    return names;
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

// What the object's attributes take of the file: those kept in its header
// (bounded by the header's size) and those in its attribute heap.
qint64 attributeBytesOf(hid_t object)
{
    H5O_info_t info;
    if (H5Oget_info2(object, &info, H5O_INFO_NUM_ATTRS | H5O_INFO_HDR | H5O_INFO_META_SIZE) < 0 ||
        info.num_attrs == 0)
        return 0;
    return qint64(info.meta_size.attr.heap_size + info.meta_size.attr.index_size + info.hdr.space.total);
}

// A group holding a "...data" data set beside a "dim1" vector, or one whose
// emd_group_type attribute is 1 (asked only when its attributes are read).
bool isDataGroup(hid_t group, bool attributesRead)
{
    if (attributesRead && H5Aexists(group, "emd_group_type") > 0) {
        const hid_t a = H5Aopen(group, "emd_group_type", H5P_DEFAULT);
        int value = 0;
        const bool read = a >= 0 && H5Aread(a, H5T_NATIVE_INT, &value) >= 0;
        if (a >= 0)
            H5Aclose(a);
        if (read && value == 1)
            return true;
    }
    if (H5Lexists(group, "dim1", H5P_DEFAULT) <= 0)
        return false;
    for (const std::string& name : hdfLinkNames(group)) {
        if (name.size() < 4 || QString::fromStdString(name).right(4).compare("data", Qt::CaseInsensitive))
            continue;
        H5O_info_t info;
        if (H5Oget_info_by_name2(group, name.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) >= 0 &&
            info.type == H5O_TYPE_DATASET)
            return true;
    }
    return false;
}

void visit(hid_t group, const std::string& prefix, int parentNode, int depth, Walk& walk)
{
    for (const std::string& name : hdfLinkNames(group)) {
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        H5O_info_t info;
        const bool resolved = H5Oget_info_by_name2(group, name.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) >= 0;
        int kind = kHdfUnresolved;
        if (resolved) {
            if (info.type == H5O_TYPE_GROUP)
                kind = kHdfGroup;
            else if (info.type == H5O_TYPE_DATASET)
                kind = kHdfDataSet;
            else if (info.type == H5O_TYPE_NAMED_DATATYPE)
                kind = kHdfDataType;
        }
        int node = -1;
        if (walk.tree) {
            node = int(walk.tree->nodes.size());
            HdfTreeNode entry;
            entry.parent = parentNode;
            entry.name = name;
            entry.kind = kind;
            if (kind == kHdfUnresolved)
                entry.unresolvedText = unresolvedLinkText(walk.file, path, walk.fileName);
            walk.tree->nodes.push_back(std::move(entry));
        }
        if (kind == kHdfUnresolved)
            continue; // a link to nothing is listed, never opened
        const hid_t object = H5Oopen(group, name.c_str(), H5P_DEFAULT);
        if (object < 0)
            continue;
        // Naming one attribute decodes all of the object's attributes: those
        // too large to hold are left unread, the object listed all the same.
        const qint64 attributeBytes = attributeBytesOf(object);
        const bool attributesRead = attributeBytes <= walk.attributeBytesLimit;
        std::vector<std::string> attributes;
        if (attributesRead)
            attributes = probeAttributes(object);
        if (info.type == H5O_TYPE_DATASET)
            probeDataSet(object, walk);
        bool dataGroup = false, membersNotListed = false;
        if (kind == kHdfGroup) {
            if (depth < kHdfMaxListedDepth && walk.groupsOnPath.insert(info.addr).second) {
                dataGroup = isDataGroup(object, attributesRead);
                visit(object, path, node, depth + 1, walk);
                walk.groupsOnPath.erase(info.addr);
            } else if (depth >= kHdfMaxListedDepth) {
                H5G_info_t members;
                membersNotListed = H5Gget_info(object, &members) >= 0 && members.nlinks > 0;
            }
        }
        if (walk.tree && kind != kHdfDataType) {
            HdfTreeNode& entry = walk.tree->nodes[std::size_t(node)];
            entry.attributeNames = std::move(attributes);
            entry.isDataGroup = dataGroup;
            entry.membersNotListed = membersNotListed;
            entry.unreadAttributeBytes = attributesRead ? 0 : attributeBytes;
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

qint64 hdfAttributeBytesLimit(qint64 memoryBytes)
{
    return std::min(kHdfMaxAttributeBytes, memoryBytes / 8);
}

bool walkHdfFile(const QByteArray& encodedPath, HdfTree* tree, qint64 attributeBytes)
{
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hid_t file = H5Fopen(encodedPath.constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0)
        return false;
    Walk walk;
    walk.file = file;
    walk.fileName = QFile::decodeName(encodedPath);
    walk.tree = tree;
    walk.attributeBytesLimit = attributeBytes;
    visit(file, std::string(), -1, 0, walk);
    H5Fclose(file);
    return true;
}

QByteArray serializeHdfTree(const HdfTree& tree)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(tree.nodes.size());
    for (const HdfTreeNode& node : tree.nodes) {
        out << qint32(node.parent) << QByteArray::fromStdString(node.name) << qint32(node.kind)
            << quint32(node.attributeNames.size());
        for (const std::string& name : node.attributeNames)
            out << QByteArray::fromStdString(name);
        out << node.isDataGroup << node.membersNotListed << node.unresolvedText << qint64(node.unreadAttributeBytes);
    }
    return bytes;
}

bool deserializeHdfTree(const QByteArray& bytes, HdfTree& tree)
{
    QDataStream in(bytes);
    quint32 count = 0;
    in >> count;
    // Every node takes at least 20 bytes: a count beyond that is no listing.
    if (in.status() != QDataStream::Ok || count > quint32(bytes.size() / 20))
        return false;
    std::vector<HdfTreeNode> nodes(count);
    for (quint32 i = 0; i < count; ++i) {
        HdfTreeNode& node = nodes[i];
        qint32 parent = 0, kind = 0;
        quint32 attributes = 0;
        QByteArray name;
        in >> parent >> name >> kind >> attributes;
        if (in.status() != QDataStream::Ok || parent < -1 || parent >= qint32(i) || kind < kHdfGroup ||
            kind > kHdfUnresolved || attributes > quint32(bytes.size()))
            return false;
        node.parent = parent;
        node.name = name.toStdString();
        node.kind = kind;
        for (quint32 a = 0; a < attributes && in.status() == QDataStream::Ok; ++a) {
            QByteArray attribute;
            in >> attribute;
            node.attributeNames.push_back(attribute.toStdString());
        }
        qint64 unread = 0;
        in >> node.isDataGroup >> node.membersNotListed >> node.unresolvedText >> unread;
        node.unreadAttributeBytes = std::max<qint64>(unread, 0);
        if (in.status() != QDataStream::Ok)
            return false;
    }
    if (!in.atEnd())
        return false;
    tree.nodes = std::move(nodes);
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

// How the child ended, when this process did not end it: by its own exit,
// by the processor-time limit (SIGXCPU), by a fault while walking, or by a
// signal sent from outside (an operator's kill, the system's out-of-memory
// killer).
HdfProbeResult childOutcome(int status)
{
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 0: return HdfProbeResult::Readable;
        case 1: return HdfProbeResult::Unreadable;
        case kTooLargeExit: return HdfProbeResult::TooLarge;
        default: return HdfProbeResult::Crashed;
        }
    }
    if (!WIFSIGNALED(status))
        return HdfProbeResult::Crashed;
    switch (WTERMSIG(status)) {
    case SIGXCPU: return HdfProbeResult::TimedOut;
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGSYS:
    case SIGTRAP: return HdfProbeResult::Crashed;
    default: return HdfProbeResult::Killed;
    }
}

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

QString hdfProbeProblem(const QString& path, HdfProbeResult result, int timeoutMs, qint64 memoryBytes)
{
    // Only a fault of the walk blames the file; an allowance or an end from
    // outside says nothing about it.
    switch (result) {
    case HdfProbeResult::Readable: return QString();
    case HdfProbeResult::Crashed:
        return QStringLiteral("reading its objects failed with a fault of the HDF5 library; the file is damaged");
    case HdfProbeResult::TimedOut:
        return QStringLiteral("listing its objects took longer than the %1 s Quarvex allows for it, so Quarvex "
                              "stopped; this says nothing against the file")
            .arg(std::max(1, timeoutMs / 1000));
    case HdfProbeResult::TooLarge:
        return QStringLiteral("listing its objects needed more than the %1 of memory Quarvex allows for it, so "
                              "Quarvex stopped; this says nothing against the file")
            .arg(fileSizeText(memoryBytes));
    case HdfProbeResult::Killed:
        return QStringLiteral("the process listing its objects was ended from outside Quarvex before it finished; "
                              "this says nothing against the file, which may be opened again");
    case HdfProbeResult::Unreadable: break;
    }
    if (const QString problem = userFileReadProblem(path); !problem.isEmpty())
        return problem;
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
    HdfTree tree;
    return probeHdfFileTree(path, tree, timeoutMs, memoryBytes);
}

HdfProbeResult probeHdfFileTree(const QString& path, HdfTree& tree, int timeoutMs, qint64 memoryBytes)
{
    tree.nodes.clear();
    // The library opens the name as it is and would wait on a pipe.
    if (!userFileReadProblem(path).isEmpty())
        return HdfProbeResult::Unreadable;
    const QByteArray encoded = QFile::encodeName(path);
    const qint64 attributeBytes = hdfAttributeBytesLimit(memoryBytes);
#ifdef Q_OS_UNIX
    // The child starts as a copy of this process: its own use is what it
    // takes beyond that.
    const ProcessMemory start = processMemory(::getpid());
    const int cpuSeconds = std::max(1, timeoutMs / 1000);
    int channel[2];
    if (pipe(channel) != 0)
        return walkHdfFile(encoded, &tree, attributeBytes) ? HdfProbeResult::Readable : HdfProbeResult::Unreadable;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return walkHdfFile(encoded, &tree, attributeBytes) ? HdfProbeResult::Readable : HdfProbeResult::Unreadable;
    }
    if (child == 0) {
        // Only the library runs here, never Qt's event machinery; _exit skips
        // every handler the parent registered. Allocations far beyond the
        // allowance fail at once, and the processor time is capped as the
        // wall time is.
        close(channel[0]);
        if (start.virtualBytes > 0) {
            const rlim_t space = rlim_t(start.virtualBytes) + 8 * rlim_t(memoryBytes);
            const struct rlimit limit = {space, space};
            setrlimit(RLIMIT_AS, &limit);
        }
        const struct rlimit cpu = {rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        HdfTree listing;
        bool opened = false;
        try {
            if (gHdfWalkStartHook)
                gHdfWalkStartHook();
            opened = walkHdfFile(encoded, &listing, attributeBytes);
        } catch (const std::bad_alloc&) {
            _exit(kTooLargeExit); // the allowance, not the file
        }
        // The peak the walk reached, even between two looks of the parent (the
        // child's high-water mark starts at what it shared at the fork).
        struct rusage usage;
        if (start.residentBytes > 0 && getrusage(RUSAGE_SELF, &usage) == 0 &&
            qint64(usage.ru_maxrss) * 1024 - start.residentBytes > memoryBytes)
            _exit(kTooLargeExit);
        if (opened) {
            const QByteArray bytes = serializeHdfTree(listing);
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t written = write(channel[1], bytes.constData() + at, std::size_t(bytes.size() - at));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    _exit(kTooLargeExit);
                at += written;
            }
        }
        _exit(opened ? 0 : 1);
    }
    close(channel[1]);
    fcntl(channel[0], F_SETFL, fcntl(channel[0], F_GETFL) | O_NONBLOCK);
    // The listing is drained while the child walks: a child that fills the
    // pipe waits for this side.
    QByteArray listing;
    const qint64 maxListingBytes = memoryBytes;
    const auto drain = [&]() {
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(channel[0], buffer, sizeof buffer);
            if (got > 0) {
                if (listing.size() + got > maxListingBytes)
                    return false;
                listing.append(buffer, got);
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                return true; // the end, or nothing more for now
            }
        }
    };
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    HdfProbeResult result = HdfProbeResult::Crashed;
    for (;;) {
        const bool withinListing = drain();
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (!drain()) {
                result = HdfProbeResult::TooLarge;
                break;
            }
            result = childOutcome(status);
            if (result == HdfProbeResult::Readable && !deserializeHdfTree(listing, tree))
                result = HdfProbeResult::Crashed;
            break;
        }
        if (done < 0) {
            // The child was reaped elsewhere: walk here as no child could.
            close(channel[0]);
            return walkHdfFile(encoded, &tree, attributeBytes) ? HdfProbeResult::Readable : HdfProbeResult::Unreadable;
        }
        // A walk that needs more time or memory than the allowance is
        // stopped (the inspector would need as much), and says which.
        const bool tooLong = clock.elapsed() > timeoutMs;
        const bool tooLarge = !withinListing || (start.residentBytes > 0 &&
                                                 processMemory(child).residentBytes - start.residentBytes > memoryBytes);
        if (tooLong || tooLarge) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result = tooLong ? HdfProbeResult::TimedOut : HdfProbeResult::TooLarge;
            break;
        }
        struct pollfd wait = {channel[0], POLLIN, 0};
        poll(&wait, 1, clock.elapsed() < 100 ? 1 : 10);
    }
    close(channel[0]);
    if (result != HdfProbeResult::Readable)
        tree.nodes.clear();
    return result;
#else
    Q_UNUSED(timeoutMs);
    return walkHdfFile(encoded, &tree, attributeBytes) ? HdfProbeResult::Readable : HdfProbeResult::Unreadable;
#endif
}
