/*
 * Draws an iso-surface and, on demand, the crystal's boundary atoms as spheres, turned together
 * about a chosen axis. Setters only change fields and queue a repaint; paintGL then applies zoom
 * and rotations, draws the atoms in angstroms and lastly the axes and surface in a box scaled to
 * the scene extent.
 */
#include "ui/gl3d/crystal_3d_surface_widget.h"

#include <algorithm>

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/drawing_gl.h"
#include "model/crystal/crystal.h"
#include "model/image/image_3d.h"

TCrystal3DSurfaceWidget::TCrystal3DSurfaceWidget(TCrystal* crystal, TImage3D* volume, QWidget* window)
    : TIsoSurfaceWidget(window, surfaceVolumeOf(volume), VoxelReading::RealPart), volume(volume), crystal(crystal)
{
    view.opacity = 0.75f;
    view.surfaceColour = QColor(Qt::red);
    // Without a crystal the extent stays 10; a cell of 4, 5 and 6 angstroms gives 6 + 10 = 16.
    if (crystal)
        sceneExtent = std::max({static_cast<float>(crystal->a) + 10.0f, static_cast<float>(crystal->b) + 10.0f,
                                static_cast<float>(crystal->c) + 10.0f});
    lightDistance = sceneExtent;
    double range[2] = {0.0, 0.0};
    // With no voxel data the range stays 0 to 0 and the volume is not dereferenced.
    if (view.volume.data)
        volume->volume->valueRange(range);
    showRange(range[0], range[1]);
}

TCrystal3DSurfaceWidget::~TCrystal3DSurfaceWidget() = default;

// --- setters and slots --------------------------------------------------------------------------

void TCrystal3DSurfaceWidget::addToAtomScale(float delta)
{
    atomScale += delta;
    if (atomScale < 0.01f)
        atomScale = 0.01f;
    update();
}

void TCrystal3DSurfaceWidget::addToSurfaceScale(float delta)
{
    surfaceScaleOffset += delta;
    update();
}

// The angle carries over to a new axis: 30 degrees about x followed by 10 about y shows 40 about
// y.
void TCrystal3DSurfaceWidget::rotateAboutAxis(int axis, float angle)
{
    axisAngle += angle;
    static constexpr float kAxes[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int k = 0; k < 3; ++k)
        rotationAxis[k] = axis >= 0 && axis < 4 ? kAxes[axis][k] : 0.0f;
    update();
}

void TCrystal3DSurfaceWidget::setShowSurface(bool show)
{
    showSurface = show;
    update();
}

void TCrystal3DSurfaceWidget::setShowCrystal(bool show)
{
    showCrystal = show;
    update();
}

void TCrystal3DSurfaceWidget::setShowAxes(bool show)
{
    showAxes = show;
    update();
}

void TCrystal3DSurfaceWidget::toggleDrawSurface()
{
    setShowSurface(!showSurface);
}

void TCrystal3DSurfaceWidget::toggleDrawCrystal()
{
    setShowCrystal(!showCrystal);
}

void TCrystal3DSurfaceWidget::toggleShowAxes()
{
    setShowAxes(!showAxes);
}

void TCrystal3DSurfaceWidget::toggleTransparancy()
{
    if (view.toggleTransparency())
        update();
}

void TCrystal3DSurfaceWidget::toggleFilledSurface()
{
    if (view.toggleFilledSurface())
        update();
}

// --- OpenGL -------------------------------------------------------------------------------------

void TCrystal3DSurfaceWidget::initializeGL()
{
    initializeOpenGLFunctions();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const float l = lightDistance;
    const GLfloat position[4] = {l, 2 * l, 5 * l, 1.0f};
    setUpLighting(position, 0.3f);
}

void TCrystal3DSurfaceWidget::resizeGL(int width, int height)
{
    applyProjection(crystalSurfaceProjection(width, height, screenPixelRatio(), sceneExtent));
}

void TCrystal3DSurfaceWidget::drawAtoms()
{
    // This clears the whole frame, so the atoms have to be drawn before the axes and surface.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat shine[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    glMaterialfv(GL_FRONT, GL_SPECULAR, shine);
    GLUquadric* quadric = newSmoothQuadric();
    if (!quadric)
        return;
    for (int i = 0; i < crystal->boundaryAtomCount; ++i) {
        const AtomSite& atom = crystal->boundaryAtoms[i];
        glPushMatrix();
        glTranslated(atom.x, atom.y, atom.z);
        // Channels run to 65535; a full one becomes 0.8.
        if (useAtomColours)
            glColor3f(atom.color.red * 0.8f / 65535.0f, atom.color.green * 0.8f / 65535.0f,
                      atom.color.blue * 0.8f / 65535.0f);
        else
            glColor3f(0.75f, 0.75f, 0.75f);
        gluSphere(quadric, atomScale * atom.radius, 10, 10);
        glPopMatrix();
    }
    gluDeleteQuadric(quadric);
}

void TCrystal3DSurfaceWidget::paintGL()
{
    float aspect[3];
    if (!beginFrame(aspect))
        return;
    glScaled(view.zoom, view.zoom, view.zoom);
    glRotatef(view.spinAngle, 1.0f, 1.0f, 1.0f);
    // A zero axis stands for no rotation and gives glRotatef no direction, so the call is left
    // out.
    if (rotationAxis[0] != 0.0f || rotationAxis[1] != 0.0f || rotationAxis[2] != 0.0f)
        glRotatef(axisAngle, rotationAxis[0], rotationAxis[1], rotationAxis[2]);

    // Atoms use polygon mode 1 whatever the user chose; the chosen mode is restored for the
    // surface.
    applyPolygonAndBlending(1);
    if (showCrystal && crystal)
        drawAtoms();
    applyPolygonAndBlending(view.polygonMode);
    if (!showSurface && !showAxes)
        return;

    glScalef(aspect[0], aspect[1], aspect[2]);
    // For an extent of 16 and the initial offset of 2 the factor is 16 + 4 + 2 = 22. It comes
    // after the atoms, so a changed offset leaves them unscaled.
    const float s = sceneExtent + 4.0f + surfaceScaleOffset;
    glScalef(s, s, s);
    if (showAxes)
        drawAxisLines(1.0f, 1.0f, 0.0f, 0.7f, 0.7f, 0.7f);
    if (showSurface) {
        // Centres a unit box on the origin, after the axes are drawn unshifted.
        glTranslatef(-0.5f, -0.5f, -0.5f);
        callSurfaceList();
    }
}
