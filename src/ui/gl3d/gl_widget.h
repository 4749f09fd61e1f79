#pragma once

// GL_Widget: the level-set surface viewer. It shows the iso-surface of one of
// eight analytic fields on the unit cube (gl3d/level_set_fields.h),
// polygonised once by marching cubes and once by marching tetrahedra into
// two display lists that are kept for the widget's life. Dragging turns the
// picture, the wheel scales it and a left double click starts or stops a
// pulsing spin. The level-set window is its host and chooses the level set.

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QFontMetrics;

#include "model/gl3d/level_set_fields.h"

// The orthographic box of the viewer for a viewport of w x h pixels: +-1.2
// across the shorter side, stretched by the aspect ratio across the longer
// one, depth +-1.2. Sizes below 1 count as 1.
struct LevelSetOrthoBox {
    double left, right, bottom, top, nearZ, farZ;
};
LevelSetOrthoBox levelSetOrthoBox(int width, int height);

// The help line at the foot of the viewer: three pairs of a key (drawn in
// green) and what it does (yellow), each given as the text and the start of
// its baseline in widget pixels. The pairs share one line, spread from the
// left to the right margin, when they fit the width; otherwise each pair
// gets a line of its own, the last at the foot. No text overlaps another.
struct LevelSetHelpText {
    QString text;
    QPoint baseline;
    bool key;
};
std::vector<LevelSetHelpText> levelSetHelpLine(const QFontMetrics& metrics, QSize size);

// What paintGL replays for a level-set type and partition mode: the charges
// list (level set 1 only), one surface list and the model name; nothing (-1
// and an empty name) for a type outside 1..8 or a partition other than 1, 2.
struct LevelSetPaintPlan {
    bool charges = false;
    int list = -1;
    QString name;
};

class GL_Widget : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    // What a list build makes: 0 the charges of level set 1, 1 a level set's
    // marching-cubes surface, 2 its marching-tetrahedra surface.
    enum ListKind { kChargesList = 0, kCubesList = 1, kTetrahedraList = 2 };
    // Makes one list and returns its id (-1 when none could be made). The
    // default compiles an OpenGL display list in the widget's context; tests
    // and benchmarks install their own to polygonise without OpenGL.
    using ListCompiler = std::function<int(int levelSetType, ListKind kind)>;

    explicit GL_Widget(int gridSize, QWidget* parent = nullptr);
    ~GL_Widget() override;

    // The list builders of level sets 1 to 8. Each makes the level set's
    // cubes and tetrahedra lists (level set 1 also its charges) when they do
    // not exist yet, under a wait cursor; once made they are never rebuilt.
    // Without a usable OpenGL context they make nothing.
    void buildPotentialLists();
    void buildToroidalLists();
    void buildDoubleTorusLists();
    void buildChmutov1Lists();
    void buildChmutov2Lists();
    void buildKleinBottleLists();
    void buildHydrogenLists();
    void buildMinkowskiLists();
    // The builder of the type (1 to 8); nothing for others.
    void buildLevelSetLists(int type);

    LevelSetPaintPlan paintPlan() const;

    // The cell routines on the installed field: one cube cell of the given
    // edge, as one cube or as six tetrahedra, into the display list being
    // compiled. The builders walk the whole grid with shared corners instead.
    void marchCube(float x, float y, float z, float scale, float isoValue);
    void marchTetrahedra(float x, float y, float z, float scale, float isoValue);

    // --- data, in the order the viewer keeps it ------------------------------------
    int levelSetType = 1;
    int partitionMode = 1;  // 1 marching cubes, 2 marching tetrahedra
    int polygonMode = 1;    // 1 filled, 2 wire frame
    int projectionMode = 1; // 1 orthographic, 2 the translated projection
    int blendingMode = 1;   // 1 on, 2 off
    int gridSize;
    float cellSize;
    QPoint lastPosition;
    float xRotation = 0.0f, yRotation = 0.0f, zRotation = 0.0f; // degrees
    double zoom = 2.0;
    double wheelBase = 0.7;
    int animationTimerId = 0; // 0: stopped
    float animationAngle = 0.0f;
    QStringList modelNames;
    int chargesList = -1;
    int cubesLists[kLevelSetCount];
    int tetrahedraLists[kLevelSetCount];
    // The field and cell method of the build under way.
    LevelSetField installedField = nullptr;
    IsoCellMethod installedMethod = IsoCellMethod::Cubes;
    ListCompiler listCompiler; // null: OpenGL display lists

public slots:
    void Level_Set_Type(GLuint type);
    void Partition_Mode(GLuint mode);
    void Polygon_Mode(GLuint mode);
    void Projection_Mode(GLuint mode);
    void Blending_Mode(GLuint mode);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int compileList(int type, ListKind kind);
    int compileDisplayList(int type, ListKind kind);
    // The projection of the mode for a viewport of the widget's size in
    // device pixels; true (with its colour set) when the mode has a label.
    bool applyProjection(int width, int height, QString* label);
    void drawText(double xFraction, int y, const QString& text);
    // Baselines of the model's name and of the projection label.
    std::pair<int, int> topLines() const;

    bool glReady = false;
};
