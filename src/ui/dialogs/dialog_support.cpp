/*
 * Shared helpers that prepare a dialog's default button, flush a table's cell editor, show a
 * message and find the window of a crystal object.
 */
#include "ui/dialogs/dialog_support.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/frame/window.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal_object.h"

void makeOkButtonDefault(QDialog* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    // A dialog without that box, or a box without an OK button, is left unchanged.
    if (QPushButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr) {
        ok->setDefault(true);
        ok->setAutoDefault(true);
        ok->setFocus();
    }
}

void commitOpenCellEditor(QWidget* table)
{
    // The event can live on the stack because sendEvent returns only after delivery.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(table, &tab);
}

void showDialogMessage(const QString& text)
{
    userInteraction().showMessage(text, QString(), UserInteraction::kApplicationIcon);
}

TWindow* documentWindowOf(TCrystalObject* object)
{
    // The search starts at the owner widget itself, then climbs its parents.
    QWidget* widget = object && object->window ? object->window->ownerWidget() : nullptr;
    for (; widget; widget = widget->parentWidget())
        if (auto* window = qobject_cast<TWindow*>(widget))
            return window;
    return nullptr;
}
