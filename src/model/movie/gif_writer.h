#pragma once

// Writes a picture as a GIF file (Qt's image plugins read GIF but cannot
// write it), and window pictures in any of the formats Save Screen As
// offers. The file is replaced only once the whole picture is on the disk
// (writeUserFile): a full disk keeps the previous file.

#include <QByteArray>
#include <QList>
#include <QRgb>

class QImage;
class QString;

// The picture's own colours when it has at most 256 of them; otherwise 256
// colours chosen for the picture (median cut of its colour histogram), so
// that smooth shading keeps its steps small.
QList<QRgb> gifColorTable(const QImage& picture);

// The GIF file of the picture, in 8 bits with the table above; empty when
// the picture is empty or larger than GIF allows.
QByteArray gifBytes(const QImage& picture);

// False when the picture is empty or the file cannot be written completely;
// then reason (when given) says why.
bool writeGifImage(const QImage& picture, const QString& path, QString* reason = nullptr);

// Writes the picture in the format the file's suffix names (GIF through
// gifBytes). False when it could not be written; then reason (when given)
// holds the system's reason or the encoder's.
bool writePictureFile(const QImage& picture, const QString& path, QString* reason = nullptr);
