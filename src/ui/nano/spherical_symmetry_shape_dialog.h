#pragma once

// TSphericalSymmetryShapeDialog: builds the icosahedron or the shells of the
// icosidodecahedral sums, keeps them in a list, steps through them, makes
// their duals and copies one into a window of its own. The preview on the
// right shows the current shape. The dialog is modeless; closing it only
// hides it.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDisplayObjectList;
class TShape;
class TSingleObjectDisplayWidget;

namespace Ui {
class TSphericalSymmetryShapeDialog;
}

class TSphericalSymmetryShapeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSphericalSymmetryShapeDialog(QWidget* parent = nullptr);
    // Deletes the list with every listed shape and the duals made only for
    // stepping; windows made from the shapes keep their copies.
    ~TSphericalSymmetryShapeDialog() override;

    // The listed shape at the index (counted from the first added), or null.
    TShape* shapeAt(int position) const;
    int shapeCount() const;

public slots:
    void createShape();
    void nextShape();
    void previousShape();
    void createDual();
    void showDual();
    void createSeparateWindow();
    void createOctahedralparticle();

public:
    Ui::TSphericalSymmetryShapeDialog* form = nullptr; // owned
    TSingleObjectDisplayWidget* objectWidget = nullptr;
    QComboBox* shape = nullptr;
    QLineEdit* cardinality = nullptr;
    QPushButton* next = nullptr;
    QPushButton* previous = nullptr;
    QPushButton* createDualButton = nullptr;
    QPushButton* showDualButton = nullptr;
    QPushButton* createSeparateWindowButton = nullptr;

    TDisplayObjectList* shapeList = nullptr; // owned; made with the first shape
    int index = -1;
    TShape* currentShape = nullptr; // the one in the preview

private:
    void addShape(TShape* newShape);
    void showShape(TShape* newShape);
    // Gives the current shape a dual to step to when it has none.
    void ensureDual(TShape* of);
};

// The application's command: a new dialog, without a parent, shown modeless.
TSphericalSymmetryShapeDialog* runSymmetryShapesCommand();
