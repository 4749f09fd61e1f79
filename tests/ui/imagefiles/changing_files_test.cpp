// A file that changes while the program reads it never ends the program: a
// file shortened or replaced while a reader's question is up, and a file
// shortened at any point of a read from its mapping (a page of a mapped
// file past its new end would raise SIGBUS), is refused with a message, or
// opens whole as it was; what opens is never part zeros.

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>

#include "core/bounded_reader.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/open_image_file.h"
#include "model/imagefiles/raw_image_reader.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// The scripted user, who first changes the file whenever a question is up
// (a dialog, a question, a number asked for).
class ChangingUi final : public UserInteraction
{
public:
    explicit ChangingUi(std::function<void()> change) : change_(std::move(change))
    {
        inner_ = setUserInteraction(this);
    }
    ~ChangingUi() override { setUserInteraction(inner_); }
    ChangingUi(const ChangingUi&) = delete;
    ChangingUi& operator=(const ChangingUi&) = delete;
    int questions = 0;

    void showMessage(const QString& text, const QString& title, MessageIcon icon) override
    {
        inner_->showMessage(text, title, icon);
    }
    int askQuestion(const QString& text, const QString& title, const QStringList& buttons, int defaultButton,
                    int escapeButton) override
    {
        changed();
        return inner_->askQuestion(text, title, buttons, defaultButton, escapeButton);
    }
    std::optional<QString> getOpenFileName(const QString& c, const QString& d, const QString& f) override
    {
        return inner_->getOpenFileName(c, d, f);
    }
    std::optional<QStringList> getOpenFileNames(const QString& c, const QString& d, const QString& f) override
    {
        return inner_->getOpenFileNames(c, d, f);
    }
    std::optional<QString> getSaveFileName(const QString& c, const QString& d, const QString& f) override
    {
        return inner_->getSaveFileName(c, d, f);
    }
    std::optional<QString> getExistingDirectory(const QString& c, const QString& d) override
    {
        return inner_->getExistingDirectory(c, d);
    }
    std::optional<QColor> getColor(const QColor& initial, const QString& title) override
    {
        return inner_->getColor(initial, title);
    }
    std::optional<int> getInteger(const QString& title, const QString& label, int value, int minimum, int maximum,
                                  int step) override
    {
        changed();
        return inner_->getInteger(title, label, value, minimum, maximum, step);
    }
    std::optional<double> getReal(const QString& title, const QString& label, double value, double minimum,
                                  double maximum, int decimals) override
    {
        changed();
        return inner_->getReal(title, label, value, minimum, maximum, decimals);
    }
    std::optional<QString> getText(const QString& title, const QString& label, const QString& text) override
    {
        changed();
        return inner_->getText(title, label, text);
    }
    std::optional<int> getItem(const QString& title, const QString& label, const QStringList& items,
                               int current) override
    {
        changed();
        return inner_->getItem(title, label, items, current);
    }
    int runDialog(QDialog* dialog) override
    {
        changed();
        return inner_->runDialog(dialog);
    }

private:
    void changed()
    {
        ++questions;
        change_();
    }
    std::function<void()> change_;
    UserInteraction* inner_ = nullptr;
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void truncateTo(const QString& path, qint64 length)
{
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), length), 0);
}

// The values of an image (of its first section, for a stack or volume).
QByteArray valuesOf(const TImage& image)
{
    const qint64 floats = qint64(image.width) * image.height * (image.isComplex ? 2 : 1);
    return QByteArray(reinterpret_cast<const char*>(image.store->data), floats * qint64(sizeof(float)));
}

// Deletes what openImageFile gave, its stack or volume with it.
void discard(TImage* image)
{
    releaseOpenedImage(image);
}

// A file of each reader, and how its questions are answered.
struct ReadCase {
    const char* file;
    std::function<void()> answer; // queues the answers to its questions
};

void acceptRaw()
{
    // 32 x 96 unsigned 16-bit values, the whole file.
    scriptedUi().queueDialog([](QDialog* d) {
        auto edit = [d](const char* name) { return d->findChild<QLineEdit*>(name); };
        d->findChild<QComboBox*>("dataType")->setCurrentIndex(3);
        edit("byteOffset")->setText("0");
        edit("imageWidth")->setText("32");
        edit("imageHeight")->setText("96");
        d->accept();
    });
}

void openMrcAs(bool stack)
{
    scriptedUi().queueDialog([stack](QDialog* d) {
        if (!stack)
            for (QRadioButton* button : d->findChildren<QRadioButton*>())
                if (button->objectName() != "imageStack")
                    button->setChecked(true);
        d->accept();
    });
}

const std::vector<ReadCase>& readCases()
{
    static const std::vector<ReadCase> cases = {
        {"raw_uint16_le.raw", acceptRaw},
        {"tiff_pages11.tif", [] { scriptedUi().queueAnswer(3); }},
        {"tiff_uint16_le.tif", [] {}},
        {"mrc_mode2.mrc", [] {}},
        {"mrc_mode6_stack.mrc", [] { openMrcAs(true); }},
        {"mrc_volume.mrc", [] { openMrcAs(false); }},
        {"dm3_stack.dm3", [] {}},
        {"dm3_tiny_uint16.dm3", [] {}},
        {"ser_v220_images.ser", [] {}},
        {"ser_spectrum.ser", [] {}},
        {"ser_line_profile_1.ser", [] {}},
        {"ebn_ok.ebn", [] {}},
    };
    return cases;
}

class ChangingFiles : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setBoundedReaderAccessHook({});
        gRawImportMemory = RawImportMemory();
    }
    // A fresh copy of the fixture, with the name it has there (the EMI file
    // beside a SER series comes along).
    QString copied(const char* name)
    {
        QDir dir(folder.filePath(QString::number(runs++)));
        EXPECT_TRUE(dir.mkpath("."));
        QStringList files = {QString(name)};
        if (files[0].endsWith("_1.ser"))
            files << QString(name).replace("_1.ser", ".emi") << QString(name).replace("_1.ser", "_2.ser");
        for (const QString& file : files)
            if (QFile::exists(dataPath(file)))
                EXPECT_TRUE(QFile::copy(dataPath(file), dir.filePath(file)));
        const QString path = dir.filePath(name);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QTemporaryDir folder;
    int runs = 0;
};

} // namespace

// At each question a reader asks, the file is shortened (to half, and to
// nothing) or replaced by a shorter file: the read refuses with one
// message naming the file, or (replaced: the file opened is still held)
// opens what it opened; never a crash, never nothing said.
TEST_F(ChangingFiles, AFileChangedWhileAQuestionIsUpIsRefusedOrReadWhole)
{
    int asked = 0;
    for (const ReadCase& c : readCases()) {
        struct Change {
            const char* what;
            std::function<void(const QString&)> make;
            bool held; // the reader holds the file it opened: what it opens is that file
        };
        const Change changes[] = {
            {"shortened to half", [](const QString& p) { truncateTo(p, QFileInfo(p).size() / 2); }, false},
            {"emptied", [](const QString& p) { truncateTo(p, 0); }, false},
            {"replaced by a shorter file",
             [](const QString& p) {
                 const QByteArray half = bytesOf(p).left(QFileInfo(p).size() / 2);
                 QFile other(p + ".new");
                 ASSERT_TRUE(other.open(QIODevice::WriteOnly));
                 other.write(half);
                 other.close();
                 ASSERT_TRUE(QFile::remove(p));
                 ASSERT_TRUE(QFile::rename(p + ".new", p));
             },
             true},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(c.file) + ", " + change.what);
            const QString path = copied(c.file);
            scriptedUi().clear();
            c.answer();
            ChangingUi ui([&] { change.make(path); });
            TImage* image = openImageFile(path);
            asked += ui.questions;
            const QStringList messages = scriptedUi().messages();
            if (ui.questions == 0) {
                discard(image);
                break; // this reader asks nothing
            }
            if (!image) {
                ASSERT_FALSE(messages.isEmpty()) << "refused without a word";
                EXPECT_TRUE(messages.last().contains(QDir::toNativeSeparators(path))) << messages.last().toStdString();
            }
            if (!change.held && QString(c.file).startsWith("mrc_") == false) {
                EXPECT_EQ(image, nullptr) << "a reader that holds its file read past its end";
            }
            discard(image);
        }
    }
    EXPECT_GE(asked, 4 * 3); // raw, TIFF pages, MRC stack and volume

    // An MRC stack shortened while "Open MRC File" is up says what the same
    // file says when it is opened afresh, naming both lengths.
    const QString path = copied("mrc_mode6_stack.mrc");
    QStringList during;
    {
        scriptedUi().clear();
        openMrcAs(true);
        ChangingUi ui([&] { truncateTo(path, 1024 + 100); });
        discard(openImageFile(path));
        during = scriptedUi().messages();
    }
    scriptedUi().clear();
    discard(openImageFile(path));
    EXPECT_EQ(during, scriptedUi().messages());
    EXPECT_EQ(during.join(" | ").toStdString(),
              (QDir::toNativeSeparators(path) +
               ": its header gives 6 x 4 x 3 values, 144 bytes, more than the file holds: 100 bytes follow its header")
                  .toStdString());
}

// The file is shortened at one access of each read to its bytes (the first,
// the last, and points between, for every reader): what opens is exactly
// what the whole file gives, or the file is refused with a message naming
// it; the program goes on.
TEST_F(ChangingFiles, AFileShortenedAtAnyPointOfAReadIsRefusedOrReadWhole)
{
    int refused = 0;
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.file);
        // A clean read: its values and the number of accesses of each file.
        qint64 accesses = 0;
        QByteArray whole;
        {
            const QString path = copied(c.file);
            setBoundedReaderAccessHook([&](const QString& p, qint64 access) {
                if (p == path)
                    accesses = std::max(accesses, access);
            });
            scriptedUi().clear();
            c.answer();
            TImage* image = openImageFile(path);
            setBoundedReaderAccessHook({});
            ASSERT_NE(image, nullptr) << scriptedUi().messages().join(" | ").toStdString();
            whole = valuesOf(*image);
            discard(image);
        }
        ASSERT_GT(accesses, 0);
        std::vector<qint64> points = {1, accesses};
        for (qint64 k = 1; k <= 5; ++k)
            points.push_back(1 + (accesses - 1) * k / 6);
        for (unsigned seed = 1; seed <= 4; ++seed) // a few pseudo-random ones, the same every run
            points.push_back(1 + qint64((seed * 2654435761u) % std::uint64_t(accesses)));
        for (const qint64 point : points)
            for (const double kept : {0.0, 0.5, 0.95}) {
                SCOPED_TRACE(QString("access %1 of %2, %3 kept").arg(point).arg(accesses).arg(kept).toStdString());
                const QString path = copied(c.file);
                const qint64 length = qint64(double(QFileInfo(path).size()) * kept);
                setBoundedReaderAccessHook([&](const QString& p, qint64 access) {
                    if (p == path && access == point)
                        truncateTo(p, length);
                });
                scriptedUi().clear();
                c.answer();
                TImage* image = openImageFile(path);
                setBoundedReaderAccessHook({});
                if (image) {
                    EXPECT_TRUE(valuesOf(*image) == whole) << "values of a shortened file opened";
                } else {
                    ++refused;
                    const QStringList messages = scriptedUi().messages();
                    ASSERT_FALSE(messages.isEmpty()) << "refused without a word";
                    EXPECT_TRUE(messages.last().contains(QDir::toNativeSeparators(path)))
                        << messages.last().toStdString();
                }
                discard(image);
            }
    }
    EXPECT_GT(refused, 50);
}

// A file shortened while it is mapped is told so, naming both lengths.
TEST_F(ChangingFiles, AShortenedFileIsNamedWithBothLengths)
{
    const QString path = copied("tiff_uint16_le.tif");
    const qint64 size = QFileInfo(path).size();
    setBoundedReaderAccessHook([&](const QString& p, qint64 access) {
        if (p == path && access == 3)
            truncateTo(p, 100);
    });
    scriptedUi().clear();
    TImage* image = openImageFile(path);
    EXPECT_EQ(image, nullptr);
    discard(image);
    EXPECT_EQ(scriptedUi().messages().join(" | ").toStdString(),
              QString("%1: the file was shortened while Quarvex read it: it is now 100 bytes long, and was %2 bytes "
                      "long when it was opened")
                  .arg(QDir::toNativeSeparators(path))
                  .arg(size)
                  .toStdString());
}
