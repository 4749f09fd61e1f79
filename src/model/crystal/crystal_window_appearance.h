#pragma once

// What the 2-D drawing of a crystal object reads of the crystal window that
// shows it: the background colour kind (which decides the colours of the
// cell outline and the zone label) and the light of the shaded atoms. The
// crystal window (window kind 'CryW') implements this interface; any other
// owner gets the defaults below. CrystalWindowLink is the rest a crystal and
// its annotations ask of that window: its OpenGL view, the list of cut atoms
// and the selection switches of its 2-D drawing area.

#include "core/color.h"
#include "core/geometry.h"

#include <QString>

class QPoint;
class TObjectOwner;
struct AtomSite;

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

// The owner when it is a crystal window (a document window of kind 'CryW'), or null.
TObjectOwner* crystalWindowOf(TObjectOwner* owner);
// The crystal window's background kind; 1 (black) for a crystal window
// without the interface and 0 when the owner is no crystal window.
int crystalWindowBackgroundKind(TObjectOwner* owner);
// The crystal window's light, else kDefaultShadingLight.
Vector3 crystalWindowShadingLight(TObjectOwner* owner);
// The colour of texts drawn straight on a crystal window's background (the
// zone label): black on white and on light custom colours, else white.
ColorRGB crystalWindowLabelColor(TObjectOwner* owner);

// The drawing area's four selection switches, or their defaults when the
// crystal is shown without one (OpenGL mode, no window).
struct SelectionDrawFlags {
    bool dimInside = false;
    bool dimOutside = false;
    bool drawInside = true;
    bool drawOutside = true;
};

class CrystalWindowLink
{
public:
    virtual ~CrystalWindowLink();
    // Widget pixels of the model point (x, y, 0) in the OpenGL view; the
    // point itself in 2-D. The 3-D form keeps the depth.
    virtual DoublePoint mapToGLWindow(const DoublePoint& p) = 0;
    virtual Vector3 mapToGLWindow3D(const Vector3& p) = 0;
    // The model point of a pixel of the window's central widget, in the
    // frame the OpenGL view draws atoms in.
    virtual DoublePoint windowToModel(const QPoint& pixel) = 0;
    // The list of atoms removed by the last cut.
    virtual void addCutAtom(const AtomSite* atom) = 0;
    virtual void clearCutAtoms() = 0;
    // True while the window has an OpenGL view.
    virtual bool hasOpenGLView() const = 0;
    // A text at widget pixel (x, y) of the OpenGL view, in the current GL colour.
    virtual void renderGLText(int x, int y, const QString& text) = 0;
    virtual SelectionDrawFlags selectionDrawFlags() const = 0;
};

// The owner as a crystal window with its link, or null.
CrystalWindowLink* crystalWindowLinkOf(TObjectOwner* owner);
