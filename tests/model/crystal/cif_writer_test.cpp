/*
 * Checks the CIF text written for a crystal, and the saving of that text to a file. One small
 * structure is compared with its whole expected text; a larger one, with 96 operators, is checked
 * at chosen lines and then saved under several file names. Both tests build the crystal first and
 * name it afterwards, and the second keeps renaming and saving that one crystal, so its steps
 * depend on their order.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "model/crystal/cif_writer.h"
#include "structure_file_test_support.h"

using namespace structure_test;

TEST(CifWriter, SmallCrystalExactText)
{
    TCrystal crystal;
    // The fifth number of an atom is its B value, written as U = B / (8 pi^2): 0.5 / 78.957 gives
    // 0.00633 and 0.3 gives 0.0038. Copper comes first here but last in the expected text. Its
    // label takes the given "a" (Cua), while the oxygens, given none, are numbered O1 and O2.
    buildCrystal(crystal, 4, 4.5, 5, 90, 100, 90,
                 {{29, 0, 0, 0, 0.3, 1.0, "a"}, {8, 0.25, 0.5, 0.75, 0.5, 0.0}, {8, 0.5, 0.5, 0.5, 0.5, 0.75}}, 1);
    crystal.setName("CuO test");
    // The block code keeps the name up to its blank, the name item all of
    // it; the empty site (occupancy 0) is written as any other.
    const std::string expected = "data_CuO\n"
                                 "\n"
                                 "_chemical_name_common\t'CuO test'\n"
                                 "\n"
                                 "_cell_length_a\t4.0\n"
                                 "_cell_length_b\t4.5\n"
                                 "_cell_length_c\t5.0\n"
                                 "_cell_angle_alpha\t90.0\n"
                                 "_cell_angle_beta\t100.0\n"
                                 "_cell_angle_gamma\t90.0\n"
                                 "\n"
                                 "\n"
                                 "_symmetry_space_group_name_H-M\t'P 1'\n"
                                 "_symmetry_Int_Tables_number\t1\n"
                                 "_space_group_name_H-M_alt\t'P 1'\n"
                                 "_space_group_IT_number\t1\n"
                                 "\n"
                                 "loop_\n"
                                 "_symmetry_equiv_pos_site_id\n"
                                 "_symmetry_equiv_pos_as_xyz\n"
                                 "1  'x,y,z'\n"
                                 "\n"
                                 "\n"
                                 "loop_\n"
                                 "_atom_site_label\n"
                                 "_atom_site_type_symbol\n"
                                 "_atom_site_fract_x\n"
                                 "_atom_site_fract_y\n"
                                 "_atom_site_fract_z\n"
                                 "_atom_site_U_iso_or_equiv\n"
                                 "_atom_site_thermal_displace_type\n"
                                 "_atom_site_occupancy\n"
                                 "O1  O  0.25  0.5  0.75  0.006332573977646111  Uiso  0.0\n"
                                 "O2  O  0.5  0.5  0.5  0.006332573977646111  Uiso  0.75\n"
                                 "Cua  Cu  0.0  0.0  0.0  0.0037995443865876666  Uiso  1.0\n"
                                 "\n"
                                 "\n";
    // Compares the whole text, so a changed tab, blank line, item order or number format (4 is
    // written 4.0) fails here.
    EXPECT_EQ(cifExportText(crystal).toStdString(), expected);
}

TEST(CifWriter, SpaceGroupOperatorsAndBlockNames)
{
    TCrystal crystal;
    buildCrystal(crystal, 2.8665, 2.8665, 2.8665, 90, 90, 90, {{26, 0, 0, 0}}, 229);
    crystal.setName("Fe O");
    ASSERT_EQ(crystal.symmetryOperatorCount, 96);
    const std::vector<std::string> lines = splitLines(cifExportText(crystal));
    EXPECT_EQ(lines[0], "data_Fe");
    EXPECT_EQ(lines[2], "_chemical_name_common\t'Fe O'");
    EXPECT_EQ(lines[4], "_cell_length_a\t2.8665");
    EXPECT_EQ(lines[12], "_symmetry_space_group_name_H-M\t'I m -3 m'");
    EXPECT_EQ(lines[13], "_symmetry_Int_Tables_number\t229");
    EXPECT_EQ(lines[14], "_space_group_name_H-M_alt\t'I m -3 m'");
    EXPECT_EQ(lines[15], "_space_group_IT_number\t229");
    EXPECT_EQ(lines[20], "1  '" + std::string(crystal.symmetryOperatorText[0]) + "'");
    EXPECT_EQ(lines[20 + 95], "96  '" + std::string(crystal.symmetryOperatorText[95]) + "'");
    EXPECT_EQ(lines[20 + 96], "");
    EXPECT_EQ(lines[20 + 96 + 11], "Fe1  Fe  0.0  0.0  0.0  0.006332573977646111  Uiso  1.0");

    // An unnamed crystal is named after its file, or "untitled".
    crystal.setName("");
    EXPECT_TRUE(cifExportText(crystal).startsWith("data_untitled\n\n"));
    QTemporaryDir dir;
    // The save rewrites the path it is handed, so the file is opened below under its new name. The
    // blank of a file name becomes an underscore in the block code, whereas a crystal's name is
    // cut at its blank.
    QString path = dir.filePath("my iron.at");
    ASSERT_TRUE(saveAsCIFFile(crystal, path));
    EXPECT_EQ(path, dir.filePath("my iron.cif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("data_my_iron\n\n"));

    // An extension that already reads cif in any case stays as typed; a path without one gains
    // .cif.
    QString unchanged = dir.filePath("iron.CIF");
    ASSERT_TRUE(saveAsCIFFile(crystal, unchanged));
    EXPECT_EQ(unchanged, dir.filePath("iron.CIF"));
    QString none = dir.filePath("iron");
    ASSERT_TRUE(saveAsCIFFile(crystal, none));
    EXPECT_EQ(none, dir.filePath("iron.cif"));

    // The folder "missing" is never created, so the file cannot be opened for writing.
    QString bad = dir.filePath("missing/iron.cif");
    EXPECT_FALSE(saveAsCIFFile(crystal, bad));
    // The test does not clear the messages itself, so one shown by an earlier, successful save
    // would also break this count.
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unable to save the file " + bad + "\n"));
}
