/*
 * Draws a crystal in a fixed-function OpenGL widget and handles its projection, lighting, zoom and
 * overlaid text. Light, material and zoom are kept in fields as well as in the OpenGL state:
 * setters change the field first and touch OpenGL only once initializeGL has run, which applies
 * the stored lighting itself. The zoom is part of the modelview matrix, so code that resets that
 * matrix must scale it again by zoomFactor. A separate check tells callers beforehand whether a
 * suitable context can be had.
 */
#include "ui/gl3d/opengl_widget.h"
#include "ui/frame/shared_gl_context.h"

#include <QEvent>
#include <QFont>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPinchGesture>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>

#include <GL/gl.h>

#include "ui/frame/app_state.h"
#include "core/color.h"
#include "model/crystal/crystal.h"
#include "ui/gl3d/atom_spheres_gl.h"

namespace {

// The fourth component 0 makes this a directional light: only the direction of the first three
// counts, not their length.
constexpr float kInitialLight[4] = {-1.3f, 0.7f, 4.0f, 0.0f};
constexpr float kInitialMaterial[4] = {0.6f, 0.6f, 0.6f, 1.0f};
constexpr float kInitialSpecular[4] = {0.6f, 0.6f, 0.6f, 1.0f};

// Tries out a temporary context on an offscreen surface and stops at the first failing step. The
// reason is written only when why is not null, and why is left untouched on success.
bool realOpenGLCheck(QString* why)
{
    auto fail = [why](const char* text) {
        if (why)
            *why = QString::fromLatin1(text);
        return false;
    };
    QOpenGLContext context;
    context.setFormat(crystalGLFormat());
    if (!context.create())
        return fail("No OpenGL context could be created.");
    if (context.isOpenGLES())
        return fail("Only OpenGL ES is available; the 3-D view needs desktop OpenGL.");
    // The driver may grant something other than what was requested, so the tests look at the
    // format obtained.
    const QSurfaceFormat got = context.format();
    // A core profile has no fixed-function pipeline.
    if (got.profile() == QSurfaceFormat::CoreProfile && got.version() >= qMakePair(3, 2))
        return fail("Only a core-profile OpenGL context is available; the 3-D view needs a compatibility profile.");
    // The surface takes the format of the context, since the two must be compatible for
    // makeCurrent.
    QOffscreenSurface surface;
    surface.setFormat(got);
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return fail("The OpenGL context could not be made current.");
    context.doneCurrent();
    return true;
}

// Null means that the real check is used.
OpenGLAvailabilityCheck gOpenGLCheck = nullptr;

void setClearColorOfKind(int kind)
{
    // A custom background keeps the clear colour it has.
    if (const ColorRGB* c = plainBackgroundColor(kind))
        glClearColor(c->red / 65535.0f, c->green / 65535.0f, c->blue / 65535.0f, 1.0f);
}

} // namespace

// Version 2.1 with the compatibility profile keeps the matrix stack, lights and materials that the
// drawing here relies on.
QSurfaceFormat crystalGLFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    return format;
}

bool openGLAvailable(QString* why)
{
    return gOpenGLCheck ? gOpenGLCheck(why) : realOpenGLCheck(why);
}

void setOpenGLAvailabilityCheck(OpenGLAvailabilityCheck check)
{
    gOpenGLCheck = check;
}

// Takes a model point through modelview matrix m and projection p, both column by column as OpenGL
// returns them, to viewport coordinates with y upward and depth 0 to 1. With identity matrices and
// viewport {0, 0, 200, 100}, the point (0.5, 0, 0) gives (150, 50, 0.5).
bool projectPoint(double x, double y, double z, const double m[16], const double p[16], const int viewport[4],
                  double* winX, double* winY, double* winZ)
{
    double eye[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    double clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
    // A zero w has no perspective division; the outputs stay unwritten.
    if (clip[3] == 0.0)
        return false;
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    *winX = (nx + 1.0) * viewport[2] / 2.0 + viewport[0];
    *winY = (ny + 1.0) * viewport[3] / 2.0 + viewport[1];
    *winZ = (nz + 1.0) / 2.0;
    return true;
}

// Half the largest edge plus a margin, which grows from 4 to 10 once the half edge reaches 10: an
// edge of 12 gives 10, an edge of 30 gives 25.
double viewHalfWidthForBlock(double ex, double ey, double ez)
{
    const double h = std::max({ex, ey, ez}) / 2.0;
    return h < 10.0 ? h + 4.0 : h + 10.0;
}

// --- widget --------------------------------------------------------------------------------------

TOpenGLWidget::TOpenGLWidget(QWidget* parent) : QOpenGLWidget(parent, Qt::WindowFlags())
{
    ensureSharedGlContext();
    setFormat(crystalGLFormat());
    setAutoFillBackground(false);
}

TOpenGLWidget::~TOpenGLWidget()
{
    // Must come first: the base class destroys the context after this class's members are gone,
    // and the handler would then use spheres.
    disconnect(contextGoing);
    if (spheres && isValid() && context()) {
        makeCurrent();
        spheres->release();
        doneCurrent();
    }
}

AtomSpheresGL& TOpenGLWidget::atomSpheres()
{
    if (!spheres)
        spheres = std::make_unique<AtomSpheresGL>();
    return *spheres;
}

// False until initializeGL has finished, so callers may run at any time and just store their
// values. On success the context stays current.
bool TOpenGLWidget::makeContextCurrent()
{
    if (!glReady || !context())
        return false;
    makeCurrent();
    return true;
}

// Sets a parallel projection whose width is fixed by viewHalfWidth and whose height follows the
// aspect. With half width 20 and aspect 2, x spans -20 to 20, y -10 to 10 and depth -100 to 100.
// It leaves the modelview matrix selected, which the glLoadIdentity after both calls depends on.
void TOpenGLWidget::applyProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-viewHalfWidth, viewHalfWidth, -viewHalfWidth / aspect, viewHalfWidth / aspect, -5.0 * viewHalfWidth,
            5.0 * viewHalfWidth);
    glMatrixMode(GL_MODELVIEW);
}

void TOpenGLWidget::applyLight()
{
    // OpenGL transforms the position by the modelview matrix current at this call, so the matrix
    // in force matters.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
}

void TOpenGLWidget::applyMaterials(bool frontOnly)
{
    const GLenum faces = frontOnly ? GL_FRONT : GL_FRONT_AND_BACK;
    glMaterialfv(faces, GL_AMBIENT_AND_DIFFUSE, ambientDiffuse);
    glMaterialfv(faces, GL_SPECULAR, specular);
}

void TOpenGLWidget::initializeGL()
{
    initializeOpenGLFunctions();
    // A widget moved to another window gets a new context: the buffers of
    // the old one go with it.
    disconnect(contextGoing);
    // The buffers can only be freed with their own context current, so this is the last chance to
    // release them. Dropping the previous connection first keeps a single handler.
    contextGoing = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        if (spheres) {
            makeCurrent();
            spheres->release();
            doneCurrent();
        }
    });
    // The viewport counts device pixels while width() and height() are logical: 800 at ratio 1.5
    // gives 1200.
    const double r = devicePixelRatioF();
    glViewport(0, 0, static_cast<int>(r * width()), static_cast<int>(r * height()));
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);

    viewHalfWidth = 20.0;
    // A zero-height widget has no aspect ratio: count it as one pixel high.
    aspect = static_cast<double>(width()) / std::max(1, height());
    if (crystal) {
        float ex = 0.0f, ey = 0.0f, ez = 0.0f;
        crystal->blockSize(&ex, &ey, &ez);
        viewHalfWidth = viewHalfWidthForBlock(ex, ey, ez);
    }
    applyProjection();
    glLoadIdentity();

    glEnable(GL_COLOR_MATERIAL);
    // From here glColor sets the ambient and diffuse terms of front faces.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glShadeModel(GL_SMOOTH);

    // The lighting handed over by the window (setLighting) before the
    // context existed is the one that takes effect here.
    applyLight();
    applyMaterials(false);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);

    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    if (crystal) {
        zoomFactor = crystal->viewScale();
        // Written as a negated comparison so that NaN is caught too; a zero scale would flatten
        // the whole scene.
        if (!(zoomFactor > 0.0) || !std::isfinite(zoomFactor))
            zoomFactor = 1.0;
        glScaled(zoomFactor, zoomFactor, zoomFactor);
    }
    // Set last, so that makeContextCurrent refuses until the state above is complete.
    glReady = true;
}

void TOpenGLWidget::resizeGL(int w, int h)
{
    const double r = devicePixelRatioF();
    glViewport(0, 0, static_cast<int>(r * w), static_cast<int>(r * h));
    aspect = static_cast<double>(w) / std::max(1, h);
    applyProjection();
    // Leaves nothing but the zoom in the modelview matrix.
    glLoadIdentity();
    glScaled(zoomFactor, zoomFactor, zoomFactor);
}

void TOpenGLWidget::paintGL()
{
    if (gQuitting)
        return;
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!crystal)
        return;
    setClearColorOfKind(backgroundKind);
    crystal->drawGL(this);
    glFlush();
}

bool TOpenGLWidget::event(QEvent* e)
{
    if (e->type() == QEvent::TouchBegin) {
        // The zoom at the first touch is the base for the pinch factors that follow. Accepting the
        // event is what makes Qt deliver the rest of the touch sequence.
        pinchStartZoom = zoomFactor;
        e->accept();
        return true;
    }
    if (e->type() == QEvent::Gesture) {
        auto* gestureEvent = static_cast<QGestureEvent*>(e);
        auto* pinch = static_cast<QPinchGesture*>(gestureEvent->gesture(Qt::PinchGesture));
        if (pinch) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                // The matrix already holds zoomFactor, so only the remaining ratio is multiplied
                // in. With a start zoom of 2, a current zoom of 3 and a scale factor of 1.8,
                // factor is 1.2 and the zoom becomes 3.6, which is 1.8 times the start.
                const double factor = pinch->scaleFactor() * pinchStartZoom / zoomFactor;
                if (factor != 1.0 && makeContextCurrent()) {
                    glMatrixMode(GL_MODELVIEW);
                    glScaled(factor, factor, factor);
                    zoomFactor *= factor;
                    update();
                }
            }
            if (pinch->state() == Qt::GestureFinished) {
                zoomFactor = pinchStartZoom;
                pinchStartZoom = 1.0;
            }
        }
        e->accept();
        return true;
    }
    return QOpenGLWidget::event(e);
}

// --- lighting and zoom -------------------------------------------------------------------------------

void TOpenGLWidget::moveLightLeft()
{
    lightPosition[0] -= 0.1f;
    if (makeContextCurrent())
        applyLight();
    update();
}

void TOpenGLWidget::moveLightRight()
{
    lightPosition[0] += 0.1f;
    if (makeContextCurrent())
        applyLight();
    update();
}

void TOpenGLWidget::moveLightUp()
{
    lightPosition[1] += 0.1f;
    if (makeContextCurrent())
        applyLight();
    update();
}

void TOpenGLWidget::moveLightDown()
{
    lightPosition[1] -= 0.1f;
    if (makeContextCurrent())
        applyLight();
    update();
}

void TOpenGLWidget::setBrightMaterial()
{
    // Alpha keeps its value, and only front faces receive the new material below.
    for (int i = 0; i < 3; ++i)
        ambientDiffuse[i] = specular[i] = 0.8f;
    if (makeContextCurrent())
        applyMaterials(true);
    update();
}

void TOpenGLWidget::resetLighting()
{
    std::copy(kInitialLight, kInitialLight + 4, lightPosition);
    std::copy(kInitialMaterial, kInitialMaterial + 4, ambientDiffuse);
    std::copy(kInitialSpecular, kInitialSpecular + 4, specular);
    if (makeContextCurrent()) {
        applyLight();
        applyMaterials(false);
    }
    update();
}

// Each array must hold four values, which are copied. Unlike resetLighting, this asks for no
// repaint.
void TOpenGLWidget::setLighting(const float position[4], const float material[4], const float shine[4])
{
    std::copy(position, position + 4, lightPosition);
    std::copy(material, material + 4, ambientDiffuse);
    std::copy(shine, shine + 4, specular);
    if (makeContextCurrent()) {
        applyLight();
        applyMaterials(false);
    }
}

void TOpenGLWidget::zoom(double factor)
{
    // Zero, negative, infinite and NaN factors are dropped, since one of them would spoil the
    // accumulated zoom for good.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    if (makeContextCurrent()) {
        glMatrixMode(GL_MODELVIEW);
        glScaled(factor, factor, factor);
    }
    // Kept in the zoom field too, so that a resize keeps the zoom.
    zoomFactor *= factor;
    if (crystal)
        crystal->scaleBy(factor);
    update();
}

double TOpenGLWidget::pixelsPerModelUnit() const
{
    if (!(viewHalfWidth > 0.0))
        return 0.0;
    // The view is 2 * viewHalfWidth units wide at zoom 1: 800 pixels over a half width of 20 give
    // 20 pixels per unit, and 40 at zoom 2.
    return zoomFactor * width() / (2.0 * viewHalfWidth);
}

// Uses the matrices as they stand at the call, so a transformation set up during drawing is
// included. When projection is impossible the result is the bottom left corner at depth 0.
Vector3 TOpenGLWidget::projectToWindow(const Vector3& model)
{
    const double h = height();
    if (!makeContextCurrent())
        return Vector3(0.0, h, 0.0);
    double modelView[16], projection[16];
    int viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Replaces the device-pixel size by the logical one, so that the result is in widget
    // coordinates.
    viewport[2] = width();
    viewport[3] = height();
    double x = 0.0, y = 0.0, z = 0.0;
    if (!projectPoint(model.x, model.y, model.z, modelView, projection, viewport, &x, &y, &z))
        return Vector3(0.0, h, 0.0);
    // OpenGL counts y from the bottom and widgets from the top: at height 400, y = 100 becomes
    // 300.
    return Vector3(x, h - y, z);
}

// --- text over the picture ------------------------------------------------------------------------------

namespace {

// Paints text in the current OpenGL colour, so the context must be current and glColor set
// beforehand. The state the scene needs is read before the painter starts and put back after it
// ends.
void drawTextOverGL(QWidget* glWidget, int x, int y, const QString& text, const QFont* font)
{
    if (!glWidget || text.isEmpty())
        return;
    GLfloat c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, c);
    // Glyphs are painted as filled quads: a wire-frame polygon mode left by
    // the scene would draw the outlines of their boxes instead.
    GLint polygonModes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    bool painted = false;
    {
        // The inner block ends the painter before any OpenGL state is restored; otherwise its
        // closing work could overwrite that state.
        QPainter painter(glWidget);
        if (painter.isActive()) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            // QColor accepts only 0 to 1, while the current OpenGL colour may lie outside. The
            // text is opaque whatever the alpha.
            painter.setPen(QColor::fromRgbF(std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f),
                                            std::clamp(c[2], 0.0f, 1.0f), 1.0f));
            if (font)
                painter.setFont(*font);
            painter.drawText(x, y, text);
            painted = true;
        }
    }
    // Front and back can have different modes, so each is restored by itself, even when nothing
    // was painted.
    glPolygonMode(GL_FRONT, static_cast<GLenum>(polygonModes[0]));
    glPolygonMode(GL_BACK, static_cast<GLenum>(polygonModes[1]));
    if (!painted)
        return;
    // The painter leaves its own OpenGL state behind.
    glMatrixMode(GL_MODELVIEW);
    // Without these, geometry drawn after the text would ignore depth and take on a wrong colour.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glColor4fv(c);
}

} // namespace

void TOpenGLWidget::renderText(QWidget* glWidget, int x, int y, const QString& text)
{
    drawTextOverGL(glWidget, x, y, text, nullptr);
}

void TOpenGLWidget::renderTextWithFont(QWidget* glWidget, int x, int y, const QString& text, const QFont& font)
{
    drawTextOverGL(glWidget, x, y, text, &font);
}
