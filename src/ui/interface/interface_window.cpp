/*
 * Runs the document window of a bicrystal interface: it builds the frame, connects the menu
 * actions and turns each command into calls on the TInterface. Most commands follow one path: read
 * a dialog or the drawing area's selection, change the interface, then call repaintDocument. The
 * selections and the precipitate preview flags live in the drawing area, not here, so code that
 * removes a 3-D selection goes through dropSelection3D to undo its dimming as well. The menu
 * updaters run as a menu opens and derive the state of its entries from the interface and the
 * selections.
 */
#include "ui/interface/interface_window.h"

#include <QAction>
#include <QMouseEvent>
#include <QDockWidget>
#include <QPlainTextEdit>

#include "model/annotations/3d_selection.h"
#include "model/annotations/selection.h"
#include "ui/frame/log_window.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "ui/crystalview/crystal_window.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/interface/edit_interface_dialog.h"
#include "model/interface/interface.h"
#include "ui/interface/interface_control_pane.h"
#include "ui/interface/interface_drawing_area.h"
#include "ui/interface/interface_options_dialog.h"

// --- construction ----------------------------------------------------------------------------

TInterfaceWindow::TInterfaceWindow(TInterface* interface_, TCommander* commander)
    : TSlabWindow(interface_, commander), interface(interface_)
{
    kind = kInterfaceWindowKind;
    SlabWindowLayout layout;
    // The layout has to be filled before buildSlabWindow, which takes it together with the new
    // drawing area.
    layout.stripHeight = 24;
    layout.infoMaximumWidth = 100;
    layout.strip = new TInterfaceControlPane;
    layout.stripDock = new TInterfaceControlDockWidget(QString(), this);
    buildSlabWindow(new TInterfaceDrawingArea(interface_, this), layout);
    // The interface member is already set by the initialiser list, so showSummary finds its
    // document here instead of returning early.
    showSummary(false);
}

// Leaves interface null, which is why several methods test it before use. The qualified
// TWindow::connectActions bypasses this class's override, so none of the interface commands in its
// table are connected for such a window.
TInterfaceWindow::TInterfaceWindow() : TSlabWindow(nullptr, nullptr)
{
    kind = kInterfaceWindowKind;
    auto* area = new TInterfaceDrawingArea(nullptr, nullptr);
    setCentralWidget(area);
    drawingArea = area;
    TWindow::connectActions();
    show();
}

TInterfaceWindow::~TInterfaceWindow() = default;

// The cast is unchecked: it relies on the main constructor having handed buildSlabWindow a
// TInterfaceDrawingArea. An area of another type given there would make the preview flags and
// undimSelection invalid to use.
TInterfaceDrawingArea* TInterfaceWindow::interfaceArea() const
{
    return static_cast<TInterfaceDrawingArea*>(slabArea);
}

// Opens a further window on this same object, without a commander. doCommandDuplicate calls it on
// a fresh copy, so that the new window gets an interface of its own.
void TInterface::openWindow()
{
    auto* window = new TInterfaceWindow(this, nullptr);
    window->setWindowTitle(QString::fromLatin1(name));
    window->show();
    addToWindowsMenus(window);
}

void TInterfaceWindow::showSummary(bool twoLines)
{
    if (!interface)
        return;
    // In the unit the dialogs ask them in.
    const char* format = twoLines ? "Interface between %s : %s\nW = %.2f \u00c5 , H = %.2f \u00c5, D = %.2f \u00c5\n"
                                  : "Interface between %s : %s W = %.2f \u00c5 , H = %.2f \u00c5, D = %.2f \u00c5\n";
    // asprintf takes its texts as UTF-8.
    const QByteArray a = interface->crystalA ? interface->crystalA->nameText().toUtf8() : QByteArray();
    // The converted names are kept in named arrays because asprintf receives only pointers into
    // them; temporaries from an earlier statement would be gone by then. A missing crystal gives
    // an empty name, not a null pointer.
    const QByteArray b = interface->crystalB ? interface->crystalB->nameText().toUtf8() : QByteArray();
    // A depth that is no exact repeat of a grain says by how much it misses.
    const QString mismatch = interface->depthMismatchText();
    // With a mismatch text the summary gains one more line; without it the text ends at the
    // newline already in the format. The casts to double match what %.2f reads from a variable
    // argument list.
    showInfoString(QString::asprintf(format, a.constData(), b.constData(), double(interface->blockWidth),
                                     double(interface->blockHeight), double(interface->blockDepth()))
                   + (mismatch.isEmpty() ? QString() : mismatch + QLatin1Char('\n')));
}

// --- TWindow -------------------------------------------------------------------------------------

void TInterfaceWindow::showInfo(const char* text)
{
    // A null text is shown as an empty one.
    showInfoText(QString::fromUtf8(text ? text : ""));
}

void TInterfaceWindow::showInfoString(const QString& text)
{
    routeInfo(text, false, false);
}

void TInterfaceWindow::enableTools()
{
    // The order matters: enabling all tools after disabling the picker would switch it on again.
    enableAllTools();
    disableTool(kPickerTool);
}

QRect TInterfaceWindow::viewRect()
{
    // The corners are inclusive, so the rectangle is 32767 - (-32767) + 1 = 65535 units wide and
    // high, centred on the origin.
    return QRect(QPoint(-32767, -32767), QPoint(32767, 32767));
}

void TInterfaceWindow::viewSize(float* width, float* height)
{
    // Either pointer may be null when the caller wants only one of the two sizes.
    if (width)
        *width = 1.0e10f;
    if (height)
        *height = 1.0e10f;
}

void TInterfaceWindow::connectActions()
{
    // The base class connects its own commands first; the table below adds the ones handled here.
    TSlabWindow::connectActions();
    struct Link {
        const char* action;
        void (TInterfaceWindow::*slot)();
    };
    // Pairs an action's object name with the method it triggers. A new command needs its action to
    // carry exactly the name written here, since the lookup is by text and the compiler cannot
    // check it.
    static const Link links[] = {
        {"actionSave_Unit_Cell", &TInterfaceWindow::doCommandSaveUnitCell},
        {"actionSlice_Unit_Cell_To_Files", &TInterfaceWindow::doCommandSliceUnitCellToFiles},
        {"actionXSectionInterfaceEdit", &TInterfaceWindow::doCommandInterfaceEdit},
        {"actionXSectionInterfaceOptions", &TInterfaceWindow::doCommandInterfaceOptions},
        {"actionCreate_A_Precipitate", &TInterfaceWindow::doCommandCreateAPrecipitate},
        {"actionCreate_B_Precipitate", &TInterfaceWindow::doCommandCreateBPrecipitate},
        {"actionCreate_Crystal", &TInterfaceWindow::doCommandCreateCrystal},
        {"actionShow_Defined_Unit_Cell", &TInterfaceWindow::doCommandShowDefinedUnitCell},
    };
    // An action that is not found is skipped without a message. Each run adds connections, so
    // calling this twice on one window would make a single click run a command twice.
    for (const Link& link : links)
        if (auto* action = findChild<QAction*>(QString::fromLatin1(link.action)))
            connect(action, &QAction::triggered, this, link.slot);
}

void TInterfaceWindow::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // There are three outcomes. An object still in the display list that takes the press ends the
    // matter, and the list's first selected object becomes current. One that declines it stays
    // current and the slab window handles the press. One no longer listed is only forgotten, not
    // deleted, because the pointer may be stale.
    if (currentObject) {
        if (displayList && displayList->contains(currentObject)) {
            if (currentObject->mousePress(event, currentTool())) {
                currentObject = displayList->firstSelected();
                return;
            }
        } else {
            currentObject = nullptr;
        }
    }
    slabWindowPress(event);
}

void TInterfaceWindow::fitDocumentToArea() {}

void TInterfaceWindow::repaintDocument()
{
    TWindow::update();
    if (slabArea)
        slabArea->update();
}

QString TInterfaceWindow::documentKindText() const
{
    return QStringLiteral("Interface");
}

QString TInterfaceWindow::xyzFileName() const
{
    return QStringLiteral("/interface.xyz");
}

void TInterfaceWindow::refreshAtomRadii()
{
    // Changed radii reach the picture by projecting the atoms again.
    interface->reprojectAtoms();
}

void TInterfaceWindow::cutAtomsIn2DSelection(TSelection* selection, bool inside)
{
    interface->cutAtomsInSelection(selection, inside);
}

void TInterfaceWindow::copyAtomsIn2DSelection(TSelection* selection)
{
    interface->copyAtomsInSelection(selection);
}

// --- menu updaters -----------------------------------------------------------------------------------

void TInterfaceWindow::on_actionFileMenuAboutToShow()
{
    enableTools();
    TSlabWindow::on_actionFileMenuAboutToShow();
}

void TInterfaceWindow::on_actionEditMenuAboutToShow()
{
    TSlabWindow::on_actionEditMenuAboutToShow();
    if (!interface || !slabArea)
        return;
    // Either kind of selection will do, as createPrecipitate accepts both, but the build mode must
    // be 4 as well.
    const bool possible = (slabArea->selection || slabArea->selection3D) && interface->buildMode == 4;
    // The entries take UTF-8; a crystal's name is Latin-1 or UTF-8 (nameText).
    auto entry = [](const TCrystal* crystal) {
        // For a crystal named Si the entry reads "Create Si Precipitate"; without a crystal the
        // name is left blank.
        return QStringLiteral("Create %1 Precipitate").arg(crystal ? crystal->nameText() : QString()).toUtf8();
    };
    const QByteArray a = entry(interface->crystalA), b = entry(interface->crystalB);
    setEntry("actionCreate_A_Precipitate", possible, a.constData());
    setEntry("actionCreate_B_Precipitate", possible, b.constData());
}

void TInterfaceWindow::on_actionViewMenuAboutToShow()
{
    // The lattice options entry keeps the state the frame gives it: each
    // crystal's pattern has its own entry in the view's context menu.
    TWindow::on_actionViewMenuAboutToShow();
    auto* options = findChild<QAction*>(QStringLiteral("actionReciprocal_Lattice_Options"));
    // Read between the two updaters: the state that TWindow has just set is saved here and put
    // back after TSlabWindow has changed the entry. Moving this line below the second call would
    // save the wrong state.
    const bool enabled = options && options->isEnabled(), checked = options && options->isChecked();
    TSlabWindow::on_actionViewMenuAboutToShow();
    if (options) {
        options->setEnabled(enabled);
        options->setChecked(checked);
    }
}

void TInterfaceWindow::on_actionDisplayStyleMenuAboutToShow()
{
    TSlabWindow::on_actionDisplayStyleMenuAboutToShow();
    // The style number is the index into names, so style 1 checks the second entry and unchecks
    // the other two. Without an interface the first entry is checked, and a style outside 0 to 2
    // checks none.
    const int style = interface ? interface->displayStyle : 0;
    const char* names[3] = {"actionBall_and_Stick", "actionWire_Frame", "actionSpace_Filling"};
    for (int i = 0; i < 3; ++i)
        setEntryChecked(names[i], style == i);
}

void TInterfaceWindow::on_actionInterfaceOptionsMenuAboutToShow()
{
    TSlabWindow::on_actionInterfaceOptionsMenuAboutToShow();
    setEntry("actionXSectionInterfaceEdit", true);
    setEntry("actionXSectionInterfaceOptions", true);
    setEntry("actionCreate_Crystal", true, "Create Crystal From Interface");
    // Showing, saving and slicing the cell all depend on a complete one, so a single test switches
    // the three entries together.
    const bool complete = hasCompleteUnitCell();
    for (const char* name : {"actionShow_Defined_Unit_Cell", "actionSave_Unit_Cell", "actionSlice_Unit_Cell_To_Files"})
        setEntry(name, complete);
    setEntry("actionConstrain_Clicks_To_Atoms", true);
    setEntryChecked("actionConstrain_Clicks_To_Atoms", interface && interface->constrainClicks);
}

// --- commands -------------------------------------------------------------------------------------------

void TInterfaceWindow::doCommandSaveAsXYZFile()
{
    // An empty path means that there is nowhere to write, and the command ends without touching
    // the interface.
    const QString file = askXYZFilePath();
    if (!file.isEmpty())
        interface->writeXYZFile(file);
}

void TInterfaceWindow::createPrecipitate(bool ofA)
{
    TSlabDrawingArea* area = slabArea;
    // The 3-D selection wins when both kinds exist, and the 2-D one then stays. Whichever is used
    // is consumed, so a second precipitate needs a new selection; with neither, nothing is
    // repainted.
    if (area->selection3D) {
        if (ofA)
            interface->createAPrecipitateIn3DSelection(area->selection3D);
        else
            interface->createBPrecipitateIn3DSelection(area->selection3D);
        dropSelection3D();
    } else if (area->selection) {
        if (ofA)
            interface->createAPrecipitateInSelection(area->selection);
        else
            interface->createBPrecipitateInSelection(area->selection);
        // A 2-D selection is deleted directly, as dropSelection3D handles only the 3-D one. The
        // pointer must be cleared too, because the menu updater and this method test it.
        delete area->selection;
        area->selection = nullptr;
    } else {
        return;
    }
    repaintDocument();
}

void TInterfaceWindow::doCommandCreateAPrecipitate()
{
    createPrecipitate(true);
}

void TInterfaceWindow::doCommandCreateBPrecipitate()
{
    createPrecipitate(false);
}

void TInterfaceWindow::doCommandSaveUnitCell()
{
    interface->saveDefinedUnitCell();
    repaintDocument();
}

void TInterfaceWindow::doCommandSliceUnitCellToFiles()
{
    interface->sliceDefinedUnitCellToFiles();
    repaintDocument();
}

void TInterfaceWindow::togglePreview(bool previewB)
{
    TInterfaceDrawingArea* area = interfaceArea();
    // References let one body serve both previews. With A's preview on, a call for B sets B's flag
    // and clears A's; a second call for B clears B's flag and leaves both off.
    bool& toggled = previewB ? area->previewBPrecipitate : area->previewAPrecipitate;
    bool& other = previewB ? area->previewAPrecipitate : area->previewBPrecipitate;
    toggled = !toggled;
    if (toggled)
        other = false;
    // The interface works out every atom's visibility afresh, so only the
    // preview just chosen remains in effect.
    if (area->selection3D) {
        // One grain is previewed by dimming the other, hence the crossed names: B's preview dims
        // crystal A. The new flag is passed on, so switching a preview off also removes its
        // dimming.
        if (previewB)
            interface->dimCrystalAInSelection(area->selection3D, toggled);
        else
            interface->dimCrystalBInSelection(area->selection3D, toggled);
    }
    repaintDocument();
}

void TInterfaceWindow::doCommandDimCrystalAInSelection()
{
    togglePreview(true);
}

void TInterfaceWindow::doCommandDimCrystalBInSelection()
{
    togglePreview(false);
}

void TInterfaceWindow::dropSelection3D()
{
    TInterfaceDrawingArea* area = interfaceArea();
    if (!area->selection3D)
        return;
    // Undimming comes first, while the selection still exists; the pointer is cleared after the
    // delete so that later tests see no selection.
    area->undimSelection();
    delete area->selection3D;
    area->selection3D = nullptr;
}

void TInterfaceWindow::doCommandInterfaceOptions()
{
    // The dialog keeps a pointer to this local record, so the record must outlive it. The
    // interface itself changes only after acceptance.
    InterfaceOptions options;
    interface->getOptions(options);
    auto* dialog = new TInterfaceOptionsDialog(&options, this);
    if (userInteraction().runDialog(dialog) != QDialog::Accepted) {
        delete dialog;
        return;
    }
    // Must precede the delete, since saveOptions reads the form's boxes into the record.
    dialog->saveOptions();
    delete dialog;
    interface->setOptions(options);
    interface->applyOptions();
    dropSelection3D();
    showSummary(true);
    repaintDocument();
}

void TInterfaceWindow::doCommandInterfaceEdit()
{
    // The dialog works on a copy, so cancelling leaves the interface as it was.
    InterfaceParameters parameters = interface->parameters;
    auto* dialog = new TEditInterfaceDialog(&parameters, this);
    const int result = userInteraction().runDialog(dialog);
    delete dialog;
    if (result != QDialog::Accepted)
        return;
    // The rebuild is skipped only when orientation, dimensions and minimum distance are all
    // unchanged. This also keeps the 3-D selection, which a rebuild drops.
    if (!interface->orientationDiffers(parameters.orientation) &&
        !interface->dimensionsDiffer(parameters.interfaceWidth, parameters.interfaceHeight) &&
        parameters.minDistance == interface->minDistance)
        return;
    // The distance is held in two places, and both are set before the calls below so that these
    // run with the new value.
    interface->minDistance = parameters.minDistance;
    interface->parameters.minDistance = parameters.minDistance;
    interface->setOrientation(parameters.orientation, false);
    interface->applyDimensions(parameters.interfaceWidth, parameters.interfaceHeight,
                               parameters.orientation.drawPenetratingLattices);
    interface->fitView(float(slabArea->width()), float(slabArea->height()));
    interface->projectAtoms();
    dropSelection3D();
    repaintDocument();
    showSummary(true);
}

void TInterfaceWindow::doCommandCreateCrystal()
{
    const QString name = QStringLiteral("Crystal Defined From ") + windowTitle();
    // The crystal is constructed from the interface and shown in its own window; the interface is
    // not modified.
    auto* crystal = new TCrystal(*interface);
    crystal->setName(name);
    auto* window = new TAdvancedCrystalWindow(crystal, QString());
    window->setWindowColor(2);
    window->setWindowTitle(name);
    window->show();
    addToWindowsMenus(window);
}

void TInterfaceWindow::setLatticeView(int mode)
{
    if (interface->latticeView == mode)
        return;
    interface->latticeView = mode;
    const struct {
        TCrystal* crystal;
        ColorRGB spots, lines;
    } grains[2] = {{interface->crystalA, kRedColor, kMagentaColor}, {interface->crystalB, kBlueColor, kCyanColor}};
    for (const auto& g : grains) {
        // A pattern is made once per crystal. Later mode changes keep the existing one, with the
        // settings made through editLatticeOf.
        if (!g.crystal || g.crystal->reciprocalLattice)
            continue;
        auto* lattice = new TRecipLattice(g.crystal, kSADPattern);
        g.crystal->reciprocalLattice = lattice;
        if (slabArea)
            lattice->setDrawingArea(slabArea);
        else
            lattice->setWindow(this);
        lattice->drawKikuchiLines = false;
        lattice->drawZoneCaption = false;
        lattice->spotColor = g.spots;
        lattice->lineColor = g.lines;
        lattice->spotColorSet = lattice->lineColorSet = true;
        lattice->zeroOrderZoneOnly = true;
        // The pattern is seen as its grain is placed, without the grain's shift.
        lattice->orientation = g.crystal->viewMatrix;
        // Clears the fourth row and column of the 4x4 matrix, where a shift would sit, and the 1
        // set in the corner afterwards makes it a proper homogeneous matrix again. The upper 3x3
        // part keeps the grain's orientation.
        for (int k = 0; k < 3; ++k)
            lattice->orientation[k][3] = lattice->orientation[3][k] = 0.0;
        lattice->orientation[3][3] = 1.0;
    }
    repaintDocument();
}

void TInterfaceWindow::doCommandViewReciprocalLattice()
{
    setLatticeView(1);
}

void TInterfaceWindow::doCommandViewRealAndReciprocalLattice()
{
    setLatticeView(2);
}

void TInterfaceWindow::doCommandShowDefinedUnitCell()
{
    interface->showDefinedUnitCell();
    repaintDocument();
}

void TInterfaceWindow::editLatticeOf(TCrystal* crystal)
{
    // The settings can be edited only in the two modes that setLatticeView is given here, 1 and 2.
    if (interface->latticeView != 1 && interface->latticeView != 2)
        return;
    if (crystal && crystal->reciprocalLattice)
        crystal->reciprocalLattice->editReciprocalLatticeSettings();
    repaintDocument();
}

void TInterfaceWindow::doSetReciprocalLatticeOptionsCrystalA()
{
    editLatticeOf(interface->crystalA);
}

void TInterfaceWindow::doSetReciprocalLatticeOptionsCrystalB()
{
    editLatticeOf(interface->crystalB);
}

void TInterfaceWindow::doCommandCopy()
{
    // Two clipboards are served: the program's own gets a copy of the interface, and the system's
    // gets a rendered picture of the window.
    putObjectOnClipboard(new TInterface(*interface));
    QImage picture;
    renderToImage(&picture);
    copyImageToSystemClipboard(picture);
    updateSystemClipboard(false);
    setEntry("actionPaste", true);
}

void TInterfaceWindow::doCommandDuplicate()
{
    (new TInterface(*interface))->openWindow();
}

void TInterfaceWindow::doCommandCreateCrystalFromAtomsInSelection()
{
    // The constructor below takes the selection by reference, so there must be one.
    if (!slabArea->selection3D)
        return;
    openCrystalWindow(new TCrystal(*interface, *slabArea->selection3D));
}
