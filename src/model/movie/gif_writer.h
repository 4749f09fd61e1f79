#pragma once

// Writes a picture as a GIF file (Qt's image plugins read GIF but cannot
// write it). The picture is reduced to at most 256 colours.

class QImage;
class QString;

// False when the picture is empty or the file cannot be written completely.
bool writeGifImage(const QImage& picture, const QString& path);

// Writes the picture in the format the file's suffix names (GIF through
// writeGifImage). False when it could not be written.
bool writePictureFile(const QImage& picture, const QString& path);
