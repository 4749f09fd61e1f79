#pragma once

// The six space-group choosers, one per crystal system: a picture of the
// system's group symbols laid out as a clickable grid, a line edit for the
// group number and, for four systems, a check box for the second setting
// (the rhombohedral axes of the trigonal groups). Frameless; the crystal
// data dialog places one at the mouse cursor for a single modal run.

#include <QDialog>
#include <QPoint>

class QCheckBox;
class QLineEdit;
class TClickableMap;

namespace Ui {
class TMonoclinicSpacegroupDialog;
class TOrthorhombicSpacegroupDialog;
class TTetragonalSpacegroupDialog;
class TTrigonalSpacegroupDialog;
class THexagonalSpacegroupDialog;
class TCubicSpacegroupDialog;
}

// The picture grid and group range of one chooser.
struct SpaceGroupChooserGrid {
    int first = 1;
    int last = 15;
    int originX = 6;
    int originY = 6;
    int columns = 5;
    int rows = 3;
    int cellCount() const { return last - first + 1; }
};

// Row of the crystal data dialog's system combo box for a group number:
// 0 monoclinic (1-15, and any number outside 1-230), 1 orthorhombic,
// 2 tetragonal, 3 trigonal, 4 hexagonal, 5 cubic.
int crystalSystemRow(int group);
// The grid of the chooser of a combo row (0..5).
SpaceGroupChooserGrid spaceGroupChooserGrid(int row);

// What the six choosers share; each subclass builds its own form and then
// calls setUpChooser.
class TSpaceGroupChooser : public QDialog
{
    Q_OBJECT

public:
    // The group chosen so far; read after OK.
    int spaceGroup = 1;
    // The "secondSetting" box's state; false for the forms without one.
    bool secondSettingChecked() const;
    const SpaceGroupChooserGrid& grid() const { return chooserGrid; }

public slots:
    // A click on map cell index (-1 outside the grid).
    void chooseSpaceGroup(int index);
    // A typed number; one outside the system's range is shown but not taken.
    void spaceGroupEdited(const QString& text);

protected:
    TSpaceGroupChooser(const SpaceGroupChooserGrid& grid, QWidget* parent);
    // Frameless, the validator, the group, the box and the map's grid, then
    // the line edit's connection (after its text is set, so that setting it
    // does not re-enter spaceGroupEdited).
    void setUpChooser(int group, bool secondSetting);

    SpaceGroupChooserGrid chooserGrid;
    QLineEdit* numberEdit = nullptr;
    QCheckBox* settingBox = nullptr;
    TClickableMap* map = nullptr;

private:
    void selectGroup(int group);
};

class TMonoclinicSpacegroupDialog : public TSpaceGroupChooser
{
    Q_OBJECT
public:
    TMonoclinicSpacegroupDialog(int group, QWidget* parent);
    ~TMonoclinicSpacegroupDialog() override;

private:
    Ui::TMonoclinicSpacegroupDialog* form;
};

class TOrthorhombicSpacegroupDialog : public TSpaceGroupChooser
{
    Q_OBJECT
public:
    TOrthorhombicSpacegroupDialog(int group, bool secondSetting, QWidget* parent);
    ~TOrthorhombicSpacegroupDialog() override;

private:
    Ui::TOrthorhombicSpacegroupDialog* form;
};

class TTetragonalSpacegroupDialog : public TSpaceGroupChooser
{
    Q_OBJECT
public:
    TTetragonalSpacegroupDialog(int group, bool secondSetting, QWidget* parent);
    ~TTetragonalSpacegroupDialog() override;

private:
    Ui::TTetragonalSpacegroupDialog* form;
};

class TTrigonalSpacegroupDialog : public TSpaceGroupChooser
{
    Q_OBJECT
public:
    TTrigonalSpacegroupDialog(int group, bool secondSetting, QWidget* parent);
    ~TTrigonalSpacegroupDialog() override;

private:
    Ui::TTrigonalSpacegroupDialog* form;
};

class THexagonalSpacegroupDialog : public TSpaceGroupChooser
{
    Q_OBJECT
public:
    THexagonalSpacegroupDialog(int group, QWidget* parent);
    ~THexagonalSpacegroupDialog() override;

private:
    Ui::THexagonalSpacegroupDialog* form;
};

class TCubicSpacegroupDialog : public TSpaceGroupChooser
{
    Q_OBJECT
public:
    TCubicSpacegroupDialog(int group, bool secondSetting, QWidget* parent);
    ~TCubicSpacegroupDialog() override;

private:
    Ui::TCubicSpacegroupDialog* form;
};

// Builds the chooser of combo row (0..5) on the current group when it lies
// in the row's range (else the range's first group, with the box
// unchecked), places its top-left corner at `at`, runs it through the
// user-interaction layer and deletes it. After OK: true, the chosen group in
// *chosenGroup and, for the rows with a box, its state in *chosenSetting
// (left as it was for rows 0 and 4).
bool runSpaceGroupChooser(QWidget* parent, const QPoint& at, int group, bool secondSetting, int row,
                          int* chosenGroup, bool* chosenSetting);
