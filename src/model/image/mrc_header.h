#pragma once

// The 1024-byte header of an MRC file (images, stacks and volumes), with
// the flag that says whether the file's byte order differs from the host's.
// The one header record of the program: the image, stack and volume writers
// and every MRC reader use it.
//
// Byte order: writers stamp the host's order as the MRC2014 standard has it
// (0x44 0x44 0x00 0x00 for little-endian data, 0x11 0x11 0x00 0x00 for
// big-endian) and put "MAP " at byte 208. Readers take the order the stamp
// gives under the standard (0x44 0x44 or 0x44 0x41 little-endian, 0x11 0x11
// big-endian, anything else little-endian), and when the header read that
// way makes no sense while the other order does, they take the other order:
// files stamped the other way round by older writers read correctly too.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <initializer_list>
#include <vector>

class BoundedReader;
class TImage;
class TImageStack;
struct MapPlacement;
struct MrcHeader;

// The extended header of an MRC file (the NSYMBT bytes between the header
// and the data: symmetry records, or a detector's metadata of each frame),
// kept with what was read so that a file written again with the same
// sections carries it byte for byte, with its length and type.
struct MrcExtendedHeader {
    QByteArray bytes;                      // as in the file
    std::int32_t sections[3] = {0, 0, 0}; // the file's NX, NY, NZ
    char type[4] = {};                     // EXTTYP
    bool fileAxisOrder = true; // the file stored columns, rows, sections as x, y, z (MAPC 1, 2, 3)
    bool otherByteOrder = false; // the file's byte order was not the host's
    bool empty() const { return bytes.isEmpty(); }
    // The extended header of a file whose header was read from it (and so
    // checked: NSYMBT bytes lie in the file); empty when it has none.
    static MrcExtendedHeader of(const MrcHeader& header, const BoundedReader& file);
};

// The three labels that mark a series of STEM images taken as a function of
// scattering angle (data kind 8); the third carries the wavelength.
inline constexpr const char* kMrcStemLabel0 = "Norvale LLC";
inline constexpr const char* kMrcStemLabel1 = "STEM Images as a function of scattering angle";
inline constexpr int kStemDataKind = 8;

struct MrcHeader {
    static constexpr int kBytes = 1024;
    // Byte offsets of the words used here.
    enum Offset : int {
        kNX = 0, kNY = 4, kNZ = 8, kMode = 12,
        kNXStart = 16, kNYStart = 20, kNZStart = 24,
        kMX = 28, kMY = 32, kMZ = 36,
        kCellX = 40, kCellY = 44, kCellZ = 48,
        kAlpha = 52, kBeta = 56, kGamma = 60,
        kMapC = 64, kMapR = 68, kMapS = 72,
        kDMin = 76, kDMax = 80, kDMean = 84,
        kIspg = 88, kNsymbt = 92, kExtra1 = 96, kExtTyp = 104, kNVersion = 108, kExtra2 = 112,
        kOriginX = 196, kOriginY = 200, kOriginZ = 204,
        kMap = 208, kStamp = 212, kRms = 216, kNlabl = 220, kLabels = 224,
    };
    static constexpr int kLabelBytes = 80;

    // Zeros, except cell angles 90, MAPC/MAPR/MAPS 1, 2, 3, ISPG 1, "MAP ",
    // the host's stamp and NVERSION 20140 (the MRC2014 format written).
    MrcHeader();
    // The header for writing one image: its size, MODE 4 (complex) or 2,
    // calibrated size in angstroms, the store's statistics (the mean and
    // standard deviation are also written into the image). An image read
    // from MRC keeps what keepFieldsOf keeps, and its file's depth (cell Z
    // and MZ); any other has cell Z 0, no depth.
    explicit MrcHeader(TImage& image);
    // The header for writing every image of a stack as the sections of one
    // file: the first image's size and kind, NZ the number of images, the
    // STEM labels for data kind 8. Only the zero fill for an empty stack.
    // An image stack (ISPG 0): MZ 1 and cell Z the stack's step in
    // angstroms (0 for a step in pixels: no spacing), or for a
    // STEM series MZ NZ - 1 and cell Z the step times NZ - 1, so that cell
    // Z / MZ is the step either way and the series' own rule reads it back.
    // A stack read from MRC keeps what keepFieldsOf keeps, and the file's
    // extended header (takeExtendedHeader).
    explicit MrcHeader(TImageStack& stack);

    // DMIN, DMAX, DMEAN and RMS of the data written, given as blocks of
    // floats (pairs when complex). Complex data are marked as not
    // determined (DMIN > DMAX, DMEAN below both, RMS negative): no single
    // minimum of complex values would describe them.
    struct DataBlock {
        const float* values;
        qint64 count; // values, not floats
    };
    void setStatistics(const std::vector<DataBlock>& blocks, bool complex);

    // Reads the header of a file. A file that cannot be opened shows
    // "Unable to open %s"; a short file or a header that makes sense in
    // neither byte order gives false, with the reason in `problem` for the
    // caller to show.
    bool read(const QString& path);
    // The same from a file held by a reader (its first 1024 bytes); the
    // reader's size is what the data must fit in.
    bool read(const BoundedReader& file);
    // Why the last read failed, as a sentence for the user; empty after a
    // successful read.
    QString problem;

    std::int32_t intAt(int offset) const;
    float floatAt(int offset) const;
    void setInt(int offset, std::int32_t value);
    void setFloat(int offset, float value);

    std::int32_t nx() const { return intAt(kNX); }
    std::int32_t ny() const { return intAt(kNY); }
    std::int32_t nz() const { return intAt(kNZ); }
    std::int32_t mode() const { return intAt(kMode); }
    std::int32_t nsymbt() const { return intAt(kNsymbt); }
    std::int32_t nlabl() const { return intAt(kNlabl); }
    // The data start at 1024 + NSYMBT.
    qint64 dataOffset() const { return kBytes + static_cast<qint64>(nsymbt()); }
    // Bytes of the data the header describes (NX x NY x NZ values of its
    // mode); meaningful after a successful read, which checked that they fit
    // the file.
    qint64 dataBytes() const { return qint64(nx()) * ny() * nz() * bytesPerValue(mode()); }
    // Label k (0 to 9): its bytes up to the first NUL, at most 80.
    QByteArray label(int k) const;
    void setLabel(int k, const QByteArray& text);

    // The 1024 bytes as they stand (the first 224 in the host's byte order
    // after a read).
    QByteArray bytes() const;
    // Takes from the header of the file the data were read from (bytes(),
    // or empty for none) what the program does not set itself: the labels,
    // the cell angles, the space group and the spare bytes (EXTRA); and, on
    // the first `sampledAxes` of x, y, z, the sampling (MX, MY, MZ) with
    // its cell (keepSamplingOf). The labels that hold text are kept in
    // order without gaps, and NLABL counts them, whatever the file's NLABL
    // said. Sizes, mode, axes, start, origin, statistics and the version of
    // the format written stay as this header has them; the extended header
    // is takeExtendedHeader's (NSYMBT and EXTTYP stay 0 here).
    void keepFieldsOf(const QByteArray& source, int sampledAxes = 3);

    // Takes the extended header of the file the data were read from for the
    // file this header writes when it describes the same sections (the
    // file's NX, NY and NZ, stored in x, y, z order, as this header has
    // them): NSYMBT and EXTTYP are set and `extended` holds the bytes to
    // write after the header. Text symmetry records (EXTTYP blank or CCP4)
    // name operators, not sections, so they are also taken when the file
    // stored the same volume with its axes in another order. Otherwise (a
    // crop, another number of sections, an axis order or a byte order it
    // was written for) nothing is taken and the log says, for the data
    // called `name`, that the extended header was left out. Call it once
    // the sizes are set.
    void takeExtendedHeader(const MrcExtendedHeader& source, const QString& name);
    QByteArray extended; // written after the header; NSYMBT bytes

    // The STEM labels, the wavelength from the image microscope, and NLABL
    // (3, more when labels kept from a file follow).
    void setStemLabels();
    // True when the labels mark a STEM series; then, when the third label
    // gives one, *wavelength (when not null) receives its wavelength.
    bool readStemLabels(float* wavelength) const;

    // Bytes of one value of a mode (a whole pair for the complex modes 3
    // and 4); 0 for modes the program does not read.
    static int bytesPerValue(int mode);

    // Geometry. The file stores columns, rows and sections along the axes
    // MAPC, MAPR and MAPS name (1 x, 2 y, 3 z); the program shows the data
    // in x, y, z order. `read` refuses a mapping that is not a permutation
    // of 1, 2, 3 (all three 0 is taken as 1, 2, 3).
    // The axis (0 x, 1 y, 2 z) of the file's columns, rows and sections.
    void axisOrder(int axes[3]) const;
    // The data's size along x, y and z.
    void sizesXYZ(int sizes[3]) const;
    // Voxel sizes in angstroms along x, y and z: cell length / MX (MY, MZ),
    // the sampling the cell is divided into; the data's size on that axis
    // stands in for an M that is not positive.
    void voxelSizes(float sizes[3]) const;
    // The voxel sizes as voxelSizes gives them, and whether the cell
    // calibrates x and y at all: a cell length of 0 (what writers leave for
    // data without a length calibration) or one that is no positive number
    // gives x and y the size 1 and false, and the data are read in pixels.
    bool calibratedVoxelSizes(float sizes[3]) const;
    // Whether the cell gives a spacing along z (a cell length Z above 0):
    // a file that gives none is read without one, not 1 A apart.
    bool givesZSpacing() const;
    // Where the map lies, along x, y and z: NXSTART, NYSTART and NZSTART
    // (given in the file's column, row and section order) and the origin.
    MapPlacement placement() const;
    // Writes the placement for data stored in x, y, z order (MAPC, MAPR,
    // MAPS 1, 2, 3).
    void setPlacement(const MapPlacement& placement);
    // Converts `sections` z-sections from `firstSection` on into dst, in
    // x, y, z order (pairs for the complex modes). The header was read from
    // `file` and checked against it. False when the values do not lie in
    // the file.
    bool readSections(const BoundedReader& file, int firstSection, int sections, float* dst) const;

    bool swapped = false;
    unsigned char header[kBytes] = {};

private:
    void setDefaults();
    // A map's sampling describes its lattice (a crystallographic map's
    // cell is MX x MY x MZ voxels, whatever part of it the grid covers): on
    // the first `axes` of x, y, z, this header takes the sampling of
    // `from`, with `from`'s cell where the voxel size written (this cell
    // over this sampling) is the one read from it, else the voxel size
    // written times that sampling. An axis that has no cell length in
    // either header keeps what this one has.
    void keepSamplingOf(const MrcHeader& from, int axes);
    // Moves the labels that hold text (more than blanks before the first
    // NUL) to the front in order, clears the rest and sets NLABL to their
    // count.
    void packLabels();
};

// The axes (0 x, 1 y, 2 z) of the columns, rows and sections from MAPC,
// MAPR and MAPS; false, leaving axes undefined, when the three are not a
// permutation of 1, 2, 3. All three 0 (fields left unset) give 0, 1, 2.
bool mrcAxisOrder(std::int32_t mapc, std::int32_t mapr, std::int32_t maps, int axes[3]);

// Converts `values` values of an MRC mode (a value of modes 3 and 4 is a
// (re, im) pair) from file bytes, byte-reversed first when swapped, into
// floats: 0 signed 8-bit, 1 signed 16-bit, 2 float, 3 pairs of signed 16-bit,
// 4 pairs of floats, 6 unsigned 16-bit, 12 16-bit (half) float. Other modes
// give zeros. The caller has checked that the bytes lie in the file.
void convertMrcValues(const unsigned char* src, qint64 values, int mode, bool swapped, float* dst);

// Byte order of this machine, "II" (little-endian); the TIFF and MRC readers
// and writers compare file byte orders with it. Set by the application object.
extern std::int32_t gHostByteOrder;

// The host's byte order (the program's code 0x4949 or 0x4D4D, or the
// compiler's knowledge before the application has set it).
bool hostIsLittleEndian();

// A 16-bit IEEE half float's value (subnormals, infinities and NaN kept).
float halfToFloat(std::uint16_t bits);

// The cell length of an image axis in an MRC file: the axis's length in
// angstroms (lengthInAngstroms). MRC cells are lengths only, so an axis in
// reciprocal space (a reciprocal unit code, or a unit text "1/...") or in
// energy (a spectrum's eV) gets 0,
// the cell of no calibration, and *reciprocal is set: the file must not
// read back as a real-space calibration. An axis in pixels (or in any unit
// that is no length) gets 0 too, without the flag: nothing is lost, and
// the file reads back in pixels, not as 1 A per pixel.
float mrcCellLength(float length, const char* unitText, int unitCode, bool* reciprocal);
// True when an MRC file keeps the axis's calibration: mrcCellLength gives
// a length for it (a unit of length, not pixels, reciprocal or energy).
bool mrcCellIsLength(const char* unitText, int unitCode);
// Logs that the MRC file written for `name` holds no calibration in place
// of its reciprocal one of `pixelSize` `unit` per pixel.
void logReciprocalCalibrationNotWritten(const QString& name, float pixelSize, const char* unit);

// Whether a suffix (case ignored) is one of MRC files, opened as MRC and
// written as MRC: .mrc, .mrcs (particle stacks), .map (EMDB maps).
bool isMrcFileSuffix(const QString& suffix);
// Those suffixes as a file dialog's filter patterns.
inline constexpr const char* kMrcFilePatterns = "*.mrc *.mrcs *.map";
// The suffix (without the dot) proposed for an MRC file written from the
// file at `source`: the source's own when it is an MRC suffix (a map saved
// again is proposed as a map), else "mrc".
QString mrcSuffixFor(const QString& source);

// A file name for an MRC file: the last path component gets ".mrc" in place
// of a known suffix that is not an MRC suffix (isMrcFileSuffix), or appended
// when it has no known one (isKnownFileSuffix).
QString mrcFileName(const QString& path);
