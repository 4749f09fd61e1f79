// CIF blocks whose rows or items say something their structure does not
// bear out, opened as File > Open opens them: rows flagged as dummy sites,
// water oxygens labelled "Wat" without a type symbol, an occupancy of
// several whole sites, a formula the unit cell does not hold, a group the
// cell cannot hold, and space-group items that disagree. Each opens (these
// are notices, not refusals) with the notice the user reads, and the cell
// holds what the file means; a block that agrees with itself opens without
// a word: a formula written for the whole cell, one met within the rounding
// of its digits, a Z with an uncertainty.

#include <gtest/gtest.h>

#include "model/crystal/cif_block_checks.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "cif_text_cases.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

std::string cellOf(const char* a, const char* b, const char* c, const char* alpha, const char* beta, const char* gamma)
{
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha " + alpha + "\n_cell_angle_beta " + beta + "\n_cell_angle_gamma " + gamma + "\n";
}

const std::string kSites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                           "_atom_site_fract_y\n_atom_site_fract_z\n";

// Rows of one element on a line of a P 1 cell, 0.01 apart along a.
std::string rowsOf(const char* element, int count, double y)
{
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += std::string(element) + std::to_string(i + 1) + " " + element + " " + std::to_string(0.01 * i) + " " +
                std::to_string(y) + " 0.5\n";
    return rows;
}

} // namespace

TEST(CifSelfChecks, BlocksThatDisagreeWithThemselvesOpenWithTheirNotice)
{
    const struct Case {
        const char* name;
        std::string text;
        std::map<std::string, double> contents; // of the unit cell as opened
        const char* notice;                      // every sentence; "" for none
    } cases[] = {
        {"dummies",
         "data_dummies\n" + cellOf("10", "10", "10", "90", "90", "90") +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n_atom_site_calc_flag\nC1 C 0.1 0.1 0.1 d\nC2 C 0.2 0.1 0.1 .\n"
             "Cg1 . 0.15 0.15 0.15 dum\nH9 H -1 -1 -1 dum\nO1 O 0.3 0.1 0.1 ?\n",
         {{"C", 2}, {"O", 1}},
         "Data block dummies flags 2 rows as dummy sites (_atom_site_calc_flag dum), which are no atoms and are "
         "left out: \"Cg1\", \"H9\"."},
        // A mineral database's gypsum: water oxygens labelled Wat, no type
        // symbols; the formula without its hydrogens agrees.
        {"gypsum",
         "data_gypsum\n" + cellOf("5.68", "15.18", "6.29", "90", "113.8", "90") +
             "_chemical_formula_sum 'Ca O6 S'\n_cell_formula_units_Z 1\n"
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "Ca 0 0.08 0.25\nS 0 0.42 0.25\nO1 0.04 0.13 0.59\nO2 0.08 0.28 0.1\nO3 0.2 0.3 0.4\n"
             "O4 0.3 0.3 0.2\nWat 0.38 0.18 0.06\nWat2 0.6 0.2 0.1\n",
         {{"Ca", 1}, {"S", 1}, {"O", 6}},
         ""},
        {"occupancy",
         "data_occupancy\n" + cellOf("4", "4", "4", "90", "90", "90") +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n_atom_site_occupancy\nCu1 Cu 0 0 0 5.0\nCu2 Cu 0.5 0.5 0.5 1.004\n",
         {{"Cu", 6.004}},
         "The atom site \"Cu1\" (row 1 of data block occupancy) has the occupancy 5, more than a whole site; it "
         "is used as written."},
        {"ethanol",
         "data_ethanol\n" + cellOf("6", "7", "8", "90", "90", "90") +
             "_chemical_formula_sum 'C2 H6 O'\n_cell_formula_units_Z 1\n" + kSites +
             "C1 C 0.1 0.1 0.1\nC2 C 0.3 0.1 0.1\nO1 O 0.4 0.2 0.1\n",
         {{"C", 2}, {"O", 1}},
         "The unit cell of data block ethanol does not hold what _chemical_formula_sum 'C2 H6 O' times "
         "_cell_formula_units_Z 1 gives: H 0 where the formula gives 6."},
        // Silicon's primitive cell under the cubic group's operators.
        {"si_primitive",
         "data_si_primitive\n" + cellOf("3.8403", "3.8403", "3.8403", "60", "60", "60") +
             "_symmetry_Int_Tables_number 227\n_chemical_formula_sum Si\n_cell_formula_units_Z 2\n" + kSites +
             "Si1 Si 0 0 0\nSi2 Si 0.25 0.25 0.25\n",
         {},
         "The cell of data block si_primitive (a = 3.8403, b = 3.8403, c = 3.8403 \u00C5, alpha = 60, beta = 60, "
         "gamma = 60\u00B0) cannot hold the cubic space group F d -3 m (number 227): the operator -x,-y+1/2,z+1/2 "
         "does not keep its lengths and angles, so the atoms it places are not those of the file.\nData block "
         "si_primitive gives 1 row of a whole site where an earlier row places a whole atom of its element; the two "
         "are one atom: \"Si2\" (row 2, at \"Si1\", row 1).\nThe unit cell of data block si_primitive does not "
         "hold what _chemical_formula_sum 'Si' times _cell_formula_units_Z 2 gives: Si 8 where the formula gives 2."},
        // An orthorhombic number in an older item beside the current
        // triclinic one: the current item wins, and is told.
        {"two_numbers",
         "data_two_numbers\n" + cellOf("5", "6", "7", "80", "85", "95") +
             "_symmetry_Int_Tables_number 42\n_space_group_IT_number 2\n"
             "_chemical_formula_sum 'Fe O'\n_cell_formula_units_Z 2\n" + kSites +
             "Fe1 Fe 0.1 0.2 0.3\nO1 O 0.3 0.2 0.1\n",
         {{"Fe", 2}, {"O", 2}},
         "Data block two_numbers gives the space group number 42 in _symmetry_Int_Tables_number and 2 in "
         "_space_group_IT_number; the current item, _space_group_IT_number = 2, is used."},
        {"fmm2_triclinic",
         "data_fmm2_triclinic\n" + cellOf("5", "6", "7", "80", "85", "95") + "_symmetry_Int_Tables_number 42\n" +
             kSites + "Fe1 Fe 0.1 0.2 0.3\n",
         {},
         "The cell of data block fmm2_triclinic (a = 5, b = 6, c = 7 \u00C5, alpha = 80, beta = 85, gamma = "
         "95\u00B0) cannot hold the orthorhombic space group F m m 2 (number 42): the operator -x,-y,z does not "
         "keep its lengths and angles, so the atoms it places are not those of the file."},
        {"formula_no_sum",
         "data_formula_no_sum\n" + cellOf("5", "5", "5", "90", "90", "90") +
             "_chemical_formula_sum 'C6 H5 (OH)'\n_cell_formula_units_Z 1\n" + kSites + "C1 C 0 0 0\n",
         {{"C", 1}},
         "Data block formula_no_sum gives _chemical_formula_sum 'C6 H5 (OH)' times _cell_formula_units_Z 1, which "
         "is no count of elements; its unit cell is not compared with it."},
        // Agreeing blocks: rock salt with its formula, corundum on hexagonal
        // axes, rounded cell values in a hexagonal group, deuterium.
        {"nacl",
         "data_nacl\n" + cellOf("5.6402(3)", "5.6402(3)", "5.6402(3)", "90", "90", "90") +
             "_symmetry_Int_Tables_number 225\n_symmetry_space_group_name_H-M 'F m -3 m'\n"
             "_space_group_name_H-M_alt 'F m -3 m'\n_chemical_formula_sum 'Cl Na'\n_cell_formula_units_Z 4\n" +
             kSites + "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n",
         {{"Na", 4}, {"Cl", 4}},
         ""},
        {"zno",
         "data_zno\n" + cellOf("3.2498", "3.2499", "5.2066", "90.01", "90", "120") +
             "_space_group_IT_number 186\n_chemical_formula_sum 'O Zn'\n_cell_formula_units_Z 2\n" + kSites +
             "Zn1 Zn 0.3333 0.6667 0\nO1 O 0.3333 0.6667 0.382\n",
         {{"Zn", 2}, {"O", 2}},
         ""},
        // The materials databases' form: the formula of the whole cell,
        // Z the formula units in it.
        {"whole_cell_formula",
         "data_whole_cell_formula\n" + cellOf("20", "20", "20", "90", "90", "90") +
             "_chemical_formula_sum Co8\n_cell_formula_units_Z 8\n" + kSites + rowsOf("Co", 8, 0.1),
         {{"Co", 8}},
         ""},
        // Al0.12 times 66 is 7.92, written to two decimals: 8 atoms meet it.
        {"rounded_formula",
         "data_rounded_formula\n" + cellOf("80", "80", "80", "90", "90", "90") +
             "_chemical_formula_sum 'Al0.12 Ni0.88'\n_cell_formula_units_Z 66\n" + kSites + rowsOf("Al", 8, 0.1) +
             rowsOf("Ni", 58, 0.3),
         {{"Al", 8}, {"Ni", 58}},
         ""},
        {"z_with_uncertainty",
         "data_z_with_uncertainty\n" + cellOf("5.6402", "5.6402", "5.6402", "90", "90", "90") +
             "_symmetry_Int_Tables_number 225\n_chemical_formula_sum 'Cl Na'\n_cell_formula_units_Z 4(0)\n" +
             kSites + "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n",
         {{"Na", 4}, {"Cl", 4}},
         ""},
        // Every operator of P m m m leaves the one site at the origin where
        // it is: the group does not fit the cell, but places no other atom.
        {"pmmm_triclinic_origin",
         "data_pmmm_triclinic_origin\n" + cellOf("5", "6", "7", "80", "85", "95") + "_symmetry_Int_Tables_number 47\n" +
             kSites + "Ni1 Ni 0 0 0\n",
         {{"Ni", 1}},
         "The cell of data block pmmm_triclinic_origin (a = 5, b = 6, c = 7 \u00C5, alpha = 80, beta = 85, gamma = "
         "95\u00B0) cannot hold the orthorhombic space group P m m m (number 47): the operator -x,-y,z does not "
         "keep its lengths and angles."},
        {"heavy_water",
         "data_heavy_water\n" + cellOf("5", "5", "5", "90", "90", "90") +
             "_chemical_formula_sum 'D2 O'\n_cell_formula_units_Z 1\n" + kSites +
             "O1 O 0 0 0\nD1 D 0.1 0 0\nD2 D 0 0.1 0\n",
         {{"O", 1}, {"H", 2}},
         ""},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ciftext::Opened opened = ciftext::openText(dir, c.name, c.text);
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

// The formula read for the comparison: element symbols (as written, with a
// capital), counts with or without a fraction, and D as hydrogen; anything
// else is no sum.
TEST(CifSelfChecks, FormulaSumsAreReadWholeOrNotAtAll)
{
    const struct {
        const char* text;
        std::map<int, double> counts; // empty: no sum
    } cases[] = {
        {"C12 H22 O11", {{6, 12}, {1, 22}, {8, 11}}},
        {"Fe0.5 Mg1.5 Si O4", {{26, 0.5}, {12, 1.5}, {14, 1}, {8, 4}}},
        {"H2O", {{1, 2}, {8, 1}}},
        {"D2 O H", {{1, 3}, {8, 1}}},
        {"Ca S O6 Ca", {{20, 2}, {16, 1}, {8, 6}}},
        {"C6 H5 (OH)", {}},
        {"ca O", {}},
        {"Xx2 O", {}},
        {"Np O2", {}},
        {"", {}},
        {"Fe-1", {}},
    };
    for (const auto& c : cases) {
        const std::optional<std::map<int, double>> counts = formulaElementCounts(c.text);
        if (c.counts.empty()) {
            EXPECT_FALSE(counts) << c.text;
            continue;
        }
        ASSERT_TRUE(counts) << c.text;
        EXPECT_EQ(*counts, c.counts) << c.text;
    }
}
