// Every kind of window that holds the user's edits asks before it closes,
// however it is closed: by the title-bar button, by Ctrl+W (the window's own
// action with that key) and by Quit. Each way asks once, naming the window,
// and Cancel keeps the window and the edit; an unedited window closes
// without a question.

#include "road_test_support.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cmath>
#include <functional>
#include <vector>

#include "../crosssection/slab_test_support.h"
#include "model/interface/interface.h"
#include "ui/crosssection/cross_section_window.h"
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
        gQuitStage = QuitStage::Closing;
        for (const QPointer<QWidget>& w : opened)
            delete w.data();
        gQuitStage = QuitStage::None;
        crystals.clear();
        RoadPaletteTest::TearDown();
    }

    TCrystal* keep(std::unique_ptr<TCrystal> crystal)
    {
        crystals.push_back(std::move(crystal));
        return crystals.back().get();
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

// A window kind, one edit its commands make, how to tell the edit is still
// there, and the name the question must give.
struct Edit {
    const char* what;
    std::function<QWidget*()> open;
    std::function<void(QWidget*)> apply;
    std::function<bool(QWidget*)> unsaved;
    QString name;
};

TSlabWindow* slab(QWidget* w)
{
    return dynamic_cast<TSlabWindow*>(w);
}

} // namespace

TEST_F(ClosingWalk, EveryEditedWindowAsksOnceWhicheverWayItClosesAndCancelKeepsTheEdit)
{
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
    const auto slabEdited = [](QWidget* w) { return slab(w)->hasUnsavedEdits(); };
    const auto cutAll = [](QWidget* w) {
        slab(w)->doCommandSelectAll();
        slab(w)->doCommandCutAtoms();
    };
    // The grain under the other, turned by 15 degrees as a drag turns it.
    const auto turnGrain = [](QWidget* w) {
        auto* interface = dynamic_cast<TInterface*>(slab(w)->document());
        interface->selectedGrain = interface->crystalB;
        interface->previousRotationVector = Vector4(10, 0, 0, 0);
        interface->rotationVector = Vector4(10 * std::cos(M_PI / 12), -10 * std::sin(M_PI / 12), 0, 0);
        interface->rotateGrainByDrag();
    };
    const auto moveGrain = [](QWidget* w) {
        auto* interface = dynamic_cast<TInterface*>(slab(w)->document());
        interface->selectedGrain = interface->crystalA;
        interface->translateGrainByDrag(40.0f, 0.0f);
    };

    const std::vector<Edit> edits = {
        {"crystal, cell scaled",
         [] {
             auto* crystal = new TCrystal(new StructureFileRecord(waterXyz(), kStructureFileXyz));
             crystal->setName("water");
             return (QWidget*)openCrystalWindow(crystal);
         },
         [](QWidget* w) {
             scriptedUi().queueDialog([](QDialog* d) {
                 for (const auto& [field, text] : {std::pair{"scalingA", "2"}, {"scalingB", "1"}, {"scalingC", "1"}})
                     d->findChild<QLineEdit*>(field)->setText(text);
                 d->accept();
             });
             dynamic_cast<TCrystalWindow*>(w)->doCommandScaleUnitCellVolume();
         },
         [](QWidget* w) { return dynamic_cast<TCrystalWindow*>(w)->crystal->modified; }, "water"},
        {"cross-section, atoms cut", openSection, cutAll, slabEdited, "Section of Cube"},
        {"interface, atoms cut", openInterface, cutAll, slabEdited, "Interface of A and B"},
        {"interface, top grain turned", openInterface, turnGrain, slabEdited, "Interface of A and B"},
        {"interface, grain moved", openInterface, moveGrain, slabEdited, "Interface of A and B"},
        {"rich-text editor, text typed",
         [] {
             auto* editor = new TextEdit;
             editor->setAttribute(Qt::WA_DeleteOnClose);
             return (QWidget*)editor;
         },
         [](QWidget* w) { dynamic_cast<TextEdit*>(w)->textArea->insertPlainText("Lattice constant 5.431 A"); },
         [](QWidget* w) { return dynamic_cast<TextEdit*>(w)->textArea->document()->isModified(); }, "untitled.txt"},
        {"code editor, text typed",
         [] {
             auto* editor = new CodeEditor;
             editor->setAttribute(Qt::WA_DeleteOnClose);
             return (QWidget*)editor;
         },
         [](QWidget* w) { dynamic_cast<CodeEditor*>(w)->insertPlainText("a = 5.431"); },
         [](QWidget* w) { return dynamic_cast<CodeEditor*>(w)->document()->isModified(); }, "Code Editor"},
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

    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        // Unedited: every way closes without a question.
        for (const Closing& c : closings) {
            SCOPED_TRACE(c.how);
            QPointer<QWidget> window = e.open();
            opened.push_back(window);
            window->show();
            QCoreApplication::processEvents();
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

        QPointer<QWidget> window = e.open();
        opened.push_back(window);
        window->show();
        QCoreApplication::processEvents();
        e.apply(window);
        ASSERT_TRUE(e.unsaved(window));
        for (const Closing& c : closings) {
            SCOPED_TRACE(c.how);
            scriptedUi().clear();
            scriptedUi().queueAnswer(2); // Cancel
            c.close(window);
            flushDeletes();
            ASSERT_FALSE(window.isNull());
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(e.unsaved(window));
            const QStringList asked = questions();
            ASSERT_EQ(asked.size(), 1) << asked.join(" | ").toStdString();
            EXPECT_TRUE(asked[0].contains("'" + e.name + "'")) << asked[0].toStdString();
        }
        // Discard closes it, once asked.
        scriptedUi().clear();
        scriptedUi().queueAnswer(1);
        window->close();
        flushDeletes();
        EXPECT_EQ(questions().size(), 1);
        EXPECT_TRUE(window.isNull() || !window->isVisible());
    }
}
