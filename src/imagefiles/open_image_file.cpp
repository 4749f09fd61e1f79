#include "imagefiles/open_image_file.h"

#include "app/log_window.h"
#include "core/user_interaction.h"
#include "imagefiles/reader_messages.h"
#include "image/image.h"
#include "image/image_3d.h"
#include "image/image_stack.h"
#include "imagefiles/dm3_reader.h"
#include "imagefiles/dm_scan.h"
#include "imagefiles/ebn_reader.h"
#include "imagefiles/mrc_reader.h"
#include "imagefiles/raw_image_reader.h"
#include "imagefiles/ser_reader.h"
#include "imagefiles/tiff_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <initializer_list>

namespace {

enum class Reader { Raw, Tiff, Dm3, Dm4, Ebn, Mrc, Ser, None };

Reader readerFor(const QString& suffix)
{
    struct Row {
        std::initializer_list<const char*> tokens;
        Reader reader;
    };
    // .map (EMDB) and .mrcs (particle stacks) are MRC files by other names.
    static const Row rows[] = {
        {{"dat", "raw", "wav"}, Reader::Raw}, {{"tif", "tiff"}, Reader::Tiff}, {{"dm3"}, Reader::Dm3},
        {{"dm4"}, Reader::Dm4},               {{"ebn"}, Reader::Ebn},          {{"mrc", "map"}, Reader::Mrc},
        {{"ser"}, Reader::Ser},
    };
    for (const Row& row : rows)
        for (const char* token : row.tokens)
            if (suffix.contains(QLatin1String(token), Qt::CaseInsensitive))
                return row.reader;
    return Reader::None;
}

const QString kDm4Refused = QStringLiteral("it is a DM4 file, which Quarvex does not read");

// The tag reader, then the byte scan; when neither builds an image and
// neither has said why, one message names the file and the reason.
TImage* readDm3(const QString& path)
{
    QString problem;
    std::uint32_t version = 0;
    TImage* image = nullptr;
    bool reported = false, treeRead = false;
    {
        TDM3Reader reader(path);
        image = reader.result;
        version = reader.fileVersion;
        problem = reader.problem;
        reported = reader.reported;
        treeRead = reader.treeRead;
    }
    // The scan is for trees the tag reader could not walk; it reads DM3's
    // 4-byte counts and would misread a DM4 file.
    if (!image && !treeRead && version != 4) {
        bool scanReported = false;
        image = scanDmFile(path, &scanReported);
        reported = reported || scanReported;
    }
    if (!image && !reported)
        showRefusedFile(path, problem.isEmpty() ? QStringLiteral("it holds no image Quarvex can read") : problem);
    return image;
}

} // namespace

TImage* openImageFile(const QString& path)
{
    TImage* image = nullptr;
    switch (readerFor(QFileInfo(path).suffix())) {
    case Reader::Raw:
        try {
            image = readRawImageFile(path);
        } catch (const char* text) {
            showMessage(text);
        }
        break;
    case Reader::Tiff:
        if (readTiffFile(path, image))
            image->setFilePath(path);
        break;
    case Reader::Dm3:
        image = readDm3(path);
        if (image)
            image->fileType = kImageFileRawFloat;
        break;
    case Reader::Dm4: showRefusedFile(path, kDm4Refused); break;
    case Reader::Ebn: image = readEbnFile(path); break;
    case Reader::Mrc: image = readMrcFile(path); break;
    case Reader::Ser: {
        TSerReader reader(path);
        image = reader.result;
        if (image)
            image->fileType = kImageFileRawFloat;
        break;
    }
    case Reader::None: break;
    }
    QSettings().setValue(kImageOpenFolderKey, QFileInfo(path).absolutePath());
    return image;
}

TImage* openImageFileFromDialog()
{
    const QString folder = QSettings().value(kImageOpenFolderKey, QDir::homePath()).toString();
    const std::optional<QString> path = userInteraction().getOpenFileName(
        QStringLiteral("Open Image File"), folder,
        QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.mrcs *.map *.dm3 *.raw *.ser *.wav *.bin)"));
    if (!path || path->isEmpty())
        return nullptr;
    {
        QFile test(*path);
        if (!test.open(QIODevice::ReadOnly)) {
            showUnableToOpenFile(test.errorString());
            return nullptr;
        }
    }
    QSettings().setValue(kImageOpenFolderKey, QFileInfo(*path).absolutePath());
    return openImageFile(*path);
}

TImage* takeStandaloneImage(TImage* image)
{
    auto* member = dynamic_cast<TStackImage*>(image);
    auto* section = dynamic_cast<TSectionImage*>(image);
    if ((!member || !member->stack) && (!section || !section->volume))
        return image;
    auto* copy = new TImage(*image, nullptr);
    copy->setFilePath(image->filePath);
    copy->fileType = kImageFileRawFloat;
    if (member)
        delete member->stack;
    else
        delete section->volume;
    return copy;
}
