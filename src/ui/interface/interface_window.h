#pragma once

// TInterfaceWindow ('IntW'): the document window of one interface. The slab
// window provides the frame, the information routing, the layer box, the
// conversions, the shared commands, the animation and the movies; this
// class adds what only a bicrystal has: its edit and options dialogs, the
// precipitates and their previews, the reciprocal lattices of both
// crystals, and its menu states. Its repaints go through TWindow::update,
// which also brings the window forward.

#include "ui/crosssection/slab_window.h"

class TInterface;
class TInterfaceDrawingArea;

class TInterfaceWindow : public TSlabWindow
{
    Q_OBJECT

public:
    // The window of an interface, which it owns; commander as for TWindow.
    TInterfaceWindow(TInterface* interface, TCommander* commander = nullptr);
    // For the meta-type system: no interface, an empty drawing area.
    TInterfaceWindow();
    ~TInterfaceWindow() override;

    TInterfaceDrawingArea* interfaceArea() const;

    // A tool's read-out: into the pane or the strip label, and the log.
    void showInfo(const char* text) override;
    // The summaries: into the pane or the strip label only.
    void showInfoString(const QString& text) override;
    // Every tool but the colour picker.
    void enableTools() override;
    QRect viewRect() override;
    void viewSize(float* width, float* height) override;
    void connectActions() override;

    TInterface* interface = nullptr; // the document (owned through the slab window)

public slots:
    void on_actionFileMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void on_actionViewMenuAboutToShow() override;
    void on_actionDisplayStyleMenuAboutToShow() override;
    void on_actionInterfaceOptionsMenuAboutToShow() override;

    void doCommandSaveAsXYZFile() override;
    void doCommandCreateAPrecipitate() override;
    void doCommandCreateBPrecipitate() override;
    void doCommandSaveUnitCell();
    void doCommandSliceUnitCellToFiles();
    void doCommandDimCrystalAInSelection();
    void doCommandDimCrystalBInSelection();
    void doCommandInterfaceOptions();
    void doCommandInterfaceEdit();
    void doCommandCreateCrystal();
    void doCommandViewReciprocalLattice() override;
    void doCommandViewRealAndReciprocalLattice() override;
    void doCommandShowDefinedUnitCell();
    void doSetReciprocalLatticeOptionsCrystalA();
    void doSetReciprocalLatticeOptionsCrystalB();
    void doCommandCopy() override;
    void doCommandDuplicate() override;
    void doCommandCreateCrystalFromAtomsInSelection();

protected:
    // A press on the frame goes first to the window's current object, when
    // its display list still holds it.
    void mousePressEvent(QMouseEvent* event) override;
    // The area refits the interface on each of its resizes.
    void fitDocumentToArea() override;
    void repaintDocument() override;
    QString documentKindText() const override;
    QString xyzFileName() const override;
    void refreshAtomRadii() override;
    void cutAtomsIn2DSelection(TSelection* selection, bool inside) override;
    void copyAtomsIn2DSelection(TSelection* selection) override;

private:
    // "Interface between A : B" and the dimensions, on one line or two.
    void showSummary(bool twoLines);
    void setLatticeView(int mode);
    void createPrecipitate(bool ofA);
    void togglePreview(bool previewB);
    void editLatticeOf(TCrystal* crystal);
    // The 3-D selection's dimming and previews undone, then the selection deleted.
    void dropSelection3D();
};
