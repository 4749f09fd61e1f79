#pragma once

// TCrossSectionWindow ('CrsW'): the document window of one cross-section.
// The slab window provides the frame, the information routing, the layer
// box, the conversions, the shared commands, the animation and the movies;
// this class adds what only a cross-section does: its exports and unit-cell
// files, the edit and new-section dialogs, the crystal made from the view,
// its reciprocal lattice and its menu states.

#include "ui/crosssection/slab_window.h"

class TCrossSection;
class TCrossSectionDrawingArea;
class TCrystal;
struct CrossSectionParameters;

class TCrossSectionWindow : public TSlabWindow
{
    Q_OBJECT

public:
    // The window of a cross-section, which it owns; commander as for TWindow.
    TCrossSectionWindow(TCrossSection* section, TCommander* commander = nullptr);
    // For the meta-type system: no cross-section, no drawing area.
    TCrossSectionWindow();
    ~TCrossSectionWindow() override;

    TCrossSectionDrawingArea* sectionArea() const;

    // Every tool but the interface tool and the colour picker.
    void enableTools() override;
    // The slab's width and height, enlarged by a tenth.
    void viewSize(float* width, float* height) override;
    void connectActions() override;

    TCrossSection* crossSection = nullptr; // the document (owned through the slab window)

public slots:
    void on_actionDisplayStyleMenuAboutToShow() override;
    void on_actionInterfaceOptionsMenuAboutToShow() override;

    void doCommandSaveAsXYZFile() override;
    void doCommandSaveUnitCell();
    void doCommandSliceUnitCellToFiles();
    void doCommandViewReciprocalLattice() override;
    void doCommandViewRealAndReciprocalLattice() override;
    void doCommandNewCrossSection() override;
    void doCommandCrossSectionOptions();
    void doCommandCrossSectionEdit();
    void doCommandCreateCrystal();
    void doCommandShowDefinedUnitCell();
    void doSetReciprocalLatticeOptions() override;
    void doCommandCopy() override;
    void doCommandDuplicate() override;
    void doCommandCreateCrystalFromAtomsInSelection();

private:
    void showSummary();
    void setLatticeView(int mode);
};

// Builds the cross-section of the crystal (copied) described by the
// parameters and opens it in a window titled title; the window is returned.
// A build that was refused (after its message) or cancelled in its progress
// window opens nothing: null, and cancelled (when given) tells which.
TCrossSectionWindow* openCrossSectionWindow(TCrystal* crystal, const CrossSectionParameters& parameters,
                                            const QString& title, bool* cancelled = nullptr);
