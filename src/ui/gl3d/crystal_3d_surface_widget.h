#pragma once

// TCrystal3DSurfaceWidget: the central widget of the crystal iso-surface
// window. It shows the threshold surface of a density volume computed from
// a crystal, in a box sized to the crystal's cell, with the cell's boundary
// atoms drawn as spheres inside it.

#include "ui/gl3d/iso_surface_widget.h"

class TCrystal;
class TImage3D;

class TCrystal3DSurfaceWidget : public TIsoSurfaceWidget
{
    Q_OBJECT

public:
    // Neither the crystal (may be null: no atoms) nor the volume is owned.
    TCrystal3DSurfaceWidget(TCrystal* crystal, TImage3D* volume, QWidget* window);
    ~TCrystal3DSurfaceWidget() override;

    // atomScale never goes below 0.01.
    void addToAtomScale(float delta);
    void addToSurfaceScale(float delta);
    // Accumulates the angle and replaces the axis: 0 x, 1 y, 2 z, 3 (1, 1, 1),
    // anything else none (no rotation).
    void rotateAboutAxis(int axis, float angle);

    TImage3D* volume = nullptr;
    TCrystal* crystal = nullptr;
    float sceneExtent = 10.0f; // angstroms: the largest lattice constant + 10
    float lightDistance = 10.0f;
    float surfaceScaleOffset = 2.0f;
    float atomScale = 0.75f;
    bool useAtomColours = true;
    bool showAxes = false;
    bool showSurface = true;
    bool showCrystal = false;
    float axisAngle = 0.0f;
    float rotationAxis[3] = {0.0f, 0.0f, 0.0f};

public slots:
    void setShowSurface(bool show);
    void setShowCrystal(bool show);
    void setShowAxes(bool show);
    void toggleDrawSurface();
    void toggleDrawCrystal();
    void toggleShowAxes();
    void toggleTransparancy();
    void toggleFilledSurface();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void drawAtoms();
};
