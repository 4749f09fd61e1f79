// The ways a CIF block states its space group, opened as File > Open opens
// them: origin choices, Hall symbols, reference and full symbols, magnetic
// operators under their older names, items that cannot be used beside
// ones that can, superspace groups, two settings of one group, operator
// lists that disagree with the symbol, and a typing slip in one operator,
// which gives way to the group the symbol names.
// Each row gives the unit cell the user gets, element by element, and the
// notice (every sentence) or none. The table of group items is walked
// whole: every name is read, and one that is not used is told.

#include <gtest/gtest.h>

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_space_group_reading.h"
#include "model/crystal/crystal.h"
#include "model/crystal/hall_symbol.h"
#include "model/crystal/space_group.h"
#include "cif_text_cases.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

std::string cubic(const char* a)
{
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + a + "\n_cell_length_c " + a +
           "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
}

std::string cellOf(const char* a, const char* b, const char* c, const char* alpha, const char* beta, const char* gamma)
{
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha " + alpha + "\n_cell_angle_beta " + beta + "\n_cell_angle_gamma " + gamma + "\n";
}

const std::string kSites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                           "_atom_site_fract_y\n_atom_site_fract_z\n";

// Spinel (magnetite) and pyrochlore on the second origin of F d -3 m.
const std::string kSpinelSites = kSites + "Fe1 Fe 0.125 0.125 0.125\nFe2 Fe 0.5 0.5 0.5\nO1 O 0.2549 0.2549 0.2549\n";
const std::string kPyrochloreSites = kSites + "Ho1 Ho 0.5 0.5 0.5\nTi1 Ti 0 0 0\nO1 O 0.33 0.125 0.125\n"
                                              "O2 O 0.375 0.375 0.375\n";
// Anglesite, PbSO4, in P n m a: lead and sulfur on mirrors (4c).
const std::string kAnglesiteSites = kSites + "Pb1 Pb 0.188 0.25 0.167\nS1 S 0.063 0.25 0.684\n";
// One site in a general position.
const std::string kGeneralSite = kSites + "C1 C 0.1 0.2 0.3\n";

// A general site, and one on the mirror of P 21/m.
const std::string kMirrorSites = kSites + "C1 C 0.1 0.2 0.3\nO1 O 0.3 0.25 0.6\n";
const std::vector<std::string> kP21mRows = {"x,y,z", "-x,y+1/2,-z", "-x,-y,-z", "x,-y+1/2,z"};

std::string loopOf(const char* name, const std::vector<std::string>& rows)
{
    std::string text = std::string("loop_\n") + name + "\n";
    for (const std::string& row : rows)
        text += "'" + row + "'\n";
    return text;
}

const std::vector<std::string> kRutileOperations = {
    "x,y,z,+1", "-y+1/2,x+1/2,z+1/2,-1", "-x,-y,z,+1", "y+1/2,-x+1/2,z+1/2,-1", "x+1/2,-y+1/2,-z+1/2,-1",
    "-y,-x,-z,+1", "-x+1/2,y+1/2,-z+1/2,-1", "y,x,-z,+1", "-x,-y,-z,+1", "y+1/2,-x+1/2,-z+1/2,-1",
    "x,y,-z,+1", "-y+1/2,x+1/2,-z+1/2,-1", "-x+1/2,y+1/2,z+1/2,-1", "y,x,z,+1", "x+1/2,-y+1/2,z+1/2,-1",
    "-y,-x,z,+1"};

// The statements as the body of a data block named after the case.
ciftext::Opened openText(const QTemporaryDir& dir, const std::string& name, const std::string& text)
{
    return ciftext::openText(dir, name, "data_" + name + "\n" + text);
}

} // namespace

// Each Hall symbol of the tables generates the general position of its
// setting; texts that are no Hall symbol are refused with a reason.
TEST(HallSymbols, EverySettingsHallSymbolGivesItsGeneralPosition)
{
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/hall_symbols.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    const std::vector<SpaceGroupSetting>& settings = spaceGroupSettings();
    size_t index = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        ASSERT_LT(index, settings.size());
        const SpaceGroupSetting& setting = settings[index++];
        const QString hall = line.section('\t', 1);
        SCOPED_TRACE(setting.symbol + " / " + hall.toStdString());
        EXPECT_EQ(line.section('\t', 0, 0).replace('_', ' ').toStdString(), setting.symbol);
        std::vector<Matrix4> ops;
        QString error;
        ASSERT_TRUE(hallSymbolOperators(hall.toUtf8().constData(), ops, &error)) << error.toStdString();
        auto expected = std::make_unique<SpaceGroupOperators>();
        generateSettingOperators(setting, *expected);
        EXPECT_EQ(int(ops.size()), expected->count);
        EXPECT_TRUE(operatorsWithin(ops.data(), int(ops.size()), expected->matrices, expected->count));
    }
    EXPECT_EQ(index, settings.size());

    std::vector<Matrix4> ops;
    for (const char* bad : {"", "Q 2", "P 5", "P 2 2 2 2 2", "P 2q", "-P 2ac 2n (0 0", "P 3 3", "P 21 (a b c)"}) {
        QString error;
        EXPECT_FALSE(hallSymbolOperators(bad, ops, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    // The older form with underscores.
    ASSERT_TRUE(hallSymbolOperators("-P_2ac_2n", ops));
    EXPECT_EQ(ops.size(), 8u);
    // A change of basis: P 21/c on the cell of P 21/n.
    ASSERT_TRUE(hallSymbolOperators("-P 2ybc (x-z,y,z)", ops));
    auto p21n = std::make_unique<SpaceGroupOperators>();
    generateSettingOperators(*findSpaceGroupSetting("P 1 21/n 1"), *p21n);
    ASSERT_EQ(int(ops.size()), p21n->count);
    EXPECT_TRUE(operatorsWithin(ops.data(), int(ops.size()), p21n->matrices, p21n->count));
}

TEST(CifGroupStatements, EachStatementOfTheGroupIsUsedOrTold)
{
    const struct Case {
        const char* name;
        std::string text;
        std::map<std::string, double> contents;
        const char* notice;
    } cases[] = {
        // Origin choice 2 through the coordinate-system code, beside the
        // short symbol, the full symbol, the number alone.
        {"spinel_code",
         cubic("8.396") + "_space_group_name_H-M_alt 'F d -3 m'\n_space_group_IT_number 227\n"
                          "_space_group_IT_coordinate_system_code 2\n" + kSpinelSites,
         {{"Fe", 24}, {"O", 32}},
         ""},
        {"spinel_full_symbol",
         cubic("8.396") + "_space_group_name_H-M_full 'F 41/d -3 2/m'\n_space_group_IT_coordinate_system_code 2\n" +
             kSpinelSites,
         {{"Fe", 24}, {"O", 32}},
         ""},
        {"spinel_number",
         cubic("8.396") + "_space_group_IT_number 227\n_space_group.IT_coordinate_system_code 2\n" + kSpinelSites,
         {{"Fe", 24}, {"O", 32}},
         ""},
        {"pyrochlore_code",
         cubic("10.1") + "_symmetry_space_group_name_H-M 'F d -3 m'\n_symmetry_Int_Tables_number 227\n"
                         "_space_group_IT_coordinate_system_code 2\n" + kPyrochloreSites,
         {{"Ho", 16}, {"Ti", 16}, {"O", 56}},
         ""},
        // Rhombohedral axes by code on a cell that also reads as them, and
        // hexagonal axes by code.
        {"r_axes_code",
         cellOf("5", "5", "5", "70", "70", "70") + "_symmetry_space_group_name_H-M 'R -3 m'\n"
                                                   "_space_group_IT_coordinate_system_code r\n" + kSites +
             "C1 C 0 0 0\n",
         {{"C", 1}},
         ""},
        {"h_axes_code",
         cellOf("5", "5", "12", "90", "90", "120") + "_symmetry_space_group_name_H-M 'R -3 m'\n"
                                                     "_space_group_IT_coordinate_system_code h\n" + kSites +
             "C1 C 0 0 0\n",
         {{"C", 3}},
         ""},
        {"origin_2_of_one_origin",
         cellOf("5", "6", "7", "90", "90", "90") + "_symmetry_space_group_name_H-M 'P n m a'\n"
                                                   "_space_group_IT_coordinate_system_code 2\n" + kAnglesiteSites,
         {{"Pb", 4}, {"S", 4}},
         "Data block origin_2_of_one_origin gives origin choice 2 in _space_group_IT_coordinate_system_code, "
         "but 'P n m a' has no such setting; the code is not used."},
        // Hall symbols: alone, beside an H-M symbol of another group, and
        // of another setting of the same group.
        {"diamond_hall_only",
         cubic("3.567") + "_symmetry_space_group_name_Hall '-F 4vw 2vw 3'\n" + kSites + "C1 C 0.125 0.125 0.125\n",
         {{"C", 8}},
         ""},
        {"hall_pnma_only",
         cellOf("8.48", "5.4", "6.96", "90", "90", "90") + "_space_group_name_Hall '-P 2ac 2n'\n" + kAnglesiteSites,
         {{"Pb", 4}, {"S", 4}},
         ""},
        {"hall_other_group",
         cellOf("8.48", "5.4", "6.96", "90", "90", "90") + "_symmetry_space_group_name_H-M 'P 21 21 21'\n"
                                                           "_symmetry_space_group_name_Hall '-P 2ac 2n'\n" +
             kGeneralSite,
         {{"C", 8}},
         "Data block hall_other_group gives the Hall symbol '-P 2ac 2n' (space group P n m a, number 62) in "
         "_symmetry_space_group_name_Hall, but the space group 'P 21 21 21' (number 19) in "
         "_symmetry_space_group_name_H-M; the structure is built from the Hall symbol."},
        {"hall_other_setting",
         cellOf("5", "6", "7", "90", "100", "90") + "_symmetry_space_group_name_H-M 'P 21/c'\n"
                                                    "_symmetry_space_group_name_Hall '-P 2yn'\n" + kGeneralSite,
         {{"C", 4}},
         "Data block hall_other_setting gives two settings of space group 14: 'P 21/c' "
         "(_symmetry_space_group_name_H-M) and the Hall symbol '-P 2yn' (_symmetry_space_group_name_Hall); "
         "the structure is built from the Hall symbol."},
        {"hall_unreadable_beside_symbol",
         cellOf("8.48", "5.4", "6.96", "90", "90", "90") + "_symmetry_space_group_name_H-M 'P n m a'\n"
                                                           "_space_group_name_Hall 'P 7q'\n" + kAnglesiteSites,
         {{"Pb", 4}, {"S", 4}},
         "Data block hall_unreadable_beside_symbol gives 'P 7q' in _space_group_name_Hall, which is no Hall "
         "symbol Quarvex can read ('7q' is no rotation of order 1, 2, 3, 4 or 6); it is set aside and the "
         "structure is built from 'P n m a' (_symmetry_space_group_name_H-M)."},
        // The reference symbol alone.
        {"nickel_ref", cubic("3.524") + "_space_group_name_H-M_ref 'F m -3 m'\n" + kSites + "Ni1 Ni 0 0 0\n",
         {{"Ni", 4}}, ""},
        {"anglesite_ref",
         cellOf("8.48", "5.4", "6.96", "90", "90", "90") + "_space_group.name_H-M_ref 'P n m a'\n" + kAnglesiteSites,
         {{"Pb", 4}, {"S", 4}},
         ""},
        // Magnetic operators under the older names: rutile MnF2, and
        // operations with a centring.
        {"mnf2_magnetic",
         cellOf("4.873", "4.873", "3.31", "90", "90", "90") +
             "loop_\n_space_group_symop_magn_operation_id\n_space_group_symop_magn_operation_xyz\n" +
             [] {
                 std::string rows;
                 for (size_t k = 0; k < kRutileOperations.size(); ++k)
                     rows += std::to_string(k + 1) + " " + kRutileOperations[k] + "\n";
                 return rows;
             }() +
             "loop_\n_space_group_symop_magn_centering_id\n_space_group_symop_magn_centering_xyz\n1 x,y,z,+1\n" +
             kSites + "Mn1 Mn 0 0 0\nF1 F 0.305 0.305 0\n",
         {{"Mn", 2}, {"F", 4}},
         ""},
        {"magnetic_centring",
         cubic("10") + "loop_\n_space_group_symop_magn_operation_id\n_space_group_symop_magn_operation_xyz\n"
                       "1 x,y,z,+1\n2 -x,-y,-z,+1\n"
                       "loop_\n_space_group_symop_magn_centering_id\n_space_group_symop_magn_centering_xyz\n"
                       "1 x,y,z,+1\n2 x+1/2,y+1/2,z+1/2,-1\n" + kGeneralSite,
         {{"C", 4}},
         ""},
        // An item that cannot be used beside an older one that can.
        {"number_in_words",
         cellOf("8.48", "5.4", "6.96", "90", "90", "90") + "_space_group_IT_number seven\n"
                                                           "_symmetry_Int_Tables_number 62\n" + kGeneralSite,
         {{"C", 8}},
         "Data block number_in_words gives 'seven' in _space_group_IT_number, which names no space group (a "
         "number from 1 to 230); it is set aside and '62' (_symmetry_Int_Tables_number) is used."},
        {"number_past_230",
         cellOf("8.48", "5.4", "6.96", "90", "90", "90") + "_space_group_IT_number 231\n"
                                                           "_symmetry_Int_Tables_number 62\n" + kGeneralSite,
         {{"C", 8}},
         "Data block number_past_230 gives '231' in _space_group_IT_number, which names no space group (a "
         "number from 1 to 230); it is set aside and '62' (_symmetry_Int_Tables_number) is used."},
        {"unknown_current_symbol",
         cellOf("8.48", "5.4", "6.96", "90", "90", "90") + "_space_group_name_H-M_alt 'Q 9 9'\n"
                                                           "_symmetry_space_group_name_H-M 'P n m a'\n" +
             kGeneralSite,
         {{"C", 8}},
         "Data block unknown_current_symbol gives 'Q 9 9' in _space_group_name_H-M_alt, which names no space "
         "group Quarvex knows; it is set aside and 'P n m a' (_symmetry_space_group_name_H-M) is used."},
        // A modulated structure.
        {"superspace",
         cellOf("5", "6", "7", "90", "90", "90") + "_space_group_ssg_name 'Pnma(00g)0s0'\n"
                                                   "loop_\n_space_group_symop_ssg_id\n"
                                                   "_space_group_symop_ssg_operation_algebraic\n"
                                                   "1 x1,x2,x3,x4\n2 -x1,-x2,-x3,-x4\n" + kGeneralSite,
         {{"C", 1}},
         "Data block superspace describes a modulated structure: its superspace group 'Pnma(00g)0s0' "
         "(_space_group_ssg_name, _space_group_symop_ssg_operation_algebraic) is not used, so the modulation "
         "is not shown; the crystal shows the listed sites as they are, built from P 1, as no item names a "
         "group it knows."},
        // Two settings of one group.
        {"pbnm_beside_pnma",
         cellOf("5.4", "6.96", "8.48", "90", "90", "90") + "_symmetry_space_group_name_H-M 'P b n m'\n"
                                                           "_space_group_name_H-M_alt 'P n m a'\n" + kGeneralSite,
         {{"C", 8}},
         "Data block pbnm_beside_pnma gives two settings of space group 62: 'P b n m' in "
         "_symmetry_space_group_name_H-M and 'P n m a' in _space_group_name_H-M_alt; the structure is built "
         "in 'P n m a'."},
        {"origin_1_beside_2",
         cubic("8.396") + "_symmetry_space_group_name_H-M 'F d -3 m:1'\n_space_group_name_H-M_alt 'F d -3 m:2'\n" +
             kSpinelSites,
         {{"Fe", 24}, {"O", 32}},
         "Data block origin_1_beside_2 gives two settings of space group 227: 'F d -3 m:1' in "
         "_symmetry_space_group_name_H-M and 'F d -3 m:2' in _space_group_name_H-M_alt; the structure is "
         "built in 'F d -3 m:2'."},
        // Operator lists that disagree with the symbol.
        {"p1bar_list_beside_p212121",
         cellOf("5", "6", "7", "90", "90", "90") + "_symmetry_space_group_name_H-M 'P 21 21 21'\n" +
             loopOf("_symmetry_equiv_pos_as_xyz", {"x,y,z", "-x,-y,-z"}) + kGeneralSite,
         {{"C", 2}},
         "Data block p1bar_list_beside_p212121 lists 2 symmetry operators (_symmetry_equiv_pos_as_xyz), which "
         "are those of space group P -1 (number 2), but names the space group 'P 21 21 21' (number 19) in "
         "_symmetry_space_group_name_H-M; the structure is built from the listed operators."},
        {"identity_list_beside_pnma",
         cellOf("8.48", "5.4", "6.96", "90", "90", "90") + "_symmetry_space_group_name_H-M 'P n m a'\n" +
             loopOf("_space_group_symop_operation_xyz", {"x,y,z"}) + kAnglesiteSites,
         {{"Pb", 1}, {"S", 1}},
         "Data block identity_list_beside_pnma lists 1 symmetry operator (_space_group_symop_operation_xyz), "
         "which is space group P 1 (number 1), but names the space group 'P n m a' (number 62) in "
         "_symmetry_space_group_name_H-M; the structure is built from the listed operators."},
        // A symbol and a number of two groups: the number builds the group,
        // unless a Hall symbol or listed operators (in either order) do;
        // one account of what built it.
        {"p21m_beside_4",
         cellOf("5", "6", "7", "90", "100", "90") + "_symmetry_space_group_name_H-M 'P 21/m'\n"
                                                    "_symmetry_Int_Tables_number 4\n" + kMirrorSites,
         {{"C", 2}, {"O", 2}},
         "Data block p21m_beside_4 names the space group 'P 21/m' (number 11) by its symbol and number 4; group 4 "
         "is used."},
        {"p21m_beside_4_listed",
         cellOf("5", "6", "7", "90", "100", "90") + "_symmetry_space_group_name_H-M 'P 21/m'\n"
                                                    "_symmetry_Int_Tables_number 4\n" +
             loopOf("_symmetry_equiv_pos_as_xyz", kP21mRows) + kMirrorSites,
         {{"C", 4}, {"O", 2}},
         "Data block p21m_beside_4_listed names the space group 'P 21/m' (number 11) by its symbol and number 4, "
         "and lists 4 symmetry operators (_symmetry_equiv_pos_as_xyz), which are those of space group P 21/m "
         "(number 11); the structure is built from the listed operators."},
        {"p21m_beside_4_listed_reversed",
         cellOf("5", "6", "7", "90", "100", "90") + "_symmetry_space_group_name_H-M 'P 21/m'\n"
                                                    "_symmetry_Int_Tables_number 4\n" +
             loopOf("_symmetry_equiv_pos_as_xyz", {kP21mRows.rbegin(), kP21mRows.rend()}) + kMirrorSites,
         {{"C", 4}, {"O", 2}},
         "Data block p21m_beside_4_listed_reversed names the space group 'P 21/m' (number 11) by its symbol and "
         "number 4, and lists 4 symmetry operators (_symmetry_equiv_pos_as_xyz), which are those of space group "
         "P 21/m (number 11); the structure is built from the listed operators."},
        {"p21m_beside_4_hall",
         cellOf("5", "6", "7", "90", "100", "90") + "_symmetry_space_group_name_H-M 'P 21/m'\n"
                                                    "_symmetry_Int_Tables_number 4\n"
                                                    "_symmetry_space_group_name_Hall '-P 2yb'\n" + kMirrorSites,
         {{"C", 4}, {"O", 2}},
         "Data block p21m_beside_4_hall names the space group 'P 21/m' (number 11) by its symbol and number 4, and "
         "gives the Hall symbol '-P 2yb' (space group P 21/m, number 11) in _symmetry_space_group_name_Hall; the "
         "structure is built from the Hall symbol."},
        // A typing slip in one operator of P 21/c: the row is named and set
        // aside, and the group the symbol names builds the structure.
        {"operator_typo",
         cellOf("5", "6", "7", "90", "100", "90") + "_symmetry_space_group_name_H-M 'P 21/c'\n" +
             loopOf("_symmetry_equiv_pos_as_xyz", {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y,-z"}) +
             kGeneralSite,
         {{"C", 4}},
         "Data block operator_typo lists symmetry operators in _symmetry_equiv_pos_as_xyz that do not make up the "
         "space group it names: row 4, 'x,-y,-z', does not keep the lengths and angles of the cell (check it for "
         "a typing slip), so only 3 of the group's 4 operators are listed. That row is set aside, and the "
         "structure is built from 'P 21/c' (_symmetry_space_group_name_H-M), whose operators hold every other "
         "row."},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ciftext::Opened opened = openText(dir, c.name, c.text);
        ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
        EXPECT_EQ(opened.notice.toStdString(), c.notice);
        if (c.contents.empty())
            continue;
        const std::map<std::string, double> held = ciftext::occupancyPerElement(*opened.crystal);
        EXPECT_EQ(held.size(), c.contents.size());
        for (const auto& [element, count] : c.contents)
            EXPECT_NEAR(held.count(element) ? held.at(element) : 0.0, count, 1e-6) << element;
    }
}

// Every name of the table, in each of its written forms, is read: a name
// that builds the group builds it (a centre of inversion doubles the one
// site), one that restates the group changes nothing and says nothing, and
// one that bears on the structure but is not read is told by name.
TEST(CifGroupStatements, EveryNameOfTheGroupTableIsReadOrTold)
{
    QTemporaryDir dir;
    int block = 0;
    for (const CifGroupItem& item : cifGroupItems()) {
        for (const char* name : {item.name, item.olderName}) {
            if (!name)
                continue;
            SCOPED_TRACE(name);
            ASSERT_EQ(findCifGroupItem(name), &item);
            std::string statement;
            int sites = 1;
            bool told = false;
            switch (item.use) {
            case CifGroupItemUse::Number:
                statement = std::string(name) + " 2\n";
                sites = 2;
                break;
            case CifGroupItemUse::Symbol:
                statement = std::string(name) + " 'P -1'\n";
                sites = 2;
                break;
            case CifGroupItemUse::Hall:
                statement = std::string(name) + " '-P 1'\n";
                sites = 2;
                break;
            case CifGroupItemUse::CoordinateSystem:
                statement = std::string(name) + " 1\n_space_group_IT_number 2\n";
                sites = 2;
                break;
            case CifGroupItemUse::Operators:
            case CifGroupItemUse::Generators:
                statement = loopOf(name, {"x,y,z", "-x,-y,-z"});
                sites = 2;
                break;
            case CifGroupItemUse::MagneticOperations:
                statement = loopOf(name, {"x,y,z,+1", "-x,-y,-z,+1"});
                sites = 2;
                break;
            case CifGroupItemUse::MagneticCentrings:
                statement = loopOf(name, {"x,y,z,+1", "x+1/2,y+1/2,z+1/2,+1"});
                sites = 2;
                break;
            case CifGroupItemUse::Restates:
                statement = std::string(name) + " x\n";
                break;
            case CifGroupItemUse::MagneticName:
            case CifGroupItemUse::Superspace:
            case CifGroupItemUse::NotRead:
                statement = std::string(name) + " x\n";
                told = true;
                break;
            }
            const ciftext::Opened opened = openText(dir, "item" + std::to_string(++block), cubic("10") + statement + kGeneralSite);
            ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
            EXPECT_EQ(opened.crystal->unitCellAtomCount, sites);
            if (told)
                EXPECT_TRUE(opened.notice.contains(QString::fromLatin1(name))) << opened.notice.toStdString();
            else
                EXPECT_EQ(opened.notice.toStdString(), "");
        }
    }
}

// Every group with two origins or two axes, named by its symbol or its
// number beside the coordinate-system code of its second setting ("2", or
// "r" on a rhombohedral cell): the crystal is in that setting, and a site in
// a general position gives as many atoms as the setting has operators.
TEST(CifGroupStatements, TheCodeOfTheSecondSettingBuildsItForEveryGroupWithTwo)
{
    QTemporaryDir dir;
    int checked = 0;
    for (const SpaceGroupSetting& setting : spaceGroupSettings()) {
        if (setting.kind != SpaceGroupSettingKind::Alternate)
            continue;
        const bool rhombohedral = isRhombohedralGroup(setting.number);
        const std::string base = setting.symbol.substr(0, setting.symbol.find(':'));
        auto operators = std::make_unique<SpaceGroupOperators>();
        generateSettingOperators(setting, *operators);
        const std::string cell = rhombohedral ? cellOf("6", "6", "6", "75", "75", "75") : cubic("9");
        const std::string code = std::string("_space_group_IT_coordinate_system_code ") + (rhombohedral ? "r" : "2") +
                                 "\n";
        for (const bool bySymbol : {true, false}) {
            SCOPED_TRACE(setting.symbol + (bySymbol ? " by symbol" : " by number"));
            const std::string naming = bySymbol ? "_symmetry_space_group_name_H-M '" + base + "'\n"
                                                : "_space_group_IT_number " + std::to_string(setting.number) + "\n";
            const ciftext::Opened opened = openText(dir, "second" + std::to_string(++checked),
                                           cell + naming + code + kSites + "C1 C 0.1234 0.2345 0.3456\n");
            ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
            EXPECT_EQ(opened.crystal->spaceGroupNumber, setting.number);
            EXPECT_TRUE(opened.crystal->useAlternateSetting);
            EXPECT_EQ(opened.crystal->unitCellAtomCount, operators->count);
        }
    }
    EXPECT_EQ(checked, 2 * (24 + 7));
}
