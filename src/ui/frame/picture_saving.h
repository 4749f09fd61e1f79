#pragma once

// Save Screen As: asks where to save a window's picture (proposing the window's
// title as a PNG in the given folder, or with none in the folder where
// structure files are opened, as every picture save does), adds ".png" to a
// name without a known suffix, refuses one no picture writer takes before
// anything is asked, asks before it replaces a file of that name and says so,
// with the system's reason, when the file could not be written.

#include <functional>

class QImage;
class QMainWindow;
class QPainter;
class QRect;
class QRectF;
class QSize;
class QString;
class QWidget;

void savePictureAs(const QImage& picture, const QString& folder, const QString& title);

// The folder picture saves propose by default: where structure files are
// opened (the home folder until one was).
QString pictureFolder();

// Writes the picture to path in the format of its suffix; on failure shows
// "Unable to save the file <path>" with the reason and returns false. A
// file already at path stays as it was unless the whole picture was written.
bool savePictureFile(const QImage& picture, const QString& path);

// The part of a window that shows its document: the central widget's area,
// without the menu bar, status bar and docks around it (the whole window
// when it has no central widget).
QRect documentArea(const QMainWindow* window);

// A picture of the part `area` of a widget of the given size that paints
// itself with `paint` in its own coordinates. The whole widget is painted
// and then cut, so that lines leaving the area are clipped (and so drawn)
// exactly as on screen.
QImage paintedPicture(const QSize& widgetSize, const QRect& area, const std::function<void(QPainter&)>& paint);

// Print: the print dialog ("Print Document"), then the picture alone on the
// page, centred and as large as the page takes without distortion. A
// printer that makes a PDF gets the picture's pixels as they are (never
// compressed with loss: lines and labels would blur).
void printPicture(QWidget* parent, const QImage& picture);

// Where printPicture puts a picture of the given size on a page whose
// printable rectangle is `page` (in device pixels, on a paper whose
// rectangle is `paper`): centred, scaled by the smaller of the page's width
// and height ratios to the picture.
QRectF printedPictureRect(const QRectF& page, const QRectF& paper, const QSize& picture);
