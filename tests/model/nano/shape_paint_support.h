#pragma once

// Shared by the shape tests: an object painted into a new image.

#include <QImage>
#include <QPainter>

#include "core/object.h"

// The object drawn without a pen (faces only) into a new ARGB image of the
// given size filled with the background.
inline QImage paintedWithoutPen(TObject& object, int width, int height, Qt::GlobalColor background)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    object.draw(&painter);
    painter.end();
    return image;
}
