#include "model/crystal/vantrel_structure_file.h"

#include "model/annotations/line_connect.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>
#include <cstring>
#include <strings.h>
#include <memory>
#include <new>

#include "core/numeric.h"
#include "core/system_memory.h"
#include "core/object.h"
#include "core/object_list.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/element_table.h"
#include "model/crystal/microscope.h"
#include "model/crystal/structure_file_source.h"
#include "model/crystal/structure_file_text.h"

namespace {

constexpr int kLineSize = kStructureLineSize;
constexpr int kRangeLineSize = 80;

// Copies at most size - 1 characters and clears the rest of the field.
void copyBounded(char* field, size_t size, const char* text)
{
    const size_t length = strnlen(text, size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, text, length);
}

bool allFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Atom lines may carry, after their eleven values, what a structure file
// gave the atom beyond them, each as key=value: the site's own label and
// row ("site=C8S", "row=7"), the standard uncertainties of the position
// ("su=0.0006,0.0006,-"), of the occupancy ("occ_su=0.02") and of the
// displacement ("dw_su=0.0004", in the units "dw=U" or "dw=B" names), and
// a displacement that is the program's default rather than given
// ("dw=none"). An uncertainty keeps its digits and decimal place
// ("0.0010", "0.0000"); '-' is none. The cell line may carry "su=" with the
// six uncertainties of its values. Keys are read in any case ("SITE=");
// a key given twice on a line is refused. Files without them read as before.
constexpr int kAtomLineSize = 1024;
// Site labels longer than this are not written (the line would grow past
// what its reader takes); the atom keeps its element and suffix.
constexpr size_t kLongestWrittenSiteLabel = 200;

// A site label as one word of an atom line: a blank, a control character
// and '%' as %XX ("Mo (1)" is "Mo%20(1)"), every other byte as it is.
std::string siteLabelText(const std::string& label)
{
    std::string text;
    for (const char ch : label) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte <= ' ' || byte == 0x7f || ch == '%') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            text += code;
        } else {
            text += ch;
        }
    }
    return text;
}

// The label of such a word; nothing for a '%' not followed by two
// hexadecimal digits or a code of NUL.
std::optional<std::string> siteLabelOfText(const std::string& text)
{
    std::string label;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            label += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        const char byte = char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        if (byte == '\0')
            return std::nullopt;
        label += byte;
        i += 2;
    }
    return label;
}

// The packed uncertainties of a comma-separated list of count decimal
// texts ('-' for none); false when the list holds another number of items
// or an item that is no uncertainty.
bool readUncertaintyList(const std::string& text, int count, uint16_t* out)
{
    int n = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(',', start);
        const std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (n >= count)
            return false;
        if (item == "-") {
            out[n++] = 0;
        } else if (const std::optional<uint16_t> packed = uncertaintyOfDecimalText(item)) {
            out[n++] = *packed;
        } else {
            return false;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return n == count;
}

std::string uncertaintyListText(const uint16_t* packed, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        const std::string item = uncertaintyDecimalText(packed[k]);
        text += (k ? "," : "") + (item.empty() ? std::string("-") : item);
    }
    return text;
}

// What the keys after an atom line's eleven values give.
struct AtomLineExtras {
    std::string site;
    int row = -1;
    uint16_t coordinates[3] = {};
    uint16_t occupancy = 0;
    uint16_t displacement = 0;
    enum Form { Unsaid, U, B, None } form = Unsaid;
};

// Reads the key=value items after the eleven values of an atom line; the
// fault (in atomLineRefusal's words) of a known key whose value is damaged
// or given twice, else empty. Other words are passed over, as they always
// were.
QString readAtomLineExtras(const char* line, AtomLineExtras& extras)
{
    constexpr size_t kOwnValues = 11;
    const std::vector<std::string> values = structureLineValues(line);
    bool seen[6] = {};
    static const char* const keys[6] = {"site", "row", "su", "occ_su", "dw", "dw_su"};
    bool displacementUncertainty = false;
    for (size_t v = kOwnValues; v < values.size(); ++v) {
        const std::string& item = values[v];
        const size_t equals = item.find('=');
        if (equals == std::string::npos)
            continue;
        // Keys are read whatever their case ("SITE=H10" names the site as
        // "site=H10" does): a key passed over would lose what it gives.
        const std::string key = item.substr(0, equals), value = item.substr(equals + 1);
        int k = 0;
        while (k < 6 && strcasecmp(key.c_str(), keys[k]) != 0)
            ++k;
        if (k == 6)
            continue;
        const auto fault = [&](const char* what) {
            QString quoted = excerpt(item);
            return QStringLiteral("has \"%1\", %2").arg(quoted, QString::fromLatin1(what));
        };
        if (seen[k])
            return fault("a value given twice on the line");
        seen[k] = true;
        switch (k) {
        case 0: {
            const std::optional<std::string> label = siteLabelOfText(value);
            if (value.empty() || !label)
                return fault("which names no site label (a blank or '%' in it written %XX)");
            extras.site = *label;
            break;
        }
        case 1: {
            char* end = nullptr;
            errno = 0;
            const long row = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno == ERANGE || row < 0 || row > INT32_MAX - 1)
                return fault("which is no row of a file (a whole number from 0)");
            extras.row = int(row);
            break;
        }
        case 2:
            if (!readUncertaintyList(value, 3, extras.coordinates))
                return fault("which are not the uncertainties of x, y and z (three decimal numbers or '-')");
            break;
        case 3:
            if (!readUncertaintyList(value, 1, &extras.occupancy))
                return fault("which is no uncertainty of the occupancy (a decimal number or '-')");
            break;
        case 4:
            if (value == "U")
                extras.form = AtomLineExtras::U;
            else if (value == "B")
                extras.form = AtomLineExtras::B;
            else if (value == "none")
                extras.form = AtomLineExtras::None;
            else
                return fault("which is none of U, B and none");
            break;
        case 5:
            if (!readUncertaintyList(value, 1, &extras.displacement))
                return fault("which is no uncertainty of the displacement (a decimal number or '-')");
            displacementUncertainty = true;
            break;
        }
    }
    if (displacementUncertainty && extras.displacement != 0 && extras.form != AtomLineExtras::U
        && extras.form != AtomLineExtras::B)
        return QStringLiteral("gives dw_su without saying whether it is one of U or of B (dw=U or dw=B)");
    return QString();
}

// A thickness or defocus line: "v1,v2,v3" or a single value v giving (v, v, 0).
void readTriple(const char* line, float triple[3])
{
    if (std::strchr(line, ',')) {
        std::sscanf(line, "%f,%f,%f", &triple[0], &triple[1], &triple[2]);
        return;
    }
    float v = triple[0];
    std::sscanf(line, "%f", &v);
    triple[0] = v;
    triple[1] = v;
    triple[2] = 0.0f;
}

} // namespace

// --- reading ------------------------------------------------------------------------------

void StructureFileRecord::readVantrelText(const char* text)
{
    setDefaults();
    ok = true;
    StructureLineSource lines(text);
    char line[kLineSize];
    const auto fail = [this](const QString& message) {
        showStructureFileRefusal(message);
        ok = false;
    };
    // The sentence, then the line that holds no such values, quoted.
    const auto failAtLine = [&](const QString& sentence, const char* holdsNot) {
        fail(QStringLiteral("%1\nline %2, \"%3\", %4")
                 .arg(sentence)
                 .arg(lines.lineNumber())
                 .arg(excerpt(line), QString::fromLatin1(holdsNot)));
    };

    // 1: title.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the title line"));
    copyBounded(title, sizeof title, line);

    // 2: space group, optionally followed by "-h" (hexagonal axes) or "-2"
    // (second setting); only the first '-' counts.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the space group number"));
    if (char* dash = std::strchr(line, '-')) {
        if (dash[1] == 'h')
            hexagonalAxes = true;
        else if (dash[1] == '2')
            useAlternateSetting = true;
        *dash = '\0';
    }
    // A line of words is no group line: read as 0, and so as P 1, it would
    // build another structure without a word.
    {
        const char* first = line + std::strspn(line, " \t");
        if (*first != '\0' && !std::isdigit(static_cast<unsigned char>(*first)) && *first != '+' && *first != '-')
            return failAtLine(QStringLiteral("Error reading the space group number"),
                              "does not begin with a space group number");
    }
    int16_t group = static_cast<int16_t>(std::strtol(line, nullptr, 10));
    if (group == 0)
        group = 1;
    if (group < 1 || group > kSpaceGroupCount)
        return fail(QStringLiteral("Error interpreting the spacegroup number"));
    spaceGroupNumber = group;

    // 3: cell.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading a,b,c,alpha,beta,gamma"));
    // All six are needed: a short line would leave the rest at their defaults.
    if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf", &a, &b, &c, &alpha, &beta, &gamma) != 6)
        return failAtLine(QStringLiteral("Error reading a,b,c,alpha,beta,gamma"), "does not hold six numbers");
    if (const QString problem = cellProblem(a, b, c, alpha, beta, gamma); !problem.isEmpty())
        return fail(QStringLiteral("Error reading a,b,c,alpha,beta,gamma\n") + problem);
    {
        // The uncertainties once, as an atom line gives each of its words:
        // of two, one would be lost without a word.
        const std::vector<std::string> values = structureLineValues(line);
        bool uncertaintiesGiven = false;
        for (size_t v = 6; v < values.size(); ++v) {
            if (strncasecmp(values[v].c_str(), "su=", 3) != 0)
                continue;
            if (uncertaintiesGiven)
                return failAtLine(QStringLiteral("Error reading a,b,c,alpha,beta,gamma"),
                                  QStringLiteral("gives \"%1\", a value given twice on the line")
                                      .arg(excerpt(values[v]))
                                      .toLatin1()
                                      .constData());
            uncertaintiesGiven = true;
            if (!readUncertaintyList(values[v].substr(3), 6, cellUncertainty))
                return failAtLine(QStringLiteral("Error reading a,b,c,alpha,beta,gamma"),
                                  "gives no six uncertainties (decimal numbers or '-') after su=");
        }
    }

    // 4: g-max.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading g-max"));
    std::sscanf(line, "%f", &gMax);

    // 5: zone axis, four indices on hexagonal axes.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the zone axis. EOF found"));
    double zone[4] = {0.0, 0.0, 0.0, 0.0};
    if (hexagonalAxes) {
        if (std::sscanf(line, "%lf %lf %lf %lf", &zone[0], &zone[1], &zone[2], &zone[3]) != 4)
            return failAtLine(QStringLiteral("Error reading the zone axis"),
                              "does not hold the four indices of a zone on hexagonal axes");
    } else if (std::sscanf(line, "%lf %lf %lf", &zone[0], &zone[1], &zone[2]) != 3) {
        return failAtLine(QStringLiteral("Error reading the zone axis"), "does not hold three indices");
    }
    if (!allFinite({zone[0], zone[1], zone[2], zone[3]}))
        return fail(QStringLiteral("Error reading the zone axis"));
    if (zone[0] == 0.0 && zone[1] == 0.0 && zone[2] == 0.0)
        zone[2] = 1.0;
    std::memcpy(zoneIndices, zone, sizeof zone);

    // 6: counts.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the File. EOF found"));
    if (std::sscanf(line, "%hd %hd %hd %hd %hd", &symmetryOperatorCount, &sliceCount, &extraCounts[0],
                    &extraCounts[1], &extraCounts[2])
        < 2)
        return failAtLine(QStringLiteral("Error reading number of symmetry operators and number of slices"),
                          "does not begin with two whole numbers");
    if (symmetryOperatorCount < 0 || symmetryOperatorCount > kMaxSymmetryOperators)
        return fail(QStringLiteral("The file lists %1 symmetry operators; at most %2 can be used")
                        .arg(symmetryOperatorCount)
                        .arg(kMaxSymmetryOperators));

    // 7: atom count and type count.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the File. EOF found"));
    int32_t count = 0;
    int16_t typeCount = atomTypeCount;
    if (std::sscanf(line, "%d %hd", &count, &typeCount) != 2 || count < 0)
        return failAtLine(QStringLiteral("Error reading the number of atoms in the basis or different type of atoms"),
                          "does not begin with the number of atoms and the number of their types");
    atomTypeCount = typeCount;
    if (count == 0)
        return fail(QStringLiteral("The file contains no atoms"));
    // An atom line holds at least "1 H 0 0 0": a count the rest of the text
    // cannot hold is refused before anything is allocated for it.
    if (count > lines.maxLines(9))
        return fail(QStringLiteral("The file does not contain sufficient number of atams"));
    if (!allocateAtoms(count)) {
        ok = false;
        return;
    }

    // 8: atom lines. One working atom carries B and occupancy (and the
    // style) from line to line.
    AtomSite work;
    int stored = 0;
    for (int32_t n = 0; n < count; ++n) {
        char line[kAtomLineSize];
        if (!lines.next(line, kAtomLineSize))
            return fail(QStringLiteral("The file does not contain sufficient number of atams"));
        // The rest of a longer line would be read as the next atom.
        if (lines.lastLineCut())
            return fail(atomLineRefusal(stored + 1, excerpt(line).toLatin1().constData(),
                                        QStringLiteral("is longer than %1 characters").arg(kAtomLineSize - 1)));
        int type = work.typeIndex;
        char label[kLineSize] = {};
        double x = 0.0, y = 0.0, z = 0.0;
        double B = work.B, occupancy = work.occupancy;
        float red = work.color.red / 65535.0f, green = work.color.green / 65535.0f,
              blue = work.color.blue / 65535.0f;
        float radius = static_cast<float>(work.radius);
        // Each value is judged on its own, so that a refusal names the one
        // that does not read; the line itself is quoted for the user to find.
        static const std::vector<AtomLineColumn> columns = {
            {"type", AtomLineColumn::Whole},       {"label", AtomLineColumn::Text},  {"x", AtomLineColumn::Number},
            {"y", AtomLineColumn::Number},         {"z", AtomLineColumn::Number},    {"B", AtomLineColumn::Number},
            {"occupancy", AtomLineColumn::Number}, {"red", AtomLineColumn::Number},  {"green", AtomLineColumn::Number},
            {"blue", AtomLineColumn::Number},      {"radius", AtomLineColumn::Number}};
        if (const QString fault = atomLineValueFault(line, columns, 5); !fault.isEmpty())
            return fail(atomLineRefusal(stored + 1, line, fault));
        const int values = std::sscanf(line, "%d %255s %lf %lf %lf %lf %lf %f %f %f %f", &type, label, &x, &y, &z,
                                       &B, &occupancy, &red, &green, &blue, &radius);
        if (values < 5 || !allFinite({x, y, z, B, occupancy, red, green, blue, radius}))
            return fail(atomLineRefusal(stored + 1, line, QStringLiteral("holds a value that is not a finite number")));
        // A position the CIF reader refuses is refused here too: the atom
        // would be saved as a file no reader takes.
        for (const auto& [name, value] : {std::pair{"x", x}, std::pair{"y", y}, std::pair{"z", z}})
            if (std::fabs(value) > kMaxFractionalCoordinate)
                return fail(atomLineRefusal(
                    stored + 1, line,
                    QStringLiteral("has the %1 value \"%2\", which lies more than %3 cells from the origin")
                        .arg(QLatin1String(name), excerpt(structureLineValues(line)[size_t(name[0] - 'x' + 2)]))
                        .arg(kMaxFractionalCoordinate, 0, 'g', 7)));
        AtomLineExtras extras;
        if (const QString fault = readAtomLineExtras(line, extras); !fault.isEmpty())
            return fail(atomLineRefusal(stored + 1, line, fault));
        work.typeIndex = type;
        work.x = x;
        work.y = y;
        work.z = z;
        work.B = B;
        // A line without B carries over the one before, given or not.
        if (values >= 6)
            work.displacementGiven = extras.form != AtomLineExtras::None;
        work.displacementGivenAsB = extras.form == AtomLineExtras::B;
        std::copy_n(extras.coordinates, 3, work.coordinateUncertainty);
        work.occupancyUncertainty = extras.occupancy;
        work.displacementUncertainty = extras.displacement;
        work.setSite(extras.site.c_str(), extras.row);
        work.occupancy = occupancy;
        if (occupancy < 0.0)
            continue; // a site the file leaves out
        const ElementReading element = readElementText(QByteArray(label), ElementTextForm::Label);
        if (!isValidAtomicNumber(element.z))
            return fail(QStringLiteral("The atom line \"%1\" %2").arg(QString::fromLatin1(line), element.fault));
        const int atomicNumber = element.z;
        work.atomicNumber = static_cast<int16_t>(atomicNumber);
        work.symbol = gElementSymbols[atomicNumber - 1];
        char symbolPart[kLineSize], suffix[kLineSize];
        splitAtomLabel(label, symbolPart, suffix);
        work.setLabelSuffix(suffix);
        if (values >= 8)
            work.color = {red * 65535.0f, green * 65535.0f, blue * 65535.0f};
        if (values == 11)
            work.radius = radius;
        if (values < 8) {
            work.radius = gElementRadii[atomicNumber - 1];
            work.color = gElementColors[atomicNumber - 1];
            work.applyElementStyle();
        }
        atoms[stored++] = work;
    }

    const int present = dropBaseFaceCopies(atoms, stored);
    if (present < atomCount) {
        AtomSite* kept = nullptr;
        try {
            kept = new AtomSite[static_cast<size_t>(present)];
        } catch (const std::bad_alloc&) {
            const QString what = QStringLiteral("its %1 atoms").arg(present);
            return fail(notEnoughMemoryText(OutOfMemory(what, qint64(present) * qint64(sizeof(AtomSite))), what));
        }
        for (int i = 0, k = 0; i < stored; ++i)
            if (isListedOccupancy(atoms[i].occupancy))
                kept[k++] = atoms[i];
        delete[] atoms;
        atoms = kept;
        atomCount = present;
    }

    // 9: microscope line (24 values, at least 4).
    microscopeValue24 = 0;
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the microscope information"));
    {
        char name[kLineSize] = {};
        float* v = microscopeValues;
        const int values = std::sscanf(
            line, "%255s %f %f %f %f %f %f %f %f %f %f %f %f %f %hd %f %f %hd %f %f %f %f %f %hd", name,
            &sphericalAberration, &microscopeValue3, &microscopeValue4, &v[0], &v[1], &v[2], &v[3], &v[6], &v[7],
            &v[4], &v[5], &microscopeValue13, &microscopeValue14, &microscopeValue15, &microscopeValue16,
            &microscopeValue17, &microscopeValue18, &microscopeValues19to23[0], &microscopeValues19to23[1],
            &microscopeValues19to23[2], &microscopeValues19to23[3], &microscopeValues19to23[4],
            &microscopeValue24);
        if (values >= 1) {
            copyBounded(microscopeName, sizeof microscopeName, name);
        }
        if (values < 4)
            return fail(QStringLiteral("Error reading the microscope information"));
    }

    // 10, 11: voltage and Laue-circle centre.
    if (!lines.next(line))
        return fail(QStringLiteral("The file does not contain enough data"));
    if (std::sscanf(line, "%f", &voltage) != 1)
        return fail(QStringLiteral("Error reading the voltage"));
    if (!lines.next(line))
        return fail(QStringLiteral("The file does not contain enough data"));
    if (std::sscanf(line, "%f %f", &laueCircleCentre[0], &laueCircleCentre[1]) != 2)
        return fail(QStringLiteral("Error reading the Cent of Laue circle"));

    // 12: thickness.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the File. EOF found. Expected thickness information"));
    readTriple(line, thickness);

    // 13: pendellosung flag, then the index lines when it is set.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the File. EOF found. Expected pendellosung flag information"));
    if (line[0] == 'Y' || line[0] == 'y') {
        pendellosungFlag = true;
        const QString indexError = QStringLiteral("Error reading the Pendellosung Option Indices");
        int16_t indexCount = 0;
        if (!lines.next(line) || std::sscanf(line, "%hd", &indexCount) != 1 || indexCount < 0)
            return fail(indexError);
        // An index line holds at least "0 0 0".
        if (indexCount > lines.maxLines(5))
            return fail(indexError);
        pendellosungIndexCount = indexCount;
        if (indexCount > 0)
            for (int16_t*& indices : pendellosungIndices)
                indices = new int16_t[static_cast<size_t>(indexCount)]();
        for (int i = 0; i < indexCount; ++i) {
            if (!lines.next(line)
                || std::sscanf(line, "%hd %hd %hd", &pendellosungIndices[0][i], &pendellosungIndices[1][i],
                               &pendellosungIndices[2][i])
                       < 3)
                return fail(indexError);
        }
    }

    // 14: defocus.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the defocus information"));
    readTriple(line, defocus);

    // 15: objective aperture; its first value is the second entry.
    if (!lines.next(line) || std::sscanf(line, "%f %f", &objectiveAperture[1], &objectiveAperture[0]) < 1)
        return fail(QStringLiteral("Error reading microscope objective lens aperture"));

    // 16: Laue centre and optic axis.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading microscope information"));
    if (std::sscanf(line, "%f %f %f %f", &laueCentreAndOpticAxis[0], &laueCentreAndOpticAxis[1],
                    &laueCentreAndOpticAxis[2], &laueCentreAndOpticAxis[3])
        != 4)
        return fail(QStringLiteral("Error reading the center of the Laue circle and optic axis parameters"));

    // 17: operators, spaces removed.
    for (int i = 0; i < symmetryOperatorCount; ++i) {
        if (!lines.next(line))
            return fail(QString::asprintf("Error reading symmetry operator # %d", i + 1));
        char compact[kLineSize];
        int length = 0;
        for (const char* p = line; *p; ++p)
            if (*p != ' ')
                compact[length++] = *p;
        compact[length] = '\0';
        if (length > kSymmetryOperatorTextSize - 1)
            return fail(QString::asprintf("Error reading symmetry operator # %d: longer than %d characters", i + 1,
                                          kSymmetryOperatorTextSize - 1));
        Matrix4 parsed;
        QString reason;
        if (!parseSymmetryOperator(compact, parsed, &reason))
            return fail(QString::asprintf("Error reading symmetry operator # %d: ", i + 1) + reason);
        std::memset(symmetryOperatorText[i], 0, kSymmetryOperatorTextSize);
        std::memcpy(symmetryOperatorText[i], compact, static_cast<size_t>(length));
    }

    // 18 to 22 are optional: a file may end after its operators.
    if (lines.next(line)) {
        std::sscanf(line, "%hd", &simulationOptions);
        if (simulationOptions == 15)
            simulationOptions = 31;
        char rangeLine[kRangeLineSize];
        if (lines.next(rangeLine, kRangeLineSize)) {
            float range[3] = {simulationRange[0], simulationRange[1], simulationRange[2]};
            if (std::sscanf(rangeLine, "%f %f %f", &range[0], &range[1], &range[2]) == 1) {
                range[1] = range[0];
                range[2] = 0.0f;
            }
            std::memcpy(simulationRange, range, sizeof range);
            if (lines.next(line)) {
                int mode = 0;
                if (std::sscanf(line, "%d", &mode) == 1) {
                    simulationMode = mode;
                    int flag = 0;
                    if (mode == 2) {
                        if (std::sscanf(line, "%d %f %d", &mode, &simulationModeValue, &flag) == 3)
                            simulationModeFlag = flag != 0;
                    } else if (mode == 3) {
                        if (std::sscanf(line, "%d %f %f %f %d", &mode, &simulationModeValues[0],
                                        &simulationModeValues[1], &simulationModeValues[2], &flag)
                            == 5)
                            simulationModeFlag = flag != 0;
                    }
                }
                if (lines.next(line)) {
                    int flag = 0, matrixFlag = 0;
                    double m[9];
                    float box[3] = {boxLengths[0], boxLengths[1], boxLengths[2]};
                    const int values =
                        std::sscanf(line, "%d %lf %lf %lf %lf %lf %lf %lf %lf %lf %d %f %f %f", &flag, &m[0], &m[1],
                                    &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &matrixFlag, &box[0], &box[1],
                                    &box[2]);
                    if (values >= 1)
                        simulationFlag = static_cast<int16_t>(flag);
                    if (values >= 10)
                        for (int r = 0; r < 3; ++r)
                            for (int col = 0; col < 3; ++col)
                                simulationMatrix[r][col] = m[r * 3 + col];
                    if (values >= 11 && matrixFlag != 0)
                        simulationMatrixFlag = true;
                    for (int k = 0; k < 3; ++k)
                        if (values >= 12 + k)
                            boxLengths[k] = box[k];
                    if (lines.next(line))
                        std::sscanf(line, "%f", &trailingValue);
                }
            }
        }
    }
    if (!(trailingValue >= 1.0f && trailingValue <= 16.0f))
        trailingValue = 8.0f;

    // The connector lines of the annotation block, when there is one.
    if (text && std::strstr(text, "Annotations:"))
        parseAnnotationBlock(text, LineConnectorEntry(), annotationConnectors);
}

// --- annotation block ---------------------------------------------------------------------

void parseAnnotationBlock(const char* text, const LineConnectorEntry& style, std::vector<LineConnectorEntry>& out)
{
    if (!text)
        return;
    const char* start = std::strstr(text, "Annotations");
    if (!start)
        return;
    // Skip the line that holds the word.
    while (*start && *start != '\n' && *start != '\r')
        ++start;
    StructureLineSource lines(start);
    char line[kLineSize];
    while (lines.next(line) && out.size() < static_cast<size_t>(kMaxAnnotationConnectors)) {
        char word[kLineSize];
        if (std::sscanf(line, "%255s", word) != 1 || std::strcmp(word, "TLineConnect:") != 0)
            continue;
        const char* rest = std::strstr(line, word) + std::strlen(word);
        LineConnectorEntry entry = style;
        float p[6] = {};
        int type = entry.connectorType;
        int flag1 = entry.firstFlag ? 1 : 0, flag2 = entry.secondFlag ? 1 : 0;
        float width = entry.lineWidth, radius = entry.tubeRadius;
        const int values = std::sscanf(rest, "%d %d %f,%f,%f\t%f,%f,%f %d %d %d %f %f", &entry.firstAtom,
                                       &entry.secondAtom, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &type, &flag1,
                                       &flag2, &width, &radius);
        if (values < 2 || entry.firstAtom < 0 || entry.secondAtom < 0)
            continue;
        if (values >= 8 && !allFinite({p[0], p[1], p[2], p[3], p[4], p[5]}))
            continue;
        entry.valueCount = values;
        if (values >= 8) {
            entry.firstPosition = Vector3(p[0], p[1], p[2]);
            entry.secondPosition = Vector3(p[3], p[4], p[5]);
        }
        if (values >= 9)
            entry.connectorType = type;
        if (values >= 10)
            entry.firstFlag = flag1 != 0;
        if (values >= 11)
            entry.secondFlag = flag2 != 0;
        if (values >= 12 && std::isfinite(width))
            entry.lineWidth = width;
        if (values >= 13 && std::isfinite(radius))
            entry.tubeRadius = radius;
        out.push_back(entry);
    }
}

LineConnectorEntry connectorStyleOf(const TCrystalObject& object)
{
    LineConnectorEntry style;
    style.connectorType = object.connectorStyle;
    style.firstFlag = object.transparentTubes;
    style.secondFlag = object.meshTubes;
    style.lineWidth = object.connectorLineWidth;
    style.tubeRadius = object.tubeRadiusFactor;
    return style;
}

int connectableAtomCount(TCrystalObject& object)
{
    if (!object.cellAtoms)
        return 0;
    if (auto* crystal = dynamic_cast<TCrystal*>(&object))
        return std::min(crystal->unitCellAtomCount, crystal->unitCellCapacity);
    return object.cellAtomCapacity;
}

int addLineConnectors(TCrystalObject* object, const std::vector<LineConnectorEntry>& entries)
{
    if (!object)
        return 0;
    const int atomCount = connectableAtomCount(*object);
    int added = 0;
    for (const LineConnectorEntry& entry : entries) {
        if (entry.firstAtom < 0 || entry.firstAtom >= atomCount || entry.secondAtom < 0
            || entry.secondAtom >= atomCount)
            continue;
        TLineConnect* connector = nullptr;
        if (entry.valueCount < 8) {
            connector = new TLineConnect(entry.firstAtom, entry.secondAtom, object);
        } else {
            LineConnectStyle style;
            style.connectorType = entry.connectorType;
            style.transparentTubes = entry.firstFlag;
            style.polygonMesh = entry.secondFlag;
            style.lineWidth = entry.lineWidth;
            style.tubeRadius = entry.tubeRadius;
            connector = new TLineConnect(entry.firstAtom, entry.secondAtom, entry.firstPosition,
                                         entry.secondPosition, style, object);
        }
        object->addAnnotation(connector);
        ++added;
    }
    return added;
}

int readAnnotations(TCrystalObject* object, const QString& text)
{
    if (!object)
        return 0;
    const QByteArray latin1 = text.toLatin1();
    std::vector<LineConnectorEntry> entries;
    parseAnnotationBlock(latin1.constData(), connectorStyleOf(*object), entries);
    return addLineConnectors(object, entries);
}

// --- writing ------------------------------------------------------------------------------

namespace {

// Positions, B and occupancy with the digits that read back as the values
// kept (six decimals would move an atom of a 1,000 angstrom cell by 1e-3
// angstrom).
// After the eleven values, what the atom's file gave beyond them (see
// readAtomLineExtras): without it a site judged one atom by its
// uncertainty would read back split, a default B as given, and a file's
// label as the element and suffix alone.
// A value of an atom line in as few characters as read back exactly: a
// large B or occupancy in fixed form (300 digits for 1e300) would take
// the line past what the reader takes.
std::string atomValueText(double value)
{
    std::string text = exactNumberText(value);
    if (text.size() > 24) {
        char exponent[40];
        for (int digits = 1; digits <= 17; ++digits) {
            std::snprintf(exponent, sizeof exponent, "%.*e", digits - 1, value);
            if (std::strtod(exponent, nullptr) == value)
                return exponent;
        }
    }
    return text;
}

void appendAtomLine(QByteArray& out, const AtomSite& atom)
{
    const char* symbol = atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
    appendFormat(out, "%d %s%s %s %s %s %s %s %f %f %f %f", atom.typeIndex, symbol, atom.labelSuffix,
                 atomValueText(atom.x).c_str(), atomValueText(atom.y).c_str(), atomValueText(atom.z).c_str(),
                 atomValueText(atom.B).c_str(), atomValueText(atom.occupancy).c_str(),
                 static_cast<double>(atom.color.red / 65535.0f),
                 static_cast<double>(atom.color.green / 65535.0f), static_cast<double>(atom.color.blue / 65535.0f),
                 static_cast<double>(static_cast<float>(atom.radius)));
    const std::string site = siteLabelText(atom.siteLabel());
    if (!site.empty() && site.size() <= kLongestWrittenSiteLabel)
        appendFormat(out, " site=%s", site.c_str());
    if (atom.siteRow() >= 0)
        appendFormat(out, " row=%d", atom.siteRow());
    if (std::any_of(atom.coordinateUncertainty, atom.coordinateUncertainty + 3, [](uint16_t u) { return u != 0; }))
        appendFormat(out, " su=%s", uncertaintyListText(atom.coordinateUncertainty, 3).c_str());
    if (atom.occupancyUncertainty != 0)
        appendFormat(out, " occ_su=%s", uncertaintyDecimalText(atom.occupancyUncertainty).c_str());
    if (!atom.displacementGiven)
        out.append(" dw=none");
    else if (atom.displacementGivenAsB)
        out.append(" dw=B");
    else if (atom.displacementUncertainty != 0)
        out.append(" dw=U");
    if (atom.displacementGiven && atom.displacementUncertainty != 0)
        appendFormat(out, " dw_su=%s", uncertaintyDecimalText(atom.displacementUncertainty).c_str());
    out.append("\n");
}

void appendAnnotations(QByteArray& out, TCrystal& crystal)
{
    TObjectList* list = crystal.annotations;
    if (!list || list->count < 1)
        return;
    out.append("Annotations:\n");
    for (int i = 0; i < list->count; ++i) {
        auto* connector = dynamic_cast<TLineConnect*>(list->objectAtIndex(i));
        // A connector still waiting for its end atom is not stored.
        if (!connector || connector->typeTag() != kObjectKindLineConnect || !connector->firstSet
            || !connector->secondSet)
            continue;
        const AtomSite& a = connector->firstAtom.atom;
        const AtomSite& b = connector->secondAtom.atom;
        const Vector3 first = crystal.fractionalToCartesian(Vector3(a.x, a.y, a.z));
        const Vector3 second = crystal.fractionalToCartesian(Vector3(b.x, b.y, b.z));
        const LineConnectStyle& style = connector->style;
        appendFormat(out, "TLineConnect:\t%d %d %f,%f,%f\t%f,%f,%f ", connector->firstAtom.cellAtomIndex,
                     connector->secondAtom.cellAtomIndex, first.x, first.y, first.z, second.x, second.y, second.z);
        appendFormat(out, "%d %d %d %f %f\n", style.connectorType, style.transparentTubes ? 1 : 0,
                     style.polygonMesh ? 1 : 0, static_cast<double>(style.lineWidth),
                     static_cast<double>(style.tubeRadius));
    }
}

} // namespace

QByteArray vantrelFileText(TCrystal& crystal)
{
    const StructureFileRecord* record = crystal.sourceRecord;
    const bool edited = crystal.atomsEdited;
    // Files written without a record take the microscope of the last file read.
    TMicroscope microscope;
    microscope = gStructureFileMicroscope;

    QByteArray out;
    out.append("Vantrel Structure File\n");

    // Space group.
    if (edited) {
        out.append("1\n");
    } else {
        appendFormat(out, "%d", crystal.spaceGroupNumber);
        if (crystal.hexagonalAxes)
            out.append("-h");
        if (crystal.useAlternateSetting)
            out.append("-2");
        out.append("\n");
    }

    // Cell, with the digits that read back as the values kept, and the
    // uncertainties its file gave the values still held.
    appendFormat(out, "%s %s %s %s %s %s", exactNumberText(crystal.a).c_str(), exactNumberText(crystal.b).c_str(),
                 exactNumberText(crystal.c).c_str(), exactDegreesText(crystal.alpha).c_str(),
                 exactDegreesText(crystal.beta).c_str(), exactDegreesText(crystal.gamma).c_str());
    uint16_t cellUncertainties[6];
    for (int k = 0; k < 6; ++k)
        cellUncertainties[k] = crystal.cellValueUncertainty(k);
    if (std::any_of(cellUncertainties, cellUncertainties + 6, [](uint16_t u) { return u != 0; }))
        appendFormat(out, " su=%s", uncertaintyListText(cellUncertainties, 6).c_str());
    out.append("\n");

    // g-max and zone.
    const bool fourIndexZone = crystal.hexagonalAxes && !edited;
    if (record) {
        appendFormat(out, "%f\n", record->gMax);
        const double* z = record->zoneIndices;
        if (fourIndexZone)
            appendFormat(out, "%.0f %.0f %.0f %.0f\n", z[0], z[1], z[2], z[3]);
        else
            appendFormat(out, "%.0f %.0f %.0f\n", z[0], z[1], z[2]);
    } else {
        out.append("2.0\n");
        out.append(fourIndexZone ? "0 0 1 0\n" : "0 0 1\n");
    }

    // The atoms written: the unit cell of an edited crystal, else its basis;
    // empty sites (occupancy 0) too, as the window shows them, and none cut
    // from the view.
    std::vector<const AtomSite*> written;
    if (edited) {
        for (int i = 0; i < crystal.unitCellAtomCount && crystal.cellAtoms; ++i)
            if (isListedOccupancy(crystal.cellAtoms[i].occupancy))
                written.push_back(&crystal.cellAtoms[i]);
    } else {
        for (int i = 0; i < crystal.basisAtomCount && crystal.basisAtoms; ++i)
            if (isListedOccupancy(crystal.basisAtoms[i].occupancy))
                written.push_back(&crystal.basisAtoms[i]);
    }
    const int operatorCount =
        edited ? 1 : std::clamp<int>(crystal.symmetryOperatorCount, 0, kMaxSymmetryOperators);

    // Counts.
    if (record)
        appendFormat(out, "%d %d %d %d %d\n", operatorCount, record->sliceCount, record->extraCounts[0],
                     record->extraCounts[1], record->extraCounts[2]);
    else
        appendFormat(out, "%d 1 0\n", operatorCount);
    appendFormat(out, "%d %d\n", static_cast<int>(written.size()), crystal.elementTypeCount);
    for (const AtomSite* atom : written)
        appendAtomLine(out, *atom);

    // Microscope block.
    if (record) {
        const float* v = record->microscopeValues;
        appendFormat(out, "%s %.4f %.2f %.4f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.4f %f %d %.2f %f",
                     record->microscopeName, record->sphericalAberration, record->microscopeValue3,
                     record->microscopeValue4, v[0], v[1], v[2], v[3], v[6], v[7], v[4], v[5],
                     record->microscopeValue13, record->microscopeValue14, record->microscopeValue15,
                     record->microscopeValue16, record->microscopeValue17);
        if (record->microscopeValue18 != 0) {
            const float* w = record->microscopeValues19to23;
            appendFormat(out, " %d %f %f %f %f %f %d", record->microscopeValue18, w[0], w[1], w[2], w[3], w[4],
                         record->microscopeValue24);
        }
        out.append("\n");
        appendFormat(out, "%f\n", record->voltage);
        appendFormat(out, "%f %f\n", record->laueCircleCentre[0], record->laueCircleCentre[1]);
        const float* t = record->thickness;
        if (t[2] == 0.0f)
            appendFormat(out, "%f\n", t[0]);
        else
            appendFormat(out, "%f,%f,%f\n", t[0], t[1], t[2]);
        if (record->pendellosungFlag) {
            appendFormat(out, "YES\n%d\n", record->pendellosungIndexCount);
            for (int i = 0; i < record->pendellosungIndexCount; ++i)
                appendFormat(out, "%d %d %d\n", record->pendellosungIndices[0][i], record->pendellosungIndices[1][i],
                             record->pendellosungIndices[2][i]);
        } else {
            out.append("NO\n");
        }
        const float* d = record->defocus;
        if (d[2] == 0.0f)
            appendFormat(out, "%f\n", d[0]);
        else
            appendFormat(out, "%f,%f,%f\n", d[0], d[1], d[2]);
        const float* l = record->laueCentreAndOpticAxis;
        appendFormat(out, "%f %f\n %f %f %f %f\n", record->objectiveAperture[1], record->objectiveAperture[0], l[0],
                     l[1], l[2], l[3]);
    } else {
        const TMicroscope& m = microscope;
        appendFormat(out, "%s %.4f %.2f %.4f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.4f %f %d %.2f %f\n", m.name,
                     m.sphericalAberration * 1e-7, m.value3, m.divergenceAngle * 1000.0, m.values5and6[0],
                     m.values5and6[1], m.values7and8[0], m.values7and8[1], m.values9and10[0], m.values9and10[1],
                     m.values11and12[0], m.values11and12[1], m.values13_14_17[0], m.values13_14_17[1], 0,
                     m.value16 * 1e-7, m.values13_14_17[2]);
        appendFormat(out, "%f\n", m.voltage);
        out.append("0.0 0.0\n");
        out.append("100.00\n");
        out.append("NO\n");
        appendMicroscopeDefocusLine(out, m);
        const float* l = m.laueCentreAndOpticAxis;
        appendFormat(out, "%f %f\n %f %f %f %f\n", m.objectiveAperture[1], m.objectiveAperture[0], l[0], l[1], l[2],
                     l[3]);
    }

    // Operators.
    if (edited) {
        out.append("x,y,z\n");
    } else {
        for (int i = 0; i < operatorCount; ++i) {
            const char* text = crystal.symmetryOperatorText[i];
            out.append(text, static_cast<qsizetype>(strnlen(text, kSymmetryOperatorTextSize)));
            out.append("\n");
        }
    }

    // Simulation block.
    out.append("1\n");
    const float* range = record ? record->simulationRange : microscope.simulationRange;
    appendFormat(out, "%f %f %f\n", range[0], range[1], range[2]);
    out.append("1\n");
    if (record) {
        const Matrix4& m = record->simulationMatrix;
        appendFormat(out, "%hd %f %f %f %f %f %f %f %f %f %d %f %f %f\n", record->simulationFlag, m[0][0], m[0][1],
                     m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2],
                     record->simulationMatrixFlag ? 1 : 0, record->boxLengths[0], record->boxLengths[1],
                     record->boxLengths[2]);
    } else {
        appendFormat(out,
                     "0 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0 %f %f %f\n",
                     crystal.a, crystal.b, crystal.c);
    }
    appendFormat(out, "%f\n", record ? record->trailingValue : microscope.trailingValue);

    appendAnnotations(out, crystal);
    return out;
}

bool writeVantrelFile(TCrystal& crystal, QString& path)
{
    forceFileSuffix(path, QStringLiteral("at"));
    return writeStructureFile(path, vantrelFileText(crystal));
}
