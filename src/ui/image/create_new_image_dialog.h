#pragma once

// "Create New Image": the size, the kind (real or complex) and the content
// of a synthetic image, written into a NewImageParameters record on OK.

#include <QDialog>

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
    // Copies the fields into the record and closes. A width or height below
    // 0 or above 32767 (image sides are 16-bit) is refused with a message,
    // the record untouched and the dialog left open.
    void accept() override;

public:
    Ui::TCreateNewImageDialog* form = nullptr; // owned
    NewImageParameters* record = nullptr;      // not owned
};

// The New Image command: the dialog on the program's record, then on OK a
// new image of that pattern titled "untitled" in a new image window.
void newImageDocument();
