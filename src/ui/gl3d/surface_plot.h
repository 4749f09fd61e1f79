#pragma once

// Surface plot: a 3-D height view of the picture of the active image window,
// in a data-visualisation window of its own ("Surface Test") that lives until
// the user closes it.

#include <QtDataVisualization/Q3DSurface>

// Opens the view when the active window is an image window whose image has
// been drawn (at least 2 x 2 pixels); otherwise nothing. The window deletes itself when closed; the
// answer is that window, or null.
Q3DSurface* showSurfacePlot();
