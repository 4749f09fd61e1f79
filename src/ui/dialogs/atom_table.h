#pragma once

// TAtomTable: the table of atom rows used by the basis-atoms and the
// unit-cell dialogs. Every change of a cell's text in columns 0..7 comes out
// as one textChanged(row, column, text) signal, and a double click on a
// colour cell (column 8) offers the colour chooser. The table connects both
// signals to its parent's handleTextChanged and handleColorChanged slots
// when the parent has them.

#include <QColor>
#include <QTableWidget>

struct AtomSite;

class TAtomTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit TAtomTable(QWidget* parent = nullptr);

    // The cell texts of an atom row: symbol, tag ("-" for an empty label),
    // x, y, z and B with four decimals, the occupancy in occupancyFormat.
    static QStringList rowTexts(const AtomSite& atom, const char* occupancyFormat);

    // Widths 50, 28, 64, 64, 64, 64 of columns 0..5.
    void setAtomColumnWidths();

signals:
    void colorChanged(int row, QColor color);
    void textChanged(int row, int column, QString text);

public slots:
    void handleCellDoubleClicked(int row, int column);
    void handleCellChanged(int row, int column);
};
