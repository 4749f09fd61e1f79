// Operator lists judged as a whole against the other statements of the
// group, Hall symbols with a change of basis, symbols written on other axes,
// and the notices of blocks without a name or a heading. Each row opens a
// small block as File > Open does and gives the unit cell the user gets,
// element by element, and the notice (every sentence) or none; rows that
// list the same operators in another order must give the same cell.

#include <gtest/gtest.h>

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/hall_symbol.h"
#include "model/crystal/space_group.h"
#include "cif_text_cases.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A monoclinic cell that every operator of P 21/c keeps, and three sites in
// general positions: 'C2 O' four times over in P 21/c.
const std::string kCell = "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 90\n"
                          "_cell_angle_beta 100\n_cell_angle_gamma 90\n";
const std::string kSites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                           "_atom_site_fract_z\nC1 C 0.11 0.22 0.33\nC2 C 0.31 0.12 0.43\nO1 O 0.21 0.32 0.13\n";
const std::string kFormula = "_chemical_formula_sum 'C2 O'\n_cell_formula_units_Z 4\n";
// P 21/c named three ways that agree.
const std::string kP21c = "_symmetry_space_group_name_H-M 'P 1 21/c 1'\n_symmetry_space_group_name_Hall '-P 2ybc'\n"
                          "_symmetry_Int_Tables_number 14\n";

std::string operators(const std::vector<std::string>& rows)
{
    std::string text = "loop_\n_symmetry_equiv_pos_as_xyz\n";
    for (const std::string& row : rows)
        text += "'" + row + "'\n";
    return text;
}

// The sites of kSites.
const struct {
    const char* element;
    double x, y, z;
} kSiteList[] = {{"C", 0.11, 0.22, 0.33}, {"C", 0.31, 0.12, 0.43}, {"O", 0.21, 0.32, 0.13}};

// Whether every atom of the unit cell stands where the setting's operators
// put a site of its element (modulo whole cells): the places, not only the
// counts, are the group's.
bool atomsAreImagesUnder(const TCrystal& crystal, const char* symbol)
{
    const SpaceGroupSetting* setting = findSpaceGroupSetting(symbol);
    if (!setting)
        setting = findSpaceGroupSettingInAnyAxisOrder(symbol);
    if (!setting)
        return false;
    auto ops = std::make_unique<SpaceGroupOperators>();
    generateSettingOperators(*setting, *ops);
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        bool found = false;
        for (const auto& site : kSiteList) {
            if (std::string(site.element) != atom.symbol)
                continue;
            for (int k = 0; k < ops->count && !found; ++k) {
                const Matrix4& m = ops->matrices[k];
                const double p[3] = {site.x, site.y, site.z};
                const double a[3] = {atom.x, atom.y, atom.z};
                bool same = true;
                for (int r = 0; r < 3 && same; ++r) {
                    const double d = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] - a[r];
                    same = std::fabs(d - std::nearbyint(d)) < 1e-6;
                }
                found = same;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

std::vector<Matrix4> matricesOf(const std::vector<std::string>& texts)
{
    std::vector<Matrix4> out(texts.size());
    for (size_t k = 0; k < texts.size(); ++k)
        EXPECT_TRUE(parseSymmetryOperator(texts[k].c_str(), out[k])) << texts[k];
    return out;
}

} // namespace

// A Hall symbol with a change of basis gives the general position gemmi
// gives: the operators on the new axes and, where the new cell is larger,
// the symbol's lattice translations centring it.
TEST(HallSymbols, ChangesOfBasisGiveTheGeneralPositionOfTheNewCell)
{
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/hall_basis_reference.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    QString hall;
    int count = 0;
    std::vector<std::string> expected;
    int checked = 0;
    auto check = [&]() {
        if (hall.isEmpty())
            return;
        SCOPED_TRACE(hall.toStdString());
        std::vector<Matrix4> ops;
        QString error;
        ASSERT_TRUE(hallSymbolOperators(hall.toUtf8().constData(), ops, &error)) << error.toStdString();
        ASSERT_EQ(int(expected.size()), count);
        EXPECT_EQ(int(ops.size()), count);
        const std::vector<Matrix4> reference = matricesOf(expected);
        EXPECT_TRUE(operatorsWithin(ops.data(), int(ops.size()), reference.data(), int(reference.size())));
        EXPECT_TRUE(operatorsWithin(reference.data(), int(reference.size()), ops.data(), int(ops.size())));
        ++checked;
    };
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith(QStringLiteral("hall\t"))) {
            check();
            hall = line.section('\t', 1, 1);
            count = line.section('\t', 2, 2).toInt();
            expected.clear();
        } else {
            expected.push_back(line.toStdString());
        }
    }
    check();
    EXPECT_EQ(checked, 15);

    // A change of basis that makes a rotation of no whole numbers is no
    // setting of the group.
    std::vector<Matrix4> ops;
    QString error;
    EXPECT_FALSE(hallSymbolOperators("-F 4 2 3 (1/2*x+1/2*y,-1/2*x+1/2*y,z)", ops, &error));
    EXPECT_EQ(error.toStdString(), "its change of basis turns a rotation into one of no whole numbers");
    EXPECT_TRUE(ops.empty());
}

// A full symbol on other axes than the tables' names its group on the
// file's axes.
TEST(SpaceGroupSymbols, AFullSymbolOnOtherAxesNamesItsGroup)
{
    const struct {
        const char* symbol;
        int number; // 0: no setting
        int count;
        std::vector<std::string> operators; // the general position, where checked
    } cases[] = {
        {"P 1 -1 1", 2, 2, {"x,y,z", "-x,-y,-z"}},
        // The subscript's spellings first: the settings made are kept by
        // the symbol without blanks and underscores.
        {"B 1 2_1 1", 4, 4, {"x,y,z", "-x,y+1/2,-z", "x+1/2,y,z+1/2", "-x+1/2,y+1/2,-z+1/2"}},
        {"B 1 2(1) 1", 4, 4, {"x,y,z", "-x,y+1/2,-z", "x+1/2,y,z+1/2", "-x+1/2,y+1/2,-z+1/2"}},
        {"B 1 21 1", 4, 4, {"x,y,z", "-x,y+1/2,-z", "x+1/2,y,z+1/2", "-x+1/2,y+1/2,-z+1/2"}},
        {"B_1_21_1", 4, 4, {"x,y,z", "-x,y+1/2,-z", "x+1/2,y,z+1/2", "-x+1/2,y+1/2,-z+1/2"}},
        {"I 1 1 21", 5, 4, {"x,y,z", "-x,-y,z+1/2", "x+1/2,y+1/2,z+1/2", "-x+1/2,-y+1/2,z"}},
        {"F 1 1 2/m", 12, 16, {}},
        {"P 21 21 21", 0, 0, {}}, // tabled already
        {"P 4 2 2", 0, 0, {}},    // a tetragonal symbol has one order of its axes
        {"P 1 5 1", 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const SpaceGroupSetting* setting = findSpaceGroupSettingInAnyAxisOrder(c.symbol);
        if (c.number == 0) {
            EXPECT_EQ(setting, nullptr);
            continue;
        }
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->number, c.number);
        auto ops = std::make_unique<SpaceGroupOperators>();
        generateSettingOperators(*setting, *ops);
        EXPECT_EQ(ops->count, c.count);
        const std::vector<Matrix4> expected = matricesOf(c.operators);
        EXPECT_TRUE(operatorsWithin(expected.data(), int(expected.size()), ops->matrices, ops->count));
        // And the operators are known for that group again.
        EXPECT_EQ(spaceGroupNumberOfOperators(ops->matrices, ops->count, 0), c.number);
    }
}

TEST(CifOperatorRows, EachShapeOfTheGroupStatementsGivesItsCellAndNotice)
{
    const struct Case {
        const char* name;
        std::string text; // after the data_ line, or the whole text when it begins with "!"
        std::map<std::string, double> contents;
        const char* notice;
        const char* group = nullptr; // the setting whose images of the sites the cell holds, where checked
    } cases[] = {
        // A row that is no operator beside a Hall symbol, a symbol and a
        // number that agree: the group they name builds the cell, which
        // holds the formula times Z; in any order of the rows.
        {"row_no_operator",
         kCell + kP21c + kFormula + operators({"x,y,x", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}) + kSites,
         {{"C", 8}, {"O", 4}},
         "Data block row_no_operator lists symmetry operators in _symmetry_equiv_pos_as_xyz that do not make up "
         "the space group it names: row 1, 'x,y,x', does not keep the lengths and angles of the cell (check it for "
         "a typing slip), so only 3 of the group's 4 operators are listed. That row is set aside, and the "
         "structure is built from the Hall symbol '-P 2ybc' (_symmetry_space_group_name_Hall), whose operators "
         "hold every other row.",
         "P 1 21/c 1"},
        {"row_no_operator_swapped",
         kCell + kP21c + kFormula + operators({"x,-y+1/2,z+1/2", "-x,-y,-z", "x,y,x", "-x,y+1/2,-z+1/2"}) + kSites,
         {{"C", 8}, {"O", 4}},
         "Data block row_no_operator_swapped lists symmetry operators in _symmetry_equiv_pos_as_xyz that do not "
         "make up the space group it names: row 3, 'x,y,x', does not keep the lengths and angles of the cell "
         "(check it for a typing slip), so only 3 of the group's 4 operators are listed. That row is set aside, "
         "and the structure is built from the Hall symbol '-P 2ybc' (_symmetry_space_group_name_Hall), whose "
         "operators hold every other row.",
         "P 1 21/c 1"},
        // Rows that are all the identity but for whole cells.
        {"rows_collapse", kCell + kP21c + kFormula + operators({"x,y,z", "x-1,y-1,z", "x-1,y,z"}) + kSites,
         {{"C", 8}, {"O", 4}},
         "Data block rows_collapse lists symmetry operators in _symmetry_equiv_pos_as_xyz that do not make up the "
         "space group it names: rows 2 and 3, 'x-1,y-1,z' and 'x-1,y,z', repeat row 1 but for whole cells, so only "
         "1 of the group's 4 operators is listed. Those rows are set aside, and the structure is built from the "
         "Hall symbol '-P 2ybc' (_symmetry_space_group_name_Hall), whose operators hold every other row.",
         "P 1 21/c 1"},
        {"rows_collapse_swapped", kCell + kP21c + kFormula + operators({"x-1,y,z", "x,y,z", "x-1,y-1,z"}) + kSites,
         {{"C", 8}, {"O", 4}},
         "Data block rows_collapse_swapped lists symmetry operators in _symmetry_equiv_pos_as_xyz that do not "
         "make up the space group it names: rows 2 and 3, 'x,y,z' and 'x-1,y-1,z', repeat row 1 but for whole "
         "cells, so only 1 of the group's 4 operators is listed. Those rows are set aside, and the structure is "
         "built from the Hall symbol '-P 2ybc' (_symmetry_space_group_name_Hall), whose operators hold every "
         "other row.",
         "P 1 21/c 1"},
        // Rows of the group that are not closed: one is left out.
        {"rows_not_closed", kCell + kP21c + kFormula + operators({"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z"}) + kSites,
         {{"C", 8}, {"O", 4}},
         "Data block rows_not_closed lists symmetry operators in _symmetry_equiv_pos_as_xyz that do not make up "
         "the space group it names: the product of rows 2 and 3 gives 'x,-y+1/2,z+1/2', which is none of its "
         "rows, so only 3 of the group's 4 operators are listed. The structure is built from the Hall symbol "
         "'-P 2ybc' (_symmetry_space_group_name_Hall), whose operators hold every listed row.",
         "P 1 21/c 1"},
        // The formula notice beside the group notice: the rows give way, but
        // the cell does not hold what the formula says.
        {"rows_collapse_wrong_formula",
         kCell + kP21c + "_chemical_formula_sum 'C3 O'\n_cell_formula_units_Z 4\n" +
             operators({"x,y,z", "x-1,y-1,z", "x-1,y,z"}) + kSites,
         {{"C", 8}, {"O", 4}},
         "Data block rows_collapse_wrong_formula lists symmetry operators in _symmetry_equiv_pos_as_xyz that do "
         "not make up the space group it names: rows 2 and 3, 'x-1,y-1,z' and 'x-1,y,z', repeat row 1 but for "
         "whole cells, so only 1 of the group's 4 operators is listed. Those rows are set aside, and the "
         "structure is built from the Hall symbol '-P 2ybc' (_symmetry_space_group_name_Hall), whose operators "
         "hold every other row.\nThe unit cell of data block rows_collapse_wrong_formula does not hold what "
         "_chemical_formula_sum 'C3 O' times _cell_formula_units_Z 4 gives: C 8 where the formula gives 12."},
        // A list of a smaller group, which builds the cell: one formula unit
        // is not taken as a formula written for the whole cell.
        {"identity_list_beside_p21c", kCell + kP21c + kFormula + operators({"x,y,z"}) + kSites,
         {{"C", 2}, {"O", 1}},
         "Data block identity_list_beside_p21c lists 1 symmetry operator (_symmetry_equiv_pos_as_xyz), which is "
         "space group P 1 (number 1), but names the Hall symbol '-P 2ybc' (space group P 21/c, number 14) in "
         "_symmetry_space_group_name_Hall; the structure is built from the listed operators.\nThe unit cell of "
         "data block identity_list_beside_p21c does not hold what _chemical_formula_sum 'C2 O' times "
         "_cell_formula_units_Z 4 gives: C 2 where the formula gives 8, O 1 where the formula gives 4."},
        // A Hall symbol of another group than the symbol, beside a list of
        // the Hall symbol's group: one source built the structure.
        {"hall_other_group_with_list",
         "_cell_length_a 8.48\n_cell_length_b 5.4\n_cell_length_c 6.96\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
         "_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 21 21 21'\n"
         "_symmetry_space_group_name_Hall '-P 2ac 2n'\n" +
             operators({"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z+1/2", "-x,y+1/2,-z", "-x,-y,-z",
                        "x+1/2,y,-z+1/2", "-x+1/2,y+1/2,z+1/2", "x,-y+1/2,z"}) +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\nC1 C 0.1 0.2 0.3\n",
         {{"C", 8}},
         "Data block hall_other_group_with_list gives the Hall symbol '-P 2ac 2n' (space group P n m a, number "
         "62) in _symmetry_space_group_name_Hall, but the space group 'P 21 21 21' (number 19) in "
         "_symmetry_space_group_name_H-M; the structure is built from the 8 symmetry operators of "
         "_symmetry_equiv_pos_as_xyz."},
        // Hall symbols with a change of basis beside the symbol, number and
        // operators of the same cell: nothing to tell.
        {"hall_basis_b_centred",
         kCell + "_symmetry_space_group_name_H-M 'B 1 21 1'\n"
                 "_symmetry_space_group_name_Hall 'P 2yb (1/2*x,y,-1/2*x+z)'\n_symmetry_Int_Tables_number 4\n" +
             kFormula + operators({"x,y,z", "-x,y+1/2,-z", "x+1/2,y,z+1/2", "-x+1/2,y+1/2,-z+1/2"}) + kSites,
         {{"C", 8}, {"O", 4}},
         ""},
        {"hall_basis_b_centred_alone",
         kCell + "_symmetry_space_group_name_Hall 'P 2yb (1/2*x,y,-1/2*x+z)'\n" + kFormula + kSites,
         {{"C", 8}, {"O", 4}},
         "",
         "B 1 21 1"},
        {"hall_basis_c_centred",
         kCell + "_symmetry_space_group_name_H-M 'C -1'\n"
                 "_symmetry_space_group_name_Hall '-P 1 (1/2*x+1/2*y,1/2*x-1/2*y,-z)'\n_symmetry_Int_Tables_number 2\n" +
             kFormula + operators({"x,y,z", "-x,-y,-z", "x+1/2,y+1/2,z", "-x+1/2,-y+1/2,-z"}) + kSites,
         {{"C", 8}, {"O", 4}},
         ""},
        // The same beside the symbol of the group's reference setting, which
        // names the group the Hall symbol takes to its own cell.
        {"hall_basis_reference_symbol",
         kCell + "_symmetry_space_group_name_H-M 'P 1 21 1'\n"
                 "_symmetry_space_group_name_Hall 'P 2yb (1/2*x,y,-1/2*x+z)'\n_symmetry_Int_Tables_number 4\n" +
             kFormula + operators({"x,y,z", "-x,y+1/2,-z", "x+1/2,y,z+1/2", "-x+1/2,y+1/2,-z+1/2"}) + kSites,
         {{"C", 8}, {"O", 4}},
         ""},
        {"hall_basis_reference_symbol_alone",
         kCell + "_symmetry_space_group_name_H-M 'P -1'\n"
                 "_symmetry_space_group_name_Hall '-P 1 (1/2*x+1/2*y,1/2*x-1/2*y,-z)'\n_symmetry_Int_Tables_number 2\n" +
             kFormula + kSites,
         {{"C", 8}, {"O", 4}},
         "",
         "C -1"},
        // Symbols on other axes than the tables'.
        {"symbol_other_axes",
         kCell + "_symmetry_space_group_name_H-M 'P 1 -1 1'\n_symmetry_space_group_name_Hall '-P 1'\n"
                 "_symmetry_Int_Tables_number 2\n" + kSites,
         {{"C", 4}, {"O", 2}},
         ""},
        {"symbol_other_axes_alone", kCell + "_symmetry_space_group_name_H-M 'B 1 21 1'\n" + kFormula + kSites,
         {{"C", 8}, {"O", 4}},
         "",
         "B 1 21 1"},
        // A superspace group beside a symbol no table knows: one notice.
        {"superspace_symbol",
         kCell + "_symmetry_space_group_name_H-M 'X4bm'\n_space_group_ssg_name 'X4bm(00g)0ss'\n"
                 "loop_\n_space_group_symop_ssg_id\n_space_group_symop_ssg_operation_algebraic\n"
                 "1 x1,x2,x3,x4\n2 -x1,-x2,x3,x4\n" + kSites,
         {{"C", 2}, {"O", 1}},
         "Data block superspace_symbol describes a modulated structure: its superspace group 'X4bm(00g)0ss' "
         "(_space_group_ssg_name, _space_group_symop_ssg_operation_algebraic) is not used, so the modulation is "
         "not shown; the crystal shows the listed sites as they are, built from P 1, as no item names a group it "
         "knows."},
        // A block whose heading gives no name, and a text without a heading.
        {"block_without_name", "!data_\n" + kCell + "_symmetry_space_group_name_H-M 'P 21/c'\n"
                                                     "_chemical_formula_sum 'C2 O'\n_cell_formula_units_Z 2\n" + kSites,
         {{"C", 8}, {"O", 4}},
         "The unit cell of data block number 1 without a name does not hold what _chemical_formula_sum 'C2 O' "
         "times _cell_formula_units_Z 2 gives: C 8 where the formula gives 4, O 4 where the formula gives 2."},
        {"no_heading", "!# a comment\n\n" + kCell + kSites, {}, "Parse error in file FILE\nline 3: '_cell_length_a' comes before any data_ heading; a CIF gives its "
         "items in data blocks, each begun by data_ and its name."},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text.front() == '!' ? c.text.substr(1) : "data_" + std::string(c.name) + "\n" + c.text;
        const ciftext::Opened opened = ciftext::openText(dir, c.name, text);
        if (c.contents.empty()) {
            EXPECT_FALSE(opened.crystal);
            EXPECT_EQ(opened.failure.toStdString(), c.notice);
            continue;
        }
        ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
        EXPECT_EQ(opened.notice.toStdString(), c.notice);
        const std::map<std::string, double> held = ciftext::occupancyPerElement(*opened.crystal);
        EXPECT_EQ(held.size(), c.contents.size());
        for (const auto& [element, count] : c.contents)
            EXPECT_NEAR(held.count(element) ? held.at(element) : 0.0, count, 1e-6) << element;
        if (c.group)
            EXPECT_TRUE(atomsAreImagesUnder(*opened.crystal, c.group)) << c.group;
    }
}
