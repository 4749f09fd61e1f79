#pragma once

// TOpenMRCFileDialog: whether an MRC file of several sections opens as an
// image stack or as a 3-D image volume.

#include <QDialog>

namespace Ui {
class TOpenMRCFileDialog;
}

class TOpenMRCFileDialog : public QDialog
{
    Q_OBJECT

public:
    // *openAsStack is written on OK only: true for "Image Stack", false for
    // "3D Image Volume". "Image Stack" starts checked.
    TOpenMRCFileDialog(bool* openAsStack, QWidget* parent);
    ~TOpenMRCFileDialog() override;

public slots:
    void accept() override;

public:
    bool* openAsStack = nullptr; // the caller's
    Ui::TOpenMRCFileDialog* form = nullptr; // owned
};
