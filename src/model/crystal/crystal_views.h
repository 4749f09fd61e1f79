#pragma once

// What crystal objects and their annotations ask of the screen beyond the
// window that shows them: new crystal windows, the site browser and bonds
// dialog they own, the program's own dialogs of the crystal tools, the
// connector options menu and the graph of a line trace. The application
// installs the windowed implementation at start-up; without one (tests of
// the model, tools) nothing opens and every question counts as cancelled.

class QContextMenuEvent;
class QWidget;
class TCrystal;
class TCrystalObject;
class TLineConnect;
class TLineTrace;
struct AtomSite;
struct ColorRGB;

class CrystalViews
{
public:
    virtual ~CrystalViews();

    // Shows the crystal (taken over) in a new crystal window.
    virtual void openCrystalWindow(TCrystal* crystal) = 0;

    // The object's site browser and bonds dialog: made on first use, then
    // shown, activated and raised.
    virtual void showSiteBrowser(TCrystalObject& object) = 0;
    virtual void showBondsDialog(TCrystalObject& object) = 0;
    // Deletes the object's editor and clears its pointer.
    virtual void deleteSiteBrowser(TCrystalObject& object) = 0;
    virtual void deleteBondsDialog(TCrystalObject& object) = 0;
    // After an edit of the cell: a visible site browser is replaced in place
    // by one that lists the new sites (activated when asked); a hidden one
    // is deleted.
    virtual void renewSiteBrowser(TCrystalObject& object, bool activate) = 0;
    // Repaints the site browser, when the object has one.
    virtual void updateSiteBrowser(TCrystalObject& object) = 0;

    // The number-of-slices dialog: *sliceCount holds the largest number
    // offered and, when accepted, the chosen one.
    virtual bool askNumberOfSlices(float thickness, int* sliceCount, QWidget* parent) = 0;
    // The atom-information dialog on the atom ("Crystal Atom Info", at the
    // pointer): true when accepted with an edit.
    virtual bool editAtomInfo(AtomSite* atom, QWidget* parent) = 0;
    // The tag-group dialog: true when accepted, with its choices.
    virtual bool askTagGroup(int proposedNumber, QWidget* parent, int& number, bool& useColor, ColorRGB& color) = 0;

    // The connector's options menu at the event's position; applies the choice.
    virtual void runConnectorOptionsMenu(TLineConnect& connector, QContextMenuEvent* event) = 0;

    // Shows the trace's profile in its graph window (made on first use).
    virtual void showLineTraceProfile(TLineTrace& trace) = 0;
    // The trace goes away: its graph window lets go of it.
    virtual void releaseLineTraceGraph(TLineTrace& trace) = 0;

    // The crystal's OpenGL frame without a widget, and its ball-and-stick
    // bond cylinders (the context is current).
    virtual void drawCrystalGL(TCrystal& crystal) = 0;
    virtual void drawCrystalBondsGL(TCrystal& crystal) = 0;
};

// The installed implementation, or null.
CrystalViews* crystalViews();
// Installs an implementation (not owned); null removes it.
void setCrystalViews(CrystalViews* views);
