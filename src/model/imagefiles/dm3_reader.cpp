#include "model/imagefiles/dm3_reader.h"

#include "core/log.h"
#include "core/numeric.h"
#include "core/system_memory.h"
#include "core/task_progress.h"
#include "model/imagefiles/reader_messages.h"
#include "core/wait_cursor.h"
#include "model/image/axis_calibration.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/image/stack_limits.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

namespace {

constexpr std::uint32_t kDataTag = 21;
constexpr std::uint32_t kStructType = 15;
constexpr std::uint32_t kStringType = 18;
constexpr std::uint32_t kArrayType = 20;
constexpr int kMaxSide = 32767;

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// One axis of an image in the program's terms.
struct AxisCalibration {
    int code = kUnitPixels;
    std::string text; // the file's unit text when no code names it
    float scale = 1.0f;
    float offset = 0.0f; // the calibrated value at pixel 0
};

AxisCalibration axisCalibration(const std::string& units, float scale, float origin)
{
    AxisCalibration a;
    // The file gives (i - origin) x scale; the program keeps the value at
    // pixel 0 and the step, so both follow a change of unit.
    const double offset = -double(origin) * double(scale);
    float converted = scale;
    // Any length the file names ("A" and "pm" as well as DM's own angstrom
    // and micrometre signs) becomes angstroms or nanometres, so that every
    // axis of the image can be brought into one unit; so do their
    // reciprocals.
    const bool reciprocal = units.compare(0, 2, "1/") == 0;
    if (const double perUnit = angstromsPerUnit(units.c_str() + (reciprocal ? 2 : 0)); perUnit > 0.0) {
        const bool small = perUnit < 10.0; // pm and A go to A, the rest to nm
        const double factor = small ? perUnit : perUnit / 10.0;
        a.code = reciprocal ? (small ? kUnitReciprocalAngstrom : kUnitReciprocalNanometre)
                            : (small ? kUnitAngstrom : kUnitNanometre);
        // Multiplied or divided by a whole power of ten (100, not 0.01), so
        // that the size is the nearest float to the exact one.
        const bool grows = (factor >= 1.0) != reciprocal;
        const double step = factor >= 1.0 ? factor : 1.0 / factor;
        converted = static_cast<float>(grows ? double(scale) * step : double(scale) / step);
    } else {
        a.code = dmUnitCode(units, converted, false);
        if (a.code == kUnitPixels && units != "pixels")
            a.text = units;
    }
    a.scale = converted;
    a.offset = scale != 0.0f ? float(offset * double(converted) / double(scale)) : float(offset);
    return a;
}

void copyUnitText(char (&dst)[16], const std::string& text)
{
    std::snprintf(dst, sizeof dst, "%s", text.c_str());
}

void copyUnitText(char (&dst)[16], const char* text)
{
    if (text)
        std::snprintf(dst, sizeof dst, "%s", text);
}

} // namespace

int dmPixelType(int type)
{
    switch (type) {
    case 1: return kPixelInt16;
    case 2: return kPixelFloat;
    case 3: return kPixelComplexFloat;
    case 6: return kPixelUInt8;
    case 7: return kPixelInt32;
    case 9: return kPixelInt8;
    case 10: return kPixelUInt16;
    case 11: return kPixelUInt32;
    case 12: return kPixelDouble;
    case 13: return kPixelComplexDouble;
    case 8:
    case 23: return 0;
    default: return -1;
    }
}

QString dmDataTypeText(int type)
{
    const char* what = nullptr;
    switch (type) {
    case 0: what = "no values"; break;
    case 1: what = "16-bit signed integers"; break;
    case 2: what = "32-bit floats"; break;
    case 3: what = "complex values of 32-bit floats"; break;
    case 4: what = "values of an obsolete type"; break;
    case 5: what = "packed complex values"; break;
    case 6: what = "8-bit unsigned integers"; break;
    case 7: what = "32-bit signed integers"; break;
    case 9: what = "8-bit signed integers"; break;
    case 10: what = "16-bit unsigned integers"; break;
    case 11: what = "32-bit unsigned integers"; break;
    case 12: what = "64-bit floats"; break;
    case 13: what = "complex values of 64-bit floats"; break;
    case 14: what = "boolean values"; break;
    case 35: what = "64-bit signed integers"; break;
    case 36: what = "64-bit unsigned integers"; break;
    default:
        if (type == 8 || (type >= 15 && type <= 19))
            what = "RGB values";
        else if (type >= 20 && type <= 26)
            what = "RGBA values";
        else if (type >= 27 && type <= 30)
            what = "points";
        else if (type >= 31 && type <= 34)
            what = "rectangles";
        break;
    }
    if (!what)
        return QStringLiteral("values of an unknown data type (%1)").arg(type);
    return QStringLiteral("%1 (data type %2)").arg(QLatin1String(what)).arg(type);
}

int dmTypeSize(std::uint32_t type)
{
    switch (type) {
    case 2: case 4: return 2;
    case 3: case 5: case 6: return 4;
    case 7: case 11: case 12: return 8; // 11 and 12: 64-bit integers of newer versions
    case 8: case 9: case 10: return 1;
    default: return 0;
    }
}

int dmUnitCode(const std::string& u, float& scale, bool prefixOnly)
{
    const std::string angstrom = "\xC5", micrometre = "\xB5m";
    auto is = [&](const std::string& text) { return prefixOnly ? u.compare(0, text.size(), text) == 0 : u == text; };
    if (prefixOnly) {
        if (u.empty())
            return kUnitPixels;
        if (is(angstrom))
            return kUnitAngstrom;
        if (u == "nm")
            return kUnitNanometre;
    } else {
        if (u == "pixels")
            return kUnitPixels;
        if (is(angstrom))
            return kUnitAngstrom;
        if (is("nm"))
            return kUnitNanometre;
        if (is("eV"))
            return kUnitElectronVolts;
    }
    if (is(micrometre)) {
        scale *= 1000.0f;
        return kUnitNanometre;
    }
    if (is("1/" + angstrom))
        return kUnitReciprocalAngstrom;
    if (u == "1/nm")
        return kUnitReciprocalNanometre;
    if (is("1/" + micrometre)) {
        scale /= 1000.0f;
        return kUnitReciprocalNanometre;
    }
    return kUnitPixels;
}

qint64 TDM3Reader::Value::asInteger() const
{
    auto load = [this](auto v) {
        std::memcpy(&v, bytes, sizeof v);
        return v;
    };
    switch (type) {
    case 2: return load(std::int16_t());
    case 3: return load(std::int32_t());
    case 4: return load(std::uint16_t());
    case 5: return load(std::uint32_t());
    case 6: return saturatingCast<qint64>(double(load(float())));
    case 7: return saturatingCast<qint64>(load(double()));
    case 9: return load(std::int8_t());
    case 8:
    case 10: return load(std::uint8_t());
    case 11: return load(std::int64_t());
    case 12: return saturatingCast<qint64>(double(load(std::uint64_t())));
    default: return 0;
    }
}

double TDM3Reader::Value::asDouble() const
{
    if (type == 6) {
        float v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    if (type == 7) {
        double v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
    return double(asInteger());
}

TDM3Reader::TDM3Reader(const QString& path) : path_(path), fileName_(QFileInfo(path).fileName())
{
    if (!file_.open(path)) {
        showUnableToOpenFile(path_, file_.errorText());
        reported = true;
        return;
    }
    std::uint32_t version = 0, rootLength = 0, order = 0;
    if (!readWord(version) || !readWord(rootLength) || !readWord(order)) {
        problem = file_.size() == 0 ? emptyFileText()
                                    : QStringLiteral("the file is too short to be a DM3 file");
        return;
    }
    fileVersion = version;
    if (version == 4) {
        problem = QStringLiteral("it is a DM4 file, which Quarvex does not read");
        return;
    }
    if (version != 3 || order != 1) {
        problem = QStringLiteral("it is not a DM3 file");
        return;
    }
    // Pixel values are big-endian in files written on such machines.
    const char* bytes = reinterpret_cast<const char*>(file_.data());
    const bool bigEndianPixels = findPattern(bytes, "Mac%%%%", bytes + file_.size()) != nullptr;
    reversePixels_ = bigEndianPixels == hostIsLittleEndian();
    if (!readTagGroup()) {
        if (damage.isEmpty())
            damage = QStringLiteral("Its tag tree runs past the end of the file (%1 bytes)").arg(file_.size());
        // What was read before the damage is kept: an image whose data, data
        // type and dimensions were all met (its calibration comes before them).
        buildImages(true);
        partial = result != nullptr;
        if (!result && problem.isEmpty())
            problem = QStringLiteral("its tag tree cannot be read");
        return;
    }
    treeRead = true;
    buildImages(false);
    if (!result && problem.isEmpty())
        problem = QStringLiteral("it holds no image Quarvex can read");
}

TDM3Reader::~TDM3Reader() = default;

bool TDM3Reader::readWord(std::uint32_t& out)
{
    return file_.readValue(out, hostIsLittleEndian());
}

bool TDM3Reader::readString(qint64 length, std::string& out)
{
    const unsigned char* bytes = file_.take(length);
    if (!bytes)
        return false;
    out.clear();
    for (qint64 i = 0; i < length; ++i)
        if (bytes[i] != 0)
            out.push_back(char(bytes[i]));
    return true;
}

bool TDM3Reader::readTagGroup()
{
    unsigned char sorted = 0, open = 0;
    std::uint32_t tags = 0;
    const qint64 at = file_.position();
    if (!file_.readValue(sorted) || !file_.readValue(open) || !readWord(tags))
        return false;
    if (depth_ + 1 > kMaxDepth) {
        if (damage.isEmpty())
            damage = QStringLiteral("Its tags are nested more than %1 deep (the group at byte %2)")
                         .arg(kMaxDepth)
                         .arg(at);
        return false; // deeper than the tables reach
    }
    ++depth_;
    tagCounters_[depth_] = 0;
    tagTotals_[depth_] = tags;
    const std::string savedPath = tagPath_;
    bool ok = true;
    for (std::uint32_t i = 0; i < tags && ok; ++i)
        ok = readTag();
    --depth_;
    tagPath_ = savedPath;
    return ok;
}

bool TDM3Reader::readTag()
{
    const qint64 start = file_.position();
    unsigned char kind = 0;
    std::uint16_t length = 0;
    const int counter = ++tagCounters_[depth_];
    if (!file_.readValue(kind) || !file_.readValue(length, hostIsLittleEndian())) {
        noteEndOfFile(std::string(), start);
        return false;
    }
    std::string name;
    if (length == 0) {
        name = std::to_string(counter);
    } else if (length >= 256) {
        if (!file_.skip(length)) {
            noteEndOfFile(std::string(), start);
            return false;
        }
        name = "Moving ahead " + std::to_string(length);
    } else if (!readString(length, name)) {
        noteEndOfFile(std::string(), start);
        return false;
    }
    // Unnamed tags are called by their number, which the message gives anyway.
    const std::string shownName = length > 0 && length < 256 ? name : std::string();

    if (kind == kDataTag) {
        currentTagName_ = name;
        std::string delimiter;
        const qint64 at = file_.position();
        if (!readString(4, delimiter) || !file_.skip(4)) {
            noteEndOfFile(shownName, start);
            return false;
        }
        if (delimiter != "%%%%") // reading goes on: the tag may still be whole
            noteDamage(QStringLiteral("Tag type delimiter is not '%%%%'"), at);
        if (!readTagData()) {
            noteEndOfFile(shownName, start);
            return false;
        }
        return true;
    }
    const std::string savedPath = tagPath_;
    tagPath_ += "." + name;
    const bool ok = readTagGroup();
    tagPath_ = savedPath;
    if (!ok) {
        noteEndOfFile(shownName, start);
        return false;
    }
    // The group that closes an image's dimensions: they are all known now.
    if (name == "Dimensions" && count >= 1 && count <= kMaxObjects)
        objects[count].dimensionsRead = true;
    return true;
}

bool TDM3Reader::readSimpleValue(std::uint32_t type)
{
    const int size = dmTypeSize(type);
    const unsigned char* bytes = file_.take(size);
    if (!bytes)
        return false;
    value_.type = type;
    std::memcpy(value_.bytes, bytes, size);
    if (!hostIsLittleEndian()) // tag values are little-endian
        std::reverse(value_.bytes, value_.bytes + size);
    return true;
}

bool TDM3Reader::readStructTypes(std::vector<std::uint32_t>& fieldTypes)
{
    fieldTypes.clear();
    std::uint32_t element = 0;
    if (!readWord(element))
        return false;
    if (element == kArrayType && !readWord(element))
        return false;
    if (element != kStructType) {
        if (dmTypeSize(element) == 0) { // the values cannot be measured, nor the tree read on
            noteDamage(QStringLiteral("Unknown array element type %1").arg(element), file_.position() - 4);
            return false;
        }
        fieldTypes.push_back(element);
        return true;
    }
    std::uint32_t nameLength = 0, fields = 0;
    const qint64 at = file_.position();
    if (!readWord(nameLength) || !readWord(fields))
        return false;
    if (fields > kMaxStructFields) {
        noteDamage(QStringLiteral("Too many fields in the structure (%1)").arg(fields), at);
        return false; // the field types are missing: the tree cannot be read on
    }
    for (std::uint32_t i = 0; i < fields; ++i) {
        std::uint32_t fieldName = 0, type = 0;
        if (!readWord(fieldName) || !readWord(type))
            return false;
        if (dmTypeSize(type) == 0) {
            noteDamage(QStringLiteral("Unknown structure field type %1").arg(type), file_.position() - 4);
            return false;
        }
        fieldTypes.push_back(type);
    }
    return true;
}

bool TDM3Reader::readArray(const std::vector<std::uint32_t>& fieldTypes)
{
    std::uint32_t elements = 0;
    if (!readWord(elements))
        return false;
    qint64 elementBytes = 0;
    for (std::uint32_t type : fieldTypes)
        elementBytes += dmTypeSize(type);
    const qint64 length = qint64(elements) * elementBytes;
    if (!fieldTypes.empty() && fieldTypes.back() == 4 && length < 256 && currentTagName_ != "Data") {
        // Short arrays of 16-bit characters are texts; the pixels of a small
        // unsigned 16-bit image are not.
        std::string text;
        if (!readString(length, text))
            return false;
        storeStringTag(text);
        return true;
    }
    const qint64 at = file_.position();
    storeIntegerTag(currentTagName_ + ".Size", length);
    storeIntegerTag(currentTagName_ + ".Offset", at);
    if (!file_.skip(length)) {
        noteDamage(QStringLiteral("The array's %1 values run past the end of the file (%2 bytes)")
                       .arg(elements)
                       .arg(file_.size()),
                   at);
        return false;
    }
    return true;
}

bool TDM3Reader::readTagData()
{
    std::uint32_t type = 0;
    const qint64 typeAt = file_.position();
    if (!readWord(type))
        return false;
    if (type >= 2 && type <= 10) {
        if (!readSimpleValue(type))
            return false;
        storeScalarTag(value_);
        return true;
    }
    switch (type) {
    case kStringType: {
        std::uint32_t length = 0;
        std::string text;
        if (!readWord(length) || !readString(length & 0xFFFF, text))
            return false;
        storeStringTag(text);
        return true;
    }
    case kStructType: {
        std::uint32_t nameLength = 0, count = 0;
        const qint64 at = file_.position();
        if (!readWord(nameLength) || !readWord(count))
            return false;
        if (count > kMaxStructFields) {
            noteDamage(QStringLiteral("Too many fields in the structure (%1)").arg(count), at);
            return false;
        }
        std::vector<std::uint32_t> types(count);
        for (std::uint32_t& t : types) {
            std::uint32_t fieldName = 0;
            if (!readWord(fieldName) || !readWord(t))
                return false;
            if (dmTypeSize(t) == 0) { // the field's bytes cannot be measured
                noteDamage(QStringLiteral("Unknown structure field type %1").arg(t), file_.position() - 4);
                return false;
            }
        }
        std::vector<Value> fields;
        for (std::uint32_t t : types) {
            if (!readSimpleValue(t))
                return false;
            fields.push_back(value_);
        }
        storeArrayTag(fields);
        return true;
    }
    case kArrayType: {
        std::vector<std::uint32_t> fieldTypes;
        return readStructTypes(fieldTypes) && readArray(fieldTypes);
    }
    case 0: return true; // nothing more to read
    default:
        // A type without a size: where the value ends, and so the next tag
        // begins, is unknown.
        noteDamage(QStringLiteral("Unknown tag type %1").arg(type), typeAt);
        return false;
    }
}

void TDM3Reader::noteDamage(const QString& fault, qint64 at)
{
    // The first fault only: a damaged file must not pile up a sentence per tag.
    if (damage.isEmpty())
        damage = QStringLiteral("%1 at the tag \"%2\" (byte %3)")
                     .arg(fault, QString::fromLatin1(currentTagName_.c_str()), QString::number(at));
}

QString TDM3Reader::groupText() const
{
    if (tagPath_.empty())
        return QStringLiteral("the root group");
    QString path = QString::fromLatin1(tagPath_.c_str() + 1); // the path begins with "."
    constexpr int kShown = 160;
    if (path.size() > kShown)
        path = QStringLiteral("...") + path.right(kShown);
    return QStringLiteral("the group \"%1\"").arg(path);
}

void TDM3Reader::noteEndOfFile(const std::string& name, qint64 tagStart)
{
    // The innermost tag only: the groups around it fail with it.
    if (!damage.isEmpty())
        return;
    const int index = tagCounters_[std::max(depth_, 0)];
    const std::uint32_t total = tagTotals_[std::max(depth_, 0)];
    // One pass of arg(): names from the file are not read as placeholders.
    const QString end = QString::number(file_.size()), number = QString::number(index),
                  at = QString::number(tagStart), tags = QString::number(total);
    if (name.empty())
        damage = QStringLiteral("The file ends at byte %1, inside tag %2 (at byte %3) of the %4 of %5")
                     .arg(end, number, at, tags, groupText());
    else
        damage = QStringLiteral("The file ends at byte %1, inside the tag \"%2\" at byte %3, tag %4 of the %5 of %6")
                     .arg(end, QString::fromLatin1(name.c_str()), at, number, tags, groupText());
}

// --- recording --------------------------------------------------------------------

void TDM3Reader::recordInteger(const std::string& name, const std::string& text, qint64 value, bool simple)
{
    DataObject* object = count >= 1 && count <= kMaxObjects ? &objects[count] : nullptr;
    if (contains(name, "Data.Size")) {
        ++count;
        if (count <= kMaxObjects) {
            objects.emplace_back().dataSize = value;
            calibrations.emplace_back();
        }
    } else if (contains(name, "Data.Offset")) {
        if (object)
            object->dataOffset = value;
    } else if (contains(name, "DataType")) {
        if (object && simple) {
            object->dataType = static_cast<std::int16_t>(value);
            object->typeRead = true;
        }
    } else if (contains(text, "Dimensions.1")) {
        if (object) {
            object->dimensions[0] = value;
            object->dimensions[1] = object->dimensions[2] = 1;
        }
    } else if (contains(text, "Dimensions.2")) {
        if (object)
            object->dimensions[1] = value;
    } else if (contains(text, "Dimensions.3")) {
        if (object)
            object->dimensions[2] = value;
    }
}

void TDM3Reader::storeScalarTag(const Value& value)
{
    const std::string text = tagPath_ + "." + currentTagName_;
    recordInteger(currentTagName_, text, value.asInteger(), true);
    storeArrayTag({value});
}

void TDM3Reader::storeIntegerTag(const std::string& name, qint64 value)
{
    recordInteger(name, tagPath_ + "." + name, value, false);
}

void TDM3Reader::storeArrayTag(const std::vector<Value>& fields)
{
    // Scale and origin: a floating value, or a struct's first field.
    if (fields.empty() || !fields.front().isFloating() || count > kMaxObjects)
        return;
    const std::string text = tagPath_ + "." + currentTagName_;
    Calibration& c = calibrations[count];
    for (int k = 0; k < 3; ++k) {
        const std::string dimension = "Dimension." + std::to_string(k + 1) + ".";
        if (contains(text, (dimension + "Scale").c_str())) {
            c.scale[k] = static_cast<float>(fields.front().asDouble());
            c.given[k] = true;
        }
        if (contains(text, (dimension + "Origin").c_str()))
            c.origin[k] = static_cast<float>(fields.front().asDouble());
    }
}

void TDM3Reader::storeStringTag(const std::string& value)
{
    const std::string text = tagPath_ + "." + currentTagName_;
    if (count > kMaxObjects)
        return;
    for (int k = 0; k < 3; ++k)
        if (contains(text, ("Dimension." + std::to_string(k + 1) + ".Units").c_str()))
            calibrations[count].units[k] = value.substr(0, kMaxUnitCharacters);
}

// --- building ---------------------------------------------------------------------

QString TDM3Reader::shapeOfObject(int index, int alike) const
{
    const DataObject& o = objects[index];
    const QString d1 = QString::number(o.dimensions[0]), d2 = QString::number(o.dimensions[1]),
                  d3 = QString::number(o.dimensions[2]);
    // "an image" or "69 images"
    const auto some = [alike](const char* one, const char* many) -> QString {
        if (alike == 1)
            return QLatin1String(one);
        return QString::number(alike) + QLatin1Char(' ') + QLatin1String(many);
    };
    if (o.dimensions[1] <= 1)
        return QStringLiteral("%1 of %2 points").arg(some("a plot", "plots"), d1);
    if (o.dimensions[2] > 1)
        return QStringLiteral("%1 of %2 images of %3 x %4 pixels").arg(some("a stack", "stacks"), d3, d1, d2);
    return QStringLiteral("%1 of %2 x %3 pixels").arg(some("an image", "images"), d1, d2);
}

QString TDM3Reader::describeObject(int index, int alike) const
{
    const DataObject& o = objects[index];
    if (dmPixelType(o.dataType) <= 0)
        return QStringLiteral("%1 of %2, which Quarvex does not read")
            .arg(shapeOfObject(index, alike), dmDataTypeText(o.dataType));
    return shapeOfObject(index, alike);
}

QString TDM3Reader::leftOutLine(int chosen, const std::vector<int>& usable, const std::vector<int>& colour) const
{
    std::vector<int> others = colour;
    for (int i : usable)
        if (i != chosen)
            others.push_back(i);
    std::sort(others.begin(), others.end());
    // Objects alike are named once with their number, in the order the
    // first of each kind lies in the file; past a few kinds the rest are
    // only counted, so that a file of thousands of signals gives one line.
    constexpr std::size_t kKindsNamed = 8;
    struct Kind {
        int first = 0; // the first object of the kind
        int alike = 0;
    };
    std::vector<Kind> kinds;
    std::map<QString, std::size_t> kindOf;
    for (int i : others) {
        const auto [at, added] = kindOf.emplace(describeObject(i), kinds.size());
        if (added)
            kinds.push_back({i, 0});
        ++kinds[at->second].alike;
    }
    QStringList left;
    int unnamed = 0;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (k < kKindsNamed)
            left << describeObject(kinds[k].first, kinds[k].alike);
        else
            unnamed += kinds[k].alike;
    }
    const int notExamined = std::max(count - kMaxObjects, 0);
    if (unnamed > 0)
        left << QStringLiteral("%1 other %2").arg(unnamed).arg(unnamed == 1 ? "signal" : "signals");
    if (notExamined > 0)
        left << QStringLiteral("%1 more %2 past the first %3, which Quarvex did not examine")
                    .arg(notExamined)
                    .arg(notExamined == 1 ? "signal" : "signals")
                    .arg(kMaxObjects);
    if (left.isEmpty())
        return QString();
    const int total = int(others.size()) + notExamined + 1;
    return QStringLiteral("%1 holds %2 signals: Quarvex opened %3 and left out %4.\n")
        .arg(fileName_, QString::number(total), describeObject(chosen), left.join(QStringLiteral(", ")));
}

void TDM3Reader::buildImages(bool completeOnly)
{
    // One object is the result: the largest image (a stack counting all
    // its images) over any spectrum, the later of two the same size. A
    // file holds a thumbnail before its image, and some files an image
    // and the plots taken from it: what else could have been read is named
    // in the log.
    int chosen = 0, chosenType = 0;
    std::pair<bool, qint64> chosenSize(false, 0); // (an image, its pixels)
    std::vector<int> usable;                    // the objects that could be built
    std::vector<int> colour;                    // RGB images (not the thumbnail)
    std::vector<int> unread;                    // every object of a type not read, the thumbnail too
    const int objectsMet = std::min(count, kMaxObjects);
    for (int i = 1; i <= objectsMet; ++i) {
        const DataObject& o = objects[i];
        const qint64 d1 = o.dimensions[0], d2 = o.dimensions[1], d3 = o.dimensions[2];
        if (d1 < 1 || (completeOnly && !(o.typeRead && o.dimensionsRead)))
            continue;
        const int type = dmPixelType(o.dataType);
        if (type == 0) {
            if (o.dataType != 23)
                colour.push_back(i);
            unread.push_back(i);
            continue;
        }
        if (type < 0 && completeOnly)
            break; // the message about the damage says what opened
        if (type < 0) {
            // A type of no known size: the objects after it are not
            // examined either.
            reported = true;
            QString text = QStringLiteral("its %1 holds %2, which Quarvex does not read")
                               .arg(shapeOfObject(i).section(' ', 1), dmDataTypeText(o.dataType));
            if (const int after = objectsMet - i; after > 0)
                text += QStringLiteral(", nor the %1 after it")
                            .arg(after == 1 ? QStringLiteral("signal") : QStringLiteral("%1 signals").arg(after));
            showRefusedFile(path_, text);
            break; // this object and every later one
        }
        if (d2 <= 1 && d3 > 1)
            continue;
        if (d2 < 1 || d1 > kMaxSide || d2 > kMaxSide || d3 > kMaxSide)
            continue;
        qint64 bytes = 0;
        if (!checkedProduct({d1, d2, std::max<qint64>(d3, 1), pixelTypeBytes(type)}, bytes) ||
            !file_.contains(o.dataOffset, bytes))
            continue; // data that do not lie in the file
        usable.push_back(i);
        const std::pair<bool, qint64> size(d2 > 1, d1 * d2 * std::max<qint64>(d3, 1));
        if (size >= chosenSize) {
            chosen = i;
            chosenType = type;
            chosenSize = size;
        }
    }
    if (chosen == 0) {
        // Only colour images (and the thumbnail): what they are is the
        // reason nothing opens.
        if (!unread.empty() && !reported && !completeOnly) {
            // The thumbnail (the first object, of RGBA values, before the
            // data) is no data: the data are named.
            if (unread.size() > 1 && unread.front() == 1 && objects[1].dataType == 23)
                unread.erase(unread.begin());
            QStringList held;
            for (int i : unread)
                held << QStringLiteral("%1 of %2").arg(shapeOfObject(i), dmDataTypeText(objects[i].dataType));
            const QString last = held.takeLast();
            problem = QStringLiteral("it holds %1, which Quarvex does not read")
                          .arg(held.isEmpty() ? last : held.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
        }
        return;
    }
    const QString leftOut = leftOutLine(chosen, usable, colour);

    const DataObject& o = objects[chosen];
    const Calibration& c = calibrations[chosen - 1];
    // Each axis in the program's units where it has them; other units keep
    // their text. A y axis without a calibration of its own takes x's; the
    // slices of a stack without one stay 1 apart.
    AxisCalibration axes[3];
    for (int k = 0; k < 3; ++k) {
        const int from = c.given[k] || k == 2 ? k : 0;
        axes[k] = axisCalibration(c.units[from], c.scale[from], c.origin[from]);
    }
    const int d1 = int(o.dimensions[0]), d2 = int(o.dimensions[1]), d3 = int(o.dimensions[2]);
    const auto type = PixelType(chosenType);
    const qint64 planeBytes = qint64(d1) * d2 * pixelTypeBytes(type);
    std::vector<unsigned char> reversed;

    auto fill = [&](TImage& image, qint64 offset) {
        const unsigned char* src = file_.at(offset, planeBytes);
        if (reversePixels_) {
            reversed.assign(src, src + planeBytes);
            swapPixelBytes(reversed.data(), d1 * d2, type);
            src = reversed.data();
        }
        image.setPixelData(src, type, false);
        // A y axis in A beside x in nm (or the reverse) is converted to x's
        // unit: one unit serves the whole image.
        const AxisCalibration& y = d2 > 1 ? axes[1] : axes[0];
        image.setAxisCalibration(axes[0].scale, axes[0].code, y.scale, y.code);
        if (axes[0].code == kUnitPixels && !axes[0].text.empty())
            copyUnitText(image.unitX, axes[0].text);
        if (d2 > 1) {
            if (axes[1].code == kUnitPixels && !axes[1].text.empty())
                copyUnitText(image.unitY, axes[1].text);
            else if (axes[1].code == axes[0].code && axes[0].code == kUnitPixels && !axes[0].text.empty())
                copyUnitText(image.unitY, axes[0].text);
        }
    };
    const QByteArray imageInfo =
        imageInfoName(fileName_, d1, d2);
    if (d3 > kMaxStackImages) {
        showUnableToOpenFile(QStringLiteral("The file %1 holds %2 images; Quarvex opens stacks of at most %3.")
                                 .arg(QDir::toNativeSeparators(path_))
                                 .arg(d3)
                                 .arg(kMaxStackImages));
        reported = true;
        return;
    }
    // The images hold floats (pairs when complex).
    const qint64 storeBytes = qint64(d1) * d2 * std::max(d3, 1) * qint64(sizeof(float)) *
                              (isComplexPixelType(type) ? 2 : 1);
    if (const QString problem = memoryProblem(imagePixelsText(d1, d2, d3), storeBytes); !problem.isEmpty()) {
        showRefusedFile(path_, problem);
        reported = true;
        return;
    }

    try {
        WaitCursor wait;
        if (d3 > 1) {
            auto images = std::make_unique<TImageStack>();
            // Named as every image read from a file is, without its suffix:
            // a save then proposes "stack.mrc", not "stack.dm3.mrc".
            const QString title = QFileInfo(path_).completeBaseName();
            images->name = title;
            images->step = axes[2].scale;
            if (axes[2].code == kUnitPixels && !axes[2].text.empty())
                copyUnitText(images->unitZ, axes[2].text);
            else
                copyUnitText(images->unitZ, unitTextX(axes[2].code));
            TaskProgress progress(QStringLiteral("Reading %1").arg(fileName_), d3);
            for (int plane = 0; plane < d3; ++plane) {
                if (!progress.advance(plane)) {
                    cancelled = true; // nothing opens
                    return;
                }
                auto* image = new TStackImage(images.get(), d1, d2, type);
                images->addImage(image);
                fill(*image, o.dataOffset + plane * planeBytes);
                image->fileType = kImageFileRawFloat;
                image->setTitle(title);
                image->setName(imageInfo.constData());
            }
            stack = images.release();
            result = stack->imageAt(0);
            if (!leftOut.isEmpty())
                logString(leftOut);
            return;
        }
        auto image = std::make_unique<TImage>(d1, d2, nullptr, 90.0f, type);
        if (!image->store->data)
            throw std::bad_alloc();
        fill(*image, o.dataOffset);
        if (d2 <= 1) {
            image->xOrigin = axes[0].offset;
            image->setName(("Spectrum: " + fileName_).toUtf8().constData());
        } else {
            image->setName(imageInfo.constData());
            image->fileType = kImageFileRawFloat;
        }
        image->setFilePath(path_);
        result = image.release();
        if (!leftOut.isEmpty())
            logString(leftOut);
    } catch (const std::bad_alloc&) {
        reported = true;
        showRefusedFile(path_, readerMemoryText(imagePixelsText(d1, d2, d3), storeBytes));
    }
}
