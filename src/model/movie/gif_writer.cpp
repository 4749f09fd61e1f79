#include "model/movie/gif_writer.h"

#include <QFileInfo>
#include <QImageWriter>

#include <QFile>
#include <QImage>
#include <QString>
#include <gif_lib.h>
#include <vector>

namespace {

// giflib writes through this function into the QFile, so any path the
// program can open (non-ASCII names included) can be written.
int writeToFile(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* file = static_cast<QFile*>(gif->UserData);
    return static_cast<int>(file->write(reinterpret_cast<const char*>(bytes), length));
}

} // namespace

bool writeGifImage(const QImage& picture, const QString& path)
{
    if (picture.isNull() || picture.width() > 65535 || picture.height() > 65535)
        return false;
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    if (indexed.isNull())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;

    // The colour table: giflib wants a power of two entries.
    const QList<QRgb> table = indexed.colorTable();
    int entries = 2;
    while (entries < table.size())
        entries *= 2;
    std::vector<GifColorType> colours(static_cast<size_t>(entries), GifColorType{0, 0, 0});
    for (int i = 0; i < table.size(); ++i)
        colours[static_cast<size_t>(i)] = GifColorType{static_cast<GifByteType>(qRed(table[i])),
                                                       static_cast<GifByteType>(qGreen(table[i])),
                                                       static_cast<GifByteType>(qBlue(table[i]))};
    ColorMapObject* map = GifMakeMapObject(entries, colours.data());
    int error = 0;
    GifFileType* gif = EGifOpen(&file, writeToFile, &error);
    if (!gif || !map) {
        GifFreeMapObject(map);
        if (gif)
            EGifCloseFile(gif, &error);
        return false;
    }
    bool ok = EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < indexed.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
    GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

bool writePictureFile(const QImage& picture, const QString& path)
{
    if (QFileInfo(path).suffix().compare(QStringLiteral("gif"), Qt::CaseInsensitive) == 0)
        return writeGifImage(picture, path);
    return QImageWriter(path).write(picture);
}
