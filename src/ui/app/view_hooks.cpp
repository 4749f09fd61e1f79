/*
 * Installs the log window's sink first, then the views of five areas, and last the dialog keys and
 * window placement.
 */
#include "ui/app/view_hooks.h"

#include "ui/frame/dialog_keys.h"
#include "ui/frame/window_placement.h"
#include "ui/frame/log_window.h"

void installUiLayer()
{
    installLogWindowSink();
    installCrystalViews();
    installImageViews();
    installDiffractionViews();
    installNanoViews();
    installSlabViews();
    installDialogKeys();
    keepNewWindowsOnScreen();
}
