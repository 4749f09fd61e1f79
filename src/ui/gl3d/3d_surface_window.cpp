/*
 * Opens the level-set viewer as a document window and turns menu and slot calls into settings of
 * its GL_Widget. The PT slots and the context menu meet in chooseLevelSet, which builds, selects
 * and repaints; the mode slots pass a number straight on. They act only while gCurrentWindow is
 * this window. Copying and windowPicture both read the picture back from the viewer's framebuffer.
 */
#include "ui/gl3d/3d_surface_window.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>

#include "ui/frame/log_window.h"
#include "ui/frame/window_list.h"
#include "ui/gl3d/gl_widget.h"
#include "ui/gl3d/opengl_widget.h"
#include "ui/frame/object_clipboard.h"

namespace {

// The grid size of the viewer the application opens.
constexpr int kLevelSetGridSize = 100;

} // namespace

T3DSurfaceWindow::T3DSurfaceWindow(int gridSize) : TWindow(nullptr)
{
    glWidget = new GL_Widget(gridSize, nullptr);
    setCentralWidget(glWidget);
    setWindowTitle(QStringLiteral("iso-level surfaces"));
    show();
    connectActions();
    addToWindowsMenus(this);
}

T3DSurfaceWindow::~T3DSurfaceWindow() = default;

bool T3DSurfaceWindow::isCurrent() const
{
    return gCurrentWindow == this;
}

// Takes type from 1 to kLevelSetCount; the range is not checked here. The lists are built before
// the type is selected, and update() only schedules the repaint, so the later paint finds both in
// place.
void T3DSurfaceWindow::chooseLevelSet(int type)
{
    if (!isCurrent())
        return;
    glWidget->buildLevelSetLists(type);
    glWidget->Level_Set_Type(static_cast<GLuint>(type));
    glWidget->update();
}

void T3DSurfaceWindow::PT1() { chooseLevelSet(1); }
void T3DSurfaceWindow::PT2() { chooseLevelSet(2); }
void T3DSurfaceWindow::PT3() { chooseLevelSet(3); }
void T3DSurfaceWindow::PT4() { chooseLevelSet(4); }
void T3DSurfaceWindow::PT5() { chooseLevelSet(5); }
void T3DSurfaceWindow::PT6() { chooseLevelSet(6); }
void T3DSurfaceWindow::PT7() { chooseLevelSet(7); }
void T3DSurfaceWindow::PT8() { chooseLevelSet(8); }

// These hand the mode number directly to the viewer, with no lists to build first. In a window
// that is not current they do nothing.
void T3DSurfaceWindow::PR1() { if (isCurrent()) glWidget->Partition_Mode(1); }
void T3DSurfaceWindow::PR2() { if (isCurrent()) glWidget->Partition_Mode(2); }
void T3DSurfaceWindow::PG1() { if (isCurrent()) glWidget->Polygon_Mode(1); }
void T3DSurfaceWindow::PG2() { if (isCurrent()) glWidget->Polygon_Mode(2); }
void T3DSurfaceWindow::PJ1() { if (isCurrent()) glWidget->Projection_Mode(1); }
void T3DSurfaceWindow::PJ2() { if (isCurrent()) glWidget->Projection_Mode(2); }
void T3DSurfaceWindow::BL1() { if (isCurrent()) glWidget->Blending_Mode(1); }
void T3DSurfaceWindow::BL2() { if (isCurrent()) glWidget->Blending_Mode(2); }

// The window is the parent, so a menu the caller does not delete stays until the window goes.
QMenu* T3DSurfaceWindow::buildContextMenu()
{
    auto* menu = new QMenu(this);
    QMenu* model = menu->addMenu(QStringLiteral("Model"));
    // The order fixes the meaning: items[k - 1] labels level set k, so "Klein Bottle", the sixth,
    // calls chooseLevelSet(6) just as PT6 does.
    const char* items[kLevelSetCount] = {"Potential",         "Toroidal Surface", "Double Torus",
                                         "Chmutov-Surface-1", "Chmutov-Surface-2", "Klein Bottle",
                                         "Hydrogen State",    "Minkowski Space"};
    // k is captured by value because the action fires long after the loop has ended.
    for (int k = 1; k <= kLevelSetCount; ++k)
        connect(model->addAction(QString::fromLatin1(items[k - 1])), &QAction::triggered, this,
                [this, k] { chooseLevelSet(k); });
    return menu;
}

void T3DSurfaceWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu* menu = buildContextMenu();
    // exec() blocks until the menu closes, and a chosen action has run by then, so the menu can be
    // deleted right after it.
    menu->exec(event->globalPos());
    delete menu;
}

void T3DSurfaceWindow::doCommandCopy()
{
    copyWindowPicture(glWidget->grabFramebuffer());
}

QImage T3DSurfaceWindow::windowPicture()
{
    return glWidget->grabFramebuffer();
}


T3DSurfaceWindow* runDisplay3DShapesCommand()
{
    QString why;
    // Asked before the window is built, because the constructor already creates the viewer and
    // shows itself.
    if (!openGLAvailable(&why)) {
        showMessage(QStringLiteral("The level sets cannot be shown with OpenGL. ") + why);
        return nullptr;
    }
    return new T3DSurfaceWindow(kLevelSetGridSize);
}
