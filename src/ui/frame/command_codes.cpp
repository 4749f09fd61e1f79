/*
 * Turns a four-character code into a call. The code is first looked up in a table of TWindow
 * member functions, and a hit runs on the current window. Codes outside the table go to a switch,
 * which either calls a free function that needs no window, or checks the kind of the current
 * window and invokes a slot on it by name. The table is consulted first, so a code found there
 * never reaches the switch. Unknown codes and commands that do not suit the current window end
 * silently.
 */
#include "ui/frame/command_codes.h"

#include "ui/frame/log_window.h"
#include "ui/app/open_commands.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/four_char_code.h"
#include "ui/nano/create_nanotube_dialog.h"
#include "ui/nano/particle_dialogs.h"
#include "ui/nano/spherical_symmetry_shape_dialog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <array>

namespace {

// Pairs a code with a pointer to a member function; the pointer holds no window, so the caller
// supplies one when it makes the call.
struct CodeEntry {
    std::int32_t code;
    WindowCommand command;
};

// Codes are compared as whole numbers, so case and blanks count: "dsLA" shows the real lattice
// while "dslA" deselects all atoms, and "cut " and "red " need their trailing blank to fill four
// characters. Two codes may share a command, as "sall" and "salA" do. The reverse does not work:
// the search stops at the first match, so a second entry with the same code would never be
// reached, and the compiler would not report it.
const auto kWindowCommands = std::to_array<CodeEntry>({
    {fourCharCode("sall"), &TWindow::doCommandSelectAll},
    {fourCharCode("salA"), &TWindow::doCommandSelectAll},
    {fourCharCode("clos"), &TWindow::doCommandClose},
    {fourCharCode("clea"), &TWindow::doCommandClear},
    {fourCharCode("cut "), &TWindow::doCommandCut},
    {fourCharCode("past"), &TWindow::doCommandPaste},
    {fourCharCode("prnt"), &TWindow::doCommandPrint},
    {fourCharCode("copy"), &TWindow::doCommandCopy},
    {fourCharCode("save"), &TWindow::doCommandSave},
    {fourCharCode("svas"), &TWindow::doCommandSaveAs},
    {fourCharCode("sScr"), &TWindow::doCommandSaveScreen},
    {fourCharCode("sXYZ"), &TWindow::doCommandSaveAsXYZFile},
    {fourCharCode("vXYZ"), &TWindow::doCommandSaveViewAsXYZFile},
    {fourCharCode("sCIF"), &TWindow::doCommandSaveAsCIFFile},
    {fourCharCode("cutA"), &TWindow::doCommandCutAtoms},
    {fourCharCode("copA"), &TWindow::doCommandCopyAtoms},
    {fourCharCode("pstA"), &TWindow::doCommandPasteAtoms},
    {fourCharCode("mrgA"), &TWindow::doCommandMergeAtoms},
    {fourCharCode("shGr"), &TWindow::doCommandToggleShowGrid},
    {fourCharCode("edGr"), &TWindow::doCommandEditGrid},
    {fourCharCode("shGu"), &TWindow::doCommandShowGuides},
    {fourCharCode("nwIn"), &TWindow::doCommandNewInterface},
    {fourCharCode("nXsc"), &TWindow::doCommandNewCrossSection},
    {fourCharCode("cPre"), &TWindow::doCommandMatrixPrecipitateDiffraction},
    {fourCharCode("crMv"), &TWindow::doCommandCreateMovie},
    {fourCharCode("rvrt"), &TWindow::doCommandRevertToSaved},
    {fourCharCode("undo"), &TWindow::doCommandUndo},
    {fourCharCode("redo"), &TWindow::doCommandRedo},
    {fourCharCode("dupl"), &TWindow::doCommandDuplicate},
    {fourCharCode("data"), &TWindow::doCommandShowCrystalData},
    {fourCharCode("Shad"), &TWindow::doCommandToggleShadeAtoms},
    {fourCharCode("Alis"), &TWindow::doCommandToggleDrawAntiAliased},
    {fourCharCode("opGL"), &TWindow::doCommandToggleUseOpenGL},
    {fourCharCode("Zone"), &TWindow::doCommandToggleDrawZoneAxis},
    {fourCharCode("xtnd"), &TWindow::doCommandExtendCrystal},
    {fourCharCode("dCry"), &TWindow::doCommandDrawCrystal},
    {fourCharCode("cSAD"), &TWindow::doCommandCreateKinematicalSADPattern},
    {fourCharCode("cPWD"), &TWindow::doCommandCreatePowderDiffractionPattern},
    {fourCharCode("cCBD"), &TWindow::doCommandCreateKinematicalCBEDPattern},
    {fourCharCode("scal"), &TWindow::doCommandScaleUnitCellVolume},
    {fourCharCode("Clck"), &TWindow::doCommandToggleConstrainClicks},
    {fourCharCode("bLay"), &TWindow::doCommandDrawBondsNotInVisibleLayer},
    {fourCharCode("aLay"), &TWindow::doCommandOutlineAtomsNotInLayer},
    {fourCharCode("lImg"), &TWindow::doCommandLoadBackgroundImage},
    {fourCharCode("rImg"), &TWindow::doCommandRemoveBackgroundImage},
    {fourCharCode("sImg"), &TWindow::doCommandScaleBackgroundImage},
    {fourCharCode("Octa"), &TWindow::doCommandCreateOctahedralParticle},
    {fourCharCode("dsLA"), &TWindow::doCommandViewRealLattice},
    {fourCharCode("dsRc"), &TWindow::doCommandViewReciprocalLattice},
    {fourCharCode("dRRc"), &TWindow::doCommandViewRealAndReciprocalLattice},
    {fourCharCode("ORRc"), &TWindow::doSetReciprocalLatticeOptions},
    {fourCharCode("dslA"), &TWindow::doCommandDeselectAllAtoms},
    {fourCharCode("rmAn"), &TWindow::doCommandRemoveAnnotations},
    {fourCharCode("rand"), &TWindow::doCommandRandomizeAtoms},
    {fourCharCode("crAP"), &TWindow::doCommandCreateAPrecipitate},
    {fourCharCode("crBP"), &TWindow::doCommandCreateBPrecipitate},
    {fourCharCode("blSt"), &TWindow::doCommandDrawBallAndSticks},
    {fourCharCode("wFrm"), &TWindow::doCommandDrawWireFrame},
    {fourCharCode("Fill"), &TWindow::doCommandDrawSpaceFilling},
    {fourCharCode("NCls"), &TWindow::doCommandDrawNumberOfUnitCells},
    {fourCharCode("Outl"), &TWindow::doCommandToggleDrawUnitCellOutline},
    {fourCharCode("drOr"), &TWindow::doCommandToggleDrawOrigin},
    {fourCharCode("Lbls"), &TWindow::doCommandToggleDrawLabels},
    {fourCharCode("sBnd"), &TWindow::doCommandToggleShowBonds},
    {fourCharCode("dBnd"), &TWindow::doCommandEditBonds},
    {fourCharCode("sPol"), &TWindow::doCommandShowPolyhedra},
    {fourCharCode("ePol"), &TWindow::doCommandEditPolyhedra},
    {fourCharCode("Plan"), &TWindow::doCommandEditPlane},
    {fourCharCode("blck"), &TWindow::doCommandBlackBackground},
    {fourCharCode("whit"), &TWindow::doCommandWhiteBackground},
    {fourCharCode("red "), &TWindow::doCommandRedBackground},
    {fourCharCode("gren"), &TWindow::doCommandGreenBackground},
    {fourCharCode("blue"), &TWindow::doCommandBlueBackground},
    {fourCharCode("colr"), &TWindow::doCommandCustomBackground},
    {fourCharCode("Site"), &TWindow::doCommandEditSiteProperties},
    {fourCharCode("vSit"), &TWindow::doCommandViewSiteProperties},
    {fourCharCode("vPol"), &TWindow::doCommandViewPolyhedraProperties},
    {fourCharCode("Srfc"), &TWindow::doCommandFindCrystalSurface},
});
// to_array takes the size from the list, so an entry dropped or added by accident stops the build
// here. Change the number together with the table.
static_assert(kWindowCommands.size() == 78);

// Invokes a slot of the window by name when its class has it; windows of
// other kinds and windows without that slot do nothing.
void invokeWindowSlot(TWindow* window, const char* name)
{
    if (!window)
        return;
    // indexOfMethod expects the full signature, whereas invokeMethod takes the bare name. For
    // "doCommandCreateCrystal" the lookup string is "doCommandCreateCrystal()", so only slots
    // without parameters can be reached this way. Looking first avoids the runtime warning Qt
    // prints for a method that does not exist. The direct connection runs the slot before this
    // function returns.
    const QByteArray signature = QByteArray(name) + "()";
    if (window->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(window, name, Qt::DirectConnection);
}

// False when there is no current window, so callers that pass this test may use gCurrentWindow
// without a null check of their own.
bool currentWindowIs(std::int32_t kind)
{
    return gCurrentWindow && gCurrentWindow->kind == kind;
}

// Cross-section and interface windows share the commands for crystals and unit cells; the switch
// below uses this test for those they have in common.
bool currentWindowIsSlab()
{
    return currentWindowIs(kCrossSectionWindowKind) || currentWindowIs(kInterfaceWindowKind);
}

} // namespace

// A linear search through the table, run once per command. Null is a normal answer here: it tells
// handleCommandCode to try its switch.
WindowCommand windowCommandOfCode(std::int32_t code)
{
    for (const CodeEntry& entry : kWindowCommands)
        if (entry.code == code)
            return entry.command;
    return nullptr;
}

void handleCommandCode(std::int32_t code)
{
    if (WindowCommand command = windowCommandOfCode(code)) {
        // The return stands outside this test, so a window command is finished here even when no
        // window is current. With no window open, "save" is found in the table and does nothing,
        // while "open" is not found and goes on to the switch, where it works without a window.
        if (gCurrentWindow)
            (gCurrentWindow->*command)();
        return;
    }

    // Case labels must be unique, so a code repeated within this switch fails to compile. A code
    // that is also in the table compiles, but its case here would never run.
    switch (code) {
    case fourCharCode("new "): newCrystalDocument(); break;
    case fourCharCode("open"): openStructureFileFromDialog(); break;
    case fourCharCode("oImg"): openImageFromDialog(); break;
    case fourCharCode("plMv"): playMovieFromDialog(); break;
    case fourCharCode("LogW"): showLogWindow(); break;
    case fourCharCode("abou"):
        // The application object is asked by name, so this code needs no knowledge of its class.
        // An application without the slot, or no application object at all, leaves the command
        // without effect.
        if (QObject* app = QCoreApplication::instance();
            app && app->metaObject()->indexOfMethod("showAboutScreen()") >= 0)
            QMetaObject::invokeMethod(app, "showAboutScreen", Qt::DirectConnection);
        break;
    case fourCharCode("COct"): runCubeOctahedralParticleCommand(); break;
    case fourCharCode("Icos"): runIcosahedralParticleCommand(); break;
    case fourCharCode("IcDo"): runIcosidodecahedralParticleCommand(); break;
    case fourCharCode("tube"): runCreateNanotubeCommand(); break;
    case fourCharCode("SySh"): runSymmetryShapesCommand(); break;
    case fourCharCode("crCr"):
        if (currentWindowIsSlab())
            invokeWindowSlot(gCurrentWindow, "doCommandCreateCrystal");
        break;
    // One code, two slots: the kind of the current window decides which editor is invoked. Any
    // other kind matches neither branch and nothing happens.
    case fourCharCode("edXs"):
        if (currentWindowIs(kCrossSectionWindowKind))
            invokeWindowSlot(gCurrentWindow, "doCommandCrossSectionEdit");
        else if (currentWindowIs(kInterfaceWindowKind))
            invokeWindowSlot(gCurrentWindow, "doCommandInterfaceEdit");
        break;
    // Unlike the neighbouring codes, this one is for interface windows alone; a cross-section
    // window ignores it.
    case fourCharCode("edIn"):
        if (currentWindowIs(kInterfaceWindowKind))
            invokeWindowSlot(gCurrentWindow, "doCommandInterfaceOptions");
        break;
    case fourCharCode("saUC"):
        if (currentWindowIsSlab())
            invokeWindowSlot(gCurrentWindow, "doCommandSaveUnitCell");
        break;
    case fourCharCode("shUC"):
        if (currentWindowIsSlab())
            invokeWindowSlot(gCurrentWindow, "doCommandShowDefinedUnitCell");
        break;
    case fourCharCode("slic"):
        if (currentWindowIsSlab())
            invokeWindowSlot(gCurrentWindow, "doCommandSliceUnitCellToFiles");
        break;
    default: break;
    }
}
