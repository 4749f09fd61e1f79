/*
 * Builds the menu bar that a document window carries: its actions, its menus and submenus, and the
 * texts and shortcuts on them. setupUi first creates the actions as children of the window, then
 * an empty central widget and the menus, then places the actions in the menus, and ends by calling
 * retranslateUi for the wording. Older actions are kept in members of the form, while those listed
 * in kLaterActions have no member and are reached only through their object name. That name is
 * therefore shared between the table, the menu filling and the text pass, and has to be spelled
 * the same in each.
 */
#include "ui/frame/window_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRect>
#include <QWidget>

namespace {

// Texts are translated in the context of the window class that shows them.
QString tr(const char* text)
{
    // The context is given as the literal "TWindow", so catalogue entries must be filed under that
    // name, whatever subclass the window really is. When no translation is installed or none
    // matches, Qt returns the source text, so the English wording shows.
    return QCoreApplication::translate("TWindow", text);
}

// The window becomes the parent, so it deletes the action and callers must not. The object name is
// what findChild, and TWindow's lookups by name, search for. Being a child does not place the
// action in a menu: it shows up, and its shortcut works, only after it has been added to a menu or
// another widget.
QAction* newAction(QMainWindow* window, const char* name)
{
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Actions that came after the stored form: created after it, so the order
// of the older ones stays. Each is found again by its object name.
struct LaterAction {
    // Serves as the key: setupUi gives it to the action as object name, and both setupUi and
    // retranslateUi search for it. It must be unique among the window's actions, because findChild
    // returns a single match and a second action of the same name could stay without text.
    const char* name;
    // Holds the untranslated English text. It goes through tr each time retranslateUi runs, so the
    // table itself never depends on the language.
    const char* text;
    // Makes the action carry a tick mark. No row can ask for an action that starts ticked; that
    // would need a setChecked call after creation.
    bool checkable;
};

// Adding a command here creates it and gives it its text, but does not show it: setupUi must also
// add it to a menu by the same name. The order of rows sets only the order of creation, while the
// place in a menu comes from the addAction calls. For example, the row "actionFFT" becomes an
// unticked action reading "FFT", which the Image menu then picks up by that name.
const LaterAction kLaterActions[] = {
    {"actionNew_Image", "New Image...", false},
    {"actionDump_CIF_File", "Dump CIF File...", false},
    {"actionText_Editor", "Text Editor", false},
    {"actionCode_Editor", "Code Editor", false},
    {"actionOpen_Log_Window", "Log Window", false},
    {"actionShow_All_Windows", "Show All Windows", false},
    {"actionHide_All_Windows", "Hide All Windows", false},
    {"actionCreateIcosiDodecahedralParticle", "Create Icosidodecahedral Particle...", false},
    {"actionCreateSymmetryShapes", "Symmetry Shapes...", false},
    {"actionDisplay3DShapes", "Display 3-D Shapes...", false},
    {"actionCreateSurface", "Create Surface", false},
    {"actionShowCrystalSurface", "Show Crystal Surface", false},
    {"actionCreateBrillouinZone", "Brillouin Zone", false},
    {"actionToggleLeftDockVisibility", "Show Left Panel", false},
    {"actionBottomDockVisibility", "Show Bottom Panel", false},
    {"actionTopDockVisibility", "Show Top Panel", false},
    {"actionRightDockVisibility", "Show Right Panel", false},
    {"actionEdit_Image", "Image Information...", false},
    {"actionFFT", "FFT", false},
    {"actionIFFT", "Inverse FFT", false},
    {"actionInvert", "Invert", false},
    {"actionPower_Spectrum", "Power Spectrum", false},
    {"actionGray_Scale_Palette", "Gray Scale Palette", true},
    {"actionBlack_Body_Palette", "Black Body Palette", true},
    {"actionRainbow_Palette", "Rainbow Palette", true},
    {"actionIndexed_Palette", "Indexed Palette", true},
    {"actionRectangle_Selection", "Rectangle Selection", true},
    {"actionOval_Selection", "Oval Selection", true},
    {"actionPolygon_Selection", "Polygon Selection", true},
    {"actionLine_Trace", "Line Trace", true},
    {"actionSurface_Plot", "Surface Plot", false},
};

} // namespace

// Meant to run once for a window: it creates everything anew without looking for earlier actions
// or menus, so a second call would double them. The order matters, since actions must exist before
// the menus take them, and both must exist before retranslateUi writes to them. Connecting the
// actions to slots is not done here.
void TWindowForm::setupUi(QMainWindow* window)
{
    // A name given before this call is kept, so a window class can choose its own; only an unnamed
    // window gets the default.
    if (window->objectName().isEmpty())
        window->setObjectName("TWindow");
    // Only a starting size; code that runs after setupUi can still change it.
    window->resize(750, 620);
    // A click on the window itself gives it the keyboard focus, so key events can reach its
    // handlers. With this policy the Tab key does not stop at it.
    window->setFocusPolicy(Qt::ClickFocus);

    // In this run of calls each string repeats the name of its member. Code that goes by name,
    // such as TWindow::findAction, depends on that match, so renaming a member means changing its
    // string and the callers that search for it. Texts are still empty at this point.
    action_New = newAction(window, "action_New");
    actionOpen = newAction(window, "actionOpen");
    actionClose = newAction(window, "actionClose");
    actionSave = newAction(window, "actionSave");
    actionSave_As = newAction(window, "actionSave_As");
    actionSave_As_CIF_File = newAction(window, "actionSave_As_CIF_File");
    actionSave_As_XYZ_File = newAction(window, "actionSave_As_XYZ_File");
    actionSaveScreen = newAction(window, "actionSaveScreen");
    actionRevert_to_Saved = newAction(window, "actionRevert_to_Saved");
    actionPrint = newAction(window, "actionPrint");
    actionUndo = newAction(window, "actionUndo");
    actionRedo = newAction(window, "actionRedo");
    actionCut = newAction(window, "actionCut");
    actionCopy = newAction(window, "actionCopy");
    actionPaste = newAction(window, "actionPaste");
    actionDelete = newAction(window, "actionDelete");
    actionDuplicate = newAction(window, "actionDuplicate");
    actionCut_Atoms = newAction(window, "actionCut_Atoms");
    actionCopy_Atoms = newAction(window, "actionCopy_Atoms");
    actionPaste_Atoms = newAction(window, "actionPaste_Atoms");
    actionCreate_A_Precipitate = newAction(window, "actionCreate_A_Precipitate");
    actionCreate_B_Precipitate = newAction(window, "actionCreate_B_Precipitate");
    actionLoad_Background_Image = newAction(window, "actionLoad_Background_Image");
    actionRemove_Background_Image = newAction(window, "actionRemove_Background_Image");
    actionScale_Background_Image = newAction(window, "actionScale_Background_Image");
    actionCrystal_Data = newAction(window, "actionCrystal_Data");
    actionReal_Lattice = newAction(window, "actionReal_Lattice");
    // A checkable action flips its own tick when the user triggers it. The three lattice views are
    // not put in an action group here, so ticking one leaves the other two as they were; code that
    // wants just one ticked has to set all three.
    actionReal_Lattice->setCheckable(true);
    actionReciprocal_Lattice = newAction(window, "actionReciprocal_Lattice");
    actionReciprocal_Lattice->setCheckable(true);
    actionReal_Reciprocal_Lattice = newAction(window, "actionReal_Reciprocal_Lattice");
    actionReal_Reciprocal_Lattice->setCheckable(true);
    actionShow_Grid = newAction(window, "actionShow_Grid");
    actionShow_Grid->setCheckable(true);
    actionShow_Guides = newAction(window, "actionShow_Guides");
    actionShow_Guides->setCheckable(true);
    actionShow_Toolbar = newAction(window, "actionShow_Toolbar");
    actionShow_Toolbar->setCheckable(true);
    actionCustomize_Toolbar = newAction(window, "actionCustomize_Toolbar");
    actionShow_Crystal_Data = newAction(window, "actionShow_Crystal_Data");
    actionDraw_Crystal = newAction(window, "actionDraw_Crystal");
    actionRandomize_Atoms = newAction(window, "actionRandomize_Atoms");
    actionScale_Unit_Cell_Volume = newAction(window, "actionScale_Unit_Cell_Volume");
    actionExtend_Crystal = newAction(window, "actionExtend_Crystal");
    actionCreateMovie = newAction(window, "actionCreateMovie");
    actionPlayMovie = newAction(window, "actionPlayMovie");
    actionDefine_Bonds = newAction(window, "actionDefine_Bonds");
    actionShow_Bonds = newAction(window, "actionShow_Bonds");
    actionShow_Bonds->setCheckable(true);
    actionShade_Atoms = newAction(window, "actionShade_Atoms");
    actionShade_Atoms->setCheckable(true);
    // Starts ticked. The action must be made checkable first, as only a checkable action can show
    // a checked state. Nothing is connected to the new action yet, so setting the tick here runs
    // no command; it only fixes the first look of the menu entry and must agree with the state the
    // window draws with.
    actionShade_Atoms->setChecked(true);
    actionDraw_Bonds_not_in_visible_Layer = newAction(window, "actionDraw_Bonds_not_in_visible_Layer");
    actionDraw_Bonds_not_in_visible_Layer->setCheckable(true);
    actionOutline_Atoms_not_in_Layer = newAction(window, "actionOutline_Atoms_not_in_Layer");
    actionOutline_Atoms_not_in_Layer->setCheckable(true);
    actionDraw_Unit_Cell_Outline = newAction(window, "actionDraw_Unit_Cell_Outline");
    actionDraw_Unit_Cell_Outline->setCheckable(true);
    actionDraw_Unit_Cell_Outline->setChecked(true);
    actionPerspective = newAction(window, "actionPerspective");
    actionPerspective->setCheckable(true);
    actionBall_and_Stick = newAction(window, "actionBall_and_Stick");
    actionBall_and_Stick->setCheckable(true);
    actionSpace_Filling = newAction(window, "actionSpace_Filling");
    actionSpace_Filling->setCheckable(true);
    actionXSectionInterfaceEdit = newAction(window, "actionXSectionInterfaceEdit");
    actionDraw_AntiAliased = newAction(window, "actionDraw_AntiAliased");
    actionDraw_AntiAliased->setCheckable(true);
    actionDraw_AntiAliased->setChecked(true);
    actionUse_OpenGL = newAction(window, "actionUse_OpenGL");
    actionUse_OpenGL->setCheckable(true);
    actionDraw_Origin = newAction(window, "actionDraw_Origin");
    actionDraw_Origin->setCheckable(true);
    actionXSectionInterfaceOptions = newAction(window, "actionXSectionInterfaceOptions");
    actionCreate_Crystal = newAction(window, "actionCreate_Crystal");
    actionShow_Defined_Unit_Cell = newAction(window, "actionShow_Defined_Unit_Cell");
    actionSave_Unit_Cell = newAction(window, "actionSave_Unit_Cell");
    actionSlice_Unit_Cell_To_Files = newAction(window, "actionSlice_Unit_Cell_To_Files");
    actionKinematical_SAD_Pattern = newAction(window, "actionKinematical_SAD_Pattern");
    actionPowder_Diffraction_Pattern = newAction(window, "actionPowder_Diffraction_Pattern");
    actionKinematical_CBED_Pattern = newAction(window, "actionKinematical_CBED_Pattern");
    actionEdit_Grid = newAction(window, "actionEdit_Grid");
    actionBlack = newAction(window, "actionBlack");
    // The colour entries from here to actionBlue, and actionChooseColor further down, are each
    // checkable on their own and share no action group here. Choosing one therefore does not clear
    // the tick on the one chosen before.
    actionBlack->setCheckable(true);
    actionWhite = newAction(window, "actionWhite");
    actionWhite->setCheckable(true);
    actionRed = newAction(window, "actionRed");
    actionRed->setCheckable(true);
    actionGreen = newAction(window, "actionGreen");
    actionGreen->setCheckable(true);
    actionBlue = newAction(window, "actionBlue");
    actionBlue->setCheckable(true);
    actionRemove_Annotations = newAction(window, "actionRemove_Annotations");
    actionDeselectAllAtoms = newAction(window, "actionDeselectAllAtoms");
    actionSelect_All = newAction(window, "actionSelect_All");
    actionReciprocal_Lattice_Options = newAction(window, "actionReciprocal_Lattice_Options");
    actionLoopMovie = newAction(window, "actionLoopMovie");
    actionLoopMovie->setCheckable(true);
    actionCreateNanotube = newAction(window, "actionCreateNanotube");
    actionCreateCubeOctahedralParticle = newAction(window, "actionCreateCubeOctahedralParticle");
    actionCreateIcosahedralParticle = newAction(window, "actionCreateIcosahedralParticle");
    actionCreate_Precipitate = newAction(window, "actionCreate_Precipitate");
    actionShowPolyhedra = newAction(window, "actionShowPolyhedra");
    actionShowPolyhedra->setCheckable(true);
    actionEditPolyhedra = newAction(window, "actionEditPolyhedra");
    actionEditSiteProperties = newAction(window, "actionEditSiteProperties");
    actionDrawNumberOfUnitCells = newAction(window, "actionDrawNumberOfUnitCells");
    actionDraw_Labels = newAction(window, "actionDraw_Labels");
    actionDraw_Labels->setCheckable(true);
    actionDrawZoneAxis = newAction(window, "actionDrawZoneAxis");
    actionDrawZoneAxis->setCheckable(true);
    actionDrawZoneAxis->setChecked(true);
    actionPlaneControl = newAction(window, "actionPlaneControl");
    actionNew_Cross_Section = newAction(window, "actionNew_Cross_Section");
    actionNew_Interface = newAction(window, "actionNew_Interface");
    // "actionNew_Interface" must work from every window. Each window owns its
    // own copy of the action, so the shortcut stays window-wide: an
    // application-wide context on every copy would make Ctrl+Shift+N
    // ambiguous as soon as two windows exist, and Qt would trigger none.
    actionNew_Interface->setShortcutContext(Qt::WindowShortcut);
    actionConstrain_Clicks_To_Atoms = newAction(window, "actionConstrain_Clicks_To_Atoms");
    actionConstrain_Clicks_To_Atoms->setCheckable(true);
    actionViewSiteProperties = newAction(window, "actionViewSiteProperties");
    actionViewPolyhedraProperties = newAction(window, "actionViewPolyhedraProperties");
    actionExit = newAction(window, "actionExit");
    // Each window has its own copy of this action too, so the shortcut is kept to the active
    // window for the same reason as actionNew_Interface: with a wider context, two open windows
    // would both claim the key. The key itself is set in retranslateUi.
    actionExit->setShortcutContext(Qt::WindowShortcut);
    actionChooseColor = newAction(window, "actionChooseColor");
    actionChooseColor->setCheckable(true);
    actionAbout_Quarvex = newAction(window, "actionAbout_Quarvex");
    actionSave_View_As_XYZ_File = newAction(window, "actionSave_View_As_XYZ_File");
    actionSlice_Unit_Cell_to_File = newAction(window, "actionSlice_Unit_Cell_to_File");
    actionCreateOctahedralParticleFromCube = newAction(window, "actionCreateOctahedralParticleFromCube");
    actionCrystalSurfaceDetermination = newAction(window, "actionCrystalSurfaceDetermination");
    actionWire_Frame = newAction(window, "actionWire_Frame");
    // Images have no other way in from the menus: the application's Open Image command
    // is reached through this entry of the File menu. Created last so the order of the
    // others stays as stored forms and tests expect.
    actionOpen_Image = newAction(window, "actionOpen_Image");
    // The returned pointers are dropped on purpose of the table design: the window owns the
    // actions, and the object name is the only way back to them. This loop has to run before the
    // first use of the lookup below.
    for (const LaterAction& later : kLaterActions)
        newAction(window, later.name)->setCheckable(later.checkable);
    // Searches the window's children, at any depth, for an action from the table. A name that was
    // never created gives a null pointer, and the menu would then lack that entry, so names used
    // below must match a table row letter for letter, including upper and lower case.
    auto later = [window](const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); };

    // An empty placeholder for the document area. The main window takes ownership in
    // setCentralWidget, and setting another central widget later makes Qt delete this one, after
    // which the member must no longer be used.
    centralWidget = new QWidget(window);
    centralWidget->setObjectName("centralWidget");
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName("menuBar");
    // The width repeats the 750 of the window's starting size. Once the bar is installed, the main
    // window's layout stretches it to the real width and gives it the height it needs, so these
    // numbers do not limit it.
    menuBar->setGeometry(QRect(0, 0, 750, 21));
    window->setMenuBar(menuBar);

    // The parent given to a menu settles who deletes it, not where it appears. A menu becomes
    // visible only when its menuAction is added to the bar or to another menu, which is done
    // further down. Titles stay empty until retranslateUi.
    menuFILE = new QMenu(menuBar);
    menuFILE->setObjectName("menuFILE");
    menuOpen_Recent = new QMenu(menuFILE);
    menuOpen_Recent->setObjectName("menuOpen_Recent");
    menuEdit = new QMenu(menuBar);
    menuEdit->setObjectName("menuEdit");
    menuView = new QMenu(menuBar);
    menuView->setObjectName("menuView");
    menuCommands = new QMenu(menuBar);
    menuCommands->setObjectName("menuCommands");
    // A submenu is owned by the menu it opens from, so it goes away together with menuCommands.
    // The same pattern is used for the recent files, the display style and the background colour.
    menuCreate_Diffraction_Pattern = new QMenu(menuCommands);
    menuCreate_Diffraction_Pattern->setObjectName("menuCreate_Diffraction_Pattern");
    // The image commands have a menu of their own; other windows show it disabled.
    auto* menuImage = new QMenu(menuBar);
    // This menu is held only in a local variable, so its name is the one link to it after setupUi
    // returns. retranslateUi finds it by this exact string to set the title.
    menuImage->setObjectName("menuImage");
    menuDisplay_Option = new QMenu(menuBar);
    menuDisplay_Option->setObjectName("menuDisplay_Option");
    menuDisplay_Style = new QMenu(menuDisplay_Option);
    menuDisplay_Style->setObjectName("menuDisplay_Style");
    menuBackground_color = new QMenu(menuDisplay_Option);
    menuBackground_color->setObjectName("menuBackground_color");
    menuInterface_Options = new QMenu(menuBar);
    menuInterface_Options->setObjectName("menuInterface_Options");
    menuWindows = new QMenu(menuBar);
    menuWindows->setObjectName("menuWindows");

    // The order of these calls is the order of the titles from left to right. Each menu is
    // attached through its menuAction, so it can be placed while still empty and filled
    // afterwards.
    menuBar->addAction(menuFILE->menuAction());
    menuBar->addAction(menuEdit->menuAction());
    menuBar->addAction(menuView->menuAction());
    menuBar->addAction(menuCommands->menuAction());
    menuBar->addAction(menuImage->menuAction());
    menuBar->addAction(menuDisplay_Option->menuAction());
    menuBar->addAction(menuInterface_Options->menuAction());
    menuBar->addAction(menuWindows->menuAction());

    // From here on, the order of the addAction calls is the order of the entries from top to
    // bottom. Members and table actions are mixed freely, so a table action can stand between two
    // older ones although it was created after both.
    menuFILE->addAction(action_New);
    menuFILE->addAction(later("actionNew_Image"));
    menuFILE->addAction(later("actionText_Editor"));
    menuFILE->addAction(later("actionCode_Editor"));
    menuFILE->addAction(actionOpen);
    menuFILE->addAction(actionOpen_Image);
    menuFILE->addAction(later("actionDump_CIF_File"));
    // The submenu is still empty here. The recent-file entries are created when the window's
    // actions are connected, and are filled from the stored list after that.
    menuFILE->addAction(menuOpen_Recent->menuAction());
    menuFILE->addSeparator();
    menuFILE->addAction(actionClose);
    menuFILE->addAction(actionSave);
    menuFILE->addAction(actionSave_As);
    menuFILE->addAction(actionSave_As_CIF_File);
    menuFILE->addAction(actionSave_As_XYZ_File);
    menuFILE->addAction(actionSave_View_As_XYZ_File);
    menuFILE->addSeparator();
    menuFILE->addAction(actionSlice_Unit_Cell_to_File);
    menuFILE->addSeparator();
    menuFILE->addAction(actionSaveScreen);
    menuFILE->addSeparator();
    menuFILE->addAction(actionRevert_to_Saved);
    menuFILE->addSeparator();
    menuFILE->addAction(actionPrint);
    menuFILE->addSeparator();
    menuFILE->addAction(actionExit);
    menuEdit->addAction(actionUndo);
    menuEdit->addAction(actionRedo);
    menuEdit->addSeparator();
    menuEdit->addAction(actionCut);
    menuEdit->addAction(actionCopy);
    menuEdit->addAction(actionPaste);
    menuEdit->addAction(actionDelete);
    menuEdit->addSeparator();
    menuEdit->addAction(actionDuplicate);
    menuEdit->addSeparator();
    // The atom commands are separate actions from the plain Cut, Copy and Paste above, with their
    // own names and shortcuts. Enabling or connecting one set has no effect on the other.
    menuEdit->addAction(actionCut_Atoms);
    menuEdit->addAction(actionCopy_Atoms);
    menuEdit->addAction(actionPaste_Atoms);
    menuEdit->addSeparator();
    menuEdit->addAction(actionCreate_A_Precipitate);
    menuEdit->addAction(actionCreate_B_Precipitate);
    menuEdit->addSeparator();
    menuEdit->addAction(actionLoad_Background_Image);
    menuEdit->addAction(actionRemove_Background_Image);
    menuEdit->addAction(actionScale_Background_Image);
    menuEdit->addSeparator();
    menuEdit->addAction(actionDeselectAllAtoms);
    menuEdit->addAction(actionSelect_All);
    menuView->addAction(actionReal_Lattice);
    menuView->addAction(actionReciprocal_Lattice);
    menuView->addAction(actionReal_Reciprocal_Lattice);
    menuView->addSeparator();
    menuView->addAction(actionReciprocal_Lattice_Options);
    menuView->addSeparator();
    menuView->addAction(actionShow_Grid);
    menuView->addAction(actionEdit_Grid);
    menuView->addAction(actionShow_Guides);
    menuView->addSeparator();
    menuView->addAction(actionRemove_Annotations);
    menuView->addSeparator();
    // The order inside the braces is the order in the menu. The loop variable is a plain C string
    // because the lookup takes one and converts it itself.
    for (const char* name : {"actionOpen_Log_Window", "actionShow_All_Windows", "actionHide_All_Windows"})
        menuView->addAction(later(name));
    menuCommands->addAction(actionShow_Crystal_Data);
    menuCommands->addAction(actionDraw_Crystal);
    // Placed as a submenu between ordinary entries. Its three patterns are added further down,
    // which works because the menuAction stands for the menu itself and not for a copy of its
    // contents.
    menuCommands->addAction(menuCreate_Diffraction_Pattern->menuAction());
    menuCommands->addSeparator();
    menuCommands->addAction(actionCreate_Precipitate);
    menuCommands->addSeparator();
    menuCommands->addAction(actionScale_Unit_Cell_Volume);
    menuCommands->addAction(actionExtend_Crystal);
    menuCommands->addSeparator();
    menuCommands->addAction(actionRandomize_Atoms);
    menuCommands->addSeparator();
    menuCommands->addAction(actionCreateMovie);
    menuCommands->addAction(actionPlayMovie);
    menuCommands->addAction(actionLoopMovie);
    menuCommands->addSeparator();
    menuCommands->addAction(actionCreateOctahedralParticleFromCube);
    menuCommands->addSeparator();
    menuCommands->addAction(actionCreateNanotube);
    menuCommands->addAction(actionCreateCubeOctahedralParticle);
    menuCommands->addAction(actionCreateIcosahedralParticle);
    menuCommands->addAction(later("actionCreateIcosiDodecahedralParticle"));
    menuCommands->addAction(later("actionCreateSymmetryShapes"));
    menuCommands->addAction(later("actionDisplay3DShapes"));
    menuCommands->addSeparator();
    for (const char* name : {"actionCreateSurface", "actionShowCrystalSurface", "actionCreateBrillouinZone"})
        menuCommands->addAction(later(name));
    // The Image menu is built wholly from table actions, in groups split by separators:
    // information, processing, palettes, selection tools and the plot. To move an entry to another
    // group, change its place here; its row in the table can stay.
    menuImage->addAction(later("actionEdit_Image"));
    menuImage->addSeparator();
    for (const char* name : {"actionFFT", "actionIFFT", "actionInvert", "actionPower_Spectrum"})
        menuImage->addAction(later(name));
    menuImage->addSeparator();
    // The four palettes are checkable but are not grouped here, so showing just the current one as
    // ticked is left to the code that updates the menu.
    for (const char* name :
         {"actionGray_Scale_Palette", "actionBlack_Body_Palette", "actionRainbow_Palette", "actionIndexed_Palette"})
        menuImage->addAction(later(name));
    menuImage->addSeparator();
    for (const char* name :
         {"actionRectangle_Selection", "actionOval_Selection", "actionPolygon_Selection", "actionLine_Trace"})
        menuImage->addAction(later(name));
    menuImage->addSeparator();
    menuImage->addAction(later("actionSurface_Plot"));
    menuCreate_Diffraction_Pattern->addAction(actionKinematical_SAD_Pattern);
    menuCreate_Diffraction_Pattern->addAction(actionPowder_Diffraction_Pattern);
    menuCreate_Diffraction_Pattern->addAction(actionKinematical_CBED_Pattern);
    menuDisplay_Option->addAction(menuDisplay_Style->menuAction());
    menuDisplay_Option->addAction(menuBackground_color->menuAction());
    menuDisplay_Option->addSeparator();
    menuDisplay_Option->addAction(actionShow_Bonds);
    menuDisplay_Option->addAction(actionDefine_Bonds);
    menuDisplay_Option->addAction(actionShowPolyhedra);
    menuDisplay_Option->addAction(actionEditPolyhedra);
    menuDisplay_Option->addSeparator();
    menuDisplay_Option->addAction(actionEditSiteProperties);
    menuDisplay_Option->addSeparator();
    menuDisplay_Option->addAction(actionCrystalSurfaceDetermination);
    menuDisplay_Option->addSeparator();
    menuDisplay_Option->addAction(actionDrawNumberOfUnitCells);
    menuDisplay_Option->addAction(actionUse_OpenGL);
    menuDisplay_Option->addSeparator();
    menuDisplay_Option->addAction(actionDraw_Unit_Cell_Outline);
    menuDisplay_Option->addAction(actionDraw_Origin);
    menuDisplay_Option->addAction(actionDraw_Labels);
    menuDisplay_Option->addAction(actionDrawZoneAxis);
    menuDisplay_Option->addAction(actionPlaneControl);
    menuDisplay_Option->addSeparator();
    menuDisplay_Option->addAction(actionDraw_Bonds_not_in_visible_Layer);
    menuDisplay_Option->addAction(actionOutline_Atoms_not_in_Layer);
    menuDisplay_Option->addAction(actionShade_Atoms);
    menuDisplay_Option->addSeparator();
    // The left dock's name contains "Toggle" and the other three do not. The strings have to stay
    // as they are in the table, since a name made regular in one place only would no longer be
    // found.
    for (const char* name : {"actionToggleLeftDockVisibility", "actionBottomDockVisibility",
                             "actionTopDockVisibility", "actionRightDockVisibility"})
        menuDisplay_Option->addAction(later(name));
    menuDisplay_Style->addAction(actionBall_and_Stick);
    menuDisplay_Style->addAction(actionWire_Frame);
    menuDisplay_Style->addAction(actionSpace_Filling);
    menuBackground_color->addAction(actionBlack);
    menuBackground_color->addAction(actionWhite);
    menuBackground_color->addAction(actionRed);
    menuBackground_color->addAction(actionGreen);
    menuBackground_color->addAction(actionBlue);
    menuBackground_color->addAction(actionChooseColor);
    menuInterface_Options->addAction(actionNew_Cross_Section);
    menuInterface_Options->addAction(actionNew_Interface);
    menuInterface_Options->addSeparator();
    menuInterface_Options->addAction(actionXSectionInterfaceEdit);
    menuInterface_Options->addAction(actionXSectionInterfaceOptions);
    menuInterface_Options->addSeparator();
    menuInterface_Options->addAction(actionCreate_Crystal);
    menuInterface_Options->addAction(actionShow_Defined_Unit_Cell);
    menuInterface_Options->addAction(actionSave_Unit_Cell);
    // Not to be confused with actionSlice_Unit_Cell_to_File in the File menu. The two are separate
    // actions whose names differ only in "To_Files" against "to_File", and whose menu texts differ
    // only in the case of one letter, so check the spelling when connecting or enabling either.
    menuInterface_Options->addAction(actionSlice_Unit_Cell_To_Files);
    menuInterface_Options->addSeparator();
    menuInterface_Options->addAction(actionConstrain_Clicks_To_Atoms);
    menuWindows->addAction(actionAbout_Quarvex);
    menuWindows->addSeparator();
    menuWindows->addAction(actionViewSiteProperties);
    menuWindows->addAction(actionViewPolyhedraProperties);
    // Ends the fixed part of the menu, so that entries appended later, such as those for open
    // windows, stand apart from it. By default Qt hides a separator that has nothing after it.
    menuWindows->addSeparator();

    // Must stay the last step, because it writes through the action and menu members without
    // testing them and looks up the table actions by name.
    retranslateUi(window);
}

// Only sets texts, shortcuts and titles and creates nothing, so it can be run again after a change
// of language. Ticks, enabled states and connections survive such a run, but a text or shortcut
// altered in the meantime is overwritten with the one given here. setupUi must have run before.
void TWindowForm::retranslateUi(QMainWindow* window)
{
    // A general title that also replaces whatever title the window had. A window that shows a
    // document name has to set it after this call, and again if the texts are renewed.
    window->setWindowTitle(tr("Window"));
    action_New->setText(tr("&New"));
    // Shortcuts pass through tr like the texts, so a translation can choose other keys. Two
    // actions in one window must not end up with the same keys, or Qt finds the shortcut ambiguous
    // and triggers neither. On macOS Qt takes Ctrl in these strings as the Command key.
    action_New->setShortcut(QKeySequence(tr("Ctrl+N")));
    actionOpen->setText(tr("Open..."));
    actionOpen->setShortcut(QKeySequence(tr("Ctrl+O")));
    actionOpen_Image->setText(tr("Open Image..."));
    actionClose->setText(tr("Close"));
    actionClose->setShortcut(QKeySequence(tr("Ctrl+W")));
    actionSave->setText(tr("Save"));
    actionSave->setShortcut(QKeySequence(tr("Ctrl+S")));
    actionSave_As->setText(tr("Save As..."));
    actionSave_As->setShortcut(QKeySequence(tr("Ctrl+Shift+S")));
    actionSave_As_CIF_File->setText(tr("Save As CIF File..."));
    actionSave_As_XYZ_File->setText(tr("Save As XYZ File..."));
    actionSaveScreen->setText(tr("Save Window As Image..."));
    actionRevert_to_Saved->setText(tr("Revert to Saved"));
    actionPrint->setText(tr("Print..."));
    actionPrint->setShortcut(QKeySequence(tr("Ctrl+P")));
    // The wording is narrower than the name: the entry offers to undo an annotation. A window that
    // undoes something else can replace the text while it updates the Edit menu.
    actionUndo->setText(tr("Undo Last Annotation"));
    actionUndo->setShortcut(QKeySequence(tr("Ctrl+Z")));
    actionRedo->setText(tr("Redo"));
    actionRedo->setShortcut(QKeySequence(tr("Ctrl+Shift+Z")));
    actionCut->setText(tr("Cut"));
    actionCut->setShortcut(QKeySequence(tr("Ctrl+X")));
    actionCopy->setText(tr("Copy"));
    actionCopy->setShortcut(QKeySequence(tr("Ctrl+C")));
    actionPaste->setText(tr("Paste"));
    actionPaste->setShortcut(QKeySequence(tr("Ctrl+V")));
    actionDelete->setText(tr("Delete"));
    // Bound to Backspace, not to the Del key. As it has no modifier, it would catch the key
    // throughout the window, except where the focused widget claims the key for itself first, as
    // Qt's text fields do while editing.
    actionDelete->setShortcut(QKeySequence(tr("Backspace")));
    actionDuplicate->setText(tr("Duplicate"));
    actionDuplicate->setShortcut(QKeySequence(tr("Ctrl+D")));
    actionCut_Atoms->setText(tr("Cut Atoms Inside Selection"));
    // Ctrl+Alt sets the atom commands apart from the plain ones on the same letters: Ctrl+X cuts,
    // Ctrl+Alt+X cuts atoms, and likewise for C and V.
    actionCut_Atoms->setShortcut(QKeySequence(tr("Ctrl+Alt+X")));
    actionCopy_Atoms->setText(tr("Copy Atoms"));
    actionCopy_Atoms->setShortcut(QKeySequence(tr("Ctrl+Alt+C")));
    actionPaste_Atoms->setText(tr("Paste Atoms"));
    actionPaste_Atoms->setShortcut(QKeySequence(tr("Ctrl+Alt+V")));
    actionCreate_A_Precipitate->setText(tr("Create A Precipitate"));
    actionCreate_B_Precipitate->setText(tr("Create B Precipitate"));
    actionLoad_Background_Image->setText(tr("Load Background Image"));
    actionRemove_Background_Image->setText(tr("Remove Background Image"));
    actionScale_Background_Image->setText(tr("Scale Background Image to Model/Calculation"));
    actionCrystal_Data->setText(tr("Crystal Data"));
    actionReal_Lattice->setText(tr("Real Lattice"));
    actionReciprocal_Lattice->setText(tr("Reciprocal Lattice"));
    actionReal_Reciprocal_Lattice->setText(tr("Real / Reciprocal Lattice"));
    actionShow_Grid->setText(tr("Show Grid"));
    actionShow_Guides->setText(tr("Show Guides"));
    actionShow_Guides->setShortcut(QKeySequence(tr("Ctrl+G")));
    actionShow_Toolbar->setText(tr("Show Toolbar"));
    actionCustomize_Toolbar->setText(tr("Customize Toolbar..."));
    actionShow_Crystal_Data->setText(tr("Show Crystal Data"));
    actionDraw_Crystal->setText(tr("Draw Crystal..."));
    actionRandomize_Atoms->setText(tr("Randomize Atoms..."));
    actionScale_Unit_Cell_Volume->setText(tr("Scale Unit Cell Volume..."));
    actionExtend_Crystal->setText(tr("Extend Crystal..."));
    actionCreateMovie->setText(tr("Create Movie..."));
    actionPlayMovie->setText(tr("Play Movie..."));
    // Name and text differ here: code looks for "actionDefine_Bonds", while the user reads "Edit
    // Bonds...". Its shortcut adds Shift to the Ctrl+B of Show Bonds, as Edit Grid does with the
    // Ctrl+G of Show Guides.
    actionDefine_Bonds->setText(tr("Edit Bonds..."));
    actionDefine_Bonds->setShortcut(QKeySequence(tr("Ctrl+Shift+B")));
    actionShow_Bonds->setText(tr("Show Bonds"));
    actionShow_Bonds->setShortcut(QKeySequence(tr("Ctrl+B")));
    actionShade_Atoms->setText(tr("Shade Atoms"));
    actionDraw_Bonds_not_in_visible_Layer->setText(tr("Draw Bonds not in visible Layer"));
    actionOutline_Atoms_not_in_Layer->setText(tr("Outline Atoms not in Layer"));
    actionDraw_Unit_Cell_Outline->setText(tr("Draw Unit Cell Outline"));
    actionPerspective->setText(tr("Perspective..."));
    actionBall_and_Stick->setText(tr("Ball and Stick"));
    actionSpace_Filling->setText(tr("Space Filling"));
    actionXSectionInterfaceEdit->setText(tr("Edit..."));
    actionXSectionInterfaceEdit->setShortcut(QKeySequence(tr("Ctrl+E")));
    actionDraw_AntiAliased->setText(tr("Draw AntiAliased"));
    actionUse_OpenGL->setText(tr("Use OpenGL"));
    actionDraw_Origin->setText(tr("Draw Origin"));
    actionXSectionInterfaceOptions->setText(tr("More Options..."));
    actionCreate_Crystal->setText(tr("Create Crystal From View"));
    actionShow_Defined_Unit_Cell->setText(tr("Extract Defined Unit Cell"));
    actionSave_Unit_Cell->setText(tr("Save Unit Cell..."));
    actionSlice_Unit_Cell_To_Files->setText(tr("Slice Unit Cell To Files..."));
    actionKinematical_SAD_Pattern->setText(tr("Kinematical SAD Pattern..."));
    actionPowder_Diffraction_Pattern->setText(tr("Powder Diffraction Pattern..."));
    actionKinematical_CBED_Pattern->setText(tr("Kinematical CBED Pattern..."));
    actionEdit_Grid->setText(tr("Edit Grid"));
    actionEdit_Grid->setShortcut(QKeySequence(tr("Ctrl+Shift+G")));
    actionBlack->setText(tr("Black"));
    actionWhite->setText(tr("White"));
    actionRed->setText(tr("Red"));
    actionGreen->setText(tr("Green"));
    actionBlue->setText(tr("Blue"));
    actionRemove_Annotations->setText(tr("Remove Annotations"));
    actionDeselectAllAtoms->setText(tr("Deselect All Atoms"));
    actionSelect_All->setText(tr("Select All"));
    actionSelect_All->setShortcut(QKeySequence(tr("Ctrl+A")));
    actionReciprocal_Lattice_Options->setText(tr("Reciprocal Lattice Options..."));
    actionLoopMovie->setText(tr("Loop"));
    actionCreateNanotube->setText(tr("Create Nanotube..."));
    actionCreateCubeOctahedralParticle->setText(tr("Create Cube-Octahedral Particle..."));
    actionCreateIcosahedralParticle->setText(tr("Create Icosahedral Particle..."));
    // Despite its name, this entry of the Commands menu is about diffraction. The A and B
    // precipitate commands are two other actions, in the Edit menu.
    actionCreate_Precipitate->setText(tr("Matrix / Precipitate Diffraction..."));
    actionShowPolyhedra->setText(tr("Show Polyhedra"));
    actionEditPolyhedra->setText(tr("Edit Polyhedra..."));
    actionEditSiteProperties->setText(tr("Edit Site Properties..."));
    actionDrawNumberOfUnitCells->setText(tr("Number of Unit Cells To View..."));
    actionDraw_Labels->setText(tr("Draw Labels"));
    actionDrawZoneAxis->setText(tr("Draw Zone Axis"));
    actionPlaneControl->setText(tr("Plane Control..."));
    actionNew_Cross_Section->setText(tr("New Cross Section..."));
    // Three commands share the letter N: Ctrl+N for New, Ctrl+Alt+N for a cross section and
    // Ctrl+Shift+N for an interface. A change to one has to keep clear of the other two.
    actionNew_Cross_Section->setShortcut(QKeySequence(tr("Ctrl+Alt+N")));
    actionNew_Interface->setText(tr("New Interface..."));
    actionNew_Interface->setShortcut(QKeySequence(tr("Ctrl+Shift+N")));
    actionConstrain_Clicks_To_Atoms->setText(tr("Constrain Clicks To Atoms"));
    actionViewSiteProperties->setText(tr("View Site Properties..."));
    actionViewPolyhedraProperties->setText(tr("View Polyhedra Properties..."));
    actionExit->setText(tr("Exit"));
    actionExit->setShortcut(QKeySequence(tr("Ctrl+Q")));
    actionChooseColor->setText(tr("Choose..."));
    actionAbout_Quarvex->setText(tr("About Quarvex"));
    actionSave_View_As_XYZ_File->setText(tr("Save View As XYZ File..."));
    actionSlice_Unit_Cell_to_File->setText(tr("Slice Unit Cell to Files..."));
    actionCreateOctahedralParticleFromCube->setText(tr("Create Octahedral Particle From Cubic Unit Cell..."));
    // A different command from the table's "actionCreateSurface", which reads "Create Surface" and
    // sits in the Commands menu; this one is in Display Options.
    actionCrystalSurfaceDetermination->setText(tr("Create 3D Crystal Surface"));
    actionWire_Frame->setText(tr("Wire Frame"));
    // Gives the table actions their texts, for example "Log Window" for "actionOpen_Log_Window".
    // An action that is no longer in the window is passed over, unlike the members above, which
    // are used without a test. The table has no field for shortcuts, so none is set here.
    for (const LaterAction& later : kLaterActions)
        if (auto* action = window->findChild<QAction*>(QString::fromLatin1(later.name)))
            action->setText(tr(later.text));
    // Found by name because the form has no member for this menu. If the string stopped matching
    // the one in setupUi, the title would silently stay empty.
    if (auto* menuImage = window->findChild<QMenu*>(QStringLiteral("menuImage")))
        menuImage->setTitle(tr("Image"));
    menuFILE->setTitle(tr("File"));
    menuOpen_Recent->setTitle(tr("Open Recent"));
    menuEdit->setTitle(tr("Edit"));
    menuView->setTitle(tr("View"));
    menuCommands->setTitle(tr("Commands"));
    menuCreate_Diffraction_Pattern->setTitle(tr("Create Diffraction Pattern"));
    menuDisplay_Option->setTitle(tr("Display Options"));
    // The title shown differs from the member's name, as it does for menuInterface_Options below,
    // so search by object name and not by the visible title.
    menuDisplay_Style->setTitle(tr("Model View..."));
    menuBackground_color->setTitle(tr("Window Background Color"));
    menuInterface_Options->setTitle(tr("CrossSection/Interface"));
    menuWindows->setTitle(tr("Windows"));
}
