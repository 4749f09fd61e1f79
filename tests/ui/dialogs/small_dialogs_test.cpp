#include "dialog_test_support.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "ui/frame/small_widgets.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/choose_unit_cell_content_dialog.h"
#include "ui/dialogs/edit_plane_dialog.h"
#include "ui/dialogs/group_dialog.h"
#include "ui/dialogs/number_of_slices_dialog.h"
#include "model/nano/plane.h"

using SmallDialogsTest = DialogTest;

TEST_F(SmallDialogsTest, GroupDialogTicksTheBoxWheneverTheColourButtonReports)
{
    TGroupDialog dialog(7, nullptr);
    EXPECT_EQ(dialog.lineEdit->text(), "7");
    EXPECT_FALSE(dialog.checkBox->isChecked());
    dialog.colorButton->click(); // colour chooser cancelled: the colour stays, the box is ticked
    EXPECT_TRUE(dialog.checkBox->isChecked());
    EXPECT_TRUE(dialog.useColor);
    EXPECT_EQ(dialog.groupColor, QColor(Qt::cyan));

    scriptedUi().queueAnswer(QColor(Qt::red));
    dialog.colorButton->click();
    EXPECT_EQ(dialog.groupColor, QColor(Qt::red));
    dialog.checkBox->setChecked(false);
    EXPECT_FALSE(dialog.useColor);
    dialog.accept();
    EXPECT_EQ(dialog.groupNumber, 7); // unchanged text: the proposed number

    TGroupDialog typed(3, nullptr);
    typed.lineEdit->setText("12");
    typed.accept();
    EXPECT_EQ(typed.groupNumber, 12);
}

TEST_F(SmallDialogsTest, PlaneControlAppliesAtOnceAndRebuildsOnlyWhenNeeded)
{
    TCrystal crystal;
    crystal.setName("Cu");
    crystal.planeIndices = Vector4(1, 1, 1, 0);
    crystal.planeOpacity = 0.6f;
    TEditPlaneDialog dialog(&crystal, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Plane Control: Cu");
    EXPECT_EQ(child<QSlider>(&dialog, "opacity")->value(), 60);
    EXPECT_EQ(crystal.plane, nullptr);

    // Show Plane on a crystal without a polygon builds it, indices unchanged.
    child<QCheckBox>(&dialog, "showPlane")->setChecked(true);
    ASSERT_NE(crystal.plane, nullptr);
    EXPECT_TRUE(crystal.showPlane);

    // Opacity alone: no rebuild (a rebuild would set the vertex count again).
    crystal.planeVertexCount = 0;
    child<QSlider>(&dialog, "opacity")->setValue(25);
    EXPECT_FLOAT_EQ(crystal.planeOpacity, 0.25f);
    EXPECT_EQ(crystal.planeVertexCount, 0);

    // Every keystroke applies: a lone minus sign is index 0, and rebuilds.
    typeInto(child<QLineEdit>(&dialog, "planeH"), "-");
    EXPECT_EQ(crystal.planeIndices.x, 0.0);
    EXPECT_GT(crystal.planeVertexCount, 0);

    dialog.changeColor(QColor(Qt::green));
    EXPECT_TRUE(crystal.planeColor == kGreenColor);
    child<QPushButton>(&dialog, "close")->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SmallDialogsTest, SlicesDialogOffersOneToTheLargestNumber)
{
    int slices = 3;
    getNumberOfSlicesDialog dialog(10.0f, &slices, nullptr);
    EXPECT_EQ(dialog.numSlices->maximum(), 3);
    EXPECT_EQ(dialog.sliceThickness->text(), "3.33333");
    dialog.numSlices->setValue(2);
    EXPECT_EQ(dialog.sliceThickness->text(), "5");
    dialog.numSlices->setValue(7); // above the largest: refused by the range
    dialog.accept();
    EXPECT_EQ(slices, 3);

    int one = 1;
    scriptedUi().queueDialog([](QDialog* d) {
        auto* box = child<QSpinBox>(d, "numSlices");
        EXPECT_EQ(box->minimum(), 1);
        EXPECT_EQ(box->maximum(), 1);
        EXPECT_EQ(child<QLabel>(d, "sliceThickness")->text(), "10");
        d->accept();
    });
    EXPECT_TRUE(askNumberOfSlices(10.0f, &one, nullptr));
    EXPECT_FALSE(askNumberOfSlices(10.0f, &one, nullptr)); // cancelled
}

TEST_F(SmallDialogsTest, CellContentIsReadWhateverTheResult)
{
    TChooseUnitCellContentDialog dialog(nullptr);
    dialog.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.includeAllLayers());
    child<QRadioButton>(&dialog, "radioButtonIncludeOne")->setChecked(true);
    EXPECT_FALSE(dialog.includeAllLayers());
}
