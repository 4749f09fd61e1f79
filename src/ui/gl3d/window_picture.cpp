#include "ui/gl3d/window_picture.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <optional>

#include "model/movie/gif_writer.h"
#include "ui/frame/object_clipboard.h"
#include "core/object_list.h"
#include "core/user_interaction.h"

void copyWindowPicture(const QImage& picture)
{
    clearObjectClipboard();
    delete gObjectClipboard->objects;
    gObjectClipboard->objects = new TObjectList;
    copyImageToSystemClipboard(picture);
    updateSystemClipboard(false);
}

void saveWindowPicture(const QImage& picture, const QString& title)
{
    const std::optional<QString> chosen = userInteraction().getSaveFileName(
        QStringLiteral("Save Screen As"), "/" + title + ".png", QStringLiteral("Image Files (*.tif *.png *.gif)"));
    if (!chosen || chosen->isEmpty())
        return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    // Qt has no GIF writer of its own.
    if (QFileInfo(path).suffix().compare(QStringLiteral("gif"), Qt::CaseInsensitive) == 0)
        writeGifImage(picture, path);
    else
        QImageWriter(path).write(picture);
}
