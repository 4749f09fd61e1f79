#pragma once

// TCrystal3DSurfaceDisplayWindow: the threshold surface of a density volume
// computed from a crystal (TCrystal3DSurfaceWidget), with the crystal's
// atoms; a pane for threshold, opacity, sampling step, colours and switches;
// a context menu with the same switches and colours; Copy, Save Screen and
// MPEG movies of the view turning about an axis. The window works on its own
// copy of the crystal, turned into one P1 cell of its shown block.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <memory>

#include "ui/frame/window.h"

class QLineEdit;
class QMenu;
class QSlider;
class MovieRecorder;
class TColorButton;
class TCrystal;
class TCrystal3DSurfaceWidget;
class TImage3D;

namespace Ui {
class TCrystal3DSurfaceDisplayWindow;
}

// One frame of a movie turning about an axis: the axis handed to the widget
// (0 x, 1 y, 2 z, 3 (1, 1, 1), 4 none) and the angle in degrees. Kind 4 turns
// 120 frames each about y, x and z, the last frame (360) about none; every
// frame turns by -3 degrees.
struct MovieFrameStep {
    int axis;
    float angle;
};
MovieFrameStep movieFrameStep(int movieAxis, int movieFrames, int frame);
// The axis and frame count the create-movie dialog's choice (the object name
// of its checked button; empty for none) stands for.
void movieChoice(const QString& button, int& axis, int& frames);

class TCrystal3DSurfaceDisplayWindow : public TWindow
{
    Q_OBJECT

public:
    // Copies the crystal, builds its volume, the form and the surface widget,
    // shows the window and enters it in the Windows menus; the caller then
    // builds the first surface with generateIsoSurface. Throws "Out of
    // Memory" (or std::bad_alloc) when the volume cannot be held.
    explicit TCrystal3DSurfaceDisplayWindow(const TCrystal& source);
    ~TCrystal3DSurfaceDisplayWindow() override;

    // The density volume of the window's crystal.
    std::unique_ptr<TImage3D> buildVolume();
    // Opens the movie writer on the path and starts recording.
    void startMovie(const QString& path);
    bool isRecording() const;

    TCrystal3DSurfaceWidget* surface() const { return surfaceWidget; }
    TCrystal* windowCrystal() const { return crystal; }
    TImage3D* densityVolume() const { return volume.get(); }
    MovieRecorder* movieRecorder() const { return recorder; }

    QPixmap* createPixmap() override;
    // The OpenGL view's picture.
    QImage windowPicture() override;
    // The context menu as it would open now (switches, surface and window
    // colours, checked by the current state).
    std::unique_ptr<QMenu> buildContextMenu();

    int backgroundCode = 1; // 0 white, 1 black, 2 red, 3 green, 4 blue, 5 custom
    int surfaceCode = 2;    // 2 red, 3 green, 4 blue, 5 custom
    int movieAxis = 1;      // 0 x, 1 y, 2 z, 3 (1, 1, 1), 4 y then x then z
    int movieFrames = 120;

public slots:
    void generateIsoSurface();
    void setOpacity(int percent);
    void windowColorChanged(QColor color);
    void colorChanged(QColor color);
    void on_actionCommandsMenuAboutToShow() override;
    void on_actionDisplayOptionMenuAboutToShow() override;
    void doCommandCopy() override;
    void PR1();
    void PR2();
    void PG1();
    void PG2();
    void BL1();
    void BL2();
    void toggleDrawSurface();
    void toggleDrawCrystal();
    void toggleShowAxes();
    void setIsoSurfaceValue(int percent);
    void doCommandBlackBackground() override;
    void doCommandWhiteBackground() override;
    void doCommandRedBackground() override;
    void doCommandGreenBackground() override;
    void doCommandBlueBackground() override;
    void doCommandCustomBackground() override;
    void doCommandRedSurface();
    void doCommandGreenSurfaced();
    void doCommandBlueSurface();
    void doCommandCustomSurface();
    void doCommandCreateMovie() override;
    void animate();
    void doMovieUpdate(int frame);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The crystal copy made one cell with its boundary atoms, and its volume:
    // made before the window, so that a volume too large to hold leaves no
    // half-built window behind.
    struct Contents {
        std::unique_ptr<TCrystal> crystal;
        std::unique_ptr<TImage3D> volume;
    };
    static Contents prepare(const TCrystal& source);
    TCrystal3DSurfaceDisplayWindow(const TCrystal& source, Contents contents);

    void connectControls();
    void setBackground(const QColor& colour, int code);
    void setSurface(const QColor& colour, int code);
    QImage movieFrame(int frame);

    std::unique_ptr<Ui::TCrystal3DSurfaceDisplayWindow> surfaceForm;
    TCrystal* crystal = nullptr; // owned
    std::unique_ptr<TImage3D> volume;
    TCrystal3DSurfaceWidget* surfaceWidget = nullptr; // the central widget
    QLineEdit* isoValueField = nullptr;
    QSlider* isoSlider = nullptr;
    QSlider* opacitySlider = nullptr;
    TColorButton* surfaceColourButton = nullptr;
    TColorButton* windowColourButton = nullptr;
    int samplingStep = 4;
    int opacityPercent = 80;
    // A child: closing the window mid-movie stops, drains and closes the file.
    MovieRecorder* recorder = nullptr;
};
