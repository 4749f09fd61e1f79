#pragma once

// T3DSurfaceWindow: the document window of the level-set viewer. Its central
// widget is the viewer; a "Model" context menu chooses the level set, the
// mode slots set the viewer's partition, polygon, projection and blending
// modes, and Copy and Save Screen take the rendered picture.

#include "ui/frame/window.h"

class GL_Widget;
class QMenu;

class T3DSurfaceWindow : public TWindow
{
    Q_OBJECT

public:
    // Shows itself with a viewer of gridSize cells along each axis, titled
    // "iso-level surfaces", and enters the Windows menus.
    explicit T3DSurfaceWindow(int gridSize);
    ~T3DSurfaceWindow() override;
    // The OpenGL view's picture.
    QImage windowPicture() override;

    // The pop-up menu of the window: one submenu "Model" with the eight level
    // sets. Owned by the caller.
    QMenu* buildContextMenu();

    GL_Widget* glWidget = nullptr; // the central widget

public slots:
    // Empties the object clipboard and puts the picture on the system clipboard.
    void doCommandCopy() override;

    // Level sets 1 to 8: build the level set's lists, select it and repaint.
    void PT1();
    void PT2();
    void PT3();
    void PT4();
    void PT5();
    void PT6();
    void PT7();
    void PT8();
    void PR1();
    void PR2();
    void PG1();
    void PG2();
    void PJ1();
    void PJ2();
    void BL1();
    void BL2();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The slots act only while this is the current window.
    bool isCurrent() const;
    void chooseLevelSet(int type);
};

// The application's command: a level-set window with grid size 100, or a
// message and no window when OpenGL cannot be used.
T3DSurfaceWindow* runDisplay3DShapesCommand();
