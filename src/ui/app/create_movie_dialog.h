#pragma once

// The dialog of the recording commands: which axis the structure turns about
// while a movie is recorded. The commands read the checked radio button by
// object name ("rotateX", "rotateY", "rotateZ", "rotateXYZ", "rotate111").

#include <QDialog>

class QDialogButtonBox;
class QGroupBox;
class QRadioButton;

class TCreateMovieDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TCreateMovieDialog(QWidget* parent = nullptr);
    ~TCreateMovieDialog() override;

    // The object name of the checked axis button.
    QString chosenAxis() const;

private:
    struct Form;
    Form* ui;
};
