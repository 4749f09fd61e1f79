#include "model/crystal/cif_space_group_reading.h"

#include "cif/cif_category.h"
#include "cif/cif_data_item.h"
#include "cif/cif_library.h"
#include "core/shown_text.h"
#include "model/crystal/cif_block_checks.h"
#include "model/crystal/cif_reader.h"
#include "model/crystal/hall_symbol.h"
#include "model/crystal/structure_file_record.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using Use = CifGroupItemUse;

const std::vector<CifGroupItem> kGroupItems = {
    // The core dictionary: the group, its operators, and the older names.
    {"_space_group.IT_number", "_space_group_IT_number", Use::Number, 0, "core"},
    {"_symmetry.Int_Tables_number", "_symmetry_Int_Tables_number", Use::Number, 1, "core"},
    {"_space_group.name_H-M_alt", "_space_group_name_H-M_alt", Use::Symbol, 0, "core"},
    {"_symmetry.space_group_name_H-M", "_symmetry_space_group_name_H-M", Use::Symbol, 1, "core"},
    {"_space_group.name_Hall", "_space_group_name_Hall", Use::Hall, 0, "core"},
    {"_symmetry.space_group_name_Hall", "_symmetry_space_group_name_Hall", Use::Hall, 1, "core"},
    {"_space_group_symop.operation_xyz", "_space_group_symop_operation_xyz", Use::Operators, 0, "core"},
    {"_symmetry_equiv.pos_as_xyz", "_symmetry_equiv_pos_as_xyz", Use::Operators, 1, "core"},
    {"_space_group.crystal_system", "_space_group_crystal_system", Use::Restates, 0, "core"},
    {"_symmetry.cell_setting", "_symmetry_cell_setting", Use::Restates, 1, "core"},
    {"_space_group.id", "_space_group_id", Use::Restates, 0, "core"},
    {"_space_group_symop.id", "_space_group_symop_id", Use::Restates, 0, "core"},
    {"_symmetry_equiv.id", "_symmetry_equiv_pos_site_id", Use::Restates, 1, "core"},
    {"_space_group_symop.sg_id", "_space_group_symop_sg_id", Use::Restates, 0, "core"},
    {"_space_group_generator.xyz", nullptr, Use::Generators, 0, "core"},
    {"_space_group_generator.key", nullptr, Use::Restates, 0, "core"},
    {"_space_group_generator.sg_id", nullptr, Use::Restates, 0, "core"},
    {"_space_group_symop.R", nullptr, Use::NotRead, 0, "core"},
    {"_space_group_symop.RT", nullptr, Use::NotRead, 0, "core"},
    {"_space_group_symop.Seitz", nullptr, Use::NotRead, 0, "core"},
    {"_space_group_symop.T", nullptr, Use::NotRead, 0, "core"},
    {"_space_group.multiplicity", nullptr, Use::Restates, 0, "core"},
    // The symmetry dictionary.
    {"_space_group.IT_coordinate_system_code", "_space_group_IT_coordinate_system_code", Use::CoordinateSystem, 0,
     "symmetry"},
    {"_space_group.name_H-M_full", "_space_group_name_H-M_full", Use::Symbol, 2, "symmetry"},
    {"_space_group.name_H-M_ref", "_space_group_name_H-M_ref", Use::Symbol, 3, "symmetry"},
    {"_space_group.Bravais_type", "_space_group_Bravais_type", Use::Restates, 0, "symmetry"},
    {"_space_group.centring_type", "_space_group_centring_type", Use::Restates, 0, "symmetry"},
    {"_space_group.Laue_class", "_space_group_Laue_class", Use::Restates, 0, "symmetry"},
    {"_space_group.name_H-M_alt_description", "_space_group_name_H-M_alt_description", Use::Restates, 0,
     "symmetry"},
    {"_space_group.name_Schoenflies", "_space_group_name_Schoenflies", Use::Restates, 0, "symmetry"},
    {"_space_group.Patterson_name_H-M", "_space_group_Patterson_name_H-M", Use::Restates, 0, "symmetry"},
    {"_space_group.point_group_H-M", "_space_group_point_group_H-M", Use::Restates, 0, "symmetry"},
    {"_space_group.reference_setting", "_space_group_reference_setting", Use::Restates, 0, "symmetry"},
    // The transformation to the reference setting changes no coordinate of
    // the file: the block's own setting is built.
    {"_space_group.transform_Pp_abc", "_space_group_transform_Pp_abc", Use::Restates, 0, "symmetry"},
    {"_space_group.transform_Qq_xyz", "_space_group_transform_Qq_xyz", Use::Restates, 0, "symmetry"},
    {"_space_group_symop.generator_xyz", "_space_group_symop_generator_xyz", Use::Generators, 1, "symmetry"},
    {"_space_group_symop.operation_description", "_space_group_symop_operation_description", Use::Restates, 0,
     "symmetry"},
    {"_space_group_Wyckoff.coords_xyz", "_space_group_Wyckoff_coords_xyz", Use::Restates, 0, "symmetry"},
    {"_space_group_Wyckoff.id", "_space_group_Wyckoff_id", Use::Restates, 0, "symmetry"},
    {"_space_group_Wyckoff.letter", "_space_group_Wyckoff_letter", Use::Restates, 0, "symmetry"},
    {"_space_group_Wyckoff.multiplicity", "_space_group_Wyckoff_multiplicity", Use::Restates, 0, "symmetry"},
    {"_space_group_Wyckoff.sg_id", "_space_group_Wyckoff_sg_id", Use::Restates, 0, "symmetry"},
    {"_space_group_Wyckoff.site_symmetry", "_space_group_Wyckoff_site_symmetry", Use::Restates, 0, "symmetry"},
    // The mmCIF dictionary the program ships.
    {"_symmetry.entry_id", nullptr, Use::Restates, 0, "mmCIF"},
    {"_symmetry.pdbx_full_space_group_name_H-M", nullptr, Use::Symbol, 2, "mmCIF"},
    // Magnetic CIF: its operators (the older names put both loops in the
    // category of the operators) and the names of its group.
    {"_space_group_symop_magn_operation.xyz", "_space_group_symop_magn_operation_xyz", Use::MagneticOperations, 0,
     "magnetic"},
    {"_space_group_symop_magn_centering.xyz", "_space_group_symop_magn_centering_xyz", Use::MagneticCentrings, 0,
     "magnetic"},
    {"_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation_id", Use::Restates, 0, "magnetic"},
    {"_space_group_symop_magn_centering.id", "_space_group_symop_magn_centering_id", Use::Restates, 0, "magnetic"},
    {"_space_group_symop_magn_operation.mxmymz", "_space_group_symop_magn_operation_mxmymz", Use::Restates, 0,
     "magnetic"},
    {"_space_group_symop_magn_centering.mxmymz", "_space_group_symop_magn_centering_mxmymz", Use::Restates, 0,
     "magnetic"},
    {"_space_group_magn.name_BNS", "_space_group_magn_name_BNS", Use::MagneticName, 0, "magnetic"},
    {"_space_group_magn.number_BNS", "_space_group_magn_number_BNS", Use::MagneticName, 0, "magnetic"},
    {"_space_group_magn.name_OG", "_space_group_magn_name_OG", Use::MagneticName, 0, "magnetic"},
    {"_space_group_magn.number_OG", "_space_group_magn_number_OG", Use::MagneticName, 0, "magnetic"},
    {"_space_group_magn.transform_BNS_Pp_abc", "_space_group_magn_transform_BNS_Pp_abc", Use::Restates, 0,
     "magnetic"},
    {"_space_group_magn.transform_OG_Pp_abc", "_space_group_magn_transform_OG_Pp_abc", Use::Restates, 0,
     "magnetic"},
    {"_space_group_magn.point_group_name", "_space_group_magn_point_group_name", Use::Restates, 0, "magnetic"},
    {"_space_group_magn.point_group_number", "_space_group_magn_point_group_number", Use::Restates, 0,
     "magnetic"},
    // Modulated structures: a superspace group, which the program does not
    // build.
    {"_space_group_ssg.name", "_space_group_ssg_name", Use::Superspace, 0, "modulated"},
    {"_space_group_ssg.name_IT", "_space_group_ssg_name_IT", Use::Superspace, 0, "modulated"},
    {"_space_group_ssg.name_WJJ", "_space_group_ssg_name_WJJ", Use::Superspace, 0, "modulated"},
    {"_space_group_ssg.IT_number", "_space_group_ssg_IT_number", Use::Superspace, 0, "modulated"},
    {"_space_group_symop_ssg.operation_algebraic", "_space_group_symop_ssg_operation_algebraic", Use::Superspace,
     0, "modulated"},
    {"_space_group_symop_ssg.id", "_space_group_symop_ssg_id", Use::Restates, 0, "modulated"},
    {"_space_group_magn_ssg.name", "_space_group_magn_ssg_name", Use::Superspace, 0, "modulated"},
    {"_space_group_symop_magn_ssg_operation.algebraic", "_space_group_symop_magn_ssg_operation_algebraic",
     Use::Superspace, 0, "modulated"},
    {"_space_group_symop_magn_ssg_centering.algebraic", "_space_group_symop_magn_ssg_centering_algebraic",
     Use::Superspace, 0, "modulated"},
};

// The form in which names are compared: lower case, with "_" for "." and "-".
std::string nameKey(const std::string& name)
{
    std::string key;
    key.reserve(name.size());
    for (const char c : name)
        key += c == '.' || c == '-' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The name of an item as the file writes it.
std::string writtenName(const CifDataItem* item)
{
    if (!item)
        return std::string();
    const char* written = item->writtenName ? item->writtenName->aliasName.data : nullptr;
    if (written && *written)
        return written;
    const char* full = item->fullName().data;
    return full ? full : "";
}

QString text(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}

bool nearlyEqual(double x, double y, double tolerance)
{
    return std::fabs(x - y) <= tolerance;
}

// The group number of a number item: a whole number 1 to 230 as written
// (with an optional uncertainty), else 0.
int numberOf(const std::string& written)
{
    char* end = nullptr;
    const double value = std::strtod(written.c_str(), &end);
    if (end == written.c_str())
        return 0;
    std::string rest(end);
    if (!rest.empty() && rest.front() == '(' && rest.back() == ')')
        rest.clear();
    if (!rest.empty() || value < 1 || value > 230 || value != std::floor(value))
        return 0;
    return int(value);
}

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The origin choice or axes an IT coordinate-system code gives: '1', '2',
// 'h' or 'r'; 0 for a code of another kind (a monoclinic cell choice, the
// axes of an orthorhombic setting without its origin), which the symbol
// itself states.
char originOfCode(const std::string& code)
{
    const std::string c = trimmed(code);
    if (c.empty())
        return 0;
    const char first = char(std::tolower(static_cast<unsigned char>(c[0])));
    if (c.size() == 1 && (first == '1' || first == '2' || first == 'h' || first == 'r'))
        return first;
    // Orthorhombic codes: "1abc", "2ba-c".
    if ((first == '1' || first == '2') && c.size() > 1 && std::isalpha(static_cast<unsigned char>(c[1])))
        return first;
    return 0;
}

// The suffix of a symbol (":1", ":2", ":h", ":r" or a trailing " S", " Z",
// " H", " R"), lower case; 0 when it has none.
char suffixOf(const std::string& symbol)
{
    const std::string s = trimmed(symbol);
    if (const size_t colon = s.rfind(':'); colon != std::string::npos) {
        const std::string rest = trimmed(s.substr(colon + 1));
        return rest.size() == 1 ? char(std::tolower(static_cast<unsigned char>(rest[0]))) : 0;
    }
    if (s.size() > 2 && s[s.size() - 2] == ' ') {
        const char last = char(std::tolower(static_cast<unsigned char>(s.back())));
        if (last == 's')
            return '1';
        if (last == 'z')
            return '2';
        if (last == 'h' || last == 'r')
            return last;
    }
    return 0;
}

QString originWords(char origin)
{
    switch (origin) {
    case '1':
        return QStringLiteral("origin choice 1");
    case '2':
        return QStringLiteral("origin choice 2");
    case 'h':
        return QStringLiteral("hexagonal axes");
    default:
        return QStringLiteral("rhombohedral axes");
    }
}

// The setting of a group number with an origin choice or axes; null when
// the group has no such setting.
const SpaceGroupSetting* settingOfNumber(int number, char origin, bool rhombohedralCell)
{
    bool alternate = false;
    if (origin == '2' || origin == 'r')
        alternate = true;
    else if (origin == 0)
        alternate = rhombohedralCell && isRhombohedralGroup(number);
    const SpaceGroupSettingKind kind = alternate ? SpaceGroupSettingKind::Alternate : SpaceGroupSettingKind::Standard;
    for (const SpaceGroupSetting& setting : spaceGroupSettings())
        if (setting.number == number && setting.kind == kind)
            return &setting;
    return nullptr;
}

// Whether a group has two origins or two axes settings.
bool hasTwoSettings(int number)
{
    for (const SpaceGroupSetting& setting : spaceGroupSettings())
        if (setting.number == number && setting.kind == SpaceGroupSettingKind::Alternate)
            return true;
    return false;
}

// The symbol of the table's setting of a group: its first or second setting.
std::string settingSymbol(int group, bool alternate)
{
    const SpaceGroupSettingKind kind = alternate ? SpaceGroupSettingKind::Alternate : SpaceGroupSettingKind::Standard;
    for (const SpaceGroupSetting& setting : spaceGroupSettings())
        if (setting.number == group && setting.kind == kind)
            return setting.symbol;
    return gSpaceGroupSymbols[group - 1];
}

// Whether two operators move every point alike: equal rotations, and
// translations equal but for whole cells.
bool sameOperator(const Matrix4& p, const Matrix4& q)
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            if (std::fabs(p[row][column] - q[row][column]) > 1e-6)
                return false;
        const double d = p[row][3] - q[row][3];
        if (std::fabs(d - std::nearbyint(d)) > 1e-6)
            return false;
    }
    return true;
}

bool sameOperatorSets(const std::vector<Matrix4>& a, const Matrix4* b, int bCount)
{
    return int(a.size()) == bCount && operatorsWithin(a.data(), int(a.size()), b, bCount) &&
           operatorsWithin(b, bCount, a.data(), int(a.size()));
}

// An operator of a magnetic CIF without its time-reversal field: the text
// up to its third comma ("-y+3/4,-x+3/4,-z,+1" gives "-y+3/4,-x+3/4,-z").
std::string positionalPart(const std::string& text)
{
    size_t at = 0;
    for (int commas = 0; commas < 3; ++commas) {
        at = text.find(',', at);
        if (at == std::string::npos)
            return text;
        if (commas < 2)
            ++at;
    }
    return text.substr(0, at);
}

// The text of an operator whose coefficients are whole numbers and whose
// translations are in [0, 1): each translation as the fraction it is, with
// a denominator up to 96, so that no image moves by rounding. Empty when the
// operator is of no such kind.
std::string exactOperatorText(const Matrix4& m)
{
    static const char kLetters[3] = {'x', 'y', 'z'};
    std::string out;
    for (int row = 0; row < 3; ++row) {
        if (row > 0)
            out += ',';
        bool first = true;
        for (int column = 0; column < 3; ++column) {
            const double c = m[row][column];
            if (std::fabs(c - std::nearbyint(c)) > 1e-6)
                return std::string();
            const long whole = std::lround(c);
            if (whole == 0)
                continue;
            out += whole < 0 ? "-" : first ? "" : "+";
            if (std::labs(whole) != 1)
                out += std::to_string(std::labs(whole));
            out += kLetters[column];
            first = false;
        }
        const double t = m[row][3];
        if (std::fabs(t) < 1e-9)
            continue;
        int denominator = 1;
        while (denominator <= 96 && std::fabs(t * denominator - std::nearbyint(t * denominator)) > 1e-5 * denominator)
            ++denominator;
        if (denominator > 96)
            return std::string();
        out += '+' + std::to_string(std::lround(t * denominator)) + '/' + std::to_string(denominator);
    }
    return out;
}

// The operator texts of matrices: exact fractions where they can be.
void operatorTexts(const std::vector<Matrix4>& matrices, std::vector<std::array<char, kSymmetryOperatorTextSize>>& out)
{
    out.assign(matrices.size(), {});
    for (size_t k = 0; k < matrices.size(); ++k) {
        const std::string exact = exactOperatorText(matrices[k]);
        if (exact.empty() || exact.size() >= size_t(kSymmetryOperatorTextSize)) {
            Matrix4 copy = matrices[k];
            formatSymmetryOperator(out[k].data(), copy);
        } else {
            std::snprintf(out[k].data(), kSymmetryOperatorTextSize, "%s", exact.c_str());
        }
    }
}

// The product a . b with its translation in [0, 1), exactly as it comes:
// no translation is snapped, so that operators a thousandth of a cell apart
// stay apart.
Matrix4 productOf(const Matrix4& a, const Matrix4& b)
{
    Matrix4 m;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = column == 3 ? a[row][3] : 0.0;
            for (int k = 0; k < 3; ++k)
                sum += a[row][k] * b[k][column];
            m[row][column] = sum;
        }
        const double t = m[row][3] - std::floor(m[row][3]);
        m[row][3] = t > 1.0 - 1e-9 ? 0.0 : t;
    }
    m[3][3] = 1.0;
    return m;
}

void addDistinct(std::vector<Matrix4>& list, const Matrix4& m)
{
    if (std::none_of(list.begin(), list.end(), [&](const Matrix4& o) { return sameOperator(o, m); }))
        list.push_back(m);
}

// The full list of operators of a setting, as matrices.
std::vector<Matrix4> settingMatrices(const SpaceGroupSetting& setting)
{
    auto operators = std::make_unique<SpaceGroupOperators>();
    generateSettingOperators(setting, *operators);
    return std::vector<Matrix4>(operators->matrices, operators->matrices + operators->count);
}

// An operator list of more rows than a crystal holds: its distinct
// operators become the list when they are few enough (repeats are dropped,
// every row counted); else it is a problem. A row that cannot be read stays
// as written, for the list's own check to name.
void reduceManyOperators(CifGroupStatements& s, const QString& blockName, QStringList& problems)
{
    if (s.manyOperators.empty())
        return;
    std::vector<Matrix4> distinct;
    std::vector<std::string> kept;
    for (const std::string& row : s.manyOperators) {
        Matrix4 m;
        if (parseSymmetryOperator(row.c_str(), m)) {
            if (std::any_of(distinct.begin(), distinct.end(), [&](const Matrix4& o) { return sameOperator(o, m); }))
                continue;
            distinct.push_back(m);
        }
        kept.push_back(row);
        if (kept.size() > size_t(kMaxSymmetryOperators)) {
            problems << QStringLiteral("The %1 symmetry operators of data block %2 hold more than %3 distinct ones, "
                                       "the most a crystal of Quarvex holds")
                            .arg(s.manyOperators.size())
                            .arg(blockName)
                            .arg(kMaxSymmetryOperators);
            s.manyOperators.clear();
            return;
        }
    }
    s.operators.assign(kept.size(), {});
    for (size_t k = 0; k < kept.size(); ++k)
        std::snprintf(s.operators[k].data(), kSymmetryOperatorTextSize, "%s", kept[k].c_str());
    s.manyOperators.clear();
}

// The distinct matrices of a list of operator texts (rows left empty are
// passed over: the older names put two loops in one category, whose rows
// each fills only in part); an empty list counts as the identity alone. A
// row that cannot be read is a problem.
std::vector<Matrix4> distinctMatrices(const std::vector<std::string>& texts, bool magnetic, const QString& what,
                                      const QString& blockName, QStringList& problems, bool& readable)
{
    std::vector<Matrix4> out;
    for (size_t k = 0; k < texts.size() && out.size() <= size_t(kMaxSymmetryOperators); ++k) {
        if (texts[k].empty())
            continue;
        Matrix4 m;
        QString reason;
        if (parseSymmetryOperator((magnetic ? positionalPart(texts[k]) : texts[k]).c_str(), m, &reason)) {
            addDistinct(out, m);
            continue;
        }
        problems << QStringLiteral("%1 (row %2 of the %3 of data block %4)").arg(reason).arg(k + 1).arg(what, blockName);
        readable = false;
    }
    if (out.empty()) {
        out.emplace_back();
        parseSymmetryOperator("x,y,z", out.back());
    }
    return out;
}

// The symmetry of a magnetic CIF's positions, as the operator list of a
// block that lists them: every operation combined with every centring (a
// loop left out counts as the identity alone), each without its
// time-reversal field, which says how moments turn and moves no atom.
void combineMagneticOperators(CifGroupStatements& s, const QString& blockName, QStringList& problems)
{
    if (s.operatorsRead || (s.magneticOperations.empty() && s.magneticCentrings.empty()))
        return;
    bool readable = true;
    const std::vector<Matrix4> operations = distinctMatrices(
        s.magneticOperations, true, QStringLiteral("magnetic symmetry operations"), blockName, problems, readable);
    const std::vector<Matrix4> centrings = distinctMatrices(
        s.magneticCentrings, true, QStringLiteral("magnetic symmetry centrings"), blockName, problems, readable);
    if (!readable)
        return;
    std::vector<Matrix4> combined;
    for (const Matrix4& centring : centrings) {
        for (const Matrix4& operation : operations) {
            addDistinct(combined, productOf(centring, operation));
            if (combined.size() > size_t(kMaxSymmetryOperators)) {
                problems << QStringLiteral("The magnetic operations and centrings of data block %1 give more than %2 "
                                           "symmetry operators, the most a crystal of Quarvex holds")
                                .arg(blockName)
                                .arg(kMaxSymmetryOperators);
                return;
            }
        }
    }
    operatorTexts(combined, s.operators);
    s.operatorsRead = true;
    s.operatorSource = CifGroupStatements::OperatorSource::Magnetic;
}

// The group that a block's generators make: every product of them until
// no new operator comes.
void generateFromGenerators(CifGroupStatements& s, const QString& blockName, QStringList& problems)
{
    if (s.operatorsRead || s.generators.empty())
        return;
    bool readable = true;
    const std::vector<Matrix4> generators =
        distinctMatrices(s.generators, false, QStringLiteral("symmetry generators"), blockName, problems, readable);
    if (!readable)
        return;
    std::vector<Matrix4> group;
    group.emplace_back();
    parseSymmetryOperator("x,y,z", group.back());
    for (size_t k = 0; k < group.size(); ++k) {
        for (const Matrix4& g : generators) {
            addDistinct(group, productOf(group[k], g));
            if (group.size() > size_t(kMaxSymmetryOperators)) {
                problems << QStringLiteral("The symmetry generators of data block %1 give more than %2 operators, "
                                           "the most a crystal of Quarvex holds")
                                .arg(blockName)
                                .arg(kMaxSymmetryOperators);
                return;
            }
        }
    }
    operatorTexts(group, s.operators);
    s.operatorsRead = true;
    s.operatorSource = CifGroupStatements::OperatorSource::Generators;
}

// A statement weighed: whether it can be used, the group it names and, for
// symbols and Hall symbols, its setting or operators.
struct Weighed {
    const CifGroupStatement* statement = nullptr;
    bool usable = false;
    int number = 0;
    const SpaceGroupSetting* setting = nullptr; // symbols; Hall symbols of a tabled setting
    std::vector<Matrix4> operators;             // Hall symbols
    QString why;                                // why it cannot be used
};

// The statements of one use, best first (by rank, then file order).
std::vector<const CifGroupStatement*> statementsOf(const CifGroupStatements& s, Use use)
{
    std::vector<const CifGroupStatement*> out;
    for (const CifGroupStatement& statement : s.singles)
        if (statement.item->use == use)
            out.push_back(&statement);
    std::stable_sort(out.begin(), out.end(), [](const CifGroupStatement* a, const CifGroupStatement* b) {
        return a->item->rank < b->item->rank;
    });
    return out;
}

Weighed weighNumber(const CifGroupStatement& s)
{
    Weighed w;
    w.statement = &s;
    w.number = numberOf(trimmed(s.text));
    w.usable = w.number > 0;
    if (!w.usable)
        w.why = QStringLiteral("names no space group (a number from 1 to 230)");
    return w;
}

// A short monoclinic symbol that no table lists ("B 21", also written
// "B2(1)"): its one position stands on the axis the cell says is unique,
// the one whose angle is not 90 degrees; the full symbol on that axis
// ("B 1 21 1") names the setting. The axis decides the group ("B 1 21 1" is
// P 21 in a centred cell, "B 1 1 21" C 2), so a cell of three right angles,
// or of more than one other, names none.
const SpaceGroupSetting* shortMonoclinicSetting(const std::string& symbol, const double cell[6])
{
    std::string plain;
    for (const char c : plainGroupSymbol(symbol))
        if (c != ' ' && c != '\t' && c != '_')
            plain += c;
    if (plain.size() < 2 || !std::strchr("PABCIF", std::toupper(static_cast<unsigned char>(plain[0]))))
        return nullptr;
    // One position of a monoclinic group: a twofold axis, a plane, or both.
    std::string position = plain.substr(1);
    for (char& c : position)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t slash = position.find('/');
    const std::string axisPart = position.substr(0, slash);
    const std::string planePart = slash == std::string::npos ? std::string() : position.substr(slash + 1);
    auto isPlane = [](const std::string& t) { return t.size() == 1 && std::strchr("mabcnde", t[0]); };
    const bool monoclinic = slash == std::string::npos
                                ? axisPart == "2" || axisPart == "21" || isPlane(axisPart)
                                : (axisPart == "2" || axisPart == "21") && isPlane(planePart);
    if (!monoclinic)
        return nullptr;
    int unique = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (nearlyEqual(cell[3 + axis], 90.0, 0.01))
            continue;
        if (unique >= 0)
            return nullptr;
        unique = axis;
    }
    if (unique < 0)
        return nullptr;
    std::string full(1, plain[0]);
    for (int axis = 0; axis < 3; ++axis)
        full += ' ' + (axis == unique ? position : std::string("1"));
    if (const SpaceGroupSetting* tabled = findSpaceGroupSetting(full.c_str()))
        return tabled;
    return findSpaceGroupSettingInAnyAxisOrder(full.c_str());
}

Weighed weighSymbol(const CifGroupStatement& s, const double cell[6])
{
    Weighed w;
    w.statement = &s;
    // An empty symbol is the triclinic group without symmetry.
    const std::string symbol = trimmed(s.text).empty() ? std::string("P 1") : s.text;
    w.setting = findSpaceGroupSetting(symbol.c_str(), isRhombohedralCell(cell));
    // A full symbol written on other axes than the tables' ("B 1 21 1",
    // "P 1 -1 1") still names its group, on the file's own axes.
    if (!w.setting)
        w.setting = findSpaceGroupSettingInAnyAxisOrder(symbol.c_str());
    if (!w.setting)
        w.setting = shortMonoclinicSetting(symbol, cell);
    w.usable = w.setting != nullptr;
    w.number = w.setting ? w.setting->number : 0;
    if (!w.usable)
        w.why = QStringLiteral("names no space group Quarvex knows");
    return w;
}

// A Hall symbol, weighed beside the setting the symbol or number names
// (hint, when there is one): a Hall symbol of that very setting is that
// setting, also one no table lists (a centred cell the symbol spells on
// other axes).
Weighed weighHall(const CifGroupStatement& s, int hintNumber, const SpaceGroupSetting* hint)
{
    Weighed w;
    w.statement = &s;
    QString reason;
    if (!hallSymbolOperators(s.text.c_str(), w.operators, &reason)) {
        w.why = QStringLiteral("is no Hall symbol Quarvex can read (%1)").arg(reason);
        return w;
    }
    w.usable = true;
    if (hint) {
        const std::vector<Matrix4> named = settingMatrices(*hint);
        if (sameOperatorSets(w.operators, named.data(), int(named.size()))) {
            w.setting = hint;
            w.number = hint->number;
            return w;
        }
    }
    w.setting = findSettingOfOperators(w.operators.data(), int(w.operators.size()), hintNumber);
    w.number = w.setting ? w.setting->number
                         : spaceGroupNumberOfOperators(w.operators.data(), int(w.operators.size()), hintNumber);
    return w;
}

QString quoted(const std::string& s)
{
    return QStringLiteral("'%1'").arg(shownText(s.c_str()));
}

// "the space group 'P n m a' (number 62)" of a weighed symbol, number or Hall symbol.
QString groupWords(const Weighed& w)
{
    const Use use = w.statement->item->use;
    if (use == Use::Number)
        return QStringLiteral("space group number %1").arg(w.number);
    if (use == Use::Hall) {
        if (w.number > 0)
            return QStringLiteral("the Hall symbol %1 (space group %2, number %3)")
                .arg(quoted(w.statement->text), QLatin1String(gSpaceGroupSymbols[w.number - 1]))
                .arg(w.number);
        return QStringLiteral("the Hall symbol %1").arg(quoted(w.statement->text));
    }
    return QStringLiteral("the space group %1 (number %2)").arg(quoted(w.statement->text)).arg(w.number);
}

QString itemWords(const CifGroupStatement& s)
{
    return text(s.name);
}

// The record's group from a setting: the table's first or second setting
// by number, any other through its operators.
void setRecordToSetting(StructureFileRecord& record, const SpaceGroupSetting& setting)
{
    record.spaceGroupNumber = int16_t(setting.number);
    record.useAlternateSetting = setting.kind == SpaceGroupSettingKind::Alternate;
    record.symmetryOperatorCount = 1;
    std::snprintf(record.symmetryOperatorText[0], kSymmetryOperatorTextSize, "x,y,z");
    if (setting.kind == SpaceGroupSettingKind::Other) {
        auto operators = std::make_unique<SpaceGroupOperators>();
        generateSettingOperators(setting, *operators);
        record.symmetryOperatorCount = int16_t(operators->count);
        for (int k = 0; k < operators->count; ++k)
            std::memcpy(record.symmetryOperatorText[k], operators->texts[k], kSymmetryOperatorTextSize);
    }
}

void setRecordToOperators(StructureFileRecord& record, const std::vector<Matrix4>& matrices, int number)
{
    std::vector<std::array<char, kSymmetryOperatorTextSize>> texts;
    operatorTexts(matrices, texts);
    record.spaceGroupNumber = int16_t(number > 0 ? number : 1);
    record.useAlternateSetting = false;
    record.symmetryOperatorCount = int16_t(texts.size());
    for (size_t k = 0; k < texts.size(); ++k)
        std::memcpy(record.symmetryOperatorText[k], texts[k].data(), kSymmetryOperatorTextSize);
}

// Whether a Hall symbol ends in a change of basis, "(x-z,y,z)", rather than
// of origin, "(0 0 1)".
bool statesChangeOfBasis(const std::string& hall)
{
    const size_t open = hall.find('(');
    return open != std::string::npos && hall.find_first_of("xyzXYZ", open) != std::string::npos;
}

// The decision about the named group (as if the block listed no operators).
struct NamedGroup {
    std::vector<Weighed> numbers, symbols, halls;
    const Weighed* number = nullptr; // the number used
    const Weighed* symbol = nullptr; // the symbol used
    const Weighed* hall = nullptr;   // the Hall symbol used
    const CifGroupStatement* code = nullptr;
    char codeOrigin = 0;
    const SpaceGroupSetting* setting = nullptr; // the setting symbol or number name, with its origin
    bool settingStated = false;                 // its origin or axes are stated (suffix or code)
    bool bySymbol = false;                      // a symbol names the setting (its cell and axes)
    // Statements that cannot be used where no other of their kind can: told
    // with what the structure was built from instead.
    std::vector<const Weighed*> aside;
    int groupNumber = 0;                        // the group they name (the number wins over the symbol)
    QString source;                             // what names it, for the sentences
    // The sentences about the named group. One that says what built the
    // structure says it only once that is known (builtBy is its own
    // guess: the symbol's setting), so that no notice names two sources.
    struct Sentence {
        QString text;
        QString builtBy; // "in 'P n m a'", "from the Hall symbol"; empty for a sentence naming no source
        // The sentence of a symbol beside a number of another group, which
        // says the number is used: only where nothing else built the
        // structure. A Hall symbol's sentence, or that of listed
        // operators, tells the two with what built it (symbolBesideNumber).
        bool symbolBesideNumber = false;
    };
    std::vector<Sentence> sentences;
    QString symbolBesideNumber; // "names the space group 'P 21/m' (number 11) by its symbol and number 4"

    // The sentences, saying that listBuilt (what the structure was built
    // from, when the listed operators built it) or else the Hall symbol or
    // the setting named built the structure.
    QStringList texts(const QString& listBuilt = QString()) const
    {
        QStringList out;
        for (const Sentence& sentence : sentences) {
            if (sentence.symbolBesideNumber) {
                if (listBuilt.isEmpty() && !hall)
                    out << sentence.text + QStringLiteral("; group %1 is used.").arg(groupNumber);
                continue;
            }
            if (sentence.builtBy.isEmpty()) {
                out << sentence.text;
                continue;
            }
            const QString by = !listBuilt.isEmpty() ? QStringLiteral("from ") + listBuilt
                               : hall           ? QStringLiteral("from the Hall symbol")
                                                : sentence.builtBy;
            out << sentence.text + QStringLiteral("; the structure is built %1.").arg(by);
        }
        return out;
    }
};

// Whether operators are those of the setting the symbol or number states:
// a symbol states its cell and axes, and its origin where it has a suffix
// or a code gives one; a number states a setting only with a code.
bool agreesWithSetting(const NamedGroup& g, const std::vector<Matrix4>& operators)
{
    if (!g.setting || (!g.bySymbol && !g.settingStated))
        return true;
    auto same = [&](const SpaceGroupSetting& setting) {
        const std::vector<Matrix4> matrices = settingMatrices(setting);
        return sameOperatorSets(operators, matrices.data(), int(matrices.size()));
    };
    if (same(*g.setting))
        return true;
    if (g.settingStated || g.setting->kind == SpaceGroupSettingKind::Other)
        return false;
    // A symbol without an origin: either origin of the group agrees.
    for (const SpaceGroupSetting& setting : spaceGroupSettings())
        if (setting.number == g.setting->number && setting.kind != SpaceGroupSettingKind::Other && same(setting))
            return true;
    return false;
}

NamedGroup weighNamedGroup(const CifGroupStatements& s, const double cell[6], const QString& blockName)
{
    NamedGroup g;
    const bool rhombohedralCell = isRhombohedralCell(cell);
    for (const CifGroupStatement* statement : statementsOf(s, Use::Number))
        g.numbers.push_back(weighNumber(*statement));
    for (const CifGroupStatement* statement : statementsOf(s, Use::Symbol))
        g.symbols.push_back(weighSymbol(*statement, cell));
    for (const Weighed& w : g.numbers)
        if (w.usable && !g.number)
            g.number = &w;
    for (const Weighed& w : g.symbols)
        if (w.usable && !g.symbol)
            g.symbol = &w;
    const int hint = g.number ? g.number->number : g.symbol ? g.symbol->number : 0;
    const SpaceGroupSetting* hintSetting =
        g.symbol && (!g.number || g.number->number == g.symbol->number) ? g.symbol->setting : nullptr;
    for (const CifGroupStatement* statement : statementsOf(s, Use::Hall))
        g.halls.push_back(weighHall(*statement, hint, hintSetting));
    for (const Weighed& w : g.halls)
        if (w.usable && !g.hall)
            g.hall = &w;
    if (const auto codes = statementsOf(s, Use::CoordinateSystem); !codes.empty()) {
        g.code = codes.front();
        g.codeOrigin = originOfCode(g.code->text);
    }

    // Items that cannot be used beside one that can: each set aside, and why.
    auto setAside = [&](const std::vector<Weighed>& list, const Weighed* used) {
        for (const Weighed& w : list)
            if (!w.usable && !used)
                g.aside.push_back(&w);
        if (!used)
            return;
        for (const Weighed& w : list)
            if (!w.usable)
                g.sentences.push_back({QStringLiteral("Data block %1 gives %2 in %3, which %4; it is set aside and %5 "
                                                      "(%6) is used.")
                                           .arg(blockName, quoted(w.statement->text), itemWords(*w.statement), w.why,
                                                quoted(used->statement->text), itemWords(*used->statement)),
                                       QString()});
    };
    setAside(g.numbers, g.number);
    setAside(g.symbols, g.symbol);
    setAside(g.halls, g.hall);

    // Two numbers, or two symbols, of different groups.
    for (const Weighed& w : g.numbers)
        if (g.number && w.usable && &w != g.number && w.number != g.number->number)
            g.sentences.push_back({QStringLiteral("Data block %1 gives the space group number %2 in %3 and %4 in %5; "
                                                  "the current item, %5 = %4, is used.")
                                       .arg(blockName, text(trimmed(w.statement->text)), itemWords(*w.statement),
                                            text(trimmed(g.number->statement->text)), itemWords(*g.number->statement)),
                                   QString()});
    // Whether two symbols of one group state different settings: a symbol
    // without an origin suffix states none of the two origins.
    auto differentSettings = [](const Weighed& a, const Weighed& b) {
        if (a.setting == b.setting)
            return false;
        const bool originOnly = a.setting->kind != SpaceGroupSettingKind::Other &&
                                b.setting->kind != SpaceGroupSettingKind::Other;
        return !originOnly || (suffixOf(a.statement->text) && suffixOf(b.statement->text));
    };
    for (const Weighed& w : g.symbols) {
        if (!g.symbol || !w.usable || &w == g.symbol)
            continue;
        if (w.number != g.symbol->number)
            g.sentences.push_back({QStringLiteral("Data block %1 gives the space group '%2' in %3 and '%4' in %5; the "
                                                  "current item, '%4', is used.")
                                       .arg(blockName, text(w.statement->text), itemWords(*w.statement),
                                            text(g.symbol->statement->text), itemWords(*g.symbol->statement)),
                                   QString()});
        else if (differentSettings(w, *g.symbol) && w.statement->item->rank < 3 &&
                 g.symbol->statement->item->rank < 3)
            // The reference symbol names the group's type, never its setting.
            g.sentences.push_back({QStringLiteral("Data block %1 gives two settings of space group %2: %3 in %4 and %5 "
                                                  "in %6")
                                       .arg(blockName)
                                       .arg(w.number)
                                       .arg(quoted(w.statement->text), itemWords(*w.statement),
                                            quoted(g.symbol->statement->text), itemWords(*g.symbol->statement)),
                                   QStringLiteral("in ") + quoted(g.symbol->statement->text)});
    }

    // The setting the symbol or number names, with the origin choice.
    if (g.symbol && (!g.number || g.number->number == g.symbol->number)) {
        g.groupNumber = g.symbol->number;
        g.setting = g.symbol->setting;
        g.bySymbol = true;
        g.source = QStringLiteral("%1 (%2)").arg(quoted(g.symbol->statement->text), itemWords(*g.symbol->statement));
        char suffix = suffixOf(g.symbol->statement->text);
        // A symbol without an origin beside one of the group that states it.
        for (const Weighed& w : g.symbols)
            if (!suffix && w.usable && w.number == g.groupNumber && suffixOf(w.statement->text) &&
                w.statement->item->rank < 3) {
                suffix = suffixOf(w.statement->text);
                g.setting = w.setting;
                g.source = QStringLiteral("%1 (%2)").arg(quoted(w.statement->text), itemWords(*w.statement));
            }
        g.settingStated = suffix != 0;
        if (g.codeOrigin && suffix && suffix != g.codeOrigin && hasTwoSettings(g.groupNumber)) {
            g.sentences.push_back({QStringLiteral("Data block %1 gives %2 in %3 but %4 in %5")
                                       .arg(blockName, quoted(g.symbol->statement->text),
                                            itemWords(*g.symbol->statement), originWords(g.codeOrigin),
                                            itemWords(*g.code)),
                                   QStringLiteral("in ") + quoted(g.symbol->statement->text)});
        } else if (g.codeOrigin && !suffix) {
            const std::string withCode = trimmed(g.symbol->statement->text) + ":" + g.codeOrigin;
            if (const SpaceGroupSetting* coded = findSpaceGroupSetting(withCode.c_str(), isRhombohedralCell(cell));
                coded && coded->number == g.groupNumber && hasTwoSettings(g.groupNumber)) {
                g.setting = coded;
                g.settingStated = true;
                g.source += QStringLiteral(" in %1 (%2)").arg(originWords(g.codeOrigin), itemWords(*g.code));
            } else if (g.codeOrigin == '2' || g.codeOrigin == 'r') {
                g.sentences.push_back({QStringLiteral("Data block %1 gives %2 in %3, but %4 has no such setting; the "
                                                      "code is not used.")
                                           .arg(blockName, originWords(g.codeOrigin), itemWords(*g.code),
                                                quoted(g.symbol->statement->text)),
                                       QString()});
            }
        }
    } else if (g.number) {
        g.groupNumber = g.number->number;
        if (g.symbol) {
            g.symbolBesideNumber = QStringLiteral("names the space group '%1' (number %2) by its symbol and number %3")
                                       .arg(text(g.symbol->statement->text))
                                       .arg(g.symbol->number)
                                       .arg(g.groupNumber);
            g.sentences.push_back(
                {QStringLiteral("Data block %1 %2").arg(blockName, g.symbolBesideNumber), QString(), true});
        }
        g.setting = settingOfNumber(g.groupNumber, g.codeOrigin, rhombohedralCell);
        g.settingStated = g.codeOrigin != 0 && g.setting;
        g.source = QStringLiteral("space group number %1 (%2)").arg(g.groupNumber).arg(itemWords(*g.number->statement));
        if (g.codeOrigin && !g.setting) {
            if (g.codeOrigin == '2' || g.codeOrigin == 'r')
                g.sentences.push_back({QStringLiteral("Data block %1 gives %2 in %3, but space group %4 has no such "
                                                      "setting; the code is not used.")
                                           .arg(blockName, originWords(g.codeOrigin), itemWords(*g.code))
                                           .arg(g.groupNumber),
                                       QString()});
            g.setting = settingOfNumber(g.groupNumber, 0, rhombohedralCell);
        } else if (g.codeOrigin) {
            g.source += QStringLiteral(" in %1 (%2)").arg(originWords(g.codeOrigin), itemWords(*g.code));
        }
    }

    // A Hall symbol beside them: another group, or another setting.
    if (g.hall && g.groupNumber > 0) {
        if (!g.symbolBesideNumber.isEmpty())
            g.sentences.push_back({QStringLiteral("Data block %1 %2, and gives %3 in %4")
                                       .arg(blockName, g.symbolBesideNumber, groupWords(*g.hall),
                                            itemWords(*g.hall->statement)),
                                   QStringLiteral("from the Hall symbol")});
        else if (g.hall->number != g.groupNumber)
            g.sentences.push_back({QStringLiteral("Data block %1 gives %2 in %3, but %4")
                                       .arg(blockName, groupWords(*g.hall), itemWords(*g.hall->statement),
                                            g.symbol && g.symbol->number == g.groupNumber
                                                ? QStringLiteral("%1 in %2").arg(groupWords(*g.symbol),
                                                                                itemWords(*g.symbol->statement))
                                                : QStringLiteral("%1 in %2").arg(groupWords(*g.number),
                                                                                itemWords(*g.number->statement))),
                                   QStringLiteral("from the Hall symbol")});
        // A Hall symbol that states its change of basis says that the cell
        // is none of the symbol's tabled ones: the symbol then names only
        // the group, which the two share.
        else if (!agreesWithSetting(g, g.hall->operators) && !statesChangeOfBasis(g.hall->statement->text))
            g.sentences.push_back({QStringLiteral("Data block %1 gives two settings of space group %2: %3 and the "
                                                  "Hall symbol %4 (%5)")
                                       .arg(blockName)
                                       .arg(g.groupNumber)
                                       .arg(g.source, quoted(g.hall->statement->text), itemWords(*g.hall->statement)),
                                   QStringLiteral("from the Hall symbol")});
    }
    if (g.code && !g.symbol && !g.number && !g.hall)
        g.sentences.push_back({QStringLiteral("Data block %1 gives %2 in %3, but no space group; the code is not used.")
                                   .arg(blockName, quoted(g.code->text), itemWords(*g.code)),
                               QString()});
    if (g.hall)
        g.source = QStringLiteral("the Hall symbol %1 (%2)").arg(quoted(g.hall->statement->text),
                                                                 itemWords(*g.hall->statement));
    return g;
}

// The sentences of statements that cannot be used, set aside for what
// built the structure. A symbol no table knows beside the number that
// builds the group is told on its own (as a setting that cannot be built).
QStringList asideSentences(const NamedGroup& g, const QString& built, const QString& blockName)
{
    QStringList sentences;
    for (const Weighed* w : g.aside) {
        if (w->statement->item->use == Use::Symbol && !g.symbol && !g.hall && g.number)
            continue;
        sentences << QStringLiteral("Data block %1 gives %2 in %3, which %4; it is set aside and the structure is "
                                    "built from %5.")
                         .arg(blockName, quoted(w->statement->text), itemWords(*w->statement), w->why, built);
    }
    return sentences;
}

// What built the record, for sentences: the named group, or the list.
QString listWords(const CifGroupStatements& s)
{
    switch (s.operatorSource) {
    case CifGroupStatements::OperatorSource::Magnetic:
        return QStringLiteral("the magnetic operations and centrings (%1)").arg(text(s.magneticName));
    case CifGroupStatements::OperatorSource::Generators:
        return QStringLiteral("the generators in %1").arg(text(s.generatorsName));
    default:
        if (s.operators.size() == 1)
            return QStringLiteral("the 1 symmetry operator of %1").arg(text(s.operatorsName));
        return QStringLiteral("the %1 symmetry operators of %2")
            .arg(s.operators.size())
            .arg(text(s.operatorsName));
    }
}

// The sentences of items the reader does not use that bear on the
// structure, and of a superspace group.
QStringList unreadItemSentences(const CifGroupStatements& s, const QString& built, bool builtFromOperators,
                                const QString& blockName)
{
    QStringList sentences;
    QStringList superspace;
    std::string superspaceName;
    for (const CifGroupStatement& statement : s.others) {
        const Use use = statement.item->use;
        if (use == Use::Superspace) {
            superspace << text(statement.name);
            const std::string key = nameKey(statement.item->name);
            if (superspaceName.empty() && (key == "_space_group_ssg_name" || key == "_space_group_magn_ssg_name"))
                superspaceName = trimmed(statement.text);
        } else if (use == Use::NotRead || (use == Use::MagneticName && !builtFromOperators)) {
            sentences << QStringLiteral("Data block %1 gives %2, which Quarvex does not read; the structure is "
                                        "built from %3.")
                             .arg(blockName, text(statement.name), built);
        }
    }
    if (!superspace.isEmpty())
        sentences.prepend(QStringLiteral("Data block %1 describes a modulated structure: its superspace group%2 (%3) "
                                         "is not used, so the modulation is not shown; the crystal shows the listed "
                                         "sites as they are, built from %4.")
                              .arg(blockName,
                                   superspaceName.empty() ? QString() : QStringLiteral(" ") + quoted(superspaceName),
                                   superspace.join(QStringLiteral(", ")), built));
    return sentences;
}

// Whether operators keep the lengths and angles of the cell.
bool keepsCell(const Matrix4* matrices, int count, const double cell[6])
{
    auto list = std::make_unique<SpaceGroupOperators>();
    list->count = std::min(count, kMaxSymmetryOperators);
    std::copy(matrices, matrices + list->count, list->matrices);
    return symmetryCellMismatch(*list, 1, cell, QString()).isEmpty();
}

// A listed operator list judged as a whole against the group the block
// names (which keeps the cell): rows that are no operator of the cell,
// rows that repeat an earlier one (but for whole cells), and whether the
// rest is closed. The list gives way to the named group when the group
// holds every other row and the list is no group of its own that the
// structure could stand on: a row is no operator, or rows repeat and leave
// fewer operators than the group has, or the rows are not closed.
struct RowsJudged {
    bool givesWay = false;
    std::vector<int> offCell;                  // rows that do not keep the cell
    std::vector<std::pair<int, int>> repeats;  // a row, and the earlier row it repeats
    std::optional<std::pair<int, int>> open;   // two rows whose product is no row
    Matrix4 openProduct;
    int distinct = 0;                          // the distinct rows that keep the cell
    int groupCount = 0;
};

// The operator of the group a row is, translations taken modulo whole
// cells and within the rounding of decimals written to three places; -1
// when it is none.
int groupIndexOf(const Matrix4& row, const std::vector<Matrix4>& group)
{
    for (size_t g = 0; g < group.size(); ++g) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i) {
            for (int j = 0; j < 3 && same; ++j)
                same = std::fabs(row[i][j] - group[g][i][j]) < 1e-6;
            const double d = row[i][3] - group[g][i][3];
            same = same && std::fabs(d - std::nearbyint(d)) < 2e-3;
        }
        if (same)
            return int(g);
    }
    return -1;
}

RowsJudged judgeRows(const std::vector<Matrix4>& rows, const std::vector<Matrix4>& group, const double cell[6])
{
    RowsJudged judged;
    judged.groupCount = int(group.size());
    if (group.empty() || !keepsCell(group.data(), int(group.size()), cell))
        return judged;
    // Each row that keeps the cell as the group's operator it is; the
    // first row of each operator counts, the others repeat it.
    std::vector<int> rowOfOperator(group.size(), -1);
    std::vector<int> listed; // the group's operators the rows give, in row order
    for (size_t k = 0; k < rows.size(); ++k) {
        if (!keepsCell(&rows[k], 1, cell)) {
            judged.offCell.push_back(int(k));
            continue;
        }
        const int g = groupIndexOf(rows[k], group);
        if (g < 0)
            return judged; // a row of another group: the list is no slip of this one
        if (rowOfOperator[size_t(g)] >= 0) {
            judged.repeats.emplace_back(int(k), rowOfOperator[size_t(g)]);
            continue;
        }
        rowOfOperator[size_t(g)] = int(k);
        listed.push_back(g);
    }
    judged.distinct = int(listed.size());
    if (judged.distinct == judged.groupCount) {
        // The whole group, with rows besides that are no operator.
        judged.givesWay = !judged.offCell.empty();
        return judged;
    }
    // Whether the operators listed are closed: a product that is no row.
    for (size_t a = 0; a < listed.size() && !judged.open; ++a)
        for (size_t b = 0; b < listed.size() && !judged.open; ++b) {
            const Matrix4 product = productOf(group[size_t(listed[a])], group[size_t(listed[b])]);
            const int g = groupIndexOf(product, group);
            if (g < 0 || rowOfOperator[size_t(g)] < 0) {
                judged.open = std::make_pair(rowOfOperator[size_t(listed[a])], rowOfOperator[size_t(listed[b])]);
                judged.openProduct = product;
            }
        }
    judged.givesWay = !judged.offCell.empty() || !judged.repeats.empty() || judged.open.has_value();
    return judged;
}

// "row 4, 'x,-y,-z'," or "rows 2 and 3, 'x-1,y,z' and 'x,y-1,z',"; a
// long run of rows is named by its first few.
QString rowsWords(const std::vector<int>& rows, const CifGroupStatements& s)
{
    constexpr size_t kNamed = 4;
    QStringList numbers, texts;
    for (size_t k = 0; k < rows.size() && k < kNamed; ++k) {
        numbers << QString::number(rows[k] + 1);
        texts << QStringLiteral("'%1'").arg(shownText(s.operators[size_t(rows[k])].data()));
    }
    if (rows.size() > kNamed) {
        numbers << QStringLiteral("%1 more").arg(rows.size() - kNamed);
        texts << QStringLiteral("others");
    }
    auto listed = [](const QStringList& items) {
        if (items.size() == 1)
            return items.front();
        return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
               items.back();
    };
    return QStringLiteral("%1 %2, %3,").arg(rows.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                                            listed(numbers), listed(texts));
}

// The sentence of a list that gives way to the named group: what is wrong
// with it, row by row, and what built the structure instead.
QString givenWaySentence(const RowsJudged& judged, const CifGroupStatements& s, const NamedGroup& named,
                         const QString& blockName)
{
    QStringList clauses;
    if (!judged.offCell.empty())
        clauses << QStringLiteral("%1 %2 not keep the lengths and angles of the cell (check %3 for a typing slip)")
                       .arg(rowsWords(judged.offCell, s),
                            judged.offCell.size() == 1 ? QStringLiteral("does") : QStringLiteral("do"),
                            judged.offCell.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    // Repeats by the row they repeat, in the order of that row.
    std::vector<std::pair<int, int>> repeats = judged.repeats;
    std::stable_sort(repeats.begin(), repeats.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (size_t at = 0; at < repeats.size();) {
        const int earlier = repeats[at].second;
        std::vector<int> rows;
        bool wholeCells = false;
        for (; at < repeats.size() && repeats[at].second == earlier; ++at) {
            rows.push_back(repeats[at].first);
            Matrix4 a, b;
            parseSymmetryOperator(s.operators[size_t(repeats[at].first)].data(), a);
            parseSymmetryOperator(s.operators[size_t(earlier)].data(), b);
            for (int row = 0; row < 3; ++row)
                wholeCells = wholeCells || std::fabs(a[row][3] - b[row][3]) > 0.5;
        }
        clauses << QStringLiteral("%1 %2 row %3%4")
                       .arg(rowsWords(rows, s),
                            rows.size() == 1 ? QStringLiteral("repeats") : QStringLiteral("repeat"))
                       .arg(earlier + 1)
                       .arg(wholeCells ? QStringLiteral(" but for whole cells") : QString());
    }
    if (clauses.isEmpty() && judged.open) {
        Matrix4 product = judged.openProduct;
        std::string exact = exactOperatorText(product);
        if (exact.empty()) {
            char textOf[kSymmetryOperatorTextSize];
            formatSymmetryOperator(textOf, product);
            exact = textOf;
        }
        const auto [a, b] = *judged.open;
        clauses << (a == b ? QStringLiteral("row %1 applied twice gives '%2', which is none of its rows").arg(a + 1)
                           : QStringLiteral("the product of rows %1 and %2 gives '%3', which is none of its rows")
                                 .arg(a + 1)
                                 .arg(b + 1))
                       .arg(QString::fromStdString(exact));
    }
    QString what = clauses.join(QStringLiteral("; "));
    if (judged.distinct < judged.groupCount)
        what += QStringLiteral(", so only %1 of the group's %2 operators %3 listed")
                    .arg(judged.distinct)
                    .arg(judged.groupCount)
                    .arg(judged.distinct == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    const size_t setAside = judged.offCell.size() + judged.repeats.size();
    const QString built =
        setAside == 0   ? QStringLiteral("The structure is built from %1, whose operators hold every listed row.")
        : setAside == 1 ? QStringLiteral("That row is set aside, and the structure is built from %1, whose operators "
                                         "hold every other row.")
                        : QStringLiteral("Those rows are set aside, and the structure is built from %1, whose "
                                         "operators hold every other row.");
    return QStringLiteral("Data block %1 lists symmetry operators in %2 that do not make up the space group it names: "
                          "%3. %4")
        .arg(blockName, text(s.operatorsName), what, built.arg(named.source));
}

bool namesSuperspaceGroup(const CifGroupStatements& s)
{
    return std::any_of(s.others.begin(), s.others.end(),
                       [](const CifGroupStatement& o) { return o.item->use == Use::Superspace; });
}

} // namespace

const std::vector<CifGroupItem>& cifGroupItems()
{
    return kGroupItems;
}

const CifGroupItem* findCifGroupItem(const std::string& name)
{
    const std::string key = nameKey(name);
    for (const CifGroupItem& item : kGroupItems)
        if (nameKey(item.name) == key || (item.olderName && nameKey(item.olderName) == key))
            return &item;
    return nullptr;
}

bool isRhombohedralCell(const double cell[6])
{
    return nearlyEqual(cell[0], cell[1], 1e-3 * cell[0]) && nearlyEqual(cell[0], cell[2], 1e-3 * cell[0]) &&
           nearlyEqual(cell[3], cell[4], 0.01) && nearlyEqual(cell[3], cell[5], 0.01) && !nearlyEqual(cell[3], 90.0, 0.01);
}

bool readCifGroupItem(CifLibrary& library, int block, int c, int i, CifGroupStatements& statements)
{
    std::string name = writtenName(library.item(block, c, i));
    // A name the file writes as the dictionary does keeps its case in its
    // category and keyword, not in the full name.
    if (const CifString* keyword = library.itemKeyword(block, c, i);
        keyword && keyword->data && !(library.item(block, c, i)->writtenName &&
                                      library.item(block, c, i)->writtenName->aliasName.length > 0)) {
        const CifCategory* category = library.category(block, c);
        if (category && category->name.data && nameKey(name) == nameKey(std::string("_") + category->name.data + "." +
                                                                         keyword->data))
            name = std::string("_") + category->name.data + "." + keyword->data;
    }
    const CifGroupItem* item = findCifGroupItem(name);
    if (!item)
        return false;
    const int rows = int(library.itemValues(block, c, i)->count);
    // The text of a row as written, also one the dictionary's checks find
    // fault with; empty for "?", "." and a row the item lacks.
    auto textAt = [&](int row) {
        CifString* value = nullptr;
        const int status = library.getText(&value, block, c, i, row);
        if (status == kCifUnknown || status == kCifInapplicable || status == kCifBadRow || status == kCifBadItem ||
            status == kCifBadCategory || status == kCifBadBlock || !value || !value->data)
            return std::optional<std::string>();
        return std::optional<std::string>(value->data);
    };
    auto column = [&]() {
        std::vector<std::string> texts(size_t(std::max(rows, 0)));
        for (int r = 0; r < rows; ++r)
            texts[size_t(r)] = textAt(r).value_or(std::string());
        return texts;
    };
    // A category written in several parts keeps each value in a row of its
    // own part: the first row with a value is the item's.
    auto first = [&]() {
        for (int r = 0; r < rows; ++r)
            if (std::optional<std::string> value = textAt(r))
                return value;
        return std::optional<std::string>();
    };
    switch (item->use) {
    case Use::Number:
    case Use::Symbol:
    case Use::Hall:
    case Use::CoordinateSystem:
        // "?" and "." say nothing about the group.
        if (std::optional<std::string> value = first())
            statements.singles.push_back({item, name, *value});
        return true;
    case Use::Operators: {
        // The current item wins over the older one, whatever their order.
        if (statements.operatorsRead && item->rank > statements.operatorsRank)
            return true;
        statements.operatorsRank = item->rank;
        statements.operatorsName = name;
        statements.manyOperators.clear();
        statements.operators.clear();
        statements.operatorsRead = true;
        statements.operatorSource = CifGroupStatements::OperatorSource::List;
        if (rows > kMaxSymmetryOperators) {
            // Repeats may bring it back within what a crystal holds.
            statements.manyOperators = column();
            return true;
        }
        statements.operators.assign(size_t(std::max(rows, 0)), {});
        for (int r = 0; r < rows; ++r) {
            CifString* value = nullptr;
            library.getText(&value, block, c, i, r);
            std::snprintf(statements.operators[size_t(r)].data(), kSymmetryOperatorTextSize, "%s",
                          value && value->data ? value->data : "");
        }
        return true;
    }
    case Use::MagneticOperations:
        statements.magneticOperations = column();
        statements.magneticName = statements.magneticName.empty() ? name : statements.magneticName + ", " + name;
        return true;
    case Use::MagneticCentrings:
        statements.magneticCentrings = column();
        statements.magneticName = statements.magneticName.empty() ? name : statements.magneticName + ", " + name;
        return true;
    case Use::Generators:
        if (!statements.generators.empty())
            return true;
        statements.generators = column();
        statements.generatorsName = name;
        return true;
    case Use::Restates:
    case Use::MagneticName:
    case Use::Superspace:
    case Use::NotRead:
        statements.others.push_back({item, name, first().value_or(std::string())});
        return true;
    }
    return true;
}

void prepareCifGroupOperators(CifGroupStatements& statements, const QString& blockName, QStringList& problems)
{
    reduceManyOperators(statements, blockName, problems);
    combineMagneticOperators(statements, blockName, problems);
    generateFromGenerators(statements, blockName, problems);
}

void recordGroupOperators(StructureFileRecord& record, SpaceGroupOperators& out)
{
    if (record.symmetryOperatorCount <= 1) {
        readSpaceGroup(record.spaceGroupNumber, record.useAlternateSetting, out);
        return;
    }
    out.count = 0;
    for (int k = 0; k < record.symmetryOperatorCount; ++k)
        if (parseSymmetryOperator(record.symmetryOperatorText[k], out.matrices[out.count]))
            ++out.count;
}

QStringList applyCifSpaceGroup(const CifGroupStatements& s, const double cell[6], StructureFileRecord& record,
                               CifBlockNotes* notes, const QString& blockName, QStringList& problems)
{
    const NamedGroup named = weighNamedGroup(s, cell, blockName);
    QStringList sentences;
    const bool rhombohedralCell = isRhombohedralCell(cell);

    // The group as named, when no operators are listed (or stand in for a
    // list that cannot be read): false when nothing names one.
    auto applyNamed = [&]() {
        record.useAlternateSetting = false;
        record.symmetryOperatorCount = 1;
        std::snprintf(record.symmetryOperatorText[0], kSymmetryOperatorTextSize, "x,y,z");
        if (named.hall) {
            if (named.hall->setting)
                setRecordToSetting(record, *named.hall->setting);
            else
                setRecordToOperators(record, named.hall->operators, named.hall->number);
            return true;
        }
        if (named.setting) {
            setRecordToSetting(record, *named.setting);
            return true;
        }
        if (named.groupNumber > 0) {
            // A number with a symbol no table knows: the number, on the
            // axes the cell has.
            record.spaceGroupNumber = int16_t(named.groupNumber);
            record.useAlternateSetting = rhombohedralCell && isRhombohedralGroup(named.groupNumber);
            return true;
        }
        record.spaceGroupNumber = 1;
        return false;
    };

    if (!s.operatorsRead || s.operators.empty()) {
        sentences << named.texts();
        if (applyNamed()) {
            // A symbol no table knows beside the number that settles the
            // group: the setting of the number the crystal is in instead.
            const Weighed* unknown = nullptr;
            for (const Weighed& w : named.symbols)
                if (!w.usable && !unknown)
                    unknown = &w;
            if (unknown && !named.symbol && !named.hall && notes) {
                notes->unbuiltSymbol = unknown->statement->text;
                notes->settingUsed = settingSymbol(named.groupNumber, record.useAlternateSetting);
                notes->settingGroup = named.groupNumber;
            }
        } else if (notes && !namesSuperspaceGroup(s)) {
            // Nothing that names a group: the first thing given that does
            // not (a superspace group says why in its own sentence).
            std::string unknown;
            for (const auto* list : {&named.symbols, &named.numbers, &named.halls})
                for (const Weighed& w : *list)
                    if (unknown.empty())
                        unknown = w.statement->text;
            notes->unknownSymbol = unknown;
        }
        if (!named.source.isEmpty())
            sentences << asideSentences(named, named.source, blockName);
        sentences << unreadItemSentences(
            s, named.source.isEmpty() ? QStringLiteral("P 1, as no item names a group it knows") : named.source, false,
            blockName);
        return sentences;
    }

    std::vector<Matrix4> readable;
    QStringList unreadable;
    for (size_t k = 0; k < s.operators.size(); ++k) {
        Matrix4 matrix;
        QString reason;
        if (parseSymmetryOperator(s.operators[k].data(), matrix, &reason))
            readable.push_back(matrix);
        else
            unreadable << QStringLiteral("%1 (row %2 of the symmetry operators of data block %3)")
                              .arg(reason)
                              .arg(k + 1)
                              .arg(blockName);
    }
    if (!unreadable.isEmpty()) {
        const bool used = applyNamed();
        auto operators = std::make_unique<SpaceGroupOperators>();
        recordGroupOperators(record, *operators);
        if (used && operatorsWithin(readable.data(), int(readable.size()), operators->matrices, operators->count)) {
            const QString symbol = named.hall                                              ? text(named.hall->statement->text)
                                   : named.symbol && named.symbol->number == record.spaceGroupNumber ? text(named.symbol->statement->text)
                                   : QString::fromLatin1(gSpaceGroupSymbols[record.spaceGroupNumber - 1]);
            if (notes)
                notes->operatorNote = (unreadable.join('\n') +
                                       QStringLiteral("; the %1 operators of the space group '%2' are used instead.")
                                           .arg(operators->count)
                                           .arg(symbol))
                                          .toStdString();
        } else {
            problems << unreadable;
        }
        return sentences << named.texts();
    }

    // The list as a whole beside the group the other items name: a list
    // that is no group the structure can stand on gives way to that group.
    if (s.operatorSource == CifGroupStatements::OperatorSource::List && (named.hall || named.setting)) {
        const std::vector<Matrix4> group = named.hall ? named.hall->operators : settingMatrices(*named.setting);
        const RowsJudged judged = judgeRows(readable, group, cell);
        if (judged.givesWay) {
            applyNamed();
            if (notes)
                notes->operatorsDisputed = true;
            sentences << named.texts() << givenWaySentence(judged, s, named, blockName);
            sentences << asideSentences(named, named.source, blockName);
            sentences << unreadItemSentences(s, named.source, false, blockName);
            return sentences;
        }
    }

    // The operators are used as written.
    // Rows given twice count once.
    std::vector<Matrix4> distinct;
    for (const Matrix4& m : readable)
        addDistinct(distinct, m);
    readable.swap(distinct);
    const SpaceGroupSetting* listSetting =
        findSettingOfOperators(readable.data(), int(readable.size()), named.groupNumber);
    const SpaceGroupSetting* listGroup =
        listSetting ? listSetting
                    : findSettingOfShiftedOperators(readable.data(), int(readable.size()), named.groupNumber);
    const int listNumber = listGroup ? listGroup->number
                                     : spaceGroupNumberOfOperators(readable.data(), int(readable.size()),
                                                                   named.groupNumber);
    const QString built = listWords(s);
    sentences << named.texts(built);
    if (named.groupNumber > 0 || named.hall) {
        const int namedNumber = named.hall ? named.hall->number : named.groupNumber;
        const QString listIs = listNumber > 0 ? QStringLiteral("%1 space group %2 (number %3)")
                                                    .arg(readable.size() == 1 ? QStringLiteral("is")
                                                                              : QStringLiteral("are those of"))
                                                    .arg(QLatin1String(gSpaceGroupSymbols[listNumber - 1]))
                                                    .arg(listNumber)
                                              : QStringLiteral("are those of no space group Quarvex knows");
        // A list of no tabled setting (a rhombohedral group in its reverse
        // setting) disagrees only where it has another number of operators.
        int namedCount = 0;
        if (named.hall)
            namedCount = int(named.hall->operators.size());
        else if (named.setting)
            namedCount = int(settingMatrices(*named.setting).size());
        const bool otherGroup = listNumber > 0 ? namedNumber != listNumber
                                               : namedCount > 0 && namedCount != int(readable.size());
        const bool shiftedOrigin = !listSetting && listGroup && named.setting && listGroup == named.setting &&
                                   !named.hall;
        if (notes && (otherGroup || shiftedOrigin))
            notes->operatorsDisputed = true;
        const QString listed = readable.size() == 1 ? QStringLiteral("1 symmetry operator")
                                                    : QStringLiteral("%1 symmetry operators").arg(readable.size());
        const QString listName = s.operatorSource == CifGroupStatements::OperatorSource::Magnetic ? text(s.magneticName)
                                 : s.operatorSource == CifGroupStatements::OperatorSource::Generators
                                     ? text(s.generatorsName)
                                     : text(s.operatorsName);
        if (!named.symbolBesideNumber.isEmpty() && !named.hall) {
            // The symbol, the number and the list in one sentence: the
            // list built the structure, whichever of the two it agrees with.
            sentences << QStringLiteral("Data block %1 %2, and lists %3 (%4), which %5; the structure is built from "
                                        "the listed operators.")
                             .arg(blockName, named.symbolBesideNumber, listed, listName, listIs);
        } else if (otherGroup) {
            sentences << QStringLiteral("Data block %1 lists %2 (%3), which %4, but names %5 in %6; the structure "
                                        "is built from the listed operators.")
                             .arg(blockName,
                                  readable.size() == 1 ? QStringLiteral("1 symmetry operator")
                                                       : QStringLiteral("%1 symmetry operators").arg(readable.size()))
                             .arg(s.operatorSource == CifGroupStatements::OperatorSource::Magnetic
                                      ? text(s.magneticName)
                                      : s.operatorSource == CifGroupStatements::OperatorSource::Generators
                                            ? text(s.generatorsName)
                                            : text(s.operatorsName),
                                  listIs,
                                  named.hall ? groupWords(*named.hall)
                                  : named.symbol && named.symbol->number == named.groupNumber
                                      ? groupWords(*named.symbol)
                                      : groupWords(*named.number),
                                  named.hall ? itemWords(*named.hall->statement)
                                  : named.symbol && named.symbol->number == named.groupNumber
                                      ? itemWords(*named.symbol->statement)
                                      : itemWords(*named.number->statement));
        } else if (shiftedOrigin) {
            sentences << QStringLiteral("Data block %1 names %2, but %3 are those of that group on another origin; "
                                        "the structure is built from the listed operators.")
                             .arg(blockName, named.source, built);
        } else if (listNumber > 0) {
            const bool agrees = named.hall ? sameOperatorSets(readable, named.hall->operators.data(),
                                                              int(named.hall->operators.size()))
                                           : agreesWithSetting(named, readable);
            if (!agrees) {
                if (notes)
                    notes->operatorsDisputed = true;
                sentences << QStringLiteral("Data block %1 gives two settings of space group %2: %3 and %4; the "
                                            "structure is built from the listed operators.")
                                 .arg(blockName)
                                 .arg(namedNumber)
                                 .arg(named.source, built);
            }
        }
    }

    const int number = listNumber > 0 && listNumber != named.groupNumber ? listNumber
                       : named.groupNumber > 0                          ? named.groupNumber
                       : listNumber > 0                                 ? listNumber
                                                                        : 1;
    record.spaceGroupNumber = int16_t(number);
    // The operators are used as written, but the crystal must still know
    // that it stands on rhombohedral axes: the lattice rules of the
    // crystal data differ from those of hexagonal axes.
    const SpaceGroupSetting* setting = named.setting && named.setting->number == number ? named.setting : nullptr;
    record.useAlternateSetting =
        isRhombohedralGroup(number) && (setting && setting->kind != SpaceGroupSettingKind::Other
                                            ? setting->kind == SpaceGroupSettingKind::Alternate
                                            : rhombohedralCell);
    record.symmetryOperatorCount = int16_t(s.operators.size());
    for (size_t k = 0; k < s.operators.size(); ++k)
        std::memcpy(record.symmetryOperatorText[k], s.operators[k].data(), kSymmetryOperatorTextSize);
    sentences << asideSentences(named, built, blockName);
    sentences << unreadItemSentences(s, built, true, blockName);
    return sentences;
}

QString cifGroupCellSentence(StructureFileRecord& record, const double cell[6], const QString& blockName,
                             const std::vector<CheckedSite>& sites)
{
    auto operators = std::make_unique<SpaceGroupOperators>();
    recordGroupOperators(record, *operators);
    return symmetryCellMismatch(*operators, record.spaceGroupNumber, cell, blockName, sites);
}
