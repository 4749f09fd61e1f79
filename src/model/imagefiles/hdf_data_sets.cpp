// Reading an HDF5 file's data sets: the element type table, the first
// slice as a pixel store, slices as images and strings, and volumes over the
// ticked dimensions read one slice (or one block of rows) at a time.

#include "model/imagefiles/hdf_data_sets.h"

#include "core/file_kind.h"
#include "model/imagefiles/reader_messages.h"
#include "model/image/array2d.h"
#include "model/image/array3d.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. Both ways of asking, by
// path and by descriptor, come through here, so their stamps can be compared.
HdfFileStamp stampOf(const struct stat& info)
{
    HdfFileStamp stamp;
    stamp.bytes = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    return stamp;
}

// The library's errors, kept by the handler keepHdfErrors installs.
thread_local std::string tLastHdfError;

// The deepest description on the stack, met first when it is walked
// upward: the most specific reason.
herr_t keepDeepest(unsigned, const H5E_error2_t* error, void* data)
{
    auto& kept = *static_cast<std::string*>(data);
    if (kept.empty() && error && error->desc && *error->desc)
        kept = error->desc;
    // Zero lets the walk go on; the outer entries then change nothing, because kept is no longer
    // empty.
    return 0;
}

// The library calls this when one of its functions fails, before the C++ wrapper throws. The text
// waits in tLastHdfError until hdfFailureCause takes it or a later failure replaces it; a stack
// without descriptions leaves the earlier text as it is.
herr_t keepErrorStack(hid_t stack, void*)
{
    std::string deepest;
    H5Ewalk2(stack, H5E_WALK_UPWARD, keepDeepest, &deepest);
    if (!deepest.empty())
        tLastHdfError = deepest;
    return 0;
}

// Called by readHdfSelection with the number of the read about to start, counted from 1. The count
// stands still while no hook is set.
std::function<void(qint64)> gHdfBeforeReadHook;
qint64 gHdfReads = 0;

constexpr hsize_t kMaxSide = 32767; // of an image, and the rows of the table

// A memory space of the selection's own shape: the library then copies
// whole runs instead of single elements.
H5::DataSpace memorySpaceOf(const std::vector<hsize_t>& count)
{
    return H5::DataSpace(int(count.size()), count.data());
}

// Rows of every slice read in one piece in file order (pixel by pixel, the
// slice dimensions innermost) into the floats of a volume, slice after
// slice: dst[j sliceSize + p] = src[p S + o[j]] for the block's pixels p.
template <typename T>
void slicesFromFileOrder(const T* src, float* dst, std::size_t pixels, std::size_t sliceSize,
                         const std::vector<std::size_t>& offsets)
{
    // With two slices at offsets 0 and 1, the source A0 B0 A1 B1 gives slice 0 the values A0 A1
    // and slice 1 the values B0 B1: the step from one pixel to the next is the number of slices.
    const std::size_t slices = offsets.size();
    constexpr std::size_t kBlock = 64;
    // In blocks of 64 pixels, each slice takes its share of a short stretch of the source before
    // the next stretch is touched. One pass per slice over all pixels would walk the whole source
    // as many times as there are slices.
    for (std::size_t p0 = 0; p0 < pixels; p0 += kBlock) {
        const std::size_t p1 = std::min(pixels, p0 + kBlock);
        for (std::size_t j = 0; j < slices; ++j) {
            float* out = dst + j * sliceSize;
            const T* in = src + offsets[j];
            for (std::size_t p = p0; p < p1; ++p)
                out[p] = static_cast<float>(in[p * slices]);
        }
    }
}

// Picks the element type for the template above. The source must be aligned for that type, as a
// buffer from new unsigned char[] is. A type without a case leaves the volume's floats unwritten.
void slicesFromFileOrder(const unsigned char* src, PixelType type, float* dst, std::size_t pixels,
                         std::size_t sliceSize, const std::vector<std::size_t>& offsets)
{
    switch (type) {
    case kPixelInt8:
        slicesFromFileOrder(reinterpret_cast<const std::int8_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelUInt8: slicesFromFileOrder(src, dst, pixels, sliceSize, offsets); break;
    case kPixelInt16:
        slicesFromFileOrder(reinterpret_cast<const std::int16_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelUInt16:
        slicesFromFileOrder(reinterpret_cast<const std::uint16_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelInt32:
        slicesFromFileOrder(reinterpret_cast<const std::int32_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelUInt32:
        slicesFromFileOrder(reinterpret_cast<const std::uint32_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelFloat:
        slicesFromFileOrder(reinterpret_cast<const float*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelDouble:
        slicesFromFileOrder(reinterpret_cast<const double*>(src), dst, pixels, sliceSize, offsets);
        break;
    default: break;
    }
}

} // namespace

// Setting a hook starts the count again, so its first call gets 1. An empty function turns the
// calls off.
void setHdfBeforeReadHook(std::function<void(qint64 read)> hook)
{
    gHdfBeforeReadHook = std::move(hook);
    gHdfReads = 0;
}

// The selection in fileSpace and the one in memorySpace must hold the same number of elements, and
// buffer must have room for them in memoryType; the library converts from the file's type on the
// way. The hook runs first, so an exception from it leaves the buffer untouched.
void readHdfSelection(H5::DataSet& set, void* buffer, const H5::DataType& memoryType,
                      const H5::DataSpace& memorySpace, const H5::DataSpace& fileSpace)
{
    if (gHdfBeforeReadHook)
        gHdfBeforeReadHook(++gHdfReads);
    set.read(buffer, memoryType, memorySpace, fileSpace);
}

// A file that cannot be examined gives a default stamp instead of an error.
HdfFileStamp hdfFileStamp(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return stampOf(info);
}

// The stamp comes from the caller, taken before the file is opened, so that a change between the
// two moments still shows as a difference in changeText. Path and stamp are stored first because
// openFile throws when it fails.
void HdfFileIndex::open(const QString& filePath, const HdfFileStamp& before)
{
    path = filePath;
    opened = before;
    file.openFile(QFile::encodeName(filePath).toStdString(), H5F_ACC_RDONLY);
}

// Asks the open descriptor where possible: it still means the file being read when another file
// has since taken over the path. If there is no open file, the driver is another one or the query
// fails, the path is asked instead.
HdfFileStamp HdfFileIndex::now() const
{
    // The descriptor the library reads from, where its driver has one.
    void* handle = nullptr;
    if (file.getId() >= 0) {
        const hid_t access = H5Fget_access_plist(file.getId());
        const bool plain = access >= 0 && H5Pget_driver(access) == H5FD_SEC2;
        // The access list is a copy made for this call and has to be closed here, whatever driver
        // it names.
        if (access >= 0)
            H5Pclose(access);
        struct stat info;
        // The order matters: only for the SEC2 driver is the handle known to point to an int
        // descriptor, so plain is tested before the cast.
        if (plain && H5Fget_vfd_handle(file.getId(), H5P_DEFAULT, &handle) >= 0 && handle &&
            ::fstat(*static_cast<int*>(handle), &info) == 0)
            return stampOf(info);
    }
    return hdfFileStamp(path);
}

// An empty text means that the file still carries the stamp given to open. The text otherwise is
// made from the present size and then the size at opening.
QString HdfFileIndex::changeText() const
{
    const HdfFileStamp present = now();
    if (present == opened)
        return QString();
    return fileChangedText(present.bytes, opened.bytes);
}

// Takes the place of the library's default handler, which prints the stack to stderr. Without this
// call tLastHdfError stays empty and hdfFailureCause falls back on the exception's own message.
void keepHdfErrors()
{
    H5Eset_auto2(H5E_DEFAULT, keepErrorStack, nullptr);
}

// Must run on the thread where the failure happened, since the kept text is per thread.
QString hdfFailureCause(const H5::Exception& failure)
{
    std::string cause;
    // Swapping empties the kept text, so that a later failure without a description is not
    // explained by this one.
    cause.swap(tLastHdfError);
    if (cause.empty())
        cause = failure.getDetailMsg();
    if (cause.empty())
        return QStringLiteral("the HDF5 library reports a failure without a reason");
    return QString::fromStdString(cause);
}

HdfElementFacts hdfElementFacts(const H5::DataType& type)
{
    HdfElementFacts f;
    f.typeClass = type.getClass();
    f.size = type.getSize();
    // The sign is asked of integers only, as the library reports an error for classes that have
    // none; other classes keep the default.
    if (f.typeClass == H5T_INTEGER)
        f.sign = H5Tget_sign(type.getId());
    // The library answers with a negative number on failure, hence the comparison with zero.
    if (f.typeClass == H5T_STRING)
        f.variableString = H5Tis_variable_str(type.getId()) > 0;
    return f;
}

HdfDataSetShape hdfDataSetShape(H5::DataSet& set, H5::DataSpace& space)
{
    HdfDataSetShape s;
    // Assigns just the base part of the shape; rank and dims are filled below.
    static_cast<HdfElementFacts&>(s) = hdfElementFacts(set.getDataType());
    s.rank = std::max(space.getSimpleExtentNdims(), 0);
    s.dims.resize(std::size_t(s.rank));
    // A scalar data set has rank 0 and keeps an empty dims, so there are no extents to ask for.
    if (s.rank > 0)
        space.getSimpleExtentDims(s.dims.data());
    return s;
}

// Explains why an object could not be opened by looking at the link instead of following it. Each
// case ends in its own text: an unreadable link, a link without a usable value, a soft link, and
// an external link whose file is missing or present.
QString unresolvedLinkText(hid_t file, const std::string& path, const QString& fileName)
{
    const QString shown = QString::fromStdString(path);
    H5L_info_t info;
    if (H5Lget_info(file, path.c_str(), &info, H5P_DEFAULT) < 0)
        return shown + QStringLiteral(": the link cannot be read");
    // Only soft and external links carry a value; for a hard link the same
    // field holds an address, and a damaged link's size is no size at all.
    constexpr std::size_t kMaxLinkValue = 1 << 16;
    if ((info.type != H5L_TYPE_EXTERNAL && info.type != H5L_TYPE_SOFT) || info.u.val_size > kMaxLinkValue)
        return shown + QStringLiteral(": the link's target cannot be opened");
    // One zero byte more than the value, so that the text ends even if the stored value has no
    // terminator.
    std::vector<char> value(info.u.val_size + 1, 0);
    if (H5Lget_val(file, path.c_str(), value.data(), info.u.val_size, H5P_DEFAULT) < 0)
        return shown + QStringLiteral(": the link's target cannot be opened");
    if (info.type == H5L_TYPE_SOFT)
        return shown + QStringLiteral(": soft link to %1, which does not exist").arg(QString::fromUtf8(value.data()));
    unsigned flags = 0;
    const char* target = nullptr;
    const char* object = nullptr;
    // Target and object point into value after this call, so value must outlive their use below.
    if (H5Lunpack_elink_val(value.data(), info.u.val_size, &flags, &target, &object) < 0 || !target || !object)
        return shown + QStringLiteral(": the external link cannot be read");
    const QString targetFile = QString::fromUtf8(target);
    // A relative name is looked for beside the file that holds the link.
    const QFileInfo where(QFileInfo(fileName).dir(), targetFile);
    const QString link = shown + QStringLiteral(": external link to %1 in %2").arg(QString::fromUtf8(object), targetFile);
    if (!where.exists())
        return link + QStringLiteral("\nThe linked file %1 is missing.").arg(targetFile);
    return link + QStringLiteral("\nThe object cannot be opened in the linked file.");
}

QString unresolvedLinkText(const H5::H5File& file, const std::string& path)
{
    return unresolvedLinkText(file.getId(), path, QString::fromStdString(file.getFileName()));
}

// Chooses the type to read into and the matching pixel type; a signed integer of 2 bytes gives
// NATIVE_SHORT and kPixelInt16. Native types make the library undo the file's byte order. On false
// both outputs keep what they held, so callers must test the result before using them.
bool hdfPixelType(H5T_class_t typeClass, std::size_t size, H5T_sign_t sign, H5::PredType& memoryType, int& pixelType)
{
    if (typeClass == H5T_FLOAT) {
        if (size == 4) {
            memoryType = H5::PredType::NATIVE_FLOAT;
            pixelType = kPixelFloat;
            return true;
        }
        if (size == 8) {
            memoryType = H5::PredType::NATIVE_DOUBLE;
            pixelType = kPixelDouble;
            return true;
        }
        // Floats of other sizes, such as 2-byte half floats, are refused.
        return false;
    }
    if (typeClass != H5T_INTEGER || (sign != H5T_SGN_NONE && sign != H5T_SGN_2))
        return false;
    const bool isSigned = sign == H5T_SGN_2;
    switch (size) {
    case 1:
        memoryType = isSigned ? H5::PredType::NATIVE_SCHAR : H5::PredType::NATIVE_UCHAR;
        pixelType = isSigned ? kPixelInt8 : kPixelUInt8;
        return true;
    case 2:
        memoryType = isSigned ? H5::PredType::NATIVE_SHORT : H5::PredType::NATIVE_USHORT;
        pixelType = isSigned ? kPixelInt16 : kPixelUInt16;
        return true;
    case 4:
        memoryType = isSigned ? H5::PredType::NATIVE_INT : H5::PredType::NATIVE_UINT;
        pixelType = isSigned ? kPixelInt32 : kPixelUInt32;
        return true;
    case 8:
        // 64-bit counts and labels: the library converts them to doubles,
        // which the float pixel store takes as it takes 32-bit integers.
        memoryType = H5::PredType::NATIVE_DOUBLE;
        // A double holds integers exactly up to 2 to the power 53; larger ones are rounded.
        pixelType = kPixelDouble;
        return true;
    default: return false;
    }
}

bool isHdfSuffix(const QString& suffix)
{
    return fileKindOfSuffix(suffix) == FileKind::Hdf5;
}

// Reads the slice spanned by the first two dimensions, at index 0 of the others. The caller owns
// the result. Null stands for a scalar, an element type that is no pixel type, a side outside 1 to
// 32767, or a library failure, which is also printed to stderr.
TArray2D* readHdfDataSetArray(H5::H5File& file, const std::string& path, bool columnMajor)
{
    try {
        H5::DataSet set = file.openDataSet(path);
        H5::DataType type = set.getDataType();
        const H5T_class_t typeClass = type.getClass();
        // For classes without a sign the error value is only a filler: hdfPixelType decides floats
        // before it looks at the sign.
        const H5T_sign_t sign = typeClass == H5T_INTEGER ? H5Tget_sign(type.getId()) : H5T_SGN_ERROR;
        H5::DataSpace space = set.getSpace();
        const int rank = space.getSimpleExtentNdims();
        if (rank < 1)
            return nullptr;
        std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
        space.getSimpleExtentDims(dims.data());
        H5::PredType memory = H5::PredType::NATIVE_INT;
        int pixelType = 0;
        if (!hdfPixelType(typeClass, type.getSize(), sign, memory, pixelType))
            return nullptr;
        // A data set of one dimension is treated as n x 1 and becomes a single row below.
        const hsize_t first = dims[0], second = rank < 2 ? 1 : dims[1];
        if (first < 1 || second < 1 || first > kMaxSide || second > kMaxSide)
            return nullptr;
        // One element in each dimension beyond the second, so the selection is exactly first x
        // second elements whatever the rank.
        std::vector<hsize_t> start(dims.size(), 0), count(dims.size(), 1);
        count[0] = first;
        if (rank >= 2)
            count[1] = second;
        space.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
        hsize_t m = first * second;
        H5::DataSpace memorySpace(int(count.size()), count.data());
        std::vector<unsigned char> buffer(static_cast<std::size_t>(m) * pixelTypeBytes(pixelType));
        readHdfSelection(set, buffer.data(), memory, memorySpace, space);
        const auto t = PixelType(pixelType);
        if (rank < 2)
            return new TArray2D(int(first), 1, buffer.data(), t);
        // HDF5 stores the last dimension innermost, so a 100 x 200 data set normally becomes 200
        // wide and 100 high. Column-major data make the first dimension the width, 100 wide and
        // 200 high, and setData is told to reorder the elements.
        if (columnMajor) {
            auto* store = new TArray2D(int(first), int(second), 1, nullptr);
            store->setData(buffer.data(), t, true);
            return store;
        }
        return new TArray2D(int(second), int(first), buffer.data(), t);
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack(stderr);
        return nullptr;
    }
}

// The caller has already selected the slice in space, and count must be the shape of that
// selection, with the image's two sides first. Library failures are not caught here and reach the
// caller as exceptions.
std::unique_ptr<TImage> readHdfSliceImage(H5::DataSet& set, H5::DataSpace& space, const std::vector<hsize_t>& count,
                                          const H5::PredType& memoryType, PixelType type, bool columnMajor)
{
    const hsize_t first = count[0], second = count[1];
    H5::DataSpace memorySpace = memorySpaceOf(count);
    std::vector<unsigned char> buffer(std::size_t(first * second) * pixelTypeBytes(type));
    readHdfSelection(set, buffer.data(), memoryType, memorySpace, space);
    if (!columnMajor)
        return std::make_unique<TImage>(int(second), int(first), buffer.data(), 90.0f, type);
    // The store is made empty as floats and filled by setPixelData, which gets the flag for
    // column-major order.
    auto image = std::make_unique<TImage>(int(first), int(second), nullptr, 90.0f, kPixelFloat);
    image->setPixelData(buffer.data(), type, true);
    return image;
}

// The caller's selection in space must have the shape count and hold m strings; the result has
// them in the selection's order. Variable strings come as pointers to memory from the library,
// fixed ones side by side in one buffer.
std::vector<QString> readHdfStrings(H5::DataSet& set, H5::DataSpace& space, const std::vector<hsize_t>& count,
                                    const HdfElementFacts& facts, hsize_t m)
{
    std::vector<QString> texts;
    H5::DataSpace memorySpace = memorySpaceOf(count);
    if (facts.variableString) {
        // The file's own string type: its character set converts to nothing else.
        H5::StrType type = set.getStrType();
        std::vector<char*> strings(static_cast<std::size_t>(m), nullptr);
        readHdfSelection(set, strings.data(), type, memorySpace, space);
        // An element without a string comes back as a null pointer and becomes an empty text.
        for (char* text : strings)
            texts.push_back(QString::fromUtf8(text ? text : ""));
        // Frees the strings the library allocated during the read; they have been copied into
        // texts by now.
        H5Dvlen_reclaim(type.getId(), memorySpace.getId(), H5P_DEFAULT, strings.data());
    } else {
        // Each string of size s + 1, cut to s characters.
        H5::StrType type(H5::PredType::C_S1, facts.size + 1);
        // The memory type takes the file's character set, because the library does not convert
        // between ASCII and UTF-8.
        type.setCset(set.getStrType().getCset());
        // For three strings of 5 characters this is 3 x 6 + 1 = 19 bytes, with the strings at 0, 6
        // and 12.
        std::vector<char> raw(std::size_t(m) * (facts.size + 1) + 1, '\0');
        readHdfSelection(set, raw.data(), type, memorySpace, space);
        for (hsize_t i = 0; i < m; ++i) {
            const char* text = raw.data() + i * (facts.size + 1);
            texts.push_back(QString::fromUtf8(text, int(qstrnlen(text, uint(facts.size)))));
        }
    }
    return texts;
}

// Works out one selection per slice, checks the size, then reads by one of two routes: blocks of
// rows across all slices, or slice after slice. A refusal gives null with its reason in why, if
// the caller passed one; library failures leave as exceptions.
std::unique_ptr<TImage3D> readHdfVolume(H5::DataSet& set, const HdfVolumeRequest& request, QString* why)
{
    const auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return nullptr;
    };
    H5::DataSpace space = set.getSpace();
    const HdfDataSetShape s = hdfDataSetShape(set, space);
    const bool columnMajor = request.columnMajor;
    const bool join = request.join;
    const int complexDimension = request.complexDimension;
    const float xStep = request.xStep, yStep = request.yStep;
    if (s.rank < 3 || request.index.size() < std::size_t(s.rank) ||
        request.wholeDimension.size() < std::size_t(s.rank))
        return refuse(QStringLiteral("a volume is taken from a data set of three dimensions or more"));

    H5::PredType memory = H5::PredType::NATIVE_INT;
    int pixelType = 0;
    if (!hdfPixelType(s.typeClass, s.size, s.sign, memory, pixelType))
        return refuse(QStringLiteral("its elements are not numbers Quarvex reads as pixels"));
    const auto type = PixelType(pixelType);
    const std::size_t rank = std::size_t(s.rank);
    std::vector<hsize_t> start(rank, 0), count(rank, 1), whole(rank, 1), stride(rank, 1);
    for (std::size_t k = 0; k < rank; ++k) {
        // The request counts from 1: index 3 starts at 2, and 0 or less is taken as the first.
        start[k] = hsize_t(std::max(request.index[k] - 1, 0));
        if (k < 2) {
            count[k] = s.dims[k];
        } else if (request.wholeDimension[k]) {
            start[k] = 0;
            // With join, the complex dimension adds no slices: its index 0 is read now and its
            // index 1 in the second pass at the end.
            count[k] = join && int(k) == complexDimension ? 1 : s.dims[k];
        }
    }
    // Numbers the slices with the earliest ticked dimension running fastest. If dimensions 2 and 3
    // are ticked with 3 and 4 entries, the strides are 1 and 3 and there are 12 slices; slice 7 is
    // entry 7 % 3 = 1 of dimension 2 and entry (7 / 3) % 4 = 2 of dimension 3. Afterwards whole
    // holds the extents and count describes a single slice.
    hsize_t slices = 1;
    for (std::size_t k = 2; k < rank; ++k) {
        stride[k] = slices;
        slices *= count[k];
        whole[k] = count[k];
        count[k] = 1;
    }
    const hsize_t first = s.dims[0], second = s.dims[1];
    // Tested before the sides are multiplied and narrowed to int for the volume.
    if (first > kMaxSide || second > kMaxSide || slices > kMaxSide)
        return refuse(QStringLiteral("its volume would be %1 x %2 x %3 voxels: a volume holds at most %4 along a side "
                                     "and %4 sections")
                          .arg(qulonglong(second))
                          .arg(qulonglong(first))
                          .arg(qulonglong(slices))
                          .arg(qulonglong(kMaxSide)));
    hsize_t sliceSize = first * second;
    const std::size_t elementBytes = std::size_t(pixelTypeBytes(type));
    const std::size_t sliceBytes = std::size_t(sliceSize) * elementBytes;
    // A contiguous data set holding the slices side by side is read
    // in blocks of whole rows of every slice, in file order, and
    // sorted into slices while converted: read slice by slice, every
    // slice would pass over the whole data set.
    const bool sideBySide = slices > 1 && !columnMajor && set.getCreatePlist().getLayout() == H5D_CONTIGUOUS;
    // Lives outside the lambda so that the second pass of a joined volume reuses it; both passes
    // take the same route and need the same size.
    std::unique_ptr<unsigned char[]> buffer;
    // Captures by reference and reads start anew on each call, which is how the second pass gets
    // the other part of the complex data.
    auto readVolume = [&]() {
        std::unique_ptr<TImage3D> volume;
        if (sideBySide) {
            std::vector<hsize_t> blockStart = start, blockCount = count;
            std::vector<std::size_t> inner(rank, 0);
            std::size_t innerStride = 1;
            // From the last dimension backwards, since the file holds that one innermost. For
            // extents 3 and 4 inner becomes 4 and 1, so slice 7, at entries 1 and 2, lies at
            // offset 1 x 4 + 2 = 6 within each pixel's 12 values.
            for (std::size_t k = rank; k-- > 2;)
                if (whole[k] > 1) {
                    blockStart[k] = 0;
                    blockCount[k] = whole[k];
                    inner[k] = innerStride;
                    innerStride *= std::size_t(whole[k]);
                }
            std::vector<std::size_t> offsets(std::size_t(slices), 0);
            for (hsize_t j = 0; j < slices; ++j)
                for (std::size_t k = 2; k < rank; ++k)
                    if (whole[k] > 1)
                        offsets[std::size_t(j)] += std::size_t((j / stride[k]) % whole[k]) * inner[k];
            // About 2 MB of the file per read.
            const std::size_t rowBytes = std::size_t(second) * std::size_t(slices) * elementBytes;
            // With 100 columns, 12 slices and 2-byte elements a row takes 2400 bytes, which gives
            // 873 rows, or fewer if the data set has fewer. A row longer than 2 MB would give 0
            // and is raised to 1.
            const hsize_t rows = std::clamp<hsize_t>(hsize_t((std::size_t(2) << 20) / rowBytes), 1, first);
            if (!buffer)
                buffer.reset(new unsigned char[std::size_t(rows) * rowBytes]);
            volume = std::make_unique<TImage3D>(int(second), int(first), int(slices), nullptr, type, 90.0f, false);
            for (hsize_t y = 0; y < first; y += rows) {
                blockStart[0] = y;
                // The last block may be shorter, so the memory space is built anew from blockCount
                // for each read.
                blockCount[0] = std::min(rows, first - y);
                space.selectHyperslab(H5S_SELECT_SET, blockCount.data(), blockStart.data());
                readHdfSelection(set, buffer.get(), memory, memorySpaceOf(blockCount), space);
                // The block's first pixel is y x second in every slice, and sliceSize leads from
                // one slice to the next.
                slicesFromFileOrder(buffer.get(), type, volume->volume->data + std::size_t(y * second),
                                    std::size_t(blockCount[0] * second), std::size_t(sliceSize), offsets);
            }
            volume->section();
            volume->setVoxelSize(yStep, xStep, 1.0f);
            return volume;
        }
        // One slice per read into a buffer of one slice, converted
        // into the volume while it is still in the cache.
        if (!buffer)
            buffer.reset(new unsigned char[sliceBytes]);
        const int nx = int(columnMajor ? first : second), ny = int(columnMajor ? second : first);
        volume = std::make_unique<TImage3D>(nx, ny, int(slices), nullptr, type, 90.0f, columnMajor);
        H5::DataSpace memorySpace = memorySpaceOf(count);
        for (hsize_t j = 0; j < slices; ++j) {
            // Turns the slice number into an index for each ticked dimension. Dimensions with one
            // entry keep their start, which leaves the chosen part of a joined data set alone.
            for (std::size_t k = 2; k < rank; ++k)
                if (whole[k] > 1)
                    start[k] = (j / stride[k]) % s.dims[k];
            space.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
            readHdfSelection(set, buffer.get(), memory, memorySpace, space);
            convertPixels(buffer.get(), type, nx, ny, columnMajor, volume->volume->data + std::size_t(j) * sliceSize);
        }
        volume->section();
        // xStep belongs to the first dimension, which is the volume's width only in column-major
        // order; otherwise the second dimension is the width and the steps change places.
        if (!columnMajor)
            volume->setVoxelSize(yStep, xStep, 1.0f);
        else
            volume->setVoxelSize(xStep, yStep, 1.0f);
        return volume;
    };
    std::unique_ptr<TImage3D> volume = readVolume();
    // The same reading with index 1 of the complex dimension gives the imaginary part.
    if (join && complexDimension >= 2 && complexDimension < s.rank) {
        start[std::size_t(complexDimension)] = 1;
        std::unique_ptr<TImage3D> imaginary = readVolume();
        // The joined volume is built from both parts before the assignment frees the real one.
        volume = std::make_unique<TImage3D>(*volume, *imaginary);
        // Both passes set the same steps, so those of the imaginary part serve for the joined
        // volume.
        volume->setVoxelSize(imaginary->voxelSize[0], imaginary->voxelSize[1], 1.0f);
    }
    return volume;
}
