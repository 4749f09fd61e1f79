#pragma once

// "Create New Image": the size, the kind (real or complex) and the content
// of a synthetic image, written into a NewImageParameters record on OK.

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include "core/system_memory.h"

struct NewImageParameters;

namespace Ui {
class TCreateNewImageDialog;
}

class TCreateNewImageDialog : public QDialog
{
    Q_OBJECT

public:
    // Fills the fields from the record, which must outlive the dialog.
    TCreateNewImageDialog(NewImageParameters* record, QWidget* parent);
    ~TCreateNewImageDialog() override;

public slots:
    // Copies the fields into the record and closes. A side or a value of the
    // chosen fill that cannot be used is refused with a message naming its
    // field, and an image larger than new images may be, or than the memory
    // free, with a message giving its size; the record stays untouched and
    // the dialog open.
    void accept() override;

public:
    // Why the record's image cannot be made (too many pixels, or more memory
    // than available, in bytes, when that is not negative); empty when it can.
    static QString sizeProblem(const NewImageParameters& next, qint64 available);

    Ui::TCreateNewImageDialog* form = nullptr; // owned
    NewImageParameters* record = nullptr;      // not owned
    // The memory the system can still give (tests stand in for the machine).
    qint64 (*memoryFree)() = availableMemory;
};

// The New Image command: the dialog on the program's record, then on OK a
// new image of that pattern titled "untitled" in a new image window.
void newImageDocument();
