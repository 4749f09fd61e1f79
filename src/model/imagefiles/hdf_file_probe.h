#pragma once

// The HDF5 library trusts what a file says about itself: a damaged file can
// make it read past its own buffers and take the whole program down. Before
// the inspector opens a file, a child process walks the file's objects,
// attributes and the first slice of every data set the way the inspector
// will; only a file that child survives is opened here.

#include "model/imagefiles/hdf_data_sets.h"

#include <QString>
#include <hdf5.h>
#include <string>
#include <vector>

enum class HdfProbeResult {
    Readable,   // the walk ended normally
    Unreadable, // the library refused the file
    Crashed,    // the child died of a fault while walking it: the file is damaged
    TimedOut,   // the walk needed more time than allowed (wall or processor time)
    TooLarge,   // the walk needed more memory than allowed
    Killed,     // the child was ended from outside (a signal this process did not send)
};

// The allowances of a probe: the wall and processor time of the walk, and
// the memory it may take beyond what this process holds.
constexpr int kHdfProbeTimeoutMs = 30000;
constexpr qint64 kHdfProbeMemoryBytes = qint64(768) << 20;
// The attributes of one object are read (and listed) when they take at most
// this much of the file; the library decodes all of an object's attributes
// to name any of them, so one huge attribute would need its whole size in
// memory. A probe with a smaller memory allowance takes an eighth of it.
constexpr qint64 kHdfMaxAttributeBytes = qint64(64) << 20;

// For tests: run in the walking child before it walks (a stand-in for a
// walk that hangs, runs out of memory or is ended from outside). Null: none.
extern void (*gHdfWalkStartHook)();

// Walks the file in a child process, waiting at most timeoutMs for it (wall
// and processor time) and letting it take at most memoryBytes beyond what
// this process holds: a small damaged file can make the library unpack
// gigabytes. Where no child process can be made, the file is taken as
// readable.
HdfProbeResult probeHdfFile(const QString& path, int timeoutMs = kHdfProbeTimeoutMs,
                            qint64 memoryBytes = kHdfProbeMemoryBytes);

// How deep the walk lists groups: the members of a group this deep are not
// listed (and the group says so).
constexpr int kHdfMaxListedDepth = 64;

// One link of the file as the walk met it, in the order the inspector lists
// them (a parent before its members, members in name order).
struct HdfTreeNode {
    int parent = -1; // index of the group holding it; -1 at the top
    std::string name;
    int kind = kHdfGroup; // HdfItemKind
    std::vector<std::string> attributeNames; // in file order
    bool isDataGroup = false;      // groups: a data set with its dimension vectors
    bool membersNotListed = false; // groups at the depth limit that hold members
    QString unresolvedText;        // unresolved links: what the view says of them
    // Groups and data sets whose attributes take more of the file than the
    // walk reads: how much (their names are not listed); 0 when listed.
    qint64 unreadAttributeBytes = 0;
};

// Everything the inspector lists of a file, gathered by the child process
// that walks it, so that listing an unverified file's links never runs the
// library in the program's own process.
struct HdfTree {
    std::vector<HdfTreeNode> nodes;
};

// As probeHdfFile, handing back the walk's listing of a readable file.
HdfProbeResult probeHdfFileTree(const QString& path, HdfTree& tree, int timeoutMs = kHdfProbeTimeoutMs,
                                qint64 memoryBytes = kHdfProbeMemoryBytes);

// What a probe of that memory allowance reads of one object's attributes.
qint64 hdfAttributeBytesLimit(qint64 memoryBytes = kHdfProbeMemoryBytes);

// The byte form the child hands the listing over in, and back; false for
// bytes that are no whole listing.
QByteArray serializeHdfTree(const HdfTree& tree);
bool deserializeHdfTree(const QByteArray& bytes, HdfTree& tree);

// Why a probe did not find the file readable, as words for the user: for a
// file the library refused, the library's own reason for refusing to open
// it (asked again here, which only opens the file); for a walk that
// crashed, that the file is damaged; for a walk stopped by an allowance (of
// the figures given) or ended from outside, that, and that it says nothing
// against the file.
QString hdfProbeProblem(const QString& path, HdfProbeResult result, int timeoutMs = kHdfProbeTimeoutMs,
                        qint64 memoryBytes = kHdfProbeMemoryBytes);

// The walk itself, in this process: false when the file does not open. The
// listing goes to tree when given. An object's attributes are read when they
// take at most attributeBytes of the file.
bool walkHdfFile(const QByteArray& encodedPath, HdfTree* tree = nullptr,
                 qint64 attributeBytes = kHdfMaxAttributeBytes);

// The names of a group's links in name order.
std::vector<std::string> hdfLinkNames(hid_t group);
