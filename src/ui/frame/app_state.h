#pragma once

// Program-wide state of the window framework, and the services that document
// windows use but that are built above them: the tool palette, the crystal
// and diffraction documents, the application object's quit command. Each of
// those modules installs its service in frameworkHooks() when the program
// starts; a window that finds a service missing does without it (no palette
// to enable, no reader to open a structure file with).

#include <QByteArray>
#include <QString>

class QWidget;
class TObject;

// True while the application asks its windows to close and closes them.
extern bool gQuitting;

// Quit asks every window before it closes any. While it asks, an answer of
// Discard leaves the document as it is, so that a Cancel further on keeps
// every window with its unsaved work; once every window agreed, they close
// without asking again.
enum class QuitStage { None, Asking, Closing };
extern QuitStage gQuitStage;

// The floating tool palette; null until start-up has built it.
extern QWidget* gToolWindow;

// The state of the Alt and Shift keys at the moment of the call, asked of the
// window system (not the modifiers stored with the last input event).
bool altKeyDown();
bool shiftKeyDown();

struct FrameworkHooks {
    // Tool palette: enable every tool button; the current tool id.
    void (*enableAllTools)() = nullptr;
    int (*currentTool)() = nullptr;

    // Structure files: builds the record (from the Latin-1 text for formats
    // 0, 1 and 3, from the path for format 2 (CIF)), and when the record is
    // sound a crystal and its window, which it shows and adds to the Windows
    // menus. A reader that stops at a bad line shows its own message and opens
    // nothing. True when a window (or the chooser of a file's structures)
    // opened. Throws when the reader or the crystal cannot be built.
    bool (*openStructureDocument)(const QString& path, const QByteArray& text, int format) = nullptr;

    // Ends the program once its last listed window has gone. Without it the
    // application object's quitApplication is invoked, or, when it has none,
    // the event loop is left.
    void (*quitProgram)() = nullptr;
};

FrameworkHooks& frameworkHooks();
