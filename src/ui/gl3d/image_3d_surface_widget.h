#pragma once

// TImage3DSurfaceWidget: the central widget of the image iso-surface
// window. It shows the threshold surface of an image volume, real or
// complex (a complex volume by the chosen display mode), with optional axes.

#include "ui/gl3d/iso_surface_widget.h"

class TImage3D;

class TImage3DSurfaceWidget : public TIsoSurfaceWidget
{
    Q_OBJECT

public:
    // The volume is not owned.
    TImage3DSurfaceWidget(TImage3D* volume, QWidget* window);
    ~TImage3DSurfaceWidget() override;

    // 0 modulus, 1 phase, 2 modulus squared, 3 real part, 4 imaginary part:
    // the range becomes that of the mode (any other mode keeps it) and the
    // read-outs are rewritten. The surface changes at the next build.
    void setComplexDisplayMode(int mode);

    TImage3D* volume = nullptr;
    float showAxes = 0.0f; // 0 or 1
    // Range of each complex display mode, from the volume's complex range.
    double complexModeRange[5][2] = {};

public slots:
    void colorChanged(QColor color);
    void toggleShowAxes(bool enabled);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
};
