/*
 * Swaps the object clipboard's list for a new empty one before the picture goes to the system
 * clipboard.
 */
#include "ui/gl3d/window_picture.h"

#include <QImage>
#include <QString>

#include "ui/frame/picture_saving.h"
#include "ui/frame/object_clipboard.h"
#include "core/object_list.h"

void copyWindowPicture(const QImage& picture)
{
    clearObjectClipboard();
    delete gObjectClipboard->objects;
    gObjectClipboard->objects = new TObjectList;
    copyImageToSystemClipboard(picture);
    updateSystemClipboard(false);
}
