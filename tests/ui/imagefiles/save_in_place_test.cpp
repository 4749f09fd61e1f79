// Save on an image opened from a file: in place only where a writer gives
// the file back whole and in its own format, otherwise the Save As dialog;
// never a file overwritten in another format.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <vector>

#include "document_window_test.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "ui/image/image_window.h"
#include "model/imagefiles/open_image_file.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class Sections { One, Stack, Volume };

void queueSectionsChoice(Sections sections)
{
    if (sections == Sections::Stack)
        scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    if (sections == Sections::Volume)
        scriptedUi().queueDialog([](QDialog* d) {
            d->findChild<QRadioButton*>("image3D")->setChecked(true);
            d->accept();
        });
}

// Every float of the image, or of its whole stack or volume.
std::vector<float> allValues(TImage* image)
{
    std::vector<float> out;
    auto add = [&out](const TArray2D& s) { out.insert(out.end(), s.data, s.data + s.floatCount()); };
    if (auto* member = dynamic_cast<TStackImage*>(image); member && member->stack) {
        for (TStackImage* m : member->stack->images())
            add(*m->store);
    } else if (auto* section = dynamic_cast<TSectionImage*>(image); section && section->volume) {
        const TArray3D& v = *section->volume->volume;
        out.assign(v.data, v.data + v.floatCount());
    } else {
        add(*image->store);
    }
    return out;
}

class SaveInPlace : public DocumentWindowTest
{
protected:
    // A writable copy of the fixture at path, in place of an earlier one.
    void copyFixture(const char* fixture, const QString& path)
    {
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(dataPath(fixture), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The file opened as the sections say and shown in its window.
    TImageWindow* openInWindow(const QString& path, Sections sections)
    {
        scriptedUi().clear();
        queueSectionsChoice(sections);
        if (path.endsWith(".tif"))
            scriptedUi().queueAnswer("1"); // the first page, when a TIFF asks
        TImage* image = openImageFile(path);
        EXPECT_NE(image, nullptr);
        if (!image)
            return nullptr;
        image->showInWindow(nullptr, nullptr);
        return dynamic_cast<TImageWindow*>(image->window);
    }

    QTemporaryDir dir;
};

TEST_F(SaveInPlace, OnlyFormatsWrittenWholeAreRewritten)
{
    struct Case {
        const char* fixture;
        Sections sections;
        bool inPlace;
        const char* proposed; // the Save As dialog's name otherwise
        int trailing = 0;     // bytes appended to the copy, beyond its data
        const char* suffix = nullptr; // the copy's, when not the fixture's
    };
    const Case cases[] = {
        {"tiff_uint8.tif", Sections::One, true, nullptr},
        {"tiff_uint16_le.tif", Sections::One, true, nullptr}, // counts up to 58055 stay counts
        {"tiff_float32_be.tif", Sections::One, true, nullptr},
        {"tiff_int16.tif", Sections::One, false, "source.tif"},
        {"tiff_palette.tif", Sections::One, false, "source.tif"},
        {"tiff_pages3.tif", Sections::One, false, "source.tif"},
        {"mrc_mode1.mrc", Sections::One, true, nullptr},
        // The extended header is written again with the same sections.
        {"mrc_nsymbt1024.mrc", Sections::One, true, nullptr},
        {"mrc_mode2.mrc", Sections::One, false, "source.mrc", 16},
        {"mrc_volume.mrc", Sections::Stack, true, nullptr},
        {"mrc_volume.mrc", Sections::Volume, true, nullptr},
        // EMDB maps are MRC files by another name.
        {"mrc_mode1.mrc", Sections::One, true, nullptr, 0, "map"},
        {"mrc_volume.mrc", Sections::Stack, true, nullptr, 0, "map"},
        {"mrc_volume.mrc", Sections::Volume, true, nullptr, 0, "map"},
        {"mrc_nsymbt1024.mrc", Sections::One, true, nullptr, 0, "map"},
        {"dm3_stack.dm3", Sections::One, false, "source.mrc"},
        {"dm3_micrometre.dm3", Sections::One, false, "source.tif"},
        {"ser_complex64.ser", Sections::One, false, "source.tif"},
        {"ser_v210_images.ser", Sections::One, false, "source.mrc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = dir.filePath("source." + (c.suffix ? QString(c.suffix) : QFileInfo(c.fixture).suffix()));
        SCOPED_TRACE(path.toStdString());
        copyFixture(c.fixture, path);
        if (c.trailing) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(QByteArray(c.trailing, '\0'));
        }
        const QByteArray original = contentOf(path);

        auto* w = openInWindow(path, c.sections);
        ASSERT_NE(w, nullptr);
        TImage* image = w->image;
        const bool several = dynamic_cast<TStackImage*>(image) || dynamic_cast<TSectionImage*>(image);

        // Unmodified: Save does nothing and is not offered.
        scriptedUi().clear();
        w->on_actionFileMenuAboutToShow();
        EXPECT_FALSE(w->findChild<QAction*>("actionSave")->isEnabled());
        w->doCommandSave();
        EXPECT_TRUE(scriptedUi().calls.empty());
        EXPECT_EQ(contentOf(path), original);

        // Changed (a stack or volume shown at its second section): rewritten
        // in place, or the dialog is asked (and cancelled here).
        if (several) {
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            image->keyPress(&right, false);
        }
        w->image->flipRows();
        w->on_actionFileMenuAboutToShow();
        EXPECT_TRUE(w->findChild<QAction*>("actionSave")->isEnabled());
        const std::vector<float> shown = allValues(w->image);
        w->doCommandSave();
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        if (c.inPlace) {
            EXPECT_TRUE(scriptedUi().calls.empty());
            EXPECT_FALSE(w->image->isModified);
            // For tools/image_save_check.py, which reads them with other readers.
            if (const QString keep = qEnvironmentVariable("QUARVEX_KEEP_SAVED"); !keep.isEmpty())
                QFile::copy(path, keep + "/" + QString(c.fixture).replace(".", c.sections == Sections::Volume
                                                                                   ? "_volume."
                                                                                   : "_saved."));
            scriptedUi().clear();
            queueSectionsChoice(c.sections);
            TImage* again = openImageFile(path);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->fileType, image->fileType); // the same kind of file
            EXPECT_EQ(allValues(again), shown);
            releaseReadImage(again);
        } else {
            ASSERT_EQ(scriptedUi().calls.size(), 1u);
            EXPECT_EQ(scriptedUi().calls[0].kind, "save");
            EXPECT_EQ(scriptedUi().calls[0].title, "Save Image As");
            EXPECT_EQ(scriptedUi().calls[0].path, dir.filePath(c.proposed));
            EXPECT_EQ(contentOf(path), original);
            EXPECT_TRUE(w->image->isModified);
        }
        delete w;
    }
}

// Save As of a stack or volume proposes an MRC file under the suffix of the
// MRC file it came from (a map as a map), and its filter lists every suffix
// the opener reads as MRC. Saved over its own file, it asks once and
// writes MRC.
TEST_F(SaveInPlace, SaveAsProposesTheMrcSuffixOfItsFile)
{
    const struct {
        const char* fixture;
        Sections sections;
        const char* suffix; // the copy's
        const char* proposed;
    } cases[] = {
        {"mrc_volume.mrc", Sections::Stack, "map", "source.map"},
        {"mrc_volume.mrc", Sections::Volume, "MAP", "source.MAP"},
        {"mrc_volume.mrc", Sections::Stack, "mrcs", "source.mrcs"},
        {"mrc_volume.mrc", Sections::Volume, "mrc", "source.mrc"},
        {"ser_v210_images.ser", Sections::One, "ser", "source.mrc"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("source.") + c.suffix);
        SCOPED_TRACE(path.toStdString());
        copyFixture(c.fixture, path);
        auto* w = openInWindow(path, c.sections);
        ASSERT_NE(w, nullptr);
        // Shown at another of its images, a stack proposes the same name.
        if (auto* member = dynamic_cast<TStackImage*>(w->image); member && member->stack)
            member->stack->setPosition(1);

        scriptedUi().clear();
        w->doCommandSaveAs();
        ASSERT_EQ(scriptedUi().calls.size(), 1u);
        EXPECT_EQ(QFileInfo(scriptedUi().calls[0].path).fileName(), c.proposed);
        EXPECT_TRUE(scriptedUi().calls[0].filter.contains("*.mrc *.mrcs *.map"))
            << scriptedUi().calls[0].filter.toStdString();

        // The name proposed, in the file's folder: a question only when that
        // file is there, and an MRC file written.
        const QString target = dir.filePath(c.proposed);
        const bool exists = QFile::exists(target);
        scriptedUi().clear();
        scriptedUi().queueAnswer(target);
        scriptedUi().queueAnswer(0);
        w->doCommandSaveAs();
        QStringList questions;
        for (const auto& call : scriptedUi().calls)
            if (call.kind == "question")
                questions << call.text;
        EXPECT_EQ(questions, exists ? QStringList{QString(c.proposed) + " already exists.\nDo you want to replace it?"}
                                    : QStringList());
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        EXPECT_EQ(contentOf(target).mid(208, 4), "MAP ");
        EXPECT_EQ(w->image->fileType, kImageFileMrc);
        delete w;
        QFile::remove(target);
    }
}

} // namespace
