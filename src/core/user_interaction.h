#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class QDialog;

// Every modal message, question, file dialog, colour dialog and number prompt
// of the program goes through this interface. The application installs the
// widget implementation at start-up; tests install a scripted double so that
// nothing ever blocks on a dialog. Without either, a quiet fallback answers
// "cancel" to every question and prints messages to stderr.
class UserInteraction
{
public:
    enum MessageIcon { kNoIcon, kInformationIcon, kWarningIcon, kCriticalIcon, kApplicationIcon };

    virtual ~UserInteraction();

    // A modal message box with one OK button.
    virtual void showMessage(const QString& text, const QString& title, MessageIcon icon) = 0;

    // A modal question with the given buttons (left to right). Returns the
    // index of the button pressed, or -1 when the box was dismissed (Escape).
    virtual int askQuestion(const QString& text, const QString& title, const QStringList& buttons,
                            int defaultButton, int escapeButton) = 0;

    // File dialogs: the chosen path, or nothing when cancelled. The save
    // dialog asks nothing about a file of the chosen name: the save judges
    // the name first (a suffix no writer takes is refused) and then asks
    // about every existing file it will write (askSaveTarget,
    // mayReplaceSaveTargets), so that no replace question comes before a
    // refusal and none is asked twice.
    virtual std::optional<QString> getOpenFileName(const QString& caption, const QString& dir,
                                                   const QString& filter) = 0;
    virtual std::optional<QStringList> getOpenFileNames(const QString& caption, const QString& dir,
                                                        const QString& filter) = 0;
    virtual std::optional<QString> getSaveFileName(const QString& caption, const QString& dir,
                                                   const QString& filter) = 0;
    virtual std::optional<QString> getExistingDirectory(const QString& caption, const QString& dir) = 0;

    // The colour dialog.
    virtual std::optional<QColor> getColor(const QColor& initial, const QString& title) = 0;

    // One-line prompts.
    virtual std::optional<int> getInteger(const QString& title, const QString& label, int value,
                                          int minimum, int maximum, int step) = 0;
    virtual std::optional<double> getReal(const QString& title, const QString& label, double value,
                                          double minimum, double maximum, int decimals) = 0;
    virtual std::optional<QString> getText(const QString& title, const QString& label,
                                           const QString& text) = 0;
    // A choice from a list; returns the chosen index.
    virtual std::optional<int> getItem(const QString& title, const QString& label,
                                       const QStringList& items, int current) = 0;

    // Runs one of the program's own modal dialogs and returns what exec()
    // would: 1 (QDialog::Accepted) or 0. The caller builds, places and
    // deletes the dialog and reads its results afterwards.
    virtual int runDialog(QDialog* dialog) = 0;
};

// The installed implementation (never null).
UserInteraction& userInteraction();

// The one-line integer prompt ("Input"): the whole number typed, from minimum
// to maximum; a text that is none is refused with a message naming the
// prompt and asked again (showing what was typed); Cancel gives the value
// passed in.
int askForInteger(const char* prompt, int value, int minimum, int maximum);
// The same prompt, for a question whose Cancel means "none": nothing when
// the user cancels (or presses Escape).
std::optional<int> askForIntegerOrNothing(const QString& prompt, int value, int minimum, int maximum);

// Installs an implementation; it is not owned. nullptr restores the fallback.
// Returns the previously installed one (or nullptr for the fallback).
UserInteraction* setUserInteraction(UserInteraction* ui);
