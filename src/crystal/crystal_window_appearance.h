#pragma once

// What the 2-D drawing of a crystal object reads of the crystal window that
// shows it: the background colour kind (which decides the colours of the
// cell outline and the zone label) and the light of the shaded atoms. The
// crystal window (window kind 'CryW') implements this interface; any other
// owner gets the defaults below.

#include "core/color.h"
#include "core/geometry.h"

class TObjectOwner;
class TWindow;

// Background colour kinds of crystal windows.
enum CrystalBackgroundKind : int {
    kBlackBackgroundKind = 1,
    kWhiteBackgroundKind = 2,
    kRedBackgroundKind = 3,
    kGreenBackgroundKind = 4,
    kBlueBackgroundKind = 5,
    kCustomBackgroundKind = 6,
};

// The light of shaded atoms when the owner is not a crystal window (and of pasted atoms always).
inline constexpr Vector3 kDefaultShadingLight{-1.3, 0.7, 4.0};

class CrystalWindowAppearance
{
public:
    virtual ~CrystalWindowAppearance() = default;
    // 1 black, 2 white, 3 red, 4 green, 5 blue, 6 custom.
    virtual int backgroundColorKind() const = 0;
    // Light position of the shaded 2-D atoms.
    virtual Vector3 shadingLightPosition() const = 0;
    // The window colour of kind 6 (black unless the window says otherwise).
    virtual ColorRGB customBackgroundColor() const { return kBlackColor; }
};

// The owner as a crystal window (a TWindow of kind 'CryW'), or null.
TWindow* crystalWindowOf(TObjectOwner* owner);
// The owner as a TWindow of any kind, or null.
TWindow* documentWindowOf(TObjectOwner* owner);
// The crystal window's background kind; 1 (black) for a crystal window
// without the interface and 0 when the owner is no crystal window.
int crystalWindowBackgroundKind(TObjectOwner* owner);
// The crystal window's light, else kDefaultShadingLight.
Vector3 crystalWindowShadingLight(TObjectOwner* owner);
// The colour of texts drawn straight on a crystal window's background (the
// zone label): black on white and on light custom colours, else white.
ColorRGB crystalWindowLabelColor(TObjectOwner* owner);
