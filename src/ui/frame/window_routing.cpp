// Command routing of TWindow: the connections of the menu bar and the menu
// updaters that put every entry into its neutral state.

#include "ui/frame/app_state.h"
#include "ui/frame/window_placement.h"
#include "ui/app/application_command_links.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/window.h"
#include "core/object.h"
#include "core/object_list.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/texteditor/code_editor.h"
#include "ui/texteditor/text_edit.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {

// Compile-time constants, so pasteText can use them as case labels against an object's typeTag().
constexpr ObjectKind kCrystalKind = fourCharCode("crys");
constexpr ObjectKind kDiffractionKind = fourCharCode("diff");
constexpr ObjectKind kImageKind = fourCharCode("imag");
constexpr ObjectKind kInterfaceKind = fourCharCode("infc");
constexpr ObjectKind kCrossSectionKind = fourCharCode("xsec");

// Looks the slot up at run time through the meta-object, base classes included, so this code needs
// no knowledge of the application's class. The signature must be in Qt's normalized form, without
// spaces or parameter names, or the lookup returns -1 and the slot counts as absent. Without an
// application object the answer is false.
bool applicationHasSlot(const char* signature)
{
    QObject* app = QCoreApplication::instance();
    return app && app->metaObject()->indexOfSlot(signature) >= 0;
}

// Connects the action to a slot of the application object named by its
// signature; nothing when the application object has no such slot.
void connectToApplication(QAction* action, const char* slotSignature)
{
    // The action may be null because findAction returns null for a name the menu bar lacks.
    // Testing for the slot first avoids the run-time warning Qt prints when a string-based connect
    // names an unknown slot.
    if (!action || !applicationHasSlot(slotSignature))
        return;
    // The leading 1 marks the string as a slot: "doCommandOpenImage()" becomes
    // "1doCommandOpenImage()". The array is a named local so that its characters stay alive until
    // connect has returned.
    const QByteArray slot = QByteArray("1") + slotSignature; // the form SLOT() makes
    QObject::connect(action, SIGNAL(triggered()), QCoreApplication::instance(), slot.constData());
}

// The editors are plain top-level windows of their own, not document windows.
void openTextEditor()
{
    // The editor has no parent, so it outlives the window whose menu opened it. Deletion on close
    // is what frees it; nobody else holds the pointer.
    auto* editor = new TextEdit;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The larger of the current size and the size hint is taken separately in each direction: 400
    // x 300 with a hint of 256 x 500 asks for 400 x 500. placeNewWindow also moves the shared
    // cascade on, so the next placed window does not open on this spot. This runs before show()
    // because applyPlacement positions a window that is not shown yet.
    applyPlacement(editor, placeNewWindow(editor, editor->size().expandedTo(editor->sizeHint())));
    editor->show();
}

// Ownership is as in openTextEditor, but no placement is requested here, so opening a code editor
// leaves the cascade point where it was.
void openCodeEditor()
{
    auto* editor = new CodeEditor;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
}

// The Paste text for the first object on the clipboard; null keeps the text.
const char* pasteText(TObject* object)
{
    // The object must not be null; the Edit menu updater asks only when the clipboard has a first
    // object.
    switch (object->typeTag()) {
    case kCrystalKind: return "Paste Crystal as New";
    case kImageKind: return "Paste Image as New";
    case kInterfaceKind: return "Paste Interface as New";
    case kCrossSectionKind: return "Paste Cross Section as New";
    case kDiffractionKind: {
        auto* pattern = dynamic_cast<TRecipLattice*>(object);
        // The tag alone does not prove the class, so the cast is checked. An object tagged as
        // diffraction that is no TRecipLattice yields -1, which matches no case and ends in the
        // default, as does a pattern kind other than 0, 1 or 2.
        switch (pattern ? static_cast<int>(pattern->kind) : -1) {
        case 0: return "Paste SAD Pattern as New";
        case 1: return "Paste Ring Pattern as New";
        case 2: return "Paste Kinematical CBED Pattern as New";
        default: return nullptr;
        }
    }
    default: return nullptr;
    }
}

} // namespace

// Pairs the object name of a menu action with the signature of the application slot it triggers.
// connectActions walks the table for each window and silently skips a row whose action or slot
// does not exist, so a misspelled name shows up only as a menu entry that does nothing.
const std::vector<ApplicationCommandLink>& applicationCommandLinks()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<ApplicationCommandLink> links = {
        {"action_New", "doCommandNewDocument()"},
        {"actionOpen", "doCommandOpenDocument()"},
        {"actionOpen_Image", "doCommandOpenImage()"},
        {"actionPlayMovie", "doCommandPlayMovie()"},
        {"actionCreateNanotube", "doCommandCreateNanotube()"},
        {"actionCreateCubeOctahedralParticle", "doCommandCreateCubeOctahedralParticle()"},
        {"actionCreateIcosahedralParticle", "doCommandCreateIcosahedralParticle()"},
        {"actionNew_Image", "doCommandNewImage()"},
        {"actionDump_CIF_File", "doCommandDumpCIFFile()"},
        {"actionOpen_Log_Window", "doCommandOpenLogWindow()"},
        {"actionShow_All_Windows", "showAllVisibleTopLevelWidgets()"},
        {"actionHide_All_Windows", "hideAllVisibleTopLevelWidgets()"},
        {"actionCreateIcosiDodecahedralParticle", "doCommandCreateIcosiDodecahedralParticle()"},
        {"actionCreateSymmetryShapes", "doCommandCreateSymmetryShapes()"},
        {"actionDisplay3DShapes", "doCommandDisplay3DShapes()"},
        {"actionSurface_Plot", "doCommandSurfacePlot()"},
        {"actionNew_Interface", "doCommandNewInterface()"},
    };
    return links;
}

// Searches all descendants of the window, not just direct children, and returns null when none has
// the name. The window entries of the Windows menu belong to the application object and are
// therefore not found here.
QAction* TWindow::findAction(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name));
}

// The search is recursive, so submenus are found by name just like the menus of the menu bar; null
// when there is none.
QMenu* TWindow::findMenu(const char* name) const
{
    return findChild<QMenu*>(QString::fromLatin1(name));
}

// A name this window's menu bar lacks is ignored, which lets the updaters below list entries
// without checking for each one.
void TWindow::setActionState(const char* name, bool enabled, const char* text) const
{
    QAction* action = findAction(name);
    if (!action)
        return;
    action->setEnabled(enabled);
    // A null text leaves the current wording alone. Updaters pass a text where the entry must get
    // its neutral wording back after an earlier opening changed it.
    if (text)
        action->setText(tr(text));
}

// setChecked may emit toggled but not triggered, so clearing the mark does not run the command
// connected to the action.
void TWindow::disableAndUncheck(const char* name) const
{
    if (QAction* action = findAction(name)) {
        action->setEnabled(false);
        action->setChecked(false);
    }
}

// Call this once per window, after its named menus and actions exist. Names are resolved here and
// not looked up again for the connections, and a second call would connect the handlers twice and
// add another set of recent file entries.
void TWindow::connectActions()
{
    struct MenuLink {
        const char* menu;
        void (TWindow::*updater)();
    };
    // Qt emits aboutToShow before the menu appears, so an updater's changes are already visible
    // when it opens. Since only the most derived handler is called, an override must call the
    // TWindow version itself if it wants the neutral state first.
    static const MenuLink menuLinks[] = {
        {"menuFILE", &TWindow::on_actionFileMenuAboutToShow},
        {"menuEdit", &TWindow::on_actionEditMenuAboutToShow},
        {"menuView", &TWindow::on_actionViewMenuAboutToShow},
        {"menuCommands", &TWindow::on_actionCommandsMenuAboutToShow},
        {"menuDisplay_Option", &TWindow::on_actionDisplayOptionMenuAboutToShow},
        {"menuDisplay_Style", &TWindow::on_actionDisplayStyleMenuAboutToShow},
        {"menuBackground_color", &TWindow::on_actionWindowColorMenuAboutToShow},
        {"menuInterface_Options", &TWindow::on_actionInterfaceOptionsMenuAboutToShow},
        {"menuWindows", &TWindow::on_actionWindowsMenuAboutToShow},
        {"menuCreate_Diffraction_Pattern", &TWindow::on_actionCreateDiffractionPatternMenuAboutToShow},
    };
    // The slots are virtual, so each connection reaches the most derived handler.
    for (const MenuLink& link : menuLinks)
        if (QMenu* menu = findMenu(link.menu))
            connect(menu, &QMenu::aboutToShow, this, link.updater);

    // The slots take no parameters, so the checked flag that triggered carries is dropped.
    struct ActionLink {
        const char* action;
        void (TWindow::*slot)();
    };
    static const ActionLink actionLinks[] = {
        {"actionClose", &TWindow::doCommandClose},
        {"actionCut", &TWindow::doCommandCut},
        {"actionSelect_All", &TWindow::doCommandSelectAll},
        {"actionPrint", &TWindow::doCommandPrint},
        {"actionCopy", &TWindow::doCommandCopy},
        {"actionPaste", &TWindow::doCommandPaste},
        {"actionDuplicate", &TWindow::doCommandDuplicate},
        {"actionSave", &TWindow::doCommandSave},
        {"actionSave_As", &TWindow::doCommandSaveAs},
        {"actionSaveScreen", &TWindow::doCommandSaveScreen},
        {"actionExit", &TWindow::exit},
        // Delete removes what is selected without touching the clipboard.
        {"actionDelete", &TWindow::doCommandClear},
        {"actionToggleLeftDockVisibility", &TWindow::toggleLeftDockVisibillity},
        {"actionBottomDockVisibility", &TWindow::toggleBottomDockVisibillity},
        {"actionTopDockVisibility", &TWindow::toggleTopDockVisibillity},
        {"actionRightDockVisibility", &TWindow::toggleRightDockVisibillity},
    };
    for (const ActionLink& link : actionLinks)
        if (QAction* action = findAction(link.action))
            connect(action, &QAction::triggered, this, link.slot);

    // Application commands go to the application object.
    for (const ApplicationCommandLink& link : applicationCommandLinks())
        connectToApplication(findAction(link.action), link.slot);
    // The window is the context object, so the connection ends with the window, while an editor
    // already opened stays.
    if (QAction* text = findAction("actionText_Editor"))
        connect(text, &QAction::triggered, this, [] { openTextEditor(); });
    if (QAction* code = findAction("actionCode_Editor"))
        connect(code, &QAction::triggered, this, [] { openCodeEditor(); });
    // The image commands are the image and graph windows' own; elsewhere the
    // menu shows them disabled.
    if (QMenu* image = findMenu("menuImage"))
        connect(image, &QMenu::aboutToShow, this, [image] {
            // Slots run in the order they were connected. A window that enables image entries of
            // its own on aboutToShow must therefore connect its handler after this one, or this
            // reset undoes its work.
            for (QAction* action : image->actions()) {
                action->setEnabled(false);
                action->setChecked(false);
            }
        });
    // The Commands menu updater enables these again at each opening; doing it here too gives them
    // that state before the menu is first opened.
    setActionState("actionCreateCubeOctahedralParticle", true);
    setActionState("actionCreateIcosahedralParticle", true);

    // The loop variable is a reference to the pointer, so the new actions are stored in the
    // window's own array. They are children of the window and start hidden, and they exist even
    // when the window has no Open Recent menu.
    for (QAction*& action : recentFileActions) {
        action = new QAction(this);
        action->setVisible(false);
        connectToApplication(action, "openRecentFile()");
    }
    updateRecentFileActions();
    if (QMenu* recent = findMenu("menuOpen_Recent"))
        for (QAction* action : recentFileActions)
            recent->addAction(action);
}

// --- menu updaters ----------------------------------------------------------------------

void TWindow::on_actionFileMenuAboutToShow()
{
    // Close, New, Print and the entries in the loop at the end are enabled for any window; the
    // saving, slicing and reverting entries start disabled until a window's own handler enables
    // them.
    setActionState("actionClose", true);
    setActionState("actionSave", false, "Save...");
    setActionState("actionSave_As", false, "Save As...");
    setActionState("actionSave_As_CIF_File", false, "Save As CIF File...");
    setActionState("actionSave_As_XYZ_File", false, "Save As XYZ File...");
    setActionState("actionSave_View_As_XYZ_File", false);
    setActionState("actionSlice_Unit_Cell_to_File", false, "Slice Unit Cell To Files...");
    setActionState("actionRevert_to_Saved", false, "Revert To Saved");
    setActionState("action_New", true);
    setActionState("actionPrint", true);
    for (const char* name : {"actionNew_Image", "actionDump_CIF_File", "actionText_Editor", "actionCode_Editor"})
        setActionState(name, true);
}

void TWindow::on_actionEditMenuAboutToShow()
{
    setActionState("actionUndo", false, "Undo");
    setActionState("actionRedo", false);
    setActionState("actionCut", false);
    // Every window that saves a picture copies it; windows that copy their
    // document set their own entry after this.
    const QAction* savesPicture = findAction("actionSaveScreen");
    // Copy follows the state Save Screen has at this moment. When that action is missing, the
    // pointer is null and Copy is disabled.
    setActionState("actionCopy", savesPicture && savesPicture->isEnabled(), "Copy");

    if (QAction* paste = findAction("actionPaste")) {
        // No clipboard, a clipboard without a list and an empty list all lead to a null first
        // object, and so to a disabled entry reading plain Paste. With several objects only the
        // one at index 0 decides the wording.
        TObjectList* clip = gObjectClipboard ? gObjectClipboard->objects : nullptr;
        TObject* first = clip && clip->count > 0 ? clip->objectAtIndex(0) : nullptr;
        if (!first) {
            paste->setEnabled(false);
            paste->setText(tr("Paste"));
        } else {
            paste->setEnabled(true);
            if (const char* text = pasteText(first))
                paste->setText(tr(text));
        }
    }

    setActionState("actionDelete", false);
    setActionState("actionDuplicate", false, "Duplicate");
    setActionState("actionCut_Atoms", false, "Cut Atoms");
    setActionState("actionCopy_Atoms", false, "Copy Atoms");
    setActionState("actionPaste_Atoms", false, "Paste Atoms");
    setActionState("actionDeselectAllAtoms", false, "Deselect All Atoms");
    setActionState("actionCreate_A_Precipitate", false);
    setActionState("actionCreate_B_Precipitate", false);
    setActionState("actionSelect_All", false, "Select All");
    setActionState("actionLoad_Background_Image", false);
    disableAndUncheck("actionScale_Background_Image");
    setActionState("actionRemove_Background_Image", false);
}

void TWindow::on_actionViewMenuAboutToShow()
{
    for (const char* name : {"actionShow_Grid", "actionEdit_Grid", "actionShow_Guides", "actionReal_Lattice",
                             "actionReciprocal_Lattice", "actionReal_Reciprocal_Lattice",
                             "actionReciprocal_Lattice_Options", "actionRemove_Annotations"})
        setActionState(name, false);
    // These three are application commands from applicationCommandLinks and do not depend on what
    // this window shows.
    for (const char* name : {"actionOpen_Log_Window", "actionShow_All_Windows", "actionHide_All_Windows"})
        setActionState(name, true);
}

void TWindow::on_actionCommandsMenuAboutToShow()
{
    // Disabling a QMenu greys its entry in the parent menu, so the submenu cannot be opened and
    // its own updater does not run until a window enables it again.
    if (QMenu* commands = findMenu("menuCommands"))
        if (auto* patterns = commands->findChild<QMenu*>("menuCreate_Diffraction_Pattern"))
            patterns->setEnabled(false);
    for (const char* name : {"actionShow_Crystal_Data", "actionDraw_Crystal", "actionCreate_Precipitate",
                             "actionScale_Unit_Cell_Volume", "actionDraw_Labels", "actionExtend_Crystal",
                             "actionRandomize_Atoms", "actionCreateOctahedralParticleFromCube",
                             "actionCreateMovie", "actionCreateSurface", "actionShowCrystalSurface",
                             "actionCreateBrillouinZone"})
        setActionState(name, false);
    // Loop belongs to movie windows: reset here too, where it is seen, not
    // only when the Display Options menu happens to be opened first.
    disableAndUncheck("actionLoopMovie");
    // All six go to the application object through applicationCommandLinks and create something
    // without needing this window's document, so they stay available here.
    for (const char* name :
         {"actionCreateNanotube", "actionCreateCubeOctahedralParticle", "actionCreateIcosahedralParticle",
          "actionCreateIcosiDodecahedralParticle", "actionCreateSymmetryShapes", "actionDisplay3DShapes"})
        setActionState(name, true);
}

void TWindow::on_actionDisplayOptionMenuAboutToShow()
{
    for (const char* name : {"menuDisplay_Style", "menuBackground_color"})
        if (QMenu* menu = findMenu(name))
            menu->setEnabled(false);
    // These entries carry a check mark, so the mark is cleared along with the enabled state; the
    // group after them is only disabled.
    for (const char* name : {"actionUse_OpenGL", "actionShow_Bonds", "actionLoopMovie", "actionShowPolyhedra",
                             "actionShade_Atoms", "actionDrawZoneAxis", "actionDraw_Bonds_not_in_visible_Layer",
                             "actionOutline_Atoms_not_in_Layer", "actionDraw_Unit_Cell_Outline",
                             "actionDraw_Origin"})
        disableAndUncheck(name);
    for (const char* name : {"actionDefine_Bonds", "actionEditSiteProperties", "actionEditPolyhedra",
                             "actionPlaneControl", "actionDrawNumberOfUnitCells",
                             "actionCrystalSurfaceDetermination"})
        setActionState(name, false);
    // A pane the window has can be shown and hidden; windows that name their
    // panes set their own texts after this.
    const struct {
        // Unlike the tables in connectActions this one is not static: it reads this window's own
        // pane pointers, which must be fetched anew at each opening. A null pane means the window
        // has none.
        const char* action;
        QWidget* dock;
        const char* show;
        const char* hide;
    } docks[] = {{"actionToggleLeftDockVisibility", leftDock, "Show Left Panel", "Hide Left Panel"},
                 {"actionBottomDockVisibility", bottomDock, "Show Bottom Panel", "Hide Bottom Panel"},
                 {"actionTopDockVisibility", topDock, "Show Top Panel", "Hide Top Panel"},
                 {"actionRightDockVisibility", rightDock, "Show Right Panel", "Hide Right Panel"}};
    // The condition groups as (pane exists and is visible) ? hide : show. A visible left pane
    // gives an enabled "Hide Left Panel", a hidden one an enabled "Show Left Panel", and a missing
    // one a disabled "Show Left Panel".
    for (const auto& d : docks)
        setActionState(d.action, d.dock != nullptr, d.dock && d.dock->isVisible() ? d.hide : d.show);
}

void TWindow::on_actionDisplayStyleMenuAboutToShow()
{
    if (QMenu* menu = findMenu("menuDisplay_Style"))
        menu->update();
}

void TWindow::on_actionWindowColorMenuAboutToShow()
{
    // All colours are cleared first, so a window that then marks its current colour does not leave
    // an earlier mark standing beside it.
    for (const char* name : {"actionBlack", "actionWhite", "actionRed", "actionGreen", "actionBlue"})
        disableAndUncheck(name);
    if (QMenu* menu = findMenu("menuBackground_color"))
        menu->update();
}

void TWindow::on_actionInterfaceOptionsMenuAboutToShow()
{
    setActionState("actionNew_Cross_Section", false);
    setActionState("actionXSectionInterfaceEdit", false);
    setActionState("actionXSectionInterfaceOptions", false);
    // The only entry of this menu whose wording is reset as well; the others keep the text they
    // have.
    setActionState("actionCreate_Crystal", false, "Create Crystal From...");
    setActionState("actionShow_Defined_Unit_Cell", false);
    setActionState("actionSave_Unit_Cell", false);
    setActionState("actionSlice_Unit_Cell_To_Files", false);
    setActionState("actionConstrain_Clicks_To_Atoms", false);
}

void TWindow::on_actionWindowsMenuAboutToShow()
{
    // Only these two entries are reset. The window entries further down get their marks from
    // checkInWindowsMenus, so this updater leaves them alone.
    for (const char* name : {"actionViewSiteProperties", "actionViewPolyhedraProperties"}) {
        if (QAction* action = findAction(name)) {
            action->setEnabled(false);
            // An action shows a check mark only when it is checkable, so this prepares the entry
            // for a window that marks it later. The present checked state is not changed.
            action->setCheckable(true);
        }
    }
}

void TWindow::on_actionCreateDiffractionPatternMenuAboutToShow()
{
    // Reached only when the submenu can open, which the Commands menu updater prevents by default.
    // A window offering patterns has to enable both the submenu and the entries it supports.
    for (const char* name :
         {"actionKinematical_SAD_Pattern", "actionPowder_Diffraction_Pattern", "actionKinematical_CBED_Pattern"})
        setActionState(name, false);
}
