#include "model/image/mrc_header.h"

#include "core/file_kind.h"
#include "core/log.h"
#include "core/user_files.h"
#include "core/bounded_reader.h"
#include "model/crystal/microscope.h"
#include "model/image/axis_calibration.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"

#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>

std::int32_t gHostByteOrder = 0;

bool hostIsLittleEndian()
{
    if (gHostByteOrder == 0x4949)
        return true;
    if (gHostByteOrder == 0x4D4D)
        return false;
    return std::endian::native == std::endian::little;
}

namespace {

std::int32_t wordOf(const unsigned char* h, int offset, bool swap)
{
    unsigned char b[4];
    std::memcpy(b, h + offset, 4);
    if (swap) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
    std::int32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// Why the header, read with or without swapping, does not describe data
// that the program can read and that lie inside a file of the given size;
// empty when it does.
QString headerProblem(const unsigned char* h, bool swap, qint64 fileSize)
{
    const qint64 nx = wordOf(h, MrcHeader::kNX, swap), ny = wordOf(h, MrcHeader::kNY, swap);
    const qint64 nz = wordOf(h, MrcHeader::kNZ, swap), nsymbt = wordOf(h, MrcHeader::kNsymbt, swap);
    const int mode = wordOf(h, MrcHeader::kMode, swap);
    const int bytes = MrcHeader::bytesPerValue(mode);
    if (bytes == 0)
        return QStringLiteral("its data are of MRC mode %1, which Quarvex does not read").arg(mode);
    if (nz == 0)
        return QStringLiteral("it holds no sections");
    // The image side is a 16-bit count in the program: the two axes shown
    // as width and height stay within it.
    const std::int32_t mapc = wordOf(h, MrcHeader::kMapC, swap), mapr = wordOf(h, MrcHeader::kMapR, swap),
                       maps = wordOf(h, MrcHeader::kMapS, swap);
    int axes[3];
    if (!mrcAxisOrder(mapc, mapr, maps, axes))
        return QStringLiteral("its header gives the axes %1, %2, %3 (MAPC, MAPR, MAPS) where each of 1, 2 and 3 "
                              "must appear once")
            .arg(mapc)
            .arg(mapr)
            .arg(maps);
    const qint64 sizes[3] = {nx, ny, nz};
    qint64 shown[3] = {nx, ny, nz};
    for (int k = 0; k < 3; ++k)
        shown[axes[k]] = sizes[k];
    if (nx < 1 || ny < 1 || nz < 1 || shown[0] > 32767 || shown[1] > 32767)
        return QStringLiteral("its header gives a size of %1 x %2 x %3 values, which Quarvex cannot read")
            .arg(nx)
            .arg(ny)
            .arg(nz);
    if (nsymbt < 0)
        return QStringLiteral("its header gives a negative extended header length");
    // The extended header is named on its own: a length past the file is a
    // fault of that field, not of the sizes.
    if (MrcHeader::kBytes + nsymbt > fileSize)
        return QStringLiteral("its header gives an extended header of %1 bytes (NSYMBT), more than the %2 bytes the "
                              "file holds after its %3-byte header")
            .arg(nsymbt)
            .arg(std::max<qint64>(fileSize - MrcHeader::kBytes, 0))
            .arg(MrcHeader::kBytes);
    qint64 dataBytes = 0;
    if (!checkedProduct({nx, ny, nz, bytes}, dataBytes))
        return QStringLiteral("its header gives %1 x %2 x %3 values, more than the file holds").arg(nx).arg(ny).arg(nz);
    if (const qint64 held = fileSize - MrcHeader::kBytes - nsymbt; dataBytes > held)
        return QStringLiteral("its header gives %1 x %2 x %3 values, %4 bytes, more than the file holds: %5 bytes "
                              "follow its header%6")
            .arg(nx)
            .arg(ny)
            .arg(nz)
            .arg(dataBytes)
            .arg(held)
            .arg(nsymbt > 0 ? QStringLiteral(" and its %1-byte extended header").arg(nsymbt) : QString());
    return {};
}

// A file of another kind opened as MRC (an image, a text): its mode word is
// far from any mode in either byte order, and the MRC2014 stamp is absent.
// Refused as no MRC file rather than for the mode, which would read as a
// real file's unusual data.
bool isNoMrcHeader(const unsigned char* h)
{
    const auto farFromAnyMode = [](std::int32_t mode) { return mode < 0 || mode > 1000; };
    return farFromAnyMode(wordOf(h, MrcHeader::kMode, false)) && farFromAnyMode(wordOf(h, MrcHeader::kMode, true))
           && std::memcmp(h + MrcHeader::kMap, "MAP", 3) != 0;
}

} // namespace

bool mrcAxisOrder(std::int32_t mapc, std::int32_t mapr, std::int32_t maps, int axes[3])
{
    // All three 0: fields some writers leave unset, the ordinary order.
    if (mapc == 0 && mapr == 0 && maps == 0) {
        for (int k = 0; k < 3; ++k)
            axes[k] = k;
        return true;
    }
    const std::int32_t fields[3] = {mapc, mapr, maps};
    bool seen[3] = {false, false, false};
    for (int k = 0; k < 3; ++k) {
        // Compared before any arithmetic: a field may hold any 32-bit value.
        if (fields[k] < 1 || fields[k] > 3 || seen[fields[k] - 1])
            return false;
        axes[k] = fields[k] - 1;
        seen[axes[k]] = true;
    }
    return true;
}

int MrcHeader::bytesPerValue(int mode)
{
    switch (mode) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 4;
    case 4: return 8;
    case 6: return 2;
    case 12: return 2;
    default: return 0;
    }
}

void MrcHeader::axisOrder(int axes[3]) const
{
    if (!mrcAxisOrder(intAt(kMapC), intAt(kMapR), intAt(kMapS), axes))
        for (int k = 0; k < 3; ++k)
            axes[k] = k;
}

void MrcHeader::sizesXYZ(int sizes[3]) const
{
    int axes[3];
    axisOrder(axes);
    const int stored[3] = {nx(), ny(), nz()};
    for (int k = 0; k < 3; ++k)
        sizes[axes[k]] = stored[k];
}

void MrcHeader::voxelSizes(float sizes[3]) const
{
    int n[3];
    sizesXYZ(n);
    const int sampling[3] = {intAt(kMX), intAt(kMY), intAt(kMZ)};
    const float cell[3] = {floatAt(kCellX), floatAt(kCellY), floatAt(kCellZ)};
    for (int k = 0; k < 3; ++k) {
        const int m = sampling[k] > 0 ? sampling[k] : n[k];
        sizes[k] = m > 0 ? cell[k] / float(m) : 1.0f;
    }
}

bool MrcHeader::calibratedVoxelSizes(float sizes[3]) const
{
    voxelSizes(sizes);
    for (int k = 0; k < 3; ++k)
        if (!(std::isfinite(sizes[k]) && sizes[k] > 0.0f))
            sizes[k] = 1.0f;
    const float cellX = floatAt(kCellX), cellY = floatAt(kCellY);
    if (std::isfinite(cellX) && cellX > 0.0f && std::isfinite(cellY) && cellY > 0.0f)
        return true;
    sizes[0] = sizes[1] = 1.0f;
    return false;
}

bool MrcHeader::givesZSpacing() const
{
    float sizes[3];
    voxelSizes(sizes);
    return std::isfinite(sizes[2]) && sizes[2] > 0.0f;
}

float mrcCellLength(float length, const char* unitText, int unitCode, bool* reciprocal)
{
    const bool lengthUnit = angstromsPerUnit(unitText) > 0.0;
    const bool reciprocalText = isReciprocalUnitText(unitText);
    const bool reciprocalCode = unitCode == kUnitReciprocalPixels || unitCode == kUnitReciprocalAngstrom ||
                                unitCode == kUnitReciprocalNanometre || unitCode == kUnitReciprocalElectronVolts;
    // A spectrum's energy axis is no length either.
    const bool energyCode = unitCode == kUnitElectronVolts;
    if (!lengthUnit && (reciprocalText || reciprocalCode || energyCode)) {
        if (reciprocal)
            *reciprocal = true;
        return 0.0f;
    }
    // No length (pixels, or a unit the program cannot convert): no calibration.
    if (angstromsPerUnit(unitText) <= 0.0 && angstromsPerUnit(unitTextX(unitCode)) <= 0.0)
        return 0.0f;
    return lengthInAngstroms(length, unitText, unitCode);
}

bool mrcCellIsLength(const char* unitText, int unitCode)
{
    bool reciprocal = false;
    mrcCellLength(1.0f, unitText, unitCode, &reciprocal);
    return !reciprocal && (angstromsPerUnit(unitText) > 0.0 || angstromsPerUnit(unitTextX(unitCode)) > 0.0);
}

void logReciprocalCalibrationNotWritten(const QString& name, float pixelSize, const char* unit)
{
    logLine(QStringLiteral("%1: an MRC file holds lengths only, so its calibration (%2 %3 per pixel) "
                           "is not written; the file is uncalibrated.")
                .arg(name)
                .arg(double(pixelSize), 0, 'g', 6)
                .arg(QString::fromUtf8(unit ? unit : ""))
                .toUtf8()
                .constData());
}

MapPlacement MrcHeader::placement() const
{
    MapPlacement p;
    int axes[3];
    axisOrder(axes);
    const int starts[3] = {kNXStart, kNYStart, kNZStart};
    const int origins[3] = {kOriginX, kOriginY, kOriginZ};
    for (int k = 0; k < 3; ++k) {
        p.start[axes[k]] = intAt(starts[k]);
        p.origin[k] = floatAt(origins[k]);
    }
    return p;
}

void MrcHeader::setPlacement(const MapPlacement& p)
{
    const int starts[3] = {kNXStart, kNYStart, kNZStart};
    const int origins[3] = {kOriginX, kOriginY, kOriginZ};
    for (int k = 0; k < 3; ++k) {
        setInt(starts[k], p.start[k]);
        setFloat(origins[k], std::isfinite(p.origin[k]) ? p.origin[k] : 0.0f);
    }
}

bool MrcHeader::readSections(const BoundedReader& file, int firstSection, int sections, float* dst) const
{
    const int m = mode();
    const qint64 bytes = bytesPerValue(m);
    const int step = m == 3 || m == 4 ? 2 : 1;
    int axes[3], n[3];
    axisOrder(axes);
    sizesXYZ(n);
    if (bytes == 0 || firstSection < 0 || sections < 0 || qint64(firstSection) + sections > n[2])
        return false;
    const qint64 plane = qint64(n[0]) * n[1];
    if (axes[0] == 0 && axes[1] == 1 && axes[2] == 2) {
        const unsigned char* src = file.at(dataOffset() + firstSection * plane * bytes, sections * plane * bytes);
        if (!src)
            return false;
        convertMrcValues(src, sections * plane, m, swapped, dst);
        return true;
    }
    // Stored in another order: each value is fetched from where its x, y
    // and z put it in the file.
    const qint64 columns = nx(), rows = ny();
    const unsigned char* src = file.at(dataOffset(), columns * rows * nz() * bytes);
    if (!src)
        return false;
    qint64 stride[3];
    stride[axes[0]] = 1;
    stride[axes[1]] = columns;
    stride[axes[2]] = columns * rows;
    float* out = dst;
    for (qint64 z = firstSection; z < firstSection + sections; ++z)
        for (qint64 y = 0; y < n[1]; ++y) {
            const unsigned char* row = src + (z * stride[2] + y * stride[1]) * bytes;
            for (qint64 x = 0; x < n[0]; ++x, out += step)
                convertMrcValues(row + x * stride[0] * bytes, 1, m, swapped, out);
        }
    return true;
}

std::int32_t MrcHeader::intAt(int offset) const
{
    return wordOf(header, offset, false);
}

float MrcHeader::floatAt(int offset) const
{
    float v;
    std::memcpy(&v, header + offset, 4);
    return v;
}

void MrcHeader::setInt(int offset, std::int32_t value)
{
    std::memcpy(header + offset, &value, 4);
}

void MrcHeader::setFloat(int offset, float value)
{
    std::memcpy(header + offset, &value, 4);
}

QByteArray MrcHeader::label(int k) const
{
    if (k < 0 || k > 9)
        return {};
    const char* text = reinterpret_cast<const char*>(header + kLabels + k * kLabelBytes);
    const auto* end = static_cast<const char*>(std::memchr(text, 0, kLabelBytes));
    return QByteArray(text, end ? static_cast<int>(end - text) : kLabelBytes);
}

void MrcHeader::setLabel(int k, const QByteArray& text)
{
    if (k < 0 || k > 9)
        return;
    unsigned char* field = header + kLabels + k * kLabelBytes;
    std::memset(field, 0, kLabelBytes);
    std::memcpy(field, text.constData(), std::min<qsizetype>(text.size(), kLabelBytes - 1));
}

QByteArray MrcHeader::bytes() const
{
    return QByteArray(reinterpret_cast<const char*>(header), kBytes);
}

void MrcHeader::keepFieldsOf(const QByteArray& source, int sampledAxes)
{
    if (source.size() != kBytes)
        return;
    MrcHeader from;
    std::memcpy(from.header, source.constData(), kBytes);
    keepSamplingOf(from, sampledAxes);
    // Cell angles (between 0 and 180 degrees): the program shows every map
    // on a square grid and changes none of them.
    for (const int angle : {kAlpha, kBeta, kGamma})
        if (const float a = from.floatAt(angle); std::isfinite(a) && a > 0.0f && a < 180.0f)
            setFloat(angle, a);
    // Space groups 0 to 230 and the volume stacks 401 to 630.
    if (const std::int32_t g = from.intAt(kIspg); (g >= 0 && g <= 230) || (g >= 401 && g <= 630))
        setInt(kIspg, g);
    // The spare room on either side of EXTTYP and NVERSION, as it was.
    std::memcpy(header + kExtra1, from.header + kExtra1, kExtTyp - kExtra1);
    std::memcpy(header + kExtra2, from.header + kExtra2, kOriginX - kExtra2);
    std::memcpy(header + kLabels, from.header + kLabels, kBytes - kLabels);
    packLabels();
}

MrcExtendedHeader MrcExtendedHeader::of(const MrcHeader& header, const BoundedReader& file)
{
    MrcExtendedHeader e;
    const qint64 length = header.nsymbt();
    // The header was checked against the file: NSYMBT bytes lie in it.
    const unsigned char* bytes = length > 0 ? file.at(MrcHeader::kBytes, length) : nullptr;
    if (!bytes)
        return e;
    e.bytes = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    e.sections[0] = header.nx();
    e.sections[1] = header.ny();
    e.sections[2] = header.nz();
    // EXTTYP is four letters; the read reversed it with the numbers.
    std::memcpy(e.type, header.header + MrcHeader::kExtTyp, 4);
    if (header.swapped)
        std::reverse(e.type, e.type + 4);
    int axes[3];
    header.axisOrder(axes);
    e.fileAxisOrder = axes[0] == 0 && axes[1] == 1 && axes[2] == 2;
    e.otherByteOrder = header.swapped;
    return e;
}

namespace {

QString sectionsText(const std::int32_t n[3])
{
    return QStringLiteral("%1 %2 of %3 x %4 values")
        .arg(n[2])
        .arg(n[2] == 1 ? QStringLiteral("section") : QStringLiteral("sections"))
        .arg(n[0])
        .arg(n[1]);
}

} // namespace

void MrcHeader::takeExtendedHeader(const MrcExtendedHeader& source, const QString& name)
{
    extended.clear();
    setInt(kNsymbt, 0);
    std::memset(header + kExtTyp, 0, 4);
    if (source.empty())
        return;
    const QByteArray type = QByteArray(source.type, 4);
    const QByteArray shownType = type.trimmed().isEmpty() || type.contains('\0') ? QByteArray() : type.trimmed();
    const QString what = QStringLiteral("%1: the extended header of the MRC file it was read from (%2 bytes%3)")
                             .arg(name)
                             .arg(source.bytes.size())
                             .arg(shownType.isEmpty() ? QString() : QStringLiteral(", ") + QString::fromLatin1(shownType));
    const std::int32_t written[3] = {nx(), ny(), nz()};
    int axes[3];
    axisOrder(axes);
    const bool writtenInOrder = axes[0] == 0 && axes[1] == 1 && axes[2] == 2;
    const bool sameSections =
        std::equal(written, written + 3, source.sections) && source.fileAxisOrder && writtenInOrder;
    // Symmetry records in text name operators of the space group, not
    // sections: the same volume with its axes in another order (its sizes
    // the file's, in another order) keeps them.
    const bool textSymmetry = type == "CCP4" || type == QByteArray(4, ' ') || type == QByteArray(4, '\0');
    const bool reordered = textSymmetry && std::is_permutation(written, written + 3, source.sections);
    if (!sameSections && !reordered) {
        logLine((what + QStringLiteral(" describes %1; the file written holds %2, so the extended header was left "
                                       "out."))
                    .arg(sectionsText(source.sections), sectionsText(written))
                    .toUtf8()
                    .constData());
        return;
    }
    // Symmetry records are text and a detector's metadata (FEI1, FEI2) are
    // little-endian whatever the file: those keep their meaning in a file of
    // the host's order. Other binary records were written in the order of
    // the file they came from.
    const bool orderFree = type == "CCP4" || type == "MRCO" || type == "FEI1" || type == "FEI2" ||
                           type == QByteArray(4, '\0');
    if (source.otherByteOrder && !orderFree) {
        logLine((what + QStringLiteral(" is in the other byte order, which Quarvex cannot convert, so the extended "
                                       "header was left out."))
                    .toUtf8()
                    .constData());
        return;
    }
    extended = source.bytes;
    setInt(kNsymbt, static_cast<std::int32_t>(extended.size()));
    std::memcpy(header + kExtTyp, source.type, 4);
}

void MrcHeader::keepSamplingOf(const MrcHeader& from, int axes)
{
    const int sampling[3] = {kMX, kMY, kMZ};
    const int cells[3] = {kCellX, kCellY, kCellZ};
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    for (int k = 0; k < std::min(axes, 3); ++k) {
        const std::int32_t m = from.intAt(sampling[k]), written = intAt(sampling[k]);
        const float sourceCell = from.floatAt(cells[k]), cell = floatAt(cells[k]);
        // An axis without a length in either header (no calibration, or a
        // reciprocal one written as none) keeps what is written.
        if (m <= 0 || written <= 0 || !positive(sourceCell) || !positive(cell))
            continue;
        const float sourceVoxel = sourceCell / float(m), voxel = cell / float(written);
        // The voxel size read from the file: its own cell, to the bit. Another
        // one (a calibration edit) is a cell of that voxel size on the same
        // lattice.
        const float kept = std::fabs(voxel - sourceVoxel) <= 1e-5f * sourceVoxel ? sourceCell : voxel * float(m);
        if (!positive(kept))
            continue;
        setInt(sampling[k], m);
        setFloat(cells[k], kept);
    }
}

void MrcHeader::packLabels()
{
    unsigned char packed[kBytes - kLabels] = {};
    int count = 0;
    for (int k = 0; k < 10; ++k) {
        const QByteArray text = label(k);
        if (text.trimmed().isEmpty())
            continue;
        std::memcpy(packed + count * kLabelBytes, text.constData(), static_cast<std::size_t>(text.size()));
        ++count;
    }
    std::memcpy(header + kLabels, packed, sizeof packed);
    setInt(kNlabl, count);
}

void MrcHeader::setStemLabels()
{
    setLabel(0, kMrcStemLabel0);
    setLabel(1, kMrcStemLabel1);
    setLabel(2, QString::asprintf("Wavelength: %f", static_cast<double>(gImageMicroscope.wavelength)).toLatin1());
    packLabels(); // the labels after them, kept from the file read, count too
}

bool MrcHeader::readStemLabels(float* wavelength) const
{
    const int n = nlabl();
    if (n < 2 || label(0) != kMrcStemLabel0 || label(1) != kMrcStemLabel1)
        return false;
    if (n >= 3 && wavelength) {
        const QByteArray third = label(2); // NUL-terminated copy of at most 80 bytes
        float value = 0.0f;
        if (third.startsWith("Wavelength:") && std::sscanf(third.constData(), "Wavelength: %f", &value) == 1)
            *wavelength = value;
    }
    return true;
}

void MrcHeader::setDefaults()
{
    std::memset(header, 0, sizeof header);
    setFloat(kAlpha, 90.0f);
    setFloat(kBeta, 90.0f);
    setFloat(kGamma, 90.0f);
    setInt(kMapC, 1);
    setInt(kMapR, 2);
    setInt(kMapS, 3);
    setInt(kIspg, 1);
    std::memcpy(header + kMap, "MAP ", 4);
    const unsigned char stamp = hostIsLittleEndian() ? 0x44 : 0x11;
    header[kStamp] = header[kStamp + 1] = stamp;
    setInt(kNVersion, 20140);
}

void MrcHeader::setStatistics(const std::vector<DataBlock>& blocks, bool complex)
{
    if (complex) {
        setFloat(kDMin, 0.0f);
        setFloat(kDMax, -1.0f);
        setFloat(kDMean, -2.0f);
        setFloat(kRms, -1.0f);
        return;
    }
    qint64 n = 0;
    double sum = 0;
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (const DataBlock& b : blocks)
        for (qint64 i = 0; i < b.count; ++i) {
            const float v = b.values[i];
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    for (const DataBlock& b : blocks)
        n += b.count;
    if (n == 0)
        return;
    const double mean = sum / double(n);
    double squares = 0;
    for (const DataBlock& b : blocks)
        for (qint64 i = 0; i < b.count; ++i)
            squares += (b.values[i] - mean) * (b.values[i] - mean);
    setFloat(kDMin, lo);
    setFloat(kDMax, hi);
    setFloat(kDMean, float(mean));
    setFloat(kRms, float(std::sqrt(squares / double(n))));
}

MrcHeader::MrcHeader()
{
    setDefaults();
}

MrcHeader::MrcHeader(TImage& image)
{
    setDefaults();
    TArray2D& store = *image.store;
    setInt(kNX, store.width);
    setInt(kNY, store.height);
    setInt(kNZ, 1);
    setInt(kMode, store.isComplex ? 4 : 2);
    setInt(kMX, store.width);
    setInt(kMY, store.height);
    setInt(kMZ, 1);
    // MX and MY are the sizes: the cell divided by them gives the pixel
    // sizes back. Cell lengths are angstroms, each axis from its own unit.
    bool reciprocal = false;
    setFloat(kCellX, mrcCellLength(image.calibratedWidth, image.unitX, image.unitCode, &reciprocal));
    setFloat(kCellY, mrcCellLength(image.calibratedHeight, image.unitY, image.unitCode, &reciprocal));
    if (reciprocal) {
        // Neither axis is calibrated then, so that the file reads in pixels.
        setFloat(kCellX, 0.0f);
        setFloat(kCellY, 0.0f);
        logReciprocalCalibrationNotWritten(image.name, image.pixelSizeX, image.unitX);
    }
    // One section is no distance deep: cell Z 0, as for a stack without a
    // spacing, unless its file gave it one (below).
    setFloat(kCellZ, 0.0f);
    setPlacement(image.mapPlacement);
    setFloat(kDMin, store.minimum());
    setFloat(kDMax, store.maximum());
    image.mean = store.mean();
    setFloat(kDMean, static_cast<float>(image.mean));
    image.standardDeviation = store.standardDeviation();
    setFloat(kRms, static_cast<float>(image.standardDeviation));
    if (store.isComplex) // the statistics above are of the modulus
        setStatistics({}, true);
    keepFieldsOf(image.sourceMrcHeader, 2);
    // One section has no depth of its own here: that of its file stays.
    if (image.sourceMrcHeader.size() == kBytes) {
        MrcHeader from;
        std::memcpy(from.header, image.sourceMrcHeader.constData(), kBytes);
        const float depth = from.floatAt(kCellZ);
        const std::int32_t mz = from.intAt(kMZ);
        if (std::isfinite(depth) && depth > 0.0f && mz > 0) {
            setFloat(kCellZ, depth);
            setInt(kMZ, mz);
        }
    }
    takeExtendedHeader(image.sourceMrcExtendedHeader, image.name);
}

MrcHeader::MrcHeader(TImageStack& stack)
{
    std::memset(header, 0, sizeof header);
    auto* first = static_cast<TImage*>(stack.objectAtIndex(0));
    if (!first)
        return;
    setDefaults();
    TArray2D& store = *first->store;
    const int n = stack.imageCount();
    setInt(kNX, store.width);
    setInt(kNY, store.height);
    setInt(kNZ, n);
    setInt(kMode, store.isComplex ? 4 : 2);
    setInt(kMX, store.width);
    setInt(kMY, store.height);
    const bool stem = stack.dataKind == kStemDataKind;
    const int mz = stem && n > 1 ? n - 1 : 1;
    setInt(kMZ, mz);
    setInt(kIspg, 0);
    bool reciprocal = false;
    setFloat(kCellX, mrcCellLength(first->calibratedWidth, first->unitX, first->unitCode, &reciprocal));
    setFloat(kCellY, mrcCellLength(first->calibratedHeight, first->unitY, first->unitCode, &reciprocal));
    if (reciprocal) {
        setFloat(kCellX, 0.0f);
        setFloat(kCellY, 0.0f);
        logReciprocalCalibrationNotWritten(stack.name, first->pixelSizeX, first->unitX);
    }
    // The steps of a STEM series are angles, written as they are. Images a
    // number of pixels apart (a movie's frames, a series of exposures) are
    // no distance apart: cell Z 0, as the files without a spacing have it.
    const float depth = stack.step * float(mz);
    setFloat(kCellZ, stem ? depth : mrcCellLength(depth, stack.unitZ, kUnitPixels, nullptr));
    setPlacement(stack.placement);
    first->standardDeviation = store.standardDeviation();
    std::vector<DataBlock> blocks;
    for (TStackImage* image : stack.images())
        if (image->store && image->store->data && image->store->width == store.width &&
            image->store->height == store.height && image->store->isComplex == store.isComplex)
            blocks.push_back({image->store->data, qint64(image->store->floatCount())});
    setStatistics(blocks, store.isComplex);
    // A STEM series' depth is its angles, by its own rule above.
    keepFieldsOf(stack.sourceMrcHeader, stem ? 2 : 3);
    if (stem)
        setStemLabels();
    takeExtendedHeader(stack.sourceMrcExtendedHeader, stack.name);
}

bool MrcHeader::read(const QString& path)
{
    BoundedReader file;
    if (!file.open(path)) {
        showMessage(QStringLiteral("Unable to open %1: %2").arg(path, file.errorText()));
        return false;
    }
    return read(file);
}

bool MrcHeader::read(const BoundedReader& file)
{
    problem.clear();
    const unsigned char* h = file.at(0, kBytes);
    if (!h) {
        problem = file.size() == 0 ? QStringLiteral("the file is empty")
                                   : QStringLiteral("the file is too short to hold an MRC header");
        return false;
    }
    std::memcpy(header, h, kBytes);
    const unsigned char a = header[kStamp], b = header[kStamp + 1];
    bool little = true;
    if (a == 0x11 && b == 0x11)
        little = false;
    bool swap = little != hostIsLittleEndian();
    const QString asStamped = headerProblem(header, swap, file.size());
    if (!asStamped.isEmpty()) {
        if (!headerProblem(header, !swap, file.size()).isEmpty()) {
            problem = isNoMrcHeader(header) ? QStringLiteral("it is not an MRC file: its header gives no data mode of "
                                                             "the format (%1) and lacks the \"MAP \" stamp at byte %2")
                                                  .arg(wordOf(header, kMode, swap))
                                                  .arg(kMap)
                                            : asStamped;
            return false;
        }
        swap = !swap;
    }
    swapped = swap;
    if (swapped)
        for (int word = 0; word < kLabels / 4; ++word)
            std::reverse(header + 4 * word, header + 4 * word + 4);
    return true;
}

namespace {

template <typename T>
void convertValues(const unsigned char* src, qint64 n, bool swapped, float* dst)
{
    for (qint64 i = 0; i < n; ++i) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, src + i * sizeof(T), sizeof(T));
        if (swapped)
            std::reverse(b, b + sizeof(T));
        T v;
        std::memcpy(&v, b, sizeof(T));
        dst[i] = static_cast<float>(v);
    }
}

} // namespace

void convertMrcValues(const unsigned char* src, qint64 values, int mode, bool swapped, float* dst)
{
    switch (mode) {
    case 0: convertValues<std::int8_t>(src, values, false, dst); break;
    case 1: convertValues<std::int16_t>(src, values, swapped, dst); break;
    case 2:
        if (swapped)
            convertValues<float>(src, values, true, dst);
        else
            std::memcpy(dst, src, static_cast<std::size_t>(values) * sizeof(float));
        break;
    case 3: convertValues<std::int16_t>(src, 2 * values, swapped, dst); break;
    case 4:
        if (swapped)
            convertValues<float>(src, 2 * values, true, dst);
        else
            std::memcpy(dst, src, static_cast<std::size_t>(values) * 2 * sizeof(float));
        break;
    case 6: convertValues<std::uint16_t>(src, values, swapped, dst); break;
    case 12:
        for (qint64 i = 0; i < values; ++i) {
            std::uint16_t bits;
            std::memcpy(&bits, src + 2 * i, 2);
            dst[i] = halfToFloat(swapped ? __builtin_bswap16(bits) : bits);
        }
        break;
    default: std::memset(dst, 0, static_cast<std::size_t>(values) * sizeof(float)); break;
    }
}

float halfToFloat(std::uint16_t bits)
{
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    float v;
    if (exponent == 0)
        v = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (bits & 0x8000) ? -v : v;
}

bool isMrcFileSuffix(const QString& suffix)
{
    return fileKindOfSuffix(suffix) == FileKind::Mrc;
}

QString mrcSuffixFor(const QString& source)
{
    const QString suffix = QFileInfo(source).suffix();
    return isMrcFileSuffix(suffix) ? suffix : QStringLiteral("mrc");
}

QString mrcFileName(const QString& path)
{
    // A tail that is no known suffix ("Na0.8CoO2") stays part of the name.
    const QString suffix = knownFileSuffix(path);
    if (suffix.isEmpty())
        return path + QStringLiteral(".mrc");
    if (isMrcFileSuffix(suffix))
        return path;
    return path.left(path.size() - suffix.size() - 1) + QStringLiteral(".mrc");
}
