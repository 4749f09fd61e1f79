#pragma once

// TIsoSurfaceWidget: what the two iso-surface OpenGL widgets (the crystal's
// density volume and the image volume) share. The surface is compiled once
// per build into a display list of independent triangles; rotation, zoom,
// spin, colour, opacity and polygon-mode changes only redraw that list. The
// state and its rules live in IsoSurfaceView (no OpenGL); this class owns
// the OpenGL side, the mouse, wheel and spin timer, and the window's
// read-outs.

#include <QColor>
#include <QFont>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QString>
#include <optional>

#include "model/gl3d/iso_surface_view.h"

class TImage3D;

class TIsoSurfaceWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    ~TIsoSurfaceWidget() override;

    // Rebuilds the surface list from the current threshold and the window's
    // sampling step, with a wait cursor and without returning to the event
    // loop. Nothing happens until the widget has a valid OpenGL context. A
    // sampling step that is no whole number from 1 to the volume's largest
    // dimension builds nothing: a message names the field, which shows the
    // step in use again.
    void buildSurface();

    // The threshold in percent of the range; the window's iso-value field
    // follows it. The surface changes at the next build.
    void setIsoSurfacePercent(int percent);
    void setOpacityPercent(int percent);
    void setSamplingStep(int step);
    // Store the colour and repaint.
    void setSurfaceColor(QColor color);
    void setBackgroundColor(QColor color);

    // The polygoniser's host: the field at normalised coordinates, its
    // normal, and one cube cell emitted into the open display list.
    float sampleVolume(float x, float y, float z) const;
    void surfaceNormal(float normal[3], float x, float y, float z) const;
    void marchCube(float x, float y, float z, float scale, float isoValue);

    IsoSurfaceView view;
    QWidget* window = nullptr; // the owning surface window: parent and target of the read-outs

public slots:
    void Partition_Mode(GLuint mode);
    void Polygon_Mode(GLuint mode);
    void Blending_Mode(GLuint mode);
    void renderText(int x, int y, QString str);
    void renderText(int x, int y, QString str, QFont font);
    void updateGL();

protected:
    TIsoSurfaceWidget(QWidget* window, const SurfaceVolume& volume, VoxelReading reading);

    // The voxels of an image volume as the views read them; an empty volume
    // when there is no volume or no data.
    static SurfaceVolume surfaceVolumeOf(const TImage3D* volume);

    // Sets the range, writes it and the 50 % value to the window.
    void showRange(double minValue, double maxValue);
    // The read-outs of the range and of the current threshold.
    void writeReadouts();

    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // Shared drawing steps.
    void applyProjection(const SurfaceProjection& projection);
    // Clears, sets the projection and draws the generating text; then, when
    // a surface exists, gives the volume's aspect and applies the three
    // mouse rotations. False (nothing more to draw) without a surface.
    bool beginFrame(float aspect[3]);
    void drawAxisLines(float r, float g, float b, float hx, float hy, float hz);
    // Polygon mode 1 filled, 2 wire frame (others leave it); blending by
    // the view's mode.
    void applyPolygonAndBlending(int polygonMode);
    // Light 1 at position with the surfaces' ambient (alpha as given),
    // diffuse and specular terms, shininess 120, smooth shading, and
    // lighting, colour material, normalisation and depth test on.
    void setUpLighting(const float position[4], float ambientAlpha);
    void callSurfaceList();
    static double screenPixelRatio();

private:
    void deleteLists();
    // The window's sampling step when it is one the volume can be sampled
    // with; otherwise the field is refused and nothing is returned.
    std::optional<int> typedSamplingStep();
};
