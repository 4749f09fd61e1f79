#pragma once

// THDFFileInspector: a dialog class of the HDF5 inspector with no slots and
// no behaviour of its own; nothing creates it. The inspector that browses
// files is THDFFileInspectorWindow.

#include <QDialog>

class THDFFileInspector : public QDialog
{
    Q_OBJECT

public:
    explicit THDFFileInspector(QWidget* parent = nullptr) : QDialog(parent) {}
};
