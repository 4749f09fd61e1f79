// Every save command the menus offer writes the name typed, or refuses it
// before it asks anything; and every window's Print prints the picture its
// Save Window As Image saves. The commands are found from the windows
// themselves: every action of every kind of document window (and of the
// text editor) whose text starts with Save, Export, Dump or Slice and that
// opens a save dialog. Each name is typed into the program's own save
// dialog. For each: a name whose tail is no known suffix keeps that tail and
// gets the save's own suffix; a name with a suffix the save does not write,
// over an existing file, asks no question and leaves that file as it was; a
// name with quotes, blanks and a subfolder is written there under that whole
// name; a name one byte longer than the file system takes is told; and every
// suffix the dialog's filter lists is written, in its own format.

#include "road_test_support.h"
#include "save_walk_support.h"

#include <QDialog>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QRegularExpression>
#include <QTextEdit>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "../../model/crystal/test_crystal_builder.h"
#include "../crosssection/slab_test_support.h"
#include "../diffraction/diffraction_test_support.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/diffraction/diffraction_window.h"
#include "ui/diffraction/matrix_precipitate_window.h"
#include "ui/frame/log_window.h"
#include "model/image/image.h"
#include "model/interface/interface.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/frame/tool_window.h"
#include "ui/image/graph_window.h"
#include "ui/image/image_window.h"
#include "ui/interface/interface_window.h"
#include "ui/texteditor/text_edit.h"
#include "movie_decoding.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "ui/frame/video_window.h"
#include "model/nano/octahedral_particles.h"
#include "model/crystal/vantrel_structure_file.h"
#include "model/crystal/cif_dictionaries.h"
#include <QPushButton>
#include <QStandardPaths>

namespace {

using namespace savewalk;

class SaveCommands : public RoadPaletteTest
{
protected:
    void SetUp() override
    {
        RoadPaletteTest::SetUp();
        setCurrentTool(kPointerTool);
        QSettings().setValue("images/opendirectory", folder.path());
    }
    void TearDown() override
    {
        closeAll();
        RoadPaletteTest::TearDown();
    }
    void closeAll()
    {
        editors.clear();
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        flushDeletes();
        crystals.clear();
    }

    TCrystal* keep(std::unique_ptr<TCrystal> crystal)
    {
        crystals.push_back(std::move(crystal));
        return crystals.back().get();
    }

    // A cell of three corners clicked in the slab's view (with Alt, where
    // the clicks need not meet an atom).
    static void defineCell(TSlabModel& slab, std::initializer_list<std::pair<double, double>> corners, bool alt)
    {
        for (const auto& [x, y] : corners) {
            const Vector3 s = slab.slabToScreen(Vector3(x, y, 0));
            slab.defineUnitCell(QPoint(int(std::lround(s.x)), int(std::lround(s.y))), alt, false);
        }
    }

    std::vector<SavingWindow> windowKinds()
    {
        return {
            {"crystal",
             [this] {
                 // Silicon, edited and never saved: Save asks for a name too.
                 // Its four layers of atoms fill each of its slices.
                 auto* crystal = new TCrystal;
                 buildTestCrystal(*crystal, 5.431, 5.431, 5.431,
                                  {{14, 0.0, 0.0, 0.0}, {14, 0.5, 0.5, 0.0}, {14, 0.5, 0.0, 0.5},
                                   {14, 0.0, 0.5, 0.5}, {14, 0.25, 0.25, 0.25}, {14, 0.75, 0.75, 0.25},
                                   {14, 0.75, 0.25, 0.75}, {14, 0.25, 0.75, 0.75}});
                 crystal->setName("Si");
                 auto* window = new TCrystalWindow(crystal, QString());
                 window->setUseOpenGL(0);
                 crystal->modified = true;
                 return window;
             }},
            // Without a defined cell the slab windows offer their XYZ saves.
            {"cross-section",
             [this] {
                 auto* crystal = keep(std::make_unique<TCrystal>());
                 buildTestCrystal(*crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.0, 0.0, 0.5}});
                 return new TCrossSectionWindow(new TCrossSection(crystal, sectionParameters(0, 0, 1)));
             }},
            {"interface",
             [this] {
                 return new TInterfaceWindow(
                     new TInterface(keep(cubicCrystal(4.0, "A")), keep(cubicCrystal(4.0, "B")), InterfaceParameters()));
             }},
            {"cross-section with a defined unit cell",
             [this] {
                 auto* crystal = keep(std::make_unique<TCrystal>());
                 buildTestCrystal(*crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.0, 0.0, 0.5}});
                 auto* section = new TCrossSection(crystal, sectionParameters(0, 0, 1));
                 section->fitToViewSize(880, 657);
                 defineCell(*section, {{3, -2}, {7, -2}, {3, 2}}, false);
                 EXPECT_TRUE(section->unitCellDefined);
                 return new TCrossSectionWindow(section);
             }},
            {"interface with a defined unit cell",
             [this] {
                 TCrystal* a = keep(cubicCrystal(4.0, "A"));
                 TCrystal* b = keep(cubicCrystal(4.0, "B"));
                 auto* interface = new TInterface(a, b, InterfaceParameters());
                 defineCell(*interface, {{2, -2}, {6, -2}, {2, 2}}, true);
                 EXPECT_TRUE(interface->unitCellDefined);
                 return new TInterfaceWindow(interface);
             }},
            {"image",
             [] {
                 std::vector<float> counts(64 * 48);
                 for (size_t i = 0; i < counts.size(); ++i)
                     counts[i] = float(1200 + 3 * (i % 64) + (i * 7919) % 40);
                 auto* image = new TImage(64, 48, counts.data(), 90.0f, kPixelFloat);
                 image->setTitle("frame");
                 image->showInWindow(nullptr, nullptr);
                 return dynamic_cast<QMainWindow*>(image->window);
             }},
            {"graph",
             [] {
                 float profile[5] = {3, 1, 4, 1, 5};
                 return new TGraphWindow(new TImage(5, 1, profile, 90.0f, kPixelFloat), nullptr);
             }},
            {"diffraction",
             [] {
                 auto* pattern = new TRecipLattice(makeCopper(), kSADPattern, true);
                 pattern->setZoneAxis(Vector4(0, 0, 1));
                 return new TDiffractionWindow(pattern, nullptr);
             }},
            {"matrix/precipitate",
             [] {
                 auto* crystal = openCrystalWindow(makeCopper());
                 crystal->setUseOpenGL(0);
                 scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
                 return openMatrixPrecipitateDiffraction(crystal->crystal, crystal);
             }},
            {"log", [] { return new TLogWindow; }},
            {"text editor",
             [this] {
                 editors.push_back(std::make_unique<TextEdit>());
                 editors.back()->textArea->insertPlainText("Lattice constant 5.431 A, measured at 295 K.");
                 return editors.back().get();
             }},
        };
    }

    std::vector<std::unique_ptr<TCrystal>> crystals;
    std::vector<std::unique_ptr<TextEdit>> editors;
};

} // namespace

TEST_F(SaveCommands, EverySaveWritesTheNameTypedOrRefusesBeforeItAsks)
{
    // Every start folder a save proposes, set to one folder: a save that
    // proposes another (the root folder) shows.
    const QString start = folder.filePath("start");
    ASSERT_TRUE(QDir().mkpath(start));
    QSettings().setValue("structurefile/opendirectory", start);
    QSettings().setValue("images/opendirectory", start);

    const std::vector<SavingWindow> kinds = windowKinds();
    SaveWalk walk(folder.filePath("runs"), [this] { closeAll(); });
    const std::vector<SaveCommand> commands = walk.findAndList(kinds);
    // Every kind offers a save, the picture of the window at least (the log
    // window's Save is a command that does nothing, offered disabled).
    for (const SavingWindow& kind : kinds) {
        if (QByteArray(kind.name) == "log")
            continue;
        EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const SaveCommand& c) { return c.kind == &kind; }))
            << kind.name;
    }
    ASSERT_GE(commands.size(), 15u);

    for (const SaveCommand& c : commands) {
        // The text editor's dialogs start in no folder of their own.
        if (!c.proposed.isEmpty()) {
            EXPECT_EQ(QFileInfo(c.proposed).absolutePath(), start) << c.kind->name << ": " << c.text.toStdString();
        }
        walk.check(c);
    }
}

// The defined unit cell of a cross-section or an interface stays until a
// file has been written: a cancelled dialog, a refused name or a declined
// replace keep it.
TEST_F(SaveCommands, SaveUnitCellKeepsTheCellUntilAFileIsWritten)
{
    for (const SavingWindow& kind : windowKinds()) {
        if (!QByteArray(kind.name).contains("defined unit cell"))
            continue;
        SCOPED_TRACE(kind.name);
        QMainWindow* window = kind.open();
        window->show();
        QCoreApplication::processEvents();
        auto* slab = dynamic_cast<TSlabWindow*>(window);
        ASSERT_NE(slab, nullptr);
        TSlabModel* model = slab->document();
        QAction* save = actionNamed(window, "Save Unit Cell...");
        ASSERT_NE(save, nullptr);
        const QString existing = folder.filePath("cell.at");
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old\n");
        file.close();
        const std::vector<std::vector<QVariant>> keeping = {
            {},                               // the dialog cancelled
            {folder.filePath("cell.ems")},    // a name no writer takes
            {existing, 1},                    // Cancel to the replace question
        };
        for (const auto& answers : keeping) {
            scriptedUi().clear();
            for (const QVariant& answer : answers)
                scriptedUi().queueAnswer(answer);
            save->trigger();
            EXPECT_TRUE(model->unitCellDefined);
            EXPECT_EQ(bytesOf(existing), "old\n");
        }
        scriptedUi().clear();
        scriptedUi().queueAnswer(existing);
        scriptedUi().queueAnswer(0);
        save->trigger();
        EXPECT_NE(bytesOf(existing), "old\n");
        EXPECT_FALSE(model->unitCellDefined);
        closeAll();
    }
}

// Every save command, over files of the user's: a write that fails part-way
// (a full disk) and a folder that takes no new file leave each old file byte
// for byte and say why once, naming the file; names that are symbolic links
// are written through, to the files they name.
TEST_F(SaveCommands, EverySaveKeepsTheOldFileWhenItFailsAndWritesThroughLinks)
{
    const std::vector<SavingWindow> kinds = windowKinds();
    SaveWalk walk(folder.filePath("runs"), [this] { closeAll(); });
    const std::vector<SaveCommand> commands = walk.find(kinds, nullptr);
    ASSERT_GE(commands.size(), 15u);
    for (const SaveCommand& c : commands)
        walk.checkFailures(c);
}

// Every save command, where a file it writes is a pipe, a socket, a link to
// a device, a folder or a dangling link: refused before any question, naming
// what is there, which stays as it was.
TEST_F(SaveCommands, EverySaveRefusesWhatIsNoRegularFileBeforeItAsks)
{
    const std::vector<SavingWindow> kinds = windowKinds();
    SaveWalk walk(folder.filePath("runs"), [this] { closeAll(); });
    const std::vector<SaveCommand> commands = walk.find(kinds, nullptr);
    ASSERT_GE(commands.size(), 15u);
    for (const SaveCommand& c : commands)
        walk.checkNonRegularTargets(c);
}

// A plain Save, which writes a document back to its own file without a
// dialog, where that file has become a pipe, a socket, a link to a device, a
// folder or a dangling link: refused without a question, naming what is
// there, which stays as it was. The plain saves are found from the windows:
// every offered save entry of a document opened from a file that writes the
// file back without a save dialog.
TEST_F(SaveCommands, APlainSaveRefusesAFileThatBecameNoRegularFile)
{
    struct Document {
        const char* name;
        QString source; // a file the document is opened from, copied
        std::function<QMainWindow*(const QString&)> open; // opened and changed
    };
    const QString structure = folder.filePath("source.at");
    {
        auto crystal = cubicCrystal(4.0, "Cu");
        QString path = structure;
        ASSERT_TRUE(writeVantrelFile(*crystal, path));
    }
    const QString text = writeFile("source.txt", "Lattice constant 3.615 A\n");
    const std::vector<Document> documents = {
        {"crystal", structure,
         [](const QString& path) -> QMainWindow* {
             openStructurePath(path);
             if (gCrystalWindowList.isEmpty())
                 return nullptr;
             TCrystalWindow* window = gCrystalWindowList.last();
             window->setUseOpenGL(0);
             window->crystal->modified = true;
             return window;
         }},
        {"image", QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/mrc_mode2.mrc"),
         [](const QString& path) -> QMainWindow* {
             if (!openImagePath(path) || gWindowList.count == 0)
                 return nullptr;
             auto* window = dynamic_cast<TImageWindow*>(gWindowList.at(gWindowList.count - 1));
             if (window && window->image)
                 window->image->isModified = true;
             return window;
         }},
        {"text editor", text,
         [this](const QString& path) -> QMainWindow* {
             editors.push_back(std::make_unique<TextEdit>(path));
             editors.back()->textArea->moveCursor(QTextCursor::End);
             editors.back()->textArea->insertPlainText("!");
             return editors.back().get();
         }},
    };
    int runs = 0;
    QStringList found;
    for (const Document& d : documents) {
        SCOPED_TRACE(d.name);
        const QString suffix = QFileInfo(d.source).suffix();
        const auto copied = [&] {
            QDir dir(folder.filePath(QString("plain%1").arg(runs++)));
            EXPECT_TRUE(dir.mkpath("."));
            const QString path = dir.filePath("doc." + suffix);
            EXPECT_TRUE(QFile::copy(d.source, path));
            return path;
        };
        // The entries that write the file back without a dialog.
        QStringList plainSaves;
        {
            QMainWindow* window = d.open(copied());
            ASSERT_NE(window, nullptr);
            window->show();
            QStringList texts;
            for (QAction* action : offeredActions(window))
                texts << plainText(action);
            closeAll();
            for (const QString& entry : texts) {
                const QString path = copied();
                const QByteArray before = bytesOf(path);
                QMainWindow* opened = d.open(path);
                ASSERT_NE(opened, nullptr);
                opened->show();
                QAction* action = actionNamed(opened, entry);
                ASSERT_NE(action, nullptr);
                scriptedUi().clear();
                action->trigger();
                const bool dialog = std::any_of(scriptedUi().calls.begin(), scriptedUi().calls.end(),
                                                [](const auto& call) { return call.kind == "save"; });
                if (!dialog && bytesOf(path) != before)
                    plainSaves << entry;
                closeAll();
            }
        }
        ASSERT_FALSE(plainSaves.isEmpty());
        for (const QString& entry : plainSaves) {
            found << QString("%1: %2").arg(d.name, entry);
            for (const NonRegularTarget& t : kNonRegularTargets) {
                SCOPED_TRACE(t.what);
                const QString path = copied();
                QMainWindow* window = d.open(path);
                ASSERT_NE(window, nullptr);
                window->show();
                QAction* action = actionNamed(window, entry);
                ASSERT_NE(action, nullptr);
                ASSERT_TRUE(QFile::remove(path));
                QDir spare(folder.filePath(QString("spare%1").arg(runs++)));
                ASSERT_TRUE(spare.mkpath("."));
                std::vector<int> sockets;
                const auto [kept, kind] = makeNonRegularTarget(t, path, spare, sockets);
                ASSERT_FALSE(kept.isEmpty());
                scriptedUi().clear();
                scriptedUi().queueAnswer(0); // Replace, were it asked
                action->trigger();
                for (int s : sockets)
                    ::close(s);
                EXPECT_EQ(questionsAsked(), QStringList());
                EXPECT_EQ(kindAt(kept), kind);
                EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                 QDir::NoDotAndDotDot),
                          QStringList{"doc." + suffix});
                const QStringList messages = scriptedUi().messages();
                ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
                EXPECT_TRUE(messages[0].contains("doc." + suffix)) << messages[0].toStdString();
                EXPECT_TRUE(messages[0].contains(QString::fromLatin1(t.word))) << messages[0].toStdString();
                closeAll();
            }
        }
    }
    std::printf("Plain saves found:\n  %s\n", qPrintable(found.join("\n  ")));
}

// Print prints what Save Window As Image saves, on every kind of window: the
// window's picture alone, pixel for pixel, never the menu bar and the status
// bar around it.
TEST_F(SaveCommands, EveryPrintPrintsThePictureTheWindowSaves)
{
    std::vector<SavingWindow> kinds = windowKinds();
    // The windows whose only save is their picture.
    const QString movie = folder.filePath("spin.mpg");
    ASSERT_FALSE(writeTestMovie(movie, 10).isEmpty());
    kinds.push_back({"movie", [&movie] {
                         auto* window = new TVideoWindow(movie);
                         // Its first frame shown.
                         QElapsedTimer clock;
                         clock.start();
                         while (window->windowPicture().isNull() && clock.elapsed() < 10000)
                             QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                         return window;
                     }});
    kinds.push_back({"octahedral test particle", [] {
                         createOctahedralTestParticle(10.0f);
                         return static_cast<QMainWindow*>(gWindowList.at(0));
                     }});
    kinds.push_back({"particle", [] {
                         auto* window = new TAdvancedCrystalWindow(cubicCrystal(4.0, "P").release(), QString());
                         window->setUseOpenGL(0);
                         return window;
                     }});
    const QStringList printed = checkPrintCommands(kinds, folder.path(), [this] { closeAll(); });
    std::printf("Print checked on:\n  %s\n", qPrintable(printed.join("\n  ")));
    // Every document window prints (the text editor its document).
    EXPECT_EQ(printed.size(), qsizetype(kinds.size()));
}

// A save over the file the window's data came from says what of that file
// it does not write. The windows are opened from such files: page 4 of a
// TIFF of nine pages, five of which Quarvex cannot read; an OME-TIFF; a
// crystal from a CIF of two data blocks. Every save command of each window
// is found from its menus and given the source's own name: each either
// writes elsewhere, refuses the name, or asks before replacing the file,
// and then names what would be lost; declined, the file stays as it was.
// The saves that propose the source themselves are among them.
TEST_F(SaveCommands, ASaveOverTheFileTheWindowCameFromSaysWhatItLoses)
{
    // The CIF reader's crystal of a block stands in as a pair of iron atoms
    // (the reader names it after the block).
    installCifDictionariesFrom(QUARVEX_CIF_DIR, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    cifFileServices().crystalFromBlock = [](CifLibrary&, int, CifBlockNotes*) {
        return new TCrystal(new StructureFileRecord("2\nblock\nFe 0.0 0.0 0.0\nFe 1.5 0.0 0.0\n", kStructureFileXyz));
    };
    const QString data = QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/");
    const QString sources = folder.filePath("sources");
    ASSERT_TRUE(QDir().mkpath(sources));
    const auto copied = [&](const QString& from, const QString& name) {
        const QString path = sources + "/" + name;
        EXPECT_TRUE(QFile::copy(from, path));
        return path;
    };
    const QString mixed = copied(data + "tiff_mixed_pages.tif", "mixed.tif");
    const QString ome = copied(data + "tiff_ome.ome.tif", "cells.ome.tif");
    const QString blocks = writeFile("sources/two.cif", "data_alpha\n_cell.length_a 3.0\ndata_beta\n_cell.length_a 4.0\n");
    // The dialogs start where the files were opened.
    QSettings().setValue("images/opendirectory", sources);
    QSettings().setValue("structurefile/opendirectory", sources);

    const auto openImage = [](const QString& path, int page) {
        return [path, page]() -> QMainWindow* {
            if (page > 0)
                scriptedUi().queueAnswer(page);
            if (!openImagePath(path) || gWindowList.count == 0)
                return nullptr;
            return dynamic_cast<QMainWindow*>(gWindowList.at(gWindowList.count - 1));
        };
    };
    struct Source {
        SavingWindow kind;
        QString path;
        QString lost; // the sentence of the question
        QStringList proposing = {}; // the commands whose dialog proposes the source
    };
    std::vector<Source> cases = {
        {{"page 4 of a TIFF of nine pages", openImage(mixed, 4)},
         mixed,
         "It holds 8 other pages (5 of them pages Quarvex cannot read), which this save does not write: replacing "
         "the file loses them."},
        {{"an OME-TIFF", openImage(ome, 0)},
         ome,
         "It holds OME-XML metadata, which this save does not write: replacing the file loses it."},
        {{"a crystal from a CIF of two data blocks",
          [blocks]() -> QMainWindow* {
              openStructurePath(blocks);
              TChooseFromMultipleCIFStructuresDialog* dialog = chooser();
              if (!dialog)
                  return nullptr;
              dialog->chooseStructure->click();
              dialog->closeWindow->click();
              flushDeletes();
              if (gCrystalWindowList.isEmpty())
                  return nullptr;
              gCrystalWindowList.last()->setUseOpenGL(0);
              return gCrystalWindowList.last();
          }},
         blocks,
         "It holds 2 data blocks (data_alpha, data_beta), and this save writes one: replacing the file loses the "
         "others."},
    };
    SaveWalk walk(folder.filePath("runs"), [this] { closeAll(); });
    for (Source& source : cases) {
        SCOPED_TRACE(source.kind.name);
        const QByteArray before = bytesOf(source.path);
        const QString name = QFileInfo(source.path).fileName();
        const std::vector<SaveCommand> commands = walk.find({source.kind}, nullptr);
        ASSERT_FALSE(commands.empty());
        int asked = 0;
        for (const SaveCommand& c : commands) {
            SCOPED_TRACE(c.text.toStdString());
            if (QFileInfo(c.proposed).absoluteFilePath() == QFileInfo(source.path).absoluteFilePath())
                source.proposing << c.text;
            walk.run(source.kind, c.text, name, false, sources);
            for (const QString& question : questionsAsked())
                if (question.startsWith(name + " already exists.")) {
                    ++asked;
                    EXPECT_EQ(question, name + " already exists.\n" + source.lost + "\nDo you want to replace it?");
                }
            EXPECT_EQ(bytesOf(source.path), before);
        }
        EXPECT_GT(asked, 0);
        std::printf("%s: the source proposed by %s\n", source.kind.name, qPrintable(source.proposing.join(", ")));
    }
    // An image window proposes its own file: the page of a TIFF too.
    EXPECT_TRUE(cases[0].proposing.contains("Save As...")) << cases[0].proposing.join(", ").toStdString();
    EXPECT_TRUE(cases[1].proposing.contains("Save As...")) << cases[1].proposing.join(", ").toStdString();
}
