// A calibration typed into Image Information is a change like any other: the
// window of an image read from a file asks about it when it closes, and Save
// writes it to a file that holds it (the file itself where its format does,
// else the file chosen in the Save As dialog).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "document_window_test.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/open_image_file.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"
#include "ui/frame/log_window.h"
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

// The volume choice of that question.
void queueOpenAsVolume()
{
    scriptedUi().queueDialog([](QDialog* d) {
        d->findChild<QRadioButton*>("image3D")->setChecked(true);
        d->accept();
    });
}

// The file opened (answering the questions queued) and shown in its window;
// null when it did not open.
TImageWindow* openShown(const QString& path)
{
    TImage* image = openImageFile(path);
    if (!image)
        return nullptr;
    image->showInWindow(nullptr, nullptr);
    return dynamic_cast<TImageWindow*>(image->window);
}

class CalibrationEdit : public DocumentWindowTest
{
protected:
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Types x (and y, when the link of the two is off) into Image
    // Information and chooses a unit button, as a user would, then OK; an
    // empty x is left alone, a z given is typed too.
    static void editCalibration(TImageWindow* w, const QString& x, const QString& y, const char* unit,
                                const QString& z = QString())
    {
        scriptedUi().queueDialog([=](QDialog* d) {
            auto type = [d](const char* name, const QString& text) {
                auto* field = d->findChild<QLineEdit*>(QString::fromLatin1(name));
                ASSERT_NE(field, nullptr);
                field->selectAll();
                QTest::keyClicks(field, text);
            };
            if (!x.isEmpty()) {
                type("calibrationX", x);
                if (!d->findChild<QCheckBox*>("xEqualYcalibration")->isChecked())
                    type("calibrationY", y);
            }
            if (!z.isEmpty())
                type("calibrationZ", z);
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
        QPointer<TImageWindow> w = openShown(path);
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
    QPointer<TImageWindow> w = openShown(path);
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

// A save into a format that cannot keep what the window holds (a length
// calibration in TIFF, raw and text files; the rest of a stack or volume in
// raw and text files) asks before writing. Cancel writes nothing and keeps
// a closing window open; Write Anyway writes the file, and what it left out
// still counts as unsaved. What loses nothing is not asked.
TEST_F(CalibrationEdit, SavesThatCannotKeepTheWindowAskFirst)
{
    struct Kind {
        const char* what;
        const char* fixture; // below tests/data
        bool volume;         // opened as a volume (else as the reader gives it)
        const char* x;       // typed into X, in nm, or none
        const char* z;       // typed into Z, in the image's unit, or none
        const char* proposed;    // the file Close -> Save asks for, or none: written in place
        const char* calibration; // what the questions say of it, or none: nothing to lose
        const char* others;      // what a raw or text file leaves out of a stack or volume
        int width, height;       // of the section written to raw and text
    };
    const Kind kinds[] = {
        {"SER micrograph", "image/micrograph_256.ser", false, "0.02", nullptr, "source.tif",
         "the calibration (0.02 nm per pixel)", nullptr, 256, 256},
        {"DM3 image", "imagefiles/data/dm3_thumb_int16.dm3", false, "0.3", nullptr, "source.tif",
         "the calibration (0.3 nm per pixel)", nullptr, 64, 48},
        {"TIFF given a calibration", "image/micrograph.tif", false, "0.5", nullptr, "source.tif",
         "the calibration (0.5 nm per pixel)", nullptr, 256, 256},
        {"DM3 stack", "imagefiles/data/dm3_stack.dm3", false, "0.25", nullptr, "source.mrc",
         "the calibration (0.25 nm per pixel)|the step between images (0.5 nm)", "the other 9 images of the stack", 16,
         16},
        {"MRC volume", "imagefiles/data/mrc_volume.mrc", true, nullptr, "7.5", nullptr,
         "the calibration (0.5 \u00c5 by 0.25 \u00c5 by 7.5 \u00c5 per voxel)", "the other 2 sections of the volume", 6, 4},
        {"uncalibrated TIFF", "image/micrograph.tif", false, nullptr, nullptr, nullptr, nullptr, nullptr, 256, 256},
    };
    auto questionOf = [](const QString& file, QStringList leftOut) {
        return file + " cannot hold " + leftOut.join(" or ") + ".\nAn MRC file (.mrc) keeps " +
               (leftOut.size() == 1 ? "it" : "them") + ".\n\nWrite " + file + " anyway?";
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const QString source = dir.filePath("source." + QFileInfo(k.fixture).suffix());
        // Opens a fresh copy and makes the change: the calibration typed, or
        // (the control) the rows flipped.
        auto openChanged = [&]() -> TImageWindow* {
            QFile::remove(source);
            EXPECT_TRUE(QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../") + k.fixture, source));
            QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
            scriptedUi().clear();
            if (k.volume)
                queueOpenAsVolume();
            auto* w = openShown(source);
            EXPECT_NE(w, nullptr);
            if (!w)
                return nullptr;
            if (k.x || k.z)
                editCalibration(w, k.x, k.x, k.x ? "nanometer" : nullptr, k.z);
            else
                w->image->flipRows();
            EXPECT_TRUE(w->image->hasUnsavedChanges());
            scriptedUi().clear();
            return w;
        };
        auto lastQuestion = [] {
            for (auto c = scriptedUi().calls.rbegin(); c != scriptedUi().calls.rend(); ++c)
                if (c->kind == "question")
                    return c->text;
            return QString();
        };

        // Save As each format that holds no calibration: the question, then
        // Cancel (nothing written), then Write Anyway.
        QPointer<TImageWindow> w = openChanged();
        ASSERT_FALSE(w.isNull());
        for (const char* suffix : {"tif", "raw", "txt"}) {
            SCOPED_TRACE(suffix);
            const bool raw = QByteArray(suffix) != "tif";
            QStringList leftOut;
            if (k.calibration)
                leftOut << QString::fromUtf8(k.calibration).split('|');
            if (raw && k.others)
                leftOut << k.others;
            const QString file = QStringLiteral("as.") + suffix, path = dir.filePath(file);
            QFile::remove(path);
            if (!leftOut.isEmpty()) {
                scriptedUi().clear();
                scriptedUi().queueAnswer(path);
                scriptedUi().queueAnswer(1);
                w->doCommandSaveAs();
                ASSERT_EQ(scriptedUi().calls.size(), 2u);
                EXPECT_EQ(scriptedUi().calls[1].kind, "question");
                EXPECT_EQ(scriptedUi().calls[1].title, "Save Image As");
                EXPECT_EQ(scriptedUi().calls[1].text, questionOf(file, leftOut));
                EXPECT_FALSE(QFile::exists(path));
                EXPECT_TRUE(w->image->hasUnsavedChanges());
            }
            scriptedUi().clear();
            scriptedUi().queueAnswer(path);
            scriptedUi().queueAnswer(0);
            w->doCommandSaveAs();
            EXPECT_EQ(scriptedUi().calls.size(), leftOut.isEmpty() ? 1u : 2u);
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
            // Written, but what it left out is still to be saved.
            EXPECT_EQ(w->image->hasUnsavedChanges(), !leftOut.isEmpty());
            EXPECT_EQ(w->image->filePath, path);
            const QByteArray written = contentOf(path);
            if (!raw) {
                ASSERT_TRUE(written.startsWith(QByteArray("II*\0", 4)));
            } else if (QByteArray(suffix) == "raw") {
                EXPECT_EQ(written.size(), qint64(k.width) * k.height * 4); // the section shown, as floats
            } else {
                EXPECT_EQ(written.count('\n'), k.height);
            }
        }
        // The window still asks on Close; Discard closes it.
        scriptedUi().clear();
        scriptedUi().queueAnswer(1);
        w->close();
        flushDeletes();
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(scriptedUi().calls.size(), k.calibration ? 1u : 0u);

        // Close -> Save: the proposed file, where one is asked for.
        w = openChanged();
        ASSERT_FALSE(w.isNull());
        const QByteArray original = contentOf(source);
        const QString target = k.proposed ? dir.filePath(k.proposed) : source;
        if (target != source)
            QFile::remove(target); // an earlier kind's
        const bool asks = k.proposed && QFileInfo(k.proposed).suffix() == "tif" && k.calibration;
        // A proposed file that exists (the source itself) is replaced after
        // the save's own question.
        const bool replaces = k.proposed && QFile::exists(target);
        if (asks) {
            // Cancel: nothing written and the window stays.
            scriptedUi().queueAnswer(0);
            scriptedUi().queueAnswer(target);
            if (replaces)
                scriptedUi().queueAnswer(0);
            scriptedUi().queueAnswer(1);
            w->close();
            flushDeletes();
            ASSERT_FALSE(w.isNull());
            ASSERT_EQ(scriptedUi().calls.size(), replaces ? 4u : 3u);
            EXPECT_EQ(scriptedUi().calls[1].path, target);
            EXPECT_EQ(lastQuestion(), questionOf(k.proposed, QString::fromUtf8(k.calibration).split('|')));
            EXPECT_EQ(contentOf(source), original);
            if (target != source) {
                EXPECT_FALSE(QFile::exists(target));
            }
            EXPECT_TRUE(w->image->hasUnsavedChanges());
            scriptedUi().clear();
        }
        // Save (and Write Anyway where asked): written, and the window closes.
        scriptedUi().queueAnswer(0);
        if (k.proposed)
            scriptedUi().queueAnswer(target);
        if (replaces)
            scriptedUi().queueAnswer(0);
        if (asks)
            scriptedUi().queueAnswer(0);
        w->close();
        flushDeletes();
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(scriptedUi().calls.size(), 1u + (k.proposed ? 1u : 0u) + (replaces ? 1u : 0u) + (asks ? 1u : 0u));
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        // The file read back: a TIFF in pixels, as the question said; an
        // MRC file with the calibration typed.
        scriptedUi().clear();
        if (k.volume || QFileInfo(target).suffix() == "mrc")
            scriptedUi().queueDialog([](QDialog* d) { d->accept(); }); // as a stack
        TImage* back = openImageFile(target);
        ASSERT_NE(back, nullptr);
        if (asks || !k.calibration) {
            EXPECT_EQ(back->unitCode, kUnitPixels);
            EXPECT_EQ(back->pixelSizeX, 1.0f);
        } else {
            EXPECT_EQ(back->unitCode, kUnitAngstrom);
            auto* member = dynamic_cast<TStackImage*>(back);
            ASSERT_NE(member, nullptr);
            EXPECT_FLOAT_EQ(member->stack->step, k.volume ? 7.5f : 5.0f);
        }
        releaseReadImage(back);
    }
}


// A reciprocal calibration is kept by no file: an FFT or a power spectrum
// asks before every format, MRC included, whose question then points to no
// other format. Cancel writes nothing; Write Anyway writes a file that reads
// back in pixels, as the question said, and the window still counts it
// unsaved. An MRC file given a reciprocal unit is not written over in place
// without the question either.
TEST_F(CalibrationEdit, ReciprocalCalibrationsAskBeforeEveryFormat)
{
    const QString source = dir.filePath("micrograph.ser");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../image/micrograph_256.ser"), source));
    auto* w = openShown(source);
    ASSERT_NE(w, nullptr);
    // 256 pixels of 0.0195 nm: 1 / 4.992 nm per pixel of the transforms.
    w->doFFT();
    auto* fft = qobject_cast<TImageWindow*>(gCurrentWindow);
    w->doPowerSpectrum();
    auto* spectrum = qobject_cast<TImageWindow*>(gCurrentWindow);
    ASSERT_TRUE(fft && spectrum && fft != spectrum);
    const QString calibration = "the calibration (0.200321 1/nm per pixel)";
    for (TImageWindow* t : {fft, spectrum}) {
        SCOPED_TRACE(t->image->name.toStdString());
        for (const char* suffix : {"mrc", "tif", "raw", "txt"}) {
            SCOPED_TRACE(suffix);
            const QString file = QStringLiteral("transform.") + suffix, path = dir.filePath(file);
            QFile::remove(path);
            const QString question = file + " cannot hold " + calibration + ".\n\nWrite " + file + " anyway?";
            for (int answer : {1, 0}) { // Cancel, then Write Anyway
                scriptedUi().clear();
                scriptedUi().queueAnswer(path);
                scriptedUi().queueAnswer(answer);
                t->doCommandSaveAs();
                ASSERT_EQ(scriptedUi().calls.size(), 2u);
                EXPECT_EQ(scriptedUi().calls[1].kind, "question");
                EXPECT_EQ(scriptedUi().calls[1].text, question);
                EXPECT_EQ(QFile::exists(path), answer == 0);
                EXPECT_TRUE(t->image->hasUnsavedChanges());
            }
            if (QByteArray(suffix) == "mrc") {
                TImage* back = openImageFile(path);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->unitCode, kUnitPixels);
                EXPECT_EQ(back->pixelSizeX, 1.0f);
                releaseReadImage(back);
            }
        }
    }

    // An MRC image relabelled in 1/nm: Save offers the file itself, asks
    // whether to replace it and then whether to write it without the
    // calibration; Cancel leaves the file as it was.
    const QString map = dir.filePath("map.mrc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/data/mrc_mode2.mrc"), map));
    QFile::setPermissions(map, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray original = contentOf(map);
    TImage* mrc = openImageFile(map);
    ASSERT_NE(mrc, nullptr);
    mrc->showInWindow(nullptr, nullptr);
    auto* mw = dynamic_cast<TImageWindow*>(mrc->window);
    editCalibration(mw, QString(), QString(), "inverseNanometer");
    ASSERT_EQ(mrc->unitCode, kUnitReciprocalNanometre);
    scriptedUi().clear();
    scriptedUi().queueAnswer(map);
    scriptedUi().queueAnswer(0); // Replace
    scriptedUi().queueAnswer(1);
    mw->doCommandSave();
    ASSERT_EQ(scriptedUi().calls.size(), 3u);
    EXPECT_EQ(scriptedUi().calls[0].path, map);
    EXPECT_EQ(scriptedUi().calls[1].text, "map.mrc already exists.\nDo you want to replace it?");
    EXPECT_EQ(scriptedUi().calls[2].kind, "question");
    EXPECT_TRUE(scriptedUi().calls[2].text.startsWith("map.mrc cannot hold the calibration ("));
    EXPECT_EQ(contentOf(map), original);
    EXPECT_TRUE(mrc->hasUnsavedChanges());
}


// An MRC file written again from what was read from it keeps its labels and
// every header field the edit did not touch (space group, cell angles, start
// indices, origin, the spare bytes): only the cell the edit changed, the
// data's statistics and the version of the format written are written anew. So for a map saved in
// place as a volume or a stack, for a single image saved in place, and for
// Save As MRC of that image. The fixtures are mrcfile's
// (tools/mrc_label_fixtures.py).
TEST_F(CalibrationEdit, MrcFilesWrittenAgainKeepTheirLabelsAndUntouchedFields)
{
    struct Kind {
        const char* what;
        const char* fixture;
        int sections; // 0 one image, 1 opened as a stack, 2 as a volume
        const char* saveAs; // Save As this file, or none: Save in place
        float cellZ;        // written for the 3 A by 3 A typed (z: 2.5 A per section)
        int mz;             // written
    };
    const Kind kinds[] = {
        {"map as a volume", "mrc_labelled_map.mrc", 2, nullptr, 10.0f, 4},
        {"map as a stack", "mrc_labelled_map.mrc", 1, nullptr, 10.0f, 4}, // the map's sampling along z
        {"single image", "mrc_labelled_image.mrc", 0, nullptr, 2.5f, 1},
        {"single image saved as", "mrc_labelled_image.mrc", 0, "copy.mrc", 2.5f, 1},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const QString path = dir.filePath("labelled.mrc");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEX_TEST_DATA_DIR "/data/") + k.fixture, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray original = contentOf(path);
        scriptedUi().clear();
        if (k.sections == 1)
            queueOpenAsStack();
        if (k.sections == 2)
            queueOpenAsVolume();
        QPointer<TImageWindow> w = openShown(path);
        ASSERT_FALSE(w.isNull());
        editCalibration(w, "3", "3", nullptr);
        scriptedUi().clear();
        const QString written = k.saveAs ? dir.filePath(k.saveAs) : path;
        if (k.saveAs) {
            scriptedUi().queueAnswer(written);
            w->doCommandSaveAs();
        } else {
            w->doCommandSave();
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        EXPECT_FALSE(w->image->hasUnsavedChanges());
        delete w.data();

        const QByteArray saved = contentOf(written);
        ASSERT_EQ(saved.size(), original.size()) << "no extended header, the same data";
        MrcHeader h;
        ASSERT_TRUE(h.read(written));
        EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellX), 6 * 3.0f);
        EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellY), 5 * 3.0f);
        EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellZ), k.cellZ);
        EXPECT_EQ(h.intAt(MrcHeader::kMZ), k.mz);
        EXPECT_EQ(h.nlabl(), 2);
        EXPECT_EQ(h.label(0), "::::EMDATABANK.org::::EMD-0000::::");
        // Byte for byte the file read, but for the cell and sampling along z,
        // the cell along x and y, the statistics and the version (mrcfile's
        // 20141, Quarvex's 20140).
        auto rest = [](QByteArray bytes) {
            for (const auto& [from, to] : {std::pair{36, 52}, {76, 88}, {108, 112}, {216, 220}})
                bytes.replace(from, to - from, QByteArray(to - from, '\0'));
            return bytes;
        };
        EXPECT_EQ(rest(saved).toHex().toStdString(), rest(original).toHex().toStdString());
    }
}

// A map's sampling describes its lattice: a crystallographic map (EMD-3001's
// shape: 43 x 25 x 73 values of a cell sampled 40 x 12 x 72, space group 4)
// written again keeps its sampling and cell, so that a reader applying the
// space group builds the same lattice; after a calibration edit the cell is
// the new voxel size times that sampling. The file written holds its data
// in x, y, z order (MAPC, MAPR, MAPS 1, 2, 3) with each axis's start and
// the origin as the file had them; and NLABL counts the labels written,
// whatever (-5, 99) the file said. Checked against mrcfile's reading of the
// fixtures (tools/mrc_label_fixtures.py), through the menu's Save and Save As.
TEST_F(CalibrationEdit, MapsWrittenAgainKeepTheirLatticePlacementAndLabelCount)
{
    struct Kept {
        int sizes[3], sampling[3];
        float cell[3];
        int ispg, start[3];
        float origin[3];
        int labels;
        std::vector<std::pair<std::array<int, 3>, float>> values;
    };
    std::map<QString, Kept> fixtures;
    for (const QStringList& f : expectedLines("mrc_kept_fields.txt")) {
        if (f[0] == "value") {
            fixtures[f[1]].values.push_back({{f[2].toInt(), f[3].toInt(), f[4].toInt()}, f[5].toFloat()});
            continue;
        }
        Kept& k = fixtures[f[0]];
        for (int i = 0; i < 3; ++i) {
            k.sizes[i] = f[1 + i].toInt();
            k.sampling[i] = f[4 + i].toInt();
            k.cell[i] = f[7 + i].toFloat();
            k.start[i] = f[11 + i].toInt();
            k.origin[i] = f[14 + i].toFloat();
        }
        k.ispg = f[10].toInt();
        k.labels = f[17].toInt();
    }
    ASSERT_EQ(fixtures.size(), 3u);

    struct Case {
        const char* what;
        const char* fixture;
        bool volume;         // else a stack
        const char* typed;   // a calibration typed for x and y, A per voxel
        const char* saveAs;  // else Save in place
        std::int32_t nlabl = 0; // written into the copy first
    };
    const Case cases[] = {
        {"crystal map as a volume", "mrc_crystal_map.mrc", true, nullptr, "copy.mrc"},
        {"crystal map as a stack", "mrc_crystal_map.mrc", false, nullptr, "copy.mrc"},
        {"crystal map recalibrated", "mrc_crystal_map.mrc", true, "0.5", nullptr},
        {"map in axis order 3, 1, 2", "mrc_crystal_map_312.mrc", true, nullptr, "copy.map"},
        {"map in axis order 3, 1, 2 as a stack", "mrc_crystal_map_312.mrc", false, "0.5", nullptr},
        {"NLABL -5", "mrc_nlabl_negative.mrc", true, "3", nullptr},
        {"NLABL -5 as a stack", "mrc_nlabl_negative.mrc", false, nullptr, "copy.mrc"},
        {"NLABL 99", "mrc_nlabl_negative.mrc", false, "3", nullptr, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Kept& k = fixtures.at(c.fixture);
        const QString path = dir.filePath(c.fixture);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(dataPath(c.fixture), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (c.nlabl) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(MrcHeader::kNlabl);
            f.write(reinterpret_cast<const char*>(&c.nlabl), 4);
        }
        scriptedUi().clear();
        if (c.volume)
            queueOpenAsVolume();
        else
            queueOpenAsStack();
        QPointer<TImageWindow> w = openShown(path);
        ASSERT_FALSE(w.isNull());
        if (c.typed)
            editCalibration(w, c.typed, c.typed, nullptr);
        scriptedUi().clear();
        const QString written = c.saveAs ? dir.filePath(c.saveAs) : path;
        if (c.saveAs) {
            QFile::remove(written); // an earlier case's
            scriptedUi().queueAnswer(written);
            w->doCommandSaveAs();
        } else {
            w->doCommandSave();
        }
        EXPECT_EQ(scriptedUi().calls.size(), c.saveAs ? 1u : 0u); // the Save As dialog alone
        delete w.data();

        MrcHeader h;
        ASSERT_TRUE(h.read(written));
        const int stored[3] = {h.nx(), h.ny(), h.nz()};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(stored[i], k.sizes[i]);
            EXPECT_EQ(h.intAt(MrcHeader::kMX + 4 * i), k.sampling[i]);
            // The source's cell to the bit; after an edit of x and y, the new
            // voxel size times the sampling.
            const float cell = c.typed && i < 2 ? std::stof(c.typed) * float(k.sampling[i]) : k.cell[i];
            EXPECT_EQ(h.floatAt(MrcHeader::kCellX + 4 * i), cell);
            EXPECT_EQ(h.intAt(MrcHeader::kMapC + 4 * i), i + 1);
            EXPECT_EQ(h.intAt(MrcHeader::kNXStart + 4 * i), k.start[i]);
            EXPECT_EQ(h.floatAt(MrcHeader::kOriginX + 4 * i), k.origin[i]);
        }
        EXPECT_EQ(h.intAt(MrcHeader::kIspg), k.ispg);
        EXPECT_EQ(h.nlabl(), k.labels);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(h.label(i).isEmpty(), i >= k.labels) << i;
        // Each value where mrcfile finds it in x, y, z.
        TImage3D again(written);
        ASSERT_NE(again.volume, nullptr);
        for (const auto& [at, value] : k.values)
            EXPECT_EQ(*again.volume->voxelAt(at[0], at[1], at[2]), value) << at[0] << " " << at[1] << " " << at[2];
        if (const QString keep = qEnvironmentVariable("QUARVEX_KEEP_SAVED"); !keep.isEmpty())
            QFile::copy(written, keep + "/" + QString(c.fixture).replace(".mrc", "_") +
                                     QString(c.what).replace(' ', '_').replace(',', "") + ".mrc");
    }
}

} // namespace

namespace {

// What mrcfile reads of a fixture's extended header
// (tools/mrc_label_fixtures.py): its length, type and the MD5 of its bytes.
struct ExtendedExpected {
    int nsymbt = 0;
    QByteArray type, md5;
};

ExtendedExpected extendedExpected(const QString& fixture)
{
    for (const QStringList& f : expectedLines("mrc_extended_expected.txt"))
        if (f[0] == fixture)
            return {f[1].toInt(), f[2].toLatin1(), f[3].toLatin1()};
    ADD_FAILURE() << "no expected extended header for " << fixture.toStdString();
    return {};
}

// The extended header of a file as a reader sees it: NSYMBT bytes after the
// header.
ExtendedExpected extendedOf(const QString& path)
{
    MrcHeader h;
    if (!h.read(path))
        return {};
    const QByteArray bytes = contentOf(path).mid(MrcHeader::kBytes, h.nsymbt());
    return {h.nsymbt(), QByteArray(reinterpret_cast<const char*>(h.header + MrcHeader::kExtTyp), 4),
            QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()};
}

} // namespace

// An MRC file's extended header (symmetry records as EMD-3001's, a
// detector's metadata of each frame as an FEI2 header) is written again
// byte for byte, with NSYMBT and EXTTYP, by a save in place and by Save As
// MRC, calibration edit or not, while the sections it describes stay as
// they were (symmetry records also when only the order of the axes
// changes); mrcfile reads the same extended header from the file saved.
// A movie whose cell is negative (no calibration) is written with cell 0,
// so that it reads back in pixels.
TEST_F(CalibrationEdit, MrcExtendedHeadersAreWrittenAgainWithTheirSections)
{
    struct Case {
        const char* what;
        const char* fixture;
        int sections;       // 0 one image, 1 opened as a stack, 2 as a volume
        const char* typed;  // a calibration typed for x and y, A per pixel, or none
        const char* saveAs; // else Save in place
        float cellX;        // written
        float value;        // at (1, 1) of the first section, as mrcfile reads it
        const char* unit = nullptr; // the unit button clicked with the calibration typed
    };
    const Case cases[] = {
        {"symmetry records, a volume saved in place", "mrc_symmetry_extended.mrc", 2, "3", nullptr, 7 * 3.0f, -115},
        {"symmetry records, a stack saved as", "mrc_symmetry_extended.mrc", 1, nullptr, "copy.mrc", 7 * 1.25f, -115},
        // Stored in axis order 3, 1, 2 and written in x, y, z order: the
        // records name symmetry operators, not sections, and stay.
        {"symmetry records in axis order 3 1 2, a volume saved as", "mrc_symmetry_extended_312.mrc", 2, nullptr,
         "copy.mrc", 5 * 1.25f, -115},
        {"symmetry records in axis order 3 1 2, a stack saved in place", "mrc_symmetry_extended_312.mrc", 1, "2",
         nullptr, 5 * 2.0f, -115},
        {"FEI2 movie, a stack saved as", "mrc_fei2_movie.mrc", 1, nullptr, "copy.mrc", 0.0f, 11.5f},
        // Uncalibrated: the calibration typed takes a unit.
        {"FEI2 movie, a stack saved in place", "mrc_fei2_movie.mrc", 1, "0.2", nullptr, 6 * 2.0f, 11.5f, "nanometer"},
        {"FEI2 image saved as", "mrc_fei2_image.mrc", 0, nullptr, "copy.mrc", 7.5f, 11.5f},
        {"FEI2 image saved in place", "mrc_fei2_image.mrc", 0, "2", nullptr, 6 * 2.0f, 11.5f},
    };
    showLogWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(c.fixture);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(dataPath(c.fixture), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const ExtendedExpected expected = extendedExpected(c.fixture);
        ASSERT_EQ(extendedOf(path).md5, expected.md5);
        scriptedUi().clear();
        if (c.sections == 1)
            queueOpenAsStack();
        if (c.sections == 2)
            queueOpenAsVolume();
        QPointer<TImageWindow> w = openShown(path);
        ASSERT_FALSE(w.isNull());
        if (c.typed)
            editCalibration(w, c.typed, c.typed, c.unit);
        scriptedUi().clear();
        gLogWindow->textEdit->clear();
        const QString written = c.saveAs ? dir.filePath(c.saveAs) : path;
        if (c.saveAs) {
            QFile::remove(written);
            scriptedUi().queueAnswer(written);
            w->doCommandSaveAs();
        } else {
            w->doCommandSave();
        }
        EXPECT_EQ(scriptedUi().calls.size(), c.saveAs ? 1u : 0u);
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        EXPECT_EQ(gLogWindow->textEdit->toPlainText(), "");
        delete w.data();

        const ExtendedExpected saved = extendedOf(written);
        EXPECT_EQ(saved.nsymbt, expected.nsymbt);
        EXPECT_EQ(saved.type, expected.type);
        EXPECT_EQ(saved.md5, expected.md5);
        MrcHeader h;
        ASSERT_TRUE(h.read(written));
        EXPECT_EQ(contentOf(written).size(), MrcHeader::kBytes + expected.nsymbt + h.dataBytes());
        EXPECT_EQ(h.floatAt(MrcHeader::kCellX), c.cellX);
        // And the data after it, where the readers find them.
        scriptedUi().clear();
        if (c.sections > 0)
            queueOpenAsStack();
        TImage* back = openImageFile(written);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->store->data[h.nx() + 1], c.value) << "the value at (1, 1)";
        EXPECT_EQ(back->unitCode, c.cellX > 0.0f ? kUnitAngstrom : kUnitPixels);
        releaseReadImage(back);
    }
}

// Where the sections change, the extended header that describes them is
// not written and the log says so: a crop of an image, a stack of another
// number of images.
TEST_F(CalibrationEdit, AnMrcExtendedHeaderIsLeftOutWithWordWhereTheSectionsChange)
{
    showLogWindow();
    gLogWindow->textEdit->clear();
    TImage* image = openImageFile(dataPath("mrc_fei2_image.mrc"));
    ASSERT_NE(image, nullptr);
    const IntRect rect{1, 1, 4, 3};
    TImage crop(*image, &rect);
    crop.name = "crop";
    const QString cropped = dir.filePath("crop.mrc");
    ASSERT_TRUE(crop.saveAs(cropped, kImageFileMrc, false));
    releaseReadImage(image);
    EXPECT_EQ(extendedOf(cropped).nsymbt, 0);
    EXPECT_EQ(contentOf(cropped).size(), MrcHeader::kBytes + 3 * 2 * 4);
    EXPECT_EQ(gLogWindow->textEdit->toPlainText(),
              "crop: the extended header of the MRC file it was read from (888 bytes, FEI2) describes 1 section of "
              "6 x 5 values; the file written holds 1 section of 3 x 2 values, so the extended header was left "
              "out.\n");

    gLogWindow->textEdit->clear();
    queueOpenAsStack();
    TImage* first = openImageFile(dataPath("mrc_fei2_movie.mrc"));
    auto* member = dynamic_cast<TStackImage*>(first);
    ASSERT_TRUE(member && member->stack);
    TImageStack* stack = member->stack;
    stack->addImage(new TStackImage(stack, 6, 5, kPixelFloat));
    stack->name = "movie";
    const QString longer = dir.filePath("longer.mrc");
    ASSERT_TRUE(stack->saveAsMrc(longer));
    releaseReadImage(first);
    EXPECT_EQ(extendedOf(longer).nsymbt, 0);
    EXPECT_EQ(gLogWindow->textEdit->toPlainText(),
              "movie: the extended header of the MRC file it was read from (2664 bytes, FEI2) describes 3 sections "
              "of 6 x 5 values; the file written holds 4 sections of 6 x 5 values, so the extended header was left "
              "out.\n");
}

// An image without a calibration (pixels: an ImageJ TIFF without a scale)
// is written with cell 0, the cell of no calibration: mrcfile's voxel size
// is 0 and the program reads it back in pixels, not as 1 A per pixel.
TEST_F(CalibrationEdit, AnUncalibratedImageIsWrittenToMrcWithoutACell)
{
    TImage* image = openImageFile(dataPath("tiff_imagej_unscaled.tif"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->unitCode, kUnitPixels);
    image->showInWindow(nullptr, nullptr);
    QPointer<TImageWindow> w = dynamic_cast<TImageWindow*>(image->window);
    ASSERT_FALSE(w.isNull());
    const QString written = dir.filePath("unscaled.mrc");
    scriptedUi().clear();
    scriptedUi().queueAnswer(written);
    w->doCommandSaveAs();
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    delete w.data();

    MrcHeader h;
    ASSERT_TRUE(h.read(written));
    for (const int cell : {MrcHeader::kCellX, MrcHeader::kCellY})
        EXPECT_EQ(h.floatAt(cell), 0.0f);
    EXPECT_EQ(h.intAt(MrcHeader::kMX), 68); // a voxel size of 0 / 68
    TImage* back = openImageFile(written);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->unitCode, kUnitPixels);
    EXPECT_EQ(back->pixelSizeX, 1.0f);
    EXPECT_EQ(back->width, 68);
    EXPECT_EQ(back->store->data[69], 101.0f) << "the value at (1, 1)";
    releaseReadImage(back);
}

// A DM3 stack stepped in seconds: no file keeps the step, so Save As MRC
// asks before leaving it out, and the TIFF question names it beside the
// pixel calibration and points to MRC for the pixel size alone. Either save
// proposes the stack's name without the ".dm3" of its file.
TEST_F(CalibrationEdit, AStepNoFileKeepsIsAskedAboutInEveryFormat)
{
    const QString source = dir.filePath("timed.dm3");
    ASSERT_TRUE(QFile::copy(dataPath("dm3_stack_pm_s.dm3"), source));
    scriptedUi().clear();
    queueOpenAsStack();
    auto* w = openShown(source);
    ASSERT_NE(w, nullptr);
    auto* member = dynamic_cast<TStackImage*>(w->image);
    ASSERT_TRUE(member && member->stack);
    const QString step = "the step between images (" + QString::number(double(member->stack->step), 'g', 6) + " s)";
    ASSERT_EQ(step, "the step between images (0.25 s)");
    const QString pixels = QString::fromUtf8("0.5 \u00c5 by 0.4 \u00c5 per pixel"); // 50 pm by 40 pm
    member->stack->setPosition(2); // shown at another of its images
    ASSERT_EQ(w->image, member->stack->imageAt(2));
    const struct {
        const char* file;
        QString question;
    } cases[] = {
        {"timed.mrc", "timed.mrc cannot hold " + step + ".\n\nWrite timed.mrc anyway?"},
        {"timed.tif", "timed.tif cannot hold the calibration (" + pixels + ") or " + step +
                          ".\nAn MRC file (.mrc) keeps the calibration (" + pixels + ").\n\nWrite timed.tif anyway?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        scriptedUi().clear();
        scriptedUi().queueAnswer(path);
        scriptedUi().queueAnswer(1); // Cancel
        w->doCommandSaveAs();
        ASSERT_EQ(scriptedUi().calls.size(), 2u);
        EXPECT_EQ(QFileInfo(scriptedUi().calls[0].path).fileName(), "timed.mrc");
        EXPECT_EQ(scriptedUi().calls[1].kind, "question");
        EXPECT_EQ(scriptedUi().calls[1].text.toStdString(), c.question.toStdString());
        EXPECT_FALSE(QFile::exists(path));
    }
}

// A stack whose images are no distance apart (a movie of cell Z 0, a series
// of exposures, a DM3 stack stepped in seconds) is written with cell Z 0,
// the cell of no spacing, and reads back without one; a stack with a
// spacing keeps it.
TEST_F(CalibrationEdit, StacksKeepTheirSpacingOrItsLackInMrc)
{
    // The six-by-four stack of 1 A sections, with its cell Z cleared.
    const QString movie = dir.filePath("movie.mrc");
    {
        QByteArray bytes = contentOf(dataPath("mrc_mode6_stack.mrc"));
        const float none = 0.0f;
        std::memcpy(bytes.data() + MrcHeader::kCellZ, &none, sizeof none);
        QFile out(movie);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    struct Case {
        QString source;
        float spacing; // angstroms per section written; 0: none
    };
    const Case cases[] = {
        {movie, 0.0f},
        {dataPath("ser_v210_images.ser"), 0.0f},
        {dataPath("dm3_stack_pm_s.dm3"), 0.0f}, // 0.25 s apart
        {dataPath("mrc_mode6_stack.mrc"), 1.0f},
        {dataPath("dm3_stack.dm3"), 5.0f},          // 0.5 nm
        {dataPath("dm3_stack_axes.dm3"), 40000.0f}, // 4 um
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        scriptedUi().clear();
        queueOpenAsStack();
        TImage* image = openImageFile(c.source);
        auto* member = dynamic_cast<TStackImage*>(image);
        ASSERT_TRUE(member && member->stack);
        const QString written = dir.filePath("written.mrc");
        ASSERT_TRUE(member->stack->saveAsMrc(written));
        releaseReadImage(image);

        MrcHeader h;
        ASSERT_TRUE(h.read(written));
        ASSERT_GT(h.intAt(MrcHeader::kMZ), 0);
        EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellZ) / float(h.intAt(MrcHeader::kMZ)), c.spacing);
        scriptedUi().clear();
        queueOpenAsStack();
        TImage* back = openImageFile(written);
        auto* again = dynamic_cast<TStackImage*>(back);
        ASSERT_TRUE(again && again->stack);
        if (c.spacing == 0.0f) {
            EXPECT_EQ(again->stack->step, 1.0f);
            EXPECT_STREQ(again->stack->unitZ, unitTextX(kUnitPixels));
        } else {
            EXPECT_FLOAT_EQ(again->stack->step, c.spacing);
        }
        releaseReadImage(back);
    }
}
