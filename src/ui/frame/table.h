#pragma once

// A window with a table of numbers. It tells its listeners which row and
// column the user selects ('sRow' and 'sCol' with a pointer to the 1-based
// index, -1 for none) and follows the same messages from others.

#include "ui/frame/window.h"
#include "core/listener.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class QTableWidget;
class TArray2D;

class TTable : public TWindow, public TCommander
{
    Q_OBJECT

public:
    explicit TTable(TCommander* commander = nullptr);
    ~TTable() override;

    // 'sRow' and 'sCol': selects the row or column, or clears the remembered
    // one when it is selected already. Indexes outside the table are ignored
    // (and count as handled). Other codes are not handled.
    bool handleMessage(ListenerMessage* message) override;

    QString title;
    TArray2D* array = nullptr; // optional owned pixel store, deleted with the table
    QTableWidget* table = nullptr; // the central widget
    QStringList rowLabels;
    QStringList columnLabels;
    int rows = 8;
    int columns = 10;
    std::int16_t columnWidth = 60;
    std::int16_t rowHeight = 24;
    int selectedRow = -1;    // 1-based, -1 for none
    int selectedColumn = -1; // 1-based, -1 for none
    int lastClickedRow = 0;
    int lastClickedColumn = 0;

public slots:
    // Stores the clicked cell (row and column from 0) without broadcasting.
    void doClickTableEntry(int row, int column);
    // Broadcasts the row, then the column, that changed.
    void doSelectionChanged();
};

// The most recently created table; null when it is gone.
extern TTable* gTable;
