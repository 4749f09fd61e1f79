/*
 * Saves, renders and prints pictures of windows. savePictureAs() asks for a target and passes it
 * to savePictureFile(), which writes the file and reports a failure. paintedPicture() makes an
 * image from a paint callback, cut to an area such as documentArea() returns, and printPicture()
 * places an image on paper through printedPictureRect().
 */
#include "ui/frame/picture_saving.h"

#include "core/log.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "model/image/replaced_source.h"
#include "model/movie/gif_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QRect>
#include <QString>

#include <algorithm>

QString pictureFolder()
{
    // The home folder stands in until a folder has been stored under this key.
    return QSettings().value(QStringLiteral("structurefile/opendirectory"), QDir::homePath()).toString();
}

void savePictureAs(const QImage& picture, const QString& folder, const QString& title)
{
    // A name no picture writer takes is refused before the question about
    // replacing a file of that name.
    const std::optional<QString> path = askSaveTarget(
        QCoreApplication::translate("TWindow", "Save Screen As"),
        (folder.isEmpty() ? pictureFolder() : folder) + "/" + title + ".png",
        QCoreApplication::translate("TWindow", "Image Files (*.png *.tif *.gif)"), [](const QString& chosen) {
            return acceptedSaveTarget(chosen, {QStringLiteral("png"), QStringLiteral("tif"), QStringLiteral("gif")},
                                      QStringLiteral("the picture"),
                                      QStringLiteral("PNG (.png), TIFF (.tif) and GIF (.gif) pictures"));
        },
        // A picture written over a TIFF file of pages or metadata (the file
        // the window's image came from) loses them: the question says so.
        [](const QString& target) { return replacedImageFileLoss(target, 1); });
    // Without a path nothing is written.
    if (path)
        savePictureFile(picture, *path);
}

bool savePictureFile(const QImage& picture, const QString& path)
{
    QString reason;
    if (writePictureFile(picture, path, &reason))
        return true;
    // The user is told here, so a caller that gets false need not report the failure again.
    showMessage(unableToSaveMessage(path, reason));
    return false;
}

QRect documentArea(const QMainWindow* window)
{
    if (!window)
        return QRect();
    const QWidget* view = window->centralWidget();
    // Both results are in the window's own coordinates: the central widget's geometry is relative
    // to the window, and rect() starts at (0, 0).
    return view ? view->geometry() : window->rect();
}

QImage paintedPicture(const QSize& widgetSize, const QRect& area, const std::function<void(QPainter&)>& paint)
{
    // Only the part inside the widget is kept: for a 200 x 100 widget, an area at (150, 50) of 100
    // x 100 becomes 50 x 50. If nothing remains, paint is never called and the image is null.
    const QRect cut = area.intersected(QRect(QPoint(0, 0), widgetSize));
    if (cut.isEmpty())
        return QImage();
    QPixmap pixmap(widgetSize);
    pixmap.fill(Qt::white);
    {
        // The painter must be gone before the pixmap is copied, hence the block. It paints in
        // coordinates of the whole widget, not of the cut.
        QPainter painter(&pixmap);
        paint(painter);
    }
    return pixmap.copy(cut).toImage();
}

QRectF printedPictureRect(const QRectF& page, const QRectF& paper, const QSize& picture)
{
    if (picture.isEmpty())
        return QRectF();
    // The smaller ratio fits both sides and keeps the proportions. A 500 x 350 picture on a 1000 x
    // 1400 page gets scale 2, so 1000 x 700, and is placed 0 across and 350 down from the paper's
    // corner. The page contributes only its size.
    const double scale = std::min(page.width() / picture.width(), page.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return QRectF(QPointF(paper.x() + (page.width() - size.width()) / 2, paper.y() + (page.height() - size.height()) / 2),
                  size);
}

void printPicture(QWidget* parent, const QImage& picture)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QCoreApplication::translate("TWindow", "Print Document"));
    if (userInteraction().runDialog(&dialog) != QDialog::Accepted || picture.isNull())
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // Lossless keeps a PDF from storing the picture as JPEG; without smoothing, enlarged pixels
    // keep sharp edges.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(printedPictureRect(printer.pageRect(QPrinter::DevicePixel),
                                         printer.paperRect(QPrinter::DevicePixel), picture.size()),
                      picture);
    painter.end();
}
