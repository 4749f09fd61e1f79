#pragma once

// TDiffractionWindow: the document window ('DfrW') of one computed pattern,
// SAD, ring or kinematical CBED. It paints the pattern on its background
// colour, lets the pointer, zoom and rotate tools act on it, can lay an image
// beneath it (an image calibrated in 1/A or 1/nm can follow the pattern's
// reciprocal scale), copies, pastes and duplicates patterns, saves its
// picture and opens the pattern's options dialog. It owns its pattern.

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>

#include "ui/frame/window.h"

class QCloseEvent;
class QMenu;
class QTimer;
class TRecipLattice;

// Where a picture of the given size stands when fitted into a view: shrunk
// by the larger of the two ratios when it does not fit, centred (never
// above or left of the view); centre = left + w/2, top + h/2.
QRect fitBackgroundImage(QSize picture, QSize view, QPoint* centre);
// Where a picture calibrated in reciprocal units stands when it follows a
// pattern drawn at reciprocalPixelSize (1/A per window pixel), centred on
// centre. pixelSize is in 1/A per image pixel (1/nm: a tenth of its value).
// Null when the pattern has no usable scale yet (not positive and finite).
QRect scaledBackgroundImage(QSize picture, float pixelSize, float reciprocalPixelSize, QPoint centre);

// A close of a pattern window while busy() (a table is being computed, and
// deleting the window would delete it) is ignored and tried again every
// 20 ms until busy() is false. True when the close was deferred; pending is
// the window's own timer, made on first use.
bool deferCloseWhileBusy(QWidget* window, QCloseEvent* event, QTimer*& pending, std::function<bool()> busy);

class TDiffractionWindow : public TWindow
{
    Q_OBJECT

public:
    // Takes the pattern over, gives it this window, 750 x 620 pixels with the
    // pattern centre in the middle, "Info:" in the status bar; shows itself.
    TDiffractionWindow(TRecipLattice* pattern, TCommander* commander);
    ~TDiffractionWindow() override;

    void showInfo(const char* text) override;
    void enableTools() override;
    void connectActions() override;

    // The window's picture for copying and saving: the pattern area (the
    // window without its menu bar and status bar) painted as the window
    // paints it.
    QImage renderPicture();
    QImage windowPicture() override;
    // The context menu (owned by the caller).
    QMenu* buildContextMenu();
    // Sizes the background image to the window (load and paste).
    void fitBackgroundImageToWindow();
    // Sizes the background image to the pattern's reciprocal scale.
    void scaleBackgroundImageToModel();
    void setBackgroundImage(TObject* image);

    TRecipLattice* pattern = nullptr;  // owned
    TObject* backgroundImage = nullptr; // an image, owned
    int imageCentreX = 0, imageCentreY = 0;
    bool scaleImageToModel = false;

public slots:
    void on_actionEditMenuAboutToShow() override;
    void doCommandEditPattern();
    void doCommandCopy() override;
    void doCommandPaste() override;
    void doCommandDuplicate() override;
    void doCommandLoadBackgroundImage() override;
    void doCommandRemoveBackgroundImage() override;
    void doCommandScaleBackgroundImage() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A close while the pattern's table is computed waits for its end.
    void closeEvent(QCloseEvent* event) override;

private:
    // Zooms camera length and scale by the factor unless the camera length is locked.
    bool zoomPattern(double factor);
    // What the window shows, in window coordinates: the ground (black for
    // white spots, else the pattern's window colour), the background image,
    // the pattern and, when asked for, its double-diffraction spots.
    void paintPattern(QPainter& painter);
    void deleteBackgroundImage();

    QTimer* pendingClose = nullptr;
};

// A new diffraction window showing the lattice (which it owns from then on),
// titled with the lattice's name, shown and added to the Windows menus.
TDiffractionWindow* openDiffractionWindow(TRecipLattice* lattice);
