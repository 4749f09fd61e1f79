#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <random>

#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/ebn_reader.h"
#include "model/imagefiles/emi_metadata.h"
#include "model/imagefiles/mrc_reader.h"
#include "model/imagefiles/dm3_reader.h"
#include "model/imagefiles/dm_scan.h"
#include "model/imagefiles/ser_reader.h"
#include "model/imagefiles/tiff_reader.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// Every reader of outside files meets damaged copies of its fixtures: it
// may refuse them with a message, never crash or read outside the file
// (the sanitizer build runs this with QUARVEX_MUTATIONS raised).
TEST(ReaderMutations, DamagedFilesGiveAnImageOrAMessage)
{
    const int rounds = qEnvironmentVariableIsSet("QUARVEX_MUTATIONS") ? qEnvironmentVariableIntValue("QUARVEX_MUTATIONS") : 50;
    struct Reader {
        const char* pattern;
        std::function<TImage*(const QString&)> read;
    };
    const Reader readers[] = {
        {"tiff_*.tif", [](const QString& p) { TImage* i = nullptr; readTiffFile(p, i); return i; }},
        {"mrc_*.mrc", [](const QString& p) { return readMrcFile(p); }},
        {"ebn_*.ebn", [](const QString& p) { return readEbnFile(p); }},
        {"dm3_*.dm3", [](const QString& p) {
             TDM3Reader reader(p);
             TImage* byTags = reader.result;
             TImage* scanned = scanDmFile(p); // both ways, whatever the tags gave
             releaseReadImage(scanned);
             return byTags;
         }},
        {"ser_*.ser", [](const QString& p) { return TSerReader(p).result; }},
        // The description of a series beside its SER files.
        {"ser_*.emi", [](const QString& p) {
             readEmiAcquisition(p);
             return static_cast<TImage*>(nullptr);
         }},
    };
    QTemporaryDir dir;
    std::mt19937 random(20240521);
    int runs = 0;
    for (const Reader& reader : readers) {
        const QStringList files = QDir(dataPath("")).entryList({reader.pattern}, QDir::Files);
        ASSERT_FALSE(files.isEmpty());
        for (const QString& name : files) {
            QFile in(dataPath(name));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray original = in.readAll();
            for (int round = 0; round < rounds; ++round) {
                // A new file each round: rewriting a truncated file waits
                // for its earlier pages to reach the disk.
                const QString path = dir.filePath(QString("%1_%2").arg(round).arg(name));
                QFile out(path);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(mutate(original, random));
                out.close();
                scriptedUi().clear();
                scriptedUi().queueDialog([&random](QDialog* d) {
                    if (random() % 2)
                        d->accept();
                });
                releaseReadImage(reader.read(path));
                QFile::remove(path);
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 100);
}

} // namespace
