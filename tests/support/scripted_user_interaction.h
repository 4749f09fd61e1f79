#pragma once

#include "core/user_interaction.h"

#include <QMetaType>
#include <QVariant>
#include <deque>
#include <functional>
#include <vector>

// A name typed into a save dialog (ScriptedUserInteraction::queueTypedName).
struct TypedName {
    QString text;
    QString folder;
};
Q_DECLARE_METATYPE(TypedName)

// Test double of the user-interaction layer. Tests queue the answers the
// "user" gives; every call is recorded. A call with no queued answer behaves
// like a cancelled dialog (and a question returns its escape button). As
// the real one, the save dialog asks nothing about an existing file.
class ScriptedUserInteraction final : public UserInteraction
{
public:
    struct Call {
        QString kind;    // "message", "question", "open", "openMany", "save", "dir", "color", "int", "real", "text", "item", "dialog"
        QString title;
        QString text;    // message text, label or caption; a dialog's object name
        QString path{};  // the path or folder a file dialog proposes; a colour dialog's start colour (#rrggbb)
        QString filter{}; // a save or open dialog's filter
    };

    // What the "user" does in one of the program's own dialogs: fill its
    // fields, click, then accept() or reject() it (or leave it, which
    // cancels). runDialog shows the dialog, hands it to the next queued
    // script and answers the dialog's result, as exec() would.
    using DialogScript = std::function<void(QDialog*)>;
    void queueDialog(DialogScript script) { dialogScripts_.push_back(std::move(script)); }

    // Queue answers. A null QVariant means "cancel".
    void queueAnswer(const QVariant& answer) { answers_.push_back(answer); }
    // The answer to a save dialog as a user gives it (window tests only):
    // the program's own save dialog is shown, browsed to `folder` when one
    // is given, the text put into its name field and its Save button
    // clicked; a dialog still open after that (it refused the name, or its
    // button is greyed) is cancelled.
    void queueTypedName(const QString& text, const QString& folder = QString());
    void clear()
    {
        answers_.clear();
        dialogScripts_.clear();
        calls.clear();
    }

    std::vector<Call> calls;

    // Convenience: the texts of all messages shown so far.
    QStringList messages() const;

    void showMessage(const QString& text, const QString& title, MessageIcon icon) override;
    int askQuestion(const QString& text, const QString& title, const QStringList& buttons,
                    int defaultButton, int escapeButton) override;
    std::optional<QString> getOpenFileName(const QString& caption, const QString& dir,
                                           const QString& filter) override;
    std::optional<QStringList> getOpenFileNames(const QString& caption, const QString& dir,
                                                const QString& filter) override;
    std::optional<QString> getSaveFileName(const QString& caption, const QString& dir,
                                           const QString& filter) override;
    std::optional<QString> getExistingDirectory(const QString& caption, const QString& dir) override;
    std::optional<QColor> getColor(const QColor& initial, const QString& title) override;
    std::optional<int> getInteger(const QString& title, const QString& label, int value, int minimum,
                                  int maximum, int step) override;
    std::optional<double> getReal(const QString& title, const QString& label, double value,
                                  double minimum, double maximum, int decimals) override;
    std::optional<QString> getText(const QString& title, const QString& label,
                                   const QString& text) override;
    std::optional<int> getItem(const QString& title, const QString& label, const QStringList& items,
                               int current) override;
    // Without a queued script the dialog is cancelled (0).
    int runDialog(QDialog* dialog) override;

private:
    QVariant next();
    std::deque<QVariant> answers_;
    std::deque<DialogScript> dialogScripts_;
};

// The double installed by the shared test main; cleared before every test.
ScriptedUserInteraction& scriptedUi();
