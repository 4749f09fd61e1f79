#pragma once

// Texts the image-file readers share.

#include <QByteArray>
#include <QString>

// The information box of a file that cannot be opened: titled "Unable to
// open file", the system's reason as its text.
void showUnableToOpenFile(const QString& reason);
// The same box for a file a reader could not open: the file (native
// separators), a colon and the reason.
void showUnableToOpenFile(const QString& path, const QString& reason);

// The one message of a file a reader refuses: the file (native
// separators), a colon and the reason, e.g. "/data/a.mrc: it holds no
// sections".
void showRefusedFile(const QString& path, const QString& reason);

// The reason of a file of no bytes, as every reader words it: "the file is
// empty".
QString emptyFileText();

// The reason of a file held open that changed since it was opened, naming
// both lengths: "the file was shortened since Quarvex opened it: it is now
// 100 bytes long, and was 4096 bytes long when it was opened" ("grew" for a
// longer one); at the same length "the file was rewritten since Quarvex
// opened it (at the same length, 4096 bytes)"; nowBytes < 0: it can no longer
// be looked at.
QString fileChangedText(qint64 nowBytes, qint64 openedBytes);

// The reason of a part of a file that lies (partly) outside it: "its strip
// 2 (4096 bytes at byte 9000) lies outside the file of 10000 bytes"; without
// the length ("(at byte 9000)") when bytes is negative.
QString outsideTheFile(const QString& what, qint64 offset, qint64 bytes, qint64 fileSize);

// The refusal of a reader that ran out of memory building what it names
// (bytes < 0: not known): what the reader was building, whatever the
// allocation that failed said of itself, and what can still be given.
QString readerMemoryText(const QString& what, qint64 bytes = -1);

// What a reader could not hold, for notEnoughMemoryText: "its image of
// 4096 x 4096 pixels", "its 40 images of 512 x 512 pixels" (images > 1).
QString imagePixelsText(int width, int height, int images = 1);

class TImage;

// The info name of an image read from a file: "Image: %s\nWidth=%d\nHeight=%d".
QByteArray imageInfoName(const QString& name, int width, int height);

// What a reader gives every plain image it read: the file path (which titles
// it with the complete base name), the info name with the name shown there
// and the image's size, and save type 2.
void setReadImageFile(TImage& image, const QString& path, const QString& shownName);
