#pragma once

// Writes a picture as a GIF file (Qt's image plugins read GIF but cannot
// write it). The picture is reduced to at most 256 colours.

class QImage;
class QString;

// False when the picture is empty or the file cannot be written completely.
bool writeGifImage(const QImage& picture, const QString& path);

// Writes a window picture in the format its suffix names: GIF through the
// writer above, every other format through Qt's image writers. False when
// nothing usable was written.
bool writePictureFile(const QImage& picture, const QString& path);
