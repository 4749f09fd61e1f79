#pragma once

// Save Screen As: asks where to save a window's picture (proposing the window's
// title as a PNG in the given folder), adds ".png" to a name without a suffix
// and says so when the file could not be written.

class QImage;
class QString;

void savePictureAs(const QImage& picture, const QString& folder, const QString& title);
