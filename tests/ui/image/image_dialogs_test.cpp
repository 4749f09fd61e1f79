// The new-image dialog and command, and the image information dialog, run
// through the scripted user-interaction layer.

#include "image_window_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "model/image/new_image_pattern.h"
#include "ui/image/create_new_image_dialog.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/dm3_reader.h"
#include "ui/image/image_edit_dialog.h"
#include "scripted_user_interaction.h"

namespace {

// Finds a child widget by its object name and its type together. A miss fails the test and prints
// the name, but EXPECT does not leave the function, so the caller still gets null.
template <typename T>
T* field(QDialog* dialog, const char* name)
{
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Tries a line edit first and then a label, so one call reads both editable values and read-only
// ones. An unknown name yields a marker string that shows up in the comparison that follows,
// instead of a null pointer.
QString text(QDialog* dialog, const char* name)
{
    if (auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name)))
        return edit->text();
    if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name)))
        return label->text();
    return QStringLiteral("<missing>");
}

// Replaces the text of a line edit as typing would (textEdited is sent).
void type(QDialog* dialog, const char* name, const QString& value)
{
    auto* edit = field<QLineEdit>(dialog, name);
    // With everything selected the first key replaces the old text. An empty value sends no key at
    // all and leaves the old text standing, so clearing a field needs a Backspace instead.
    edit->selectAll();
    QTest::keyClicks(edit, value);
}

} // namespace

using NewImageTest = ImageWindowTest;

TEST_F(NewImageTest, TheDialogShowsTheRecordAndRefusesSidesOutOfRange)
{
    // The record is global and outlives a test, so it is put back to its defaults before the
    // dialog shows it.
    gNewImageParameters = NewImageParameters();
    QStringList shown;
    // The callback is queued first because newImageDocument() runs the dialog before it returns;
    // shown is filled by the time it is compared.
    scriptedUi().queueDialog([&shown](QDialog* d) {
        for (const char* name : {"imageWidth", "imageHeight", "realValue", "imaginaryValue", "heightGaussian",
                                 "sigmaGaussian", "gridSpacingX", "gridSpacingY"})
            shown << text(d, name);
        shown << (field<QRadioButton>(d, "realData")->isChecked() ? "Real" : "Complex");
        shown << (field<QRadioButton>(d, "constantValue")->isChecked() ? "Constant" : "other");
        // Cancelling must leave the window list empty, which the count of 0 below checks.
        d->reject();
    });
    newImageDocument();
    EXPECT_EQ(shown, (QStringList{"512", "512", "1", "0", "1", "5", "10", "10", "Real", "Constant"}));
    EXPECT_EQ(gWindowList.count, 0);

    NewImageParameters record;
    TCreateNewImageDialog widest(&record, nullptr);
    // 32767 is the largest side allowed. The height stays at 512, so the image has 32767 * 512 =
    // 16776704 pixels, well under the limit of 268435456 on the total.
    field<QLineEdit>(&widest, "imageWidth")->setText("32767");
    widest.accept();
    EXPECT_EQ(widest.result(), QDialog::Accepted);
    EXPECT_EQ(record.width, 32767);

    // Only the chosen fill's fields are read back, and only they take typing.
    record = NewImageParameters();
    TCreateNewImageDialog dialog(&record, nullptr);
    // Gives one digit per field in the order of the list, 1 for enabled. "110000" thus means that
    // only the two constant values take typing, and "001100" only the two Gaussian fields.
    auto enabled = [&dialog] {
        QString on;
        for (const char* name : {"realValue", "imaginaryValue", "heightGaussian", "sigmaGaussian", "gridSpacingX",
                                 "gridSpacingY"})
            on += field<QLineEdit>(&dialog, name)->isEnabled() ? '1' : '0';
        return on;
    };
    EXPECT_EQ(enabled(), "110000");
    field<QRadioButton>(&dialog, "discreteGrid")->setChecked(true);
    EXPECT_EQ(enabled(), "000011");
    field<QRadioButton>(&dialog, "randomValue")->setChecked(true);
    EXPECT_EQ(enabled(), "000000");
    field<QRadioButton>(&dialog, "gaussian")->setChecked(true);
    EXPECT_EQ(enabled(), "001100");
    field<QRadioButton>(&dialog, "complexData")->setChecked(true);
    field<QLineEdit>(&dialog, "sigmaGaussian")->setText("2.5");
    // setText() works on a disabled field too, so the 7 does reach the widget. The record must
    // still hold 1 after accept(), because the Gaussian fill is chosen and the constant is not
    // read back.
    field<QLineEdit>(&dialog, "realValue")->setText("7");
    dialog.accept();
    EXPECT_EQ(record.patternKind, 2);
    EXPECT_EQ(record.gaussianWidth, 2.5f);
    EXPECT_EQ(record.constantReal, 1.0f);
    EXPECT_EQ(record.complex, 1);
}

// File > New Image refuses a size or a value of the chosen fill that the
// image cannot use, naming its field, and an image too large for the memory
// before anything is allocated: the dialog stays open, no window opens and
// the record keeps its values.
TEST_F(NewImageTest, NumbersAndSizesThatCannotBeUsedAreRefused)
{
    const QString width = "\"Width\" must be a whole number from 1 to 32767.";
    // Each row lists the fields to fill, the fill to choose, the data type and the one message
    // expected. 20000 * 20000 is 400000000 pixels and breaks the pixel limit; 16384 * 16384 is
    // exactly 268435456, so it passes that check and goes on to be refused by the memory check.
    const struct {
        std::vector<std::pair<const char*, const char*>> typed;
        const char* fill; // the fill button chosen, or null
        bool complex;
        QString message;
    } cases[] = {
        {{{"imageWidth", "abc"}}, nullptr, false, width},
        {{{"imageWidth", ""}}, nullptr, false, width},
        {{{"imageWidth", "0"}}, nullptr, false, width},
        {{{"imageWidth", "1e38"}}, nullptr, false, width},
        {{{"imageWidth", "-1"}}, nullptr, false, width},
        {{{"imageWidth", "2.5"}}, nullptr, false, width},
        {{{"imageHeight", "40000"}}, nullptr, false, "\"Height\" must be a whole number from 1 to 32767."},
        {{{"realValue", "nan"}}, "constantValue", false,
         "\"Constant Real\" must be a number from -1e+38 to 1e+38."},
        {{{"sigmaGaussian", "1e-38"}}, "gaussian", false,
         "\"Gaussian Sigma\" must be a number from 0.01 to 100000."},
        {{{"gridSpacingX", "0"}}, "discreteGrid", false, "\"DeltaX\" must be a whole number from 1 to 32767."},
        {{{"imageWidth", "20000"}, {"imageHeight", "20000"}}, nullptr, false,
         QString::fromUtf8("A new image of 20000 × 20000 pixels is too large: Quarvex makes new images of at most "
                           "268435456 pixels.")},
        {{{"imageWidth", "16384"}, {"imageHeight", "16384"}}, nullptr, true,
         QString::fromUtf8("There is not enough memory for a new image of 16384 × 16384 complex pixels (6.0 GB); "
                           "1.0 GB can still be given.")},
    };
    for (const auto& c : cases) {
        // Names the row by its first field and value in any failure below, since all rows share
        // the same checks.
        SCOPED_TRACE(c.typed.front().first + std::string(" = ") + c.typed.front().second);
        gNewImageParameters = NewImageParameters();
        // Drops the messages of the row before, as the list is compared whole.
        scriptedUi().clear();
        bool open = false;
        scriptedUi().queueDialog([&](QDialog* d) {
            // Replaces the query for free memory with a fixed 1 GiB (2 to the power 30 bytes), so
            // the "1.0 GB" in the message does not depend on the machine running the test.
            static_cast<TCreateNewImageDialog*>(d)->memoryFree = [] { return qint64(1) << 30; };
            for (const auto& [name, text] : c.typed)
                field<QLineEdit>(d, name)->setText(QString::fromUtf8(text));
            // A null fill leaves the default button checked.
            if (c.fill)
                field<QRadioButton>(d, c.fill)->setChecked(true);
            field<QRadioButton>(d, "complexData")->setChecked(c.complex);
            d->accept();
            // Read right after accept(), while the callback still has the dialog: an accepted
            // QDialog hides itself, a refused one stays visible.
            open = d->isVisible();
        });
        newImageDocument();
        // A list of exactly one entry also proves that a refusal reports a single message.
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message});
        EXPECT_TRUE(open);
        EXPECT_EQ(gWindowList.count, 0);
        // The default sides show that nothing typed leaked into the record, not even the valid
        // height of a row whose width was accepted but whose total was too large.
        EXPECT_EQ(gNewImageParameters.width, 512);
        EXPECT_EQ(gNewImageParameters.height, 512);
        EXPECT_EQ(gNewImageParameters.complex, 0);
    }
    // Leaves the defaults behind for whatever uses the global record next.
    gNewImageParameters = NewImageParameters();
}

TEST_F(NewImageTest, OkWithTheDefaultsOpensAnUntitledImageOfOnes)
{
    gNewImageParameters = NewImageParameters();
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    newImageDocument();
    // The cast gives null for any other kind of window, and the ASSERT then stops the test before
    // w is used.
    auto* w = qobject_cast<TImageWindow*>(gCurrentWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "A0 : untitled");
    TImage* image = w->image;
    EXPECT_EQ(image->width, 512);
    EXPECT_EQ(image->height, 512);
    EXPECT_FALSE(image->store->isComplex);
    // Equal minimum and maximum prove that every pixel holds the default constant of 1.
    EXPECT_EQ(image->store->minimum(), 1.0f);
    EXPECT_EQ(image->store->maximum(), 1.0f);

    // A complex constant keeps both parts.
    gNewImageParameters.complex = 1;
    gNewImageParameters.constantImaginary = 2.0f;
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    newImageDocument();
    auto* c = qobject_cast<TImageWindow*>(gCurrentWindow);
    // The second image must come up in a window of its own and not replace the first.
    ASSERT_NE(c, w);
    EXPECT_TRUE(c->image->isComplex);
    // Index 1 of a complex pixel is its imaginary part, which the defaults would have left at 0.
    EXPECT_EQ(c->image->store->pixelAt(3, 4)[1], 2.0f);
    gNewImageParameters = NewImageParameters();
}

using ImageInformationTest = ImageWindowTest;

TEST_F(ImageInformationTest, LinkedCalibrationAndFields)
{
    TImage* image = ramp(40, 20);
    // Equal sizes along x and y make the dialog start with the two linked, which is why Y is
    // disabled below.
    image->pixelSizeX = image->pixelSizeY = 0.5f;
    image->setUnits(kUnitNanometre);
    image->setTitle("grain");
    TImageEditDialog dialog(image, nullptr);
    EXPECT_TRUE(field<QCheckBox>(&dialog, "xEqualYcalibration")->isChecked());
    EXPECT_FALSE(field<QLineEdit>(&dialog, "calibrationY")->isEnabled());
    // isHidden() is used because the dialog is never shown: isVisible() would be false for every
    // child, while isHidden() is true only for one hidden on purpose.
    EXPECT_TRUE(field<QLineEdit>(&dialog, "calibrationZ")->isHidden());
    EXPECT_EQ(text(&dialog, "width"), "40");
    EXPECT_EQ(text(&dialog, "depth"), "1");
    EXPECT_EQ(text(&dialog, "maximum"), "19039");
    EXPECT_TRUE(field<QRadioButton>(&dialog, "nanometer")->isChecked());
    // Typed as a user would, so that the link copies the value to Y, although Y itself takes no
    // typing.
    type(&dialog, "calibrationX", "0.25");
    EXPECT_EQ(text(&dialog, "calibrationY"), "0.25");
    dialog.accept();
    EXPECT_EQ(image->pixelSizeX, 0.25f);
    EXPECT_EQ(image->pixelSizeY, 0.25f);
    // The calibrated size is recomputed from the new pixel size: 40 * 0.25 = 10 across and 20 *
    // 0.25 = 5 down.
    EXPECT_EQ(image->calibratedWidth, 10.0f);
    EXPECT_EQ(image->calibratedHeight, 5.0f);
    EXPECT_EQ(image->unitCode, kUnitNanometre);
    // No window was opened for this image, so the test deletes it.
    delete image;

    // A section image shows the volume's depth and voxel sizes.
    auto volume = std::make_unique<TImage3D>(4, 4, 64, nullptr, kPixelFloat, 90.0f, false);
    volume->voxelSize[0] = volume->voxelSize[1] = 2.0f;
    volume->voxelSize[2] = 3.0f;
    TImageEditDialog sectionDialog(volume->section(), nullptr);
    // The 64 comes from the volume; a plain image shows a depth of 1, as above.
    EXPECT_EQ(text(&sectionDialog, "depth"), "64");
    EXPECT_EQ(text(&sectionDialog, "calibrationX"), "2");
    EXPECT_EQ(text(&sectionDialog, "calibrationZ"), "3");
}

// A volume and a stack are one file each with one calibration: an edit made
// on any section or image is shown again from every other one and written
// whole to MRC (read back here by the program's own reader). The statistics
// say which section or image they describe, and a step along z in a unit of
// its own is named.
TEST_F(ImageInformationTest, CalibrationEditsOfVolumesAndStacksAreWrittenWhole)
{
    const QString map = QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/mrc_volume.mrc"); // 0.5, 0.25, 2 A
    QTemporaryDir dir;
    // Y is left alone on purpose. The file's x and y sizes differ, so they are not linked and Y
    // must keep its 0.25. The unit is clicked last and relabels the numbers without converting
    // them.
    auto edit = [](TImage* image, const char* statistics) {
        TImageEditDialog d(image, nullptr);
        EXPECT_EQ(field<QGroupBox>(&d, "statisticsGroup")->title(), statistics);
        type(&d, "calibrationX", "12");
        type(&d, "calibrationZ", "2.5");
        field<QRadioButton>(&d, "nanometer")->click();
        d.accept();
    };
    // A new dialog is built for each reading, so the values come from the image and not from
    // widgets left over from the edit.
    auto reopened = [](TImage* image) {
        TImageEditDialog d(image, nullptr);
        return QStringList{text(&d, "calibrationX"), text(&d, "calibrationY"), text(&d, "calibrationZ")};
    };
    const QStringList shown{"12", "0.25", "2.5"};
    // The reader gives sizes in angstroms, ten to the nanometre: 12 becomes 120, the untouched
    // 0.25 becomes 2.5 and 2.5 becomes 25. All of these are exact in single precision, so they can
    // be compared for equality.
    const float written[3] = {120.0f, 2.5f, 25.0f}; // nanometres in angstroms

    TImage3D volume(map);
    // Sections count from 0 here but from 1 in the dialog's title, so this one is "Section 2 of
    // 3".
    volume.setSection(1);
    edit(volume.section(), "Image Statistics of Section 2 of 3");
    volume.setSection(2);
    EXPECT_EQ(reopened(volume.section()), shown);
    ASSERT_TRUE(volume.section()->saveAs(dir.filePath("volume.mrc"), kImageFileMrc, false));
    TImage3D volumeBack(dir.filePath("volume.mrc"));
    // Compared as vectors, so a mismatch prints all three sizes.
    EXPECT_EQ(std::vector<float>(volumeBack.voxelSize, volumeBack.voxelSize + 3),
              std::vector<float>(written, written + 3));

    // The same file opened as a stack gives its three sections as three images.
    TImageStack stack(map);
    stack.setPosition(2);
    edit(stack.imageAt(2), "Image Statistics of Image 3 of 3");
    // The edit was made on image 2, is read again from image 0 and is saved through image 1, so it
    // has to be shared by the whole stack.
    EXPECT_EQ(reopened(stack.imageAt(0)), shown);
    ASSERT_TRUE(stack.imageAt(1)->saveAs(dir.filePath("stack.mrc"), kImageFileMrc, false));
    TImageStack stackBack(dir.filePath("stack.mrc"));
    ASSERT_EQ(stackBack.imageCount(), 3);
    // The images carry the x and y sizes, while the spacing along z is the stack's own step.
    EXPECT_EQ(std::vector<float>({stackBack.imageAt(0)->pixelSizeX, stackBack.imageAt(0)->pixelSizeY, stackBack.step}),
              std::vector<float>(written, written + 3));

    // Slices 4 um (4000 nm) apart beside pixels in angstroms (from a DM3 file).
    TDM3Reader reader(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/dm3_stack_axes.dm3"));
    ASSERT_NE(reader.stack, nullptr);
    // Takes ownership of the reader's raw pointer, so the stack is freed when the test ends.
    std::unique_ptr<TImageStack> slices(reader.stack);
    TImageEditDialog d(slices->imageAt(0), nullptr);
    EXPECT_EQ(text(&d, "calibrationLabel"), "Calibration [unit/pixel]: X in \u00c5, Y in \u00c5, Z in nm");
    EXPECT_EQ(text(&d, "calibrationZ"), "4000");
}

// A size that is no number, 0 or less, or beyond what single precision can
// multiply out is refused with a message naming the field; the dialog stays
// open and the image keeps its name, calibration and unit.
TEST_F(ImageInformationTest, UnusableCalibrationsAreRefusedAndNothingChanges)
{
    TImage* image = ramp(40, 20);
    image->pixelSizeX = image->pixelSizeY = 0.5f;
    // Matches 40 and 20 pixels of 0.5, so a stray recalculation from a refused size would show.
    image->calibratedWidth = 20.0f;
    image->calibratedHeight = 10.0f;
    image->setUnits(kUnitNanometre);
    image->setTitle("grain");
    // Clears the modified flag, so that isModified below can only be set by the dialog.
    image->markSaved();
    const QString size = "\"Calibration %1\" must be a number greater than 0 and at most 100000.";
    // "nan" and "inf" may parse as numbers and must still fail. 1e38 fits a float, but over 40
    // pixels it makes 4e39, past the largest float of about 3.4e38. 100001 lies just above the
    // limit.
    for (const char* typed : {"", "abc", "0", "-0.5", "1e38", "nan", "inf", "100001"}) {
        SCOPED_TRACE(typed);
        scriptedUi().clear();
        TImageEditDialog dialog(image, nullptr);
        // The name and the unit are valid edits made together with the bad size. They must not be
        // applied either, so all checks have to come before the first write to the image.
        field<QLineEdit>(&dialog, "imageName")->setText("renamed");
        field<QRadioButton>(&dialog, "angstrom")->click();
        auto* x = field<QLineEdit>(&dialog, "calibrationX");
        x->selectAll();
        // Empties the field explicitly; for the "" case keyClicks() sends nothing and would leave
        // the old 0.5 in place.
        QTest::keyClick(x, Qt::Key_Backspace);
        QTest::keyClicks(x, typed);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // X and Y are linked here and hold the same bad value, yet only X is named.
        EXPECT_EQ(scriptedUi().messages(), QStringList{size.arg("X")});
        EXPECT_EQ(image->pixelSizeX, 0.5f);
        EXPECT_EQ(image->pixelSizeY, 0.5f);
        EXPECT_EQ(image->calibratedWidth, 20.0f);
        EXPECT_EQ(image->unitCode, kUnitNanometre);
        EXPECT_EQ(image->name, "grain");
        EXPECT_FALSE(image->isModified);
    }

    // Y on its own, and Z of a volume, are named as theirs; a small size is taken.
    scriptedUi().clear();
    TImageEditDialog unlinked(image, nullptr);
    // Unlinks the two sizes, which enables Y; a disabled field would ignore the keys typed next.
    field<QCheckBox>(&unlinked, "xEqualYcalibration")->click();
    type(&unlinked, "calibrationY", "-1");
    unlinked.accept();
    EXPECT_EQ(scriptedUi().messages(), QStringList{size.arg("Y")});
    // The refused dialog is used again, which shows that it can be corrected and accepted
    // afterwards.
    type(&unlinked, "calibrationY", "0.001");
    unlinked.accept();
    EXPECT_EQ(unlinked.result(), QDialog::Accepted);
    EXPECT_EQ(image->pixelSizeY, 0.001f);
    delete image;

    auto volume = std::make_unique<TImage3D>(4, 4, 8, nullptr, kPixelFloat, 90.0f, false);
    volume->setVoxelSize(2.0f, 2.0f, 3.0f);
    scriptedUi().clear();
    TImageEditDialog section(volume->section(), nullptr);
    type(&section, "calibrationZ", "0");
    section.accept();
    EXPECT_EQ(scriptedUi().messages(), QStringList{size.arg("Z")});
    // X and Y were valid, but they too must be unchanged after the refusal of Z.
    EXPECT_EQ(std::vector<float>(volume->voxelSize, volume->voxelSize + 3), std::vector<float>({2.0f, 2.0f, 3.0f}));
}

TEST_F(ImageInformationTest, StorageFollowsThePixelsActualOrder)
{
    // A centred spectrum (reciprocal, not in transform order) keeping "Real
    // Space" storage keeps its pixels; asking for transform order wraps them.
    TImage* image = ramp(4, 4);
    image->isRealSpace = false;
    // A copy of the 4 * 4 values, because the dialog may reorder the pixels of the image itself.
    const std::vector<float> before(image->store->data, image->store->data + 16);
    {
        // Each step has its own scope and a new dialog, which starts from the state the step
        // before left in the image.
        TImageEditDialog dialog(image, nullptr);
        EXPECT_TRUE(field<QRadioButton>(&dialog, "realSpaceStorage")->isChecked());
        // Clicking the button that is already checked must not count as a request to reorder.
        field<QRadioButton>(&dialog, "realSpaceStorage")->click();
        dialog.accept();
    }
    EXPECT_EQ(std::vector<float>(image->store->data, image->store->data + 16), before);
    EXPECT_FALSE(image->isRealSpace);
    {
        TImageEditDialog dialog(image, nullptr);
        field<QRadioButton>(&dialog, "reciprocalSpaceStorage")->click();
        dialog.accept();
    }
    EXPECT_EQ(image->store->isWrapped, 1);
    // In transform order the centre comes first: column 2 of row 2, at index 2 * 4 + 2 = 10, moves
    // to index 0.
    EXPECT_EQ(image->store->data[0], before[2 * 4 + 2]);
    // Back to real space: the pixels are centred again.
    {
        TImageEditDialog dialog(image, nullptr);
        field<QRadioButton>(&dialog, "realSpace")->click();
        dialog.accept();
    }
    EXPECT_TRUE(image->isRealSpace);
    // With an even side of 4, moving by half the side twice brings each pixel back to its old
    // place, so the data must match the copy exactly.
    EXPECT_EQ(std::vector<float>(image->store->data, image->store->data + 16), before);
    delete image;
}

TEST_F(ImageInformationTest, EditPropertiesRunsTheDialogOverTheWindow)
{
    TImageWindow* w = open(ramp(8, 8), "before");
    // Queued before doEditImage(), which runs the dialog and returns only when it is done.
    scriptedUi().queueDialog([](QDialog* d) {
        field<QLineEdit>(d, "imageName")->setText("after");
        d->accept();
    });
    w->doEditImage();
    // The open window takes over the new name at once and keeps its "A0" prefix.
    EXPECT_EQ(w->windowTitle(), "A0 : after");
    // Exactly one recorded call means that no message came up beside the dialog; the ASSERT also
    // guards the index below.
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "dialog");
}
