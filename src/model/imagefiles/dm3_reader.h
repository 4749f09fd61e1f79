#pragma once

// TDM3Reader: reads a DM3 file (version 3 of the tagged format of
// electron-microscope acquisition software) by walking its tag tree. While
// it walks it collects, for every image-data array, the array's size and
// position, its data type and dimensions, and the calibration (scale,
// origin, units) met before it; afterwards it builds an image, a spectrum
// or an image stack from one usable data object: the largest image (the
// later of two the same size), else the largest spectrum. The thumbnail
// is never built; any other object left out is named in the log.
//
// Structure numbers are big-endian; tag values are little-endian (the only
// data byte order the reader accepts). Pixel values are big-endian in files
// that contain "Mac%%%%" anywhere, little-endian otherwise.
//
// Every read is checked against the end of the file. A tree that ends
// early, nests deeper than the tables reach, holds a struct of too many
// fields or a tag of a type that has no size is abandoned where the fault
// lies: an image whose data, data type and dimensions were all read before
// it is still built (with its calibration, which precedes the data), and
// otherwise the caller can try the byte scan of dm_scan.h. Either way the
// fault is described in `damage`, for the caller's one message.

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bounded_reader.h"

class TImage;
class TImageStack;

// The PixelType of an image's DataType; 0 for the colour types the tag
// reader passes over (8 RGB, 23 the RGBA thumbnail), -1 for unknown types.
int dmPixelType(int dataType);

// What the values of an image's DataType are, for messages: "boolean
// values (data type 14)", "RGBA values (data type 23)".
QString dmDataTypeText(int dataType);

// Bytes of a value of an encoded DM3 type (2 to 10); 0 for any other.
int dmTypeSize(std::uint32_t type);

// The UnitCode of a DM calibration unit text (Latin-1: 0xC5 is the
// angstrom sign, 0xB5 the micro sign); micrometres become nanometres, the
// scale following. The tag reader compares whole texts; the byte scan
// (prefixOnly) only the first characters, so that "\xC5" followed by
// anything is still angstroms there.
int dmUnitCode(const std::string& units, float& scale, bool prefixOnly);

class TDM3Reader
{
public:
    static constexpr int kMaxDepth = 64;
    // Image-data arrays described in full; any beyond are still counted
    // (and named in the log as not examined). The tables grow with the
    // file, so a file of many small arrays costs memory in proportion.
    static constexpr int kMaxObjects = 100000;
    static constexpr int kMaxUnitCharacters = 15;
    static constexpr int kMaxStructFields = 100;

    // Reads and parses the file and builds the result; never throws.
    explicit TDM3Reader(const QString& path);
    ~TDM3Reader();
    TDM3Reader(const TDM3Reader&) = delete;
    TDM3Reader& operator=(const TDM3Reader&) = delete;

    // The image built (for a stack, its first image); the caller takes it
    // and then owns it (with its stack). Null when nothing could be built.
    TImage* result = nullptr;
    TImageStack* stack = nullptr; // the stack of the result, if any
    // The header's version word (3 for the files read; 4 for DM4, which
    // this reader does not read); 0 when the file could not be read.
    std::uint32_t fileVersion = 0;
    // Why no image was built, as a sentence for the user (empty when one
    // was, or when a message was shown already).
    QString problem;
    // The first fault met in the tag tree and where it lies ("Tag type
    // delimiter is not '%%%%' at the tag ...", "The file ends at byte ...
    // inside ..."), empty when none was. It is not shown here: the caller
    // names the file and says what could still be opened.
    QString damage;
    bool reported = false; // a message box was shown
    bool treeRead = false; // the whole tag tree was walked
    // The result was built from the part of the tree read before the damage.
    bool partial = false;
    bool cancelled = false; // the user cancelled the read: nothing else is tried

    // --- the walk (public for tests; each returns false when the tree must
    // be abandoned) ----------------------------------------------------------
    bool readTagGroup();
    bool readTag();
    bool readTagData();
    // An array's element types: the field types (one for a simple element)
    // and whether the element is a struct.
    bool readStructTypes(std::vector<std::uint32_t>& fieldTypes);
    bool readArray(const std::vector<std::uint32_t>& fieldTypes);
    bool readSimpleValue(std::uint32_t type);
    bool readString(qint64 length, std::string& out);

    // --- recording -------------------------------------------------------------
    struct Value {
        std::uint32_t type = 0;
        unsigned char bytes[8] = {};
        qint64 asInteger() const;
        double asDouble() const;
        bool isFloating() const { return type == 6 || type == 7; }
    };
    void storeScalarTag(const Value& value);
    void storeIntegerTag(const std::string& name, qint64 value);
    void storeArrayTag(const std::vector<Value>& fields);
    void storeStringTag(const std::string& text);

    struct DataObject {
        qint64 dataSize = 0;
        qint64 dataOffset = -1;
        std::int16_t dataType = 0;
        qint64 dimensions[3] = {0, 0, 0};
        bool typeRead = false;       // its DataType tag was met
        bool dimensionsRead = false; // its Dimensions group was read to its end
    };
    // The calibration of each dimension (x, y, z): the value at pixel i is
    // (i - origin) x scale, in units.
    struct Calibration {
        float scale[3] = {1.0f, 1.0f, 1.0f};
        float origin[3] = {0.0f, 0.0f, 0.0f};
        std::string units[3]; // Latin-1, at most 15 characters
        bool given[3] = {false, false, false}; // a scale was met
    };

    int count = 0;                         // image-data arrays met
    std::vector<DataObject> objects = std::vector<DataObject>(1); // indexed from 1, up to kMaxObjects
    // Indexed like count: [k] serves object k + 1.
    std::vector<Calibration> calibrations = std::vector<Calibration>(1);

private:
    bool readWord(std::uint32_t& out); // big-endian structure number
    void recordInteger(const std::string& name, const std::string& text, qint64 value, bool integral);
    // Builds the last usable object; with completeOnly, only objects whose
    // data type and whole Dimensions group were read (a tree cut short).
    void buildImages(bool completeOnly);
    // A data object in words ("an image of 512 x 512 pixels", "a plot of
    // 512 points", "an RGB image of 64 x 64 pixels (data type 8), which
    // Quarvex does not read"), and the log line that names the objects of
    // the file besides the one opened (empty when there are none).
    // Several objects alike: "69 images of 8 x 8 pixels".
    QString describeObject(int index, int alike = 1) const;
    // An object's shape alone: "an image of 512 x 512 pixels".
    QString shapeOfObject(int index, int alike = 1) const;
    QString leftOutLine(int chosen, const std::vector<int>& usable, const std::vector<int>& colour) const;
    void noteDamage(const QString& fault, qint64 at);
    // Where a tag ran past the end of the file: the tag, its place in its
    // group and the group.
    void noteEndOfFile(const std::string& name, qint64 tagStart);
    // The group being read, for messages: "ImageList.1.ImageTags", or
    // "the root group".
    QString groupText() const;

    BoundedReader file_;
    QString path_;
    QString fileName_;
    std::string tagPath_;
    std::string currentTagName_;
    int depth_ = -1;
    std::array<int, kMaxDepth + 1> tagCounters_ = {};
    std::array<std::uint32_t, kMaxDepth + 1> tagTotals_ = {}; // the tags each open group claims
    Value value_;
    bool reversePixels_ = false;
};
