/*
 * Asks for a group's tag number and an optional colour and leaves both in public members. A picked
 * colour arrives in setGroupColor, which ticks the box, and the tick sets useColor through
 * useSelectedColorClicked. The typed number reaches groupNumber in accept, once it has passed its
 * check.
 */
#include "ui/dialogs/group_dialog.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>

#include "ui/frame/small_widgets.h"
#include "ui/frame/number_fields.h"
#include "ui_group_dialog.h"

TGroupDialog::TGroupDialog(int groupNumber, QWidget* parent)
    : QDialog(parent), groupNumber(groupNumber), form(new Ui::TGroupDialog)
{
    form->setupUi(this);
    checkBox = findChild<QCheckBox*>("checkBox");
    lineEdit = findChild<QLineEdit*>("lineEdit");
    colorButton = findChild<TColorButton*>("toolButton");
    connect(checkBox, &QCheckBox::stateChanged, this, &TGroupDialog::useSelectedColorClicked);
    // The number becomes an atom's label, which holds at most five characters.
    lineEdit->setValidator(new QIntValidator(0, 99999, this));
    lineEdit->setText(QString::number(groupNumber));
    colorButton->buttonColor = groupColor;
    connect(colorButton, &TColorButton::modified, this, &TGroupDialog::setGroupColor);
}

TGroupDialog::~TGroupDialog()
{
    delete form;
}

void TGroupDialog::setGroupColor(QColor color)
{
    groupColor = color;
    // Ticking a clear box emits stateChanged, which sets useColor; a box already ticked emits
    // nothing, and useColor is true by then.
    checkBox->setChecked(true);
}

void TGroupDialog::useSelectedColorClicked(int state)
{
    useColor = state != 0;
    if (useColor)
        colorButton->setEnabled(true);
}

void TGroupDialog::accept()
{
    const std::optional<double> typed =
        checkedField(lineEdit, QStringLiteral("Group Tag ID (Integer)"), wholeFromTo(0, 99999));
    if (!typed)
        return;
    groupNumber = static_cast<int>(*typed);
    QDialog::accept();
}
