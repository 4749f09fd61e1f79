/*
 * Loads a crystal's symmetry operators into a three-column table and, on OK, joins each complete
 * row back into one comma-separated text, checks it and hands the whole list to the crystal. Cell
 * edits travel from cellChanged through handleCellChanged and textChanged to handleTextChanged,
 * which sets modified once filled is true. The operator list itself is written only in accept,
 * after every row has passed, while adding or deleting a row changes the crystal's group number at
 * once.
 */
#include "ui/dialogs/symmops_dialog.h"

#include <QTableWidget>
#include <algorithm>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/space_group.h"
#include "ui/dialogs/dialog_support.h"
#include "ui_symmops_dialog.h"

TSymmopsDialog::TSymmopsDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), crystal(crystal), form(new Ui::TSymmopsDialog)
{
    form->setupUi(this);
    table = findChild<QTableWidget*>("tableWidget");
    connect(table, &QTableWidget::cellChanged, this, &TSymmopsDialog::handleCellChanged);
    connect(this, &TSymmopsDialog::textChanged, this, &TSymmopsDialog::handleTextChanged);

    // The count bounds the index into symmetryOperatorText, so a negative or too large one is cut
    // to the permitted range first.
    const int count = std::clamp<int>(crystal->symmetryOperatorCount, 0, kMaxSymmetryOperators);
    table->setRowCount(count);
    for (int k = 0; k < count; ++k) {
        const QStringList parts = splitOperator(QString::fromLatin1(crystal->symmetryOperatorText[k]));
        for (int column = 0; column < 3; ++column)
            table->setItem(k, column, new QTableWidgetItem(parts[column]));
    }
    // setItem emits cellChanged too. Because filled turns true only after the loop, loading the
    // table does not count as an edit.
    filled = true;
    modified = false;
    makeOkButtonDefault(this);
}

TSymmopsDialog::~TSymmopsDialog()
{
    delete form;
}

QStringList TSymmopsDialog::splitOperator(const QString& text)
{
    // For "-x+1/2,y,z" first is 6 and second is 8, which gives "-x+1/2", "y" and "z". Any further
    // comma stays in the third part.
    const qsizetype first = text.indexOf(',');
    const qsizetype second = first < 0 ? -1 : text.indexOf(',', first + 1);
    if (second < 0)
        return {text.simplified(), QString(), QString()};
    return {text.left(first).simplified(), text.mid(first + 1, second - first - 1).simplified(),
            text.mid(second + 1).simplified()};
}

void TSymmopsDialog::handleCellChanged(int row, int column)
{
    if (column < 0 || column > 2)
        return;
    const QTableWidgetItem* cell = table->item(row, column);
    emit textChanged(row, column, cell ? cell->text() : QString());
}

void TSymmopsDialog::handleTextChanged(int, int, QString)
{
    if (filled)
        modified = true;
}

void TSymmopsDialog::addSymmop()
{
    int r = table->currentRow();
    // Without a current row the new one goes to the end. In an empty table r becomes -1 and the
    // row is inserted at 0.
    if (r < 0)
        r = table->rowCount() - 1;
    table->insertRow(r + 1);
    const char* identity[3] = {"x", "y", "z"};
    for (int column = 0; column < 3; ++column)
        table->setItem(r + 1, column, new QTableWidgetItem(QString::fromLatin1(identity[column])));
    crystal->spaceGroupNumber = 1;
    modified = true;
}

void TSymmopsDialog::deleteSymmop()
{
    const int r = table->currentRow();
    if (r >= 0)
        table->removeRow(r);
    crystal->spaceGroupNumber = 1;
    // Removing a row emits no cellChanged, so the flag has to be set here.
    modified = true;
}

void TSymmopsDialog::accept()
{
    // Text in a cell editor that is still open has not reached its item yet, and the loop below
    // reads items only.
    commitOpenCellEditor(table);

    std::vector<QByteArray> texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        QByteArray parts[3];
        bool complete = true;
        for (int column = 0; column < 3 && complete; ++column) {
            const QTableWidgetItem* cell = table->item(row, column);
            complete = cell && !cell->text().isEmpty();
            if (complete)
                parts[column] = cell->text().toLatin1();
        }
        // A row with a missing or empty cell is dropped without a message and does not count
        // towards the limit.
        if (!complete)
            continue;
        const QByteArray joined = parts[0] + ',' + parts[1] + ',' + parts[2];
        if (texts.size() == static_cast<size_t>(kMaxSymmetryOperators)) {
            showDialogMessage(QStringLiteral("Row %1 holds one symmetry operator too many: at most %2 can be used.")
                       .arg(row + 1)
                       .arg(kMaxSymmetryOperators));
            return;
        }
        // The size includes both commas; one byte is kept free for the terminating zero.
        if (joined.size() > kSymmetryOperatorTextSize - 1) {
            showDialogMessage(QStringLiteral("The symmetry operator in row %1 is longer than %2 characters.")
                       .arg(row + 1)
                       .arg(kSymmetryOperatorTextSize - 1));
            return;
        }
        Matrix4 matrix;
        QString reason;
        if (!parseSymmetryOperator(joined.constData(), matrix, &reason)) {
            showDialogMessage(QStringLiteral("The symmetry operator in row %1 cannot be read: %2").arg(row + 1).arg(reason));
            return;
        }
        texts.push_back(joined);
    }
    // These pointers borrow the buffers held by texts, which must stay alive and unchanged until
    // setSymmetryOperators returns.
    std::vector<const char*> pointers;
    for (const QByteArray& text : texts)
        pointers.push_back(text.constData());
    // Refuses an empty list with its own message; the dialog then stays open.
    if (!crystal->setSymmetryOperators(pointers.data(), static_cast<int>(pointers.size())))
        return;
    QDialog::accept();
}
