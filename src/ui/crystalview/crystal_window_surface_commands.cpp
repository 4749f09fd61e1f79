// The crystal window's commands that turn its crystal into volumes and
// surfaces: the surface voxels kept in the window's display list, the density
// volume shown as an image, and the iso-surface window.

#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/gl3d/open_3d_windows.h"
#include "model/nano/surface.h"

void TCrystalWindow::doCommandCreateSurface()
{
    if (!crystal)
        return;
    // The surface is that of what the view shows, edits included.
    if (crystal->atomsEdited)
        crystal->makeShownAtomsUnitCell();
    // Null for a crystal that shows no atoms (nothing to add) or a grid too
    // large to hold (already reported).
    if (TSurface* surface = createCrystalSurface(crystal))
        addObject(surface);
    update();
}

void TCrystalWindow::doCommandFindCrystalSurface()
{
    if (crystal)
        openCrystalIsoSurfaceWindow(*crystal);
}

void TCrystalWindow::toggleShowCrystalSurface()
{
    if (crystal)
        showCrystalVolume(*crystal);
}
