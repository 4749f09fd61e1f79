/*
 * Turns a voxel volume into a triangle surface, keeps it as an OpenGL display list and offers the
 * steps for drawing it. The view member holds the shared state: volume, level, sampling step,
 * colours, modes, rotation and list ids. buildSurface computes the mesh and compiles the list; a
 * new level or step shows only after the next build, while colours, opacity and modes apply at the
 * next paint. Mouse, wheel and timer events change the view and request a repaint. For a frame,
 * beginFrame comes first and reports whether there is a surface, and callSurfaceList draws it.
 */
#include "ui/gl3d/iso_surface_widget.h"
#include "ui/frame/shared_gl_context.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>

#include <GL/gl.h>

#include "core/numeric.h"
#include "ui/frame/number_fields.h"
#include "ui/gl3d/marching_cubes_gl.h"
#include "ui/gl3d/opengl_widget.h"
#include "ui/gl3d/surface_readouts.h"
#include "model/image/image_3d.h"

namespace {

// A build that runs longer than this shows its progress.
constexpr qint64 kProgressAfterMs = 500;

// The wait cursor for as long as a build runs.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Override cursors form a stack, and a copy's destructor would take one entry too many from
    // it.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

TIsoSurfaceWidget::TIsoSurfaceWidget(QWidget* window, const SurfaceVolume& volume, VoxelReading reading)
    : QOpenGLWidget(window), window(window)
{
    ensureSharedGlContext();
    // The format has to be set before the widget creates its context, which happens when it is
    // first shown.
    setFormat(crystalGLFormat());
    view.volume = volume;
    view.reading = reading;
    // Comes last, when the view already holds the volume and the reading.
    view.setInitialGrid();
}

SurfaceVolume TIsoSurfaceWidget::surfaceVolumeOf(const TImage3D* volume)
{
    SurfaceVolume v;
    // A volume without voxels yields the default, empty description instead of a failure.
    if (!volume || !volume->volume || !volume->volume->data)
        return v;
    const TArray3D& array = *volume->volume;
    v.data = array.data;
    // The array holds the voxels: never read beyond it whatever the volume says.
    v.nx = std::min(volume->nx, array.nx);
    v.ny = std::min(volume->ny, array.ny);
    v.nz = std::min(volume->nz, array.nz);
    // The row length and count stay those of the array even when the volume is smaller. With 100
    // voxels used of rows of 128, x stops at 99 but the next row still starts 128 elements on.
    v.rowLength = array.nx;
    v.rowCount = array.ny;
    v.complex = array.isComplex;
    return v;
}

TIsoSurfaceWidget::~TIsoSurfaceWidget()
{
    if (view.spinTimerId != 0)
        killTimer(view.spinTimerId);
    // The lists can be deleted only with their context current, and that context goes with the
    // base class, so it has to happen here. A widget that was never initialised has no lists.
    if (isValid() && context()) {
        makeCurrent();
        deleteLists();
        doneCurrent();
    }
}

void TIsoSurfaceWidget::showRange(double minValue, double maxValue)
{
    view.minValue = minValue;
    view.maxValue = maxValue;
    // A new range starts again at its middle. Only the read-outs follow at once; the surface shown
    // stays until the next build.
    view.isoPercent = 50;
    writeReadouts();
}

void TIsoSurfaceWidget::writeReadouts()
{
    showMinValue(window, static_cast<float>(view.minValue));
    showMaxValue(window, static_cast<float>(view.maxValue));
    showIsoValue(window, static_cast<float>(view.valueAtPercent(view.isoPercent)));
}

// --- the surface --------------------------------------------------------------------------------

void TIsoSurfaceWidget::deleteLists()
{
    // -1 marks an absent list, so calling this twice does no harm. The caller makes the context
    // current first.
    if (view.surfaceList != -1)
        glDeleteLists(static_cast<GLuint>(view.surfaceList), 1);
    view.surfaceList = -1;
    if (view.secondList != -1)
        glDeleteLists(static_cast<GLuint>(view.secondList), 1);
    view.secondList = -1;
}

std::optional<int> TIsoSurfaceWidget::typedSamplingStep()
{
    auto* field = window ? window->findChild<QLineEdit*>(QStringLiteral("samplingInterval")) : nullptr;
    const int largest = view.volume.largestDimension();
    // Without the field or without voxels there is no range to check against, and the step comes
    // from samplingInterval unchecked.
    if (!field || largest < 1)
        return samplingInterval(window);
    // A step of no voxels, or of more than the volume has, samples no cell:
    // the surface would vanish without a word.
    const NumberRange steps = wholeFromTo(1, largest);
    // With a largest dimension of 64, the steps 1 to 64 are taken, while 0, 65 or text that is no
    // number falls through to the refusal.
    if (const std::optional<double> step = numberInRange(field->text(), steps))
        return static_cast<int>(*step);
    field->setText(QString::number(view.samplingStep)); // the step of the surface shown
    refuseField(field, QStringLiteral("Volume Sampling Step"), rangeRequirement(steps));
    return std::nullopt;
}

void TIsoSurfaceWidget::buildSurface()
{
    // Checked before anything is deleted, so a refused step costs nothing.
    const std::optional<int> step = typedSamplingStep();
    if (!step)
        return; // the surface shown stays
    // Display lists belong to the widget's context: without one (not shown
    // yet, or no OpenGL) there is nothing to build into.
    if (!isValid() || !context() || !context()->isValid())
        return;
    makeCurrent();
    WaitCursor wait;
    // With the old list gone, beginFrame stops after the progress text for as long as the build
    // runs.
    deleteLists();
    view.setSamplingStep(*step);
    view.generating = true;
    // Only queues a paint, and the event loop is not running; the text first appears through
    // repaint in the callback below.
    update();

    // The mesh is computed first (on the pool's threads), then compiled into
    // the list. A build that takes longer than half a second repaints the
    // view now and then with how far it got; the event loop does not run,
    // so nothing can re-enter the build or take the volume away.
    SurfaceRecorder mesh;
    QElapsedTimer clock;
    clock.start();
    view.buildInto(mesh, [&](double done) {
        if (clock.elapsed() >= kProgressAfterMs) {
            // A fraction of 0.426 becomes 43. Any value from 0 up makes beginFrame add the
            // percentage to its text, and -1 leaves it out.
            view.progressPercent = std::clamp(roundToInt(100.0 * done), 0, 100);
            repaint();
        }
        return true;
    });
    view.progressPercent = -1;
    // A repaint during the build may have changed the current context, and the list has to be
    // created in this widget's own.
    makeCurrent();

    const GLuint list = glGenLists(1);
    // glGenLists returns 0 when it fails; surfaceList then stays -1 and nothing is drawn.
    if (list != 0) {
        view.surfaceList = static_cast<int>(list);
        // GL_COMPILE records the triangles without drawing them. Every three vertices in a row
        // form one triangle, so their order has to be kept.
        glNewList(list, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        GLSurfaceSink sink;
        for (const SurfaceVertex& v : mesh.vertices)
            sink.vertex(v.point, v.normal);
        glEnd();
        glEndList();
    }
    view.generating = false;
    update();
}

float TIsoSurfaceWidget::sampleVolume(float x, float y, float z) const
{
    return view.sampler().sample(x, y, z);
}

void TIsoSurfaceWidget::surfaceNormal(float normal[3], float x, float y, float z) const
{
    ::surfaceNormal(view.sampler(), normal, x, y, z);
}

void TIsoSurfaceWidget::marchCube(float x, float y, float z, float scale, float isoValue)
{
    // The sink sends vertices to OpenGL directly, so the caller needs the context current and an
    // open glBegin(GL_TRIANGLES), as buildSurface has around its own sink.
    GLSurfaceSink sink;
    ::marchCube(view.sampler(), sink, x, y, z, scale, isoValue);
}

// --- setters ------------------------------------------------------------------------------------

void TIsoSurfaceWidget::setIsoSurfacePercent(int percent)
{
    view.isoPercent = percent;
    // The read-out shows the level the next build uses, from the start.
    showIsoValue(window, static_cast<float>(view.valueAtPercent(percent)));
}

void TIsoSurfaceWidget::setOpacityPercent(int percent)
{
    // Repaints only when the view reports a change. Opacity goes in with the colour at drawing
    // time, so no rebuild is needed.
    if (view.setOpacityPercent(percent))
        update();
}

void TIsoSurfaceWidget::setSamplingStep(int step)
{
    // buildSurface replaces this with the step it reads from the field. Until then it is the value
    // a refused entry is reset to.
    view.setSamplingStep(step);
}

void TIsoSurfaceWidget::setSurfaceColor(QColor color)
{
    view.surfaceColour = color;
    update();
}

void TIsoSurfaceWidget::setBackgroundColor(QColor color)
{
    view.backgroundColour = color;
    update();
}

void TIsoSurfaceWidget::Partition_Mode(GLuint mode)
{
    // 1 draws the first list and 2 the second; with another value callSurfaceList draws nothing.
    view.partitionMode = static_cast<int>(mode);
    update();
}

void TIsoSurfaceWidget::Polygon_Mode(GLuint mode)
{
    view.polygonMode = static_cast<int>(mode);
    update();
}

void TIsoSurfaceWidget::Blending_Mode(GLuint mode)
{
    view.blendingMode = static_cast<int>(mode);
    update();
}

void TIsoSurfaceWidget::renderText(int x, int y, QString str)
{
    TOpenGLWidget::renderText(this, x, y, str);
}

void TIsoSurfaceWidget::renderText(int x, int y, QString str, QFont font)
{
    TOpenGLWidget::renderTextWithFont(this, x, y, str, font);
}

void TIsoSurfaceWidget::updateGL()
{
    update();
}

// --- interaction --------------------------------------------------------------------------------

void TIsoSurfaceWidget::timerEvent(QTimerEvent* event)
{
    // An id of 0 means the view is not spinning. Other timers of the widget are ignored.
    if (view.spinTimerId != 0 && event->timerId() == view.spinTimerId) {
        view.spinStep();
        update();
    }
}

void TIsoSurfaceWidget::mousePressEvent(QMouseEvent* event)
{
    view.lastMousePos = event->position().toPoint();
}

void TIsoSurfaceWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (view.spinTimerId == 0) {
        // Starts or stops the spin, one step about every 10 ms. startTimer returns 0 on failure,
        // which reads as stopped, so the next double click simply tries again.
        view.spinTimerId = startTimer(10, Qt::CoarseTimer);
    } else {
        killTimer(view.spinTimerId);
        view.spinTimerId = 0;
    }
}

void TIsoSurfaceWidget::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::MouseButtons buttons = event->buttons();
    if (view.drag(event->position().toPoint(), buttons & Qt::LeftButton, buttons & Qt::RightButton, width(),
                  height()))
        update();
}

void TIsoSurfaceWidget::wheelEvent(QWheelEvent* event)
{
    // Accepting the event keeps it from going on to the parent widget.
    event->accept();
    if (view.wheel(event->angleDelta().y()))
        update();
}

// --- drawing ------------------------------------------------------------------------------------

double TIsoSurfaceWidget::screenPixelRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void TIsoSurfaceWidget::applyProjection(const SurfaceProjection& p)
{
    glViewport(0, 0, p.viewportWidth, p.viewportHeight);
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the current matrix, so without the reset each call would add to the last
    // projection.
    glLoadIdentity();
    glOrtho(p.left, p.right, p.bottom, p.top, p.nearZ, p.farZ);
    // Leaves the model matrix selected, so the rotations that follow do not land in the
    // projection.
    glMatrixMode(GL_MODELVIEW);
}

bool TIsoSurfaceWidget::beginFrame(float aspect[3])
{
    const QColor& bg = view.backgroundColour;
    glClearColor(static_cast<GLfloat>(bg.redF()), static_cast<GLfloat>(bg.greenF()),
                 static_cast<GLfloat>(bg.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    resizeGL(width(), height());
    // Clears the last frame's rotation, which would otherwise add up. The progress text is drawn
    // before the new rotation is applied.
    glLoadIdentity();
    if (view.generating) {
        glColor3f(0.0f, 1.0f, 0.0f);
        const QString text = view.progressPercent < 0
                                 ? QStringLiteral("Generating Surface...")
                                 : QStringLiteral("Generating Surface... %1%").arg(view.progressPercent);
        renderText(static_cast<int>(width() * 0.5), static_cast<int>(height() * 0.5), text);
    }
    // aspect is left unset in this case, so the caller may read it only after true.
    if (view.surfaceList == -1)
        return false;
    view.aspect(aspect);
    // OpenGL applies the last rotation to the vertices first: Z, then Y, then X. Another order
    // turns the surface differently.
    glRotatef(view.rotationX, 1.0f, 0.0f, 0.0f);
    glRotatef(view.rotationY, 0.0f, 1.0f, 0.0f);
    glRotatef(view.rotationZ, 0.0f, 0.0f, 1.0f);
    return true;
}

void TIsoSurfaceWidget::drawAxisLines(float r, float g, float b, float hx, float hy, float hz)
{
    drawUnlitAxes(r, g, b, hx, hy, hz);
}

void TIsoSurfaceWidget::setUpLighting(const float position[4], float ambientAlpha)
{
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, ambientAlpha};
    const GLfloat diffuse[4] = {0.4f, 0.4f, 0.4f, 0.1f};
    const GLfloat specular[4] = {0.8f, 0.8f, 0.8f, 0.1f};
    enableSurfaceLighting(position, ambient, diffuse, specular);
}

void TIsoSurfaceWidget::applyPolygonAndBlending(int polygonMode)
{
    // Other values leave the OpenGL state as an earlier call set it, and the same holds for the
    // blending mode below.
    if (polygonMode == 1)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    else if (polygonMode == 2)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (view.blendingMode == 1) {
        glEnable(GL_BLEND);
        // With an opacity of 0.25 a pixel takes a quarter of the surface's colour and three
        // quarters of what is already there. With blending off the opacity has no effect.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (view.blendingMode == 2) {
        glDisable(GL_BLEND);
    }
}

void TIsoSurfaceWidget::callSurfaceList()
{
    const QColor& c = view.surfaceColour;
    // The list was compiled from points and normals alone, so the colour has to be set before each
    // call. That is what lets it change without a rebuild.
    glColor4f(static_cast<GLfloat>(c.redF()), static_cast<GLfloat>(c.greenF()), static_cast<GLfloat>(c.blueF()),
              view.opacity);
    if (view.partitionMode == 1 && view.surfaceList != -1)
        glCallList(static_cast<GLuint>(view.surfaceList));
    else if (view.partitionMode == 2 && view.secondList != -1)
        glCallList(static_cast<GLuint>(view.secondList));
}
