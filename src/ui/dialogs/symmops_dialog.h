#pragma once

// TSymmopsDialog, "Symmetry Operators": a crystal's operators as a table of
// three columns, one coordinate expression each ("-x+1/2", "y", "z"). Rows
// can be edited, added ("x", "y", "z") and removed; OK rebuilds the crystal's
// operator list from the complete rows.

#include <QDialog>

class QTableWidget;
class TCrystal;

namespace Ui {
class TSymmopsDialog;
}

class TSymmopsDialog : public QDialog
{
    Q_OBJECT

public:
    TSymmopsDialog(TCrystal* crystal, QWidget* parent);
    ~TSymmopsDialog() override;

    // The three cell texts of an operator: split at the first and second
    // comma, white space simplified. A text with fewer than two commas is
    // shown whole in the first cell.
    static QStringList splitOperator(const QString& text);

    TCrystal* crystal = nullptr;
    QTableWidget* table = nullptr;
    bool filled = false;
    bool modified = false;

signals:
    void textChanged(int row, int column, QString text);

public slots:
    void handleCellChanged(int row, int column);
    // "+" and "-" turn the crystal's group into 1 at once (Cancel keeps it).
    void addSymmop();
    void deleteSymmop();
    void handleTextChanged(int row, int column, QString text);
    // Refuses, with a message naming the row and the dialog left open, more
    // operators than the crystal holds, a joined text over 63 characters or
    // one that cannot be read.
    void accept() override;

private:
    Ui::TSymmopsDialog* form;
};
