#pragma once

// TPeriodicTableDialog, "Choose Atomic Element": a picture of the periodic
// table (elements 1 to 92) with one clickable TElementFrame per element,
// named "widget_N" for atomic number N. The chosen cell has a red outline.

#include <QDialog>
#include <QFrame>

namespace Ui {
class TPeriodicTableDialog;
}

class TElementFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TElementFrame(QWidget* parent = nullptr);

    bool selected = false;

signals:
    void frameClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class TPeriodicTableDialog : public QDialog
{
    Q_OBJECT

public:
    TPeriodicTableDialog(int atomicNumber, QWidget* parent);
    ~TPeriodicTableDialog() override;

    // The element given at opening, then the one clicked last.
    int32_t atomicNumber = 0;
    TElementFrame* selectedFrame = nullptr;

public slots:
    void selectElement();

private:
    Ui::TPeriodicTableDialog* form;
};
