#pragma once

// The HDF5 library trusts what a file says about itself: a damaged file can
// make it read past its own buffers and take the whole program down. Before
// the inspector opens a file, a child process walks the file's objects,
// attributes and the first slice of every data set the way the inspector
// will; only a file that child survives is opened here.

#include <QString>
#include <hdf5.h>
#include <string>
#include <vector>

enum class HdfProbeResult {
    Readable,  // the walk ended normally
    Unreadable, // the library refused the file
    Crashed,    // the child died, or needed more time or memory than allowed
};

// Walks the file in a child process, waiting at most timeoutMs for it (wall
// and processor time) and letting it take at most memoryBytes beyond what
// this process holds: a small damaged file can make the library unpack
// gigabytes. Where no child process can be made, the file is taken as
// readable.
HdfProbeResult probeHdfFile(const QString& path, int timeoutMs = 30000, qint64 memoryBytes = qint64(768) << 20);

// Why a probe did not find the file readable, as words for the user: for a
// file the library refused, the library's own reason for refusing to open
// it (asked again here, which only opens the file); for a walk that
// crashed, that it did.
QString hdfProbeProblem(const QString& path, HdfProbeResult result);

// The walk itself, in this process: false when the file does not open.
bool walkHdfFile(const QByteArray& encodedPath);

// The names of a group's links in name order.
std::vector<std::string> hdfLinkNames(hid_t group);
