/*
 * Gives code typed access to one window's menu bar, menus, actions and central widget. Every
 * pointer starts null and is meant to be filled by setupUi, so nothing here may be dereferenced
 * before that call. setupUi finishes by setting the texts. retranslateUi sets texts on objects
 * that already exist, so on its own it cannot stand in for setupUi. Both take the window as an
 * argument because the form keeps no pointer to it.
 */
#pragma once

// The menu bar that every document window carries: 128 actions in eleven
// menus. Windows, their subclasses and the Windows-menu code find actions and
// menus again by object name, so the object names below are an interface and
// must not change.

class QAction;
// Forward declarations are enough because the class only stores and passes pointers. A file that
// calls through them, for example to connect an action, has to include the matching Qt header
// itself.
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// Owns nothing: the pointers are raw and no destructor is declared, so destroying a form leaves
// its actions and menus alive under the window that parents them. Once that window is destroyed,
// the pointers dangle. There is one pointer per object, so each window needs a form of its own.
class TWindowForm
{
public:
    // Builds the actions, the central widget, the menu bar and its menus into
    // the window (all children of the window), then sets their texts.
    void setupUi(QMainWindow* window);
    // Window title, every action text and shortcut, every menu title.
    void retranslateUi(QMainWindow* window);

    // The actions, in creation order.
    QAction* action_New = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionClose = nullptr;
    QAction* actionSave = nullptr;
    QAction* actionSave_As = nullptr;
    QAction* actionSave_As_CIF_File = nullptr;
    // Distinct from actionSave_View_As_XYZ_File further down; a lookup has to use the full name to
    // reach the right one.
    QAction* actionSave_As_XYZ_File = nullptr;
    QAction* actionSaveScreen = nullptr;
    QAction* actionRevert_to_Saved = nullptr;
    QAction* actionPrint = nullptr;
    QAction* actionUndo = nullptr;
    QAction* actionRedo = nullptr;
    QAction* actionCut = nullptr;
    QAction* actionCopy = nullptr;
    QAction* actionPaste = nullptr;
    QAction* actionDelete = nullptr;
    QAction* actionDuplicate = nullptr;
    QAction* actionCut_Atoms = nullptr;
    QAction* actionCopy_Atoms = nullptr;
    QAction* actionPaste_Atoms = nullptr;
    QAction* actionCreate_A_Precipitate = nullptr;
    QAction* actionCreate_B_Precipitate = nullptr;
    QAction* actionLoad_Background_Image = nullptr;
    QAction* actionRemove_Background_Image = nullptr;
    QAction* actionScale_Background_Image = nullptr;
    QAction* actionCrystal_Data = nullptr;
    QAction* actionReal_Lattice = nullptr;
    QAction* actionReciprocal_Lattice = nullptr;
    QAction* actionReal_Reciprocal_Lattice = nullptr;
    QAction* actionShow_Grid = nullptr;
    QAction* actionShow_Guides = nullptr;
    QAction* actionShow_Toolbar = nullptr;
    QAction* actionCustomize_Toolbar = nullptr;
    QAction* actionShow_Crystal_Data = nullptr;
    QAction* actionDraw_Crystal = nullptr;
    QAction* actionRandomize_Atoms = nullptr;
    QAction* actionScale_Unit_Cell_Volume = nullptr;
    QAction* actionExtend_Crystal = nullptr;
    QAction* actionCreateMovie = nullptr;
    QAction* actionPlayMovie = nullptr;
    QAction* actionDefine_Bonds = nullptr;
    QAction* actionShow_Bonds = nullptr;
    QAction* actionShade_Atoms = nullptr;
    QAction* actionDraw_Bonds_not_in_visible_Layer = nullptr;
    QAction* actionOutline_Atoms_not_in_Layer = nullptr;
    QAction* actionDraw_Unit_Cell_Outline = nullptr;
    QAction* actionPerspective = nullptr;
    QAction* actionBall_and_Stick = nullptr;
    QAction* actionSpace_Filling = nullptr;
    QAction* actionXSectionInterfaceEdit = nullptr;
    QAction* actionDraw_AntiAliased = nullptr;
    QAction* actionUse_OpenGL = nullptr;
    QAction* actionDraw_Origin = nullptr;
    QAction* actionXSectionInterfaceOptions = nullptr;
    QAction* actionCreate_Crystal = nullptr;
    QAction* actionShow_Defined_Unit_Cell = nullptr;
    QAction* actionSave_Unit_Cell = nullptr;
    QAction* actionSlice_Unit_Cell_To_Files = nullptr;
    QAction* actionKinematical_SAD_Pattern = nullptr;
    QAction* actionPowder_Diffraction_Pattern = nullptr;
    QAction* actionKinematical_CBED_Pattern = nullptr;
    QAction* actionEdit_Grid = nullptr;
    QAction* actionBlack = nullptr;
    QAction* actionWhite = nullptr;
    QAction* actionRed = nullptr;
    QAction* actionGreen = nullptr;
    QAction* actionBlue = nullptr;
    QAction* actionRemove_Annotations = nullptr;
    QAction* actionDeselectAllAtoms = nullptr;
    QAction* actionSelect_All = nullptr;
    QAction* actionReciprocal_Lattice_Options = nullptr;
    QAction* actionLoopMovie = nullptr;
    QAction* actionCreateNanotube = nullptr;
    QAction* actionCreateCubeOctahedralParticle = nullptr;
    QAction* actionCreateIcosahedralParticle = nullptr;
    // Separate from actionCreate_A_Precipitate and actionCreate_B_Precipitate: connecting or
    // disabling one of the three leaves the other two as they were.
    QAction* actionCreate_Precipitate = nullptr;
    QAction* actionShowPolyhedra = nullptr;
    QAction* actionEditPolyhedra = nullptr;
    QAction* actionEditSiteProperties = nullptr;
    QAction* actionDrawNumberOfUnitCells = nullptr;
    QAction* actionDraw_Labels = nullptr;
    QAction* actionDrawZoneAxis = nullptr;
    QAction* actionPlaneControl = nullptr;
    QAction* actionNew_Cross_Section = nullptr;
    QAction* actionNew_Interface = nullptr;
    QAction* actionConstrain_Clicks_To_Atoms = nullptr;
    QAction* actionViewSiteProperties = nullptr;
    QAction* actionViewPolyhedraProperties = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionChooseColor = nullptr;
    QAction* actionAbout_Quarvex = nullptr;
    QAction* actionSave_View_As_XYZ_File = nullptr;
    // Differs from actionSlice_Unit_Cell_To_Files only in the small t and the missing final s. Qt
    // compares object names exactly, including case, so the two never match each other.
    QAction* actionSlice_Unit_Cell_to_File = nullptr;
    QAction* actionCreateOctahedralParticleFromCube = nullptr;
    QAction* actionCrystalSurfaceDetermination = nullptr;
    QAction* actionWire_Frame = nullptr;
    QAction* actionOpen_Image = nullptr;
    // Shares its name with QMainWindow::centralWidget(), as menuBar does with
    // QMainWindow::menuBar(). A window that inherited from both classes would find the plain names
    // ambiguous; reached through a form object they are not.
    QWidget* centralWidget = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menuFILE = nullptr;
    // To disable or hide the entry that opens a menu, go through its menuAction(), since a QMenu
    // is not itself a QAction.
    QMenu* menuOpen_Recent = nullptr;
    QMenu* menuEdit = nullptr;
    QMenu* menuView = nullptr;
    QMenu* menuCommands = nullptr;
    QMenu* menuCreate_Diffraction_Pattern = nullptr;
    QMenu* menuDisplay_Option = nullptr;
    QMenu* menuDisplay_Style = nullptr;
    QMenu* menuBackground_color = nullptr;
    QMenu* menuInterface_Options = nullptr;
    // The compiler cannot check a name passed as a string: if the object name changes, findChild
    // returns null at run time while the code still builds.
    QMenu* menuWindows = nullptr;
};
