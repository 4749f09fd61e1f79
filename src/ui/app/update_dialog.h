#pragma once

// The offer of a newer version: the running and the current version side by
// side, with a button that goes to the update page and one that declines.

#include <QDialog>

class QDialogButtonBox;
class QLabel;

class TUpdateApplicationDialog : public QDialog
{
    Q_OBJECT

public:
    TUpdateApplicationDialog(const QString& runningVersion, const QString& currentVersion,
                             QWidget* parent = nullptr);

    QLabel* versionNumber = nullptr;
    QLabel* newVersionNumber = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};
