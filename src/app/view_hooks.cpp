#include "app/view_hooks.h"

#include "app/log_window.h"

void installUiLayer()
{
    installLogWindowSink();
    installCrystalViews();
    installImageViews();
    installDiffractionViews();
    installNanoViews();
    installSlabViews();
}
