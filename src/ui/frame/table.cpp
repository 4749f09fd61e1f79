/*
 * Builds a window around a grid of generated numbers and keeps its row and column selection in
 * step with other listeners. A selection made by the user reaches doSelectionChanged, which
 * broadcasts the 1-based index; an index from elsewhere arrives in handleMessage, which selects it
 * in the grid. Both compare against selectedRow and selectedColumn, so an index taken from a
 * message is not broadcast again.
 */
#include "ui/frame/table.h"
#include "ui/frame/window_placement.h"

#include "model/image/array2d.h"

#include <QFont>
#include <QTableWidget>
#include <algorithm>

TTable* gTable = nullptr;

TTable::TTable(TCommander* commander) : TWindow(commander), TCommander()
{
    kind = kTableWindowKind;

    table = new QTableWidget(this);
    table->setColumnCount(columns);
    table->setRowCount(rows);
    setCentralWidget(table);

    for (int r = 0; r < rows; ++r) {
        table->setRowHeight(r, rowHeight);
        rowLabels << QString::asprintf("C%d", r + 1);
    }
    for (int c = 0; c < columns; ++c) {
        table->setColumnWidth(c, columnWidth);
        columnLabels << QString::asprintf("%d", c + 1);
    }
    table->setVerticalHeaderLabels(rowLabels);
    table->setHorizontalHeaderLabels(columnLabels);

    QFont font;
    font.setPointSize(10);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The value encodes the position: r = 2 and c = 3 gives 2003.
            auto* item = new QTableWidgetItem(QString::asprintf("%g", 1000.0 * r + c));
            item->setFont(font);
            table->setItem(r, c, item);
        }

    connect(table, &QTableWidget::cellClicked, this, &TTable::doClickTableEntry);
    connect(table, &QTableWidget::itemSelectionChanged, this, &TTable::doSelectionChanged);
    gTable = this;

    // One extra column and row leave room for the headers: 10 columns and 8 rows give 660 by 216,
    // below the limits of 800 and 700.
    applyPlacement(this, placeNewWindow(this, QSize(std::min((columns + 1) * columnWidth, 800),
                                           std::min((rows + 1) * rowHeight, 700))));
}

TTable::~TTable()
{
    delete array;
    array = nullptr;
    int none = -1;
    ListenerMessage row{kMessageSelectRow, &none};
    broadcast(&row);
    ListenerMessage column{kMessageSelectColumn, &none};
    broadcast(&column);
    // A newer table may have taken over gTable, and its pointer must survive.
    if (gTable == this)
        gTable = nullptr;
}

void TTable::doClickTableEntry(int row, int column)
{
    selectedRow = lastClickedRow = row + 1;
    selectedColumn = lastClickedColumn = column + 1;
    table->update();
}

void TTable::doSelectionChanged()
{
    int row = table->currentRow() + 1;
    int column = table->currentColumn() + 1;
    if (row != selectedRow) {
        selectedRow = row;
        ListenerMessage message{kMessageSelectRow, &row};
        broadcast(&message);
    }
    if (column != selectedColumn) {
        selectedColumn = column;
        ListenerMessage message{kMessageSelectColumn, &column};
        broadcast(&message);
    }
}

bool TTable::handleMessage(ListenerMessage* message)
{
    const bool isRow = message->code == kMessageSelectRow;
    const bool isColumn = message->code == kMessageSelectColumn;
    if (!isRow && !isColumn)
        return false;
    if (!message->data)
        return true;
    const int d = *static_cast<int*>(message->data);
    const int count = isRow ? rows : columns;
    // The -1 that a closing table broadcasts ends here, so it leaves this selection alone.
    if (d <= 0 || d > count)
        return true;

    int& selected = isRow ? selectedRow : selectedColumn;
    if (d == selected) {
        selected = -1;
    } else {
        // Stored before selectRow or selectColumn, because these trigger doSelectionChanged, which
        // would otherwise see a new index and broadcast it.
        selected = d;
        if (isRow)
            table->selectRow(d - 1);
        else
            table->selectColumn(d - 1);
    }
    const int r = isRow ? d - 1 : 0;
    const int c = isRow ? 0 : d - 1;
    if (QTableWidgetItem* item = table->item(r, c))
        table->scrollToItem(item);
    table->update();
    return true;
}
