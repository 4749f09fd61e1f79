#include <gtest/gtest.h>

#include "cif/cif_library.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/structure_file_record.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The record of one block read without dictionaries (all values text), with
// what the user would be told in notes when asked.
std::unique_ptr<StructureFileRecord> recordOf(const std::string& text, CifBlockNotes* notes = nullptr)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/t.cif";
    writeText(path, text);
    CifLibrary library;
    EXPECT_EQ(library.readFile(path.c_str(), nullptr, 1), 1);
    auto record = std::make_unique<StructureFileRecord>();
    cifBlockToRecord(library, library.blockCount() - 1, *record, false, notes);
    return record;
}

// A cubic cell, for blocks whose cell does not matter.
const std::string kCell = "_cell.length_a 4\n_cell.length_b 4\n_cell.length_c 4\n";

const char* const kNaCl = "data_NaCl\n"
                          "_cell_length_a 5.6402(3)\n_cell_length_b 5.6402(3)\n_cell_length_c 5.6402(3)\n"
                          "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                          "_symmetry_Int_Tables_number 225\n"
                          "loop_\n_atom_site_label\n_atom_site_type_symbol\n"
                          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                          "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";

} // namespace

// Through the program's dictionaries: the crystal of the block, filled unit
// cell included, and the record of the file.
TEST(CifReaderCrystal, NaClThroughTheDictionaries)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    fs::copy_file(std::string(QUARVEX_CIF_DIR) + "/ddl_core", d + "/ddl_core");
    fs::copy_file(std::string(QUARVEX_CIF_DIR) + "/cif_mm.dic", d + "/cif_mm.dic");
    writeText(d + "/nacl.cif", kNaCl);

    CifLibrary library;
    ASSERT_EQ(library.readFile((d + "/ddl_core").c_str(), nullptr, 1), 1);
    ASSERT_EQ(library.readFile((d + "/cif_mm.dic").c_str(), library.blockName(0), 1), 1);
    ASSERT_EQ(library.readFile((d + "/nacl.cif").c_str(), library.blockName(1), 1), 1);
    ASSERT_EQ(cifFileServices().crystalFromBlock, &crystalFromCifBlock);
    std::unique_ptr<TCrystal> crystal(crystalFromCifBlock(library, 2));
    EXPECT_EQ(crystal->spaceGroupNumber, 225);
    EXPECT_NEAR(crystal->a, 5.6402, 1e-5);
    EXPECT_EQ(crystal->basisAtomCount, 2);
    EXPECT_EQ(crystal->unitCellAtomCount, 8);
    EXPECT_THROW(crystalFromCifBlock(library, 1), const char*);
    EXPECT_THROW(crystalFromCifBlock(library, 3), const char*);

    StructureFileRecord record;
    readCifFile(record, QString::fromStdString(d + "/nacl.cif"), QString::fromStdString(d));
    EXPECT_TRUE(record.ok);
    EXPECT_EQ(record.spaceGroupNumber, 225);
    ASSERT_EQ(record.atomCount, 2);
    EXPECT_STREQ(record.atoms[1].symbol, "Cl");
    EXPECT_DOUBLE_EQ(record.atoms[1].x, 0.5);

    readCifFile(record, QString::fromStdString(d + "/missing.cif"), QString::fromStdString(d));
    EXPECT_FALSE(record.ok);
    ASSERT_FALSE(scriptedUi().messages().empty());
    EXPECT_TRUE(scriptedUi().messages().back().contains("is not found"));
}

// Elements: from the type symbol's leading letters (two before one,
// charges and counts ignored), else from the label; a row whose element
// cannot be read fails the read, naming the row.
TEST(CifReaderRecord, ElementsFromTypeSymbolsThenLabels)
{
    auto record = recordOf("data_x\n" + kCell + "loop_\n_atom_site.label\n_atom_site.type_symbol\n_atom_site.fract_x\n"
                           "_atom_site.fract_y\n_atom_site.fract_z\nOw1 OH2 0.1 0 0\nFe1 ? 0.2 0 0\nCl1 Na 0.3 0 0\n"
                           "X1 O2- 0.4 0 0\nCa7 Fe3+ 0.5 0 0\nD1 ? 0.6 0 0\n");
    ASSERT_EQ(record->atomCount, 6);
    const char* symbols[] = {"O", "Fe", "Na", "O", "Fe", "H"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(record->atoms[i].symbol, symbols[i]) << i;
        EXPECT_DOUBLE_EQ(record->atoms[i].x, 0.1 * (i + 1)) << i;
    }
    struct Case {
        const char* text;
        int z;
    } cases[] = {{"Fe3+", 26}, {"O2-", 8}, {"OH2", 8}, {"OH", 8}, {"CA", 20}, {"Cl1", 17}, {"C1A", 6},
                 {"D", 1}, {"T1", -1}, {"", -1}, {"?", -1}, {"Xx", -1}, {"12", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(elementOfCifSymbol(c.text), c.z) << c.text;

    // A tetrahedral site's label is no tritium: with "Qq7" it names no
    // element and is left out, never a reason to refuse; a mixed symbol
    // with an element no table knows is refused, not read from the label.
    try {
        recordOf("data_x\n" + kCell + "loop_\n_atom_site.label\n_atom_site.type_symbol\n_atom_site.fract_x\n"
                 "_atom_site.fract_y\n_atom_site.fract_z\nFe1 ? 0 0 0\nQq7 ? 0.5 0.5 0.5\nT1 ? 0.1 0.1 0.1\n"
                 "Fe2 '0.5Xx + 0.5Fe' 0.2 0.2 0.2\n");
        ADD_FAILURE() << "no error";
    } catch (const CifStructureError& error) {
        EXPECT_EQ(error.message.toStdString(), "The atom site \"Fe2\" (row 4 of data block x) names no element");
    }
}

// A mixed type symbol places each of its elements on the site, its
// fraction times the site's occupancy; an uncertainty and a charge may
// follow a term, and a "+" that joins terms needs no blanks beside it.
TEST(CifReaderRecord, MixedTypeSymbolsShareTheirSite)
{
    auto record = recordOf("data_x\n" + kCell + "loop_\n_atom_site.label\n_atom_site.type_symbol\n"
                           "_atom_site.fract_x\n_atom_site.fract_y\n_atom_site.fract_z\n_atom_site.occupancy\n"
                           "T1 '0.75Si + 0.25Al' 0.1 0.2 0.3 0.8\nM2 '0.660(5)Mg2+ + 0.340Fe' 0.5 0.5 0.5 ?\n"
                           "O1 O2- 0 0 0 1\nM3 '0.4Fe3++0.6Ni2+' 0.25 0.25 0.25 1\n");
    ASSERT_EQ(record->atomCount, 7);
    const struct {
        const char* symbol;
        double x, occupancy;
    } atoms[] = {{"Si", 0.1, 0.6},  {"Al", 0.1, 0.2},   {"Mg", 0.5, 0.66}, {"Fe", 0.5, 0.34},
                 {"O", 0.0, 1.0},   {"Fe", 0.25, 0.4},  {"Ni", 0.25, 0.6}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(record->atoms[i].symbol, atoms[i].symbol);
        EXPECT_DOUBLE_EQ(record->atoms[i].x, atoms[i].x);
        EXPECT_NEAR(record->atoms[i].occupancy, atoms[i].occupancy, 1e-12);
    }
    EXPECT_DOUBLE_EQ(record->atoms[1].z, 0.3);
}

// Positions: fractional columns win over Cartesian ones in the same block;
// Cartesian alone are mapped by the matrix, else by the cell, and stay where
// the file puts them. U becomes
// B = 8 pi^2 U; missing columns give B 0.5 and occupancy 1.
TEST(CifReaderRecord, PositionsDisplacementAndOccupancy)
{
    auto both = recordOf("data_x\n_cell.length_a 4\n_cell.length_b 4\n_cell.length_c 4\n"
                         "loop_\n_atom_site.type_symbol\n_atom_site.fract_x\n_atom_site.fract_y\n"
                         "_atom_site.fract_z\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                         "_atom_site.U_iso_or_equiv\nFe 0.25 0.5 0.75 10 10 10 0.0127\n");
    EXPECT_DOUBLE_EQ(both->atoms[0].x, 0.25);
    EXPECT_DOUBLE_EQ(both->atoms[0].z, 0.75);
    EXPECT_NEAR(both->atoms[0].B, 0.0127 * 8.0 * M_PI * M_PI, 1e-12);
    EXPECT_DOUBLE_EQ(both->atoms[0].occupancy, 1.0);

    auto kept = recordOf("data_x\n_cell.length_a 4\n_cell.length_b 4\n_cell.length_c 4\n"
                            "loop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                            "_atom_site.Cartn_z\n_atom_site.occupancy\nFe 10 10 10 0.5\n");
    EXPECT_DOUBLE_EQ(kept->atoms[0].x, 2.5);
    EXPECT_DOUBLE_EQ(kept->atoms[0].y, 2.5);
    EXPECT_DOUBLE_EQ(kept->atoms[0].B, 0.5);
    EXPECT_DOUBLE_EQ(kept->atoms[0].occupancy, 0.5);

    // The matrix is given whole: nine entries, and the translation it needs.
    auto mapped = recordOf("data_x\n" + kCell + "_atom_sites.fract_transf_matrix[1][1] 0.5\n"
                           "_atom_sites.fract_transf_matrix[1][2] 0\n_atom_sites.fract_transf_matrix[1][3] 0\n"
                           "_atom_sites.fract_transf_matrix[2][1] 0\n_atom_sites.fract_transf_matrix[2][2] 0.25\n"
                           "_atom_sites.fract_transf_matrix[2][3] 0\n_atom_sites.fract_transf_matrix[3][1] 0\n"
                           "_atom_sites.fract_transf_matrix[3][2] 0\n_atom_sites.fract_transf_matrix[3][3] 1\n"
                           "_atom_sites.fract_transf_vector[3] 0.1\n"
                           "loop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                           "_atom_site.Cartn_z\nFe 1 2 3\n");
    EXPECT_DOUBLE_EQ(mapped->atoms[0].x, 0.5);
    EXPECT_DOUBLE_EQ(mapped->atoms[0].y, 0.5);
    EXPECT_DOUBLE_EQ(mapped->atoms[0].z, 3.1);

    EXPECT_THROW(recordOf("data_x\n_cell.length_a 4\n"), const char*);
}

// A magnetic file whose operations and centrings combine into more
// operators than a crystal holds is refused, not cut short.
TEST(CifReaderRecord, MagneticOperatorsBeyondTheCrystalsRoomAreRefused)
{
    std::string text = "data_m\n" + kCell +
                       "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
                       "1 x,y,z,+1\n2 -x,-y,-z,+1\n"
                       "loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n";
    for (int k = 0; k < 101; ++k)
        text += std::to_string(k + 1) + " x+" + std::to_string(k) + "/101,y,z,-1\n";
    text += "loop_\n_atom_site.type_symbol\n_atom_site.fract_x\n_atom_site.fract_y\n_atom_site.fract_z\nFe 0 0 0\n";
    try {
        recordOf(text);
        ADD_FAILURE() << "no error";
    } catch (const CifStructureError& error) {
        EXPECT_EQ(error.message, "The magnetic operations and centrings of data block m give more than 200 symmetry "
                                 "operators, the most a crystal of Quarvex holds");
    }
}

// Space group: a number beats a symbol; a symbol alone is looked up; an
// operator loop is kept as written.
TEST(CifReaderRecord, SpaceGroupAndOperators)
{
    const std::string atoms = kCell + "loop_\n_atom_site.type_symbol\n_atom_site.fract_x\n_atom_site.fract_y\n"
                                      "_atom_site.fract_z\nFe 0 0 0\n";
    EXPECT_EQ(recordOf("data_x\n_symmetry.Int_Tables_number 229\n_symmetry.space_group_name_H-M 'P 21/c'\n" + atoms)
                  ->spaceGroupNumber,
              229);
    EXPECT_EQ(recordOf("data_x\n_symmetry.space_group_name_H-M 'P 21/c'\n" + atoms)->spaceGroupNumber, 14);
    EXPECT_EQ(recordOf("data_x\n_symmetry.space_group_name_H-M 'P21/c'\n" + atoms)->spaceGroupNumber, 14);
    // Another setting of the group brings its own operators.
    auto setting = recordOf("data_x\n_symmetry.space_group_name_H-M 'P 1 21/n 1'\n" + atoms);
    EXPECT_EQ(setting->spaceGroupNumber, 14);
    ASSERT_EQ(setting->symmetryOperatorCount, 4);
    EXPECT_STREQ(setting->symmetryOperatorText[1], "-x+1/2,y+1/2,-z+1/2");
    // Rhombohedral groups: the cell chooses the axes; origin choice 2 by its suffix.
    const std::string rhombohedral = "_cell.angle_alpha 54\n_cell.angle_beta 54\n_cell.angle_gamma 54\n";
    EXPECT_TRUE(recordOf("data_x\n" + rhombohedral + "_symmetry.Int_Tables_number 167\n" + atoms)->useAlternateSetting);
    EXPECT_FALSE(recordOf("data_x\n_symmetry.Int_Tables_number 167\n" + atoms)->useAlternateSetting);
    EXPECT_TRUE(recordOf("data_x\n_symmetry.space_group_name_H-M 'F d -3 m:2'\n" + atoms)->useAlternateSetting);
    // A number naming another group than the symbol wins; an unknown symbol is P 1.
    EXPECT_EQ(recordOf("data_x\n_symmetry.Int_Tables_number 62\n_symmetry.space_group_name_H-M 'P 1 21/n 1'\n" +
                       atoms)->symmetryOperatorCount,
              1);
    EXPECT_EQ(recordOf("data_x\n_symmetry.space_group_name_H-M 'Q 9'\n" + atoms)->spaceGroupNumber, 1);
    // A symbol naming a centred cell of the numbered group gets that cell's
    // operators; one no table knows leaves the number's own setting, and
    // the notes say so.
    CifBlockNotes centred;
    auto centredCell = recordOf("data_x\n_symmetry.space_group_name_H-M 'C-1'\n_symmetry.Int_Tables_number 2\n" + atoms,
                                &centred);
    EXPECT_EQ(centredCell->spaceGroupNumber, 2);
    ASSERT_EQ(centredCell->symmetryOperatorCount, 4);
    EXPECT_STREQ(centredCell->symmetryOperatorText[1], "x+1/2,y+1/2,z");
    EXPECT_TRUE(cifNoteSentences(centred).isEmpty());
    CifBlockNotes unbuilt;
    auto unknownCell = recordOf("data_x\n_symmetry.space_group_name_H-M 'Q -1'\n_symmetry.Int_Tables_number 2\n" + atoms,
                                &unbuilt);
    EXPECT_EQ(unknownCell->symmetryOperatorCount, 1);
    EXPECT_EQ(cifNoteSentences(unbuilt),
              QStringList{"The space group 'Q -1' is no setting of group 2 that Quarvex can build; the crystal is "
                          "shown in 'P -1' instead."});

    auto record = recordOf("data_x\n_symmetry.Int_Tables_number 14\nloop_\n_symmetry_equiv.pos_as_xyz\n"
                           "'x, y, z'\n'-x,y+1/2,-z+1/2'\n'-x,-y,-z'\n'x,-y+1/2,z+1/2'\n" + atoms);
    EXPECT_EQ(record->spaceGroupNumber, 14);
    ASSERT_EQ(record->symmetryOperatorCount, 4);
    EXPECT_STREQ(record->symmetryOperatorText[0], "x, y, z");
    EXPECT_STREQ(record->symmetryOperatorText[3], "x,-y+1/2,z+1/2");
}

// A hexagonal group, or a trigonal one on hexagonal axes, marks the record
// as on hexagonal axes (directions may be given in four indices); however
// it is named. Rhombohedral axes and other systems do not.
TEST(CifReaderRecord, HexagonalAxesAreMarked)
{
    const std::string hexagonalCell = "_cell.length_a 3.2498\n_cell.length_b 3.2498\n_cell.length_c 5.2066\n"
                                      "_cell.angle_alpha 90\n_cell.angle_beta 90\n_cell.angle_gamma 120\n";
    const std::string rhombohedralCell = "_cell.length_a 5.47\n_cell.length_b 5.47\n_cell.length_c 5.47\n"
                                         "_cell.angle_alpha 53.74\n_cell.angle_beta 53.74\n_cell.angle_gamma 53.74\n";
    const std::string atoms = "loop_\n_atom_site.type_symbol\n_atom_site.fract_x\n_atom_site.fract_y\n"
                              "_atom_site.fract_z\nZn 0.3333 0.6667 0\n";
    const struct {
        const char* what;
        std::string head;
        bool hexagonal;
    } cases[] = {
        {"ZnO-wz by its symbol", hexagonalCell + "_symmetry.space_group_name_H-M 'P 63 m c'\n", true},
        {"P 6/m m m by its number", hexagonalCell + "_symmetry.Int_Tables_number 191\n", true},
        {"R -3 c on hexagonal axes", hexagonalCell + "_symmetry.space_group_name_H-M 'R -3 c'\n", true},
        {"P 3 2 1 by its operators",
         hexagonalCell + "loop_\n_symmetry_equiv.pos_as_xyz\n'x,y,z'\n'-y,x-y,z'\n'-x+y,-x,z'\n'y,x,-z'\n"
                         "'x-y,-y,-z'\n'-x,-x+y,-z'\n_symmetry.Int_Tables_number 150\n",
         true},
        {"R -3 c on rhombohedral axes", rhombohedralCell + "_symmetry.space_group_name_H-M 'R -3 c'\n", false},
        {"F m -3 m", kCell + "_symmetry.space_group_name_H-M 'F m -3 m'\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordOf("data_x\n" + c.head + atoms)->hexagonalAxes, c.hexagonal) << c.what;
}

// A cell that is no cell refuses the block, naming the item: a length
// missing, unknown, not a number or out of range, an angle out of range
// or angles that close no cell. An angle left out or written "." is 90
// degrees; a value may carry its uncertainty.
TEST(CifReaderRecord, BadCellsAreRefusedNamingTheItem)
{
    const std::string atoms =
        "loop_\n_atom_site.type_symbol\n_atom_site.fract_x\n_atom_site.fract_y\n_atom_site.fract_z\nFe 0 0 0\n";
    const std::string bc = "_cell.length_b 5\n_cell.length_c 5\n";
    struct Case {
        std::string cell;
        const char* message; // empty: the cell is accepted
    } cases[] = {
        {"_cell.length_a -5\n" + bc, "The cell length a = -5 \u00C5 lies outside 0.001 to 100000 \u00C5 (_cell_length_a, data block x)"},
        {"_cell.length_a 0\n" + bc, "The cell length a = 0 \u00C5 lies outside 0.001 to 100000 \u00C5 (_cell_length_a, data block x)"},
        {"_cell.length_a ?\n" + bc, "The cell item _cell_length_a is '?': no value is given (data block x)"},
        {"_cell.length_a .\n" + bc, "The cell item _cell_length_a is '.': no value is given (data block x)"},
        {"_cell.length_a abc\n" + bc, "The cell item _cell_length_a = 'abc' is not a number (data block x)"},
        {"_cell.length_a 5(2\n" + bc, "The cell item _cell_length_a = '5(2' is not a number (data block x)"},
        {"", "The cell item _cell_length_a is missing (data block x)"},
        {"_cell.length_a 5\n_cell.length_c 5\n", "The cell item _cell_length_b is missing (data block x)"},
        {"_cell.length_a 5\n" + bc + "_cell.angle_alpha 200\n",
         "The cell angle alpha = 200 degrees is not between 0 and 180 degrees (_cell_angle_alpha, data block x)"},
        {"_cell.length_a 5\n" + bc + "_cell.angle_gamma ?\n",
         "The cell item _cell_angle_gamma is '?': no value is given (data block x)"},
        {"_cell.length_a 5\n" + bc + "_cell.angle_alpha 150\n_cell.angle_beta 150\n_cell.angle_gamma 150\n",
         "The cell angles alpha = 150, beta = 150, gamma = 150 degrees describe no cell (data block x)"},
        {"_cell.length_a 5.43(2)\n" + bc, ""},
        {"_cell.length_a 5\n" + bc + "_cell.angle_beta .\n_cell.angle_gamma 120\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        try {
            auto record = recordOf("data_x\n" + c.cell + atoms);
            EXPECT_STREQ(c.message, "");
            EXPECT_FLOAT_EQ(record->beta, 90.0f);
        } catch (const CifStructureError& error) {
            EXPECT_EQ(error.message.toStdString(), c.message);
        }
    }
    EXPECT_FLOAT_EQ(recordOf("data_x\n_cell.length_a 5.43(2)\n" + bc + atoms)->a, 5.43f);
}

// Read through the dictionaries, as files are: rows sharing a label are
// sites of their own, and what other loops give by label (the B of an
// export's loop keyed by _atom_site_label_1, an anisotropic tensor) goes to
// the first site of that label. The loop of B values adds no site.
TEST(CifReaderRecord, LookupsByLabelGoToTheFirstRowOfTheLabel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.cif");
    writeText(path.toStdString(),
              "data_shared\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
              "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
              "_atom_site_fract_z\nNa Na 0 0 0\nNa Na 0.5 0.5 0.5\nCl Cl 0.5 0 0\nCl Cl 0 0.5 0\n"
              "loop_\n_atom_site_label_1\n_atom_site_B_iso_or_equiv\nNa 0.7\n"
              "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
              "Cl 0.01 0.01 0.01\n");
    StructureFileRecord record;
    readCifFile(record, path, cifTestDictionaryFolder());
    ASSERT_TRUE(record.ok) << scriptedUi().messages().join('|').toStdString();
    ASSERT_EQ(record.atomCount, 4);
    const double b[4] = {0.7, 0.5, 0.01 * 8.0 * M_PI * M_PI, 0.5};
    const double x[4] = {0, 0.5, 0.5, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(record.atoms[i].x, x[i]);
        EXPECT_NEAR(record.atoms[i].B, b[i], 1e-9);
        EXPECT_EQ(record.atoms[i].displacementGiven, b[i] != 0.5);
    }
}

// Every number of a block is judged by its text as written and by one
// rule, CIF's form of a number with an optional uncertainty: a cell length,
// a tensor element and a coordinate alike. Bytes that would not show are
// quoted visibly.
TEST(CifReaderRecord, EveryNumberIsJudgedByItsTextAlike)
{
    const std::string sites = "loop_\n_atom_site.label\n_atom_site.type_symbol\n_atom_site.fract_x\n"
                              "_atom_site.fract_y\n_atom_site.fract_z\n";
    const std::string aniso = "loop_\n_atom_site_anisotrop.id\n_atom_site_anisotrop.U[1][1]\n"
                              "_atom_site_anisotrop.U[2][2]\n_atom_site_anisotrop.U[3][3]\n";
    auto record = recordOf("data_x\n_cell.length_a 5.43(2)\n_cell.length_b +4.\n_cell.length_c .4e1\n" + sites +
                           "Fe1 Fe +.5 -1.5E-1 0.25(3)\n" + aniso + "Fe1 0.01 0.01 0.01\n");
    EXPECT_FLOAT_EQ(record->a, 5.43f);
    EXPECT_FLOAT_EQ(record->b, 4.0f);
    EXPECT_FLOAT_EQ(record->c, 4.0f);
    ASSERT_EQ(record->atomCount, 1);
    EXPECT_DOUBLE_EQ(record->atoms[0].x, 0.5);
    EXPECT_DOUBLE_EQ(record->atoms[0].y, -0.15);
    EXPECT_DOUBLE_EQ(record->atoms[0].z, 0.25);

    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {"_cell.length_a 4.0\xff\n_cell.length_b 4\n_cell.length_c 4\n" + sites + "Fe1 Fe 0 0 0\n",
         "The cell item _cell_length_a = '4.0\\xFF' is not a number (data block x)"},
        {"_cell.length_a 0x4\n_cell.length_b 4\n_cell.length_c 4\n" + sites + "Fe1 Fe 0 0 0\n",
         "The cell item _cell_length_a = '0x4' is not a number (data block x)"},
        {kCell + sites + "Fe1 Fe 0 0 1e\n",
         "The atom site \"Fe1\" (row 1) gives '1e' for _atom_site.fract_z, which is no number (data block x)"},
        {kCell + sites + "Fe1 Fe 0 0 0\n" + aniso + "Fe1 0.01 0.01 0.01\xc2\x85\n",
         "The anisotropic displacement of \"Fe1\" (row 1) gives '0.01\\u0085' for _atom_site_anisotrop.u[3][3], "
         "which is no number (data block x)"},
    };
    for (const auto& c : cases) {
        try {
            recordOf("data_x\n" + c.text);
            ADD_FAILURE() << "no error: " << c.text;
        } catch (const CifStructureError& error) {
            EXPECT_EQ(error.message.toStdString(), c.problem) << c.text;
        }
    }
}
