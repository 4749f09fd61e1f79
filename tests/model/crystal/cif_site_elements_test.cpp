// What element a CIF site row is: each shape of type symbol and label as a
// row of one table, opened as File > Open opens it, with the unit cell per
// element and the one message it gives.

#include <gtest/gtest.h>

#include "model/crystal/cif_site_elements.h"
#include "cif_text_cases.h"

#include <QTemporaryDir>

#include <map>
#include <string>

namespace {

const std::string kCell = "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 90\n"
                          "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n";

const std::string kTypedSites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                                "_atom_site_fract_y\n_atom_site_fract_z\n";

// Deuterated lawsonite as a structure database gives it: no type symbols,
// the deuterium of hydroxyl and water labelled by a D and more letters,
// iron beside aluminium on one site. Ca (Al1.94 Fe.06) Si2 O10 D4, Z = 4.
std::string lawsonite(const char* name, const char* hydroxyl, const char* water)
{
    return std::string("data_") + name +
           "\n_chemical_formula_sum 'Ca (Al1.94 Fe.06) Si2 O10 D4'\n_cell_formula_units_Z 4\n"
           "_cell_length_a 5.847\n_cell_length_b 8.790\n_cell_length_c 13.128\n_cell_angle_alpha 90\n"
           "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'C m c m'\n"
           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "_atom_site_occupancy\nCa 0 0.3330 0.25 1\nAl 0.25 0.25 0 0.97\nFe 0.25 0.25 0 0.03\n"
           "Si 0 0.9806 0.1327 1\nO1 0.2718 0.1186 0.1109 1\nO2 0 0.3601 0.0594 1\nO3 0 0.0600 0.25 1\n"
           "O4 0 0.6402 0.0475 1\nO5 0 0.6130 0.25 1\n" +
           hydroxyl + " 0 0.5466 0.0133 1\n" + water + " 0.1287 0.5592 0.25 1\n";
}

const std::map<std::string, ciftext::Held> kLawsonite = {{"Ca", {4, 4.0}},  {"Al", {8, 7.76}}, {"Fe", {8, 0.24}},
                                                         {"Si", {8, 8.0}},  {"O", {40, 40.0}}, {"H", {16, 16.0}}};

} // namespace

TEST(CifSiteElements, EachShapeOfTypeAndLabelGivesItsCellAndNotice)
{
    using ciftext::Held;
    const struct Case {
        const char* name;
        std::string text;
        std::map<std::string, Held> cell;
        const char* notice; // the whole notice after the file's line; "" for none
    } cases[] = {
        // Deuterium labelled by a D and more letters is an atom, in silence,
        // as "D" and "D1" are. (The formula check reads no parentheses.)
        {"lawsonite_dw", lawsonite("lawsonite_dw", "Dh", "Dw"), kLawsonite,
         "Data block lawsonite_dw gives _chemical_formula_sum 'Ca (Al1.94 Fe.06) Si2 O10 D4' times "
         "_cell_formula_units_Z 4, which is no count of elements; its unit cell is not compared with it."},
        {"lawsonite_dwa", lawsonite("lawsonite_dwa", "DWH1", "Dwa"), kLawsonite,
         "Data block lawsonite_dwa gives _chemical_formula_sum 'Ca (Al1.94 Fe.06) Si2 O10 D4' times "
         "_cell_formula_units_Z 4, which is no count of elements; its unit cell is not compared with it."},
        // Dummy points of a multipole model in MnF2: no atoms, although
        // their labels begin with D.
        {"dummy_points",
         "data_dummy_points\n_cell_length_a 4.8734\n_cell_length_b 4.8734\n_cell_length_c 3.3099\n"
         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
         "_symmetry_space_group_name_H-M 'P 42/m n m'\n" +
             kTypedSites + "Mn1 Mn 0 0 0\nF1 F 0.3049 0.3049 0\nD1 Dummy 0.1525 0.1525 0\nD2 Dummy 0.1 0.1 0.5\n",
         {{"Mn", {2, 2.0}}, {"F", {4, 4.0}}},
         "Data block dummy_points gives 2 rows the type symbol 'Dummy', which marks a dummy site; they are no atoms "
         "and are left out whatever their labels: \"D1\" (row 3), \"D2\" (row 4)."},
        // Other dummies' type symbols: a ring centroid (whose label would
        // read as carbon) and a difference peak.
        {"centroid_and_peak",
         "data_centroid_and_peak\n" + kCell + kTypedSites +
             "Zn1 Zn 0.1 0.2 0.3\nCg1 Cg 0.5 0.5 0.5\nQ1 Q 0.7 0.7 0.7\n",
         {{"Zn", {1, 1.0}}},
         "Data block centroid_and_peak gives 1 row the type symbol 'Cg', which marks a dummy site; it is no atom and "
         "is left out whatever its label: \"Cg1\" (row 2).\n"
         "Data block centroid_and_peak gives 1 row the type symbol 'Q', which names no element, nor does its label; "
         "it is no atom and is left out: \"Q1\" (row 3)."},
        // A row of "." values but its occupancy (a row wholly of "." is no
        // row of the loop): no atom, flagged or not.
        {"dot_row",
         "data_dot_row\n" + kCell + kTypedSites +
             "_atom_site_occupancy\nZn1 Zn 0.1 0.2 0.3 1\n. . . . . 1\nO1 O 0.5 0.5 0.5 1\n",
         {{"Zn", {1, 1.0}}, {"O", {1, 1.0}}},
         "Data block dot_row gives 1 row that names no element, neither by a type symbol nor by a label; it is no "
         "atom and is left out: row 2."},
        {"flagged_dot_row",
         "data_flagged_dot_row\n" + kCell + kTypedSites +
             "_atom_site_occupancy\n_atom_site_calc_flag\nZn1 Zn 0.1 0.2 0.3 1 .\n. . . . . 1 dum\n"
             "O1 O 0.5 0.5 0.5 1 .\n",
         {{"Zn", {1, 1.0}}, {"O", {1, 1.0}}},
         "Data block flagged_dot_row flags 1 row as a dummy site (_atom_site_calc_flag dum), which is no atom and "
         "is left out: row 2."},
        // Labels without a type symbol that name no element: left out, the
        // rest of the block read.
        {"labels_without_element",
         "data_labels_without_element\n" + kCell +
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "Fe1 0 0 0\nQq7 0.5 0.5 0.5\nT1 0.1 0.1 0.1\nDUM1 0.2 0.2 0.2\n",
         {{"Fe", {1, 1.0}}},
         "Data block labels_without_element gives 3 rows that name no element, neither by a type symbol nor by a "
         "label; they are no atoms and are left out: \"Qq7\" (row 2), \"T1\" (row 3), \"DUM1\" (row 4)."},
        // A type symbol that begins with an element but names none is read
        // as that element and told, "HH" as "Hx" is; a group with its
        // hydrogens is its heavy atom, told.
        {"begins_with_element",
         "data_begins_with_element\n" + kCell + kTypedSites +
             "C1 Cb 0.1 0.2 0.3\nC2 Cb 0.3 0.2 0.3\nO1 OH- 0.5 0.5 0.5\nO2 Ow 0.7 0.5 0.5\nO3 OH2 0.7 0.7 0.7\n"
             "H1 HH 0.1 0.1 0.1\nH2 Hh 0.2 0.1 0.1\nH3 Hx 0.3 0.1 0.1\n",
         {{"C", {2, 2.0}}, {"O", {3, 3.0}}, {"H", {3, 3.0}}},
         "Data block begins_with_element gives 2 rows the type symbol 'Cb', which names no element but begins with "
         "C; they are read as C: \"C1\" (row 1), \"C2\" (row 2).\n"
         "Data block begins_with_element gives 1 row the type symbol 'OH-', which writes the hydrogens of a group "
         "with its O; it is read as O: \"O1\" (row 3).\n"
         "Data block begins_with_element gives 1 row the type symbol 'Ow', which names no element but begins with "
         "O; it is read as O: \"O2\" (row 4).\n"
         "Data block begins_with_element gives 1 row the type symbol 'OH2', which writes the hydrogens of a group "
         "with its O; it is read as O: \"O3\" (row 5).\n"
         "Data block begins_with_element gives 1 row the type symbol 'HH', which names no element but begins with "
         "H; it is read as H: \"H1\" (row 6).\n"
         "Data block begins_with_element gives 1 row the type symbol 'Hh', which names no element but begins with "
         "H; it is read as H: \"H2\" (row 7).\n"
         "Data block begins_with_element gives 1 row the type symbol 'Hx', which names no element but begins with "
         "H; it is read as H: \"H3\" (row 8)."},
        // Ammonium, ammonia and water written as their groups, as a
        // materials library writes them ('NH3'): their heavy atoms, told.
        // Two letters of an element's own symbol stay that element ("HO"
        // is holmium).
        {"groups_with_hydrogens",
         "data_groups_with_hydrogens\n" + kCell + kTypedSites +
             "N1 'NH3' 0.1 0.1 0.1\nN2 'NH3' 0.2 0.1 0.1\nN3 NH4+ 0.3 0.1 0.1\nN4 NH4 0.4 0.1 0.1\n"
             "O3 H2O 0.5 0.1 0.1\nHo1 HO 0.6 0.1 0.1\n",
         {{"N", {4, 4.0}}, {"O", {1, 1.0}}, {"Ho", {1, 1.0}}},
         "Data block groups_with_hydrogens gives 2 rows the type symbol 'NH3', which writes the hydrogens of a group "
         "with its N; they are read as N: \"N1\" (row 1), \"N2\" (row 2).\n"
         "Data block groups_with_hydrogens gives 1 row the type symbol 'NH4+', which writes the hydrogens of a group "
         "with its N; it is read as N: \"N3\" (row 3).\n"
         "Data block groups_with_hydrogens gives 1 row the type symbol 'NH4', which writes the hydrogens of a group "
         "with its N; it is read as N: \"N4\" (row 4).\n"
         "Data block groups_with_hydrogens gives 1 row the type symbol 'H2O', which writes the hydrogens of a group "
         "with its O; it is read as O: \"O3\" (row 5)."},
        // Letters of an element no crystal holds, one of them an H: a
        // viewer's "Hs" for the hydrogen of an SH group, an ammonium's
        // label without a type symbol. Read by their first letter, told.
        {"no_crystal_hydrogen_pairs",
         "data_no_crystal_hydrogen_pairs\n" + kCell + kTypedSites +
             "S1 S 0.1 0.1 0.1\nH5 Hs 0.2 0.1 0.1\nN5 Nh4+ 0.3 0.1 0.1\nNH4 ? 0.4 0.1 0.1\n",
         {{"S", {1, 1.0}}, {"H", {1, 1.0}}, {"N", {2, 2.0}}},
         "Data block no_crystal_hydrogen_pairs gives 1 row the type symbol 'Hs', which names Hs (Z = 108), an "
         "element of which no crystal has been made, but begins with H; it is read as H: \"H5\" (row 2).\n"
         "Data block no_crystal_hydrogen_pairs gives 1 row the type symbol 'Nh4+', which names Nh (Z = 113), an "
         "element of which no crystal has been made, but begins with N; it is read as N: \"N5\" (row 3).\n"
         "Data block no_crystal_hydrogen_pairs reads 1 row by the label 'NH4', which names Nh (Z = 113), an element "
         "of which no crystal has been made, but begins with N; it is read as N: \"NH4\" (row 4)."},
        // Type symbols that begin with a digit and name no element: the
        // label decides, as for "A1"; a row whose label names none either
        // is left out, told.
        {"number_types",
         "data_number_types\n" + kCell + kTypedSites +
             "Fe1 1 0 0 0\nAb1 1 0.1 0.1 0.1\nAb2 0.5 0.2 0.1 0.1\nAb3 1A 0.3 0.1 0.1\nAb4 1e3 0.4 0.1 0.1\n"
             "Ab5 A1 0.5 0.1 0.1\n",
         {{"Fe", {1, 1.0}}},
         "Data block number_types gives 1 row the type symbol '1', which names no element; it is read as the element "
         "of its label: \"Fe1\" (row 1) as Fe.\n"
         "Data block number_types gives 1 row the type symbol '1', which names no element, nor does its label; it is "
         "no atom and is left out: \"Ab1\" (row 2).\n"
         "Data block number_types gives 1 row the type symbol '0.5', which names no element, nor does its label; it "
         "is no atom and is left out: \"Ab2\" (row 3).\n"
         "Data block number_types gives 1 row the type symbol '1A', which names no element, nor does its label; it "
         "is no atom and is left out: \"Ab3\" (row 4).\n"
         "Data block number_types gives 1 row the type symbol '1e3', which names no element, nor does its label; it "
         "is no atom and is left out: \"Ab4\" (row 5).\n"
         "Data block number_types gives 1 row the type symbol 'A1', which names no element, nor does its label; it "
         "is no atom and is left out: \"Ab5\" (row 6)."},
    };
    QTemporaryDir dir;
    auto check = [&dir](const Case& c) {
        ciftext::Opened opened = ciftext::openText(dir, c.name, c.text);
        ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
        EXPECT_EQ(opened.notice.toStdString(), c.notice);
        ciftext::expectHeld(*opened.crystal, c.cell);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// Rows that name no element are still refused where they are no rows to
// leave out: a loop whose values slid by a column (a number where the label
// belongs), and sites without any item that could name an element.
TEST(CifSiteElements, SlidLoopsSitesWithoutElementItemsAndBlocksOfNoAtomsAreRefused)
{
    const struct {
        const char* name;
        std::string text;
        const char* failure;
    } cases[] = {
        {"slid",
         "data_slid\n" + kCell +
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "C1 0.1 0.2 0.3\n-0.1242(10) C2 0.5 0.5\n",
         "Error Reading the file FILE\nThe atom site \"-0.1242(10)\" (row 2 of data block slid) names no element\n"
         "The atom site \"-0.1242(10)\" (row 2) gives 'C2' for _atom_site_fract_x, which is no number (data block "
         "slid)"},
        {"no_element_items",
         "data_no_element_items\n" + kCell +
             "loop_\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n0 0 0\n0.5 0.5 0.5\n",
         "Error Reading the file FILE\nThe atom site \"\" (row 1 of data block no_element_items) names no element\n"
         "The atom site \"\" (row 2 of data block no_element_items) names no element"},
        // Every row left out: the file says why, not that it has no sites.
        {"only_dummies",
         "data_only_dummies\n" + kCell +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\nXq1 Xq 0.1 0.2 0.3\nXq2 Xq 0.3 0.2 0.3\n",
         "Error Reading the file FILE\nData block only_dummies gives 2 rows the type symbol 'Xq', which names no "
         "element, nor do their labels; they are no atoms and are left out: \"Xq1\" (row 1), \"Xq2\" (row 2)."},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ciftext::Opened opened = ciftext::openText(dir, c.name, c.text);
        EXPECT_FALSE(opened.crystal);
        EXPECT_EQ(opened.failure.toStdString(), c.failure);
    }
}

// A label's element is its leading element symbol, a D before more letters
// being deuterium, held as hydrogen; a dummy's "Du" and a tetrahedral
// site's T name none, and an element past uranium is no lighter one.
TEST(CifSiteElements, LabelsAreReadByTheirLeadingElementSymbol)
{
    const struct {
        const char* label;
        int z;
        int beyond;
    } cases[] = {{"D", 1, -1},     {"D1", 1, -1},    {"Dw", 1, -1},   {"Dwa", 1, -1},    {"DWH1", 1, -1},
                 {"dh2", 1, -1},   {"Dy1", 66, -1},  {"DUM1", -1, -1}, {"Dummy", -1, -1}, {"Du", -1, -1},
                 {"Ds1", -1, 110}, {"T1", -1, -1},   {"OW1", 8, -1},  {"Ca2", 20, -1},   {"Qq7", -1, -1},
                 {"", -1, -1},     {"12", -1, -1}};
    for (const auto& c : cases) {
        int beyond = 0;
        EXPECT_EQ(elementOfCifLabel(c.label, &beyond), c.z) << c.label;
        EXPECT_EQ(beyond, c.beyond) << c.label;
    }
    // Letters of an element no crystal holds with an H in them are read by
    // their first letter; others stay refused by name.
    for (const auto& [label, z] : {std::pair{"NH4", 7}, {"Hs1", 1}, {"BH4", 5}, {"Nh", 7}}) {
        int beyond = 0;
        EXPECT_EQ(elementOfCifLabel(label, &beyond), z) << label;
        EXPECT_EQ(beyond, -1) << label;
    }
    // A type symbol stays as it was: a D before more letters is no element.
    EXPECT_EQ(elementOfCifSymbol("Dw"), -1);
    EXPECT_EQ(elementOfCifSymbol("D2+"), 1);
}
