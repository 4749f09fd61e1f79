/*
 * Turns a volume's values into the range for the threshold and draws the resulting surface with
 * optional axes. The constructor computes the ranges of all complex modes once, so a later mode
 * change only picks a row and rewrites the read-outs. Painting works on state kept in the shared
 * view and on a surface list built elsewhere, so it repeats no volume work.
 */
#include "ui/gl3d/image_3d_surface_widget.h"

#include <algorithm>

#include <GL/gl.h>

#include "model/image/image_3d.h"

TImage3DSurfaceWidget::TImage3DSurfaceWidget(TImage3D* volume, QWidget* window)
    : TIsoSurfaceWidget(window, surfaceVolumeOf(volume), VoxelReading::DisplayMode), volume(volume)
{
    // The window sets the opacity before the first paint; until then (no
    // surface exists) the surface would be opaque.
    view.opacity = 1.0f;
    view.surfaceColour = QColor(Qt::gray);
    double range[2] = {0.0, 0.0};
    // The data test comes before the volume's array is used in either branch; without data the
    // range stays 0 to 0.
    if (view.volume.data && view.volume.complex) {
        ComplexRange c;
        volume->volume->complexRange(c);
        // Rows follow the mode numbers. Squaring the two ends is enough for mode 2 because a
        // modulus is never negative: 2 to 5 becomes 4 to 25.
        const double modes[5][2] = {{c.minimumModulus, c.maximumModulus},
                                    {c.minimumPhase, c.maximumPhase},
                                    {c.minimumModulus * c.minimumModulus, c.maximumModulus * c.maximumModulus},
                                    {c.minimumReal, c.maximumReal},
                                    {c.minimumImaginary, c.maximumImaginary}};
        std::copy(&modes[0][0], &modes[0][0] + 10, &complexModeRange[0][0]);
        range[0] = c.minimumModulus;
        range[1] = c.maximumModulus;
    } else if (view.volume.data) {
        volume->volume->valueRange(range);
    }
    showRange(range[0], range[1]);
}

TImage3DSurfaceWidget::~TImage3DSurfaceWidget() = default;

void TImage3DSurfaceWidget::setComplexDisplayMode(int mode)
{
    if (mode == view.complexDisplayMode)
        return;
    view.complexDisplayMode = mode;
    if (mode >= 0 && mode < 5) {
        view.minValue = complexModeRange[mode][0];
        view.maxValue = complexModeRange[mode][1];
    }
    writeReadouts();
}

void TImage3DSurfaceWidget::colorChanged(QColor color)
{
    setSurfaceColor(color);
}

void TImage3DSurfaceWidget::toggleShowAxes(bool enabled)
{
    showAxes = enabled ? 1.0f : 0.0f;
    update();
}

void TImage3DSurfaceWidget::initializeGL()
{
    // The OpenGL functions must be resolved before the lighting set-up.
    initializeOpenGLFunctions();
    const GLfloat position[4] = {1.0f, 2.0f, 5.0f, 1.0f};
    setUpLighting(position, 0.1f);
}

void TImage3DSurfaceWidget::resizeGL(int width, int height)
{
    applyProjection(imageSurfaceProjection(width, height, screenPixelRatio(), view.imageSceneDepth()));
}

void TImage3DSurfaceWidget::paintGL()
{
    float aspect[3];
    if (!beginFrame(aspect))
        return;
    if (showAxes != 0.0f)
        drawAxisLines(0.0f, 1.0f, 0.0f, 1.25f, 1.1f, 1.25f);
    // OpenGL applies the transformation issued last to the vertices first. The surface is
    // therefore shifted, stretched to its proportions, spun and zoomed, in that order. The axes
    // drawn above escape all of this; the second set below turns and scales with the surface.
    glScaled(view.zoom, view.zoom, view.zoom);
    glRotatef(view.spinAngle, 1.0f, 1.0f, 1.0f);
    glScalef(aspect[0], aspect[1], aspect[2]);
    if (showAxes != 0.0f)
        drawAxisLines(1.0f, 1.0f, 0.0f, 0.7f, 0.7f, 0.7f);
    // Brings the point (0.5, 0.5, 0.5) to the origin, so that the spin and the zoom act about it.
    glTranslatef(-0.5f, -0.5f, -0.5f);
    applyPolygonAndBlending(view.polygonMode);
    callSurfaceList();
}
