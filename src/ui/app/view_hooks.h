#pragma once

// Installs what the model asks of the screen: the log window as the log sink
// and each area's views (the windows that show its documents). The
// application calls it at start-up; the window tests call it in their main.
// The user interaction (dialogs) is installed separately, because tests
// script it.
void installUiLayer();

// Each area's part, defined beside its windows.
void installCrystalViews();
void installImageViews();
void installDiffractionViews();
void installNanoViews();
void installSlabViews();
