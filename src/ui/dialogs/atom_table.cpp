/*
 * Turns atom records into row texts and the table's own cell events into two signals carrying row
 * and value. The table changes no atom itself: whoever receives textChanged or colorChanged must
 * do that.
 */
#include "ui/dialogs/atom_table.h"

#include "core/user_interaction.h"
#include "model/crystal/atom_site.h"

namespace {

constexpr int kColorColumn = 8;

// Both strings must name the same slot: slotSignature is the plain normalized form the meta-object
// is searched for, slot the SLOT() form that connect needs. Parents without the slot are skipped.
void connectToParentSlot(TAtomTable* table, const char* signal, QWidget* parent, const char* slotSignature,
                         const char* slot)
{
    if (parent && parent->metaObject()->indexOfSlot(slotSignature) >= 0)
        QObject::connect(table, signal, parent, slot);
}

} // namespace

TAtomTable::TAtomTable(QWidget* parent) : QTableWidget(parent)
{
    connect(this, &QTableWidget::cellDoubleClicked, this, &TAtomTable::handleCellDoubleClicked);
    connect(this, &QTableWidget::cellChanged, this, &TAtomTable::handleCellChanged);
    connectToParentSlot(this, SIGNAL(colorChanged(int,QColor)), parent, "handleColorChanged(int,QColor)",
                        SLOT(handleColorChanged(int,QColor)));
    connectToParentSlot(this, SIGNAL(textChanged(int,int,QString)), parent, "handleTextChanged(int,int,QString)",
                        SLOT(handleTextChanged(int,int,QString)));
}

// The order of the list is the column order, 0 to 6. occupancyFormat must hold exactly one
// conversion for a double; "%.4f" turns 0.5 into "0.5000".
QStringList TAtomTable::rowTexts(const AtomSite& atom, const char* occupancyFormat)
{
    const QString label = QString::fromLatin1(atom.labelSuffix);
    return {QString::fromLatin1(atom.symbol ? atom.symbol : ""),
            label.isEmpty() ? QStringLiteral("-") : label,
            QString::asprintf("%.4f", atom.x),
            QString::asprintf("%.4f", atom.y),
            QString::asprintf("%.4f", atom.z),
            QString::asprintf("%.4f", atom.B),
            QString::asprintf(occupancyFormat, atom.occupancy)};
}

void TAtomTable::setAtomColumnWidths()
{
    static const int widths[6] = {50, 28, 64, 64, 64, 64};
    for (int column = 0; column < 6; ++column)
        setColumnWidth(column, widths[column]);
}

void TAtomTable::handleCellDoubleClicked(int row, int column)
{
    if (column != kColorColumn)
        return;
    QTableWidgetItem* cell = item(row, column);
    if (!cell)
        return;
    const QColor current = cell->data(Qt::DecorationRole).value<QColor>();
    // Without a chosen colour nothing is emitted. The cell itself is not recoloured here.
    if (const auto chosen = userInteraction().getColor(current, QString()))
        emit colorChanged(row, *chosen);
}

void TAtomTable::handleCellChanged(int row, int column)
{
    // Qt also reports cells filled by code, so filling a table emits textChanged as typing does.
    // Changes to the colour column stop here.
    if (column < 0 || column > 7)
        return;
    const QTableWidgetItem* cell = item(row, column);
    emit textChanged(row, column, cell ? cell->text() : QString());
}
