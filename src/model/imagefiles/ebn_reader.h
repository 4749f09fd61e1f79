#pragma once

// .ebn images: a 14-byte little-endian header (2 bytes not read, then the
// width, the height and the data offset as 32-bit integers) and width x
// height unsigned 16-bit little-endian pixels, top row first.

#include <QString>

class TImage;

// The image (owned by the caller), or null after a message: a file that
// cannot be opened, or sizes and offset the file does not hold.
TImage* readEbnFile(const QString& path);
