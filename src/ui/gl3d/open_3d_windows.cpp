#include "ui/gl3d/open_3d_windows.h"

#include <new>

#include "core/system_memory.h"
#include "ui/frame/log_window.h"
#include "ui/gl3d/crystal_3d_surface_display_window.h"
#include "model/gl3d/crystal_density.h"
#include "ui/gl3d/image_3d_surface_display_window.h"
#include "ui/gl3d/image_3d_volume_display_window.h"
#include "ui/gl3d/opengl_widget.h"
#include "model/image/image_3d.h"
#include "model/nano/surface.h"

namespace {

// Runs make; a volume that cannot be held is reported and gives null.
template <typename Make>
auto reportingOutOfMemory(Make make) -> decltype(make())
{
    try {
        return make();
    } catch (const std::bad_alloc& failure) {
        // The volume's and the crystal's own arrays say which of them could
        // not be held.
        showMessage(notEnoughMemoryText(failure, QStringLiteral("the volume")));
        return nullptr;
    }
}

bool openGLReady(const QString& what = QStringLiteral("surface"))
{
    QString why;
    if (openGLAvailable(&why))
        return true;
    showMessage(QStringLiteral("The %1 cannot be shown with OpenGL. ").arg(what) + why);
    return false;
}

} // namespace

TImage3DVolumeDisplayWindow* openVolumeDisplayWindow(const TImage3D& volume)
{
    // Without OpenGL the 3-D graph the window draws in cannot be made.
    if (!openGLReady(QStringLiteral("volume")))
        return nullptr;
    return reportingOutOfMemory([&] { return new TImage3DVolumeDisplayWindow(volume); });
}

TImage3DSurfaceDisplayWindow* openImageIsoSurfaceWindow(const TImage3D& volume)
{
    if (!openGLReady())
        return nullptr;
    TImage3DSurfaceDisplayWindow* window =
        reportingOutOfMemory([&] { return new TImage3DSurfaceDisplayWindow(volume); });
    if (window) {
        window->generateIsoSurface();
        window->show();
    }
    return window;
}

TCrystal3DSurfaceDisplayWindow* openCrystalIsoSurfaceWindow(const TCrystal& crystal)
{
    if (!openGLReady())
        return nullptr;
    TCrystal3DSurfaceDisplayWindow* window =
        reportingOutOfMemory([&] { return new TCrystal3DSurfaceDisplayWindow(crystal); });
    if (window)
        window->generateIsoSurface();
    return window;
}

TSurface* createCrystalSurface(TCrystal* crystal)
{
    TSurface* surface = reportingOutOfMemory([&]() -> TSurface* { return new TSurface(crystal); });
    // A crystal that shows no atoms has no grid: nothing to add.
    if (surface && !surface->volume) {
        delete surface;
        surface = nullptr;
    }
    return surface;
}

void showCrystalVolume(const TCrystal& crystal)
{
    std::unique_ptr<TImage3D> volume =
        reportingOutOfMemory([&] { return makeCrystalVolume(crystal); });
    if (volume)
        showVolumeInNewWindow(std::move(volume));
}

void showVolumeInNewWindow(std::unique_ptr<TImage3D> volume)
{
    if (!volume)
        return;
    volume->showInWindow(nullptr);
    // The image window deletes the volume when it closes.
    if (volume->window)
        volume.release();
}
