#pragma once

// Small pieces every crystal dialog uses.

class QDialog;
class QWidget;
class QString;
class TCrystalObject;
class TWindow;

// Makes the button box "buttonBox"'s OK button the default and auto-default
// button and gives it the keyboard focus.
void makeOkButtonDefault(QDialog* dialog);

// Delivers a Tab key press (no modifiers, no text) to a table at once, so
// that an open cell editor commits its text before the table is read.
void commitOpenCellEditor(QWidget* table);

// A message of the program's own (application icon, no title).
void showDialogMessage(const QString& text);

// The document window that shows the object (its owner widget or the first
// TWindow above it), or null.
TWindow* documentWindowOf(TCrystalObject* object);
