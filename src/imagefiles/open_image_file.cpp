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

enum class Reader { Raw, Tiff, Dm3, Ebn, Mrc, Ser, None };

Reader readerFor(const QString& suffix)
{
    struct Row {
        std::initializer_list<const char*> tokens;
        Reader reader;
    };
    static const Row rows[] = {
        {{"dat", "raw", "wav"}, Reader::Raw}, {{"tif", "tiff"}, Reader::Tiff}, {{"dm3"}, Reader::Dm3},
        {{"ebn"}, Reader::Ebn},               {{"mrc"}, Reader::Mrc},          {{"ser"}, Reader::Ser},
    };
    for (const Row& row : rows)
        for (const char* token : row.tokens)
            if (suffix.contains(QLatin1String(token), Qt::CaseInsensitive))
                return row.reader;
    return Reader::None;
}

TImage* readDm3(const QString& path)
{
    std::uint32_t version = 0;
    TImage* image = nullptr;
    bool cancelled = false;
    {
        TDM3Reader reader(path);
        image = reader.result;
        version = reader.fileVersion;
        cancelled = reader.cancelled;
    }
    // The scan reads DM3's 4-byte counts and would misread a DM4 file.
    if (!image && version != 4 && !cancelled)
        image = scanDmFile(path);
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
        QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.raw *.ser *.wav *.bin)"));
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
