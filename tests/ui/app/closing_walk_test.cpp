// Every kind of window that holds the user's edits asks before it closes,
// however it is closed: by the title-bar button, by Ctrl+W (the window's own
// action with that key) and by Quit. The edits are the commands the
// window's own menus and its view's context menu offer, each applied to a
// window of its own with any dialog it opens taken as it opens: a command that changed what the window holds makes each way of
// closing ask once, naming the window, and Cancel keeps the window and the
// edit; a command that changed nothing (a view, a zoom, an export) lets the
// window close without a question, as an unedited window does.

#include "road_test_support.h"
#include "save_walk_support.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "../crosssection/slab_test_support.h"
#include "menu_capture.h"
#include "movie_decoding.h"
#include "model/image/array2d.h"
#include "model/image/image.h"
#include "model/interface/interface.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/frame/log_window.h"
#include "ui/frame/video_window.h"
#include "ui/imagefiles/hdf_file_inspector_window.h"
#include "ui/image/image_window.h"
#include "ui/interface/interface_window.h"
#include "ui/nano/spherical_symmetry_shape_dialog.h"
#include "ui/texteditor/code_editor.h"
#include "ui/texteditor/text_edit.h"

namespace {

struct WalkRoot {
    const char* what;
    std::function<void()> open;
    bool walkMenus = true;
};

// How to open each kind found: a root, and the menu command run on it.
struct WalkWay {
    const WalkRoot* root;
    QString command; // empty: the root itself
};

using WindowOpener = std::function<QWidget*(const WalkWay&, const QString&)>;
using KindsUse = std::function<void(const std::map<QString, WalkWay>&, const WindowOpener&)>;

class ClosingWalk : public RoadPaletteTest
{
protected:
    void walkWindowKinds(const KindsUse& use);

    void TearDown() override
    {
        // Whatever a failed case left open goes without questions, and the
        // windows outside the window list that a walk only hid go too, for
        // the tests after this one.
        closeQuietly(nullptr);
        deleteHiddenStrays();
        flushDeletes();
        crystals.clear();
        RoadPaletteTest::TearDown();
    }

    // The windows outside the window list that a walk only hid (the HDF5
    // inspector, the editors).
    static void deleteHiddenStrays()
    {
        QList<QPointer<QWidget>> strays;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->isVisible() && (qobject_cast<THDFFileInspectorWindow*>(w) || qobject_cast<TextEdit*>(w) ||
                                    qobject_cast<CodeEditor*>(w)))
                strays << w;
        for (const QPointer<QWidget>& w : strays)
            delete w.data();
    }

    TCrystal* keep(std::unique_ptr<TCrystal> crystal)
    {
        crystals.push_back(std::move(crystal));
        return crystals.back().get();
    }

    // Every window the walk opened, and every document window a command
    // opened, but `spared`, closed without a question.
    void closeQuietly(QWidget* spared)
    {
        gQuitStage = QuitStage::Closing;
        std::vector<QPointer<QWidget>> doomed;
        for (const QPointer<QWidget>& w : opened)
            if (w && w != spared)
                doomed.push_back(w);
        for (int i = 0; i < gWindowList.count; ++i)
            if (QWidget* w = gWindowList.at(i); w && w != spared)
                doomed.emplace_back(w);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != spared && w != palette.get() && w->isVisible() && !w->isAncestorOf(spared))
                w->hide();
        for (const QPointer<QWidget>& w : doomed)
            delete w.data();
        gQuitStage = QuitStage::None;
        gQuitting = false;
        flushDeletes();
    }

    // Runs `check` (a picture check of the save walk) on each kind found
    // whose window offers `entry`, each in a folder of its own, since the
    // pictures are named by their run; prints what was checked and what was
    // passed over, and returns the kinds checked.
    using PictureCheck = QStringList (*)(const std::vector<savewalk::SavingWindow>&, const QString&,
                                         const std::function<void()>&);
    QStringList checkEachKindOffering(const std::map<QString, WalkWay>& kinds, const WindowOpener& openBy,
                                      const QString& entry, const char* runName, PictureCheck check)
    {
        QStringList checked, without;
        for (const auto& [kind, way] : kinds) {
            SCOPED_TRACE(kind.toStdString());
            const QByteArray name = kind.toUtf8();
            auto* window = qobject_cast<QMainWindow*>(openBy(way, kind));
            if (!window || !savewalk::offeredAction(window, entry)) {
                without << kind;
                closeQuietly(nullptr);
                continue;
            }
            const savewalk::SavingWindow found{name.constData(), [window] { return window; }};
            const QString own = folder.filePath(QStringLiteral("%1%2").arg(QLatin1String(runName)).arg(checked.size()));
            EXPECT_TRUE(QDir().mkpath(own));
            checked << check({found}, own, [this] { closeQuietly(nullptr); });
        }
        std::printf("%s checked on:\n  %s\nWithout %s:\n  %s\n", runName, qPrintable(checked.join("\n  ")),
                    qPrintable(entry), qPrintable(without.join("\n  ")));
        return checked;
    }

    std::vector<std::unique_ptr<TCrystal>> crystals;
    std::vector<QPointer<QWidget>> opened;
};

QStringList questions()
{
    QStringList texts;
    for (const auto& call : scriptedUi().calls)
        if (call.kind == "question")
            texts << call.text;
    return texts;
}

// The window's enabled action on Ctrl+W, its menus told they are about to show.
QAction* closeAction(QWidget* window)
{
    for (QMenu* menu : window->findChildren<QMenu*>())
        emit menu->aboutToShow();
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isEnabled() && action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
            return action;
    return nullptr;
}

// A right-click at the point, to the widget there (a text editor's page).
void sendContextMenu(QWidget* window, const QPoint& at)
{
    QWidget* target = window->childAt(at) ? window->childAt(at) : window;
    const QPoint local = target->mapFrom(window, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
    // A text page pops its menu up without waiting for it: the event loop
    // runs until it is gone.
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activePopupWidget() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// An entry as the user reads it: no mnemonic, no shortcut after a tab.
QString entryText(QString text)
{
    return text.remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
}

// A command that ends the window or the program, or starts the printer's
// own dialog: no edit to apply.
bool endsOrPrints(const QString& text)
{
    for (const char* word : {"Close", "Quit", "Exit", "Print", "Page Setup", "Hide All", "Show All"})
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

// Where the window's context menu opens: the middle of its view.
QWidget* menuHost(QWidget* window)
{
    auto* main = qobject_cast<QMainWindow*>(window);
    return main && main->centralWidget() ? main->centralWidget() : window;
}

// The commands the window's menus offer, by their path of menu texts: every
// enabled entry of every menu but File and Windows (which open, save, close
// and list windows), the menus told they are about to show, and every
// enabled entry of the context menu over the middle of its view.
QStringList commandsOf(QWidget* window)
{
    QStringList paths;
    auto* main = qobject_cast<QMainWindow*>(window);
    if (main && main->menuWidget()) {
        std::function<void(QMenu*, const QString&)> collect = [&](QMenu* menu, const QString& path) {
            emit menu->aboutToShow();
            for (QAction* action : menu->actions()) {
                const QString text = action->text().remove(QLatin1Char('&'));
                if (action->isSeparator() || !action->isVisible() || !action->isEnabled() || endsOrPrints(text))
                    continue;
                if (action->menu())
                    collect(action->menu(), path + text + " > ");
                else
                    paths << path + text;
            }
        };
        for (QAction* top : main->menuBar()->actions()) {
            const QString title = top->text().remove(QLatin1Char('&'));
            if (top->menu() && title != "File" && !title.startsWith("Window") && title != "Help")
                collect(top->menu(), title + " > ");
        }
    }
    QWidget* host = menuHost(window);
    const QPoint middle(host->width() / 2, host->height() / 2);
    const std::vector<QStringList> menus = collectMenus([&] { sendContextMenu(host, middle); }, QString(), true);
    // Checked entries end in "*", disabled ones in "~".
    if (!menus.empty())
        for (const QString& entry : menus.front())
            if (entry != "-" && !entry.endsWith(QLatin1Char('~')) && !endsOrPrints(entry))
                paths << QStringLiteral("context menu > ") + entryText(QString(entry).remove(QLatin1Char('*')));
    return paths;
}

// The command at the path chosen, as the user chooses it.
bool runCommand(QWidget* window, const QString& path)
{
    if (path.startsWith(QLatin1String("context menu > "))) {
        const QString entry = path.section(QStringLiteral(" > "), 1);
        QWidget* host = menuHost(window);
        const QPoint middle(host->width() / 2, host->height() / 2);
        const auto rightClick = [&] { sendContextMenu(host, middle); };
        // The entry by its own text, mnemonic included.
        for (const QStringList& menu : collectMenus(rightClick))
            for (const QString& text : menu)
                if (entryText(text) == entry) {
                    // A menu that pops up without waiting may close before
                    // the entry is chosen: opened again then.
                    for (int attempt = 0; attempt < 3; ++attempt)
                        if (!collectMenus(rightClick, text).empty())
                            return true;
                    return false;
                }
        return false;
    }
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main)
        return false;
    QStringList parts = path.split(QStringLiteral(" > "));
    QList<QAction*> actions = main->menuBar()->actions();
    for (int i = 0; i < parts.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* action : actions)
            if (action->text().remove(QLatin1Char('&')) == parts[i])
                found = action;
        if (!found || !found->isEnabled())
            return false;
        if (i + 1 == parts.size()) {
            found->trigger();
            return true;
        }
        if (!found->menu())
            return false;
        emit found->menu()->aboutToShow();
        actions = found->menu()->actions();
    }
    return false;
}

// What the user would lose: the document's atoms, cell and symmetry, or
// the text; a view of it (turned, zoomed, dimmed) is the same document.
QByteArray crystalContent(const TCrystal& crystal)
{
    QByteArray bytes;
    const auto add = [&bytes](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    for (double v : {crystal.a, crystal.b, crystal.c, crystal.alpha, crystal.beta, crystal.gamma})
        add(v);
    add(crystal.spaceGroupNumber);
    add(crystal.basisAtomCount);
    for (int i = 0; i < crystal.basisAtomCount; ++i) {
        const AtomSite& atom = crystal.basisAtoms[i];
        add(atom.atomicNumber);
        for (double v : {double(atom.x), double(atom.y), double(atom.z), double(atom.occupancy)})
            add(v);
    }
    for (int i = 0; i < crystal.displayCount; ++i) {
        const AtomSite& atom = crystal.displayAtoms[i].atom;
        if (atom.state == kAtomRemoved)
            continue;
        add(atom.atomicNumber);
        for (double v : {double(atom.x), double(atom.y), double(atom.z)})
            add(v);
    }
    return bytes;
}

// The pixels an image window would save.
QByteArray imageContent(QWidget* w)
{
    auto* window = dynamic_cast<TImageWindow*>(w);
    const TArray2D* store = window && window->image ? window->image->store : nullptr;
    if (!store || !store->data)
        return QByteArray();
    QByteArray bytes = QByteArray::number(store->width) + "x" + QByteArray::number(store->height) + ":";
    bytes.append(reinterpret_cast<const char*>(store->data),
                 qsizetype(store->width) * store->height * (store->isComplex ? 2 : 1) * qsizetype(sizeof(float)));
    return bytes;
}

// A window kind as the program opens it, what it holds, and the name the
// question must give.
struct Kind {
    const char* what;
    std::function<QWidget*()> open;
    std::function<QByteArray(QWidget*)> content;
    QString name;
    // False for an image: its menus' transforms open new windows, no edit
    // in place.
    bool menusEdit = true;
};

TSlabWindow* slab(QWidget* w)
{
    return dynamic_cast<TSlabWindow*>(w);
}

QByteArray slabContent(QWidget* w)
{
    return QByteArray::number(slab(w)->document()->editFingerprint());
}

// Takes the dialog as it opened, by its OK button (which checks the fields
// as a click does).
void acceptAsOpened(QDialog* dialog)
{
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
            ok->click();
            return;
        }
    dialog->accept();
}

} // namespace

TEST_F(ClosingWalk, EveryEditedWindowAsksOnceWhicheverWayItClosesAndCancelKeepsTheEdit)
{
    // Menus and dialogs that would wait for a user who is not there close.
    QTimer unblock;
    unblock.setInterval(50);
    QObject::connect(&unblock, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    unblock.start();

    const auto openSection = [this]() -> QWidget* {
        TCrystal* crystal = keep(std::make_unique<TCrystal>());
        buildTestCrystal(*crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.0, 0.0, 0.5}});
        auto* window = new TCrossSectionWindow(new TCrossSection(crystal, sectionParameters(0, 0, 1)));
        window->setWindowTitle("Section of Cube");
        return window;
    };
    const auto openInterface = [this]() -> QWidget* {
        auto* window = new TInterfaceWindow(
            new TInterface(keep(cubicCrystal(4.0, "A")), keep(cubicCrystal(4.0, "B")), InterfaceParameters()));
        window->setWindowTitle("Interface of A and B");
        return window;
    };
    // The editors hold a text the user opened, all of it selected, so that
    // the commands on a selection have one.
    const auto selectAll = [](auto* edit) {
        QTextCursor cursor = edit->textCursor();
        cursor.select(QTextCursor::Document);
        edit->setTextCursor(cursor);
    };
    // An image read from a file (a new one has nothing to lose on closing).
    const QString imageFile = folder.filePath(QStringLiteral("counts.mrc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/mrc_mode2.mrc"), imageFile));
    const auto openImage = [imageFile]() -> QWidget* {
        const int before = gWindowList.count;
        if (!openImagePath(imageFile) || gWindowList.count == before)
            return nullptr;
        return gWindowList.at(gWindowList.count - 1);
    };
    const std::vector<Kind> kinds = {
        {"crystal",
         [] {
             auto* crystal = new TCrystal(new StructureFileRecord(waterXyz(), kStructureFileXyz));
             crystal->setName("water");
             return (QWidget*)openCrystalWindow(crystal);
         },
         [](QWidget* w) { return crystalContent(*dynamic_cast<TCrystalWindow*>(w)->crystal); }, "water"},
        {"cross-section", openSection, slabContent, "Section of Cube"},
        {"interface", openInterface, slabContent, "Interface of A and B"},
        {"image", openImage, imageContent, "counts.mrc", false},
        {"rich-text editor",
         [selectAll] {
             auto* editor = new TextEdit;
             editor->setAttribute(Qt::WA_DeleteOnClose);
             editor->textArea->setPlainText("Lattice constant 5.431 A");
             editor->textArea->document()->setModified(false);
             selectAll(editor->textArea);
             return (QWidget*)editor;
         },
         [](QWidget* w) { return dynamic_cast<TextEdit*>(w)->textArea->document()->toHtml().toUtf8(); },
         "untitled.txt"},
        {"code editor",
         [selectAll] {
             auto* editor = new CodeEditor;
             editor->setAttribute(Qt::WA_DeleteOnClose);
             editor->setPlainText("a = 5.431");
             editor->document()->setModified(false);
             selectAll(editor);
             return (QWidget*)editor;
         },
         [](QWidget* w) { return dynamic_cast<CodeEditor*>(w)->toPlainText().toUtf8(); }, "Code Editor"},
    };

    struct Closing {
        const char* how;
        std::function<void(QWidget*)> close;
    };
    const Closing closings[] = {
        {"title-bar button", [](QWidget* w) { w->close(); }},
        {"Ctrl+W",
         [](QWidget* w) {
             QAction* action = closeAction(w);
             ASSERT_NE(action, nullptr) << "no Ctrl+W";
             action->trigger();
         }},
        {"Quit", [](QWidget*) { EXPECT_FALSE(closeAllWindowsToQuit()); }},
    };
    const auto show = [this](QWidget* window) {
        ASSERT_NE(window, nullptr);
        opened.push_back(window);
        window->show();
        QCoreApplication::processEvents();
    };

    // The edited window asks once whichever way it closes, naming itself;
    // Cancel keeps it and its edit, Discard closes it.
    const auto checkAsks = [&](QPointer<QWidget> window, const Kind& kind, const QByteArray& edited) {
        for (const Closing& c : closings) {
            SCOPED_TRACE(c.how);
            scriptedUi().clear();
            scriptedUi().queueAnswer(2); // Cancel
            c.close(window);
            flushDeletes();
            ASSERT_FALSE(window.isNull());
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(kind.content(window), edited);
            const QStringList asked = questions();
            ASSERT_EQ(asked.size(), 1) << asked.join(" | ").toStdString();
            EXPECT_TRUE(asked[0].contains("'" + kind.name + "'")) << asked[0].toStdString();
        }
        scriptedUi().clear();
        scriptedUi().queueAnswer(1);
        window->close();
        flushDeletes();
        EXPECT_EQ(questions().size(), 1);
        EXPECT_TRUE(window.isNull() || !window->isVisible());
    };

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Unedited: every way closes without a question.
        for (const Closing& c : closings) {
            SCOPED_TRACE(c.how);
            QPointer<QWidget> window = kind.open();
            show(window);
            scriptedUi().clear();
            if (QByteArray(c.how) == "Quit")
                EXPECT_TRUE(closeAllWindowsToQuit());
            else
                c.close(window);
            gQuitting = false;
            flushDeletes();
            EXPECT_EQ(questions(), QStringList());
            EXPECT_TRUE(window.isNull() || !window->isVisible());
        }

        // Each command on a window of its own; a command another one
        // enables (Cut once atoms or text are selected) after that one, on
        // its window.
        std::vector<QStringList> sequences;
        std::set<QString> walked;
        {
            QPointer<QWidget> probe = kind.open();
            show(probe);
            for (const QString& command : commandsOf(probe))
                if (walked.insert(command).second)
                    sequences.push_back({command});
            closeQuietly(nullptr);
        }
        ASSERT_FALSE(sequences.empty());
        int edits = 0;
        for (size_t i = 0; i < sequences.size(); ++i) {
            const QStringList sequence = sequences[i];
            const QString path = sequence.join(QStringLiteral(", then "));
            SCOPED_TRACE(path.toStdString());
            QPointer<QWidget> window = kind.open();
            show(window);
            const QByteArray before = kind.content(window);
            bool ran = true;
            for (const QString& command : sequence) {
                // What Paste puts in, whatever Cut or Copy took before.
                QApplication::clipboard()->setText(QStringLiteral("Cu 0.25 0.25 0.25"));
                scriptedUi().clear();
                for (int k = 0; k < 4; ++k)
                    scriptedUi().queueDialog(acceptAsOpened);
                ran = ran && window && runCommand(window, command);
                QCoreApplication::processEvents();
                flushDeletes();
                // What the command opened beside the window goes; the window stays.
                closeQuietly(window);
            }
            if (!ran) {
                closeQuietly(nullptr);
                continue;
            }
            if (!window) {
                ADD_FAILURE() << "the command closed the window";
                continue;
            }
            for (const QString& later : commandsOf(window))
                if (walked.insert(later).second)
                    sequences.push_back(QStringList(sequence) << later);
            const QByteArray after = kind.content(window);
            std::printf("  %s: %s\n", qPrintable(path), after == before ? "no edit" : "edit");
            if (after == before) {
                // No edit: the window closes without a question.
                scriptedUi().clear();
                scriptedUi().queueAnswer(2);
                window->close();
                flushDeletes();
                EXPECT_EQ(questions(), QStringList()) << "unchanged, yet asks";
            } else {
                ++edits;
                checkAsks(window, kind, after);
            }
            closeQuietly(nullptr);
        }
        std::printf("%s: %d commands, %d edits\n", kind.what, int(sequences.size()), edits);
        if (kind.menusEdit) {
            EXPECT_GT(edits, 0);
        }
    }
}

// Edits made with the mouse, which no menu offers: the grains of an
// interface turned and moved by a drag.
TEST_F(ClosingWalk, AnInterfaceWithAGrainDraggedAsksBeforeItCloses)
{
    const auto turnGrain = [](TInterface* interface) {
        interface->selectedGrain = interface->crystalB;
        interface->previousRotationVector = Vector4(10, 0, 0, 0);
        interface->rotationVector = Vector4(10 * std::cos(M_PI / 12), -10 * std::sin(M_PI / 12), 0, 0);
        interface->rotateGrainByDrag();
    };
    const auto moveGrain = [](TInterface* interface) {
        interface->selectedGrain = interface->crystalA;
        interface->translateGrainByDrag(40.0f, 0.0f);
    };
    for (const auto& drag : {std::function<void(TInterface*)>(turnGrain), std::function<void(TInterface*)>(moveGrain)}) {
        QPointer<TInterfaceWindow> window = new TInterfaceWindow(
            new TInterface(keep(cubicCrystal(4.0, "A")), keep(cubicCrystal(4.0, "B")), InterfaceParameters()));
        window->setWindowTitle("Interface of A and B");
        opened.push_back(window.data());
        window->show();
        QCoreApplication::processEvents();
        drag(dynamic_cast<TInterface*>(window->document()));
        ASSERT_TRUE(window->hasUnsavedEdits());
        scriptedUi().clear();
        scriptedUi().queueAnswer(2);
        window->close();
        flushDeletes();
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->hasUnsavedEdits());
        const QStringList asked = questions();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains("'Interface of A and B'")) << asked[0].toStdString();
        closeQuietly(nullptr);
    }
}

namespace {

// A window as the walk tells kinds apart: its class, and for the plain
// document window (which shows one shape or zone) its title too.
QString kindOf(QWidget* window)
{
    QString kind = QString::fromLatin1(window->metaObject()->className());
    if (kind == QLatin1String("TWindow"))
        kind += " \"" + window->windowTitle() + "\"";
    return kind;
}

// The windows on screen: every visible top-level widget but dialogs and
// pop-ups.
std::vector<QPointer<QWidget>> shownWindows()
{
    std::vector<QPointer<QWidget>> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog*>(w) && (w->windowType() == Qt::Window))
            shown.emplace_back(w);
    return shown;
}

// The window's File menu, told it is about to show; null when it has none.
QMenu* fileMenu(QWidget* window)
{
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main || !main->menuWidget())
        return nullptr;
    for (QAction* top : main->menuBar()->actions())
        if (top->menu() && top->text().remove(QLatin1Char('&')) == QLatin1String("File")) {
            emit top->menu()->aboutToShow();
            return top->menu();
        }
    return nullptr;
}

// File > Close as the user chooses it; false when the File menu offers none.
bool chooseFileClose(QMenu* file)
{
    for (QAction* action : file->actions())
        if (entryText(action->text()) == QLatin1String("Close") && action->isEnabled()) {
            action->trigger();
            return true;
        }
    return false;
}

// Ctrl+W pressed in the window, as the keyboard sends it to the active window.
void pressCtrlW(QWidget* window)
{
    savewalk::pressInWindow(window, Qt::Key_W, Qt::ControlModifier);
}

} // namespace

// Every kind of window closes by File > Close (where it has a File menu) and
// by Ctrl+W. The kinds are
// found from the program: the windows it opens for files and from the
// dialogs of its commands, and every window that any command of their menus
// (and of their views' context menus) opens in turn. Each way of closing is
// tried on a window of the kind just opened.
// Finds every kind of window the program opens, from its files and the
// dialogs of its commands and every window that any command of their menus
// (and of their views' context menus) opens in turn, and hands `use` the
// kinds with a way to open a fresh window of each.
void ClosingWalk::walkWindowKinds(const KindsUse& use)
{
    QTimer unblock;
    unblock.setInterval(50);
    QObject::connect(&unblock, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    unblock.start();

    const QString imageFile = folder.filePath(QStringLiteral("counts.mrc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/mrc_mode2.mrc"), imageFile));
    const QString hdfFile = folder.filePath(QStringLiteral("inspect.h5"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/hdf_inspector.h5"), hdfFile));
    const QString movieFile = folder.filePath(QStringLiteral("spin.mpg"));
    ASSERT_FALSE(writeTestMovie(movieFile, 10).isEmpty());
    const QString waterFile = writeFile("water.xyz", waterXyz());

    // The windows the action left on screen.
    const auto newWindows = [](const std::function<void()>& open) {
        const std::vector<QPointer<QWidget>> before = shownWindows();
        open();
        QCoreApplication::processEvents();
        std::vector<QPointer<QWidget>> made;
        for (const QPointer<QWidget>& w : shownWindows())
            if (std::find(before.begin(), before.end(), w) == before.end())
                made.push_back(w);
        return made;
    };
    const auto firstOf = [](const std::vector<QPointer<QWidget>>& windows, const QString& kind) -> QWidget* {
        for (const QPointer<QWidget>& w : windows)
            if (w && (kind.isEmpty() || kindOf(w) == kind))
                return w;
        return nullptr;
    };
    // A window of the shape dialog, by its button.
    const auto fromShapeDialog = [](const char* button, QVariant answer) {
        return [button, answer] {
            TSphericalSymmetryShapeDialog* dialog = runSymmetryShapesCommand();
            ASSERT_NE(dialog, nullptr);
            if (QByteArray(button) == "createSeparateWindow") {
                dialog->shape->setCurrentIndex(0);
                dialog->findChild<QPushButton*>("create")->click();
                dialog->createSeparateWindowButton->click();
            } else {
                scriptedUi().queueAnswer(answer);
                scriptedUi().queueAnswer(0); // Replace an earlier test particle
                dialog->findChild<QPushButton*>(button)->click();
            }
            dialog->close();
        };
    };
    const std::vector<WalkRoot> roots = {
        {"a structure file", [&] { openStructurePath(waterFile); }},
        {"an image file", [&] { openImagePath(imageFile); }},
        {"an HDF5 file", [&] { openImagePath(hdfFile); }, false},
        {"a movie", [&] { (new TVideoWindow(movieFile))->show(); }, false},
        {"the log window", [] { showLogWindow(); }, false},
        // The editors as Text Editor and Code Editor open them.
        {"the text editor",
         [] {
             auto* editor = new TextEdit;
             editor->setAttribute(Qt::WA_DeleteOnClose);
             editor->show();
         },
         false},
        {"the code editor",
         [] {
             auto* editor = new CodeEditor;
             editor->setAttribute(Qt::WA_DeleteOnClose);
             editor->show();
         },
         false},
        {"a cross-section",
         [this] {
             TCrystal* crystal = keep(std::make_unique<TCrystal>());
             buildTestCrystal(*crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.0, 0.0, 0.5}});
             (new TCrossSectionWindow(new TCrossSection(crystal, sectionParameters(0, 0, 1))))->show();
         }},
        {"an interface",
         [this] {
             (new TInterfaceWindow(new TInterface(keep(cubicCrystal(4.0, "A")), keep(cubicCrystal(4.0, "B")),
                                                  InterfaceParameters())))
                 ->show();
         }},
        {"the shape dialog's separate window", fromShapeDialog("createSeparateWindow", QVariant()), false},
        {"the shape dialog's octahedral test particle", fromShapeDialog("createOctahedralparticle", "10"), false},
    };

    std::map<QString, WalkWay> kinds;
    // A window of the kind, opened the way found.
    const auto openBy = [&](const WalkWay& way, const QString& kind) -> QWidget* {
        scriptedUi().clear();
        const std::vector<QPointer<QWidget>> roots = newWindows(way.root->open);
        if (way.command.isEmpty())
            return firstOf(roots, kind);
        QWidget* root = firstOf(roots, QString());
        if (!root)
            return nullptr;
        scriptedUi().clear();
        for (int k = 0; k < 4; ++k)
            scriptedUi().queueDialog(acceptAsOpened);
        return firstOf(newWindows([&] { runCommand(root, way.command); }), kind);
    };
    for (const WalkRoot& root : roots) {
        SCOPED_TRACE(root.what);
        scriptedUi().clear();
        QWidget* window = firstOf(newWindows(root.open), QString());
        ASSERT_NE(window, nullptr) << "nothing opened";
        kinds.emplace(kindOf(window), WalkWay{&root, QString()});
        const QStringList commands = root.walkMenus ? commandsOf(window) : QStringList();
        closeQuietly(nullptr);
        for (const QString& command : commands) {
            QWidget* probe = firstOf(newWindows(root.open), QString());
            if (!probe)
                continue;
            scriptedUi().clear();
            for (int k = 0; k < 4; ++k)
                scriptedUi().queueDialog(acceptAsOpened);
            for (const QPointer<QWidget>& w : newWindows([&] { runCommand(probe, command); }))
                if (w)
                    kinds.emplace(kindOf(w), WalkWay{&root, command});
            closeQuietly(nullptr);
        }
    }

    use(kinds, openBy);
}

TEST_F(ClosingWalk, EveryWindowKindClosesByFileCloseAndCtrlW)
{
    walkWindowKinds([&](const std::map<QString, WalkWay>& kinds, const WindowOpener& openBy) {
        QStringList report;
        for (const auto& [kind, way] : kinds) {
            SCOPED_TRACE(kind.toStdString());
            QStringList outcome;
            for (const char* how : {"File > Close", "Ctrl+W"}) {
                QPointer<QWidget> window = openBy(way, kind);
                if (!window) {
                    ADD_FAILURE() << "not opened again";
                    closeQuietly(nullptr);
                    continue;
                }
                // A new document never saved may ask: Discard.
                scriptedUi().clear();
                scriptedUi().queueAnswer(1);
                bool offered = true;
                if (QByteArray(how) == "Ctrl+W") {
                    pressCtrlW(window);
                } else if (QMenu* file = fileMenu(window)) {
                    offered = chooseFileClose(file);
                } else {
                    // A window without menus (the code editor) has no File > Close.
                    outcome << QString("%1 none, no menus").arg(how);
                    closeQuietly(nullptr);
                    continue;
                }
                QCoreApplication::processEvents();
                flushDeletes();
                const bool closed = window.isNull() || !window->isVisible();
                outcome << QString("%1 %2").arg(how, !offered ? "not offered" : closed ? "closes" : "does nothing");
                EXPECT_TRUE(offered && closed) << how << (offered ? " does nothing" : " is not offered");
                closeQuietly(nullptr);
            }
            report << QString("%1 (%2%3): %4")
                          .arg(kind, way.root->what, way.command.isEmpty() ? QString() : ", " + way.command,
                               outcome.join(", "));
        }
        std::printf("Window kinds:\n  %s\n", qPrintable(report.join("\n  ")));
        // The windows outside the window list that the walk only hid go too,
        // for the tests after this one.
        deleteHiddenStrays();
        // The kinds the program has at least, whatever else the walk finds.
        for (const char* expected : {"TCrystalWindow", "TImageWindow", "THDFFileInspectorWindow", "TVideoWindow",
                                     "TLogWindow", "TextEdit", "CodeEditor", "TCrossSectionWindow", "TInterfaceWindow",
                                     "TDiffractionWindow", "TWindow \"Octahedral\"", "TWindow \"Icosahedral\""})
            EXPECT_EQ(kinds.count(expected), 1u) << expected;    });
}

// Print prints what Save Window As Image saves on every kind of window the
// walk finds that offers it: the picture alone, never the menu bar and the
// status bar around it.
TEST_F(ClosingWalk, EveryWindowKindFoundPrintsThePictureItSaves)
{
    walkWindowKinds([&](const std::map<QString, WalkWay>& kinds, const WindowOpener& openBy) {
        const QStringList printed =
            checkEachKindOffering(kinds, openBy, QStringLiteral("Print..."), "print", &savewalk::checkPrintCommands);
        // Every document window prints; the log window, the HDF5 inspector
        // and the code editor have nothing to print.
        for (const char* expected : {"TCrystalWindow", "TImageWindow", "TVideoWindow", "TextEdit",
                                     "TCrossSectionWindow", "TInterfaceWindow", "TDiffractionWindow"})
            EXPECT_TRUE(printed.contains(QString::fromLatin1(expected)) ||
                        printed.contains(QString::fromLatin1(expected) + " (its document)"))
                << expected;
    });
}

// Copy (Edit > Copy, Ctrl+C) on every kind of window the walk finds that
// saves a picture puts that picture on the clipboard.
TEST_F(ClosingWalk, EveryWindowKindFoundCopiesThePictureItSaves)
{
    walkWindowKinds([&](const std::map<QString, WalkWay>& kinds, const WindowOpener& openBy) {
        const QStringList copied = checkEachKindOffering(kinds, openBy, QStringLiteral("Save Window As Image..."),
                                                         "copy", &savewalk::checkCopyCommands);
        for (const char* expected : {"TCrystalWindow", "TImageWindow", "TVideoWindow", "TLogWindow",
                                     "TCrossSectionWindow", "TInterfaceWindow", "TDiffractionWindow",
                                     "TWindow \"Octahedral\"", "TWindow \"Icosahedral\""})
            EXPECT_TRUE(copied.contains(QString::fromLatin1(expected))) << expected;
    });
}

// Every dialog the commands of every window kind found open, modal or left
// on screen beside the window, closes by Escape and by Ctrl+W, as the user
// presses them in it.
TEST_F(ClosingWalk, EveryDialogFoundClosesByEscapeAndCtrlW)
{
    walkWindowKinds([&](const std::map<QString, WalkWay>& kinds, const WindowOpener& openBy) {
        std::map<QString, QString> tried; // each dialog, by class and title, once: where it was found
        QStringList failures;
        const auto tryKeys = [&](QDialog* dialog, const QString& where) {
            const QString name =
                QString::fromLatin1(dialog->metaObject()->className()) + " \"" + dialog->windowTitle() + "\"";
            if (!tried.emplace(name, where).second)
                return;
            QPointer<QDialog> alive = dialog;
            const struct {
                const char* how;
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
            } presses[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
            for (const auto& press : presses) {
                if (!alive)
                    return; // closed for good by the key before
                dialog->show();
                dialog->activateWindow();
                QApplication::setActiveWindow(dialog);
                QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog
                                      ? QApplication::focusWidget()
                                      : dialog;
                QTest::keyClick(target, press.key, press.modifiers);
                if (alive && dialog->isVisible()) {
                    failures << QString("%1 (%2) ignores %3").arg(name, where, press.how);
                    dialog->hide();
                }
            }
        };
        for (const auto& [kind, way] : kinds) {
            SCOPED_TRACE(kind.toStdString());
            QStringList commands;
            if (QWidget* window = openBy(way, kind))
                commands = commandsOf(window);
            closeQuietly(nullptr);
            for (const QString& command : commands) {
                QPointer<QWidget> window = openBy(way, kind);
                if (!window) {
                    closeQuietly(nullptr);
                    continue;
                }
                const QString where = kind + ": " + command;
                scriptedUi().clear();
                for (int k = 0; k < 4; ++k)
                    scriptedUi().queueDialog([&tryKeys, where](QDialog* dialog) {
                        tryKeys(dialog, where);
                        dialog->setResult(QDialog::Rejected);
                    });
                runCommand(window, command);
                QCoreApplication::processEvents();
                // Dialogs that stay on screen beside the window.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                        tryKeys(dialog, where);
                closeQuietly(nullptr);
            }
        }
        // The application's own command, which the windows hand on to it.
        {
            QPointer<TSphericalSymmetryShapeDialog> shapes = runSymmetryShapesCommand();
            ASSERT_FALSE(shapes.isNull());
            tryKeys(shapes, "Commands > Create Symmetry Shapes");
            delete shapes.data();
        }
        QStringList found;
        for (const auto& [name, where] : tried)
            found << name + " (" + where + ")";
        std::printf("Dialogs tried:\n  %s\n", qPrintable(found.join("\n  ")));
        EXPECT_EQ(failures.join("\n").toStdString(), "");
        EXPECT_GT(tried.size(), 5u);
        EXPECT_TRUE(std::any_of(tried.begin(), tried.end(), [](const auto& entry) {
            return entry.first.startsWith("TSphericalSymmetryShapeDialog");
        }));
    });
}

// A close question names the window as it is called when it asks: after
// Save As under another name that is the file's name, for every kind of
// window whose Save As renames it.
TEST_F(ClosingWalk, AQuestionNamesTheWindowAsItIsNowCalled)
{
    const QString imageFile = folder.filePath(QStringLiteral("counts.mrc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/mrc_mode2.mrc"), imageFile));
    const struct {
        const char* what;
        std::function<QWidget*()> open;
        const char* savedAs;
        std::function<void(QWidget*)> saveAs, edit;
        QString name; // the name the question gives
    } cases[] = {
        {"a nanotube saved under another name",
         [] {
             auto* crystal = new TCrystal(new StructureFileRecord(waterXyz(), kStructureFileXyz));
             crystal->setName("C-C Nanotube20_10");
             return (QWidget*)openCrystalWindow(crystal);
         },
         "lnk.at", [](QWidget* w) { dynamic_cast<TCrystalWindow*>(w)->doCommandSaveAs(); },
         [](QWidget* w) { dynamic_cast<TCrystalWindow*>(w)->crystal->modified = true; }, "lnk"},
        {"an image saved under another name",
         [imageFile]() -> QWidget* {
             const int before = gWindowList.count;
             if (!openImagePath(imageFile) || gWindowList.count == before)
                 return nullptr;
             return gWindowList.at(gWindowList.count - 1);
         },
         "renamed.mrc", [](QWidget* w) { dynamic_cast<TImageWindow*>(w)->doCommandSaveAs(); },
         [](QWidget* w) { dynamic_cast<TImageWindow*>(w)->image->isModified = true; }, "renamed"},
        {"a text saved under another name",
         [] {
             auto* editor = new TextEdit;
             editor->setAttribute(Qt::WA_DeleteOnClose);
             editor->textArea->setPlainText("Lattice constant 5.431 A");
             return (QWidget*)editor;
         },
         "notes.html", [](QWidget* w) { dynamic_cast<TextEdit*>(w)->fileSaveAs(); },
         [](QWidget* w) { dynamic_cast<TextEdit*>(w)->textArea->insertPlainText("0"); }, "notes.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> window = c.open();
        ASSERT_NE(window, nullptr);
        opened.push_back(window);
        window->show();
        QCoreApplication::processEvents();
        scriptedUi().clear();
        scriptedUi().queueAnswer(folder.filePath(c.savedAs));
        c.saveAs(window);
        ASSERT_EQ(scriptedUi().messages(), QStringList());
        ASSERT_TRUE(window->windowTitle().contains(c.name)) << window->windowTitle().toStdString();
        c.edit(window);
        scriptedUi().clear();
        scriptedUi().queueAnswer(2); // Cancel
        window->close();
        const QStringList asked = questions();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains("'" + c.name + "'")) << asked[0].toStdString();
        closeQuietly(nullptr);
    }
}
