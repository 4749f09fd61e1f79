// Every element field of every dialog the menus of a crystal window open
// (the dialogs of the application's commands among them, those a dialog's
// own buttons open, and those that stay open beside the window), found by
// walking the menus: a line edit or a table column that shows an element
// symbol. Each field in turn gets all 118 symbols, junk and a damaged
// character, typed as a user types them. A symbol of the table must be
// taken as itself (a structure built from it holds it); anything else must
// be refused with a message that names the text, never built as the
// element of a prefix typed on the way ("O" of "Og", "N" of "Np").

#include "all_element_symbols.h"
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QAbstractSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "dialog_test_support.h"
#include "document_window_test.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "ui/app/application_command_links.h"
#include "ui/app/quarvex_application.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"

namespace {

// A text as the program shows an element: its symbol, capital first (an
// operator's "y" is no yttrium).
bool showsElement(const QString& text)
{
    const int z = readElementText(text, ElementTextForm::Symbol).z;
    return isValidAtomicNumber(z) && text == QLatin1String(elementSymbolOf(z));
}

// Where an element field lies: the command, the buttons of the dialogs on
// the way to its dialog, and the field (a line edit, or a table column).
struct ElementField {
    int action = -1;
    QString actionPath;
    QStringList buttons; // object names of the buttons that open the dialogs on the way
    QString dialogClass;
    QString edit;  // object name of the line edit; empty for a table column
    QString table; // object name of the table
    int column = -1;
    bool modeless = false;
    QString describe() const
    {
        return actionPath + (buttons.isEmpty() ? QString() : " > " + buttons.join(" > ")) + " [" + dialogClass +
               "] " + (edit.isEmpty() ? table + QStringLiteral(" column %1").arg(column) : edit);
    }
};

std::vector<QPointer<QAction>> actionsOf(TWindow* window, QStringList* paths = nullptr)
{
    std::vector<QPointer<QAction>> actions;
    std::function<void(QMenu*, const QString&)> collect = [&](QMenu* menu, const QString& path) {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
                continue;
            const QString here = path + " > " + action->text().remove('&');
            if (QMenu* sub = action->menu()) {
                collect(sub, here);
                continue;
            }
            // Commands that end windows or the program, or empty the document.
            static const QStringList skipped = {"actionClose", "actionExit", "actionQuit", "actionPrint",
                                                "actionPageSetup", "actionHide_All_Windows",
                                                "actionShow_All_Windows", "actionSelect_All", "actionDelete",
                                                "actionCut", "actionRandomize_Atoms"};
            if (skipped.contains(action->objectName()) || action->text().contains("Close") ||
                action->text().contains("Quit"))
                continue;
            actions.emplace_back(action);
            if (paths)
                *paths << here;
        }
    };
    if (window)
        for (QAction* top : window->menuBar()->actions())
            if (QMenu* menu = top->menu())
                collect(menu, menu->title().remove('&'));
    return actions;
}

bool isFreeLineEdit(QLineEdit* edit, const QWidget* dialog)
{
    return !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) && !qobject_cast<QComboBox*>(edit->parentWidget()) &&
           edit->isVisibleTo(dialog) && edit->isEnabled() && !edit->isReadOnly() && !edit->objectName().isEmpty();
}

// The element fields a dialog shows: line edits showing a symbol, and the
// table columns whose first row shows one.
std::vector<ElementField> elementFieldsOf(QDialog* dialog, const ElementField& where)
{
    std::vector<ElementField> fields;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (isFreeLineEdit(edit, dialog) && showsElement(edit->text())) {
            ElementField f = where;
            f.dialogClass = dialog->metaObject()->className();
            f.edit = edit->objectName();
            fields.push_back(f);
        }
    // A column is an element column when every row of it shows a symbol
    // (not a column of operators whose first row happens to read "y").
    auto elementColumn = [](const QTableWidget* table, int c) {
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem* item = table->item(r, c);
            if (!item || !(item->flags() & Qt::ItemIsEditable) || !showsElement(item->text()))
                return false;
        }
        return table->rowCount() > 0 && table->editTriggers() != QAbstractItemView::NoEditTriggers;
    };
    for (QTableWidget* table : dialog->findChildren<QTableWidget*>())
        for (int c = 0; c < table->columnCount(); ++c)
            if (elementColumn(table, c)) {
                ElementField f = where;
                f.dialogClass = dialog->metaObject()->className();
                f.table = table->objectName();
                f.column = c;
                fields.push_back(f);
            }
    return fields;
}

// The buttons of a dialog that may open a dialog of their own: push
// buttons outside its button box.
std::vector<QPushButton*> ownButtons(QDialog* dialog)
{
    std::vector<QPushButton*> buttons;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisibleTo(dialog) && button->isEnabled() && !button->objectName().isEmpty() &&
            !qobject_cast<QDialogButtonBox*>(button->parentWidget()))
            buttons.push_back(button);
    return buttons;
}

QAbstractButton* okButton(QDialog* dialog)
{
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
            return ok;
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                return button;
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisibleTo(dialog) && button->isEnabled() &&
            (button->text().remove('&') == "Create" || button->text().remove('&') == "OK"))
            return button;
    return nullptr;
}

class ElementFieldsWalkTest : public DocumentWindowTest
{
protected:
    static void SetUpTestSuite() { loadCovalentRadii(); }
    void TearDown() override
    {
        closeEverything();
        DocumentWindowTest::TearDown();
    }

    static void closeEverything()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->hide();
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs command `action` of a fresh crystal window; each modal dialog it
    // opens goes to `modal` (the nesting depth given), each dialog it
    // leaves open beside the window to `modeless`.
    // Returns the command's menu path.
    QString run(int action, const std::function<void(QDialog*, int)>& modal,
                const std::function<void(QDialog*)>& modeless)
    {
        TCrystalWindow* window = openCrystalWindow(wurtzite().release());
        EXPECT_NE(window, nullptr);
        QStringList paths;
        const std::vector<QPointer<QAction>> actions = actionsOf(window, &paths);
        if (!window || size_t(action) >= actions.size()) {
            ADD_FAILURE() << "command " << action << " not found";
            return QString();
        }
        std::set<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            before.insert(w);
        scriptedUi().clear();
        // Enough scripts for the dialogs a command and its dialogs' buttons open.
        auto depth = std::make_shared<int>(0);
        for (int k = 0; k < 8; ++k)
            scriptedUi().queueDialog([modal, depth](QDialog* dialog) {
                ++*depth;
                modal(dialog, *depth);
                --*depth;
            });
        gCurrentWindow = window;
        triggerAsItsMenuDoes(actions[size_t(action)]);
        QCoreApplication::sendPostedEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && !before.count(w) && dialog->isVisible())
                modeless(dialog);
        return paths[action];
    }
};

} // namespace

TEST_F(ElementFieldsWalkTest, EveryElementFieldTakesEachSymbolWholeAndRefusesTheRest)
{
    // Every command of a crystal window's menus, every dialog it opens.
    const int actionCount = int(actionsOf(openCrystalWindow(wurtzite().release())).size());
    closeEverything();
    std::vector<ElementField> fields;
    for (int a = 0; a < actionCount; ++a) {
        ElementField where;
        where.action = a;
        // Named once the command's window is open (its menus may list the
        // windows open).
        const size_t firstFound = fields.size();
        std::function<void(QDialog*, int)> probe = [&](QDialog* dialog, int depth) {
            for (const ElementField& f : elementFieldsOf(dialog, where))
                fields.push_back(f);
            if (depth > 1)
                return;
            for (QPushButton* button : ownButtons(dialog)) {
                where.buttons << button->objectName();
                button->click();
                where.buttons.removeLast();
            }
        };
        const QString path = run(a, probe, [&](QDialog* dialog) {
            ElementField f = where;
            for (ElementField found : elementFieldsOf(dialog, f)) {
                found.modeless = true;
                fields.push_back(found);
            }
        });
        for (size_t k = firstFound; k < fields.size(); ++k)
            fields[k].actionPath = path;
        closeEverything();
    }
    // Each field once (a command reached from two menus, or a dialog
    // opened twice on the way).
    std::vector<ElementField> distinct;
    std::set<QString> seen;
    for (const ElementField& f : fields)
        if (seen.insert(f.dialogClass + f.edit + f.table + QString::number(f.column)).second)
            distinct.push_back(f);
    std::printf("Element fields found (%d):\n", int(distinct.size()));
    for (const ElementField& f : distinct)
        std::printf("  %s\n", qPrintable(f.describe()));
    // The walk reached the element fields the user types into.
    for (const char* dialog : {"TCreateNanotubeDialog", "TCreateCubeOctahedralParticleDialog",
                               "TCreateIcosahedralParticleDialog", "TBasisAtomsDialog", "TBondsDialog"})
        EXPECT_TRUE(std::any_of(distinct.begin(), distinct.end(),
                                [&](const ElementField& f) { return f.dialogClass == QLatin1String(dialog); }))
            << dialog;

    QStringList typed;
    for (const char* symbol : kAllElements)
        typed << QString::fromLatin1(symbol);
    typed << QStringLiteral("og") << QStringLiteral(" Fe ") << QString() << QStringLiteral("Xx")
          << QStringLiteral("Fe3+") << QStringLiteral("C1") << QStringLiteral("N\u00ffa");
    int faults = 0;
    for (const ElementField& f : distinct) {
        for (const QString& text : typed) {
            const int z = readElementText(text, ElementTextForm::Symbol).z;
            const bool known = isValidAtomicNumber(z);
            bool reached = false, accepted = false;
            QString shownAfter;
            // Types the text into the field of the dialog at the end of the
            // way, and presses OK on every dialog on the way.
            auto fill = [&](QDialog* dialog) {
                if (f.edit.isEmpty()) {
                    auto* table = dialog->findChild<QTableWidget*>(f.table);
                    if (!table || table->rowCount() == 0)
                        return;
                    reached = true;
                    startEditing(table, 0, f.column, text);
                    commitOpenCellEditor(table);
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents();
                    shownAfter = cellText(table, 0, f.column);
                } else if (auto* edit = dialog->findChild<QLineEdit*>(f.edit)) {
                    reached = true;
                    typeInto(edit, text);
                }
            };
            auto press = [](QDialog* dialog) {
                if (QAbstractButton* ok = okButton(dialog))
                    ok->click();
            };
            std::set<TCrystal*> crystalsBefore;
            run(f.action,
                [&](QDialog* dialog, int depth) {
                    if (depth - 1 < f.buttons.size()) {
                        if (auto* button = dialog->findChild<QPushButton*>(f.buttons[depth - 1]))
                            button->click();
                    } else if (dialog->metaObject()->className() == f.dialogClass) {
                        fill(dialog);
                    }
                    press(dialog);
                    if (dialog->metaObject()->className() == f.dialogClass)
                        accepted = dialog->result() == QDialog::Accepted;
                },
                [&](QDialog* dialog) {
                    if (f.modeless && dialog->metaObject()->className() == f.dialogClass) {
                        fill(dialog);
                        accepted = true;
                    }
                });
            QCoreApplication::processEvents();
            const QStringList messages = scriptedUi().messages();
            const QString refusal = QStringLiteral("must be the symbol of an element from H to U: \"%1\"")
                                        .arg(text.trimmed());
            const bool refused = std::any_of(messages.begin(), messages.end(),
                                             [&](const QString& m) { return m.contains(refusal); });
            // A structure the run built or changed holds the element typed.
            bool held = false;
            for (int i = 0; i < gWindowList.count && known; ++i)
                if (auto* window = qobject_cast<TCrystalWindow*>(gWindowList.at(i)); window && window->crystal) {
                    const TCrystal* crystal = window->crystal;
                    for (int k = 0; k < crystal->basisAtomCount && !held; ++k)
                        held = crystal->basisAtoms[k].atomicNumber == z;
                }
            QString fault;
            if (!reached)
                fault = QStringLiteral("field not reached");
            else if (known && refused)
                fault = QStringLiteral("refused: ") + messages.join(" | ");
            else if (known && !accepted)
                fault = QStringLiteral("not taken: ") + messages.join(" | ");
            else if (known && !f.modeless && !held)
                fault = QStringLiteral("no structure holds it");
            else if (known && f.modeless && shownAfter.compare(QString::fromLatin1(elementSymbolOf(z)),
                                                               Qt::CaseInsensitive) != 0)
                fault = QStringLiteral("the cell shows '%1'").arg(shownAfter);
            else if (!known && !refused)
                fault = QStringLiteral("not refused by name: ") + messages.join(" | ");
            else if (!known && !f.modeless && accepted)
                fault = QStringLiteral("the dialog took it");
            else if (!known && f.modeless && shownAfter == text)
                fault = QStringLiteral("the cell kept it");
            if (!fault.isEmpty()) {
                ++faults;
                ADD_FAILURE() << qPrintable(f.describe()) << " typed '" << qPrintable(text) << "': "
                              << qPrintable(fault);
            }
            closeEverything();
            if (faults > 20)
                return;
        }
    }
}
