// Every site a CIF file lists is kept, and its values are read as other
// readers read them, opened as File > Open opens the file: the two
// positions of a disordered atom stay two sites however close they lie,
// the images of one partial site just off a mirror keep its occupancy, a
// row written twice at one place fills one site, water and ring centroids
// are read for what they are, bare values beginning with a bracket and
// uncertainties with no digits are read as written, and Cartesian sites
// stay where the file puts them.

#include <gtest/gtest.h>

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "cif_text_cases.h"
#include "recorded_log.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string cellOf(const char* a, const char* b, const char* c, const char* beta = "90", const char* gamma = "90")
{
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha 90\n_cell_angle_beta " + beta + "\n_cell_angle_gamma " + gamma + "\n";
}

const std::string kSites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                           "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";

const std::string kP21c = "_symmetry_space_group_name_H-M 'P 1 21/c 1'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
                          "'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y-1/2, z-1/2'\n";

using ciftext::Held;

} // namespace

TEST(CifListedSites, EverySiteIsKeptAndEveryValueReadAsWritten)
{
    const struct Case {
        const char* name;
        std::string text;
        std::map<std::string, Held> cell;
        const char* notice; // the whole notice after the file's line; "" for none
        // The first basis site's fractional position, where it matters.
        std::optional<std::array<double, 3>> site = std::nullopt;
    } cases[] = {
        // A disordered atom's two positions, 0.094 angstrom apart, in two
        // disorder groups: two sites, the majority one kept too.
        {"disorder_pair",
         "data_disorder_pair\n" + cellOf("10", "10", "10") + "_symmetry_space_group_name_H-M 'P 1'\n" +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_disorder_group\n"
             "C1 C 0.1 0.2 0.3 0.7 1\nC1' C 0.1094 0.2 0.3 0.3 2\n",
         {{"C", {2, 1.0}}},
         ""},
        // A refinement's N1 0.851 and N1' 0.149, 0.049 angstrom apart, in
        // P 21/c: both are placed by every operator.
        {"refinement_pair",
         "data_refinement_pair\n" + cellOf("7.5", "9", "11", "95") + kP21c + kSites +
             "C1 C 0.1 0.1 0.1 1\nN1 N 0.2 0.3 0.4 0.851\nN1' N 0.2065 0.3 0.4 0.149\n",
         {{"C", {4, 4.0}}, {"N", {8, 4.0}}},
         ""},
        // A quarter hydrogen 0.006 angstrom off the mirror of P 1 1 2/m:
        // four images, each pair one drawn atom holding both quarters.
        {"off_the_mirror",
         "data_off_the_mirror\n" + cellOf("8", "9", "12", "90", "100") +
             "_symmetry_space_group_name_H-M 'P 1 1 2/m'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
             "x,y,z\n-x,-y,z\n-x,-y,-z\nx,y,-z\n" +
             kSites + "H1 H 0.1 0.2 0.4995 0.25\n",
         {{"H", {2, 1.0}}},
         ""},
        // 0.0048 angstrom off it, closer than the narrowest split a
        // refinement tells from one atom: on the mirror, a quarter each.
        {"beside_the_mirror",
         "data_beside_the_mirror\n" + cellOf("8", "9", "12", "90", "100") +
             "_symmetry_space_group_name_H-M 'P 1 1 2/m'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
             "x,y,z\n-x,-y,z\n-x,-y,-z\nx,y,-z\n" +
             kSites + "H1 H 0.1 0.2 0.4996 0.25\n",
         {{"H", {2, 0.5}}},
         ""},
        // An occupancy below 0 holds no atom: the row is left out, told,
        // rather than counted in the cell and dropped by every save.
        {"negative_occupancy",
         "data_negative_occupancy\n" + cellOf("10", "10", "10") + kSites +
             "O1 O 0.1 0.2 0.3 1\nO2 O 0.3 0.2 0.3 -1\n",
         {{"O", {1, 1.0}}},
         "Data block negative_occupancy gives 1 atom site with an occupancy below 0, which no site holds; it is "
         "left out: \"O2\" (row 2, -1)."},
        // A displacement below 0 is none an atom has: the default, told.
        {"negative_displacement",
         "data_negative_displacement\n" + cellOf("10", "10", "10") +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n"
             "O1 O 0.1 0.2 0.3 -99999 1\nO2 O 0.3 0.2 0.3 0.01 1\n",
         {{"O", {2, 2.0}}},
         "Data block negative_displacement gives 1 atom site with a displacement below 0, which no atom has; it "
         "takes the default B of 0.5: \"O1\" (row 1, U -99999)."},
        // On the mirror as written (0.5), or a whole atom just off it: the
        // images are one atom each, as before.
        {"on_the_mirror",
         "data_on_the_mirror\n" + cellOf("8", "9", "12", "90", "100") +
             "_symmetry_space_group_name_H-M 'P 1 1 2/m'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
             "x,y,z\n-x,-y,z\n-x,-y,-z\nx,y,-z\n" +
             kSites + "H1 H 0.1 0.2 0.5 0.5\nO1 O 0.3 0.3 0.4999 1\n",
         {{"H", {2, 1.0}}, {"O", {2, 2.0}}},
         ""},
        // A hydroxyl and a water oxygen written at one place: one site.
        {"one_place_twice",
         "data_one_place_twice\n" + cellOf("10", "10", "10") + kSites +
             "O1 O2- 0.1 0.2 0.3 0.5\nO2 OH- 0.1 0.2 0.3 0.5\n",
         {{"O", {1, 1.0}}},
         "Data block one_place_twice gives 1 row the type symbol 'OH-', which writes the hydrogens of a group with "
         "its O; it is read as O: \"O2\" (row 2)."},
        {"water_type",
         "data_water_type\n" + cellOf("10", "10", "10") + kSites + "Ca1 Ca 0 0 0 1\nOw1 Wat 0.1 0.2 0.3 1\n",
         {{"Ca", {1, 1.0}}, {"O", {1, 1.0}}},
         ""},
        // A ring centroid with no dum flag.
        {"centroid",
         "data_centroid\n" + cellOf("10", "10", "10") + kSites +
             "C1 C 0.1 0.1 0.1 1\nC2 C 0.2 0.1 0.1 1\nCg1 . 0.15 0.15 0.15 1\nCA1 Ca 0.5 0.5 0.5 1\n",
         {{"C", {2, 2.0}}, {"Ca", {1, 1.0}}},
         "Data block centroid gives 1 row of type '.' labelled as ring centroid, which is no atom and is left out: "
         "\"Cg1\"."},
        // Bare values beginning with a bracket: a vector of a magnetic file,
        // a database's common name.
        {"bracket_values",
         "data_bracket_values\n_chemical_name_common [Pt(bpy)~2~][Au(CN)~2~]~2~\n" + cellOf("10", "10", "10") +
             "loop_\n_parent_propagation_vector.id\n_parent_propagation_vector.kxkykz\nk1 [0 0 0]\n" + kSites +
             "Pt1 Pt 0 0 0 1\nAu1 Au 0.5 0.5 0.5 1\n",
         {{"Pt", {1, 1.0}}, {"Au", {1, 1.0}}},
         ""},
        // Uncertainties written with no digits.
        {"empty_uncertainty",
         "data_empty_uncertainty\n" + cellOf("7.5", "9", "11", "94.1300()") + kP21c + kSites +
             "C1 C 0.1000() 0.1 0.1 1\n",
         {{"C", {4, 4.0}}},
         "",
         std::array<double, 3>{0.1, 0.1, 0.1}},
        // Cartesian sites in P 1 without a matrix stay where they are.
        {"cartesian_p1",
         "data_cartesian_p1\n" + cellOf("10", "10", "10") +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_Cartn_x\n_atom_site_Cartn_y\n"
             "_atom_site_Cartn_z\nC1 C 1 2 3\nC2 C 1.5 2 3\n",
         {{"C", {2, 2.0}}},
         "",
         std::array<double, 3>{0.1, 0.2, 0.3}},
    };
    QTemporaryDir dir;
    // Each case is checked whole, whatever an earlier one gave.
    auto check = [&dir](const Case& c) {
        ciftext::Opened opened = ciftext::openText(dir, c.name, c.text);
        ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
        const std::unique_ptr<TCrystal> crystal = std::move(opened.crystal);
        EXPECT_EQ(opened.notice.toStdString(), c.notice);
        ciftext::expectHeld(*crystal, c.cell);
        if (c.site) {
            ASSERT_GE(crystal->basisAtomCount, 1);
            EXPECT_NEAR(crystal->basisAtoms[0].x, (*c.site)[0], 1e-12);
            EXPECT_NEAR(crystal->basisAtoms[0].y, (*c.site)[1], 1e-12);
            EXPECT_NEAR(crystal->basisAtoms[0].z, (*c.site)[2], 1e-12);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A loop of bare bracket values in every row of two blocks is told once, in
// the log, naming the item; the file opens without a box.
TEST(CifListedSites, BareBracketValuesAreToldOncePerItem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("magnetic.mcif"));
    std::string text;
    for (const char* block : {"one", "two"})
        text += std::string("data_") + block + "\n" + cellOf("5", "5", "5") +
                "loop_\n_parent_propagation_vector.id\n_parent_propagation_vector.kxkykz\n"
                "k1 [0,0,0]\nk2 [1/2,0,0]\nk3 [0,1/2,0]\n" +
                kSites + "Mn1 Mn 0 0 0 1\n";
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
    scriptedUi().clear();
    RecordedLog log;
    std::vector<TCrystal*> crystals;
    ASSERT_TRUE(readCifCrystals(cifTestDictionaryFolder(), path, crystals))
        << scriptedUi().messages().join('|').toStdString();
    for (TCrystal* crystal : crystals)
        delete crystal;
    EXPECT_EQ(crystals.size(), 2u);
    EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('|').toStdString();
    EXPECT_EQ(log.text().count(QStringLiteral("Values of _parent_propagation_vector.kxkykz begin with '[' or ']' "
                                              "without the quotes CIF 1.1 asks for; they are read as written.")),
              1);
}
