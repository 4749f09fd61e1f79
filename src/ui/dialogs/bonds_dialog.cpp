/*
 * Cell edits are checked one at a time and written straight into the object's rule list, while new
 * rules are built from the two element boxes and the two length fields. Row and rule share one
 * index, so adding and deleting change list and table together. While the filled flag is false,
 * itemChanged ignores cell changes, which lets the code write cells without treating them as
 * edits. selectedRow carries the choice made by a click or an edit to deleteBond.
 */
#include "ui/dialogs/bonds_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

#include "ui/frame/window.h"
#include "model/crystal/bond_rule.h"
#include "model/crystal/crystal_object.h"
#include "model/crystal/element_table.h"
#include "model/crystal/linked_list.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/frame/number_fields.h"
#include "ui_bonds_dialog.h"

namespace {

// The order is shared: kColumnWidths and kColumnNames are indexed by these values, so a new column
// needs an entry in both.
enum Column { kFrom, kTo, kMin, kMax, kWidth, kDraw, kColumnCount };
constexpr int kColumnWidths[kColumnCount] = {36, 34, 54, 54, 54, 20};
// More entries than the elements that can occur.
constexpr size_t kMaxElementChoices = 1000;
constexpr int kCopper = 29;
// Bonds longer than this join atoms no chemist would call bonded, and a
// rule reaching across the whole crystal only slows the drawing down.
constexpr double kLongestBond = 100.0;
// Widths are relative to the atom radius scale.
constexpr double kWidestBond = 10.0;
const char* const kColumnNames[] = {"From", "To", "Min", "Max", "Width", "Draw"};

QString symbolText(int atomicNumber)
{
    return QString::fromLatin1(elementSymbolOf(atomicNumber));
}

QString distanceText(float distance)
{
    return QString::asprintf("%.2f", distance);
}

QString widthText(float width)
{
    return QString::asprintf("%.3f", width);
}

// Min below the rule's Max, Max above its Min: a rule whose window is empty
// draws no bond at all.
NumberRange minimumRange(const BondRule& rule)
{
    // Both ends are excluded: with a Max of 2.50, a Min of 2.49 is taken, while 2.50 and 0 are
    // refused.
    return {0.0, rule.maximumDistance, true, true, false};
}

// The lower end is excluded and the upper one included: with a Min of 1.50, both 1.51 and 100 are
// taken. A negative Min counts as 0, so Max has to be positive whatever the rule holds.
NumberRange maximumRange(float minimum)
{
    return {std::max(0.0, double(minimum)), kLongestBond, true, false, false};
}

// The other end of the window named as the table shows it.
QString minimumRequirement(float maximum)
{
    return QStringLiteral("a number greater than 0 and less than Max (%1)").arg(distanceText(maximum));
}

QString maximumRequirement(float minimum)
{
    const QString above = minimum > 0.0f ? QStringLiteral("Min (%1)").arg(distanceText(minimum)) : QStringLiteral("0");
    return QStringLiteral("a number greater than %1 and at most %2").arg(above).arg(kLongestBond);
}

} // namespace

TBondsDialog::TBondsDialog(TCrystalObject* object, QWidget* parent)
    : QDialog(parent), object(object), form(new Ui::TBondsDialog)
{
    form->setupUi(this);
    // Setting up the cells must not reach the rules: itemChanged returns at once until filled
    // turns true at the end of the constructor.
    filled = false;
    table = findChild<QTableWidget*>("bondTable");
    fromAtom = findChild<QComboBox*>("fromAtom");
    toAtom = findChild<QComboBox*>("toAtom");
    minBondLength = findChild<QLineEdit*>("minBondLength");
    maxBondLength = findChild<QLineEdit*>("maxBondLength");
    deleteButton = findChild<QPushButton*>("deleteBond");

    setWindowTitle(QStringLiteral("Edit Bond Properties: ") + object->nameText());
    for (int column = 0; column < kColumnCount; ++column)
        table->setColumnWidth(column, kColumnWidths[column]);
    selectedRow = -1;
    deleteButton->setEnabled(false);

    const int rules = ruleCount();
    table->setRowCount(rules);
    // The object's own element types are offered when it has them, in their order and with
    // repeats. Otherwise the choices are gathered from the rules below, each element once.
    const bool fromTypes = object->elementAtomicNumbers && object->elementTypeCount >= 1;
    if (fromTypes)
        for (int i = 0; i < object->elementTypeCount; ++i)
            elementChoices.push_back(object->elementAtomicNumbers[i]);
    for (int k = 0; k < rules; ++k) {
        BondRule* rule = ruleAt(k);
        // The loop goes over pointers so that an invalid atomic number is replaced in the object's
        // own rule, not in a copy. This comes before fillRow, whose cells show the replaced
        // symbol.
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
    // Runs after the boxes are filled, because selectRow looks for the rule's symbols among their
    // entries. The table call marks the row; the dialog's own call loads its values and enables
    // Delete.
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

// Callers keep filled false around this, so that the new cells are not taken for edits. The Draw
// cell carries a check box and no text.
void TBondsDialog::fillRow(int row, const BondRule& rule)
{
    for (int column = 0; column < kColumnCount; ++column) {
        auto* cell = new QTableWidgetItem(cellTextOf(rule, column));
        if (column == kDraw)
            cell->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, column, cell);
    }
}

QString TBondsDialog::cellTextOf(const BondRule& rule, int column)
{
    switch (column) {
    case kFrom: return symbolText(rule.firstAtomicNumber);
    case kTo: return symbolText(rule.secondAtomicNumber);
    case kMin: return distanceText(rule.minimumDistance);
    case kMax: return distanceText(rule.maximumDistance);
    case kWidth: return widthText(rule.width);
    default: return QString();
    }
}

void TBondsDialog::refuseCell(int row, int column, const QString& requirement)
{
    // After the cell editor has closed: the cell shows the rule's value again
    // (without passing through itemChanged), then the message says why.
    QTimer::singleShot(0, this, [this, row, column, requirement] {
        // The rule may have been deleted before the timer fires, so the row is looked up again;
        // the message appears either way.
        const BondRule* rule = row < ruleCount() ? ruleAt(row) : nullptr;
        if (QTableWidgetItem* cell = rule ? table->item(row, column) : nullptr) {
            // With filled true the rounded text would be stored as an edit: a distance of 1.2345
            // shown as 1.23 would become 1.23.
            filled = false;
            cell->setText(cellTextOf(*rule, column));
            filled = true;
        }
        refuseField(nullptr, QString::fromLatin1(kColumnNames[column]), requirement);
    });
}

void TBondsDialog::redrawWindow()
{
    if (TWindow* window = documentWindowOf(object))
        window->redraw();
}

// Loads the rule into the fields that addBond reads, so a new rule can start from an existing one.
// A row without a rule, such as the -1 of a table with no current cell, only disables Delete.
void TBondsDialog::selectRow(int row)
{
    const BondRule* rule = row >= 0 && row < ruleCount() ? ruleAt(row) : nullptr;
    if (!rule) {
        deleteButton->setEnabled(false);
        return;
    }
    selectedRow = row;
    minBondLength->setText(distanceText(rule->minimumDistance));
    maxBondLength->setText(distanceText(rule->maximumDistance));
    const QString first = symbolText(rule->firstAtomicNumber);
    const QString second = symbolText(rule->secondAtomicNumber);
    // The last matching entry wins (an element may be offered twice).
    for (int i = 0; i < fromAtom->count(); ++i) {
        // A symbol that is not offered leaves its box on the entry it had.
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

// Min is checked first because the lower limit for Max depends on it. A refusal leaves both the
// list and the table untouched.
void TBondsDialog::addBond()
{
    const int first = fromAtom->currentIndex();
    const int second = toAtom->currentIndex();
    // Without elements to offer there is nothing to bond.
    if (first < 0 || second < 0 || first >= static_cast<int>(elementChoices.size())
        || second >= static_cast<int>(elementChoices.size()) || !object)
        return;
    // A rule with no distance window between its Min and Max would bond
    // nothing: such numbers add no rule. The rule keeps the distances as its
    // cells show them.
    const std::optional<double> minimum =
        checkedField(minBondLength, QStringLiteral("Min"), {0.0, kLongestBond, false, true, false});
    if (!minimum)
        return;
    // Rounded through the cell text: 1.234 becomes 1.23, and this rounded value is what Max is
    // compared with.
    const float shownMinimum = distanceText(float(*minimum)).toFloat();
    const std::optional<double> maximum = numberInRange(maxBondLength->text(), maximumRange(shownMinimum));
    // Max has to be above Min after rounding too: with a Min of 2.10, a Max of 2.104 is in the
    // range but rounds to 2.10 and is refused. A Max outside the range counts as 0, which fails
    // the same test because Min is not below 0.
    const float shownMaximum = maximum ? distanceText(float(*maximum)).toFloat() : 0.0f;
    if (!(shownMaximum > shownMinimum)) {
        refuseField(maxBondLength, QStringLiteral("Max"), maximumRequirement(shownMinimum));
        return;
    }
    auto* rule = new BondRule;
    rule->firstAtomicNumber = static_cast<int16_t>(elementChoices[first]);
    rule->secondAtomicNumber = static_cast<int16_t>(elementChoices[second]);
    rule->minimumDistance = shownMinimum;
    rule->maximumDistance = shownMaximum;
    if (!object->bondRules)
        listCreate(&object->bondRules);
    listAppend(&object->bondRules, rule);
    const int row = table->rowCount();
    table->insertRow(row);
    filled = false;
    fillRow(row, *rule);
    filled = true;
    table->selectRow(row);
    selectedRow = row;
    deleteButton->setEnabled(true);
    redrawWindow();
}

// Removes the row and the rule at the same index, so the later ones move up together. Clearing
// selectedRow makes a repeated call do nothing until a row is selected again.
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
        // The rule is set before its box, so a box change passing through itemChanged stores the
        // same value.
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
        const int z = readElementText(item->text(), ElementTextForm::Symbol).z;
        if (!isValidAtomicNumber(z)) {
            refuseCell(row, column, elementRequirement(item->text()));
            return;
        }
        (column == kFrom ? rule->firstAtomicNumber : rule->secondAtomicNumber) = static_cast<int16_t>(z);
        accepted = symbolText(z);
        break;
    }
    case kMin:
    case kMax:
    case kWidth: {
        // Min and Max are each limited by the rule's present other end, so moving a window from 1
        // to 2 up to 3 to 4 needs Max changed first.
        const NumberRange range = column == kMin   ? minimumRange(*rule)
                                  : column == kMax ? maximumRange(rule->minimumDistance)
                                                   : positiveUpTo(kWidestBond);
        const std::optional<double> value = numberInRange(item->text(), range);
        if (!value) {
            refuseCell(row, column,
                       column == kMin   ? minimumRequirement(rule->maximumDistance)
                       : column == kMax ? maximumRequirement(rule->minimumDistance)
                                        : rangeRequirement(range));
            return;
        }
        const float v = static_cast<float>(*value);
        if (column == kMin)
            rule->minimumDistance = v;
        else if (column == kMax)
            rule->maximumDistance = v;
        else
            rule->width = v;
        // The rounded text runs through this slot again and replaces the stored value: a Max typed
        // as 2.347 is first kept as such, then as 2.35. The second pass sets the same text, which
        // signals no change and ends the recursion.
        accepted = column == kWidth ? widthText(v) : distanceText(v);
        break;
    }
    case kDraw: rule->enabled = item->checkState() == Qt::Checked ? 1 : 0; break;
    default: return;
    }
    // An edited row becomes the one Delete acts on, even without a click; the length fields and
    // element boxes are not reloaded.
    selectedRow = row;
    deleteButton->setEnabled(true);
    // The rewritten text comes back through here and is accepted unchanged.
    if (column != kDraw)
        item->setText(accepted);
    redrawWindow();
}
