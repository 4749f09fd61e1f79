#pragma once

// TImageWindow: the document window of one image. It shows the image at a
// scale and origin of its own (screen = model x scale + origin, model
// coordinates being image pixels), carries the annotations drawn over the
// image (lines, rulers, line traces, the zoom tool's rectangle) and one
// region selection, and routes the menu bar, the keyboard and the mouse to
// the image. As a commander it offers followers the selection and live
// transform messages ('chsl', 'Lfft'); as a listener it adopts the pixels of
// 'Lfft' and 'chFc' messages.
//
// The image is painted in a view widget below the menu bar, so that no row
// of it hides behind the bar; "window" sizes and mouse positions below are
// those of that view.

#include "ui/frame/window.h"
#include "core/geometry.h"
#include "core/listener.h"
#include "ui/image/window_tag.h"
#include "ui/image/window_view.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <vector>

class QPixmap;
class TImage;
class TLineTrace;

class TImageWindow : public TWindow, public TCommander, public TTaggedWindow, public TViewWindow
{
    Q_OBJECT

public:
    // Builds and shows the window, which takes the image. The rectangle is
    // not used; the first zoom fits the screen right of and below the
    // cascade position.
    TImageWindow(const IntRect& rect, const QString& title, TImage* image, TCommander* commander);
    // Deletes the image, or the volume or stack a section or stack image
    // belongs to, and frees the tag.
    ~TImageWindow() override;

    // Reserves a tag and stores its number in the image.
    void allocateWindowTag(short requested);
    // The first scale: the image as large as a client area of the size
    // room allows (at least 16 pixels across); the displayed size in size.
    void initialZoom(double size[2], QSize room);
    // A scale that fits the image into the screen less 100 pixels, and the
    // window resized to the image.
    void fitWindowToScreen();
    // Moves the view by the mouse movement since the last position.
    void panBy(const QPoint& position);
    // The zoom tool's release: to a dragged rectangle, or by a fixed factor.
    void zoomToRect(const QPoint& releasePoint);
    virtual void setWindowRect(const IntRect& r);

    // The size of the view the image is drawn in (below the menu bar).
    int viewWidth() const;
    int viewHeight() const;
    // Resizes the window so that its view gets the size.
    void resizeView(int width, int height);
    // The height of the window above and below its view (the menu bar).
    int frameHeight();

    QRect viewRect() override;
    void resetView() override;
    void redraw() override;
    QPixmap* createPixmap() override;
    void addObject(TObject* object) override;
    void connectActions() override;
    bool handleMessage(ListenerMessage* message) override;
    QWidget* ownerWidget() override;
    bool lengthCalibration(float& pixelSizeX, float& pixelSizeY, std::int32_t& unitCode) override;
    // An image read from a file and changed since (its calibration, its
    // pixels) asks whether to save the changes; Save that writes no file
    // (cancelled, refused or failed) keeps the window open.
    bool canClose() override;
    void repaintView() override;

    // Conversions that differ from the base window's.
    using TWindow::modelToScreen;
    using TWindow::screenToModel;
    void screenToModel(DoublePoint& p) override;
    void screenToModel(RoundedPoint& p) override;
    void screenToModel(QPoint& p) override;
    void modelToScreen(DoubleRect& r) override;
    void modelToScreen(DoublePoint& p) override;
    void modelToScreen(QPointF& p) override;
    void modelToScreen(RoundedPoint& p) override;
    void modelToScreen(QPoint& p) override;

    // Mouse helpers of the pointer tool; both answer true.
    bool pressObject(QMouseEvent* event);
    bool dragObject(QMouseEvent* event);
    // The window's picture drawn into out, also returned: what the view
    // shows of the image and its annotations, at the size it shows them.
    QImage renderToImage(QImage* out);
    // The view's picture, as renderToImage paints it.
    QImage windowPicture() override;

    // The transform of a copy of the image cropped to the selection (the
    // part inside the image), or of the whole image without a selection; null
    // when the selection lies wholly outside the image. The caller owns it.
    TImage* transformOfSelection();
    // The line traces drawn over the image, oldest first.
    std::vector<TLineTrace*> lineTraces() const;
    // Shows another image, deleting the one shown (with its volume or stack).
    void replaceImage(TImage* replacement);
    // Sends 'Lfft' with the transform of the selection when a listener wants it.
    void sendLiveTransform();

    TImage* image = nullptr; // owned
    // Where the whole image is drawn, in view pixels (right and bottom as set
    // by setCoords).
    QRect imageRect;
    QWidget* view = nullptr; // the widget the image is painted in
    bool rightButtonDown = false;
    // Set by the Close command, which has already decided.
    bool closeWithoutAsking = false;

signals:
    void selectionChanged(TImageWindow* source);
    void maskChanged(TImageWindow* source);

public slots:
    void on_actionSelectionChanged(TImageWindow* source);
    void on_actionMaskChanged(TImageWindow* source);
    void on_actionEditMenuAboutToShow() override;
    void on_actionFileMenuAboutToShow() override;
    void doCommandClose() override;
    void doCommandClear() override;
    void doCommandCut() override;
    void doCommandPaste() override;
    void doCommandSelectAll() override;
    void doCommandCopy() override;
    void doCommandSave() override;
    void doCommandSaveAs() override;
    void doCommandDuplicate() override;
    void doEditImage();
    void doCommandThresholdVolume();
    void doSetGrayScalePalette();
    void doSetBlackBodyPalette();
    void doSetRainbowPalette();
    void doResetIndexedPalette();
    void doSetRGB();
    void displayImageModulus();
    void displayImagePhase();
    void displayImageModulusSquare();
    void displayImageRealPart();
    void displayImageImaginaryPart();
    void extractImageModulus();
    void extractImagePhase();
    void extractImageModulusSquare();
    void extractImageRealPart();
    void extractImageImaginaryPart();
    void recordNextVideoFrame();
    // New windows with the transforms of the image (of the selection, for
    // the forward transform).
    void doFFT();
    void doInverseFFT();
    void doInvert();
    void doPowerSpectrum();
    // Writes the window's picture, image and annotations, to a picture file.
    void doCommandSaveScreen() override;
    // The Image menu: enabled, with the palette and the tool checked.
    void on_actionImageMenuAboutToShow();

protected:
    // These receive the view's events, in view coordinates.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The window's own events.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // The view's paint and resize.
    void paintView(QPainter* painter) override;
    void viewResized(int width, int height) override;
    QSize fittedImageSize(int width, int height, float* fitScale = nullptr) const;

private:
    // The image area, the display objects oldest first, the selection last.
    void paintPicture(QPainter* painter, const QRect& target);
    void setDisplayMode(int mode);
    void extract(int part);
    // Save: in place where the file holds the image whole, otherwise into
    // the file the Save dialog is given. True when the image was written
    // (or its file holds it already).
    bool saveImage();
    // Writes the image to the path in the format of its suffix; a suffix no
    // writer takes writes nothing. A format that leaves out part of what
    // the window holds asks first, and what it left out stays unsaved. A
    // failed write is reported. True when the file was written.
    bool saveBySuffix(const QString& path, const QString& caption);
    // Asks for a path and writes the image there by its suffix.
    bool saveWithDialog(const QString& title, const QString& proposed, const QString& filter);
    // The proposed path of the Save dialogs.
    QString proposedSavePath() const;
    // The image's file with a suffix a writer takes: its own where one does.
    QString pathBesideFile() const;
    // "Unable to save the file" with the system's reason.
    void showSaveFailure(const QString& path);
    // Save is offered while the image has changes its file does not hold.
    void updateSaveEntry();
    void broadcastCode(std::int64_t code, void* data);
    // The image rectangle of the current scale, placed at the rounded origin.
    void placeImageRect();
};

// Before the image is written to path as the file type: when the type
// cannot hold what is listed as left out (contentsLeftOut), asks whether to
// write anyway, naming MRC where an MRC file would keep it. True to write.
bool confirmWriteLeavingOut(const TImage& image, int fileType, const QStringList& leftOut, const QString& path,
                            const QString& caption);

// The popup of a complex image: the five display modes (the current one
// checked) and the five extractions, each running the window's slot.
void showComplexImageMenu(TImageWindow* window, int mode, const QPoint& globalPosition);

// The picture of a window of kind 'iwnd' (its image's display picture), or
// null when the window is none or its image was never drawn.
const QImage* imageWindowPicture(QWidget* window);

// The picture an image on the object clipboard gives the system clipboard
// (its display picture, rendered when it has none); a null picture for other
// objects.
QImage imagePictureForClipboard(TObject* object);
