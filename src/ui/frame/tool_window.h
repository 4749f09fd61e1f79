#pragma once

// The floating tool palette: twenty checkable buttons, one per mouse tool.
// Exactly one tool is current; views read it on every mouse event. The
// palette also keeps the three tool settings the views read: the element the
// add-atom tool places, the frame time of the animate tool and the colour of
// the colour picker.

#include "core/color.h"
#include "core/tool_state.h"

#include <QCursor>
#include <QPoint>
#include <QWidget>
#include <optional>

class QCloseEvent;
class QSignalMapper;
class QToolButton;

inline constexpr int kToolButtonCount = 20;

// The buttons of the palette, built in code.
class TToolWindowForm
{
public:
    void setupUi(QWidget* palette);

    QToolButton* pointerButton = nullptr;
    QToolButton* zoomButton = nullptr;
    QToolButton* rulerButton = nullptr;
    QToolButton* addAtomButton = nullptr;
    QToolButton* moveAtomButton = nullptr;
    QToolButton* interfaceButton = nullptr;
    QToolButton* rotateButton = nullptr;
    QToolButton* questionmarkButton = nullptr;
    QToolButton* unitcellButton = nullptr;
    QToolButton* animateButton = nullptr;
    QToolButton* angleButton = nullptr;
    QToolButton* deleteAtomButton = nullptr;
    QToolButton* planeButton = nullptr;
    QToolButton* pickerButton = nullptr;
    QToolButton* handToolButton = nullptr;
    QToolButton* lineToolButton = nullptr;
    QToolButton* selection3DRectButton = nullptr;
    QToolButton* selection3DOvalButton = nullptr;
    QToolButton* selection3DEllipsoidButton = nullptr;
    QToolButton* selection3DPolygonButton = nullptr;
};

class TToolWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TToolWindow(QWidget* parent = nullptr);
    ~TToolWindow() override;

    // The button mapped to a tool id; null for ids without a button.
    QToolButton* buttonForTool(int id) const;

    // The prompts a tool asks for when it is chosen (the element of the
    // add-atom tool; with Alt, the frame time of the animate tool and the
    // colour of the picker). selectTool runs them with the Alt key as held
    // at that moment.
    void runToolPrompts(int id, bool alt);

    // Removes the maximize, close and minimize buttons before showing or hiding.
    void setVisible(bool visible) override;

    QSignalMapper* signalMapper = nullptr; // child of the palette
    TToolWindowForm* form = nullptr;       // owned
    int currentToolId = kRotateTool;
    QToolButton* buttons[kToolButtonCount] = {};
    QToolButton* currentButton = nullptr;

signals:
    void clicked(int id);

public slots:
    void clickedEvent(int id);
    // Runs the tool's prompts, then makes it the current tool, checks its
    // button and gives every window the tool's cursor.
    void selectTool(int id);

protected:
    // Refused unless the application is quitting.
    void closeEvent(QCloseEvent* event) override;
};

// The palette in gToolWindow, or null.
TToolWindow* toolWindow();

// Free functions on the one palette (currentTool and setCurrentTool are in
// core/tool_state.h). Without a palette, the others do nothing.
void disableAllTools();
void enableAllTools();
void disableTool(int id);
void enableTool(int id);

// The mouse cursors of a tool: on a window, and on the 2-D drawing area a
// window shows. Nothing where the tool leaves the cursor as it is.
std::optional<QCursor> windowCursorForTool(int id);
std::optional<QCursor> drawingAreaCursorForTool(int id);
