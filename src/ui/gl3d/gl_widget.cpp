/*
 * Draws one of several level-set surfaces from display lists that are compiled on first need and
 * then replayed at every paint. The slots and input handlers only store a mode, angle or scale and
 * request a repaint, so paintGL is where that state takes effect: it sets the projection and
 * transforms, has missing lists built, asks paintPlan what to show and replays it. Building needs
 * a ready OpenGL context unless a list compiler is installed, which is why initializeGL must run
 * before the first default build. A list id of -1 means not built throughout.
 */
#include "ui/gl3d/gl_widget.h"
#include "ui/frame/shared_gl_context.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include <GL/gl.h>

#include "core/wait_cursor.h"
#include "ui/gl3d/marching_cubes_gl.h"
#include "ui/gl3d/opengl_widget.h"

namespace {

// The animation's timer interval in ms and its step per tick in degrees.
constexpr int kAnimationInterval = 10;
// At a nominal 100 ticks a second this turns the object 25 degrees a second, a full turn in about
// 14.4 seconds.
constexpr float kAnimationStep = 0.25f;

} // namespace

// An 800 x 400 viewport gives -2.4 to 2.4 across and -1.2 to 1.2 upwards, so one unit covers the
// same number of pixels both ways and the surface is not distorted.
LevelSetOrthoBox levelSetOrthoBox(int width, int height)
{
    const double w = std::max(width, 1);
    const double h = std::max(height, 1);
    if (h < w)
        return {-1.2 * w / h, 1.2 * w / h, -1.2, 1.2, -1.2, 1.2};
    return {-1.2, 1.2, -1.2 * h / w, 1.2 * h / w, -1.2, 1.2};
}

std::vector<LevelSetHelpText> levelSetHelpLine(const QFontMetrics& metrics, QSize size)
{
    static const char* const kPairs[3][2] = {
        {"DoubleClick:", "Animate Object"}, {"Move Mouse:", "Rotate Object"}, {"Wheel:", "Scale Object"}};
    const int margin = std::max(4, size.width() / 50);
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    int widths[3];
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        widths[i] = metrics.horizontalAdvance(QLatin1String(kPairs[i][0])) + space
                    + metrics.horizontalAdvance(QLatin1String(kPairs[i][1]));
        total += widths[i];
    }
    // The foot line's descenders stay inside the widget.
    const int foot = std::min(static_cast<int>(0.99 * size.height()), size.height() - metrics.descent() - 1);
    // What is left of the width between the margins once the three pairs are set. With a width of
    // 1000, a margin of 20 and pairs totalling 700 it is 260; each of the two gaps then takes 130
    // and the last pair ends at 980, on the right margin.
    const int free = size.width() - 2 * margin - total;
    // Four spaces of slack leave at least two between neighbouring pairs, so they stay readable as
    // separate pairs.
    const bool oneLine = free >= 4 * space;
    std::vector<LevelSetHelpText> texts;
    int x = margin;
    for (int i = 0; i < 3; ++i) {
        // When stacked, the pairs sit two, one and zero line spacings above the foot, so the last
        // one keeps the foot position.
        const int y = oneLine ? foot : foot - (2 - i) * metrics.lineSpacing();
        if (!oneLine)
            x = margin;
        const QString key = QLatin1String(kPairs[i][0]);
        texts.push_back({key, QPoint(x, y), true});
        texts.push_back({QLatin1String(kPairs[i][1]), QPoint(x + metrics.horizontalAdvance(key) + space, y), false});
        x += widths[i] + (oneLine ? free / 2 : 0);
    }
    return texts;
}

GL_Widget::GL_Widget(int size, QWidget* parent)
    : QOpenGLWidget(parent, Qt::WindowFlags()), gridSize(size),
      cellSize(size > 0 ? 1.0f / static_cast<float>(size) : 0.0f)
{
    ensureSharedGlContext();
    // The format has to be set before the widget gets its context, since QOpenGLWidget does not
    // apply later changes to an existing one.
    setFormat(crystalGLFormat());
    // Types count from 1 and the names from 0, so the name of a type is at type - 1, the same slot
    // that its lists use.
    for (int type = 1; type <= kLevelSetCount; ++type)
        modelNames << QString::fromLatin1(levelSetDefinition(type)->modelName);
    // The arrays have no initialiser in the class, and 0 would pass the tests for an existing
    // list.
    std::fill(std::begin(cubesLists), std::end(cubesLists), -1);
    std::fill(std::begin(tetrahedraLists), std::end(tetrahedraLists), -1);
}

GL_Widget::~GL_Widget()
{
    if (animationTimerId)
        killTimer(animationTimerId);
}

// --- slots ---------------------------------------------------------------------------------------------

void GL_Widget::Level_Set_Type(GLuint type)
{
    // The type is stored unchecked; paintPlan returns an empty plan for one out of range, and then
    // no surface or name is drawn.
    levelSetType = static_cast<int>(type);
    update();
}

void GL_Widget::Partition_Mode(GLuint mode)
{
    partitionMode = static_cast<int>(mode);
    update();
}

void GL_Widget::Polygon_Mode(GLuint mode)
{
    polygonMode = static_cast<int>(mode);
    update();
}

void GL_Widget::Projection_Mode(GLuint mode)
{
    projectionMode = static_cast<int>(mode);
    update();
}

void GL_Widget::Blending_Mode(GLuint mode)
{
    blendingMode = static_cast<int>(mode);
    update();
}

// --- lists -----------------------------------------------------------------------------------------------

void GL_Widget::buildPotentialLists() { buildLevelSetLists(1); }
void GL_Widget::buildToroidalLists() { buildLevelSetLists(2); }
void GL_Widget::buildDoubleTorusLists() { buildLevelSetLists(3); }
void GL_Widget::buildChmutov1Lists() { buildLevelSetLists(4); }
void GL_Widget::buildChmutov2Lists() { buildLevelSetLists(5); }
void GL_Widget::buildKleinBottleLists() { buildLevelSetLists(6); }
void GL_Widget::buildHydrogenLists() { buildLevelSetLists(7); }
void GL_Widget::buildMinkowskiLists() { buildLevelSetLists(8); }

// Fills only those slots that are still negative, so it is cheap enough to call at every paint. A
// compile that returned -1 leaves its slot negative and is tried again at the next call.
void GL_Widget::buildLevelSetLists(int type)
{
    if (!levelSetDefinition(type))
        return;
    const int slot = type - 1;
    const bool needCharges = type == 1 && chargesList < 0;
    // Leaving here when nothing is missing keeps the wait cursor and the context switch out of
    // ordinary repaints.
    if (!needCharges && cubesLists[slot] >= 0 && tetrahedraLists[slot] >= 0)
        return;
    if (!listCompiler) {
        // Display lists live in the widget's context, which exists only
        // once the widget has been initialised.
        if (!glReady || !context() || !context()->isValid())
            return;
        makeCurrent();
    }
    WaitCursor wait;
    if (needCharges)
        chargesList = compileList(type, kChargesList);
    if (cubesLists[slot] < 0)
        cubesLists[slot] = compileList(type, kCubesList);
    if (tetrahedraLists[slot] < 0)
        tetrahedraLists[slot] = compileList(type, kTetrahedraList);
}

int GL_Widget::compileList(int type, ListKind kind)
{
    // The field and method are installed before compiling because compileDisplayList reads the
    // method, and marchCube and marchTetrahedra sample the field. They stay installed after the
    // build.
    installedField = levelSetDefinition(type)->field;
    installedMethod = kind == kTetrahedraList ? IsoCellMethod::Tetrahedra : IsoCellMethod::Cubes;
    return listCompiler ? listCompiler(type, kind) : compileDisplayList(type, kind);
}

int GL_Widget::compileDisplayList(int type, ListKind kind)
{
    const GLuint id = glGenLists(1);
    // OpenGL never hands out 0 as a list name, so 0 means failure and becomes the class's own -1.
    if (id == 0)
        return -1;
    glNewList(id, GL_COMPILE);
    if (kind == kChargesList) {
        // Point size and colour are recorded in the list too; the size must come before glBegin,
        // as it may not change inside a primitive.
        glPointSize(4.0f);
        glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
        glBegin(GL_POINTS);
        // The vertices are shifted by 0.5 to the centre of the unit cube, which paintGL later
        // moves back to the origin together with the surface.
        for (const auto& v : kLevelSetDodecahedronVertices)
            glVertex3f(0.5f + v[0], 0.5f + v[1], 0.5f + v[2]);
        glEnd();
        glBegin(GL_LINE_LOOP);
        for (const auto& face : kLevelSetDodecahedronFaces)
            for (int corner : face) {
                const float* v = kLevelSetDodecahedronVertices[corner];
                glVertex3f(0.5f + v[0], 0.5f + v[1], 0.5f + v[2]);
            }
        glEnd();
    } else {
        glBegin(GL_TRIANGLES);
        GLSurfaceSink sink;
        polygoniseLevelSet(type, installedMethod, gridSize, sink);
        glEnd();
    }
    glEndList();
    return static_cast<int>(id);
}

void GL_Widget::marchCube(float x, float y, float z, float scale, float isoValue)
{
    if (!installedField)
        return;
    // The call below needs its leading colons: without them the member of the same name would hide
    // the free function.
    GLSurfaceSink sink;
    ::marchCube(LevelSetHost{installedField}, sink, x, y, z, scale, isoValue);
}

void GL_Widget::marchTetrahedra(float x, float y, float z, float scale, float isoValue)
{
    if (!installedField)
        return;
    GLSurfaceSink sink;
    ::marchTetrahedra(LevelSetHost{installedField}, sink, x, y, z, scale, isoValue);
}

LevelSetPaintPlan GL_Widget::paintPlan() const
{
    LevelSetPaintPlan plan;
    if (levelSetType < 1 || levelSetType > kLevelSetCount || (partitionMode != 1 && partitionMode != 2))
        return plan;
    const int slot = levelSetType - 1;
    // The plan can carry a name while its list is still -1, so the caller has to test both before
    // replaying.
    plan.charges = levelSetType == 1;
    plan.list = partitionMode == 1 ? cubesLists[slot] : tetrahedraLists[slot];
    plan.name = modelNames.value(slot);
    return plan;
}

// --- OpenGL ------------------------------------------------------------------------------------------------

void GL_Widget::initializeGL()
{
    initializeOpenGLFunctions();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    const GLfloat position[4] = {1.0f, 2.0f, 5.0f, 1.0f};
    const GLfloat ambient[4] = {0.8f, 0.8f, 0.0f, 0.1f};
    const GLfloat diffuse[4] = {0.2f, 0.4f, 1.0f, 0.1f};
    const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 0.1f};
    enableSurfaceLighting(position, ambient, diffuse, specular);

    // Must be set before the build below, which otherwise returns without making anything.
    glReady = true;
    buildPotentialLists();
}

bool GL_Widget::applyProjection(int width, int height, QString* label)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Widget sizes are in logical pixels and the viewport in device pixels: a width of 800 at a
    // ratio of 1.5 gives 1200.
    int w = static_cast<int>(width * ratio);
    int h = static_cast<int>(height * ratio);
    switch (projectionMode) {
    case 1: {
        // A collapsed widget still gets a box, not a division by zero.
        w = std::max(w, 1);
        h = std::max(h, 1);
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const LevelSetOrthoBox box = levelSetOrthoBox(w, h);
        glOrtho(box.left, box.right, box.bottom, box.top, box.nearZ, box.farZ);
        // Later transforms in paintGL belong to the model, so the matrix mode is switched back
        // here.
        glMatrixMode(GL_MODELVIEW);
        glColor3f(1.0f, 0.8f, 0.0f);
        if (label)
            *label = QStringLiteral("Orthographic Projection");
        return true;
    }
    case 2:
        glViewport(0, 0, w, h == 0 ? 1 : h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -1.4f);
        glMatrixMode(GL_MODELVIEW);
        glColor3f(0.0f, 0.8f, 1.0f);
        if (label)
            *label = QStringLiteral("Perspective Projection");
        return true;
    default: return false;
    }
}

void GL_Widget::resizeGL(int width, int height)
{
    applyProjection(width, height, nullptr);
}

void GL_Widget::drawText(double xFraction, int y, const QString& text)
{
    TOpenGLWidget::renderText(this, static_cast<int>(xFraction * width()), y, text);
}

std::pair<int, int> GL_Widget::topLines() const
{
    // The model's name and below it the projection, a line apart at least,
    // so that a low viewer does not print one over the other.
    const QFontMetrics metrics = fontMetrics();
    // In a widget 200 high, with an ascent of 12 and a line spacing of 16, the name goes to 13
    // instead of 4 and the projection label to 29 instead of 7.
    const int name = std::max(static_cast<int>(0.02 * height()), metrics.ascent() + 1);
    return {name, std::max(static_cast<int>(0.035 * height()), name + metrics.lineSpacing())};
}

void GL_Widget::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    QString label;
    // The projection is set again at each paint because Projection_Mode only stores the mode and
    // no resize follows it.
    if (applyProjection(width(), height(), &label))
        drawText(0.01, topLines().second, label);

    // OpenGL applies the last transform to the vertices first: the unit cube is centred, spun,
    // pulsed, zoomed and only then turned by the mouse angles. Reordering these calls would make
    // the object spin about a corner or turn askew to the drag.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(xRotation, 1.0f, 0.0f, 0.0f);
    glRotatef(yRotation, 0.0f, 1.0f, 0.0f);
    glRotatef(zRotation, 0.0f, 0.0f, 1.0f);

    // Drawn before the scaling, so these axes follow the mouse but neither the zoom nor the
    // animation.
    drawUnlitAxes(0.0f, 1.0f, 0.0f, 1.25f, 1.1f, 1.25f);

    glScaled(zoom, zoom, zoom);
    // The squared cosine keeps the factor between 0.5 and 1.5. It starts at 1.5 for angle 0 and
    // repeats about every 126 degrees, roughly five seconds of animation.
    const double pulse = std::cos(0.025 * animationAngle);
    const float b = static_cast<float>(pulse * pulse + 0.5);
    glScalef(b, b, b);
    glRotatef(animationAngle, 1.0f, 1.0f, 1.0f);

    drawUnlitAxes(1.0f, 1.0f, 0.0f, 0.7f, 0.7f, 0.7f);

    glTranslatef(-0.5f, -0.5f, -0.5f);

    if (polygonMode == 1)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    else if (polygonMode == 2)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (blendingMode == 1)
        glEnable(GL_BLEND);
    else if (blendingMode == 2)
        glDisable(GL_BLEND);

    // A level set chosen before the context existed gets its lists now.
    buildLevelSetLists(levelSetType);
    // Taken after the build, so that the ids just made are seen in this same paint.
    const LevelSetPaintPlan plan = paintPlan();
    if (!plan.name.isEmpty()) {
        if (plan.charges && chargesList >= 0)
            glCallList(static_cast<GLuint>(chargesList));
        if (plan.list >= 0)
            glCallList(static_cast<GLuint>(plan.list));
        glColor3f(0.8f, 0.8f, 0.8f);
        drawText(0.01, topLines().first, plan.name);
    }

    for (const LevelSetHelpText& help : levelSetHelpLine(fontMetrics(), size())) {
        if (help.key)
            glColor3f(0.0f, 1.0f, 0.0f);
        else
            glColor3f(1.0f, 1.0f, 0.0f);
        TOpenGLWidget::renderText(this, help.baseline.x(), help.baseline.y(), help.text);
    }
}

// --- input ---------------------------------------------------------------------------------------------------

void GL_Widget::timerEvent(QTimerEvent* event)
{
    // The second test keeps a tick from moving the object while the animation is stopped.
    if (event->timerId() != animationTimerId || animationTimerId == 0)
        return;
    animationAngle += kAnimationStep;
    update();
}

void GL_Widget::mousePressEvent(QMouseEvent* event)
{
    lastPosition = event->position().toPoint();
}

void GL_Widget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const int dx = position.x() - lastPosition.x();
    const int dy = position.y() - lastPosition.y();
    const float w = static_cast<float>(std::max(width(), 1));
    const float h = static_cast<float>(std::max(height(), 1));
    if (event->buttons() & Qt::LeftButton) {
        // Dragging over the full height or width turns by 180 degrees; 100 pixels in a widget 400
        // wide give 45.
        xRotation += 180.0f * dy / h;
        yRotation += 180.0f * dx / w;
        update();
    } else if (event->buttons() & Qt::RightButton) {
        xRotation += 180.0f * dy / h;
        zRotation += 180.0f * dx / w;
        update();
    }
    // Updated at every move, with or without a button, so each step counts only the distance since
    // the previous event.
    lastPosition = position;
}

void GL_Widget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The angle is kept when the timer stops, so the next double click resumes from the same pose.
    if (animationTimerId) {
        killTimer(animationTimerId);
        animationTimerId = 0;
    } else {
        animationTimerId = startTimer(kAnimationInterval, Qt::CoarseTimer);
    }
}

void GL_Widget::wheelEvent(QWheelEvent* event)
{
    const int d = event->angleDelta().y();
    // A delta of 120 gives 120 / 32 = 3 in whole numbers, and 0.7 to the power 0.06 is about
    // 0.979, taking a zoom of 2 to about 1.96. A delta of -120 enlarges by the inverse factor. The
    // zoom is multiplied, so it stays positive.
    zoom *= std::pow(wheelBase, (d / 32) / 50.0);
    update();
}
