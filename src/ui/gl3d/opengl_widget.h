#pragma once

// TOpenGLWidget: the OpenGL view of a crystal window. It keeps an
// orthographic box sized to the crystal's shown block, one directional light,
// the material, the background colour and a zoom, paints the crystal with
// TCrystal::drawGL, projects model points to widget pixels and draws text
// over the OpenGL picture. Drawing uses the fixed-function pipeline, so the
// widget asks for a compatibility-profile context.

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QString>
#include <memory>

#include "core/geometry.h"

class AtomSpheresGL;
class QFont;
class QSurfaceFormat;
class TCrystal;

// The format every crystal OpenGL view asks for: OpenGL 2.1, compatibility
// profile, depth and stencil buffers.
QSurfaceFormat crystalGLFormat();

// True when an OpenGL context with the fixed-function pipeline can be made;
// otherwise false with the reason in *why. Tests may replace the check.
bool openGLAvailable(QString* why);
using OpenGLAvailabilityCheck = bool (*)(QString* why);
void setOpenGLAvailabilityCheck(OpenGLAvailabilityCheck check); // null restores the real one

// The GLU projection of (x, y, z) with column-major matrices; false (outputs
// untouched) when the clip w is exactly 0.
bool projectPoint(double x, double y, double z, const double modelView[16], const double projection[16],
                  const int viewport[4], double* winX, double* winY, double* winZ);

// Half width of the orthographic box for a shown block of ex x ey x ez
// angstroms: h + 4 below h = 10, else h + 10, h being half the largest extent.
double viewHalfWidthForBlock(double ex, double ey, double ez);

class TOpenGLWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
public:
    explicit TOpenGLWidget(QWidget* parent = nullptr);
    ~TOpenGLWidget() override;

    // Lighting; each makes the context current first.
    void moveLightLeft();
    void moveLightRight();
    void moveLightUp();
    void moveLightDown();
    void setBrightMaterial();
    void resetLighting();
    // Copies the three vectors and, once the context exists, pushes them to
    // OpenGL (initializeGL pushes them too, so lighting handed over before
    // the first frame stays in force). No repaint.
    void setLighting(const float position[4], const float ambientDiffuse[4], const float specular[4]);

    // Scales the model-view matrix and the crystal by factor; repaint.
    void zoom(double factor);

    // Widget pixels per model unit (angstrom) at the current zoom: the
    // orthographic box spans 2 viewHalfWidth across the widget's width.
    double pixelsPerModelUnit() const;

    // Widget pixels (y down from the top) and depth of a model point; (0,
    // height, 0) when the point cannot be projected.
    Vector3 projectToWindow(const Vector3& model);

    // Text over the OpenGL picture in the current OpenGL colour, baseline at
    // (x, y) in widget pixels. Nothing when glWidget is null.
    static void renderText(QWidget* glWidget, int x, int y, const QString& text);
    static void renderTextWithFont(QWidget* glWidget, int x, int y, const QString& text, const QFont& font);

    // The instanced atom spheres of this widget's context.
    AtomSpheresGL& atomSpheres();

    // --- data ---------------------------------------------------------------------
    int backgroundKind = 0; // 1 black, 2 white, 3 red, 4 green, 5 blue; others keep the clear colour
    double zoomFactor = 1.0;
    double pinchStartZoom = 1.0;
    double viewHalfWidth = 20.0;
    double aspect = 1.0;
    TCrystal* crystal = nullptr; // not owned
    float lightPosition[4] = {-1.3f, 0.7f, 4.0f, 0.0f};
    float ambientDiffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    float specular[4] = {0.6f, 0.6f, 0.6f, 1.0f};

protected:
    bool event(QEvent* event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void applyProjection();
    void applyLight();
    void applyMaterials(bool frontOnly);
    bool makeContextCurrent();
    bool glReady = false;
    std::unique_ptr<AtomSpheresGL> spheres;
    // Releases the spheres when the context goes; cut in the destructor,
    // since QOpenGLWidget's own destructor destroys the context after ours.
    QMetaObject::Connection contextGoing;
};
