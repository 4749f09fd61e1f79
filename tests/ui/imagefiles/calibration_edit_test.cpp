// A calibration typed into Image Information is a change like any other: the
// window of an image read from a file asks about it when it closes, and Save
// writes it to a file that holds it (the file itself where its format does,
// else the file chosen in the Save As dialog).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "document_window_test.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/open_image_file.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"
#include "ui/image/image_window.h"

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stack choice the MRC reader asks for a file of several sections.
void queueOpenAsStack()
{
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
}

class CalibrationEdit : public DocumentWindowTest
{
protected:
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Types x (and y, when the link of the two is off) into Image
    // Information and chooses a unit button, as a user would, then OK.
    static void editCalibration(TImageWindow* w, const QString& x, const QString& y, const char* unit)
    {
        scriptedUi().queueDialog([=](QDialog* d) {
            auto type = [d](const char* name, const QString& text) {
                auto* field = d->findChild<QLineEdit*>(QString::fromLatin1(name));
                ASSERT_NE(field, nullptr);
                field->selectAll();
                QTest::keyClicks(field, text);
            };
            type("calibrationX", x);
            if (!d->findChild<QCheckBox*>("xEqualYcalibration")->isChecked())
                type("calibrationY", y);
            if (unit)
                d->findChild<QRadioButton*>(QString::fromLatin1(unit))->click();
            d->accept();
        });
        w->doEditImage();
    }

    QTemporaryDir dir;
};

TEST_F(CalibrationEdit, CloseAsksAndSaveWritesTheEditWhereTheFormatHoldsIt)
{
    struct Case {
        const char* fixture; // below tests/data
        const char* x;
        const char* y;
        const char* unit;      // unit button clicked, or none
        const char* saveAs;    // the Save As dialog's answer; none: written in place
        bool stack;            // read back as a stack
        float pixelX, pixelY;  // read back from MRC, in angstroms
    };
    const Case cases[] = {
        // 10 sections of 16 x 16 in 0.5 nm pixels: written to MRC in nm.
        {"imagefiles/data/dm3_stack.dm3", "0.25", "0.25", nullptr, "stack.mrc", true, 2.5f, 2.5f},
        // A series of 3 images of 16 x 8 in 0.1 nm.
        {"imagefiles/data/ser_v210_images.ser", "0.3", "0.3", nullptr, "series.mrc", true, 3.0f, 3.0f},
        // One 256 x 256 micrograph in 0.0195 nm (a SER file as a microscope writes it).
        {"image/micrograph_256.ser", "0.02", "0.02", nullptr, "micrograph.mrc", false, 0.2f, 0.2f},
        // MRC holds the calibration: written over in place.
        {"imagefiles/data/mrc_mode1.mrc", "2.5", "1.25", nullptr, nullptr, false, 2.5f, 1.25f},
        // A TIFF holds none: a calibrated image asks for a file instead of
        // being written over without it.
        {"image/micrograph.tif", "0.5", "0.5", "nanometer", "lattice.mrc", false, 5.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = dir.filePath("source." + QFileInfo(c.fixture).suffix());
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../") + c.fixture, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray original = contentOf(path);

        scriptedUi().clear();
        if (c.stack && QFileInfo(path).suffix() == "mrc")
            queueOpenAsStack();
        TImage* image = openImageFile(path);
        ASSERT_NE(image, nullptr);
        image->showInWindow(nullptr, nullptr);
        QPointer<TImageWindow> w = dynamic_cast<TImageWindow*>(image->window);
        ASSERT_FALSE(w.isNull());
        // Unchanged, it closes without a question.
        EXPECT_TRUE(w->canClose());
        EXPECT_TRUE(scriptedUi().calls.empty());

        editCalibration(w, c.x, c.y, c.unit);
        EXPECT_TRUE(w->image->hasUnsavedChanges());

        // Cancel keeps the window and the edit.
        scriptedUi().clear();
        scriptedUi().queueAnswer(2);
        w->close();
        flushDeletes();
        ASSERT_FALSE(w.isNull());
        ASSERT_EQ(scriptedUi().calls.size(), 1u);
        EXPECT_EQ(scriptedUi().calls[0].text, "The image '" + w->image->name +
                                                  "'\nhas been modified.\nDo you want to save your changes?");
        EXPECT_TRUE(w->image->name.startsWith("source"));
        EXPECT_EQ(contentOf(path), original);

        // Save: in place, or into the file the Save As dialog is given.
        scriptedUi().clear();
        scriptedUi().queueAnswer(0);
        const QString saved = c.saveAs ? dir.filePath(c.saveAs) : path;
        if (c.saveAs)
            scriptedUi().queueAnswer(saved);
        w->close();
        flushDeletes();
        EXPECT_TRUE(w.isNull());
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        if (c.saveAs) {
            EXPECT_EQ(contentOf(path), original);
        }

        scriptedUi().clear();
        if (c.stack)
            queueOpenAsStack();
        TImage* back = openImageFile(saved);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->unitCode, kUnitAngstrom);
        EXPECT_NEAR(back->pixelSizeX, c.pixelX, 1e-5f * c.pixelX);
        EXPECT_NEAR(back->pixelSizeY, c.pixelY, 1e-5f * c.pixelY);
        if (auto* member = dynamic_cast<TStackImage*>(back); member && member->stack) {
            for (TStackImage* m : member->stack->images())
                EXPECT_EQ(m->pixelSizeX, back->pixelSizeX);
        }
        releaseReadImage(back);
    }
}

// Discard closes at once and leaves the file as it was; a second close
// request (as on quitting) does not ask again.
TEST_F(CalibrationEdit, DiscardClosesAndKeepsTheFile)
{
    const QString path = dir.filePath("stack.dm3");
    ASSERT_TRUE(QFile::copy(dataPath("dm3_stack.dm3"), path));
    const QByteArray original = contentOf(path);
    TImage* image = openImageFile(path);
    ASSERT_NE(image, nullptr);
    image->showInWindow(nullptr, nullptr);
    QPointer<TImageWindow> w = dynamic_cast<TImageWindow*>(image->window);
    ASSERT_FALSE(w.isNull());
    editCalibration(w, "0.7", "0.7", "angstrom");

    scriptedUi().clear();
    scriptedUi().queueAnswer(1);
    EXPECT_TRUE(w->canClose());
    EXPECT_TRUE(w->canClose());
    EXPECT_EQ(scriptedUi().calls.size(), 1u);
    w->close();
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(contentOf(path), original);
}

} // namespace
