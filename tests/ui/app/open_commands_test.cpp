// The open commands: New, opening native, XYZ and CIF files, the chooser of
// several CIF structures, broken files and the recent-file list.

#include "road_test_support.h"

#include <QAction>
#include <algorithm>
#include <functional>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextEdit>

#include "core/system_memory.h"
#include "model/crystal/cif_dictionaries.h"
#include "model/crystal/vantrel_structure_file.h"
#include "ui/frame/log_window.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "ui/texteditor/text_edit.h"
#include "recorded_progress.h"

namespace {

// A crystal named after a CIF data block, with atoms basis atoms.
TCrystal* namedCrystal(const char* name, int atoms)
{
    QByteArray xyz = QByteArray::number(atoms) + "\nblock\n";
    for (int i = 0; i < atoms; ++i)
        xyz += "Fe " + QByteArray::number(1.5 * i) + " 0.0 0.0\n";
    auto* crystal = new TCrystal(new StructureFileRecord(xyz.constData(), kStructureFileXyz));
    crystal->setName(name);
    return crystal;
}

// Basis sizes of the crystals the stand-in gives the file's blocks, in order.
std::vector<int> gBlockAtoms;

// Stands in for the CIF structure reader: a crystal of the listed size for
// each data block (the reader names it after the block).
TCrystal* crystalFromBlockStandIn(CifLibrary&, int block, CifBlockNotes*)
{
    const size_t index = static_cast<size_t>(block - 2);
    if (index >= gBlockAtoms.size())
        throw "Read Error";
    return namedCrystal("", gBlockAtoms[index]);
}

// A CIF file of sites in F m -3 m on the coarsest grid inside the asymmetric
// unit (z < y < x < 1/2 - y) that holds them, half a step off its faces:
// every site is a general position, so the cell holds exactly 192 atoms per
// site, none on another (as tools/large_cif.py writes).
QByteArray generalSitesCif(int sites, double cell)
{
    auto room = [](int n) {
        int count = 0;
        for (int j = 0; j < n; ++j)
            count += j * std::max(0, 2 * n - 2 * j - 2);
        return count;
    };
    int n = 2;
    while (room(n) < sites)
        ++n;
    QByteArray text = "data_general\n_cell_length_a " + QByteArray::number(cell) + "\n_cell_length_b " +
                      QByteArray::number(cell) + "\n_cell_length_c " + QByteArray::number(cell) +
                      "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "_symmetry_space_group_name_H-M 'F m -3 m'\nloop_\n_atom_site_label\n"
                      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const double step = 0.25 / n;
    int written = 0;
    for (int j = 0; j < n && written < sites; ++j)
        for (int k = 0; k < j && written < sites; ++k)
            for (int i = j + 1; i < 2 * n - j - 1 && written < sites; ++i, ++written)
                text += "C" + QByteArray::number(written + 1) + " " + QByteArray::number((i + 0.5) * step, 'f', 6) + " " +
                        QByteArray::number((j + 0.5) * step, 'f', 6) + " " +
                        QByteArray::number((k + 0.5) * step, 'f', 6) + "\n";
    return text;
}

// The real dictionaries in the per-user folder, where the open commands read them.
void installDictionaries()
{
    installCifDictionariesFrom(QUARVEX_CIF_DIR, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

} // namespace

class OpenCommandsTest : public RoadTest
{
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        gBlockAtoms.clear();
    }
};

TEST_F(OpenCommandsTest, NewOpensAnUntitledCrystalAndAsksForItsData)
{
    QWidget* parent = nullptr;
    scriptedUi().queueDialog([&](QDialog* dialog) { parent = dialog->parentWidget(); });

    TCrystalWindow* window = newCrystalDocument();

    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "untitled");
    EXPECT_STREQ(window->crystal->name, "untitled");
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Crystal Data");
    EXPECT_EQ(parent, window);
    EXPECT_EQ(gCurrentWindow, window);
    EXPECT_NE(qobject_cast<TAdvancedCrystalWindow*>(window), nullptr);
    EXPECT_NE(window->windowsMenuAction, nullptr);
}

TEST_F(OpenCommandsTest, EachFormatOpensOneCrystalWindow)
{
    installDictionaries();
    cifFileServices().crystalFromBlock = crystalFromBlockStandIn;
    gBlockAtoms = {4};

    QFile nacl(QUARVEX_TEST_DATA_DIR "/nacl.at");
    ASSERT_TRUE(nacl.open(QIODevice::ReadOnly));
    struct Case {
        QString file;
        QByteArray text;
        int atoms;
        int cellAtoms;
        QString told; // after the file's path; empty for no message
    };
    const QByteArray naclText = nacl.readAll();
    const Case cases[] = {
        {"nacl.at", naclText, 2, 8, {}},
        // "DAT" contains "at", ignoring case: the native reader.
        {"NACL.DAT", naclText, 2, 8, {}},
        // An "ems" file opens the default structure whatever it holds, and
        // says so: the window is not the file's crystal.
        {"default.ems", "anything", 1, 1,
         QStringLiteral(": Quarvex does not read the contents of ems files; the window shows the default structure "
                        "in its place (one Cu atom at the origin of a cubic cell of 4 \u00C5).")},
        {"molecule.xyz", waterXyz(), 3, 3, {}},
        {"quartz.cif", "data_quartz\n_cell.length_a 4.9\n", 4, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const int before = static_cast<int>(crystalWindows().size());
        const QString path = writeFile(c.file, c.text);
        scriptedUi().clear();
        scriptedUi().queueAnswer(path);

        openStructureFileFromDialog();

        ASSERT_EQ(crystalWindows().size(), before + 1);
        TCrystalWindow* window = crystalWindows().last();
        EXPECT_EQ(window->windowTitle(), QFileInfo(c.file).completeBaseName());
        EXPECT_EQ(window->crystal->basisAtomCount, c.atoms);
        EXPECT_EQ(window->crystal->unitCellAtomCount, c.cellAtoms);
        EXPECT_EQ(window->filePath, path);
        EXPECT_EQ(QSettings().value("recentFileList").toStringList().value(0), path);
        EXPECT_EQ(QSettings().value("structurefile/opendirectory").toString(), folder.path());
        EXPECT_EQ(scriptedUi().messages(),
                  c.told.isEmpty() ? QStringList() : QStringList{QDir::toNativeSeparators(path) + c.told});
    }
}

TEST_F(OpenCommandsTest, TwoBlockCifOpensTheChooserThatOpensCopies)
{
    installDictionaries();
    cifFileServices().crystalFromBlock = crystalFromBlockStandIn;
    gBlockAtoms = {2, 5};

    openStructurePath(writeFile("two.cif", "data_alpha\n_cell.length_a 3.0\ndata_beta\n_cell.length_a 4.0\n"));

    EXPECT_TRUE(crystalWindows().isEmpty());
    QPointer<TChooseFromMultipleCIFStructuresDialog> dialog = chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "CIF File Structures");
    ASSERT_EQ(dialog->crystalCount, 2);
    EXPECT_EQ(dialog->dataBlock->title(), "alpha");
    EXPECT_EQ(dialog->spacegroupSymbol->text(), "P 1");
    EXPECT_FALSE(dialog->previousStructure->isEnabled());
    EXPECT_TRUE(dialog->nextStructure->isEnabled());

    dialog->nextStructure->click();
    EXPECT_EQ(dialog->dataBlock->title(), "beta");
    EXPECT_EQ(dialog->basisList->rowCount(), 5);
    EXPECT_FALSE(dialog->nextStructure->isEnabled());
    EXPECT_TRUE(dialog->previousStructure->isEnabled());

    // Choose twice: two windows, each with its own copy.
    dialog->chooseStructure->click();
    dialog->chooseStructure->click();
    ASSERT_EQ(crystalWindows().size(), 2);
    for (TCrystalWindow* window : crystalWindows()) {
        EXPECT_NE(window->crystal, dialog->shownCrystal);
        EXPECT_EQ(window->crystal->basisAtomCount, 5);
    }
    EXPECT_EQ(crystalWindows()[0]->windowTitle(), "beta");
    EXPECT_EQ(crystalWindows()[1]->windowTitle(), "beta-1");

    // Closing the chooser deletes it with its crystals; the windows keep theirs.
    dialog->closeWindow->click();
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(crystalWindows()[0]->crystal->basisAtomCount, 5);
}

TEST_F(OpenCommandsTest, RealCifFileOpensItsStructure)
{
    if (!cifFileServices().crystalFromBlock)
        GTEST_SKIP() << "no CIF structure reader is installed in this build: the crystal of a CIF data block "
                        "is not there yet";
    installDictionaries();
    const QString path = writeFile("copper.cif", "data_copper\n"
                                                 "_cell_length_a 3.6147\n_cell_length_b 3.6147\n"
                                                 "_cell_length_c 3.6147\n_cell_angle_alpha 90\n"
                                                 "_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                                                 "_symmetry_Int_Tables_number 225\n"
                                                 "loop_\n_atom_site_label\n_atom_site_fract_x\n"
                                                 "_atom_site_fract_y\n_atom_site_fract_z\nCu 0 0 0\n");
    openCifFile(path);
    ASSERT_EQ(crystalWindows().size(), 1);
    EXPECT_EQ(crystalWindows()[0]->windowTitle(), "copper");
    EXPECT_EQ(crystalWindows()[0]->crystal->basisAtomCount, 1);
    EXPECT_EQ(crystalWindows()[0]->crystal->unitCellAtomCount, 4);
}

// Two rows of one element at one place, together more than a whole site,
// are one atom of occupancy 1 and told when the file opens, whether it is
// the CIF file or the .at file saved from it.
TEST_F(OpenCommandsTest, RowsAtOnePlaceAreToldAlikeInEveryFormat)
{
    if (!cifFileServices().crystalFromBlock)
        GTEST_SKIP() << "no CIF structure reader is installed in this build";
    installDictionaries();
    const QString cif = writeFile("niobium.cif", "data_niobium\n"
                                                 "_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
                                                 "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                                                 "_symmetry_space_group_name_H-M 'P 1'\n"
                                                 "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                                                 "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n"
                                                 "Nb2 Nb 0.5 0 0 0.941\nNb2d Nb 0.5 0 0 0.941\n");
    const QString sentence = QStringLiteral("The atom sites \"Nb2\" (row 1) and \"Nb2d\" (row 2) of %1 lie at one place "
                                            "with the occupancies 0.941 and 0.941, together 1.882, more than a whole "
                                            "site; the atom there is given the occupancy 1.");
    scriptedUi().clear();
    openCifFile(cif);
    ASSERT_EQ(crystalWindows().size(), 1);
    EXPECT_TRUE(scriptedUi().messages().join('|').contains(sentence.arg("data block niobium")))
        << scriptedUi().messages().join('|').toStdString();
    const QString at = writeFile("niobium.at", vantrelFileText(*crystalWindows()[0]->crystal));

    scriptedUi().clear();
    openStructurePath(at);
    ASSERT_EQ(crystalWindows().size(), 2);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{QStringLiteral("In the file %1:\n").arg(QDir::toNativeSeparators(at)) +
                          sentence.arg("the file")});
    const TCrystal& reopened = *crystalWindows()[1]->crystal;
    EXPECT_EQ(reopened.basisAtomCount, 2);
    ASSERT_EQ(reopened.unitCellAtomCount, 1);
    EXPECT_EQ(reopened.cellAtoms[0].occupancy, 1.0);
}

// A file of many data blocks keeps one structure built at a time: each is
// built again when the chooser shows it, with its own block's numbers, and
// without logging its reading a second time.
TEST_F(OpenCommandsTest, ManyBlockCifShowsEachStructureWhenAskedFor)
{
    if (!cifFileServices().crystalFromBlock)
        GTEST_SKIP() << "no CIF structure reader is installed in this build";
    installDictionaries();
    constexpr int kBlocks = 300;
    QByteArray text;
    for (int i = 0; i < kBlocks; ++i)
        text += "data_b" + QByteArray::number(i) + "\n_cell_length_a " + QByteArray::number(3.0 + 0.01 * i) +
                "\n_cell_length_b 4\n_cell_length_c 4\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                "_atom_site_fract_y\n_atom_site_fract_z\n" +
                (i % 2 ? "Au1 " : "Cu1 ") + QByteArray::number((i + 0.5) / kBlocks, 'f', 6) + " 0.25 0.5\n";
    showLogWindow();
    openCifFile(writeFile("blocks.cif", text));

    QPointer<TChooseFromMultipleCIFStructuresDialog> dialog = chooser();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->crystalCount, kBlocks);
    ASSERT_NE(gLogWindow, nullptr);
    const QString logAfterOpen = gLogWindow->textEdit->toPlainText();
    auto expectBlock = [&](int i) {
        SCOPED_TRACE(i);
        ASSERT_NE(dialog->shownCrystal, nullptr);
        EXPECT_EQ(dialog->dataBlock->title(), QStringLiteral("b%1").arg(i));
        EXPECT_EQ(dialog->latticeParameterA->text(), QString::number(3.0 + 0.01 * i, 'f', 4));
        ASSERT_EQ(dialog->basisList->rowCount(), 1);
        EXPECT_EQ(dialog->basisList->item(0, 0)->text(), i % 2 ? "Au" : "Cu");
        EXPECT_EQ(dialog->basisList->item(0, 1)->text(), QString::number((i + 0.5) / kBlocks, 'f', 3));
    };
    expectBlock(0);
    // What Choose opens is the file's block: nothing shown takes typing.
    for (QLineEdit* field : {dialog->latticeParameterA, dialog->latticeParameterB, dialog->latticeParameterC,
                             dialog->alpha, dialog->beta, dialog->gamma})
        EXPECT_TRUE(field->isReadOnly()) << field->objectName().toStdString();
    for (QTableWidget* table : {dialog->basisList, dialog->symmetryList})
        EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers) << table->objectName().toStdString();
    for (int i = 1; i < kBlocks; ++i) {
        dialog->nextStructure->click();
        if (i % 37 == 0 || i == kBlocks - 1)
            expectBlock(i);
    }
    EXPECT_FALSE(dialog->nextStructure->isEnabled());
    for (int i = 0; i < 150; ++i)
        dialog->previousStructure->click();
    expectBlock(kBlocks - 1 - 150);
    EXPECT_EQ(gLogWindow->textEdit->toPlainText(), logAfterOpen);

    dialog->chooseStructure->click();
    ASSERT_EQ(crystalWindows().size(), 1);
    TCrystal* opened = crystalWindows()[0]->crystal;
    EXPECT_EQ(crystalWindows()[0]->windowTitle(), "b149");
    EXPECT_NE(opened, dialog->shownCrystal);
    EXPECT_NEAR(opened->a, 4.49, 1e-5);
    ASSERT_EQ(opened->basisAtomCount, 1);
    EXPECT_STREQ(opened->basisAtoms[0].symbol, "Au");
    EXPECT_NEAR(opened->basisAtoms[0].x, 149.5 / kBlocks, 1e-6);

    // The window keeps its crystal when the chooser goes with its structures.
    dialog->closeWindow->click();
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_STREQ(crystalWindows()[0]->crystal->basisAtoms[0].symbol, "Au");
}

// A large cell opens with its steps in one progress window, which stays up
// until the window has been drawn; Cancel in any step opens nothing, says
// nothing, lists nothing and caches nothing.
TEST_F(OpenCommandsTest, LargeCifOpensThroughOneProgressWindowAndCancels)
{
    if (!cifFileServices().crystalFromBlock)
        GTEST_SKIP() << "no CIF structure reader is installed in this build";
    installDictionaries();
    const struct {
        const char* file;
        int sites;
        double cell;
        QStringList steps; // in this order, with others between
    } cases[] = {
        {"many.cif", 2700, 140.0,
         {"Filling the unit cell: 518400 positions", "Building the display list: 518400 atoms",
          "Checking the distances between 518400 atoms", "Opening the window of many.cif", "Drawing 518400 atoms"}},
        // Fewer than 100 sites: the default bond rules look at every pair.
        {"bonded.cif", 60, 60.0, {"Finding the bonds between 11520 atoms", "Drawing 11520 atoms"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = writeFile(c.file, generalSitesCif(c.sites, c.cell));
        for (const QString& step : c.steps) {
            if (step.startsWith("Opening") || step.startsWith("Drawing"))
                continue; // the window is being made: too late to cancel
            SCOPED_TRACE(step.toStdString());
            RecordedProgress cancelling;
            cancelling.cancelDuring = step;
            scriptedUi().clear();
            openCifFile(path);
            EXPECT_TRUE(cancelling.labels.contains(step)) << cancelling.labels.join('|').toStdString();
            EXPECT_TRUE(crystalWindows().isEmpty());
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
            EXPECT_TRUE(QSettings().value("recentFileList").toStringList().filter(c.file).isEmpty());
            EXPECT_TRUE(QDir(folder.filePath(".ciflib")).entryList({QString(c.file) + "*"}, QDir::Files).isEmpty());
        }

        RecordedProgress watching;
        openCifFile(path);
        ASSERT_EQ(crystalWindows().size(), 1);
        EXPECT_EQ(crystalWindows()[0]->crystal->unitCellAtomCount, 192 * c.sites);
        EXPECT_EQ(watching.views, 1);
        qsizetype at = 0;
        for (const QString& step : c.steps) {
            at = watching.labels.indexOf(step, at);
            EXPECT_GE(at, 0) << step.toStdString() << " in " << watching.labels.join('|').toStdString();
        }
        delete crystalWindows()[0];
        flushDeletes();
    }
}

TEST_F(OpenCommandsTest, BrokenOrMissingFilesOpenNoWindow)
{
    const QString missing = folder.filePath("gone.at");
    scriptedUi().queueAnswer(missing);
    openStructureFileFromDialog();
    EXPECT_TRUE(crystalWindows().isEmpty());
    ASSERT_EQ(scriptedUi().calls.back().title, "Unable to open file");
    EXPECT_TRUE(scriptedUi().calls.back().text.contains(QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(QSettings().value("recentFileList").toStringList().isEmpty());
    EXPECT_FALSE(QSettings().contains("structurefile/opendirectory"));

    // The record's reader reports a bad file itself; nothing half-read opens.
    scriptedUi().clear();
    openStructurePath(writeFile("broken.xyz", "2\nbroken\nO 0 0 0\n"));
    EXPECT_TRUE(crystalWindows().isEmpty());
    EXPECT_FALSE(scriptedUi().messages().isEmpty());

    // Without dictionaries a CIF file opens nothing.
    QDir(cifDictionaryDirectory()).removeRecursively();
    scriptedUi().clear();
    openCifFile(writeFile("any.cif", "data_x\n"));
    EXPECT_EQ(scriptedUi().messages(), QStringList{"The CIF Dictionary File is not installed!"});

    installDictionaries();
    QFile::remove(cifDictionaryDirectory() + "/cif_mm.dic");
    scriptedUi().clear();
    openCifFile(writeFile("any.cif", "data_x\n"));
    EXPECT_EQ(scriptedUi().messages(), QStringList{"Missing CIF Dictionary file cif_mm.dic"});
    EXPECT_EQ(chooser(), nullptr);
    EXPECT_TRUE(QSettings().value("recentFileList").toStringList().filter("any.cif").isEmpty());
}

// A structure that cannot be held under the process's limits (here 8 MB
// left under a 2 GB address-space limit on a machine with 20 GB free) ends
// its open with a message naming what could not be held; the program goes
// on, and every other window keeps what it holds, an editor's unsaved text
// included.
TEST_F(OpenCommandsTest, AStructureBeyondTheMemoryLimitOpensNothingAndKeepsEveryWindow)
{
    installDictionaries();
    openStructurePath(writeFile("water.xyz", waterXyz()));
    ASSERT_EQ(crystalWindows().size(), 1);
    QPointer<TCrystalWindow> water = crystalWindows().first();
    QPointer<TextEdit> editor = new TextEdit;
    editor->textArea->setPlainText("unsaved notes");
    editor->textArea->document()->setModified(true);

    QByteArray line = "20000\nline\n";
    for (int i = 0; i < 20000; ++i)
        line += "Cu " + QByteArray::number(2.5 * i, 'f', 1) + " 0.0 0.0\n";
    struct Case {
        QString file;
        QByteArray text;
        const char* held;
    };
    const Case cases[] = {
        {"line.xyz", line, "There is not enough memory for 20000 atoms of a unit cell ("},
        // 200 general sites of F m -3 m: 38,400 atoms in the cell.
        {"general.cif", generalSitesCif(200, 40.0), "There is not enough memory for 38400 atoms of a unit cell ("},
    };
    constexpr qint64 kGB = qint64(1) << 30;
    const ScopedMemoryFigures limited(MemoryFigures{20 * kGB, 2 * kGB, 2 * kGB - (qint64(8) << 20)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        scriptedUi().clear();
        const QString path = writeFile(c.file, c.text);
        openStructurePath(path);
        ASSERT_EQ(scriptedUi().messages().size(), 1) << scriptedUi().messages().join('|').toStdString();
        const QString message = scriptedUi().messages()[0];
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << message.toStdString();
        EXPECT_TRUE(message.contains(c.held)) << message.toStdString();
        EXPECT_TRUE(message.endsWith("; 8.0 MB can still be given.")) << message.toStdString();
        EXPECT_EQ(crystalWindows().size(), 1);
    }
    // A refused file is not offered again.
    EXPECT_EQ(QSettings().value("recentFileList").toStringList(), QStringList{water->filePath});
    ASSERT_FALSE(water.isNull());
    EXPECT_EQ(water->crystal->basisAtomCount, 3);
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->textArea->toPlainText(), "unsaved notes");
    EXPECT_TRUE(editor->textArea->document()->isModified());
    delete editor.data();
}

// Every kind of file the open dialogs offer, garbage or empty, through every
// way a path is opened (File > Open; the command line, the operating system
// and the application's recent entries; a window's own recent entries): the
// file enters the recent list exactly when a window came of it, and one that
// opened nothing was refused with a reason.
TEST_F(OpenCommandsTest, OnlyFilesThatOpenedEnterTheRecentList)
{
    installDictionaries();
    // The kinds as the program offers them, from its own open dialogs.
    openStructureFileFromDialog();
    openImageFromDialog();
    QStringList suffixes;
    for (const auto& call : scriptedUi().calls) {
        QRegularExpressionMatchIterator found = QRegularExpression(R"(\*\.(\w+))").globalMatch(call.filter);
        while (found.hasNext())
            if (const QString suffix = found.next().captured(1); !suffixes.contains(suffix))
                suffixes << suffix;
    }
    ASSERT_TRUE(suffixes.contains("cif") && suffixes.contains("xyz") && suffixes.contains("mrc"))
        << suffixes.join(' ').toStdString();
    suffixes << "txt"; // no reader takes it

    TWindow host;
    const std::pair<const char*, std::function<void(const QString&)>> routes[] = {
        {"File > Open", [](const QString& path) {
             scriptedUi().queueAnswer(path);
             openStructureFileFromDialog();
         }},
        {"command line or recent entry", [](const QString& path) { openStructurePath(path); }},
        {"a window's recent entry", [&host](const QString& path) { host.openStructureFile(path); }},
    };
    const std::pair<const char*, QByteArray> contents[] = {
        {"garbage", QByteArray("\x01\x7f garbage \xff\xfe\x00 data_ 3\n", 24)},
        {"empty", QByteArray()},
    };
    const auto visibleWindows = [] {
        QSet<QWidget*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                shown.insert(widget);
        return shown;
    };
    int refused = 0;
    for (const auto& [route, open] : routes) {
        for (const auto& [content, bytes] : contents) {
            for (const QString& suffix : suffixes) {
                SCOPED_TRACE(QStringLiteral("%1, %2 .%3").arg(route, content, suffix).toStdString());
                QSettings().remove("recentFileList");
                scriptedUi().clear();
                const QString path = writeFile("bad." + suffix, bytes);
                const QSet<QWidget*> before = visibleWindows();
                open(path);
                const QSet<QWidget*> opened = visibleWindows() - before;
                EXPECT_EQ(QSettings().value("recentFileList").toStringList().contains(path), !opened.isEmpty());
                // Nothing opened: the user was told why (or asked, and cancelled).
                if (opened.isEmpty()) {
                    EXPECT_TRUE(std::any_of(scriptedUi().calls.begin(), scriptedUi().calls.end(),
                                            [](const auto& call) { return call.kind != "open"; }));
                }
                refused += opened.isEmpty();
                for (QWidget* window : opened)
                    delete window;
                flushDeletes();
            }
        }
    }
    // Most of them are refused: the walk saw the failures it is about.
    EXPECT_GT(refused, int(std::size(routes) * std::size(contents) * suffixes.size()) / 2);
}

TEST_F(OpenCommandsTest, DumpListsBlocksCategoriesItemsAndValues)
{
    installDictionaries();
    dumpCifFile(writeFile("cell.cif", "data_cell\n_cell.length_a 12345.678901\n"));
    ASSERT_NE(gLogWindow, nullptr);
    const QString log = gLogWindow->textEdit->toPlainText();
    EXPECT_TRUE(log.contains("Number of data blocks: 1")) << log.toStdString();
    EXPECT_TRUE(log.contains("Block Data Name: cell"));
    EXPECT_TRUE(log.contains("Category # 1: cell"));
    EXPECT_TRUE(log.contains("itemKeyWord: length_a"));
    // The value is narrowed to single precision before printing.
    EXPECT_TRUE(log.contains("\t\t\t 1\t  12345.678711")) << log.toStdString();
    EXPECT_TRUE(crystalWindows().isEmpty());
}

TEST_F(OpenCommandsTest, RecentFilesKeepTheEightNewestOnce)
{
    QStringList paths;
    for (int i = 1; i <= 9; ++i)
        paths << writeFile(QString("m%1.xyz").arg(i), waterXyz());
    for (const QString& path : paths)
        openStructurePath(path);

    QStringList expected;
    for (int i = 8; i >= 1; --i)
        expected << paths[i];
    EXPECT_EQ(QSettings().value("recentFileList").toStringList(), expected);

    // Reopening the third newest moves it to the front without a duplicate.
    openStructurePath(paths[6]);
    const QStringList list = QSettings().value("recentFileList").toStringList();
    EXPECT_EQ(list.size(), 8);
    EXPECT_EQ(list.first(), paths[6]);
    EXPECT_EQ(list.count(paths[6]), 1);

    // A window's entries: "&1 name" and so on, with the whole path as data.
    TWindow* window = crystalWindows().last();
    window->updateRecentFileActions();
    EXPECT_EQ(window->recentFileActions[0]->text(), "&1 m7.xyz");
    EXPECT_EQ(window->recentFileActions[0]->data().toString(), paths[6]);
    EXPECT_EQ(window->recentFileActions[7]->text(), "&8 m2.xyz");
}

// A name typed relative to the starting folder opens, and the window and
// the recent list keep the full path: the entry opens from any folder and
// the file stays one entry, also beside an entry stored as typed.
TEST_F(OpenCommandsTest, RelativePathsOpenAndEnterTheListInFull)
{
    const QString path = writeFile("ZnO-wz.xyz", waterXyz());
    QSettings().setValue("recentFileList", QStringList{"ZnO-wz.xyz"});
    const QString start = QDir::currentPath();
    QDir::setCurrent(folder.path());
    openStructurePath("ZnO-wz.xyz");
    QDir::setCurrent(QDir::rootPath());
    ASSERT_EQ(crystalWindows().size(), 1);
    EXPECT_EQ(crystalWindows()[0]->filePath, path);
    EXPECT_EQ(QSettings().value("recentFileList").toStringList(), QStringList{path});

    TWindow* window = crystalWindows()[0];
    window->updateRecentFileActions();
    openStructurePath(window->recentFileActions[0]->data().toString());
    openStructurePath(folder.path() + "/./ZnO-wz.xyz");
    QDir::setCurrent(start);
    EXPECT_EQ(crystalWindows().size(), 3);
    EXPECT_EQ(QSettings().value("recentFileList").toStringList(), QStringList{path});
    EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
}

TEST_F(OpenCommandsTest, NewInterfaceDoesNothingWithoutACrystalWindow)
{
    const int windows = gWindowList.count;
    newInterfaceDocument();
    EXPECT_TRUE(scriptedUi().calls.empty());
    EXPECT_EQ(gWindowList.count, windows);
}
