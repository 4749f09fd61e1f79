#pragma once

// What the cross-section and interface models ask of the screen beyond the
// window that shows them (SlabWindowLink): the size of a view, the element
// the add-atom tool places, the atom, unit-cell and number-of-slices
// questions, the bonds dialog and site browser, a crystal window for a
// defined unit cell and the warning beep. The application installs it at
// start-up; until then (and in tools and tests that install nothing) views
// have no size, added atoms are copper, nothing is asked (a defined cell
// takes every layer) and no window opens.

#include <QSize>
#include <QString>

class QWidget;
struct AtomSite;
class TCrystal;
class TCrystalObject;
class TObjectOwner;

class SlabViews
{
public:
    virtual ~SlabViews();

    // The size of the owner's widget; empty without a widget.
    virtual QSize viewSize(TObjectOwner* owner) = 0;
    // The element a click adds: the add-atom tool's while that tool is the
    // current one, else copper.
    virtual int addedAtomElement() = 0;
    // Into how many slices of the thickness (angstroms) a cell is cut;
    // *numSlices is the largest number offered and, after OK, the one chosen.
    // False when cancelled.
    virtual bool askNumberOfSlices(float thickness, int* numSlices, QWidget* parent) = 0;
    // The atom information dialog at the mouse pointer with the titles given;
    // true when the atom was edited and the dialog accepted.
    virtual bool editAtom(AtomSite& atom, QWidget* parent, const QString& title, const QString& coordinateTitle) = 0;
    // Whether a unit cell defined in one layer takes the atoms of all layers.
    virtual bool cellTakesAllLayers(QWidget* parent) = 0;
    // Shows (making it on first use) the object's bonds dialog over parent.
    virtual void showBondsDialog(TCrystalObject& object, QWidget* parent) = 0;
    // Repaints the object's site browser when it has one open.
    virtual void updateSiteBrowser(TCrystalObject& object) = 0;
    // A new crystal window (with the advanced tools when advanced) that owns
    // the crystal, in the third window colour, titled and listed.
    virtual void openCrystalWindow(TCrystal* crystal, const QString& title, bool advanced) = 0;
    // Makes the tool the palette's current one.
    virtual void setCurrentTool(int id) = 0;
    // The warning beep of a click that finds nothing.
    virtual void beep() = 0;
};

// The installed views (not owned), or null.
void setSlabViews(SlabViews* views);
SlabViews* slabViews();
