/*
 * Words and shows the messages that the image readers share, so that they read alike. The text
 * functions only build a reason; the two show functions put the file's path before it and pass it
 * to userInteraction(). The last two functions label a finished image with its path, name and
 * size.
 */
#include "model/imagefiles/reader_messages.h"

#include "core/bounded_reader.h"

#include "core/system_memory.h"
#include "core/user_interaction.h"
#include "model/image/image.h"

#include <QDir>

void showUnableToOpenFile(const QString& reason)
{
    userInteraction().showMessage(reason, QStringLiteral("Unable to open file"), UserInteraction::kInformationIcon);
}

void showUnableToOpenFile(const QString& path, const QString& reason)
{
    showUnableToOpenFile(QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason);
}

// A shortening recorded for this path replaces the caller's reason, so callers need not test for
// it first.
void showRefusedFile(const QString& path, const QString& reason)
{
    // What a reader found wrong with bytes the file lost under it says
    // nothing of the file: the shortening is said instead.
    const QString shrink = takeShrinkOf(path);
    userInteraction().showMessage(QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                                      (shrink.isEmpty() ? reason : shrink),
                                  QString(),
                                  UserInteraction::kApplicationIcon);
}

QString emptyFileText()
{
    return QStringLiteral("the file is empty");
}

QString fileChangedText(qint64 nowBytes, qint64 openedBytes)
{
    // Tested first, because a negative length would otherwise be worded as a shortened file.
    if (nowBytes < 0)
        return QStringLiteral("the file can no longer be looked at since Quarvex opened it (it was %1 bytes long)")
            .arg(openedBytes);
    if (nowBytes == openedBytes)
        return QStringLiteral("the file was rewritten since Quarvex opened it (at the same length, %1 bytes)")
            .arg(openedBytes);
    return QStringLiteral("the file %1 since Quarvex opened it: it is now %2 bytes long, and was %3 bytes long when "
                          "it was opened")
        .arg(nowBytes < openedBytes ? QStringLiteral("was shortened") : QStringLiteral("grew"))
        .arg(nowBytes)
        .arg(openedBytes);
}

QString outsideTheFile(const QString& what, qint64 offset, qint64 bytes, qint64 fileSize)
{
    const QString where = bytes < 0 ? QStringLiteral("at byte %1").arg(offset)
                                    : QStringLiteral("%1 bytes at byte %2").arg(bytes).arg(offset);
    // The three texts go in with one arg call, so a percent sign and digit inside what is not
    // mistaken for a place marker.
    return QStringLiteral("%1 (%2) lies outside the file of %3 bytes").arg(what, where, QString::number(fileSize));
}

QString readerMemoryText(const QString& what, qint64 bytes)
{
    return notEnoughMemoryText(OutOfMemory(what, bytes), what);
}

QString imagePixelsText(int width, int height, int images)
{
    return images > 1 ? QStringLiteral("its %1 images of %2 x %3 pixels").arg(images).arg(width).arg(height)
                      : QStringLiteral("its image of %1 x %2 pixels").arg(width).arg(height);
}

QByteArray imageInfoName(const QString& name, int width, int height)
{
    // The %s of asprintf takes UTF-8, hence the conversion on the way in as well as out.
    return QString::asprintf("Image: %s\nWidth=%d\nHeight=%d", name.toUtf8().constData(), width, height).toUtf8();
}

void setReadImageFile(TImage& image, const QString& path, const QString& shownName)
{
    image.setFilePath(path);
    // The size comes from the image itself, so the name cannot disagree with the pixels held.
    image.setName(imageInfoName(shownName, image.width, image.height).constData());
    image.fileType = kImageFileRawFloat;
}
