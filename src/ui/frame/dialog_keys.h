#pragma once

// Ctrl+W closes the dialog it is pressed in, as it closes every window, and
// Escape closes every dialog: QDialog takes Escape by itself; the filter
// installed here gives every dialog Ctrl+W, whatever its own keys.
void installDialogKeys();

// Whether the key press closes a dialog or a box of the program: Escape, or
// the platform's Close (Ctrl+W).
class QKeyEvent;
bool closesDialog(const QKeyEvent* key);
