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

    // Every keystroke applies and rebuilds; a lone minus sign, on the way to
    // -1, gives no plane and leaves the one in use.
    typeInto(child<QLineEdit>(&dialog, "planeH"), "-");
    EXPECT_EQ(crystal.planeIndices.x, 1.0);
    EXPECT_EQ(crystal.planeVertexCount, 0);
    typeInto(child<QLineEdit>(&dialog, "planeH"), "-1");
    EXPECT_EQ(crystal.planeIndices.x, -1.0);
    EXPECT_GT(crystal.planeVertexCount, 0);

    dialog.changeColor(QColor(Qt::green));
    EXPECT_TRUE(crystal.planeColor == kGreenColor);
    child<QPushButton>(&dialog, "close")->click();
    EXPECT_FALSE(dialog.isVisible());
}

// What is left in an index field that gives no plane is refused once the
// user leaves the field: a message names it, the fields show the plane in
// use again, and that plane stays drawn (and is the one atoms are hidden by).
TEST_F(SmallDialogsTest, PlaneControlRefusesIndicesThatGiveNoPlane)
{
    TCrystal crystal;
    crystal.planeIndices = Vector4(0, 0, 1, 0);
    TEditPlaneDialog dialog(&crystal, nullptr);
    child<QCheckBox>(&dialog, "showPlane")->setChecked(true);
    child<QCheckBox>(&dialog, "hideAtomsOutside")->setChecked(true);
    ASSERT_NE(crystal.plane, nullptr);
    const int corners = crystal.planeVertexCount;
    ASSERT_GT(corners, 0);
    const QString index = "\"%1\" must be a whole number from -999 to 999.";
    const struct {
        const char* field;
        const char* typed;
        QString message;
    } cases[] = {
        {"planeH", "", index.arg("h")},       {"planeH", "abc", index.arg("h")},
        {"planeK", "-", index.arg("k")},      {"planeK", "1.5", index.arg("k")},
        {"planeL", "1e38", index.arg("l")},   {"planeL", "nan", index.arg("l")},
        {"planeL", "1000", index.arg("l")},   {"planeL", "0", "\"h\", \"k\" and \"l\" must not all be 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " '" << c.typed << "'");
        scriptedUi().clear();
        auto* field = child<QLineEdit>(&dialog, c.field);
        field->setText(c.typed); // pasted: typed key by key, "1" of "1.5" would apply
        emit field->editingFinished();
        QApplication::processEvents();
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message});
        EXPECT_EQ(child<QLineEdit>(&dialog, "planeH")->text() + child<QLineEdit>(&dialog, "planeK")->text()
                      + child<QLineEdit>(&dialog, "planeL")->text(),
                  "001");
        EXPECT_EQ(crystal.planeIndices, Vector4(0, 0, 1, 0));
        EXPECT_EQ(crystal.planeVertexCount, corners);
        EXPECT_TRUE(crystal.hideAtomsOutside);
    }

    // (0 0 0) on the way from (0 0 1) to (1 0 0) waits while the focus is
    // still in one of the three fields.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    scriptedUi().clear();
    auto* h = child<QLineEdit>(&dialog, "planeH");
    auto* l = child<QLineEdit>(&dialog, "planeL");
    l->setFocus();
    typeInto(l, "0");
    h->setFocus(); // l's editing is finished here
    QApplication::processEvents();
    ASSERT_TRUE(h->hasFocus());
    typeInto(h, "1");
    QApplication::processEvents();
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_EQ(crystal.planeIndices, Vector4(1, 0, 0, 0));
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
