#pragma once

// TBondsDialog: the modeless editor of a crystal object's bond rules. Row k
// of the table is rule k (From, To, Min, Max, Width, Draw); every accepted
// edit is written into the rule at once and the object's window redraws.
// One dialog per object, kept while hidden; the object deletes it.

#include <QDialog>
#include <cstdint>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class TCrystalObject;
struct BondRule;

namespace Ui {
class TBondsDialog;
}

class TBondsDialog : public QDialog
{
    Q_OBJECT

public:
    TBondsDialog(TCrystalObject* object, QWidget* parent);
    // Clears the object's pointer to this dialog when the object still has it.
    ~TBondsDialog() override;

    // Not owned; the object clears it before deleting the dialog.
    TCrystalObject* object = nullptr;
    int32_t selectedRow = -1;
    // Entry i is the element at position i of both element boxes.
    std::vector<int32_t> elementChoices;
    bool filled = false;

public slots:
    void addBond();
    void deleteBond();
    void activateAll();
    void deactivateAll();
    void drawClicked(int row, int column);
    void tableClicked();
    void itemChanged(QTableWidgetItem* item);

private:
    int ruleCount() const;
    BondRule* ruleAt(int row) const;
    void fillRow(int row, const BondRule& rule);
    // The text a cell shows for the rule.
    static QString cellTextOf(const BondRule& rule, int column);
    // A typed cell the rule cannot take: the cell shows the rule's value
    // again and a message names the column and what it takes.
    void refuseCell(int row, int column, const QString& requirement);
    void selectRow(int row);
    void setAllEnabled(bool enabled);
    void redrawWindow();

    Ui::TBondsDialog* form;
    QTableWidget* table = nullptr;
    QComboBox* fromAtom = nullptr;
    QComboBox* toAtom = nullptr;
    QLineEdit* minBondLength = nullptr;
    QLineEdit* maxBondLength = nullptr;
    QPushButton* deleteButton = nullptr;
};
