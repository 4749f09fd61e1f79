#include "model/crystal/cif_writer.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/space_group.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_text.h"

namespace {

constexpr double kEightPiSquared = 8.0 * 3.14159265358979323846 * 3.14159265358979323846;

// A CIF block code cannot be empty or hold blanks.
QByteArray blockCode(const TCrystal& crystal, const QString& fallbackName)
{
    QByteArray code(crystal.name, static_cast<qsizetype>(strnlen(crystal.name, sizeof crystal.name)));
    const qsizetype space = code.indexOf(' ');
    if (space >= 0)
        code.truncate(space);
    if (!code.isEmpty())
        return code;
    code = fallbackName.toLatin1();
    for (char& ch : code)
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')
            ch = '_';
    return code.isEmpty() ? QByteArray("untitled") : code;
}

// The shortest decimal text of shown (fixed with one to 24 decimals, else
// in exponent form) from which read gives back stored;
// nothing when no text does.
template <typename Read>
std::optional<std::string> shortestText(double shown, double stored, Read read)
{
    char text[400];
    for (int decimals = 1; decimals <= 24; ++decimals) {
        const int length = std::snprintf(text, sizeof text, "%.*f", decimals, shown);
        if (length > 0 && length < int(sizeof text) && read(std::strtod(text, nullptr)) == stored)
            return std::string(text);
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, shown);
        if (read(std::strtod(text, nullptr)) == stored)
            return std::string(text);
    }
    return std::nullopt;
}

std::string exactText(double value)
{
    return shortestText(value, value, [](double v) { return v; }).value_or("?");
}

// A cell length: the readers keep single precision, so a value that came
// from a file is written with the digits that give that value back.
std::string lengthText(double length)
{
    if (const auto text = shortestText(length, length, [](double v) { return double(float(v)); }))
        return *text;
    return exactText(length);
}

// A cell angle, kept in radians, from single-precision degrees when it was
// read from a file.
std::string angleText(double radians)
{
    double degrees = radians;
    radiansToDegrees(degrees);
    if (const auto text = shortestText(degrees, radians, [](double d) {
            double r = float(d);
            degreesToRadians(r);
            return r;
        }))
        return *text;
    if (const auto text = shortestText(degrees, radians, [](double d) {
            degreesToRadians(d);
            return d;
        }))
        return *text;
    return exactText(degrees);
}

// The U that the readers turn back into this B (B = 8 pi^2 U).
std::string displacementText(double B)
{
    const double u = B / kEightPiSquared;
    if (const auto text = shortestText(u, B, [](double v) { return kEightPiSquared * v; }))
        return *text;
    return exactText(u);
}

// A text value as CIF needs it: bare where it can be, else quoted.
std::string cifValue(const std::string& text)
{
    if (text.empty())
        return "''";
    static const char* const reserved[] = {"data_", "loop_", "save_", "global_", "stop_"};
    bool bare = std::strchr("_#$'\";[]", text[0]) == nullptr && text != "?" && text != ".";
    for (const char ch : text)
        bare = bare && ch > ' ' && ch < 127;
    for (const char* word : reserved)
        bare = bare && strncasecmp(text.c_str(), word, std::strlen(word)) != 0;
    if (bare)
        return text;
    return text.find('\'') == std::string::npos ? "'" + text + "'" : "\"" + text + "\"";
}

// The setting whose operators the crystal has: exactly, or else those of
// its own group with the origin moved (a file's own origin). Null when
// neither is (an edited list): the operator loop then stands alone.
const SpaceGroupSetting* settingOf(const TCrystal& crystal)
{
    const int count = std::clamp<int>(crystal.symmetryOperatorCount, 0, kMaxSymmetryOperators);
    return crystal.symmetryMatrices
               ? findSettingOfShiftedOperators(crystal.symmetryMatrices, count, crystal.spaceGroupNumber)
               : nullptr;
}

// The atoms written: those with an occupancy above 0, in the order of the
// file they came from, then the program's own in basis order.
std::vector<const AtomSite*> writtenAtoms(const TCrystal& crystal)
{
    std::vector<const AtomSite*> atoms;
    for (int i = 0; i < crystal.basisAtomCount && crystal.basisAtoms; ++i)
        if (crystal.basisAtoms[i].occupancy > 0.0)
            atoms.push_back(&crystal.basisAtoms[i]);
    std::stable_sort(atoms.begin(), atoms.end(), [](const AtomSite* p, const AtomSite* q) {
        const unsigned rp = unsigned(p->siteRow()), rq = unsigned(q->siteRow()); // -1 last
        return rp < rq;
    });
    return atoms;
}

// Each atom's label: its own where it has one not taken before, else its
// element and the lowest number no other label uses (sites must be told
// apart by their labels).
std::vector<std::string> siteLabels(const std::vector<const AtomSite*>& atoms)
{
    std::set<std::string> taken;
    std::vector<std::string> labels(atoms.size());
    std::vector<size_t> unlabelled;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const AtomSite& atom = *atoms[i];
        std::string own = atom.siteLabel();
        if (own.empty() && atom.labelSuffix[0] != '\0')
            own = std::string(atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber)) + atom.labelSuffix;
        if (!own.empty() && taken.insert(own).second)
            labels[i] = own;
        else
            unlabelled.push_back(i);
    }
    for (const size_t i : unlabelled) {
        const std::string element = atoms[i]->symbol ? atoms[i]->symbol : elementSymbolOf(atoms[i]->atomicNumber);
        for (int n = 1;; ++n) {
            std::string label = element + std::to_string(n);
            if (taken.insert(label).second) {
                labels[i] = label;
                break;
            }
        }
    }
    return labels;
}

} // namespace

QByteArray cifExportText(TCrystal& crystal, const QString& fallbackName)
{
    QByteArray out;
    appendFormat(out, "data_%s\n\n", blockCode(crystal, fallbackName).constData());
    appendFormat(out, "_cell_length_a\t%s\n", lengthText(crystal.a).c_str());
    appendFormat(out, "_cell_length_b\t%s\n", lengthText(crystal.b).c_str());
    appendFormat(out, "_cell_length_c\t%s\n", lengthText(crystal.c).c_str());
    appendFormat(out, "_cell_angle_alpha\t%s\n", angleText(crystal.alpha).c_str());
    appendFormat(out, "_cell_angle_beta\t%s\n", angleText(crystal.beta).c_str());
    appendFormat(out, "_cell_angle_gamma\t%s\n", angleText(crystal.gamma).c_str());
    out.append("\n\n");

    // The symbol names the setting of the operators written below, so that
    // a reader trusting the symbol places the atoms as the operators do; for
    // operators on another origin it names the group and its axes, and the
    // operators, which readers take first, give the origin.
    if (const SpaceGroupSetting* setting = settingOf(crystal)) {
        appendFormat(out, "_symmetry_space_group_name_H-M\t'%s'\n", setting->symbol.c_str());
        appendFormat(out, "_symmetry_Int_Tables_number\t%d\n", setting->number);
        appendFormat(out, "_space_group_name_H-M_alt\t'%s'\n", setting->symbol.c_str());
        appendFormat(out, "_space_group_IT_number\t%d\n\n", setting->number);
    } else {
        out.append("_symmetry_space_group_name_H-M\t?\n_space_group_name_H-M_alt\t?\n\n");
    }

    out.append("loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n");
    const int operatorCount = std::clamp<int>(crystal.symmetryOperatorCount, 0, kMaxSymmetryOperators);
    for (int i = 0; i < operatorCount; ++i) {
        const char* text = crystal.symmetryOperatorText[i];
        const QByteArray bounded(text, static_cast<qsizetype>(strnlen(text, kSymmetryOperatorTextSize)));
        appendFormat(out, "%ld  '%s'\n", static_cast<long>(i + 1), bounded.constData());
    }
    out.append("\n\n");

    // Every number with the digits that read back as the value kept. A
    // site whose B is the program's default has no displacement to write:
    // '?' there, and no displacement columns at all when no site has one.
    const std::vector<const AtomSite*> atoms = writtenAtoms(crystal);
    const std::vector<std::string> labels = siteLabels(atoms);
    const bool displacements =
        std::any_of(atoms.begin(), atoms.end(), [](const AtomSite* atom) { return atom->displacementGiven; });
    out.append("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
               "_atom_site_fract_z\n");
    if (displacements)
        out.append("_atom_site_U_iso_or_equiv\n_atom_site_thermal_displace_type\n");
    out.append("_atom_site_occupancy\n");
    for (size_t i = 0; i < atoms.size(); ++i) {
        const AtomSite& atom = *atoms[i];
        const char* element = atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
        std::string displacement;
        if (displacements)
            displacement = atom.displacementGiven ? displacementText(atom.B) + "  Uiso  " : std::string("?  ?  ");
        appendFormat(out, "%s  %s  %s  %s  %s  %s%s\n", cifValue(labels[i]).c_str(), element, exactText(atom.x).c_str(),
                     exactText(atom.y).c_str(), exactText(atom.z).c_str(), displacement.c_str(),
                     exactText(atom.occupancy).c_str());
    }
    out.append("\n\n");
    return out;
}

bool saveAsCIFFile(TCrystal& crystal, QString& path)
{
    forceFileSuffix(path, QStringLiteral("cif"));
    return writeStructureFile(path, cifExportText(crystal, QFileInfo(path).completeBaseName()));
}
