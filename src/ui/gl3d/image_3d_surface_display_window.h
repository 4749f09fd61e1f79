#pragma once

// TImage3DSurfaceDisplayWindow: the document window that shows a threshold
// surface of an image volume (TImage3DSurfaceWidget) with a pane for the
// threshold, opacity, sampling step, complex display mode, colours and axes.
// It works on its own copy of the volume.

#include <QColor>
#include <memory>

#include "ui/frame/window.h"

class QLineEdit;
class QSlider;
class TImage3D;
class TImage3DSurfaceWidget;

namespace Ui {
class TImage3DSurfaceDisplayWindow;
}

class TImage3DSurfaceDisplayWindow : public TWindow
{
    Q_OBJECT

public:
    // Copies the volume, builds the form and the surface widget, shows the
    // window and enters it in the Windows menus; the caller then builds the
    // first surface with generateIsoSurface.
    explicit TImage3DSurfaceDisplayWindow(const TImage3D& volume);
    ~TImage3DSurfaceDisplayWindow() override;
    // The OpenGL view's picture.
    QImage windowPicture() override;

    TImage3DSurfaceWidget* surface() const { return surfaceWidget; }
    TImage3D* volumeCopy() const { return volume.get(); }

public slots:
    void generateIsoSurface();
    void windowColorChanged(QColor color);

private slots:
    void PR1();
    void PR2();
    void PG1();
    void PG2();
    void BL1();
    void BL2();
    // Kept for the check box; no mapping uses it.
    void setLogScale(int enabled);
    void setComplexDisplayMode(int mode);
    void setIsoSurfaceValue(int value);
    void setOpacity(int value);

private:
    // The copy is made before the window, so that a volume too large to hold
    // leaves no half-built window behind.
    TImage3DSurfaceDisplayWindow(const TImage3D& source, std::unique_ptr<TImage3D> copy);
    void connectControls();

    std::unique_ptr<Ui::TImage3DSurfaceDisplayWindow> surfaceForm;
    std::unique_ptr<TImage3D> volume;
    TImage3DSurfaceWidget* surfaceWidget = nullptr; // the central widget
    int samplingDivisions = 4;
    int complexDisplayMode = 0;
    int opacityPercent = 50;
    QSlider* isoSurfaceSlider = nullptr;
    QSlider* opacitySlider = nullptr;
    QLineEdit* isoSurfaceValue = nullptr;
};
