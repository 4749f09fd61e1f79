#pragma once

// TGroupDialog: the tag number of a group of selected atoms and, optionally,
// their colour. The caller reads groupNumber, the box (useColor) and
// groupColor after OK.

#include <QColor>
#include <QDialog>

class QCheckBox;
class QLineEdit;
class TColorButton;

namespace Ui {
class TGroupDialog;
}

class TGroupDialog : public QDialog
{
    Q_OBJECT

public:
    TGroupDialog(int groupNumber, QWidget* parent);
    ~TGroupDialog() override;

    int32_t groupNumber = 1;
    QCheckBox* checkBox = nullptr;
    QLineEdit* lineEdit = nullptr;
    TColorButton* colorButton = nullptr;
    QColor groupColor = Qt::cyan;
    bool useColor = false;

public slots:
    // The colour button reports after its chooser closes, also when it was
    // cancelled: the box is ticked either way.
    void setGroupColor(QColor color);
    void useSelectedColorClicked(int state);
    // The typed number; a text that is no number keeps the proposed one.
    void accept() override;

private:
    Ui::TGroupDialog* form;
};
