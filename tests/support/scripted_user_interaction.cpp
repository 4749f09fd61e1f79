/*
 * Plays the user for the program's dialogs, so that tests run with nobody there to click. An
 * override that asks something first appends a Call to calls, then takes the oldest entry of
 * answers_ through next() and converts it to its own return type; an invalid entry means cancel.
 * These askers share one queue and do not check an entry against the kind of question, so tests
 * must queue answers in the order the program asks. runDialog draws on dialogScripts_ instead and
 * runs a script on the live dialog.
 */
#include "scripted_user_interaction.h"

#include <gtest/gtest.h>

#ifdef QUARVEX_UI_TESTS
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ui/frame/qt_user_interaction.h"
#endif

void ScriptedUserInteraction::queueTypedName(const QString& text, const QString& folder)
{
    answers_.push_back(QVariant::fromValue(TypedName{text, folder}));
}

namespace {

#ifdef QUARVEX_UI_TESTS
// What the user does in the save dialog: browse, type, click Save.
void typeIntoSaveDialog(QFileDialog& dialog, const TypedName& typed)
{
    // These are the object names in Qt's own widget dialog. A native dialog has no such children,
    // and findChild then gives null, which is caught below.
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    if (!field || !save) {
        // ADD_FAILURE records the failure but does not leave the function, so the dialog is closed
        // and left by hand before a null pointer is used.
        ADD_FAILURE() << "the save dialog has no name field or Save button to use";
        dialog.reject();
        return;
    }
    // The folder goes first, because a relative name is resolved against the directory the dialog
    // is in when Save is clicked.
    if (!typed.folder.isEmpty())
        dialog.setDirectory(typed.folder);
    // Typed with the field in focus, as a user types: without it the dialog
    // puts the name of a file it finds in its list into the field.
    QApplication::setActiveWindow(&dialog);
    field->setFocus(Qt::OtherFocusReason);
    if (!field->hasFocus())
        ADD_FAILURE() << "the save dialog's name field takes no focus";
    field->setText(typed.text);
    QTest::mouseClick(save, Qt::LeftButton);
    if (dialog.isVisible())
        dialog.reject();
}
#endif

} // namespace

// An empty queue and a queued QVariant() both come out invalid, which callers read as cancel. A
// variant that holds a null QString is still valid, so getText then returns an empty string, not a
// cancel.
QVariant ScriptedUserInteraction::next()
{
    if (answers_.empty())
        return QVariant();
    QVariant v = answers_.front();
    answers_.pop_front();
    return v;
}

QStringList ScriptedUserInteraction::messages() const
{
    QStringList out;
    for (const Call& c : calls)
        if (c.kind == "message")
            out << c.text;
    return out;
}

void ScriptedUserInteraction::showMessage(const QString& text, const QString& title, MessageIcon)
{
    // Call lists the title before the text, the reverse of the parameters. No answer is taken, so
    // a message between two questions does not shift the queue.
    calls.push_back({"message", title, text});
}

int ScriptedUserInteraction::askQuestion(const QString& text, const QString& title, const QStringList&,
                                         int, int escapeButton)
{
    calls.push_back({"question", title, text});
    const QVariant v = next();
    // A valid entry that does not convert to a number gives 0, not the escape button.
    return v.isValid() ? v.toInt() : escapeButton;
}

std::optional<QString> ScriptedUserInteraction::getOpenFileName(const QString& caption, const QString&,
                                                                const QString& filter)
{
    // The empty string fills the path slot so that the filter lands in its own; the proposed
    // folder is not recorded here.
    calls.push_back({"open", caption, caption, QString(), filter});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> ScriptedUserInteraction::getOpenFileNames(const QString& caption, const QString&,
                                                                     const QString&)
{
    calls.push_back({"openMany", caption, caption});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toStringList();
}

std::optional<QString> ScriptedUserInteraction::getSaveFileName(const QString& caption, const QString& dir,
                                                                const QString& filter)
{
    calls.push_back({"save", caption, caption, dir, filter});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    // Only a TypedName, recognised by its metatype, opens the real dialog; a plain string is
    // returned as the chosen path with no dialog shown.
    if (v.metaType() == QMetaType::fromType<TypedName>()) {
#ifdef QUARVEX_UI_TESTS
        const TypedName typed = v.value<TypedName>();
        return runSaveFileDialog(caption, dir, filter,
                                 [&typed](QFileDialog& dialog) { typeIntoSaveDialog(dialog, typed); });
#else
        ADD_FAILURE() << "a name typed into a save dialog needs the window tests' dialogs";
        return std::nullopt;
#endif
    }
    return v.toString();
}

std::optional<QString> ScriptedUserInteraction::getExistingDirectory(const QString& caption, const QString&)
{
    calls.push_back({"dir", caption, caption});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QColor> ScriptedUserInteraction::getColor(const QColor& initial, const QString& title)
{
    calls.push_back({"color", title, title, initial.name()});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.value<QColor>();
}

std::optional<int> ScriptedUserInteraction::getInteger(const QString& title, const QString& label, int, int,
                                                       int, int)
{
    calls.push_back({"int", title, label});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    // The limits are ignored: a queued value out of range reaches the caller unclamped.
    return v.toInt();
}

std::optional<double> ScriptedUserInteraction::getReal(const QString& title, const QString& label, double,
                                                       double, double, int)
{
    calls.push_back({"real", title, label});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> ScriptedUserInteraction::getText(const QString& title, const QString& label,
                                                        const QString&)
{
    calls.push_back({"text", title, label});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<int> ScriptedUserInteraction::getItem(const QString& title, const QString& label,
                                                    const QStringList&, int)
{
    calls.push_back({"item", title, label});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

int ScriptedUserInteraction::runDialog(QDialog* dialog)
{
#ifdef QUARVEX_UI_TESTS
    if (!dialog)
        return 0;
    calls.push_back({"dialog", dialog->windowTitle(), dialog->objectName()});
    if (dialogScripts_.empty())
        return 0;
    // Popped before it runs, so that dialogs the script opens in turn take
    // the scripts queued after it.
    DialogScript script = std::move(dialogScripts_.front());
    dialogScripts_.pop_front();
    // Clears the result of an earlier run, so a script that neither accepts nor rejects yields 0.
    dialog->setResult(0);
    // show() does not block as exec() does, so the script runs right here on the visible dialog.
    dialog->show();
    script(dialog);
    const int result = dialog->result();
    dialog->hide();
    return result;
#else
    // Below the UI there are no dialogs of the program to run.
    Q_UNUSED(dialog);
    return 0;
#endif
}
