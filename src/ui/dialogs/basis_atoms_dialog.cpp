#include "ui/dialogs/basis_atoms_dialog.h"

#include <QPushButton>
#include <algorithm>

#include "core/color.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/dialogs/atom_table.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/frame/number_fields.h"
#include "ui_basis_atoms_dialog.h"

namespace {

// The text a cell was filled with.
constexpr int kFilledTextRole = Qt::UserRole + 1;
constexpr int kColumnCount = 7;
constexpr int kColorColumn = 8;

enum Column { kSymbol, kTag, kX, kY, kZ, kB, kOccupancy };

// A label from a tag cell: empty for an empty text or one starting with "-";
// at most five characters are kept.
void setLabelFromTag(AtomSite& atom, const QString& text)
{
    atom.setLabelSuffix(nullptr);
    if (!text.isEmpty() && !text.startsWith('-'))
        atom.setLabelSuffix(text.toLatin1().constData());
}

// A typed value (read in double precision, as typed) has none of its
// file's uncertainty.
void forgetTypedUncertainty(AtomSite& atom, int column)
{
    if (column >= kX && column <= kZ)
        atom.coordinateUncertainty[column - kX] = 0;
    else if (column == kB)
        atom.displacementUncertainty = 0;
    else if (column == kOccupancy)
        atom.occupancyUncertainty = 0;
}

bool cellWasEdited(const QTableWidgetItem* cell)
{
    return cell && cell->text() != cell->data(kFilledTextRole).toString();
}

// Fractional coordinates beyond these are typing errors: a basis atom lies
// in or next to its cell.
constexpr double kFarthestFraction = 10.0;
// Square angstroms: far beyond the B of any ordered atom (U of 1.3 A^2).
constexpr double kLargestB = 100.0;

// The numbers a typed X, Y, Z, DW or OCC cell may hold.
NumberRange numberColumnRange(int column)
{
    switch (column) {
    case kB: return numberFromTo(0.0, kLargestB);
    case kOccupancy: return positiveUpTo(1.0);
    default: return numberFromTo(-kFarthestFraction, kFarthestFraction);
    }
}

const char* const kNumberColumnNames[] = {"X", "Y", "Z", "DW", "OCC"};

} // namespace

TBasisAtomsDialog::TBasisAtomsDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), crystal(crystal), form(new Ui::TBasisAtomsDialog)
{
    form->setupUi(this);
    addButton = findChild<QPushButton*>("addAtom");
    deleteButton = findChild<QPushButton*>("deleteAtom");
    table = findChild<TAtomTable*>("tableWidget");

    numberOfAtoms = crystal->basisAtoms ? crystal->basisAtomCount : 0;
    table->setRowCount(numberOfAtoms);
    table->setAtomColumnWidths();
    for (int i = 0; i < numberOfAtoms; ++i) {
        atoms.append(new AtomSite(crystal->basisAtoms[i]));
        fillRow(i, crystal->basisAtoms[i], "%.2f");
    }
    filled = true;
    makeOkButtonDefault(this);
}

TBasisAtomsDialog::~TBasisAtomsDialog()
{
    delete form;
}

void TBasisAtomsDialog::fillRow(int row, const AtomSite& atom, const char* occupancyFormat)
{
    const QStringList texts = TAtomTable::rowTexts(atom, occupancyFormat);
    for (int column = 0; column < kColumnCount; ++column) {
        auto* cell = new QTableWidgetItem(texts[column]);
        cell->setData(kFilledTextRole, texts[column]);
        table->setItem(row, column, cell);
    }
}

int TBasisAtomsDialog::rowWithSymbol(const QString& text, int skipRow) const
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (row == skipRow)
            continue;
        const QTableWidgetItem* cell = table->item(row, kSymbol);
        if (cell && cell->text().compare(text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

int TBasisAtomsDialog::unusedTypeNumber() const
{
    int highest = 0;
    for (auto* node = atoms.first; node; node = node->next)
        highest = std::max(highest, node->item->typeIndex);
    return highest + 1;
}

void TBasisAtomsDialog::handleTextChanged(int row, int column, QString text)
{
    if (!filled)
        return;
    AtomSite* atom = atoms.at(row);
    if (!atom)
        return;
    switch (column) {
    case kSymbol: {
        const int z = readElementText(text, ElementTextForm::Symbol).z;
        if (!isValidAtomicNumber(z))
            break;
        const int match = rowWithSymbol(text, row);
        const AtomSite* other = match >= 0 ? atoms.at(match) : nullptr;
        if (other) {
            atom->symbol = other->symbol;
            atom->atomicNumber = other->atomicNumber;
            atom->color = other->color;
            atom->radius = other->radius;
            atom->typeIndex = other->typeIndex;
        } else {
            atom->atomicNumber = static_cast<int16_t>(z);
            atom->symbol = gElementSymbols[z - 1];
            atom->applyElementStyle();
            atom->typeIndex = unusedTypeNumber();
        }
        break;
    }
    case kTag: setLabelFromTag(*atom, text); break;
    case kX:
    case kY:
    case kZ:
    case kB:
    case kOccupancy:
        // A number the column cannot hold is not taken (a row added from
        // this one copies the atom); OK names it.
        if (numberInRange(text, numberColumnRange(column))) {
            double* numbers[] = {&atom->x, &atom->y, &atom->z, &atom->B, &atom->occupancy};
            *numbers[column - kX] = text.trimmed().toDouble();
            forgetTypedUncertainty(*atom, column);
        }
        break;
    default: break;
    }
    modified = true;
}

void TBasisAtomsDialog::handleColorChanged(int row, QColor color)
{
    if (!filled)
        return;
    AtomSite* atom = atoms.at(row);
    if (!atom)
        return;
    ColorRGB rgb;
    toColorRGB(color, rgb);
    const int type = atom->typeIndex;
    int index = 0;
    for (auto* node = atoms.first; node; node = node->next, ++index) {
        if (node->item != atom && node->item->typeIndex != type)
            continue;
        node->item->color = rgb;
        if (QTableWidgetItem* cell = table->item(index, kColorColumn))
            cell->setData(Qt::DecorationRole, color);
    }
    modified = true;
    table->viewport()->update();
}

void TBasisAtomsDialog::clickedAtom(int row, int)
{
    if (filled)
        atoms.at(row);
}

void TBasisAtomsDialog::addAtom()
{
    commitOpenCellEditor(table);
    int r = table->currentRow();
    if (r < 0)
        r = numberOfAtoms - 1;
    const AtomSite* source = atoms.at(r);
    auto* atom = source ? new AtomSite(*source) : new AtomSite;
    atoms.insertAfter(r, atom);
    const int newRow = std::min(r + 1, table->rowCount());
    table->insertRow(newRow);
    // The cells pass through handleTextChanged, so the new atom takes the
    // values its cells show.
    fillRow(newRow, *atom, "%.4f");
    ++numberOfAtoms;
    modified = true;
}

void TBasisAtomsDialog::deleteAtom()
{
    const int r = table->currentRow();
    if (r < 0)
        return;
    atoms.removeAt(r);
    table->removeRow(r);
    --numberOfAtoms;
    modified = true;
}

bool TBasisAtomsDialog::typedNumbersHold()
{
    // A typed symbol is judged whole: the live edits take only what names
    // an element, so a cell showing anything else would be passed over.
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* cell = table->item(row, kSymbol);
        if (!cellWasEdited(cell) || isValidAtomicNumber(readElementText(cell->text(), ElementTextForm::Symbol).z))
            continue;
        table->setCurrentCell(row, kSymbol);
        table->setFocus(Qt::OtherFocusReason);
        refuseField(nullptr, QStringLiteral("Symbol of atom %1").arg(row + 1), elementRequirement(cell->text()));
        return false;
    }
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = kX; column <= kOccupancy; ++column) {
            QTableWidgetItem* cell = table->item(row, column);
            const NumberRange range = numberColumnRange(column);
            if (!cellWasEdited(cell) || numberInRange(cell->text(), range))
                continue;
            // The cell is shown current while the message is read.
            table->setCurrentCell(row, column);
            table->setFocus(Qt::OtherFocusReason);
            const QString name = QStringLiteral("%1 of atom %2").arg(QLatin1String(kNumberColumnNames[column - kX]));
            refuseField(nullptr, name.arg(row + 1), rangeRequirement(range));
            return false;
        }
    return true;
}

void TBasisAtomsDialog::accept()
{
    commitOpenCellEditor(table);
    if (!typedNumbersHold())
        return;
    const int count = atoms.count;
    if (count != crystal->basisAtomCount || !crystal->basisAtoms) {
        delete[] crystal->basisAtoms;
        crystal->basisAtoms = new AtomSite[static_cast<size_t>(count)];
        crystal->basisAtomCount = count;
    }
    for (int i = 0; i < count; ++i) {
        AtomSite atom(*atoms.at(i));
        // Only cells the user changed are read back: an untouched row keeps
        // the atom's full precision rather than the rounded text it shows.
        const QTableWidgetItem* cells[kColumnCount];
        for (int column = 0; column < kColumnCount; ++column)
            cells[column] = table->item(i, column);
        if (cellWasEdited(cells[kSymbol])) {
            const int z = readElementText(cells[kSymbol]->text(), ElementTextForm::Symbol).z;
            if (isValidAtomicNumber(z)) {
                atom.atomicNumber = static_cast<int16_t>(z);
                atom.symbol = gElementSymbols[z - 1];
            }
        }
        if (cellWasEdited(cells[kTag]))
            setLabelFromTag(atom, cells[kTag]->text());
        double* numbers[] = {&atom.x, &atom.y, &atom.z, &atom.B, &atom.occupancy};
        for (int column = kX; column <= kOccupancy; ++column)
            if (cellWasEdited(cells[column])) {
                *numbers[column - kX] = cells[column]->text().trimmed().toDouble();
                forgetTypedUncertainty(atom, column);
            }
        // A typed B is the user's own, no longer the default.
        if (cellWasEdited(cells[kB]))
            atom.displacementGiven = true;
        crystal->basisAtoms[i].replaceShape(nullptr);
        crystal->basisAtoms[i] = atom;
    }
    QDialog::accept();
}
