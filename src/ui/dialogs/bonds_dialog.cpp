#include "ui/dialogs/bonds_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "ui/frame/window.h"
#include "model/crystal/bond_rule.h"
#include "model/crystal/crystal_object.h"
#include "model/crystal/element_table.h"
#include "model/crystal/linked_list.h"
#include "ui/dialogs/dialog_support.h"
#include "ui_bonds_dialog.h"

namespace {

enum Column { kFrom, kTo, kMin, kMax, kWidth, kDraw, kColumnCount };
constexpr int kColumnWidths[kColumnCount] = {36, 34, 54, 54, 54, 20};
// More entries than the elements that can occur.
constexpr size_t kMaxElementChoices = 1000;
constexpr int kCopper = 29;

QString symbolText(int atomicNumber)
{
    return QString::fromLatin1(elementSymbolOf(atomicNumber));
}

} // namespace

TBondsDialog::TBondsDialog(TCrystalObject* object, QWidget* parent)
    : QDialog(parent), object(object), form(new Ui::TBondsDialog)
{
    form->setupUi(this);
    filled = false;
    table = findChild<QTableWidget*>("bondTable");
    fromAtom = findChild<QComboBox*>("fromAtom");
    toAtom = findChild<QComboBox*>("toAtom");
    minBondLength = findChild<QLineEdit*>("minBondLength");
    maxBondLength = findChild<QLineEdit*>("maxBondLength");
    deleteButton = findChild<QPushButton*>("deleteBond");

    setWindowTitle(QStringLiteral("Edit Bond Properties: ") + QString::fromLatin1(object->name));
    for (int column = 0; column < kColumnCount; ++column)
        table->setColumnWidth(column, kColumnWidths[column]);
    selectedRow = -1;
    deleteButton->setEnabled(false);

    const int rules = ruleCount();
    table->setRowCount(rules);
    const bool fromTypes = object->elementAtomicNumbers && object->elementTypeCount >= 1;
    if (fromTypes)
        for (int i = 0; i < object->elementTypeCount; ++i)
            elementChoices.push_back(object->elementAtomicNumbers[i]);
    for (int k = 0; k < rules; ++k) {
        BondRule* rule = ruleAt(k);
        for (int16_t* z : {&rule->firstAtomicNumber, &rule->secondAtomicNumber}) {
            if (!isValidAtomicNumber(*z))
                *z = kCopper;
            if (!fromTypes && elementChoices.size() < kMaxElementChoices
                && std::find(elementChoices.begin(), elementChoices.end(), *z) == elementChoices.end())
                elementChoices.push_back(*z);
        }
        fillRow(k, *rule);
    }
    fromAtom->clear();
    toAtom->clear();
    for (int32_t z : elementChoices) {
        fromAtom->addItem(symbolText(z));
        toAtom->addItem(symbolText(z));
    }
    if (rules > 0) {
        table->selectRow(0);
        selectRow(0);
    }
    filled = true;
}

TBondsDialog::~TBondsDialog()
{
    if (object && object->bondsDialog == this)
        object->bondsDialog = nullptr;
    delete form;
}

int TBondsDialog::ruleCount() const
{
    return object ? listCount(&object->bondRules) : 0;
}

BondRule* TBondsDialog::ruleAt(int row) const
{
    return object ? listItemAt(&object->bondRules, row) : nullptr;
}

void TBondsDialog::fillRow(int row, const BondRule& rule)
{
    const QString texts[kColumnCount] = {symbolText(rule.firstAtomicNumber),
                                         symbolText(rule.secondAtomicNumber),
                                         QString::asprintf("%.2f", rule.minimumDistance),
                                         QString::asprintf("%.2f", rule.maximumDistance),
                                         QString::asprintf("%.3f", rule.width),
                                         QString()};
    for (int column = 0; column < kColumnCount; ++column) {
        auto* cell = new QTableWidgetItem(texts[column]);
        if (column == kDraw)
            cell->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, column, cell);
    }
}

void TBondsDialog::redrawWindow()
{
    if (TWindow* window = documentWindowOf(object))
        window->redraw();
}

void TBondsDialog::selectRow(int row)
{
    const BondRule* rule = row >= 0 && row < ruleCount() ? ruleAt(row) : nullptr;
    if (!rule) {
        deleteButton->setEnabled(false);
        return;
    }
    selectedRow = row;
    minBondLength->setText(QString::asprintf("%.2f", rule->minimumDistance));
    maxBondLength->setText(QString::asprintf("%.2f", rule->maximumDistance));
    const QString first = symbolText(rule->firstAtomicNumber);
    const QString second = symbolText(rule->secondAtomicNumber);
    // The last matching entry wins (an element may be offered twice).
    for (int i = 0; i < fromAtom->count(); ++i) {
        if (fromAtom->itemText(i) == first)
            fromAtom->setCurrentIndex(i);
        if (toAtom->itemText(i) == second)
            toAtom->setCurrentIndex(i);
    }
    deleteButton->setEnabled(true);
}

void TBondsDialog::drawClicked(int row, int)
{
    selectRow(row);
}

void TBondsDialog::tableClicked()
{
    selectRow(table->currentRow());
}

void TBondsDialog::addBond()
{
    const int first = fromAtom->currentIndex();
    const int second = toAtom->currentIndex();
    // Without elements to offer there is nothing to bond.
    if (first < 0 || second < 0 || first >= static_cast<int>(elementChoices.size())
        || second >= static_cast<int>(elementChoices.size()) || !object)
        return;
    auto* rule = new BondRule;
    rule->firstAtomicNumber = static_cast<int16_t>(elementChoices[first]);
    rule->secondAtomicNumber = static_cast<int16_t>(elementChoices[second]);
    rule->minimumDistance = minBondLength->text().toFloat();
    rule->maximumDistance = maxBondLength->text().toFloat();
    if (!object->bondRules)
        listCreate(&object->bondRules);
    listAppend(&object->bondRules, rule);
    const int row = table->rowCount();
    table->insertRow(row);
    // The new cells pass through itemChanged like typed ones, so the rule
    // keeps the distances as the cells show them.
    fillRow(row, *rule);
    table->selectRow(row);
    selectedRow = row;
    redrawWindow();
}

void TBondsDialog::deleteBond()
{
    if (selectedRow < 0 || selectedRow >= ruleCount())
        return;
    const int row = selectedRow;
    table->removeRow(row);
    listRemoveAt(&object->bondRules, row);
    selectedRow = -1;
    deleteButton->setEnabled(false);
    redrawWindow();
}

void TBondsDialog::setAllEnabled(bool enabled)
{
    for (int row = 0; row < ruleCount(); ++row) {
        ruleAt(row)->enabled = enabled ? 1 : 0;
        if (QTableWidgetItem* box = table->item(row, kDraw))
            box->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    }
    redrawWindow();
}

void TBondsDialog::activateAll()
{
    setAllEnabled(true);
}

void TBondsDialog::deactivateAll()
{
    setAllEnabled(false);
}

void TBondsDialog::itemChanged(QTableWidgetItem* item)
{
    if (!filled || !item)
        return;
    const int row = item->row();
    BondRule* rule = row >= 0 && row < ruleCount() ? ruleAt(row) : nullptr;
    if (!rule)
        return;
    const int column = item->column();
    QString accepted;
    switch (column) {
    case kFrom:
    case kTo: {
        const int z = atomicNumberOfSymbol(item->text().toLatin1().constData());
        if (!isValidAtomicNumber(z))
            return;
        (column == kFrom ? rule->firstAtomicNumber : rule->secondAtomicNumber) = static_cast<int16_t>(z);
        accepted = symbolText(z);
        break;
    }
    case kMin: {
        const float value = item->text().toFloat();
        if (!(value > 0.0f && value < rule->maximumDistance))
            return;
        rule->minimumDistance = value;
        accepted = QString::asprintf("%.2f", value);
        break;
    }
    case kMax: {
        const float value = item->text().toFloat();
        if (!(value > 0.0f && value > rule->minimumDistance))
            return;
        rule->maximumDistance = value;
        accepted = QString::asprintf("%.2f", value);
        break;
    }
    case kWidth: {
        const float value = item->text().toFloat();
        if (!(value > 0.0f))
            return;
        rule->width = value;
        accepted = QString::asprintf("%.3f", value);
        break;
    }
    case kDraw: rule->enabled = item->checkState() == Qt::Checked ? 1 : 0; break;
    default: return;
    }
    selectedRow = row;
    deleteButton->setEnabled(true);
    // The rewritten text comes back through here and is accepted unchanged.
    if (column != kDraw)
        item->setText(accepted);
    redrawWindow();
}
