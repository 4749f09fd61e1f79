#pragma once

// Command codes: four-character codes that name a command of the current
// window or an application command. Scripts and other programs reach the
// commands through the application object's handleCommand slot, which runs
// handleCommandCode.

#include <cstdint>

class TWindow;

// The window command a code names (a slot of TWindow), or null when the code
// names none.
using WindowCommand = void (TWindow::*)();
WindowCommand windowCommandOfCode(std::int32_t code);

// Runs the command of the code: a window command on the current window (none
// without a current window), an application command, or a command of the
// current cross-section or interface window. Any other code does nothing.
void handleCommandCode(std::int32_t code);
