#pragma once

// What diffraction patterns ask of the windows that show them: what kind of
// window holds a pattern, its information line and rectangle, the progress
// of a structure-factor computation, the crystals of the open crystal
// windows and the options dialogs. The diffraction windows implement it and
// install it at start-up; until then (and in tools and tests that install
// nothing) patterns compute and paint without windows: nothing is posted,
// shown or asked.

#include <QRect>
#include <QString>

#include <memory>

class TCrystal;
class TMatrixPrecipitateDiffractionPattern;
class TObjectOwner;
class TRecipLattice;

// The window a pattern is drawn in, as far as the drawing depends on it.
enum class PatternHost {
    None,             // no window, or a view that is no document window
    CrystalWindow,    // beside the crystal it belongs to
    InterfaceWindow,  // in an interface's window
    DiffractionWindow,
    OtherWindow,      // any other document window
};

// The progress of a short structure-factor computation as the pattern's
// window shows it: percentages on its information line. (A longer one shows
// the progress window with Cancel, core/task_progress.h.) The event loop runs
// during the computation, so the window may go away meanwhile: the calls
// then do nothing.
class PatternProgress
{
public:
    virtual ~PatternProgress();
    virtual void showInfo(const char* text) = 0;
};

class DiffractionViews
{
public:
    virtual ~DiffractionViews();

    virtual PatternHost hostOf(TObjectOwner* owner) = 0;
    // Posts the text on the owner's information line when it is a document window.
    virtual void showInfo(TObjectOwner* owner, const char* text) = 0;
    // The owner's widget rectangle in its own coordinates; empty without a widget.
    virtual QRect viewRect(TObjectOwner* owner) = 0;
    // The title of the owner's widget; empty without a widget.
    virtual QString viewTitle(TObjectOwner* owner) = 0;
    // Progress in the owner when it is a document window, else null.
    virtual std::unique_ptr<PatternProgress> beginProgress(TObjectOwner* owner) = 0;

    // A copy of the crystal shown in the open crystal window with this
    // exact title (owned by the caller), or null when none is open.
    virtual TCrystal* copyOfWindowCrystal(const QString& title) = 0;

    // The dialogs run modally over the owner's widget (none without one).
    // The options dialog of the lattice's kind (SAD, ring or CBED).
    virtual void editPatternOptions(TRecipLattice& lattice, TObjectOwner* owner) = 0;
    // The reciprocal-lattice settings dialog; titled after the lattice's
    // crystal when titled is set.
    virtual void editReciprocalLatticeSettings(TRecipLattice& lattice, TObjectOwner* owner, bool titled) = 0;
    // The parameters dialog of a matrix-precipitate pattern; true when it
    // was accepted with a change.
    virtual bool editMatrixPrecipitateParameters(TMatrixPrecipitateDiffractionPattern& pattern) = 0;
};

// The installed views (not owned), or null.
void setDiffractionViews(DiffractionViews* views);
DiffractionViews* diffractionViews();
