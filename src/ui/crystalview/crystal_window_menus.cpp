// The crystal window's menus: its actions connected to the command slots,
// and the ten updaters that set each menu's texts, enabling and checks as it
// opens, from the window, its crystal and its 2-D view as they are then.

#include "ui/crystalview/crystal_window.h"

#include "ui/frame/object_clipboard.h"
#include "core/object_list.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/dialogs/edit_polyhedra_style_dialog.h"
#include "ui/dialogs/site_browser.h"

#include <QAction>
#include <QMenu>

namespace {

// "Save "title"", the first half of several file-menu texts.
QString quoted(const QString& prefix, const QString& title, const QString& suffix)
{
    // The spaces around the title must come with the prefix and suffix: "Save ", Quartz and "
    // As..." give Save "Quartz" As... as the menu text.
    return prefix + '"' + title + '"' + suffix;
}

} // namespace

// Must run once per window: Qt keeps duplicate connections, so a second run would make each of
// these actions call its slot twice.
void TCrystalWindow::connectActions()
{
    TWindow::connectActions();

    // The slots are virtual, so each connection reaches the most derived
    // handler; an action the form lacks is skipped.
    struct ActionLink {
        // The object name under which findAction looks the action up; a misspelt name is passed
        // over silently, like an absent action.
        const char* action;
        void (TWindow::*slot)();
    };
    // To add a command, add a row here whose slot is declared in TWindow. The links use the
    // triggered signal, which setChecked does not emit, so the updaters below can set check marks
    // without running a command.
    static const ActionLink links[] = {
        {"actionSave_As_CIF_File", &TWindow::doCommandSaveAsCIFFile},
        {"actionSave_As_XYZ_File", &TWindow::doCommandSaveAsXYZFile},
        {"actionSave_View_As_XYZ_File", &TWindow::doCommandSaveViewAsXYZFile},
        {"actionRevert_to_Saved", &TWindow::doCommandRevertToSaved},
        {"actionNew_Cross_Section", &TWindow::doCommandNewCrossSection},
        {"actionLoad_Background_Image", &TWindow::doCommandLoadBackgroundImage},
        {"actionRemove_Background_Image", &TWindow::doCommandRemoveBackgroundImage},
        {"actionScale_Background_Image", &TWindow::doCommandScaleBackgroundImage},
        {"actionDrawZoneAxis", &TWindow::doCommandToggleDrawZoneAxis},
        {"actionPlaneControl", &TWindow::doCommandEditPlane},
        {"actionDeselectAllAtoms", &TWindow::doCommandDeselectAllAtoms},
        {"actionRemove_Annotations", &TWindow::doCommandRemoveAnnotations},
        {"actionDraw_AntiAliased", &TWindow::doCommandToggleDrawAntiAliased},
        {"actionUse_OpenGL", &TWindow::doCommandToggleUseOpenGL},
        {"actionExtend_Crystal", &TWindow::doCommandExtendCrystal},
        {"actionShow_Crystal_Data", &TWindow::doCommandShowCrystalData},
        {"actionDraw_Crystal", &TWindow::doCommandDrawCrystal},
        {"actionKinematical_SAD_Pattern", &TWindow::doCommandCreateKinematicalSADPattern},
        {"actionPowder_Diffraction_Pattern", &TWindow::doCommandCreatePowderDiffractionPattern},
        {"actionKinematical_CBED_Pattern", &TWindow::doCommandCreateKinematicalCBEDPattern},
        {"actionScale_Unit_Cell_Volume", &TWindow::doCommandScaleUnitCellVolume},
        {"actionReal_Lattice", &TWindow::doCommandViewRealLattice},
        {"actionReciprocal_Lattice", &TWindow::doCommandViewReciprocalLattice},
        {"actionReal_Reciprocal_Lattice", &TWindow::doCommandViewRealAndReciprocalLattice},
        {"actionReciprocal_Lattice_Options", &TWindow::doSetReciprocalLatticeOptions},
        {"actionCrystalSurfaceDetermination", &TWindow::doCommandFindCrystalSurface},
        {"actionCut_Atoms", &TWindow::doCommandCutAtoms},
        {"actionBall_and_Stick", &TWindow::doCommandDrawBallAndSticks},
        {"actionWire_Frame", &TWindow::doCommandDrawWireFrame},
        {"actionSpace_Filling", &TWindow::doCommandDrawSpaceFilling},
        {"actionDrawNumberOfUnitCells", &TWindow::doCommandDrawNumberOfUnitCells},
        {"actionRandomize_Atoms", &TWindow::doCommandRandomizeAtoms},
        {"actionDraw_Unit_Cell_Outline", &TWindow::doCommandToggleDrawUnitCellOutline},
        {"actionDraw_Origin", &TWindow::doCommandToggleDrawOrigin},
        {"actionDraw_Labels", &TWindow::doCommandToggleDrawLabels},
        {"actionShow_Bonds", &TWindow::doCommandToggleShowBonds},
        {"actionDefine_Bonds", &TWindow::doCommandEditBonds},
        {"actionShowPolyhedra", &TWindow::doCommandShowPolyhedra},
        {"actionEditPolyhedra", &TWindow::doCommandEditPolyhedra},
        {"actionBlack", &TWindow::doCommandBlackBackground},
        {"actionWhite", &TWindow::doCommandWhiteBackground},
        {"actionRed", &TWindow::doCommandRedBackground},
        {"actionGreen", &TWindow::doCommandGreenBackground},
        {"actionBlue", &TWindow::doCommandBlueBackground},
        {"actionChooseColor", &TWindow::doCommandCustomBackground},
        {"actionCreate_Precipitate", &TWindow::doCommandMatrixPrecipitateDiffraction},
        {"actionCreateOctahedralParticleFromCube", &TWindow::doCommandCreateOctahedralParticle},
        {"actionCreateMovie", &TWindow::doCommandCreateMovie},
        {"actionViewSiteProperties", &TWindow::doCommandViewSiteProperties},
        {"actionViewPolyhedraProperties", &TWindow::doCommandViewPolyhedraProperties},
        {"actionEditSiteProperties", &TWindow::doCommandEditSiteProperties},
        // The Edit menu offers Undo of the last annotation; the panes of the
        // advanced window are shown and hidden by TWindow's own connections.
        {"actionUndo", &TWindow::doCommandUndo},
        {"actionShade_Atoms", &TWindow::doCommandToggleShadeAtoms},
        {"actionCreateSurface", &TWindow::doCommandCreateSurface},
        {"actionShowCrystalSurface", &TWindow::toggleShowCrystalSurface},
        {"actionCreateBrillouinZone", &TWindow::doCommandCreateBrillouinZone},
    };
    for (const ActionLink& link : links)
        if (QAction* action = findAction(link.action))
            connect(action, &QAction::triggered, this, link.slot);
    // The table's slot type holds only members of TWindow, so this command, named through
    // TCrystalWindow, gets a connection of its own.
    if (QAction* action = findAction("actionSlice_Unit_Cell_to_File"))
        connect(action, &QAction::triggered, this, &TCrystalWindow::doCommandSliceUnitCell);
}

// --- updaters -----------------------------------------------------------------------------------

void TCrystalWindow::on_actionFileMenuAboutToShow()
{
    // The base updater runs first, so that the settings made below for the same actions are the
    // ones that remain when the menu appears.
    TWindow::on_actionFileMenuAboutToShow();
    // Opening the File menu also gives the palette this window's tools.
    enableTools();
    // Without a crystal the entries keep whatever the base updater gave them.
    if (!crystal)
        return;
    const QString title = windowTitle();
    const bool hasFile = crystal->hasFile;
    if (QAction* save = findAction("actionSave")) {
        // Save is offered only when there are changes to write. Its text shows the title once the
        // crystal has a file; before that it is a plain "Save...", whose dots announce a dialog.
        save->setEnabled(crystal->modified);
        save->setText(hasFile ? quoted(tr("Save "), title, QString()) : tr("Save..."));
    }
    if (QAction* saveAs = findAction("actionSave_As")) {
        // A document never saved is saved through Save As too (as Save does).
        saveAs->setEnabled(true);
        saveAs->setText(quoted(tr("Save "), title, tr(" As...")));
    }
    if (QAction* cif = findAction("actionSave_As_CIF_File")) {
        cif->setEnabled(true);
        cif->setText(quoted(tr("Save "), title, tr(" As CIF File...")));
    }
    if (QAction* xyz = findAction("actionSave_As_XYZ_File")) {
        xyz->setEnabled(true);
        xyz->setText(quoted(tr("Save "), title, tr(" As XYZ File...")));
    }
    setActionState("actionSave_View_As_XYZ_File", true);
    if (QAction* slice = findAction("actionSlice_Unit_Cell_to_File")) {
        slice->setEnabled(true);
        slice->setText(quoted(tr("Slice "), title, tr(" Unit Cell To Files...")));
    }
    if (QAction* revert = findAction("actionRevert_to_Saved")) {
        // Reverting needs changes to discard and also a file to go back to: a new crystal with
        // modified true and hasFile false keeps this entry disabled.
        revert->setEnabled(crystal->modified && hasFile);
        revert->setText(quoted(tr("Revert "), title, tr(" To Saved")));
    }
}

void TCrystalWindow::on_actionEditMenuAboutToShow()
{
    TWindow::on_actionEditMenuAboutToShow();
    if (!crystal)
        return;
    // Null in OpenGL mode, even if the 2-D view exists. Each "area &&" test below then disables
    // the entry that depends on that view: cutting atoms, and removing or scaling the background
    // image.
    TCrystalDrawingArea* area = openGLMode ? nullptr : crystalArea;
    // The annotations list may be null, which counts here as nothing selected and, on the next
    // line, as no annotations.
    const bool annotationSelected = crystal->annotations && crystal->annotations->firstSelected();
    const bool hasAnnotations = crystal->annotations && crystal->annotations->count > 0;
    const bool clipboardHolds = gObjectClipboard->objects->count > 0;

    setActionState("actionRedo", false);
    setActionState("actionCut", annotationSelected);
    setActionState("actionDelete", annotationSelected);
    setActionState("actionCopy", true, "Copy Crystal");
    // One Undo entry serves two commands. Randomized atoms take precedence, so with both a
    // randomization and annotations present the text reads "Undo Randomize Atoms", and the
    // annotations get their turn once canUndoRandomize is false.
    if (canUndoRandomize())
        setActionState("actionUndo", true, "Undo Randomize Atoms");
    else
        setActionState("actionUndo", hasAnnotations, "Undo Last Annotation");
    setActionState("actionDuplicate", true, "Duplicate Crystal");
    // The entry needs a selection in the 2-D view. Alt, seen either in the window's own flag or by
    // isAltDown, switches the wording from inside to outside; the text is chosen as the menu
    // opens, so pressing Alt later does not change it until the next opening.
    setActionState("actionCut_Atoms", area && area->selection3D,
                   altDown || isAltDown() ? "Cut Atoms outside of Selection" : "Cut Atoms inside of Selection");
    for (const char* name : {"actionCopy_Atoms", "actionCreate_A_Precipitate", "actionCreate_B_Precipitate"})
        setActionState(name, false);
    // A crystal window has no command that pastes atoms into its crystal
    // (its Paste opens a copied document): the entry stays disabled.
    setActionState("actionPaste_Atoms", false);
    setActionState("actionSelect_All", true, "Select Visible Atoms");
    setActionState("actionDeselectAllAtoms", crystal->hasSelectedAtoms, "Deselect All Atoms");
    setActionState("actionLoad_Background_Image", !openGLMode);
    setActionState("actionRemove_Background_Image", area && area->backgroundImage);
    if (QAction* scale = findAction("actionScale_Background_Image")) {
        // Scaling the picture to the model needs a calibrated image. setCheckable comes before
        // setChecked because only a checkable action can show a check.
        scale->setEnabled(area && area->backgroundImageCalibrated());
        scale->setCheckable(true);
        scale->setChecked(area && area->scaleImageToModel);
    }
}

void TCrystalWindow::on_actionViewMenuAboutToShow()
{
    TWindow::on_actionViewMenuAboutToShow();
    if (!crystal)
        return;
    // By the checks set below, 0 is the real lattice, 1 the reciprocal lattice and 2 both
    // together.
    const int mode = crystal->latticeView;
    // Each entry is checked against the same mode, so the three behave as a radio group without a
    // QActionGroup: mode 1 checks the reciprocal lattice and clears the other two. The reciprocal
    // views are disabled in OpenGL mode.
    auto set = [this](const char* name, bool enabled, bool checked) {
        if (QAction* action = findAction(name)) {
            action->setEnabled(enabled);
            action->setCheckable(true);
            action->setChecked(checked);
        }
    };
    set("actionReal_Lattice", true, mode == 0);
    set("actionReciprocal_Lattice", !openGLMode, mode == 1);
    set("actionReal_Reciprocal_Lattice", !openGLMode, mode == 2);
    // This only ever switches the options on; in mode 0 the entry stays as the base updater left
    // it.
    if (mode == 1 || mode == 2)
        setActionState("actionReciprocal_Lattice_Options", true);
    // Annotations are one reason among others to offer this command, so an entry the base updater
    // has already enabled is left alone and never switched off here.
    if (QAction* remove = findAction("actionRemove_Annotations"))
        if (!remove->isEnabled())
            remove->setEnabled(crystal->annotations && crystal->annotations->count > 0);
}

void TCrystalWindow::on_actionCommandsMenuAboutToShow()
{
    TWindow::on_actionCommandsMenuAboutToShow();
    // Only the submenu itself is enabled here. Its entries are set by
    // on_actionCreateDiffractionPatternMenuAboutToShow when it opens in turn.
    if (QMenu* patterns = findMenu("menuCreate_Diffraction_Pattern"))
        patterns->setEnabled(true);
    // These are enabled without looking at the crystal, so their handlers have to cope with a null
    // one, as doCommandCreateSurface and toggleShowCrystalSurface do by testing it first.
    for (const char* name : {"actionShow_Crystal_Data", "actionDraw_Crystal", "actionCreate_Precipitate",
                             "actionScale_Unit_Cell_Volume", "actionExtend_Crystal", "actionRandomize_Atoms",
                             "actionCreateMovie", "actionCreateSurface", "actionShowCrystalSurface",
                             "actionCreateBrillouinZone"})
        setActionState(name, true);
    setActionState("actionConvert_Symmetry_Operators", false);
    // A cubic space group, or a cell that is metrically cubic.
    bool cubic = false;
    // Space groups from 195 upwards are the cubic ones, so group 225 passes without a look at the
    // cell. A lower group passes only if the three edges are exactly equal and all three sines are
    // exactly 1: edges 4, 4, 4 with right angles pass in group 1, while 4, 4, 4.001 do not.
    // Without a crystal the entry is disabled.
    if (crystal)
        cubic = crystal->spaceGroupNumber >= 195
                || (crystal->a == crystal->b && crystal->b == crystal->c && crystal->sinAlpha == 1.0
                    && crystal->sinBeta == 1.0 && crystal->sinGamma == 1.0);
    setActionState("actionCreateOctahedralParticleFromCube", cubic);
}

void TCrystalWindow::on_actionCreateDiffractionPatternMenuAboutToShow()
{
    // Unlike the other updaters, this one calls no base version and tests nothing, so the three
    // patterns are offered each time the submenu opens.
    for (const char* name :
         {"actionKinematical_SAD_Pattern", "actionPowder_Diffraction_Pattern", "actionKinematical_CBED_Pattern"})
        setActionState(name, true);
}

void TCrystalWindow::on_actionDisplayOptionMenuAboutToShow()
{
    TWindow::on_actionDisplayOptionMenuAboutToShow();
    if (!crystal)
        return;
    // For plain on/off options that are available whatever the state of the crystal; an entry that
    // may be disabled has to be set apart from this helper, as actionUse_OpenGL is.
    auto check = [this](const char* name, bool checked) {
        if (QAction* action = findAction(name)) {
            action->setEnabled(true);
            action->setCheckable(true);
            action->setChecked(checked);
        }
    };
    if (QAction* openGL = findAction("actionUse_OpenGL")) {
        // OpenGL is offered only for the real lattice. This mirrors the View menu, which disables
        // the reciprocal views while OpenGL is on, so the menus do not let the two be combined;
        // change both rules together.
        openGL->setEnabled(crystal->latticeView == 0);
        openGL->setCheckable(true);
        openGL->setChecked(openGLMode == 1);
    }
    setActionState("actionDefine_Bonds", true);
    check("actionShow_Bonds", crystal->showBonds);
    // Editing needs at least one polyhedron style to work on, whereas the switch for showing
    // polyhedra stays available even when there is none.
    setActionState("actionEditPolyhedra", !crystal->polyhedronStyles.isEmpty());
    check("actionShowPolyhedra", crystal->showPolyhedra);
    setActionState("actionEditSiteProperties", true);
    check("actionDrawZoneAxis", crystal->drawZoneAxis);
    check("actionShade_Atoms", crystal->shadeAtoms);
    setActionState("actionPlaneControl", true);
    for (const char* name : {"actionDraw_Bonds_not_in_visible_Layer", "actionOutline_Atoms_not_in_Layer"})
        setActionState(name, false);
    setActionState("actionCrystalSurfaceDetermination", true);
    setActionState("actionDrawNumberOfUnitCells", true);
    check("actionDraw_Unit_Cell_Outline", crystal->drawUnitCellOutline);
    if (QAction* outline = findAction("actionDraw_Unit_Cell_Outline"))
        outline->setText(tr("Draw Unit Cell Outline"));
    check("actionDraw_Origin", crystal->drawOrigin);
    check("actionDraw_Labels", crystal->drawLabels);
    // These two submenus are only enabled here; their checks are set by the display style and
    // window colour updaters when each one opens.
    for (const char* name : {"menuDisplay_Style", "menuBackground_color"})
        if (QMenu* menu = findMenu(name))
            menu->setEnabled(true);
    // The text names what the next click will do, so a visible dock reads "Hide Sites". A window
    // without the dock shows "Show Sites", disabled.
    if (QAction* sites = findAction("actionToggleLeftDockVisibility")) {
        sites->setEnabled(leftDock != nullptr);
        sites->setText(leftDock && leftDock->isVisible() ? tr("Hide Sites") : tr("Show Sites"));
    }
    if (QAction* info = findAction("actionBottomDockVisibility")) {
        info->setEnabled(bottomDock != nullptr);
        info->setText(bottomDock && bottomDock->isVisible() ? tr("Hide Info Panel") : tr("Show Info Panel"));
    }
}

void TCrystalWindow::on_actionDisplayStyleMenuAboutToShow()
{
    TWindow::on_actionDisplayStyleMenuAboutToShow();
    // No index in the loop equals -1, so without a crystal all three styles are enabled but none
    // is checked.
    const int style = crystal ? crystal->displayStyle : -1;
    // The order must follow the values of displayStyle, as the position in this array is compared
    // with it: 0 is ball and stick, 1 wire frame and 2 space filling.
    const char* const names[] = {"actionBall_and_Stick", "actionWire_Frame", "actionSpace_Filling"};
    for (int i = 0; i < 3; ++i) {
        if (QAction* action = findAction(names[i])) {
            action->setEnabled(true);
            action->setCheckable(true);
            action->setChecked(style == i);
        }
    }
    if (QMenu* menu = findMenu("menuDisplay_Style"))
        menu->update();
}

void TCrystalWindow::on_actionWindowColorMenuAboutToShow()
{
    TWindow::on_actionWindowColorMenuAboutToShow();
    // The order must follow colorKind, which counts from 1 while the array counts from 0. A
    // colorKind of 4 matches i = 3 and checks actionGreen; 6 is the custom colour, and a value
    // outside 1 to 6 leaves all entries unchecked.
    const char* const names[] = {"actionBlack", "actionWhite", "actionRed", "actionGreen", "actionBlue",
                                 "actionChooseColor"};
    for (int i = 0; i < 6; ++i) {
        if (QAction* action = findAction(names[i])) {
            action->setEnabled(true);
            action->setCheckable(true);
            // colorKind belongs to the window and not to the crystal, so this updater needs no
            // test for a null crystal.
            action->setChecked(colorKind == i + 1);
        }
    }
    if (QMenu* menu = findMenu("menuBackground_color"))
        menu->update();
}

void TCrystalWindow::on_actionInterfaceOptionsMenuAboutToShow()
{
    TWindow::on_actionInterfaceOptionsMenuAboutToShow();
    // Both entries create something new and so do not depend on what this window holds.
    setActionState("actionNew_Cross_Section", true);
    setActionState("actionNew_Interface", true);
    // The rest of this menu belongs to cross-section and interface windows.
    for (const char* name : {"actionXSectionInterfaceEdit", "actionXSectionInterfaceOptions", "actionCreate_Crystal",
                             "actionShow_Defined_Unit_Cell", "actionSave_Unit_Cell",
                             "actionSlice_Unit_Cell_To_Files"})
        setActionState(name, false);
}

void TCrystalWindow::on_actionWindowsMenuAboutToShow()
{
    TWindow::on_actionWindowsMenuAboutToShow();
    if (QAction* sites = findAction("actionViewSiteProperties")) {
        sites->setEnabled(true);
        // A browser can exist while hidden, since the object keeps it for reuse, so the check mark
        // follows its visibility and not just the pointer.
        sites->setChecked(crystal && crystal->siteBrowser && crystal->siteBrowser->isVisible());
    }
    if (QAction* polyhedra = findAction("actionViewPolyhedraProperties")) {
        // As in the display options menu, polyhedra can be worked on only when the crystal has at
        // least one style; the check mark again follows the dialog's visibility.
        polyhedra->setEnabled(crystal && !crystal->polyhedronStyles.isEmpty());
        polyhedra->setChecked(polyhedraDialog && polyhedraDialog->isVisible());
    }
}
