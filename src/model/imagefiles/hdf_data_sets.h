#pragma once

// Reading an HDF5 file's objects for the inspector: the records of the open
// file's groups and data sets, what a data set's elements are, and its
// slices read as pixel stores, images, strings and image volumes.
//
// Data groups are groups whose data set (named ending in "data") comes with
// one dimension vector per dimension (dim1, dim2, ...); their names, steps
// and units label the selectors and calibrate what is taken away.
//
// The readers below let the HDF5 library's exceptions and std::bad_alloc
// through unless they say otherwise; the inspector catches them.

#include "model/image/pixel_type.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <H5Cpp.h>

class TArray2D;
class TImage;
class TImage3D;

// The kind of a tree item (its QTreeWidgetItem type) and of an object entry.
enum HdfItemKind : int {
    kHdfGroup = 0,
    kHdfDataSet = 1,
    kHdfDataType = 2,
    kHdfAttribute = 3,
    kHdfUnresolved = 4, // a link whose target does not open (a missing external file, a dangling soft link)
};

struct HdfAttributeValue {
    QString name;
    QString value;
};

// One group or data set of the file.
struct HdfObjectEntry {
    std::string path;                      // compared byte for byte with a tree item's path
    HdfObjectEntry* parent = nullptr;      // the group holding it; null at the top
    int kind = kHdfGroup;
    std::vector<std::string> attributeNames; // in file order
    bool isDataGroup = false;              // groups: holds a data set with its dimension vectors
    int rank = 0;                          // data sets: set at every opening
    std::vector<int> currentIndex;         // 1-based slice index per dimension; empty until first opened
    std::vector<HdfAttributeValue> attributes; // one per name once read
    bool attributesRead = false;
    bool membersNotListed = false;         // groups nested too deep to list their members
    QString unresolvedText;                // unresolved links: what the view says of them
    qint64 unreadAttributeBytes = 0;       // attributes too large to read: what they take of the file
};

// What a file was when it was looked at: its length and the time it was
// last written. The library reads a file on demand, and a part the file has
// lost since reads as zeros without an error, so every read is checked
// against the file as it was when it was opened.
struct HdfFileStamp {
    qint64 bytes = -1; // -1: the file could not be looked at
    qint64 modifiedNs = 0;
    bool operator==(const HdfFileStamp&) const = default;
};
// The file by its name.
HdfFileStamp hdfFileStamp(const QString& path);

// The open file and its objects in name order.
struct HdfFileIndex {
    H5::H5File file;
    std::vector<std::unique_ptr<HdfObjectEntry>> objects;
    QString path;        // as opened
    HdfFileStamp opened; // the file before it was first read (before the walk that listed it)

    // Opens the file read-only; opened is the stamp taken before anything
    // of the file was read. The library's exceptions go through.
    void open(const QString& filePath, const HdfFileStamp& before);
    // The file the library holds open now (the descriptor it reads from, so
    // a file replaced under the same name is the one still read).
    HdfFileStamp now() const;
    // Why nothing read from the file now can be trusted: empty while it is
    // as it was when opened; else its lengths then and now, e.g. "the file
    // was shortened since Quarvex opened it: it is now 1000 bytes long, and
    // was 4096 bytes long when it was opened".
    QString changeText() const;
};

// Instead of printing them, the HDF5 library's errors on this thread are
// kept from now on: hdfFailureCause gives the most specific of the last.
void keepHdfErrors();
// The library's reason for the failure just caught ("addr overflow, ..."),
// or the exception's own words when none was kept.
QString hdfFailureCause(const H5::Exception& failure);

// For tests of files that change while they are read: called before each
// read of a data set's elements (counted from 1 since it was set); null
// ends it. The program never sets it.
void setHdfBeforeReadHook(std::function<void(qint64 read)> hook);
// Reads the selection of a data set through the hook above.
void readHdfSelection(H5::DataSet& set, void* buffer, const H5::DataType& memoryType,
                      const H5::DataSpace& memorySpace, const H5::DataSpace& fileSpace);

// What a data group's dimension vectors say, one record per group.
struct HdfDataGroup {
    std::string path;               // the group's path (the data set's path up to its last "/")
    int dimensionCount = 0;         // rank of the data set when the record was made
    std::vector<float> steps;       // per dimension, 1.0 at first
    std::vector<QString> dimensionNames;
    std::vector<int> unitCodes;     // 0 pixels, 1 "A", 2 "nm"; 9 in the first: not read yet
};

// What an attribute or data set element is.
struct HdfElementFacts {
    H5T_class_t typeClass = H5T_NO_CLASS;
    std::size_t size = 0;
    H5T_sign_t sign = H5T_SGN_ERROR; // integers only
    bool variableString = false;     // strings only
};
HdfElementFacts hdfElementFacts(const H5::DataType& type);

// A data set's element facts with its rank and sizes.
struct HdfDataSetShape : HdfElementFacts {
    int rank = 0;
    std::vector<hsize_t> dims;
};
HdfDataSetShape hdfDataSetShape(H5::DataSet& set, H5::DataSpace& space);

// What the view says of a link that does not resolve: its path, where it
// points and why it cannot be followed (for an external link, whether the
// linked file is missing).
QString unresolvedLinkText(const H5::H5File& file, const std::string& path);
// The same for a file open by its identifier, named fileName on disk.
QString unresolvedLinkText(hid_t file, const std::string& path, const QString& fileName);

// The type table of data set elements: how they are read and which
// PixelType they are handed on as. False for what is not read as pixels.
bool hdfPixelType(H5T_class_t typeClass, std::size_t size, H5T_sign_t sign, H5::PredType& memoryType,
                  int& pixelType);

// True when the suffix names an HDF5 file the inspector takes ("h5", "hdf",
// "hdf5", "emd", case ignored).
bool isHdfSuffix(const QString& suffix);

// The first slice of a data set (its first two dimensions, at index 0 of
// the others) as a new pixel store: one row for a vector; width the second
// dimension, or the first when columnMajor. Null for what is not read as
// pixels or is more than 32767 along a side; the library's errors go to the
// standard error stream and give null.
TArray2D* readHdfDataSetArray(H5::H5File& file, const std::string& path, bool columnMajor);

// The selection of the file space (of count's shape) as a real image of the
// pixel type: count[1] x count[0] pixels, or count[0] x count[1] converted
// column-major when columnMajor.
std::unique_ptr<TImage> readHdfSliceImage(H5::DataSet& set, H5::DataSpace& space, const std::vector<hsize_t>& count,
                                          const H5::PredType& memoryType, PixelType type, bool columnMajor);

// The m strings of the selection of the file space (of count's shape), in
// UTF-8; fixed-size ones cut at their first NUL.
std::vector<QString> readHdfStrings(H5::DataSet& set, H5::DataSpace& space, const std::vector<hsize_t>& count,
                                    const HdfElementFacts& facts, hsize_t m);

// Which volume to read from a data set of rank three or more: the first two
// dimensions are the sections' rows and columns; every later dimension is
// read whole when ticked, else at its 1-based index.
struct HdfVolumeRequest {
    std::vector<int> index;          // per dimension, 1-based
    std::vector<bool> wholeDimension; // per dimension
    bool join = false;               // the complex dimension pairs real and imaginary parts
    int complexDimension = -1;
    bool columnMajor = false;
    float xStep = 1.0f, yStep = 1.0f; // the steps of the first and the second dimension
};

// The volume over the ticked dimensions (their slices one after another),
// its section made and its voxel size set from the steps; complex when the
// request joins a complex dimension of index 2 or more. Null when the
// elements are not read as pixels or a side or the slice count exceeds
// 32767; why says which, when given.
std::unique_ptr<TImage3D> readHdfVolume(H5::DataSet& set, const HdfVolumeRequest& request, QString* why = nullptr);
