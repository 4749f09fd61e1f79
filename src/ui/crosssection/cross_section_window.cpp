/*
 * Puts a TCrossSection on the screen and carries out its window's menu commands.
 * openCrossSectionWindow builds a section from parameters, while TCrossSection::openWindow takes a
 * finished one; both create the window, show it and add it to the window menus. The commands work
 * on crossSection directly and repaint after changing it or its lattice. An edit keeps a fixed
 * order: apply the parameters, fit to the view, project the atoms, then drop the old selection,
 * which slabArea holds. Crystals and duplicates made here open in windows of their own.
 */
#include "ui/crosssection/cross_section_window.h"

#include "model/annotations/3d_selection.h"
#include "ui/frame/log_window.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/user_interaction.h"
#include "model/crosssection/cross_section.h"
#include "ui/crosssection/cross_section_drawing_area.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/dialogs/create_new_cross_section_dialog.h"

#include <QAction>

// --- construction ----------------------------------------------------------------------------

TCrossSectionWindow::TCrossSectionWindow(TCrossSection* section, TCommander* commander)
    : TSlabWindow(section, commander), crossSection(section)
{
    kind = kCrossSectionWindowKind;
    buildSlabWindow(new TCrossSectionDrawingArea(section, this));
    showSummary();
}

// A window without a section. The qualified call runs TWindow's own connections and does not go
// through this class's connectActions, so the commands linked there stay unconnected.
TCrossSectionWindow::TCrossSectionWindow() : TSlabWindow(nullptr, nullptr)
{
    kind = kCrossSectionWindowKind;
    TWindow::connectActions();
    show();
}

TCrossSectionWindow::~TCrossSectionWindow() = default;

TCrossSectionDrawingArea* TCrossSectionWindow::sectionArea() const
{
    return static_cast<TCrossSectionDrawingArea*>(slabArea);
}

void TCrossSectionWindow::showSummary()
{
    // asprintf takes its texts as UTF-8; the sizes are in the unit the dialog asks them in.
    const QByteArray crystalName = crossSection->crystal ? crossSection->crystal->nameText().toUtf8() : QByteArray();
    // The named byte array keeps the text alive while asprintf reads it. Without a crystal the
    // name is empty and the sizes are still shown.
    showInfoString(QString::asprintf("Cross Section of %s\nW = %.2f \u00c5 , H = %.2f \u00c5 , D = %.2f \u00c5\n",
                                     crystalName.constData(), double(crossSection->blockWidth),
                                     double(crossSection->blockHeight), double(crossSection->blockDepth())));
}

TCrossSectionWindow* openCrossSectionWindow(TCrystal* crystal, const CrossSectionParameters& parameters,
                                            const QString& title, bool* cancelled)
{
    auto* section = new TCrossSection(crystal, parameters);
    // The flag is read before the section may be deleted below. It lets the caller tell a
    // cancelled build from a refused one, since both return null.
    if (cancelled)
        *cancelled = section->buildCancelled;
    if (!section->cellAtoms || section->buildCancelled) {
        // The build was refused, and said why, or cancelled: no empty window.
        delete section;
        return nullptr;
    }
    auto* window = new TCrossSectionWindow(section, nullptr);
    window->setWindowTitle(title);
    window->show();
    addToWindowsMenus(window);
    return window;
}

// Takes a section that is already built, so it makes none of openCrossSectionWindow's checks.
// Without a crystal the title ends after "of".
void TCrossSection::openWindow()
{
    auto* window = new TCrossSectionWindow(this, nullptr);
    window->setWindowTitle(QStringLiteral("Cross Section of ") + (crystal ? crystal->nameText() : QString()));
    window->show();
    addToWindowsMenus(window);
}

// --- TWindow -----------------------------------------------------------------------------------

void TCrossSectionWindow::enableTools()
{
    // All tools first, then the two exceptions; the other order would switch them on again.
    enableAllTools();
    disableTool(kInterfaceTool);
    disableTool(kPickerTool);
}

void TCrossSectionWindow::viewSize(float* width, float* height)
{
    // Ten percent more than the block, so a width of 50 asks for 55. Either pointer may be null;
    // without a section the size is 0.
    if (width)
        *width = crossSection ? crossSection->blockWidth * 1.1f : 0.0f;
    if (height)
        *height = crossSection ? crossSection->blockHeight * 1.1f : 0.0f;
}

void TCrossSectionWindow::connectActions()
{
    TSlabWindow::connectActions();
    struct Link {
        const char* action;
        void (TCrossSectionWindow::*slot)();
    };
    static const Link links[] = {
        {"actionReciprocal_Lattice_Options", &TCrossSectionWindow::doSetReciprocalLatticeOptions},
        {"actionSave_Unit_Cell", &TCrossSectionWindow::doCommandSaveUnitCell},
        {"actionSlice_Unit_Cell_To_Files", &TCrossSectionWindow::doCommandSliceUnitCellToFiles},
        {"actionXSectionInterfaceEdit", &TCrossSectionWindow::doCommandCrossSectionEdit},
        {"actionXSectionInterfaceOptions", &TCrossSectionWindow::doCommandCrossSectionOptions},
        {"actionCreate_Crystal", &TCrossSectionWindow::doCommandCreateCrystal},
        {"actionShow_Defined_Unit_Cell", &TCrossSectionWindow::doCommandShowDefinedUnitCell},
    };
    // Actions are found by object name, and a name without an action is skipped. The connections
    // are not unique: running this twice on one window would make one click run its command twice.
    for (const Link& link : links)
        if (auto* action = findChild<QAction*>(QString::fromLatin1(link.action)))
            connect(action, &QAction::triggered, this, link.slot);
}

// --- menu updaters --------------------------------------------------------------------------------

void TCrossSectionWindow::on_actionDisplayStyleMenuAboutToShow()
{
    TWindow::on_actionDisplayStyleMenuAboutToShow();
    const int style = crossSection ? crossSection->displayStyle : 0;
    // The order matches the displayStyle values: 0 ticks ball and stick, 1 wire frame, 2 space
    // filling. Without a section, 0 is assumed.
    const char* names[3] = {"actionBall_and_Stick", "actionWire_Frame", "actionSpace_Filling"};
    for (int i = 0; i < 3; ++i) {
        setEntry(names[i], true);
        setEntryChecked(names[i], style == i);
    }
}

void TCrossSectionWindow::on_actionInterfaceOptionsMenuAboutToShow()
{
    TWindow::on_actionInterfaceOptionsMenuAboutToShow();
    setEntry("actionXSectionInterfaceEdit", true);
    setEntry("actionXSectionInterfaceOptions", false);
    setEntry("actionCreate_Crystal", true, "Create Crystal From Cross-Section");
    // Showing, saving and slicing the cell depend on its being complete, so one test enables or
    // disables all three.
    const bool complete = hasCompleteUnitCell();
    for (const char* name : {"actionShow_Defined_Unit_Cell", "actionSave_Unit_Cell", "actionSlice_Unit_Cell_To_Files"})
        setEntry(name, complete);
    setEntry("actionConstrain_Clicks_To_Atoms", true);
    setEntryChecked("actionConstrain_Clicks_To_Atoms", crossSection && crossSection->constrainClicks);
}

// --- commands ---------------------------------------------------------------------------------------

void TCrossSectionWindow::doCommandSaveAsXYZFile()
{
    const QString file = askXYZFilePath();
    if (!file.isEmpty())
        crossSection->writeXYZFile(file);
}

void TCrossSectionWindow::doCommandSaveUnitCell()
{
    crossSection->saveDefinedUnitCell();
    repaintDocument();
}

void TCrossSectionWindow::doCommandSliceUnitCellToFiles()
{
    crossSection->sliceDefinedUnitCell();
    repaintDocument();
}

// Mode 1 shows the reciprocal lattice, mode 2 shows it with the real one. The lattice is made on
// the first change of mode that finds the crystal without one and stays with the crystal, so later
// switches keep its settings.
void TCrossSectionWindow::setLatticeView(int mode)
{
    if (crossSection->latticeView == mode)
        return;
    crossSection->latticeView = mode;
    TCrystal* crystal = crossSection->crystal;
    if (crystal && !crystal->reciprocalLattice) {
        auto* lattice = new TRecipLattice(crystal, kSADPattern);
        crystal->reciprocalLattice = lattice;
        if (slabArea)
            lattice->setDrawingArea(slabArea);
        else
            lattice->setWindow(this);
        lattice->drawKikuchiLines = true;
        lattice->drawZoneCaption = false;
        lattice->spotColor = kBlackColor;
        lattice->spotColorSet = true;
        lattice->textColor = kBlackColor;
        lattice->textColorSet = true;
        // The pattern is centred in the view like the slab.
        if (slabArea) {
            // Taken once, when the lattice is made; integer division puts the centre of a view 801
            // pixels wide at 400.
            lattice->centreX = slabArea->width() / 2;
            lattice->centreY = slabArea->height() / 2;
        }
    }
    repaintDocument();
}

void TCrossSectionWindow::doCommandViewReciprocalLattice()
{
    setLatticeView(1);
}

void TCrossSectionWindow::doCommandViewRealAndReciprocalLattice()
{
    setLatticeView(2);
}

void TCrossSectionWindow::doSetReciprocalLatticeOptions()
{
    if (crossSection->latticeView != 1 && crossSection->latticeView != 2)
        return;
    if (crossSection->crystal && crossSection->crystal->reciprocalLattice)
        crossSection->crystal->reciprocalLattice->editReciprocalLatticeSettings();
    repaintDocument();
}

void TCrossSectionWindow::doCommandNewCrossSection()
{
    // The dialog starts from the section's current axis and sizes, where the edit command starts
    // from the stored parameters. The result opens as a new section, and the existing one is left
    // unchanged.
    CrossSectionParameters parameters;
    parameters.crystal = crossSection->crystal;
    parameters.zoneAxisH = crossSection->zoneAxis.x;
    parameters.zoneAxisK = crossSection->zoneAxis.y;
    parameters.zoneAxisL = crossSection->zoneAxis.z;
    parameters.zoneAxisFourth = crossSection->zoneAxis.w;
    parameters.width = crossSection->blockWidth;
    parameters.height = crossSection->blockHeight;
    parameters.depth = crossSection->blockDepth();
    parameters.specifiedDepth = crossSection->blockDepth();
    parameters.useFixedDepth = false;
    // One repeat along the zone, as the crystal window proposes it.
    if (crossSection->crystal) {
        const float repeat = float(crossSectionRepeat(*crossSection->crystal, crossSection->zoneAxis, false));
        parameters.repeatDistance = repeat;
        parameters.integralDepth = repeat;
    }
    TCreateNewCrossSectionDialog dialog(&parameters, this);
    if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
        return;
    dialog.saveParameters();
    const QString name = crossSection->crystal ? crossSection->crystal->nameText() : QString();
    openCrossSectionWindow(crossSection->crystal, parameters, QStringLiteral("Cross Section of ") + name);
}

void TCrossSectionWindow::doCommandCrossSectionOptions() {}

void TCrossSectionWindow::doCommandCrossSectionEdit()
{
    // Works on a copy, so cancelling the dialog leaves the section unchanged. The crystal pointer
    // is set afresh from the section.
    CrossSectionParameters parameters = crossSection->parameters;
    parameters.crystal = crossSection->crystal;
    TCreateNewCrossSectionDialog dialog(&parameters, this);
    dialog.setWindowTitle(tr("Edit Cross Section"));
    if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
        return;
    dialog.saveParameters();
    crossSection->applyParameters(parameters);
    const int w = slabArea->width(), h = slabArea->height();
    // The section keeps its view size in 16 bits, so the area's int sizes are narrowed here; the
    // fit below takes them in full.
    crossSection->viewWidth = saturatingCast<int16_t>(w);
    crossSection->viewHeight = saturatingCast<int16_t>(h);
    crossSection->setRect(0, 0, saturatingCast<short>(w), saturatingCast<short>(h));
    crossSection->fitToViewSize(float(w), float(h));
    crossSection->projectAtoms();
    // The selection was made before the edit. It is undimmed while it still exists, then deleted,
    // and the pointer is cleared because doCommandCreateCrystalFromAtomsInSelection tests it.
    if (slabArea->selection3D) {
        slabArea->undimSelection();
        delete slabArea->selection3D;
        slabArea->selection3D = nullptr;
    }
    repaintDocument();
    showSummary();
}

void TCrossSectionWindow::doCommandCreateCrystal()
{
    // A window titled "Cross Section of Quartz" gives "Crystal Defined From Cross Section of
    // Quartz"; the crystal and its window share the name.
    const QString name = QStringLiteral("Crystal Defined From ") + windowTitle();
    auto* crystal = new TCrystal(*crossSection);
    crystal->setName(name);
    auto* window = new TCrystalWindow(crystal, QString());
    window->setWindowColor(2);
    window->setWindowTitle(name);
    window->show();
    addToWindowsMenus(window);
}

void TCrossSectionWindow::doCommandShowDefinedUnitCell()
{
    crossSection->showDefinedUnitCell();
    repaintDocument();
}

void TCrossSectionWindow::doCommandCopy()
{
    // Two clipboards are filled: the object clipboard with a copy of the section, not the section
    // itself, and the system clipboard with a picture of the view.
    putObjectOnClipboard(new TCrossSection(*crossSection));
    QImage picture;
    renderToImage(&picture);
    copyImageToSystemClipboard(picture);
    updateSystemClipboard(false);
    setEntry("actionPaste", true);
}

// The copy opens through openWindow, so its title comes from the crystal's name and not from this
// window's title.
void TCrossSectionWindow::doCommandDuplicate()
{
    (new TCrossSection(*crossSection))->openWindow();
}

void TCrossSectionWindow::doCommandCreateCrystalFromAtomsInSelection()
{
    if (!slabArea->selection3D)
        return;
    openCrystalWindow(new TCrystal(*crossSection, *slabArea->selection3D));
}
