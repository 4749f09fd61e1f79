#pragma once

// The commands that open the 3-D windows: on an image volume (the section
// image's context menu) and on a crystal (the crystal window). A volume too
// large to hold (OutOfMemory from TArray3D, or std::bad_alloc) is
// reported and nothing opens; so is a missing OpenGL for the surface windows.

#include <memory>

class TCrystal;
class TCrystal3DSurfaceDisplayWindow;
class TImage3D;
class TImage3DSurfaceDisplayWindow;
class TImage3DVolumeDisplayWindow;
class TSurface;

// "Show 3D Volume representation of Image".
TImage3DVolumeDisplayWindow* openVolumeDisplayWindow(const TImage3D& volume);
// "Create Iso-Surface of Image Volume...": the window with its first surface.
TImage3DSurfaceDisplayWindow* openImageIsoSurfaceWindow(const TImage3D& volume);
// "Create 3D Crystal Surface": the window with its first surface.
TCrystal3DSurfaceDisplayWindow* openCrystalIsoSurfaceWindow(const TCrystal& crystal);
// The crystal's surface voxels, their image shown; null for a crystal that
// shows no atoms or a grid that cannot be held.
TSurface* createCrystalSurface(TCrystal* crystal);
// The crystal window's "Crystal Volume" shown in a new image window.
void showCrystalVolume(const TCrystal& crystal);
// Shows a new volume in an image window of its own, which takes it over
// (a volume without data, which has no section image, is deleted).
void showVolumeInNewWindow(std::unique_ptr<TImage3D> volume);
