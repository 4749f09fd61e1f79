// Every save command the menus offer writes the name typed, or refuses it
// before it asks anything. The commands are found from the windows
// themselves: every action of every kind of document window (and of the
// text editor) whose text starts with Save, Export, Dump or Slice and that
// opens a save dialog. For each: a name whose tail is no known suffix keeps
// that tail and gets the save's own suffix; a name with a suffix the save
// does not write, over an existing file, asks no question and leaves that
// file as it was; and every suffix the dialog's filter lists is written, in
// its own format.

#include "road_test_support.h"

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
#include "model/image/image.h"
#include "model/interface/interface.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/frame/tool_window.h"
#include "ui/image/graph_window.h"
#include "ui/image/image_window.h"
#include "ui/interface/interface_window.h"
#include "ui/texteditor/text_edit.h"

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The suffixes a save dialog's filter offers: "Text Files (*.at *.xyz)" gives at, xyz.
QStringList filterSuffixes(const QString& filter)
{
    QStringList suffixes;
    const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    for (auto it = pattern.globalMatch(filter); it.hasNext();)
        suffixes << it.next().captured(1).toLower();
    return suffixes;
}

// Why the bytes are not a file of the suffix's format; empty when they are.
QString formatProblem(const QString& path, const QString& suffix)
{
    const QByteArray bytes = bytesOf(path);
    if (bytes.isEmpty())
        return "empty";
    const auto readsAsStructure = [&](int format) {
        std::unique_ptr<StructureFileRecord> record(readStructureFile(path, format));
        return record && record->ok && record->atomCount > 0;
    };
    const auto isText = [&] {
        for (char c : bytes)
            if ((c < 32 && c != '\n' && c != '\r' && c != '\t') || c == 127)
                return false;
        return true;
    };
    bool ok = false;
    if (suffix == "at")
        ok = isText() && readsAsStructure(0);
    else if (suffix == "xyz")
        ok = isText() && readsAsStructure(1);
    else if (suffix == "cif")
        ok = isText() && bytes.contains("data_") && bytes.contains("_cell_length_a");
    else if (suffix == "png" || suffix == "gif")
        ok = QImageReader(path).format() == suffix.toLatin1() && !QImage(path).isNull();
    else if (suffix == "tif" || suffix == "tiff")
        ok = bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4));
    else if (suffix == "mrc" || suffix == "mrcs" || suffix == "map")
        ok = bytes.size() > 1024 && bytes.mid(208, 4) == "MAP ";
    else if (suffix == "dat" || suffix == "raw" || suffix == "wav")
        ok = bytes.size() == 64 * 48 * 4; // the test image's floats, nothing else
    else if (suffix == "txt")
        ok = isText() && bytes.contains('3') && bytes.contains('5');
    else if (suffix == "pdf")
        ok = bytes.startsWith("%PDF-");
    else if (suffix == "odt")
        ok = bytes.startsWith("PK\x03\x04") && bytes.contains("application/vnd.oasis.opendocument.text");
    else if (suffix == "htm" || suffix == "html")
        ok = isText() && bytes.contains("<html") && bytes.contains("Lattice constant");
    else
        return "no check for the suffix " + suffix;
    return ok ? QString() : "not a ." + suffix + " file: " + QString::fromLatin1(bytes.left(40).toHex(' '));
}

// A kind of window that offers save commands, built anew for every run.
struct SavingWindow {
    const char* name;
    std::function<QMainWindow*()> open;
};

// One save command found in a window's menus.
struct SaveCommand {
    const SavingWindow* kind;
    QString text;
    QString filter;
    QStringList suffixes;
};

QString plainText(const QAction* action)
{
    return action->text().remove(QLatin1Char('&'));
}

bool looksLikeSave(const QString& text)
{
    for (const char* start : {"Save", "Export", "Dump", "Slice"})
        if (text.startsWith(QLatin1String(start)))
            return true;
    return false;
}

// The window's actions as its menus offer them: every menu told it is about
// to show, so that the windows set their entries' state and texts.
QList<QAction*> offeredActions(QMainWindow* window)
{
    for (QMenu* menu : window->findChildren<QMenu*>())
        emit menu->aboutToShow();
    QList<QAction*> offered;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isEnabled() && !action->menu() && looksLikeSave(plainText(action)))
            offered << action;
    return offered;
}

QAction* actionNamed(QMainWindow* window, const QString& text)
{
    for (QAction* action : offeredActions(window))
        if (plainText(action) == text)
            return action;
    return nullptr;
}

class SaveCommands : public RoadTest
{
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        palette = std::make_unique<TToolWindow>();
        gToolWindow = palette.get();
        setCurrentTool(kPointerTool);
        QSettings().setValue("images/opendirectory", folder.path());
    }
    void TearDown() override
    {
        closeAll();
        RoadTest::TearDown();
        gToolWindow = nullptr;
        palette.reset();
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
                 auto* crystal = new TCrystal;
                 buildTestCrystal(*crystal, 5.431, 5.431, 5.431,
                                  {{14, 0.0, 0.0, 0.0}, {14, 0.25, 0.25, 0.25}, {14, 0.5, 0.5, 0.0},
                                   {14, 0.75, 0.75, 0.25}});
                 crystal->setName("Si");
                 auto* window = new TCrystalWindow(crystal, QString());
                 window->setUseOpenGL(0);
                 crystal->modified = true;
                 return window;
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
            {"text editor",
             [this] {
                 editors.push_back(std::make_unique<TextEdit>());
                 editors.back()->textArea->insertPlainText("Lattice constant 5.431 A, measured at 295 K.");
                 return editors.back().get();
             }},
        };
    }

    // Runs the command on a fresh window of its kind with the name typed;
    // the dialogs on the way (the number of slices) are accepted as they come.
    void run(const SavingWindow& kind, const QString& text, const QString& typed)
    {
        QMainWindow* window = kind.open();
        ASSERT_NE(window, nullptr);
        window->resize(640, 480);
        window->show();
        QCoreApplication::processEvents();
        QAction* action = actionNamed(window, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        scriptedUi().clear();
        for (int i = 0; i < 3; ++i)
            scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
        if (!typed.isEmpty())
            scriptedUi().queueAnswer(typed);
        action->trigger();
        closeAll();
    }

    QStringList questions() const
    {
        QStringList texts;
        for (const auto& call : scriptedUi().calls)
            if (call.kind == "question")
                texts << call.text;
        return texts;
    }

    std::unique_ptr<TToolWindow> palette;
    std::vector<std::unique_ptr<TCrystal>> crystals;
    std::vector<std::unique_ptr<TextEdit>> editors;
};

} // namespace

TEST_F(SaveCommands, EverySaveWritesTheNameTypedOrRefusesBeforeItAsks)
{
    // The walk: every offered action of every window kind, tried with the
    // dialog cancelled; those that open a save dialog are the save commands.
    const std::vector<SavingWindow> kinds = windowKinds();
    std::vector<SaveCommand> commands;
    QStringList notSaves;
    for (const SavingWindow& kind : kinds) {
        QMainWindow* window = kind.open();
        ASSERT_NE(window, nullptr) << kind.name;
        window->show();
        QCoreApplication::processEvents();
        QStringList texts;
        for (QAction* action : offeredActions(window))
            if (!texts.contains(plainText(action)))
                texts << plainText(action);
        closeAll();
        for (const QString& text : texts) {
            run(kind, text, QString());
            QString filter;
            bool asked = false;
            for (const auto& call : scriptedUi().calls)
                if (call.kind == "save" && !asked) {
                    asked = true;
                    filter = call.filter;
                }
            if (asked)
                commands.push_back({&kind, text, filter, filterSuffixes(filter)});
            else
                notSaves << QString("%1: %2").arg(kind.name, text);
        }
    }
    QStringList found;
    for (const SaveCommand& c : commands)
        found << QString("%1: %2 [%3]").arg(c.kind->name, c.text, c.suffixes.join(' '));
    std::printf("Save commands found:\n  %s\nOffered, but no save dialog:\n  %s\n",
                qPrintable(found.join("\n  ")), qPrintable(notSaves.join("\n  ")));
    // Every kind offers a save, the picture of the window at least.
    for (const SavingWindow& kind : kinds) {
        EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const SaveCommand& c) { return c.kind == &kind; }))
            << kind.name;
    }
    ASSERT_GE(commands.size(), 15u);

    int run_ = 0;
    for (const SaveCommand& c : commands) {
        SCOPED_TRACE(QString("%1: %2").arg(c.kind->name, c.text).toStdString());
        ASSERT_FALSE(c.suffixes.isEmpty()) << c.filter.toStdString();
        const auto freshFolder = [&] {
            QDir dir(folder.filePath(QString("run%1").arg(run_++)));
            EXPECT_TRUE(dir.mkpath("."));
            return dir;
        };
        const auto newFiles = [](const QDir& dir) { return dir.entryList(QDir::Files, QDir::Name); };

        // A tail that is no known suffix is part of the name.
        {
            QDir dir = freshFolder();
            run(*c.kind, c.text, dir.filePath("Na0.8CoO2"));
            EXPECT_EQ(questions(), QStringList());
            EXPECT_EQ(scriptedUi().messages(), QStringList());
            const QStringList written = newFiles(dir);
            EXPECT_FALSE(written.isEmpty());
            for (const QString& name : written) {
                EXPECT_TRUE(name.startsWith("Na0.8CoO2")) << name.toStdString();
                EXPECT_TRUE(c.suffixes.contains(QFileInfo(name).suffix().toLower())) << name.toStdString();
                EXPECT_NE(QFileInfo(name).completeBaseName(), "Na0") << name.toStdString();
            }
        }

        // A suffix the save does not write, over an existing file: no question, the file as it was.
        {
            QDir dir = freshFolder();
            QString bad;
            for (const char* s : {"cif", "png", "pdf"})
                if (!c.suffixes.contains(s)) {
                    bad = s;
                    break;
                }
            const QString victim = dir.filePath("t2." + bad);
            const QByteArray old = "an earlier file that must stay\n" + QByteArray(2000, 'x');
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
            file.close();
            run(*c.kind, c.text, victim);
            EXPECT_EQ(questions(), QStringList());
            EXPECT_EQ(bytesOf(victim), old);
        }

        // Every suffix of the filter, written in its own format.
        for (const QString& suffix : c.suffixes) {
            SCOPED_TRACE(suffix.toStdString());
            QDir dir = freshFolder();
            run(*c.kind, c.text, dir.filePath("out." + suffix));
            EXPECT_EQ(questions(), QStringList());
            EXPECT_EQ(scriptedUi().messages(), QStringList());
            const QStringList written = newFiles(dir);
            EXPECT_FALSE(written.isEmpty());
            for (const QString& name : written) {
                EXPECT_TRUE(name.startsWith("out")) << name.toStdString();
                EXPECT_EQ(QFileInfo(name).suffix().toLower(), suffix) << name.toStdString();
                EXPECT_EQ(formatProblem(dir.filePath(name), suffix), QString()) << name.toStdString();
            }
        }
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
