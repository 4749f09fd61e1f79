/*
 * Lets the user pick a space group of one crystal system by clicking a picture cell or typing a
 * number. runSpaceGroupChooser builds the dialog for a row of kGrids; its constructor sets up the
 * form and then calls setUpChooser, which finds the widgets by name and connects them. Clicks and
 * typed numbers both end in selectGroup, which keeps spaceGroup and the highlighted cell in step.
 * The result is read from the dialog after OK, before it is deleted.
 */
#include "ui/dialogs/spacegroup_dialogs.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>

#include "core/user_interaction.h"
#include "ui/dialogs/clickable_map.h"
#include "ui_cubic_spacegroup_dialog.h"
#include "ui_hexagonal_spacegroup_dialog.h"
#include "ui_monoclinic_spacegroup_dialog.h"
#include "ui_orthorhombic_spacegroup_dialog.h"
#include "ui_tetragonal_spacegroup_dialog.h"
#include "ui_trigonal_spacegroup_dialog.h"

namespace {

// Every picture cell is 57 x 23 pixels.
constexpr int kCellWidth = 57;
constexpr int kCellHeight = 23;

// First and last group, origin x and y, columns, rows. The index is the combo row, and the dialog
// constructors and the switch in runSpaceGroupChooser rely on the same order. The ranges cover 1
// to 230 without gaps. A grid may have spare cells: groups 16 to 74 are 59 groups in 10 x 6 = 60
// cells.
const SpaceGroupChooserGrid kGrids[6] = {
    {1, 15, 6, 6, 5, 3},    {16, 74, 6, 6, 10, 6},   {75, 142, 6, 6, 10, 7},
    {143, 167, 6, 6, 5, 5}, {168, 194, 6, 6, 5, 6},  {195, 230, 4, 6, 8, 5},
};

} // namespace

int crystalSystemRow(int group)
{
    // Row 0 is not tested because it is also the answer for numbers that fit nowhere: 167 gives
    // row 3, while 0 and 231 give row 0.
    for (int row = 5; row >= 1; --row)
        if (group >= kGrids[row].first && group <= kGrids[row].last)
            return row;
    return 0;
}

SpaceGroupChooserGrid spaceGroupChooserGrid(int row)
{
    // A row outside 0 to 5 gets the first grid.
    return kGrids[row >= 0 && row < 6 ? row : 0];
}

// --- the shared chooser ----------------------------------------------------------------------

TSpaceGroupChooser::TSpaceGroupChooser(const SpaceGroupChooserGrid& grid, QWidget* parent)
    : QDialog(parent), chooserGrid(grid)
{
}

// Needs the subclass's setupUi to have run, since the widgets are looked up among the dialog's
// children. A form may lack any of the three; that part is then skipped.
void TSpaceGroupChooser::setUpChooser(int group, bool secondSetting)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    spaceGroup = group;

    numberEdit = findChild<QLineEdit*>("lineEdit");
    settingBox = findChild<QCheckBox*>("secondSetting");
    map = findChild<TClickableMap*>("mapLabel");
    if (numberEdit) {
        // Admits the numbers of all systems, not just this one's; spaceGroupEdited does the
        // narrower check.
        numberEdit->setValidator(new QIntValidator(1, 230, this));
        numberEdit->setText(QString::number(group));
    }
    if (settingBox)
        settingBox->setChecked(secondSetting);
    if (map) {
        map->cellSize = QSize(kCellWidth, kCellHeight);
        map->originX = chooserGrid.originX;
        map->originY = chooserGrid.originY;
        map->cellCount = chooserGrid.cellCount();
        map->rowCount = chooserGrid.rows;
        map->columnCount = chooserGrid.columns;
        connect(map, &TClickableMap::clicked, this, &TSpaceGroupChooser::chooseSpaceGroup);
        // Cells count from 0 at the system's first group: group 20 in the orthorhombic grid is
        // cell 4.
        map->selectedIndex = group - chooserGrid.first;
        map->update();
    }
    if (numberEdit)
        connect(numberEdit, &QLineEdit::textChanged, this, &TSpaceGroupChooser::spaceGroupEdited);
}

bool TSpaceGroupChooser::secondSettingChecked() const
{
    return settingBox && settingBox->isChecked();
}

// Leaves the line edit alone, so a number being typed is not rewritten under the cursor.
void TSpaceGroupChooser::selectGroup(int group)
{
    spaceGroup = group;
    if (map) {
        map->selectedIndex = group - chooserGrid.first;
        map->update();
    }
}

void TSpaceGroupChooser::chooseSpaceGroup(int index)
{
    // The bound is the number of groups, not of cells: the orthorhombic grid's spare cell 59 is
    // refused, and trigonal cell 24 gives 143 + 24 = 167.
    if (index < 0 || index >= chooserGrid.cellCount() || chooserGrid.first + index == spaceGroup)
        return;
    selectGroup(chooserGrid.first + index);
    // Re-enters spaceGroupEdited, which finds the same group.
    if (numberEdit)
        numberEdit->setText(QString::number(spaceGroup));
}

void TSpaceGroupChooser::spaceGroupEdited(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    // Numbers on the way to a valid one are passed over: typing 150 in the trigonal chooser
    // ignores 1 and 15, then takes 150. Empty text fails the conversion and keeps the last group.
    if (!ok || number < chooserGrid.first || number > chooserGrid.last || number == spaceGroup)
        return;
    selectGroup(number);
}

// --- the six forms ---------------------------------------------------------------------------

TMonoclinicSpacegroupDialog::TMonoclinicSpacegroupDialog(int group, QWidget* parent)
    : TSpaceGroupChooser(kGrids[0], parent), form(new Ui::TMonoclinicSpacegroupDialog)
{
    // The widgets must exist before setUpChooser searches for them; the other five constructors
    // keep the same order.
    form->setupUi(this);
    setUpChooser(group, false);
}

TMonoclinicSpacegroupDialog::~TMonoclinicSpacegroupDialog()
{
    // Frees only the generated struct of pointers; the widgets belong to the dialog and go with
    // it.
    delete form;
}

TOrthorhombicSpacegroupDialog::TOrthorhombicSpacegroupDialog(int group, bool secondSetting, QWidget* parent)
    : TSpaceGroupChooser(kGrids[1], parent), form(new Ui::TOrthorhombicSpacegroupDialog)
{
    form->setupUi(this);
    setUpChooser(group, secondSetting);
}

TOrthorhombicSpacegroupDialog::~TOrthorhombicSpacegroupDialog()
{
    delete form;
}

TTetragonalSpacegroupDialog::TTetragonalSpacegroupDialog(int group, bool secondSetting, QWidget* parent)
    : TSpaceGroupChooser(kGrids[2], parent), form(new Ui::TTetragonalSpacegroupDialog)
{
    form->setupUi(this);
    setUpChooser(group, secondSetting);
}

TTetragonalSpacegroupDialog::~TTetragonalSpacegroupDialog()
{
    delete form;
}

TTrigonalSpacegroupDialog::TTrigonalSpacegroupDialog(int group, bool secondSetting, QWidget* parent)
    : TSpaceGroupChooser(kGrids[3], parent), form(new Ui::TTrigonalSpacegroupDialog)
{
    form->setupUi(this);
    setUpChooser(group, secondSetting);
}

TTrigonalSpacegroupDialog::~TTrigonalSpacegroupDialog()
{
    delete form;
}

THexagonalSpacegroupDialog::THexagonalSpacegroupDialog(int group, QWidget* parent)
    : TSpaceGroupChooser(kGrids[4], parent), form(new Ui::THexagonalSpacegroupDialog)
{
    form->setupUi(this);
    // With no second setting to pass on, false stands in for it, as in the monoclinic chooser.
    setUpChooser(group, false);
}

THexagonalSpacegroupDialog::~THexagonalSpacegroupDialog()
{
    delete form;
}

TCubicSpacegroupDialog::TCubicSpacegroupDialog(int group, bool secondSetting, QWidget* parent)
    : TSpaceGroupChooser(kGrids[5], parent), form(new Ui::TCubicSpacegroupDialog)
{
    form->setupUi(this);
    setUpChooser(group, secondSetting);
}

TCubicSpacegroupDialog::~TCubicSpacegroupDialog()
{
    delete form;
}

// --- running one ------------------------------------------------------------------------------

bool runSpaceGroupChooser(QWidget* parent, const QPoint& at, int group, bool secondSetting, int row,
                          int* chosenGroup, bool* chosenSetting)
{
    if (row < 0 || row > 5)
        return false;
    const SpaceGroupChooserGrid& grid = kGrids[row];
    // A setting only means something together with its own group, so both are dropped when the
    // user has switched systems: group 225 with row 1 opens on 16 with the box unchecked.
    const bool inRange = group >= grid.first && group <= grid.last;
    const int initialGroup = inRange ? group : grid.first;
    const bool initialSetting = inRange && secondSetting;

    TSpaceGroupChooser* chooser = nullptr;
    // The range check above leaves only row 5 for the default case.
    switch (row) {
    case 0: chooser = new TMonoclinicSpacegroupDialog(initialGroup, parent); break;
    case 1: chooser = new TOrthorhombicSpacegroupDialog(initialGroup, initialSetting, parent); break;
    case 2: chooser = new TTetragonalSpacegroupDialog(initialGroup, initialSetting, parent); break;
    case 3: chooser = new TTrigonalSpacegroupDialog(initialGroup, initialSetting, parent); break;
    case 4: chooser = new THexagonalSpacegroupDialog(initialGroup, parent); break;
    default: chooser = new TCubicSpacegroupDialog(initialGroup, initialSetting, parent); break;
    }
    chooser->move(at);
    const bool accepted = userInteraction().runDialog(chooser) == QDialog::Accepted;
    // Read while the dialog still exists. After a cancel, both outputs keep their old values.
    if (accepted) {
        *chosenGroup = chooser->spaceGroup;
        // Rows 0 and 4 have no box; the false that secondSettingChecked returns for them would
        // overwrite the caller's setting.
        if (row != 0 && row != 4)
            *chosenSetting = chooser->secondSettingChecked();
    }
    // The parent would otherwise keep the finished dialog alive until its own end.
    delete chooser;
    return accepted;
}
