#pragma once

// TMatrixPrecipitateWindow: the document window ('MPWn') of one combined
// matrix/precipitate pattern, which it owns. It paints the patterns on
// white, zooms the shared camera length, lets the user select a pattern and
// turn patterns about the beam, opens the parameters and options dialogs and
// copies or saves its picture.

#include <QImage>

#include "ui/frame/window.h"

class QMenu;
class QTimer;
class TCrystal;
class TMatrixPrecipitateDiffractionPattern;

class TMatrixPrecipitateWindow : public TWindow
{
    Q_OBJECT

public:
    // Takes the pattern over; titled once from the shown crystals ("Matrix
    // A - Precipitate B ..."), 750 x 620 with the patterns centred, entered
    // into the Windows menus. The caller shows it.
    explicit TMatrixPrecipitateWindow(TMatrixPrecipitateDiffractionPattern* pattern);
    ~TMatrixPrecipitateWindow() override;

    void enableTools() override;
    void connectActions() override;

    // The window's picture for copying: the pattern area (the window
    // without its menu bar) painted as the window paints it. Save Window As
    // Image saves the same area (TWindow).
    QImage renderPicture();
    // The context menu (owned by the caller); each entry's data is -1 for
    // the common parameters, else the role whose lattice options it opens.
    QMenu* buildContextMenu();
    // What a context-menu entry does, by its data.
    void runContextMenuEntry(int entry);

    TMatrixPrecipitateDiffractionPattern* pattern = nullptr; // owned

public slots:
    void on_actionViewMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void doCommandCopy() override;
    void doSetReciprocalLatticeOptions() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A close while a lattice's table is computed waits for its end.
    void closeEvent(QCloseEvent* event) override;

private:
    void paintPattern(QPainter& painter);

    QTimer* pendingClose = nullptr;
};

// The crystal window's "Matrix / Precipitate Diffraction..." for the crystal
// of that window: a pattern, its parameters dialog (parent: the window) and,
// on OK, the computed orientations in a new window, shown, with the pointer
// tool selected. Null when the dialog was cancelled.
TMatrixPrecipitateWindow* openMatrixPrecipitateDiffraction(TCrystal* current, QWidget* parent);
