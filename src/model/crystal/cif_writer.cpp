#include "model/crystal/cif_writer.h"

#include <QFileInfo>
#include <algorithm>
#include <cctype>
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
#include "model/crystal/crystal_checks.h"
#include "model/crystal/element_table.h"
#include "model/crystal/space_group.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_text.h"

namespace {

constexpr double kEightPiSquared = 8.0 * 3.14159265358979323846 * 3.14159265358979323846;

QString nameText(const TCrystal& crystal)
{
    return structureNameText(crystal.name, sizeof crystal.name);
}

// The Greek letters with the Latin letter of their CIF markup code ("\b" is
// beta) and their name for a block code.
struct GreekLetter {
    char16_t small;
    char code;
    const char* name;
};
constexpr GreekLetter kGreekLetters[] = {
    {u'α', 'a', "alpha"}, {u'β', 'b', "beta"},    {u'γ', 'g', "gamma"}, {u'δ', 'd', "delta"},   {u'ε', 'e', "epsilon"},
    {u'ζ', 'z', "zeta"},  {u'η', 'h', "eta"},     {u'θ', 'q', "theta"}, {u'ι', 'i', "iota"},    {u'κ', 'k', "kappa"},
    {u'λ', 'l', "lambda"}, {u'μ', 'm', "mu"},     {u'ν', 'n', "nu"},    {u'ξ', 'x', "xi"},      {u'ο', 'o', "omicron"},
    {u'π', 'p', "pi"},    {u'ρ', 'r', "rho"},     {u'σ', 's', "sigma"}, {u'ς', 's', "sigma"},   {u'τ', 't', "tau"},
    {u'υ', 'u', "upsilon"}, {u'φ', 'f', "phi"},   {u'χ', 'c', "chi"},   {u'ψ', 'y', "psi"},     {u'ω', 'w', "omega"},
};

const GreekLetter* greekLetterOf(QChar ch, bool* capital)
{
    const QChar small = ch.toLower();
    for (const GreekLetter& letter : kGreekLetters)
        if (small.unicode() == letter.small) {
            *capital = small != ch;
            return &letter;
        }
    return nullptr;
}

// The CIF markup code of a combining accent ("\'e" is e acute).
char accentCode(char16_t mark)
{
    switch (mark) {
    case 0x0301: return '\'';
    case 0x0300: return '`';
    case 0x0302: return '^';
    case 0x0308: return '"';
    case 0x0303: return '~';
    case 0x0327: return ',';
    case 0x030A: return '%';
    case 0x030C: return '<';
    case 0x0304: return '=';
    case 0x0306: return '(';
    case 0x0307: return '.';
    case 0x0328: return ';';
    case 0x030B: return '>';
    default: return 0;
    }
}

// A character outside ASCII as CIF 1.1 writes it in a text value: accented
// Latin letters and Greek letters in the markup of the CIF standard, a few
// other letters by their codes; empty for any other. For a block code
// (blockCode set) it is the bare letter, or the Greek letter's name, and
// '_' for any other.
std::string asciiOf(QChar ch, bool blockCode)
{
    if (ch.unicode() < 0x80)
        return std::string(1, char(ch.unicode()));
    bool capital = false;
    if (const GreekLetter* letter = greekLetterOf(ch, &capital)) {
        if (blockCode)
            return letter->name;
        return std::string("\\") + char(capital ? std::toupper(letter->code) : letter->code);
    }
    static const struct {
        char16_t ch;
        const char* code;
        const char* bare;
    } special[] = {{u'ß', "\\&s", "ss"}, {u'ø', "\\/o", "o"}, {u'Ø', "\\/O", "O"}, {u'ł', "\\/l", "l"},
                   {u'Ł', "\\/L", "L"},  {u'ı', "\\?i", "i"}, {u'đ', "\\/d", "d"}, {u'Đ', "\\/D", "D"}};
    for (const auto& s : special)
        if (ch.unicode() == s.ch)
            return blockCode ? s.bare : s.code;
    const QString parts = QString(ch).normalized(QString::NormalizationForm_D);
    if (parts.size() == 2 && parts[0].unicode() < 0x80 && parts[0].isLetter())
        if (const char code = accentCode(parts[1].unicode()))
            return blockCode ? std::string(1, char(parts[0].unicode()))
                             : std::string("\\") + code + char(parts[0].unicode());
    return blockCode ? "_" : "";
}

// A name or label as a CIF text value: in the markup of CIF 1.1 when that
// spells every character (the file stays ASCII), else whole in UTF-8, as
// CIF 2.0 writes text and gemmi reads it within quotes. Markup has no code
// for most scripts ("中1"), and a '?' in place of each such letter would
// make different labels one. A tab, which CIF keeps within quotes, stays
// (cifValue quotes a value that holds one); other control characters, which
// no CIF value holds, become blanks.
std::string cifNameText(const QString& name)
{
    QString plain = name;
    for (QChar& ch : plain)
        if ((ch.unicode() < 0x20 && ch != u'\t') || ch.unicode() == 0x7f)
            ch = u' ';
    std::string markup;
    for (const QChar ch : plain) {
        const std::string code = asciiOf(ch, false);
        if (code.empty())
            return plain.toStdString();
        markup += code;
    }
    return markup;
}

// A CIF block code holds printable ASCII only and no blanks, and cannot be
// empty: the crystal's name up to its first blank, accents dropped and Greek
// letters spelled out.
QByteArray blockCode(const TCrystal& crystal, const QString& fallbackName)
{
    QByteArray code;
    for (const QChar ch : nameText(crystal)) {
        if (ch.isSpace() || ch.unicode() < 0x20)
            break;
        code += asciiOf(ch, true);
    }
    if (!code.isEmpty())
        return code;
    for (const QChar ch : fallbackName)
        code += ch.isSpace() || ch.unicode() < 0x20 ? std::string("_") : asciiOf(ch, true);
    return code.isEmpty() ? QByteArray("untitled") : code;
}

// A value's text with the standard uncertainty its file gave (packed; 0
// for none) in parentheses, "0.4999(6)", a zero one too ("0.3026(0)"): the
// reader allows the images of a site to differ by a coordinate's, so a
// file written without it could build another cell. The value keeps its
// digits, with zeros added up to the decimal of the uncertainty.
std::string withUncertaintyText(std::string text, uint16_t uncertainty)
{
    int digits = 0, places = 0;
    if (!unpackUncertainty(uncertainty, digits, places) || text.find_first_of("eE?") != std::string::npos)
        return text;
    const size_t point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : int(text.size() - point - 1);
    // A value with more decimals than the uncertainty (one converted from
    // other axes) counts the uncertainty in its own last decimal.
    if (decimals - places > 9)
        return text;
    if (places > decimals)
        text += (point == std::string::npos ? "." : "") + std::string(size_t(places - decimals), '0');
    // Zeros beyond the uncertainty's place go: "27(2)" is written as read,
    // not as "27.0(20)".
    int kept = decimals;
    while (kept > places && text.back() == '0') {
        text.pop_back();
        --kept;
    }
    if (kept == 0 && point != std::string::npos && text.back() == '.')
        text.pop_back();
    long long written = digits;
    for (int k = places; k < kept; ++k)
        written *= 10;
    return text + "(" + std::to_string(written) + ")";
}

std::string coordinateText(double value, uint16_t uncertainty)
{
    return withUncertaintyText(exactNumberText(value), uncertainty);
}

// The U that the readers turn back into this B (B = 8 pi^2 U).
std::string displacementText(double B)
{
    const double u = B / kEightPiSquared;
    if (const auto text = shortestNumberText(u, B, [](double v) { return kEightPiSquared * v; }))
        return *text;
    return exactNumberText(u);
}

// A text value as CIF needs it: bare where it can be, else quoted. A quote
// ends a quoted value only before a blank or the line end ("F\'e" reads
// in single quotes); a value that holds both quotes so, or a line end,
// goes in a text field.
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
    const auto closes = [&text](char quote) {
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == quote && (i + 1 == text.size() || std::strchr(" \t", text[i + 1])))
                return true;
        return false;
    };
    const bool lines = text.find_first_of("\r\n") != std::string::npos;
    if (!lines && !closes('\''))
        return "'" + text + "'";
    if (!lines && !closes('"'))
        return "\"" + text + "\"";
    return "\n;" + text + "\n;\n";
}

// The setting whose operators the crystal has, exactly; null when no
// setting has them (an edited list, or a group's operators on another
// origin). Readers build a named setting on the table's origin, some of
// them (ASE) from the symbol or number alone, so a symbol is written only
// for operators that are its own.
const SpaceGroupSetting* settingOf(const TCrystal& crystal)
{
    const int count = std::clamp<int>(crystal.symmetryOperatorCount, 0, kMaxSymmetryOperators);
    return crystal.symmetryMatrices ? findSettingOfOperators(crystal.symmetryMatrices, count, crystal.spaceGroupNumber)
                                    : nullptr;
}

// The setting the crystal's operators are moved from, when they are a
// setting's operators on another origin.
const SpaceGroupSetting* shiftedSettingOf(const TCrystal& crystal)
{
    const int count = std::clamp<int>(crystal.symmetryOperatorCount, 0, kMaxSymmetryOperators);
    return crystal.symmetryMatrices
               ? findSettingOfShiftedOperators(crystal.symmetryMatrices, count, crystal.spaceGroupNumber)
               : nullptr;
}

// The atoms written: the crystal's basis as the window shows it (an empty
// site, occupancy 0, too), in the order of the file they came from, then
// the program's own in basis order.
std::vector<const AtomSite*> writtenAtoms(const TCrystal& crystal)
{
    std::vector<const AtomSite*> atoms;
    for (int i = 0; i < crystal.basisAtomCount && crystal.basisAtoms; ++i)
        if (isListedOccupancy(crystal.basisAtoms[i].occupancy))
            atoms.push_back(&crystal.basisAtoms[i]);
    std::stable_sort(atoms.begin(), atoms.end(), [](const AtomSite* p, const AtomSite* q) {
        const unsigned rp = unsigned(p->siteRow()), rq = unsigned(q->siteRow()); // -1 last
        return rp < rq;
    });
    return atoms;
}

// Each atom's label: its own (as cifNameText writes it) where it has one
// not taken before, else its element and the lowest number no other label
// uses (sites must be told apart by their labels; the type symbol column
// names every atom's element, whatever its label).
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
        own = cifNameText(structureNameText(own.c_str(), own.size()));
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
    const QByteArray code = blockCode(crystal, fallbackName);
    appendFormat(out, "data_%s\n\n", code.constData());
    // The whole name where the block code could not keep it.
    const std::string name = cifNameText(nameText(crystal));
    if (!name.empty() && name != code.toStdString())
        appendFormat(out, "_chemical_name_common\t%s\n\n", cifValue(name).c_str());
    // The cell with the uncertainties its file gave the values still held.
    static const char* const cellItems[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                             "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    const double cell[6] = {crystal.a, crystal.b, crystal.c, crystal.alpha, crystal.beta, crystal.gamma};
    for (int k = 0; k < 6; ++k) {
        const std::string value = k < 3 ? exactNumberText(cell[k]) : exactDegreesText(cell[k]);
        appendFormat(out, "%s\t%s\n", cellItems[k],
                     withUncertaintyText(value, crystal.cellValueUncertainty(k)).c_str());
    }
    out.append("\n\n");

    // The symbol and number name the setting of the operators written
    // below. Operators of a group on another origin than its table's get
    // neither: a reader that builds the group from its symbol or number
    // (or adds the inversion through the origin of a centrosymmetric one)
    // would place other atoms than the operators do.
    if (const SpaceGroupSetting* setting = settingOf(crystal)) {
        appendFormat(out, "_symmetry_space_group_name_H-M\t'%s'\n", setting->symbol.c_str());
        appendFormat(out, "_symmetry_Int_Tables_number\t%d\n", setting->number);
        appendFormat(out, "_space_group_name_H-M_alt\t'%s'\n", setting->symbol.c_str());
        appendFormat(out, "_space_group_IT_number\t%d\n\n", setting->number);
    } else {
        if (const SpaceGroupSetting* shifted = shiftedSettingOf(crystal))
            appendFormat(out,
                         "# The operators below are those of '%s' (number %d) on another origin than\n"
                         "# the tables'. No symbol or number is written: a reader building the group\n"
                         "# from one would place the atoms on the tables' origin.\n",
                         shifted->symbol.c_str(), shifted->number);
        else if (crystal.symmetryOperatorCount > 0)
            out.append("# The operators below are no setting of a space group in the tables (those of a\n"
                       "# magnetic or superstructure cell, say). No symbol or number is written: the\n"
                       "# operators alone build the structure.\n");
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

    // Every number with the digits that read back as the value kept, and
    // the uncertainty its file gave it. A site whose B is the program's
    // default has no displacement to write: '?' there, and no displacement
    // columns at all when no site has one. A displacement its file gave as
    // B is written as B (its uncertainty is one of B), any other as U; a
    // column of each kind is written only when some site needs it.
    const std::vector<const AtomSite*> atoms = writtenAtoms(crystal);
    const std::vector<std::string> labels = siteLabels(atoms);
    const auto asB = [](const AtomSite* atom) { return atom->displacementGiven && atom->displacementGivenAsB; };
    const auto asU = [](const AtomSite* atom) { return atom->displacementGiven && !atom->displacementGivenAsB; };
    const bool bColumn = std::any_of(atoms.begin(), atoms.end(), asB);
    const bool uColumn = std::any_of(atoms.begin(), atoms.end(), asU);
    out.append("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
               "_atom_site_fract_z\n");
    if (uColumn)
        out.append("_atom_site_U_iso_or_equiv\n");
    if (bColumn)
        out.append("_atom_site_B_iso_or_equiv\n");
    if (uColumn || bColumn)
        out.append("_atom_site_thermal_displace_type\n");
    out.append("_atom_site_occupancy\n");
    for (size_t i = 0; i < atoms.size(); ++i) {
        const AtomSite& atom = *atoms[i];
        const char* element = atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
        std::string displacement;
        if (uColumn)
            displacement += asU(&atom) ? withUncertaintyText(displacementText(atom.B), atom.displacementUncertainty) + "  "
                                       : std::string("?  ");
        if (bColumn)
            displacement += asB(&atom) ? withUncertaintyText(exactNumberText(atom.B), atom.displacementUncertainty) + "  "
                                       : std::string("?  ");
        if (uColumn || bColumn)
            displacement += asU(&atom) ? "Uiso  " : asB(&atom) ? "Biso  " : "?  ";
        const double position[3] = {atom.x, atom.y, atom.z};
        std::string coordinates[3];
        for (int k = 0; k < 3; ++k)
            coordinates[k] = coordinateText(position[k], atom.coordinateUncertainty[k]);
        appendFormat(out, "%s  %s  %s  %s  %s  %s%s\n", cifValue(labels[i]).c_str(), element, coordinates[0].c_str(),
                     coordinates[1].c_str(), coordinates[2].c_str(), displacement.c_str(),
                     withUncertaintyText(exactNumberText(atom.occupancy), atom.occupancyUncertainty).c_str());
    }
    out.append("\n\n");
    return out;
}

bool saveAsCIFFile(TCrystal& crystal, QString& path)
{
    forceFileSuffix(path, QStringLiteral("cif"));
    return writeStructureFile(path, cifExportText(crystal, QFileInfo(path).completeBaseName()));
}
