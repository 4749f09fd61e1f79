// Small CIF files of the kinds found in public collections, opened the way
// the open command opens them: the unit cell must hold the atoms an
// independent reader (gemmi, through tools/cif_fixtures.py) finds, or the
// user must hear why not.

#include <gtest/gtest.h>

#include "ui/frame/log_window.h"
#include "cif/cif_library.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_writer.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/space_group.h"
#include "model/crystal/unit_cell_fill.h"
#include "ui/dialogs/view_crystal_data_dialog.h"
#include "recorded_progress.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

#include <QLineEdit>
#include <QDir>
#include <QtMath>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The dictionaries in a folder of their own, parsed once for all tests of
// the file and taken from their caches afterwards.
QString dictionaryFolder()
{
    return cifTestDictionaryFolder();
}

QString fixturePath(const QString& name)
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/cif_fixtures/") + name;
}

struct Opened {
    bool ok = false;
    std::vector<std::unique_ptr<TCrystal>> crystals;
};

Opened openCif(const QString& path)
{
    std::vector<TCrystal*> raw;
    Opened opened;
    opened.ok = readCifCrystals(dictionaryFolder(), path, raw);
    for (TCrystal* crystal : raw)
        opened.crystals.emplace_back(crystal);
    return opened;
}

// A fixture copied into a folder of its own, so that its cache lands there.
QString copied(const QTemporaryDir& folder, const QString& name)
{
    const QString target = folder.filePath(name);
    QFile::copy(fixturePath(name), target);
    return target;
}

void writeText(const QString& path, const std::string& text)
{
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

QString logText()
{
    return gLogWindow ? gLogWindow->textEdit->toPlainText() : QString();
}

// The rows of a reference table, split at spaces: blank lines and '#'
// comments left out.
QList<QStringList> referenceRows(const QString& path)
{
    QList<QStringList> rows;
    QFile table(path);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QTextStream in(&table);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            rows.append(line.split(' ', Qt::SkipEmptyParts));
    }
    return rows;
}

class CifFixtures : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loadCovalentRadii(); }
    void SetUp() override
    {
        scriptedUi().clear();
        showLogWindow();
        gLogWindow->textEdit->clear();
    }
    void TearDown() override { delete gLogWindow; }
};

} // namespace

// Every fixture of the table opens one crystal named after its data block,
// with gemmi's unit-cell atom count and cell, and nothing to report but
// what a fixture is written to show.
TEST_F(CifFixtures, UnitCellsAgreeWithTheReferenceTable)
{
    const QList<QStringList> table = referenceRows(fixturePath("expected.txt"));
    int rows = 0;
    for (const QStringList& f : table) {
        ASSERT_EQ(f.size(), 9) << f.join(' ').toStdString();
        SCOPED_TRACE(f[0].toStdString());
        ++rows;
        QTemporaryDir folder;
        scriptedUi().clear();
        const QString path = copied(folder, f[0]);
        const Opened opened = openCif(path);
        ASSERT_TRUE(opened.ok) << scriptedUi().messages().join('|').toStdString();
        ASSERT_EQ(opened.crystals.size(), 1u);
        const TCrystal& crystal = *opened.crystals[0];
        EXPECT_STREQ(crystal.name, f[1].toLatin1().constData());
        EXPECT_EQ(crystal.unitCellAtomCount, f[2].toInt());
        const double cell[6] = {crystal.a, crystal.b, crystal.c, qRadiansToDegrees(double(crystal.alpha)),
                                qRadiansToDegrees(double(crystal.beta)), qRadiansToDegrees(double(crystal.gamma))};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(cell[k], f[3 + k].toDouble(), 1e-3) << k;
        if (f[0] == "unknown_symbol.cif")
            EXPECT_EQ(scriptedUi().messages(),
                      QStringList{QStringLiteral("In the file %1:\nThe space group 'X 9 9' is not known; the crystal "
                                                 "is shown in P 1.")
                                      .arg(QDir::toNativeSeparators(path))});
        else if (f[0] == "charged_type_symbols.cif")
            // Water and hydroxyl written as their groups are their oxygens, told.
            EXPECT_EQ(scriptedUi().messages(),
                      QStringList{QStringLiteral("In the file %1:\nData block hydrate gives 1 row the type symbol 'OH2', "
                                                 "which writes the hydrogens of a group with its O; it is read as O: "
                                                 "\"Ow1\" (row 3).\nData block hydrate gives 1 row the type symbol 'OH', "
                                                 "which writes the hydrogens of a group with its O; it is read as O: "
                                                 "\"Oh1\" (row 5).")
                                      .arg(QDir::toNativeSeparators(path))});
        else
            EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('|').toStdString();
        // A structure came, so the file got its cache.
        EXPECT_TRUE(QDir(folder.filePath(".ciflib")).entryList(QDir::Files).size() == 1);
    }
    EXPECT_EQ(rows, 16);
    EXPECT_TRUE(logText().contains("The space group 'X 9 9' is not known; the crystal is shown in P 1."));
    EXPECT_TRUE(logText().contains("Data block global holds no atom sites and is passed over."));
    EXPECT_FALSE(logText().contains("check the space-group setting")) << logText().toStdString();
}

// Charges and hydrogen counts do not hide the element, so the water oxygen
// and the copper sharing its site are both kept.
TEST_F(CifFixtures, TypeSymbolsWithChargesNameTheirElements)
{
    QTemporaryDir folder;
    const Opened opened = openCif(copied(folder, "charged_type_symbols.cif"));
    ASSERT_TRUE(opened.ok);
    const TCrystal& crystal = *opened.crystals[0];
    std::vector<std::string> symbols;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        symbols.push_back(crystal.cellAtoms[i].symbol);
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, (std::vector<std::string>{"Cu", "Fe", "O", "O", "O"}));
}

// Failures name the file and say why: the line of a broken string, a file
// without any structure, a row whose mixed type symbol names no element, a
// cell that is no cell. None of them leaves a cache.
TEST_F(CifFixtures, FailuresSayWhyAndLeaveNoCache)
{
    QTemporaryDir folder;
    testing::internal::CaptureStdout();
    const Opened broken = openCif(copied(folder, "unterminated_string.cif"));
    // The check's listing of the file's own block goes to the log, never to
    // standard output; the dictionaries' counts are no part of it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(logText().contains("errors in block broken [")) << logText().toStdString();
    EXPECT_FALSE(logText().contains(" errors and ")) << logText().toStdString();
    EXPECT_FALSE(broken.ok);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Parse error in file "));
    EXPECT_TRUE(scriptedUi().messages()[0].endsWith("line 8: unterminated quoted string"))
        << scriptedUi().messages()[0].toStdString();

    struct Case {
        const char* file;
        std::string text;
        const char* message;
    } cases[] = {
        {"publication.cif", "data_global\n_journal_year 2021\n_publ_contact_author_name 'A. Author'\n",
         "holds no structure: none of its data blocks has atom sites."},
        {"questions.cif",
         "data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n? ? ? ?\n",
         "holds no structure: none of its data blocks has atom sites."},
        {"noelement.cif",
         "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\nloop_\n_atom_site_label\n"
         "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
         "Fe1 Fe 0 0 0\nFe2 '0.5Xx + 0.5Fe' 0.5 0.5 0.5\n",
         "noelement.cif\nThe atom site \"Fe2\" (row 2 of data block x) names no element"},
        {"empty.cif", "", ": the file is empty"},
        // Cells that are no cells, checked through the dictionaries (which
        // mark -5 and 200 as out of range and abc as no number).
        {"negative.cif",
         "data_x\n_cell_length_a -5\n_cell_length_b 4\n_cell_length_c 4\nloop_\n_atom_site_label\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0 0 0\n",
         "negative.cif\nThe cell length a = -5 \u00C5 lies outside 0.001 to 100000 \u00C5 (_cell_length_a, data block x)"},
        {"angle.cif",
         "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 200\nloop_\n"
         "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0 0 0\n",
         "angle.cif\nThe cell angle alpha = 200 degrees is not between 0 and 180 degrees (_cell_angle_alpha"},
        {"letters.cif",
         "data_x\n_cell_length_a abc\n_cell_length_b 4\n_cell_length_c 4\nloop_\n_atom_site_label\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0 0 0\n",
         // The text as written decides, as for a coordinate (the
         // dictionaries' numeric check would hand it on as 0).
         "letters.cif\nThe cell item _cell_length_a = 'abc' is not a number (data block x)"},
        {"unknown.cif",
         "data_x\n_cell_length_a ?\n_cell_length_b 4\n_cell_length_c 4\nloop_\n_atom_site_label\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0 0 0\n",
         "unknown.cif\nThe cell item _cell_length_a is '?': no value is given (data block x)"},
        {"nocell.cif", "data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0 0 0\n",
         "nocell.cif\nThe cell item _cell_length_a is missing (data block x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        scriptedUi().clear();
        const QString path = folder.filePath(c.file);
        writeText(path, c.text);
        EXPECT_FALSE(openCif(path).ok);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].contains(QString::fromUtf8(c.message)))
            << scriptedUi().messages()[0].toStdString();
        EXPECT_TRUE(scriptedUi().messages()[0].contains(QDir::toNativeSeparators(path)));
    }
    EXPECT_TRUE(QDir(folder.filePath(".ciflib")).entryList(QDir::Files).isEmpty());
}

// A file replaced by another whose time stamp is older than the cache
// (cp -p, an unpacked archive) opens as the new structure.
TEST_F(CifFixtures, ReplacedFileWithAnOlderTimeIsReadAgain)
{
    QTemporaryDir folder;
    const QString path = copied(folder, "publication_block_first.cif");
    ASSERT_EQ(openCif(path).crystals.at(0)->unitCellAtomCount, 8);
    const QStringList caches = QDir(folder.filePath(".ciflib")).entryList(QDir::Files);
    ASSERT_EQ(caches.size(), 1);
    const fs::path cache = (folder.filePath(".ciflib") + "/" + caches[0]).toStdString();

    QFile::remove(path);
    QFile::copy(fixturePath("trigonal_hexagonal_axes.cif"), path);
    fs::last_write_time(path.toStdString(), fs::last_write_time(cache) - std::chrono::hours(24));
    const Opened opened = openCif(path);
    ASSERT_TRUE(opened.ok);
    EXPECT_STREQ(opened.crystals.at(0)->name, "Bi2Te3");
    EXPECT_EQ(opened.crystals.at(0)->unitCellAtomCount, 15);
}

// Coordinates of another origin than the operators' put atoms on top of
// each other: the log says so, naming the pair and its distance. An
// overfull site is logged too.
TEST_F(CifFixtures, SiteProblemsAreLogged)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("spinel.cif");
    // Spinel's oxygen at (x, x, x), x = 0.263, written for origin choice 2
    // and given only the group number: origin choice 1 puts it 0.4 A from
    // its own images.
    writeText(path, "data_spinel\n_cell_length_a 8.08\n_cell_length_b 8.08\n_cell_length_c 8.08\n"
                    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                    "_symmetry_Int_Tables_number 227\n"
                    "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                    "Mg1 0.125 0.125 0.125\nAl1 0.5 0.5 0.5\nO1 0.263 0.263 0.263\n");
    ASSERT_TRUE(openCif(path).ok);
    EXPECT_TRUE(logText().contains("of the unit cell are")) << logText().toStdString();
    EXPECT_TRUE(logText().contains("apart; check the space-group setting.")) << logText().toStdString();

    gLogWindow->textEdit->clear();
    writeText(path, "data_spinel\n_cell_length_a 8.08\n_cell_length_b 8.08\n_cell_length_c 8.08\n"
                    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                    "_symmetry_space_group_name_H-M 'F d -3 m:2'\n"
                    "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                    "Mg1 0.125 0.125 0.125\nAl1 0.5 0.5 0.5\nO1 0.263 0.263 0.263\n");
    const Opened right = openCif(path);
    ASSERT_TRUE(right.ok);
    EXPECT_EQ(right.crystals.at(0)->unitCellAtomCount, 56);
    EXPECT_FALSE(logText().contains("check the space-group setting")) << logText().toStdString();

    writeText(path, "data_overfull\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
                    "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                    "_atom_site_occupancy\nFe1 0.5 0.5 0.5 1\nNi1 0.5 0.5 0.5 0.5\n");
    ASSERT_TRUE(openCif(path).ok);
    EXPECT_TRUE(logText().contains("Occupancy at (0.5000,0.5000,0.5000) is 1.50 ( greater than 1)"))
        << logText().toStdString();
}

// Displacements as gemmi reads them (tools/cell_references.py displacements):
// U items are U (B = 8 pi^2 U), B items B, a site with only an anisotropic
// tensor takes its U_eq, and a site without any value keeps B = 0.5.
TEST_F(CifFixtures, DisplacementsAgreeWithTheReferenceTable)
{
    const QList<QStringList> table = referenceRows(fixturePath("displacement_expected.txt"));
    int rows = 0;
    for (const QStringList& f : table) {
        ASSERT_EQ(f.size(), 7) << f.join(' ').toStdString();
        SCOPED_TRACE(f.join(' ').toStdString());
        ++rows;
        QTemporaryDir folder;
        const Opened opened = openCif(copied(folder, f[0]));
        ASSERT_TRUE(opened.ok) << scriptedUi().messages().join('|').toStdString();
        const TCrystal& crystal = *opened.crystals.at(0);
        const AtomSite* site = nullptr;
        for (int i = 0; i < crystal.basisAtomCount; ++i) {
            const AtomSite& a = crystal.basisAtoms[i];
            if (a.atomicNumber == f[2].toInt() && std::fabs(a.x - f[3].toDouble()) < 1e-6 &&
                std::fabs(a.y - f[4].toDouble()) < 1e-6 && std::fabs(a.z - f[5].toDouble()) < 1e-6)
                site = &a;
        }
        ASSERT_NE(site, nullptr);
        EXPECT_NEAR(site->B, f[6] == "default" ? 0.5 : f[6].toDouble(), 1e-6);
        EXPECT_EQ(site->displacementGiven, f[6] != "default");
    }
    EXPECT_EQ(rows, 7);
}

// What a file gives is written back exactly; a site it gives no
// displacement is written with '?', and a file without any displacement
// is written without the column, so that no reader takes the default B for
// a measured one.
TEST_F(CifFixtures, WrittenFileCarriesOnlyTheDisplacementsGiven)
{
    QTemporaryDir folder;
    const struct {
        const char* fixture;
        const char* expectedLine; // of the written atom loop
        bool column;
    } cases[] = {
        {"displacement_u_iso.cif", "O2  O  0.1  0.7  0.3  ?  ?  1.0", true},
        {"trigonal_hexagonal_axes.cif", "Te2  Te  0.0  0.0  0.7906  1.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Opened opened = openCif(copied(folder, c.fixture));
        ASSERT_TRUE(opened.ok);
        TCrystal& read = *opened.crystals.at(0);
        const QString text = QString::fromLatin1(cifExportText(read));
        EXPECT_TRUE(text.contains(QStringLiteral("\n%1\n").arg(QLatin1String(c.expectedLine)))) << text.toStdString();
        EXPECT_EQ(text.contains("_atom_site_U_iso_or_equiv"), c.column);

        const QString path = folder.filePath(QStringLiteral("written_%1").arg(QLatin1String(c.fixture)));
        writeText(path, text.toStdString());
        const Opened back = openCif(path);
        ASSERT_TRUE(back.ok) << scriptedUi().messages().join('|').toStdString();
        const TCrystal& again = *back.crystals.at(0);
        ASSERT_EQ(again.basisAtomCount, read.basisAtomCount);
        for (int i = 0; i < read.basisAtomCount; ++i) {
            const AtomSite& before = read.basisAtoms[i];
            const AtomSite* after = nullptr;
            for (int j = 0; j < again.basisAtomCount; ++j)
                if (std::strcmp(again.basisAtoms[j].siteLabel(), before.siteLabel()) == 0)
                    after = &again.basisAtoms[j];
            ASSERT_NE(after, nullptr) << before.siteLabel();
            EXPECT_EQ(after->displacementGiven, before.displacementGiven) << before.siteLabel();
            EXPECT_EQ(after->B, before.B) << before.siteLabel();
        }
    }
}

// A crystal written as CIF and read back shows the displacements it had:
// the writer puts U = B / 8 pi^2 under the U name, labels by element.
TEST_F(CifFixtures, WrittenCrystalReadsBackWithItsDisplacements)
{
    TCrystal crystal;
    crystal.a = 5.0;
    crystal.b = 6.0;
    crystal.c = 7.0;
    crystal.alpha = crystal.beta = crystal.gamma = qDegreesToRadians(90.0);
    delete[] crystal.basisAtoms;
    crystal.basisAtoms = new AtomSite[2];
    crystal.basisAtomCount = 2;
    const double bs[2] = {0.5, 1.37};
    const int zs[2] = {14, 8};
    for (int i = 0; i < 2; ++i) {
        AtomSite& a = crystal.basisAtoms[i];
        a.atomicNumber = static_cast<int16_t>(zs[i]);
        a.symbol = gElementSymbols[zs[i] - 1];
        a.x = 0.1 + 0.4 * i;
        a.y = 0.2;
        a.z = 0.3;
        a.B = bs[i];
        a.displacementGiven = true;
    }
    crystal.basisAtoms[0].setLabelSuffix("1");
    crystal.setName("written");
    crystal.setSpaceGroup(1, false);
    QTemporaryDir folder;
    const QString path = folder.filePath("written.cif");
    writeText(path, cifExportText(crystal).toStdString());
    const QString text = QString::fromStdString(cifExportText(crystal).toStdString());
    EXPECT_TRUE(text.contains("\nSi1  Si  0.1  0.2  0.3  0.006332573977646111  Uiso  1.0\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nO1  O  ")) << text.toStdString();

    const Opened opened = openCif(path);
    ASSERT_TRUE(opened.ok) << scriptedUi().messages().join('|').toStdString();
    const TCrystal& back = *opened.crystals.at(0);
    ASSERT_EQ(back.basisAtomCount, 2);
    for (int i = 0; i < 2; ++i) {
        const AtomSite& a = back.basisAtoms[i];
        EXPECT_NEAR(a.B, a.atomicNumber == 14 ? bs[0] : bs[1], 1e-5) << a.atomicNumber;
    }
}

// Dictionaries read ahead on their own thread (as at a start with a CIF file
// named) give the same crystals as reading them in place. A read ahead of
// another folder is dropped, and one that failed leaves the workspace to
// read the dictionaries itself and to say what is wrong.
TEST_F(CifFixtures, DictionariesReadAheadServeTheNextFile)
{
    const QString fixture = fixturePath("trigonal_hexagonal_axes.cif");
    const Opened inPlace = openCif(fixture);
    ASSERT_TRUE(inPlace.ok);

    prefetchCifDictionaries(dictionaryFolder());
    const Opened ahead = openCif(fixture);
    ASSERT_TRUE(ahead.ok);
    ASSERT_EQ(ahead.crystals.size(), inPlace.crystals.size());
    EXPECT_STREQ(ahead.crystals.at(0)->name, inPlace.crystals.at(0)->name);
    EXPECT_EQ(ahead.crystals.at(0)->unitCellAtomCount, inPlace.crystals.at(0)->unitCellAtomCount);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    QTemporaryDir other;
    fs::copy_file(std::string(QUARVEX_CIF_DIR) + "/ddl_core", other.path().toStdString() + "/ddl_core");
    prefetchCifDictionaries(other.path()); // no cif_mm.dic there: this read fails
    EXPECT_TRUE(openCif(fixture).ok);      // dropped, being of another folder
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    prefetchCifDictionaries(other.path());
    std::vector<TCrystal*> none;
    EXPECT_FALSE(readCifCrystals(other.path(), fixture, none));
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_EQ(scriptedUi().messages()[0], "Missing CIF Dictionary file cif_mm.dic");
}

// A large file shows the read's progress; Cancel opens nothing, says
// nothing and leaves no cache.
TEST_F(CifFixtures, LargeFileReadShowsProgressAndCancels)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("many_sites.cif");
    std::string text = "data_many\n_cell_length_a 40\n_cell_length_b 40\n_cell_length_c 40\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    for (int i = 0; i < 4000; ++i)
        text += "C" + std::to_string(i) + " C " + std::to_string((i % 20) * 0.05) + " " +
                std::to_string((i / 20 % 20) * 0.05) + " " + std::to_string((i / 400) * 0.1) + "\n";
    writeText(path, text);

    RecordedProgress cancelling;
    cancelling.cancelAt = 0;
    EXPECT_FALSE(openCif(path).ok);
    EXPECT_EQ(cancelling.views, 1);
    EXPECT_EQ(cancelling.updates, 1);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_TRUE(QDir(folder.filePath(".ciflib")).entryList(QDir::Files).isEmpty());

    RecordedProgress watching;
    const Opened opened = openCif(path);
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.crystals.at(0)->unitCellAtomCount, 4000);
    EXPECT_GE(watching.updates, 1);
}

// The lattice fields the crystal data dialog leaves editable.
QList<bool> editableLatticeFields(TCrystal& crystal)
{
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    return {dialog.aAxis->isEnabled(), dialog.bAxis->isEnabled(), dialog.cAxis->isEnabled(),
            dialog.alpha->isEnabled(), dialog.beta->isEnabled(),  dialog.gamma->isEnabled()};
}

// A rhombohedral group read on rhombohedral axes, however the file names
// its group (number, symbol, operators), carries the setting flag, so the
// crystal data dialog leaves a and alpha free (b = c = a, beta = gamma =
// alpha); on hexagonal axes a and c stay free and the angles fixed. The
// collection-style fixture gives gemmi's atom count (in the reference
// table) and the same dialog.
TEST_F(CifFixtures, RhombohedralGroupsKeepTheirAxesInTheCrystalData)
{
    const QList<bool> rhombohedralFields{true, false, false, true, false, false};
    const QList<bool> hexagonalFields{true, false, true, false, false, false};
    QTemporaryDir folder;
    const Opened fixture = openCif(copied(folder, "corundum_rhombohedral_operators.cif"));
    ASSERT_TRUE(fixture.ok) << scriptedUi().messages().join('|').toStdString();
    EXPECT_TRUE(fixture.crystals.at(0)->useAlternateSetting);
    EXPECT_EQ(editableLatticeFields(*fixture.crystals.at(0)), rhombohedralFields);

    const struct {
        int group;
        const char* symbol;
    } groups[] = {{146, "R 3"},   {148, "R -3"},  {155, "R 3 2"}, {160, "R 3 m"},
                  {161, "R 3 c"}, {166, "R -3 m"}, {167, "R -3 c"}};
    enum Naming { Number, Symbol, Operators };
    for (const auto& g : groups) {
        for (const bool rhombohedral : {false, true}) {
            SpaceGroupOperators operators;
            readSpaceGroup(g.group, rhombohedral, operators);
            for (const Naming naming : {Number, Symbol, Operators}) {
                SCOPED_TRACE(std::string(g.symbol) + (rhombohedral ? " rhombohedral axes" : " hexagonal axes") +
                             " by " + std::to_string(int(naming)));
                std::string text = "data_r\n";
                text += rhombohedral ? "_cell_length_a 5.5\n_cell_length_b 5.5\n_cell_length_c 5.5\n"
                                       "_cell_angle_alpha 53.7\n_cell_angle_beta 53.7\n_cell_angle_gamma 53.7\n"
                                     : "_cell_length_a 4.9\n_cell_length_b 4.9\n_cell_length_c 13.9\n"
                                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n";
                if (naming == Number)
                    text += "_symmetry_Int_Tables_number " + std::to_string(g.group) + "\n";
                else
                    text += std::string("_symmetry_space_group_name_H-M '") + g.symbol + "'\n";
                if (naming == Operators) {
                    text += "loop_\n_symmetry_equiv_pos_as_xyz\n";
                    for (int k = 0; k < operators.count; ++k)
                        text += std::string("'") + operators.texts[k] + "'\n";
                }
                text += "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                        "Fe1 0.1 0.35 0.6\n"; // a general position in both axes
                const QString path = folder.filePath("r.cif");
                writeText(path, text);
                const Opened opened = openCif(path);
                ASSERT_TRUE(opened.ok) << scriptedUi().messages().join('|').toStdString();
                TCrystal& crystal = *opened.crystals.at(0);
                EXPECT_EQ(crystal.spaceGroupNumber, g.group);
                EXPECT_EQ(crystal.useAlternateSetting, rhombohedral);
                EXPECT_EQ(crystal.hexagonalAxes, !rhombohedral);
                // A general position: as many atoms as operators.
                EXPECT_EQ(crystal.unitCellAtomCount, operators.count);
                EXPECT_EQ(editableLatticeFields(crystal), rhombohedral ? rhombohedralFields : hexagonalFields);
            }
        }
    }
}

// A unit cell of many atoms fills with a progress window of its own; its
// Cancel opens nothing, says nothing and leaves no cache. Left alone, the
// same file opens.
TEST_F(CifFixtures, LargeUnitCellFillShowsProgressAndCancels)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("many_images.cif");
    std::string text = "data_images\n_cell_length_a 60\n_cell_length_b 60\n_cell_length_c 60\n"
                       "_symmetry_space_group_name_H-M 'F m -3 m'\nloop_\n_atom_site_label\n"
                       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const int sites = 2700; // 518,400 positions through the 192 operators
    ASSERT_GE(int64_t(sites) * 192, kFillProgressCandidates);
    for (int i = 0; i < sites; ++i)
        text += "C" + std::to_string(i) + " " + std::to_string(0.013 + 0.317 * (i % 30) / 30.0) + " " +
                std::to_string(0.021 + 0.29 * (i / 30 % 30) / 30.0) + " " + std::to_string(0.037 + 0.4 * (i / 900) / 3.0) +
                "\n";
    writeText(path, text);

    // Cancels the fill's window at its first report, not the read's.
    struct FillCanceller {
        QStringList labels;
        ProgressViewFactory previous;
        FillCanceller()
        {
            previous = setProgressViewFactory([this](const QString& label, qint64) -> std::unique_ptr<ProgressView> {
                labels << label;
                struct View : ProgressView {
                    bool fill;
                    bool update(qint64) override { return !fill; }
                };
                auto view = std::make_unique<View>();
                view->fill = label.startsWith("Filling the unit cell");
                return view;
            });
        }
        ~FillCanceller() { setProgressViewFactory(previous); }
    };
    {
        FillCanceller cancelling;
        EXPECT_FALSE(openCif(path).ok);
        EXPECT_TRUE(cancelling.labels.contains("Filling the unit cell: 518400 positions"))
            << cancelling.labels.join('|').toStdString();
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        EXPECT_TRUE(QDir(folder.filePath(".ciflib")).entryList(QDir::Files).isEmpty());
    }
    RecordedProgress watching;
    const Opened opened = openCif(path);
    ASSERT_TRUE(opened.ok);
    EXPECT_GT(opened.crystals.at(0)->unitCellAtomCount, 450000); // less the images that coincide
    EXPECT_GE(watching.updates, 1);
}
