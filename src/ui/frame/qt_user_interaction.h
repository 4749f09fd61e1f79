#pragma once

#include "core/user_interaction.h"

#include <functional>

class QFileDialog;

// The real dialogs: QMessageBox, QFileDialog, QColorDialog and QInputDialog.
class QtUserInteraction final : public UserInteraction
{
public:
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
    int runDialog(QDialog* dialog) override;
};

// The save dialog of getSaveFileName, run modally: the file named by the
// text of its name field, taken as one name as typed (typedSaveName), or
// nothing when cancelled. A name that cannot be saved is told and the dialog
// stays open for another. `whileShown`, when given, runs once the dialog is
// shown, in its event loop, doing what a user would do in it (tests type
// names into it that way).
std::optional<QString> runSaveFileDialog(const QString& caption, const QString& proposed, const QString& filter,
                                         const std::function<void(QFileDialog&)>& whileShown = {});

// The open dialog of getOpenFileName (and, with `several`, of
// getOpenFileNames), run modally: a name field whose whole text names a file
// gives that file, quotes and all; other texts are read as Qt's dialog reads
// them. Nothing when cancelled. `whileShown` as for runSaveFileDialog.
std::optional<QStringList> runOpenFileDialog(const QString& caption, const QString& dir, const QString& filter,
                                             bool several, const std::function<void(QFileDialog&)>& whileShown = {});

// Installs one program-wide QtUserInteraction (idempotent).
void installQtUserInteraction();
