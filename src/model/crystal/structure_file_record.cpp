/*
 * Fills, checks and frees the in-memory record of a structure file and holds helpers for reading
 * and writing such files. For a text format, readStructureFile loads the bytes, turns down a NUL
 * byte, names the file through a StructureFileSource and lets the constructor pass the text to the
 * reader of that format. A failed load is shown to the user and still yields a record, with ok
 * false, so callers test ok and not the pointer. Refusal texts take their path from a file-level
 * variable that StructureFileSource sets and restores. Atom types are numbered before any sorting,
 * because the sort key is the typeIndex that numbering writes.
 */
#include "model/crystal/structure_file_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/file_kind.h"
#include "core/system_memory.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_source.h"

StructureFileRecord::StructureFileRecord()
{
    setDefaults();
}

// Null text is refused for the native and xyz formats but accepted for ems, since
// readStructureFile passes null there and the record simply keeps its defaults. The CIF format has
// no case in the switch, so it ends in the default branch with ok false.
StructureFileRecord::StructureFileRecord(const char* text, int format)
{
    // An empty file holds no line to fault: it is told as what it is. (An
    // ems file's text is not read, but an empty one holds nothing to open.)
    const bool read = format == kStructureFileNative || format == kStructureFileXyz;
    if ((read && (!text || *text == '\0')) || (format == kStructureFileEms && text && *text == '\0')) {
        setDefaults();
        // Has to follow setDefaults, which sets ok to true.
        ok = false;
        showStructureFileRefusal(QStringLiteral("the file is empty"));
        return;
    }
    switch (format) {
    case kStructureFileNative:
        readVantrelText(text);
        break;
    case kStructureFileXyz:
        readXyzText(text);
        break;
    case kStructureFileEms:
        setDefaults();
        break;
    default:
        setDefaults();
        ok = false;
        showStructureFileMessage(QStringLiteral("Unknown structure file format %1").arg(format));
        break;
    }
}

namespace {

QString gStructureFileSource; // the file being read; empty for a text of no file

} // namespace

// Keeps the path that was current before, so that sources can be nested: when an inner one ends,
// messages name the outer file again. This works as long as the objects are destroyed in the
// reverse order of their creation, as locals are.
StructureFileSource::StructureFileSource(const QString& path) : previous_(gStructureFileSource)
{
    gStructureFileSource = path;
}

StructureFileSource::~StructureFileSource()
{
    gStructureFileSource = previous_;
}

void showStructureFileRefusal(const QString& message)
{
    showStructureFileMessage(gStructureFileSource.isEmpty()
                                 ? message
                                 : QDir::toNativeSeparators(gStructureFileSource) + QStringLiteral(": ") + message);
}

QString atomLineRefusal(long atom, const char* line, const QString& fault)
{
    // The line and the fault go in through one two-argument arg call, which substitutes both in a
    // single pass. A "%2" that happens to stand in the file's line is therefore shown as written
    // and not replaced by the fault.
    return QString::asprintf("Error reading atom coordinates for atom # %ld", atom) +
           QStringLiteral(": the line \"%1\" %2").arg(QString::fromLatin1(line), fault);
}

// Splits at runs of spaces and tabs, so "Fe  0.5<tab>1" gives three values. Other characters, line
// ends included, stay part of a value, so the caller passes a single line without its line end.
std::vector<std::string> structureLineValues(const char* line)
{
    std::vector<std::string> values;
    for (const char* s = line; *s;) {
        while (*s == ' ' || *s == '\t')
            ++s;
        const char* start = s;
        while (*s && *s != ' ' && *s != '\t')
            ++s;
        // False after trailing blanks, where the scan reaches the NUL with nothing collected;
        // without the test the line would gain an empty last value.
        if (s > start)
            values.emplace_back(start, size_t(s - start));
    }
    return values;
}

// Returns the first fault found, or a null string for a good line. The first required columns must
// be present; later ones may be missing but are checked when they are there, and values beyond the
// last column are ignored. When required is above zero, columns must not be empty, because the
// message takes its last name from that list.
QString atomLineValueFault(const char* line, const std::vector<AtomLineColumn>& columns, int required)
{
    const std::vector<std::string> values = structureLineValues(line);
    if (int(values.size()) < required) {
        QStringList names;
        for (int k = 0; k < required && k < int(columns.size()); ++k)
            names << QString::fromLatin1(columns[size_t(k)].name);
        const QString last = names.takeLast();
        return QStringLiteral("has %1 values, fewer than the %2 values %3 and %4")
            .arg(values.size())
            .arg(required)
            .arg(names.join(QStringLiteral(", ")), last);
    }
    for (size_t k = 0; k < values.size() && k < columns.size(); ++k) {
        const AtomLineColumn& column = columns[k];
        const char* text = values[k].c_str();
        char* end = nullptr;
        QString fault;
        if (column.kind == AtomLineColumn::Whole) {
            // strtol sets errno on overflow but never clears it, so an older ERANGE would
            // otherwise fault a good number. The explicit 32-bit limits matter where long has 64
            // bits: 3000000000 parses there without ERANGE and is still refused.
            errno = 0;
            const long value = std::strtol(text, &end, 10);
            // No test for "nothing converted" is needed: values are never empty, so for "abc" end
            // stays on the 'a' and is not the NUL. "12.5" stops at the point and is refused the
            // same way.
            if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
                fault = QStringLiteral("not a whole number");
        } else if (column.kind == AtomLineColumn::Number) {
            const double value = std::strtod(text, &end);
            if (end == text || *end != '\0')
                fault = QStringLiteral("not a number");
            else if (!std::isfinite(value))
                fault = QStringLiteral("not a finite number");
        }
        if (fault.isEmpty())
            continue;
        // A long or binary value is quoted in part, control characters as '?'.
        constexpr int kQuoted = 20;
        QString quoted = QString::fromLatin1(text, qsizetype(std::min<size_t>(values[k].size(), kQuoted)));
        for (QChar& c : quoted)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char('?');
        if (values[k].size() > size_t(kQuoted))
            quoted += QStringLiteral("...");
        return QStringLiteral("has the %1 value \"%2\", which is %3").arg(QString::fromLatin1(column.name), quoted, fault);
    }
    return QString();
}

StructureFileRecord::~StructureFileRecord()
{
    releaseArrays();
}

// Sets each pointer to null after freeing it, so that setDefaults and the destructor can both call
// this on one record. On entry a pointer must be null or own an array made with new[]; this holds
// for the first call from a constructor too.
void StructureFileRecord::releaseArrays()
{
    delete[] atoms;
    atoms = nullptr;
    for (int16_t*& indices : pendellosungIndices) {
        delete[] indices;
        indices = nullptr;
    }
}

// Frees the arrays before anything else, so it can also reset a record already in use; pointers
// into the old atoms are invalid afterwards. Counts and contents are set to agree: one atom in an
// array of one, one operator with the text "x,y,z", and no index arrays with an index count of 0.
void StructureFileRecord::setDefaults()
{
    releaseArrays();
    ok = true;
    std::memset(title, 0, sizeof title);
    std::strcpy(title, "Vantrel Structure File");
    spaceGroupNumber = 1;
    hexagonalAxes = false;
    useAlternateSetting = false;
    a = b = c = 4.0;
    alpha = beta = gamma = 90.0;
    std::fill_n(cellUncertainty, 6, uint16_t(0));
    gMax = 2.0f;
    zoneIndices[0] = 0.0;
    zoneIndices[1] = 0.0;
    zoneIndices[2] = 1.0;
    zoneIndices[3] = 0.0;
    symmetryOperatorCount = 1;
    sliceCount = 1;
    extraCounts[0] = extraCounts[1] = extraCounts[2] = 0;
    atomCount = 1;
    atomTypeCount = 1;
    atoms = new AtomSite[1];
    for (float& v : microscopeValues)
        v = 0.0f;
    std::memset(microscopeName, 0, sizeof microscopeName);
    std::strcpy(microscopeName, "CM300");
    voltage = 300.0f;
    sphericalAberration = 0.6f;
    microscopeValue16 = 0.0f;
    microscopeValue4 = 0.2f;
    microscopeValue3 = 20.0f;
    laueCircleCentre[0] = laueCircleCentre[1] = 0.0f;
    thickness[0] = 100.0f;
    thickness[1] = 100.0f;
    thickness[2] = 0.0f;
    pendellosungFlag = false;
    pendellosungIndexCount = 0;
    defocus[0] = -600.0f;
    defocus[1] = -600.0f;
    defocus[2] = 0.0f;
    objectiveAperture[0] = 0.0f;
    objectiveAperture[1] = 1.5f;
    for (float& v : laueCentreAndOpticAxis)
        v = 0.0f;
    microscopeValue13 = 0.0f;
    microscopeValue14 = 0.01f;
    microscopeValue17 = 0.01f;
    microscopeValue18 = 0;
    const float values19to23[5] = {0.01f, 0.0f, 90.0f, 180.0f, 270.0f};
    std::memcpy(microscopeValues19to23, values19to23, sizeof values19to23);
    microscopeValue24 = 0;
    microscopeValue15 = 0;
    std::memset(symmetryOperatorText, 0, sizeof symmetryOperatorText);
    std::strcpy(symmetryOperatorText[0], "x,y,z");
    simulationOptions = 1;
    simulationRange[0] = simulationRange[1] = simulationRange[2] = 0.0f;
    simulationMode = 1;
    simulationModeValue = 0.0f;
    simulationModeValues[0] = simulationModeValues[1] = simulationModeValues[2] = 0.0f;
    simulationModeFlag = false;
    simulationFlag = 0;
    trailingValue = 8.0f;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            simulationMatrix[r][col] = (r < 3 && col < 3) ? 0.5 : (r == 3 && col == 3 ? 1.0 : 0.0);
    simulationMatrixFlag = false;
    boxLengths[0] = boxLengths[1] = boxLengths[2] = 4.0f;
    annotationConnectors.clear();
}

bool StructureFileRecord::allocateAtoms(int32_t count)
{
    const QString problem = tryAllocateAtoms(count);
    if (!problem.isEmpty())
        showStructureFileRefusal(problem);
    return problem.isEmpty();
}

// Returns an empty string on success and the reason otherwise, without showing it; allocateAtoms
// is the variant that shows it. The old atoms are not carried over. On failure the record keeps
// its previous array and atomCount.
QString StructureFileRecord::tryAllocateAtoms(int32_t count)
{
    // Must come before the cast to size_t below, which would turn -1 into the largest possible
    // size.
    if (count < 0)
        return QStringLiteral("it gives a negative number of atoms (%1)").arg(count);
    // The crystal built from the record checks its own, larger need against
    // what can still be given; the record's atoms are only allocated.
    AtomSite* fresh = nullptr;
    try {
        fresh = new AtomSite[static_cast<size_t>(count)];
    } catch (const std::bad_alloc&) {
        const QString what = QStringLiteral("its %1 atoms").arg(count);
        // Both factors are widened first, so the byte count is not limited to 32 bits for large
        // atom counts.
        return notEnoughMemoryText(OutOfMemory(what, qint64(count) * qint64(sizeof(AtomSite))), what);
    }
    // The old array goes only once the new one exists, so a failed allocation leaves the record
    // usable.
    delete[] atoms;
    atoms = fresh;
    atomCount = count;
    return QString();
}

// --- atom types ---------------------------------------------------------------------------

namespace {

// Type numbering by (element, B) in order of first appearance.
int numberTypes(AtomSite* atoms, int count)
{
    if (count <= 0 || !atoms)
        return 0;
    // Symbols are kept and compared as addresses, not letter by letter: two atoms share a type
    // only when their symbol pointers are equal and their B values are exactly equal.
    std::vector<const char*> symbols{atoms[0].symbol};
    std::vector<double> bValues{atoms[0].B};
    atoms[0].typeIndex = 1;
    for (int i = 1; i < count; ++i) {
        AtomSite& atom = atoms[i];
        size_t t = 0;
        // Linear search over the types found so far. Atoms (Fe, 0.5), (O, 0.5), (Fe, 0.5), (Fe,
        // 0.6) get the types 1, 2, 1, 3 and the function returns 3, provided both Fe symbols are
        // the same pointer.
        while (t < symbols.size() && !(symbols[t] == atom.symbol && bValues[t] == atom.B))
            ++t;
        if (t == symbols.size()) {
            symbols.push_back(atom.symbol);
            bValues.push_back(atom.B);
        }
        atom.typeIndex = static_cast<int32_t>(t + 1);
    }
    return static_cast<int>(symbols.size());
}

} // namespace

// Shell sort in place, ascending by typeIndex, which must already be assigned. It is not stable:
// types 2, 2, 1, 3 start with a gap of 2, which swaps the first and third atoms and so puts the
// first 2 behind the second.
void sortAtomsByType(AtomSite* atoms, int count)
{
    if (!atoms)
        return;
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = 0; i < count - gap; ++i)
            for (int j = i; j >= 0 && atoms[j].typeIndex > atoms[j + gap].typeIndex; j -= gap) {
                // Both shape pointers are saved and written back after the swap, so that each
                // shape ends up with its own atom whether or not copying an AtomSite carries the
                // field.
                TCoordinationShape* shapeJ = atoms[j].shape;
                TCoordinationShape* shapeG = atoms[j + gap].shape;
                const AtomSite held = atoms[j];
                atoms[j] = atoms[j + gap];
                atoms[j + gap] = held;
                atoms[j].shape = shapeG;
                atoms[j + gap].shape = shapeJ;
            }
}

// Numbers the types and leaves the atoms in their order, for callers that hold atom indices;
// numberAtomTypes also reorders the array.
int assignAtomTypes(AtomSite* atoms, int count)
{
    return numberTypes(atoms, count);
}

int numberAtomTypes(AtomSite* atoms, int count)
{
    const int types = numberTypes(atoms, count);
    sortAtomsByType(atoms, count);
    return types;
}

// --- file helpers -------------------------------------------------------------------------

void showStructureFileMessage(const QString& text)
{
    userInteraction().showMessage(text, QString(), UserInteraction::kApplicationIcon);
}

int structureFileFormatOfPath(const QString& path)
{
    return structureFileFormatOfKind(fileKindOf(path));
}

// Gives -1 for any other kind of file. The record constructor has no case for that value and
// refuses it as an unknown format.
int structureFileFormatOfKind(FileKind kind)
{
    switch (kind) {
    case FileKind::NativeStructure: return kStructureFileNative;
    case FileKind::XyzStructure: return kStructureFileXyz;
    case FileKind::CifStructure: return kStructureFileCif;
    case FileKind::EmsStructure: return kStructureFileEms;
    default: return -1;
    }
}

// On failure the reason has already been shown and bytes is empty, so a partly read file never
// reaches the caller. An empty file counts as success here; the record constructor is what refuses
// it.
bool readWholeFile(const QString& path, QByteArray& bytes, qint64 maxSize)
{
    bytes.clear();
    QFile file(path);
    if (const QString problem = openUserFile(file, maxSize); !problem.isEmpty()) {
        showStructureFileMessage(problem);
        return false;
    }
    const auto tooLarge = [&] {
        showStructureFileMessage(QStringLiteral("The file %1 is too large to be a structure file").arg(path));
        bytes.clear();
        return false;
    };
    // A sequential device such as a pipe has no meaningful size, so its size is judged after
    // reading.
    if (!file.isSequential() && file.size() > maxSize)
        return tooLarge();
    // Read at most one byte more than allowed, so that a file that grew (or
    // a device without a size) is still refused rather than read whole.
    bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize)
        return tooLarge();
    // QFile::read reports an error only as fewer or no bytes, so the error state is what tells a
    // failed read from a short or empty file.
    if (file.error() != QFileDevice::NoError) {
        showStructureFileMessage(QStringLiteral("Unable to read the file %1").arg(path));
        bytes.clear();
        return false;
    }
    return true;
}

QString nulByteProblem(const QByteArray& text)
{
    const qsizetype nul = text.indexOf('\0');
    if (nul < 0)
        return QString();
    return QStringLiteral("the file holds a NUL byte on line %1, which no text structure file does")
        .arg(text.left(nul).count('\n') + 1);
}

// Returns a new record that the caller owns, on failure as well. An ems file is not opened here:
// its record holds the defaults with ok true. CIF is turned down with a message.
StructureFileRecord* readStructureFile(const QString& path, int format)
{
    if (format == kStructureFileEms)
        return new StructureFileRecord(nullptr, kStructureFileEms);
    if (format == kStructureFileCif) {
        auto* record = new StructureFileRecord;
        record->ok = false;
        showStructureFileMessage(
            QStringLiteral("The file %1 is a CIF file, which is read through the CIF library").arg(path));
        return record;
    }
    QByteArray bytes;
    if (!readWholeFile(path, bytes)) {
        auto* record = new StructureFileRecord;
        record->ok = false;
        return record;
    }
    if (const QString problem = nulByteProblem(bytes); !problem.isEmpty()) {
        showStructureFileMessage(QDir::toNativeSeparators(path) + ": " + problem);
        auto* record = new StructureFileRecord;
        record->ok = false;
        return record;
    }
    // Has to be alive while the constructor below runs, so that refusals shown from there begin
    // with this path.
    StructureFileSource source(path);
    return new StructureFileRecord(bytes.constData(), format);
}

// Expects suffix without a dot. A known suffix is cut off and replaced with its dot left in place;
// where none is recognised, a dot and the suffix are appended to the whole name. One that differs
// only in case, such as "XYZ" for "xyz", stays as the user typed it.
void forceFileSuffix(QString& path, const QString& suffix)
{
    const QString present = knownFileSuffix(path);
    if (present.isEmpty()) {
        path += QLatin1Char('.') + suffix;
        return;
    }
    if (present.compare(suffix, Qt::CaseInsensitive) != 0)
        path = path.left(path.size() - present.size()) + suffix;
}

bool writeStructureFile(const QString& path, const QByteArray& bytes)
{
    QString reason;
    if (writeUserFile(path, bytes, &reason))
        return true;
    showStructureFileMessage(unableToSaveMessage(path, reason));
    return false;
}
