// Every kind of window that holds the user's edits asks before it closes,
// however it is closed: by the title-bar button, by Ctrl+W (the window's own
// action with that key) and by Quit. The edits are the commands the
// window's own menus and its view's context menu offer, each applied to a
// window of its own with any dialog it opens taken as it opens: a command that changed what the window holds makes each way of
// closing ask once, naming the window, and Cancel keeps the window and the
// edit; a command that changed nothing (a view, a zoom, an export) lets the
// window close without a question, as an unedited window does.

#include "road_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "../crosssection/slab_test_support.h"
#include "menu_capture.h"
#include "model/image/array2d.h"
#include "model/image/image.h"
#include "model/interface/interface.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/image/image_window.h"
#include "ui/interface/interface_window.h"
#include "ui/texteditor/code_editor.h"
#include "ui/texteditor/text_edit.h"

namespace {

class ClosingWalk : public RoadPaletteTest
{
protected:
    void TearDown() override
    {
        // Whatever a failed case left open goes without questions.
        closeQuietly(nullptr);
        crystals.clear();
        RoadPaletteTest::TearDown();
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
