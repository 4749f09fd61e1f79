// Damaged copies of two collection-shaped CIF files (ZnO in P 63 m c named
// by its symbol, a molecular crystal in P 21/n with its operators listed),
// each damaged the way real files are: a download cut short, a value left
// out or garbled, a column missing, an item or operator spoiled. Each is read
// by both CIF readers (the open command's and the structure-file record's),
// which must say the same thing and must never place an atom where the file
// does not.

#include <gtest/gtest.h>

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/structure_file_record.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The return value rules out the fatal ASSERT macros, which need a void function, so a fixture
// that cannot be opened is recorded as a failure and the test goes on with empty text.
std::string fixtureText(const char* name)
{
    // The path is joined from adjacent string literals at compile time, so the macro must expand
    // to a quoted literal.
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/cif_fixtures/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    // The damage is written with plain line feeds.
    return file.readAll().replace("\r\n", "\n").toStdString();
}

// One atom a reader must deliver, with x, y and z as fractions of the cell edges. expectSites
// looks atoms up by label, so labels must be unique within a list.
struct Site {
    const char* label;
    int atomicNumber;
    double x, y, z;
    // Stays 1.0 for the rows whose occupancy is '?' or '.', because an occupancy left open counts
    // as full.
    double occupancy;
};

// The sites as the two files write them.
const std::vector<Site> kZnO = {{"Zn1", 30, 0.3333, 0.6667, 0.0, 1.0}, {"O1", 8, 0.3333, 0.6667, 0.382, 1.0}};
// Six sites, each with four images under the group's four operators, make the 24 cell atoms of the
// cases below; the two ZnO sites have two images each, which makes 4.
const std::vector<Site> kP21n = {{"C1", 6, 0.1032, 0.2214, 0.3021, 1.0}, {"C2", 6, 0.2210, 0.1102, 0.2504, 1.0},
                                 {"C3", 6, 0.4015, 0.1560, 0.2291, 1.0}, {"C4", 6, 0.0515, 0.3812, 0.0813, 1.0},
                                 {"O1", 8, 0.2487, 0.0551, 0.4176, 1.0}, {"O2", 8, 0.6194, 0.4108, 0.1253, 1.0}};

// This row and the next must match the fixture character for character, since damaged() searches
// for them. They hold nine values: label, type, multiplicity, site letter, x, y, z, B and
// occupancy. Leaving one out therefore breaks the count of the loop, while swapping one keeps it.
const char* const kZnRow = "Zn1 Zn2+ 2 b 0.3333 0.6667 0.0000 0.60 1.0";
const char* const kORow = "O1 O2- 2 b 0.3333 0.6667 0.3820 0.70 1.0";

// One row of the case table, filled by position, so the order of the fields matters. An empty edit
// list leaves the fixture as it is.
struct Damage {
    const char* what;
    // Also decides which site list the result is held to; a third fixture would need its own
    // choice in the test body.
    const char* fixture;
    // Each occurrence of find becomes replace; with cut, the text ends there.
    std::vector<std::pair<std::string, std::string>> edits;
    // Drops what follows the replacement, line feed included, so a cut belongs with the last edit:
    // a later one could no longer find its text.
    bool cut;
    // After the line that names the file: the problems (refused) or what
    // was changed; empty for a file that opens without a word.
    const char* told;
    // Chooses the opening line of the expected message, and whether the readers must deliver the
    // structure or nothing.
    bool refused;
    // Counts the images that symmetry makes, not the listed sites. It drops to 2 for ZnO when the
    // group is unknown and P 1 is used, and is not looked at for a refused file.
    int cellAtoms; // of an opened file, as gemmi counts them
};

// Applies the edits in order, each to the first match in the text the earlier ones left. Removing
// the symbol line before changing "186" thus leaves the group number alone to name the group.
std::string damaged(const Damage& d)
{
    std::string text = fixtureText(d.fixture);
    for (const auto& [find, replace] : d.edits) {
        const size_t at = text.find(find);
        // Reports an edit whose text is no longer in the fixture; otherwise the case would quietly
        // test an undamaged file.
        EXPECT_NE(at, std::string::npos) << find;
        // Replacing at npos would throw std::out_of_range and end the test before the remaining
        // cases.
        if (at == std::string::npos)
            continue;
        text.replace(at, find.size(), replace);
        if (d.cut)
            text.resize(at + replace.size());
    }
    return text;
}

// The basis of an opened file must be the file's own sites, element,
// position and occupancy.
void expectSites(const AtomSite* atoms, int count, const std::vector<Site>& sites)
{
    // Equal counts together with a match for each distinct label leave no room for an extra atom.
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(count, int(sites.size()));
    // Matching goes by label, so the order in which a reader stores the atoms is free.
    for (const Site& site : sites) {
        const AtomSite* found = nullptr;
        for (int i = 0; i < count; ++i)
            if (std::string(atoms[i].siteLabel()) == site.label)
                found = &atoms[i];
        ASSERT_NE(found, nullptr) << site.label;
        EXPECT_EQ(found->atomicNumber, site.atomicNumber) << site.label;
        // The tolerance is far below the last written decimal, so a value taken from the
        // neighbouring column shows up: 0.70 read as the z of O1 would miss 0.382 by 0.318.
        EXPECT_NEAR(found->x, site.x, 1e-9) << site.label;
        EXPECT_NEAR(found->y, site.y, 1e-9) << site.label;
        EXPECT_NEAR(found->z, site.z, 1e-9) << site.label;
        EXPECT_NEAR(found->occupancy, site.occupancy, 1e-9) << site.label;
    }
}

} // namespace

// Every case takes the same path: damage the text, write it to disk, read it with both readers,
// then compare messages and atoms with one shared expectation.
TEST(CifDamagedFiles, SayWhatIsWrongAndPlaceOnlyWhatTheFileStates)
{
    // Used with a line feed to delete the column name or to rename it. Deleting it also needs both
    // rows shortened to eight values, or the value count would be the fault found instead.
    const std::string z = "_atom_site_fract_z";
    // The third operator row of the P 21/n fixture, hence "row 3" in the messages. Where the
    // symbol's own operators step in, the count stays at 6 x 4 = 24; with the symbol removed, or
    // changed to 'P 1 21/c 1', the same kind of slip refuses the file.
    const std::string op = "'-X, -Y, -Z'";
    const Damage cases[] = {
        // Intact controls: CR LF line ends, operators written -x+1/2 and 1/2-X.
        {"intact ZnO", "zno_wurtzite_crlf.cif", {}, false, "", false, 4},
        {"intact P 21/n", "p21n_operators.cif", {}, false, "", false, 24},
        // Defaults the file may leave to the reader.
        {"occupancy ?", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 0.3820 0.70 ?"}}, false, "", false, 4},
        {"occupancy .", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 0.3820 0.70 ."}}, false, "", false, 4},
        {"B ?", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 0.3820 ? 1.0"}}, false, "", false, 4},
        {"type symbol ?", "zno_wurtzite_crlf.cif", {{kORow, "O1 ? 2 b 0.3333 0.6667 0.3820 0.70 1.0"}}, false, "", false, 4},

        {"cut inside the O1 row", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3"}}, true,
         "line 24: Number of item values does not match number of item names (data block ZnO)", true, 0},
        {"Zn1 row cut after its x", "zno_wurtzite_crlf.cif", {{kZnRow, "Zn1 Zn2+ 2 b 0.3333"}}, false,
         "line 25: Number of item values does not match number of item names (data block ZnO)", true, 0},
        {"O1 row without z, the next loop follows", "zno_wurtzite_crlf.cif",
         {{kORow, "O1 O2- 2 b 0.3333 0.6667 0.70 1.0"}}, false,
         "line 25: Number of item values does not match number of item names (data block ZnO)", true, 0},
        {"z ?", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 ? 0.70 1.0"}}, false,
         "The atom site \"O1\" (row 2) gives '?' for _atom_site_fract_z, which is no number (data block ZnO)", true, 0},
        {"z .", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 . 0.70 1.0"}}, false,
         "The atom site \"O1\" (row 2) gives '.' for _atom_site_fract_z, which is no number (data block ZnO)", true, 0},
        {"z ''", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 '' 0.70 1.0"}}, false,
         "The atom site \"O1\" (row 2) gives '' for _atom_site_fract_z, which is no number (data block ZnO)", true, 0},
        {"z abc", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 abc 0.70 1.0"}}, false,
         "The atom site \"O1\" (row 2) gives 'abc' for _atom_site_fract_z, which is no number (data block ZnO)", true, 0},
        {"z column absent", "zno_wurtzite_crlf.cif",
         {{z + "\n", ""},
          {kZnRow, "Zn1 Zn2+ 2 b 0.3333 0.6667 0.60 1.0"},
          {kORow, "O1 O2- 2 b 0.3333 0.6667 0.70 1.0"}},
         false, "The atom sites have no _atom_site_fract_z column (data block ZnO)", true, 0},
        {"z column renamed", "zno_wurtzite_crlf.cif", {{z + "\n", "_atom_site_fract_q\n"}}, false,
         "The atom sites have no _atom_site_fract_z column (data block ZnO)", true, 0},
        {"occupancy abc", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 0.3820 0.70 abc"}}, false,
         "The atom site \"O1\" (row 2) gives 'abc' for _atom_site_occupancy, which is no number (data block ZnO)", true,
         0},
        {"occupancy ''", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 0.3820 0.70 ''"}}, false,
         "The atom site \"O1\" (row 2) gives '' for _atom_site_occupancy, which is no number (data block ZnO)", true, 0},
        // Every number is judged by its text as written, a cell length as a
        // coordinate; bytes that would not show are quoted visibly.
        {"a with a stray byte", "zno_wurtzite_crlf.cif", {{"_cell_length_a 3.2530", "_cell_length_a 3.2530\xff"}},
         false, "The cell item _cell_length_a = '3.2530\\xFF' is not a number (data block ZnO)", true, 0},
        {"z with a stray byte", "zno_wurtzite_crlf.cif", {{kORow, "O1 O2- 2 b 0.3333 0.6667 0\xff 0.70 1.0"}}, false,
         "The atom site \"O1\" (row 2) gives '0\\xFF' for _atom_site_fract_z, which is no number (data block ZnO)",
         true, 0},
        {"a in hexadecimal", "zno_wurtzite_crlf.cif", {{"_cell_length_a 3.2530", "_cell_length_a 0x3"}}, false,
         "The cell item _cell_length_a = '0x3' is not a number (data block ZnO)", true, 0},
        {"a group number with a stray byte", "zno_wurtzite_crlf.cif",
         {{"_symmetry_space_group_name_H-M 'P 63 m c'\n", ""}, {"186", "186\xff"}}, false,
         "The space group '186\\xFF' is not known; the crystal is shown in P 1.", false, 2},
        {"an operator ending in U+0085", "p21n_operators.cif", {{op, "'-X, -Y, -Z\xc2\x85'"}}, false,
         "Cannot read \"-Z\\u0085\" in the symmetry operator \"-X, -Y, -Z\\u0085\" (row 3 of the symmetry operators "
         "of data block p21n_operators); the 4 operators of the space group 'P 1 21/n 1' are used instead.",
         false, 24},
        // CIF 1.1 as written: ';' opens a text field only at the start of a
        // line, a backslash escapes nothing; '$' cannot begin a bare value.
        {"a value beginning with ';'", "zno_wurtzite_crlf.cif",
         {{"_chemical_name_mineral 'Zincite'", "_exptl_absorpt_process_details ;SADABS(Sheldrick)1996;\n"
                                               "_chemical_name_mineral 'Zincite'"}},
         false, "", false, 4},
        {"a quoted value ending in a backslash", "zno_wurtzite_crlf.cif",
         {{"_chemical_name_mineral 'Zincite'",
           "_journal_name_full 'Fake journal \\'\n_chemical_name_mineral 'Zincite'"}},
         false, "", false, 4},
        {"a bare value beginning with '$'", "zno_wurtzite_crlf.cif",
         {{"_chemical_name_mineral 'Zincite'", "_chemical_name_mineral $Zincite"}}, false,
         "line 3: A value beginning with '$' must be quoted (data block ZnO)", true, 0},
        {"a given twice in one run", "zno_wurtzite_crlf.cif",
         {{"_cell_angle_gamma 120\n", "_cell_angle_gamma 120\n_cell_length_a 9.999\n"}}, false,
         "line 11: Duplicate item names (data block ZnO)", true, 0},
        {"a given twice, apart", "zno_wurtzite_crlf.cif",
         {{"_symmetry_Int_Tables_number 186\n", "_symmetry_Int_Tables_number 186\n_cell_length_a 9.999\n"}}, false,
         "line 13: Duplicate item names (data block ZnO)", true, 0},
        {"a group number no table knows", "zno_wurtzite_crlf.cif",
         {{"_symmetry_space_group_name_H-M 'P 63 m c'\n", ""}, {"186", "300"}}, false,
         "The space group '300' is not known; the crystal is shown in P 1.", false, 2},
        {"an operator of two components", "p21n_operators.cif", {{op, "'x,y'"}}, false,
         "The symmetry operator \"x,y\" does not have three components (row 3 of the symmetry operators of data block "
         "p21n_operators); the 4 operators of the space group 'P 1 21/n 1' are used instead.",
         false, 24},
        {"an operator with a letter no axis has", "p21n_operators.cif", {{op, "'x,y,q'"}}, false,
         "Cannot read \"q\" in the symmetry operator \"x,y,q\" (row 3 of the symmetry operators of data block "
         "p21n_operators); the 4 operators of the space group 'P 1 21/n 1' are used instead.",
         false, 24},
        {"an operator dividing by 0", "p21n_operators.cif", {{op, "'x+1/0,y,z'"}}, false,
         "Cannot read \"x+1/0\" in the symmetry operator \"x+1/0,y,z\" (row 3 of the symmetry operators of data block "
         "p21n_operators); the 4 operators of the space group 'P 1 21/n 1' are used instead.",
         false, 24},
        {"a spoiled operator and no symbol", "p21n_operators.cif",
         {{op, "'x,y,q'"}, {"_symmetry_space_group_name_H-M   'P 1 21/n 1'\n", ""}}, false,
         "Cannot read \"q\" in the symmetry operator \"x,y,q\" (row 3 of the symmetry operators of data block "
         "p21n_operators)",
         true, 0},
        {"a spoiled operator beside a symbol of another origin", "p21n_operators.cif",
         {{op, "'x,y,q'"}, {"'P 1 21/n 1'", "'P 1 21/c 1'"}}, false,
         "Cannot read \"q\" in the symmetry operator \"x,y,q\" (row 3 of the symmetry operators of data block "
         "p21n_operators)",
         true, 0},
    };
    QTemporaryDir folder;
    for (const Damage& d : cases) {
        // Names the case in each failure below, as the checks are shared by the whole table.
        SCOPED_TRACE(d.what);
        const QString path = folder.filePath(QStringLiteral("damaged.cif"));
        // Binary mode keeps line feeds and stray bytes as they are on every platform. The stream
        // is a temporary, so it is flushed and closed at the end of this statement, before a
        // reader opens the path; truncation clears the previous case's text.
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << damaged(d);
        // The path is filled into the opening line before the told text is appended, so a percent
        // sign in that text could not be taken for a placeholder.
        const QString told = d.told[0] == 0 ? QString()
                                            : (d.refused ? QStringLiteral("Error Reading the file %1\n")
                                                         : QStringLiteral("In the file %1:\n"))
                                                      .arg(QDir::toNativeSeparators(path)) +
                                                  QString::fromUtf8(d.told);
        const QStringList expectedMessages = told.isEmpty() ? QStringList() : QStringList{told};
        const std::vector<Site>& sites = std::string(d.fixture) == "p21n_operators.cif" ? kP21n : kZnO;

        // The message list is shared by both readers and by all cases, so it is emptied before
        // each read.
        scriptedUi().clear();
        std::vector<TCrystal*> raw;
        const bool opened = readCifCrystals(cifTestDictionaryFolder(), path, raw);
        // Takes ownership of the pointers the reader handed out, so they are freed even when an
        // ASSERT below leaves the test early.
        std::vector<std::unique_ptr<TCrystal>> crystals(raw.begin(), raw.end());
        // Compares the full text, so an additional message fails as surely as a missing one.
        EXPECT_EQ(scriptedUi().messages().join('|').toStdString(), expectedMessages.join('|').toStdString());
        EXPECT_EQ(opened, !d.refused);
        if (d.refused) {
            // A refusal must not leave a partly built crystal behind.
            EXPECT_TRUE(crystals.empty());
        } else {
            // Guards the index below; a failure here ends the whole test, including the cases
            // still to come.
            ASSERT_EQ(crystals.size(), 1u);
            expectSites(crystals[0]->basisAtoms, crystals[0]->basisAtomCount, sites);
            EXPECT_EQ(crystals[0]->unitCellAtomCount, d.cellAtoms);
        }

        // The structure-file record reads the file the same way.
        scriptedUi().clear();
        // A new record for each case keeps atoms of an earlier file out of the comparison.
        StructureFileRecord record;
        readCifFile(record, path, cifTestDictionaryFolder());
        EXPECT_EQ(scriptedUi().messages().join('|').toStdString(), expectedMessages.join('|').toStdString());
        // This reader reports success in the record, where the other one returns it.
        EXPECT_EQ(record.ok, !d.refused);
        if (!d.refused)
            expectSites(record.atoms, record.atomCount, sites);
    }
}
