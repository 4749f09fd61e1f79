// Every save writes only what the user confirmed. The file dialog asks
// nothing about an existing file; the save asks once, about the file it will
// write: the name typed, or the one its writer makes of it (its suffix added
// to a bare name, a series of files named after it). Declined, that file stays
// byte for byte as it was and nothing else is written; accepted, it is
// replaced; with no such file nothing is asked.

#include "road_test_support.h"

#include <QDialog>
#include <QImage>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <vector>

#include "../../model/crystal/test_crystal_builder.h"
#include "../crosssection/slab_test_support.h"
#include "model/image/image.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/frame/picture_saving.h"
#include "ui/frame/tool_window.h"
#include "ui/image/graph_window.h"
#include "ui/image/image_window.h"
#include "ui/texteditor/text_edit.h"
#include "movie_decoding.h"

namespace {

// What a save left behind in its document: the file the document (or its
// window) now names, and whether it still counts as unsaved. Writers that
// belong to no document report ("", true).
struct Outcome {
    QString file;
    bool unsaved = true;
};

struct SaveCase {
    const char* what;
    const char* typed;                 // the name given to the save dialog
    QStringList written;               // the files the save writes
    bool followsFile = false;          // the document names the written file afterwards
    bool clearsModified = false;       // and counts as saved
    std::function<Outcome()> save;        // runs the command; the dialog's answer is queued
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The earlier file a careless save would destroy: a few kilobytes of noise.
QByteArray oldContents(const QString& name)
{
    QByteArray bytes = "earlier " + name.toUtf8() + "\n";
    QRandomGenerator random(qHash(name));
    for (int i = 0; i < 3000; ++i)
        bytes += char(random.bounded(256));
    return bytes;
}

class SaveTargets : public RoadPaletteTest
{
protected:
    void SetUp() override
    {
        RoadPaletteTest::SetUp();
        setCurrentTool(kPointerTool);
    }
    void TearDown() override
    {
        editors.clear();
        RoadPaletteTest::TearDown();
    }

    // Silicon in a P1 cubic cell, in a window of its own, never saved.
    TCrystalWindow* openSilicon()
    {
        // Atoms in both halves of the cell: each of two slices holds some.
        TCrystal* crystal = newCubicP1Crystal(5.431, {{14, 0.0, 0.0, 0.0}, {14, 0.25, 0.25, 0.25},
                                                      {14, 0.5, 0.5, 0.5}, {14, 0.75, 0.75, 0.75}});
        crystal->setName("Si");
        auto* window = new TCrystalWindow(crystal, QString());
        window->resize(320, 260);
        window->show();
        QApplication::processEvents();
        return window;
    }
    static Outcome of(TCrystalWindow* window, bool followCrystalFile)
    {
        const QString file = followCrystalFile ? (window->crystal->hasFile ? window->crystal->fileInfo.absoluteFilePath()
                                                                           : QString())
                                               : window->windowFilePath();
        // The title follows the file Save As wrote.
        if (!followCrystalFile && !file.isEmpty()) {
            EXPECT_EQ(window->windowTitle(), QFileInfo(file).completeBaseName());
        }
        return {file, window->crystal->modified};
    }

    // A cross-section of copper oxide layers with a defined cell one repeat wide.
    std::unique_ptr<TCrossSection> sectionWithCell()
    {
        sectionCrystal = std::make_unique<TCrystal>();
        buildTestCrystal(*sectionCrystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.0, 0.0, 0.5}});
        auto section = std::make_unique<TCrossSection>(sectionCrystal.get(), sectionParameters(0, 0, 1));
        section->fitToViewSize(880, 657);
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{3, -2}, {7, -2}, {3, 2}}) {
            const Vector3 s = section->slabToScreen(Vector3(x, y, 0));
            section->defineUnitCell(QPoint(int(std::lround(s.x)), int(std::lround(s.y))), false, false);
        }
        EXPECT_TRUE(section->unitCellDefined);
        return section;
    }
    static void queueSliceCount(int n)
    {
        scriptedUi().queueDialog([n](QDialog* d) {
            d->findChild<QSpinBox*>("numSlices")->setValue(n);
            d->accept();
        });
    }

    // Every save of the program, each with the name its dialog is given and
    // the files it then writes.
    std::vector<SaveCase> everySave()
    {
        const auto saveSectionView = [&] {
            auto crystal = cubicCrystal(5.431);
            auto* window = new TCrossSectionWindow(new TCrossSection(crystal.get(), sectionParameters(0, 0, 1)));
            window->doCommandSaveViewAsXYZFile();
            delete window;
            return Outcome{};
        };
        const auto saveFrameAs = [] {
            // A 64 x 48 detector frame: a slope of counts with noise.
            std::vector<float> counts(64 * 48);
            QRandomGenerator random(7);
            for (size_t i = 0; i < counts.size(); ++i)
                counts[i] = float(1200 + 3 * (i % 64) + random.bounded(40));
            auto* image = new TImage(64, 48, counts.data(), 90.0f, kPixelFloat);
            image->setTitle("frame");
            image->showInWindow(nullptr, nullptr);
            auto* window = dynamic_cast<TImageWindow*>(image->window);
            EXPECT_NE(window, nullptr);
            if (window)
                window->doCommandSaveAs();
            return Outcome{image->hasFile ? image->filePath : QString(), !image->hasFile || image->hasUnsavedChanges()};
        };
        return {
            {"crystal Save As", "victim", {"victim.at"}, true, true,
             [&] {
                 TCrystalWindow* window = openSilicon();
                 window->doCommandSaveAs();
                 return of(window, false);
             }},
            {"crystal Save As CIF File", "victim", {"victim.cif"}, true, false,
             [&] {
                 TCrystalWindow* window = openSilicon();
                 window->doCommandSaveAsCIFFile();
                 return of(window, true);
             }},
            {"crystal Save As XYZ File", "victim", {"victim.xyz"}, true, false,
             [&] {
                 TCrystalWindow* window = openSilicon();
                 window->doCommandSaveAsXYZFile();
                 return of(window, true);
             }},
            {"crystal Save View As XYZ File", "view", {"view.xyz"}, false, false,
             [&] {
                 openSilicon()->doCommandSaveViewAsXYZFile();
                 return Outcome{};
             }},
            {"crystal slice series", "si_", {"si_0.at", "si_1.at"}, false, false,
             [&] {
                 queueSliceCount(2);
                 openSilicon()->doCommandSliceUnitCell();
                 return Outcome{};
             }},
            {"crystal movie", "spin", {"spin.mpg"}, false, false,
             [&] {
                 TCrystalWindow* window = openSilicon();
                 scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
                 window->doCommandCreateMovie();
                 // Only a whole movie is written.
                 if (window->movieRecorder && window->movieRecorder->isRecording()) {
                     EXPECT_EQ(waitForFinish(*window->movieRecorder, 120000), std::optional<bool>(true));
                 }
                 return Outcome{};
             }},
            {"window picture", "picture", {"picture.png"}, false, false,
             [&] {
                 QImage picture(97, 61, QImage::Format_RGB32);
                 for (int y = 0; y < picture.height(); ++y)
                     for (int x = 0; x < picture.width(); ++x)
                         picture.setPixel(x, y, qRgb(x * 2, y * 4, (x * y) % 256));
                 savePictureAs(picture, folder.path(), "Si");
                 return Outcome{};
             }},
            {"cross-section unit cell", "cell", {"cell.at"}, false, false,
             [&] {
                 sectionWithCell()->saveDefinedUnitCell();
                 return Outcome{};
             }},
            // The base typed is the start of every slice's name, as in the
            // crystal window.
            {"cross-section slices", "base_", {"base_0.at", "base_1.at"}, false, false,
             [&] {
                 queueSliceCount(2);
                 sectionWithCell()->sliceDefinedUnitCell();
                 return Outcome{};
             }},
            {"cross-section view XYZ", "section", {"section.xyz"}, false, false, saveSectionView},
            {"image Save As", "frame", {"frame.tif"}, true, true, saveFrameAs},
            // The name typed is the file written: asked about once, by the save.
            {"image Save As, the name typed", "frame.mrc", {"frame.mrc"}, true, true, saveFrameAs},
            {"crystal Save As, the name typed", "victim.at", {"victim.at"}, true, true,
             [&] {
                 TCrystalWindow* window = openSilicon();
                 window->doCommandSaveAs();
                 return of(window, false);
             }},
            {"cross-section unit cell, the name typed", "cell.cif", {"cell.cif"}, false, false,
             [&] {
                 sectionWithCell()->saveDefinedUnitCell();
                 return Outcome{};
             }},
            {"cross-section view XYZ, the name typed", "section.xyz", {"section.xyz"}, false, false, saveSectionView},
            {"graph data", "graph.txt", {"graph.txt"}, false, false,
             [&] {
                 float profile[5] = {3, 1, 4, 1, 5};
                 auto* line = new TImage(5, 1, profile, 90.0f, kPixelFloat);
                 line->showInWindow(nullptr, nullptr);
                 auto* window = dynamic_cast<TGraphWindow*>(line->window);
                 EXPECT_NE(window, nullptr);
                 if (window)
                     window->doCommandSave();
                 return Outcome{};
             }},
            {"text editor Save As", "notes", {"notes.odt"}, true, true,
             [&] {
                 editors.push_back(std::make_unique<TextEdit>());
                 TextEdit& editor = *editors.back();
                 editor.textArea->insertPlainText("Lattice constant 5.431 A, measured at 295 K.");
                 editor.fileSaveAs();
                 return Outcome{editor.documentFileName, editor.textArea->document()->isModified()};
             }},
            {"text editor Export PDF", "notes", {"notes.pdf"}, false, false,
             [&] {
                 editors.push_back(std::make_unique<TextEdit>());
                 editors.back()->textArea->insertPlainText("Lattice constant 5.431 A, measured at 295 K.");
                 editors.back()->filePrintPdf();
                 return Outcome{};
             }},
        };
    }

    std::unique_ptr<TCrystal> sectionCrystal;
    std::vector<std::unique_ptr<TextEdit>> editors;
};

} // namespace

TEST_F(SaveTargets, ASaveAsksOnceBeforeReplacingTheFileItWrites)
{
    const std::vector<SaveCase> cases = everySave();

    // How the replace question is answered: 1 Cancel, 0 Replace, -1 there is
    // no file to replace (and so no question).
    for (const int answer : {1, 0, -1}) {
        for (const SaveCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (answer == 1 ? ", declined" : answer == 0 ? ", replaced" : ", no file"));
            QDir dir(folder.filePath(QString("%1-%2").arg(c.what).arg(answer)));
            ASSERT_TRUE(dir.mkpath("."));
            // One of the files to be written exists already (the last of a series).
            const QString victim = dir.filePath(c.written.last());
            const QByteArray old = oldContents(c.written.last());
            if (answer >= 0) {
                QFile file(victim);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(old);
            }
            const QStringList before = dir.entryList(QDir::Files);

            scriptedUi().clear();
            const QString typed = dir.filePath(c.typed);
            scriptedUi().queueAnswer(typed);
            if (answer >= 0)
                scriptedUi().queueAnswer(answer);
            const Outcome outcome = c.save();

            QStringList questions;
            for (const auto& call : scriptedUi().calls)
                if (call.kind == "question")
                    questions << call.text;
            if (answer < 0) {
                EXPECT_TRUE(questions.isEmpty()) << questions.join(" | ").toStdString();
            } else {
                EXPECT_EQ(questions, QStringList{c.written.last() + " already exists.\nDo you want to replace it?"});
            }
            EXPECT_EQ(scriptedUi().messages(), QStringList());

            if (answer == 1) {
                EXPECT_EQ(bytesOf(victim), old);
                EXPECT_EQ(dir.entryList(QDir::Files), before);
                EXPECT_EQ(outcome.file, QString());
                EXPECT_TRUE(outcome.unsaved);
                continue;
            }
            QStringList expected = c.written;
            expected.sort();
            EXPECT_EQ(dir.entryList(QDir::Files, QDir::Name), expected);
            for (const QString& name : c.written)
                EXPECT_GT(bytesOf(dir.filePath(name)).size(), 0) << name.toStdString();
            EXPECT_NE(bytesOf(victim), old);
            if (c.followsFile) {
                EXPECT_EQ(outcome.file, dir.filePath(c.written.first()));
            }
            if (c.clearsModified) {
                EXPECT_FALSE(outcome.unsaved);
            }
        }
    }
}

// A save that cannot write its file says so before it asks or writes
// anything: a name the dialog took that the writer's suffix makes longer
// than the file system takes, a name of blanks, and a read-only file where
// a Replace would only meet a refusal (judged by its mode bits, so that
// root is refused too).
TEST_F(SaveTargets, ASaveThatCannotWriteItsFileSaysSoBeforeAsking)
{
    enum Fault { kLongName, kBlankName, kReadOnly };
    int run = 0;
    for (const Fault fault : {kLongName, kBlankName, kReadOnly}) {
        for (const SaveCase& c : everySave()) {
            const QString typedName = QString::fromUtf8(c.typed);
            const QString last = c.written.last();
            const bool suffixAdded = last.startsWith(typedName + ".");
            // The names typed keep what the dialog takes; only a suffix the
            // writer adds makes a name too long, or shows a blank one.
            if (fault != kReadOnly && !suffixAdded)
                continue;
            SCOPED_TRACE(std::string(c.what) + (fault == kLongName ? ", long" : fault == kBlankName ? ", blank" : ", read-only"));
            QDir dir(folder.filePath(QString("faults-%1").arg(run++)));
            ASSERT_TRUE(dir.mkpath("."));
            QString typed = typedName;
            QString refused = last;
            QString reason;
            if (fault == kLongName) {
                // 255 bytes typed, the most a name can have.
                typed = QString(255 - typedName.size(), QLatin1Char('n')) + typedName;
                refused = typed + last.mid(typedName.size());
                reason = QString("File name too long: the name is %1 bytes long, and the file system takes names of at "
                                 "most 255 bytes.")
                             .arg(refused.size());
            } else if (fault == kBlankName) {
                typed = "  ";
                refused = typed + last.mid(typedName.size());
                reason = "The name is blank: a file needs a name of more than blanks.";
            } else {
                QFile file(dir.filePath(last));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(oldContents(last));
                file.close();
                ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
                reason = "Permission denied: the file is read-only, and Quarvex does not replace a read-only file.";
            }
            const QStringList before = dir.entryList(QDir::Files);

            scriptedUi().clear();
            scriptedUi().queueAnswer(dir.filePath(typed));
            scriptedUi().queueAnswer(0); // Replace, were it asked
            const Outcome outcome = c.save();
            QStringList questions;
            for (const auto& call : scriptedUi().calls)
                if (call.kind == "question")
                    questions << call.text;
            EXPECT_EQ(questions, QStringList());
            EXPECT_EQ(scriptedUi().messages(), QStringList{"Unable to save the file " + dir.filePath(refused) + "\n" + reason});
            EXPECT_EQ(dir.entryList(QDir::Files), before);
            if (fault == kReadOnly) {
                EXPECT_EQ(bytesOf(dir.filePath(last)), oldContents(last));
            }
            EXPECT_EQ(outcome.file, QString());
        }
    }
}
