#pragma once

// StructureFileRecord: one structure as read from a native (.at), XYZ or CIF
// structure file. A reader fills it; the crystal built from it takes its
// atoms over and keeps the record, so that the native writer can carry the
// microscope and simulation blocks of the file over when the crystal is
// saved again.
//
// Also here: the atom-type numbering and sorts shared by the readers, the
// writers and the crystal constructors, and the small file helpers every
// structure-file reader and writer uses (reading a whole file with a size
// limit, fixing a path's suffix, writing a file with a message on failure).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/file_kind.h"
#include "core/geometry.h"
#include "model/crystal/atom_site.h"
#include "model/crystal/space_group.h"

class TObject;
class TCrystalObject;

// Structure-file formats, as chosen by the file's kind.
enum StructureFileFormat : int {
    kStructureFileNative = 0, // .at
    kStructureFileXyz = 1,    // .xyz
    kStructureFileCif = 2,    // .cif
    kStructureFileEms = 3,    // "ems": the default structure only
};

// One line connector of a native file's annotation block: a connection
// between two unit-cell atoms with its drawing style.
struct LineConnectorEntry {
    int32_t firstAtom = 0;  // unit-cell atom indices
    int32_t secondAtom = 0;
    // Cartesian positions in angstroms as read from a file. The describe
    // hook (vantrel_structure_file.h) gives fractional positions instead,
    // which the writer converts.
    Vector3 firstPosition;
    Vector3 secondPosition;
    int32_t connectorType = 0; // 0 line, 1 tube
    bool firstFlag = false;
    bool secondFlag = false;
    float lineWidth = 0.125f;
    float tubeRadius = 1.125f;
    // Values found on the line (2 to 13); with fewer than 8 the positions and
    // the style were not given.
    int valueCount = 0;
};

inline constexpr int kStructureTitleSize = 256;
inline constexpr int kMicroscopeNameSize = 32;
// Files larger than this are refused by every structure-file reader.
inline constexpr qint64 kMaxStructureFileSize = qint64(256) * 1024 * 1024;
// Fractional coordinates beyond this many cells from the origin are no
// position in a crystal; every structure reader refuses them, so that no
// file the program writes holds one.
inline constexpr double kMaxFractionalCoordinate = 1e6;
// More connector lines than this are ignored.
inline constexpr int kMaxAnnotationConnectors = 100000;

struct StructureFileRecord {
    // The defaults (setDefaults).
    StructureFileRecord();
    // Reads a NUL-terminated Latin-1 file text: format 0 native, 1 XYZ,
    // 3 "ems" (defaults only, the text is not read). Any other format, and
    // an empty text ("the file is empty"; for ems only a text given, not
    // null), give the defaults with ok = 0 and a message.
    StructureFileRecord(const char* text, int format);
    ~StructureFileRecord();
    StructureFileRecord(const StructureFileRecord&) = delete;
    StructureFileRecord& operator=(const StructureFileRecord&) = delete;

    // Every field to its default; atoms = one default atom (copper at the origin).
    void setDefaults();
    // The native structure file (vantrel_structure_file.cpp). Starts from
    // the defaults; on failure shows a message and leaves ok = 0.
    void readVantrelText(const char* text);
    // The XYZ file (xyz_file.cpp); the same conventions.
    void readXyzText(const char* text);

    // Replaces atoms by a new array of count default atoms (old one deleted);
    // false, with the file's refusal for memory (what the atoms need and what
    // can still be given), when they cannot be held.
    bool allocateAtoms(int32_t count);
    // The same without a message: the refusal's reason, empty when done.
    QString tryAllocateAtoms(int32_t count);

    // --- fields -------------------------------------------------------------------------
    bool ok = true;
    char title[kStructureTitleSize] = {};
    int16_t spaceGroupNumber = 1;
    bool hexagonalAxes = false;
    bool useAlternateSetting = false;
    double a = 4.0, b = 4.0, c = 4.0;               // angstroms
    double alpha = 90.0, beta = 90.0, gamma = 90.0; // degrees
    // The standard uncertainty the file gave a, b, c, alpha, beta and gamma,
    // packed by packUncertainty; 0 for none.
    uint16_t cellUncertainty[6] = {};
    float gMax = 2.0f;
    double zoneIndices[4] = {0.0, 0.0, 1.0, 0.0};
    int16_t symmetryOperatorCount = 1;
    int16_t sliceCount = 1;
    int16_t extraCounts[3] = {0, 0, 0};
    int32_t atomCount = 1;
    int16_t atomTypeCount = 1;
    AtomSite* atoms = nullptr; // atomCount records, owned
    // Values 5 to 12 of the microscope line, in the order 5, 6, 7, 8, 11, 12, 9, 10.
    float microscopeValues[8] = {};
    char microscopeName[kMicroscopeNameSize] = {};
    float voltage = 300.0f;            // kV
    float sphericalAberration = 0.6f;  // mm
    float microscopeValue16 = 0.0f;    // mm
    float microscopeValue4 = 0.2f;
    float microscopeValue3 = 20.0f;
    float laueCircleCentre[2] = {0.0f, 0.0f};
    float thickness[3] = {100.0f, 100.0f, 0.0f};
    bool pendellosungFlag = false;
    int16_t pendellosungIndexCount = 0;
    int16_t* pendellosungIndices[3] = {nullptr, nullptr, nullptr}; // owned
    float defocus[3] = {-600.0f, -600.0f, 0.0f};
    float objectiveAperture[2] = {0.0f, 1.5f}; // second value of the line, then the first
    float laueCentreAndOpticAxis[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float microscopeValue13 = 0.0f;
    float microscopeValue14 = 0.01f;
    float microscopeValue17 = 0.01f;
    int16_t microscopeValue18 = 0; // the long microscope line is written when not 0
    float microscopeValues19to23[5] = {0.01f, 0.0f, 90.0f, 180.0f, 270.0f};
    int16_t microscopeValue24 = 0;
    int16_t microscopeValue15 = 0;
    char symmetryOperatorText[kMaxSymmetryOperators][kSymmetryOperatorTextSize] = {};
    int16_t simulationOptions = 1;
    float simulationRange[3] = {0.0f, 0.0f, 0.0f};
    int32_t simulationMode = 1;
    float simulationModeValue = 0.0f;
    float simulationModeValues[3] = {0.0f, 0.0f, 0.0f};
    bool simulationModeFlag = false;
    int16_t simulationFlag = 0;
    float trailingValue = 8.0f; // always 1 .. 16
    Matrix4 simulationMatrix;
    bool simulationMatrixFlag = false;
    float boxLengths[3] = {4.0f, 4.0f, 4.0f};
    // The connector lines of a native file's annotation block, as read
    // (indices not yet checked against a unit cell).
    std::vector<LineConnectorEntry> annotationConnectors;

private:
    void releaseArrays();
};

// --- atom types -------------------------------------------------------------------------

// Numbers the (element, B) types in order of first appearance, writes each
// atom's type number, sorts the atoms by type and returns the type count.
int numberAtomTypes(AtomSite* atoms, int count);
// The same numbering without the sort.
int assignAtomTypes(AtomSite* atoms, int count);
// Shell sort by type number, ascending; equal types are never exchanged with
// each other directly. Polyhedra travel with their atoms.
void sortAtomsByType(AtomSite* atoms, int count);

// --- file helpers -----------------------------------------------------------------------

// Shows a structure-file message through the user-interaction layer.
void showStructureFileMessage(const QString& text);

// The reader's format for a path, by its kind (fileKindOf: the whole suffix,
// and for ".dat" whether the file holds text); -1 for a file of no
// structure kind.
int structureFileFormatOfPath(const QString& path);
// The reader's format of a file kind; -1 for a kind of no structure.
int structureFileFormatOfKind(FileKind kind);

// Reads a whole file into bytes (NUL-terminated by QByteArray). Refuses,
// with a message, files that cannot be opened or exceed maxSize.
bool readWholeFile(const QString& path, QByteArray& bytes, qint64 maxSize = kMaxStructureFileSize);

// Why a structure file's text cannot be read as text: "the file holds a NUL
// byte on line N, ..."; empty when it holds none.
QString nulByteProblem(const QByteArray& text);

// Reads a structure file by format (0 native, 1 XYZ, 3 ems). Never null; the
// caller owns the record and builds a crystal only when ok is set. A file
// that cannot be read, and the CIF format, which is read through the CIF
// library, give a record with ok = 0 after a message.
StructureFileRecord* readStructureFile(const QString& path, int format);

// Gives a path the suffix (without the dot): appended when the file name has
// no known suffix (isKnownFileSuffix: "Na0.8CoO2" keeps its tail), replacing
// a different known one (ignoring case), else unchanged.
void forceFileSuffix(QString& path, const QString& suffix);

// Creates (or truncates) the file and writes the bytes unchanged. On failure
// shows "Unable to save the file %s" and returns false.
bool writeStructureFile(const QString& path, const QByteArray& bytes);
