// The crystal window's display and analysis commands: display style,
// toggles and background, the crystal's editors, the view and structure
// dialogs, the lattice views and the analyses that open windows of their own.

#include "ui/crystalview/crystal_window.h"

#include <QDir>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ui/frame/app_state.h"
#include "ui/app/create_movie_dialog.h"
#include "ui/frame/log_window.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/user_files.h"
#include "model/movie/video_encoder.h"
#include "core/user_interaction.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "ui/crosssection/cross_section_window.h"
#include "model/crystal/microscope.h"
#include "ui/dialogs/change_bounding_volume_dialog.h"
#include "ui/dialogs/create_new_cross_section_dialog.h"
#include "ui/dialogs/edit_plane_dialog.h"
#include "ui/dialogs/edit_polyhedra_style_dialog.h"
#include "ui/dialogs/extend_crystal_dialog.h"
#include "ui/dialogs/number_of_unit_cells_dialog.h"
#include "ui/dialogs/site_browser.h"
#include "ui/dialogs/view_crystal_dialog.h"
#include "ui/diffraction/diffraction_window.h"
#include "ui/diffraction/kcbed_pattern_options_dialog.h"
#include "ui/diffraction/matrix_precipitate_window.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/diffraction/ring_pattern_options_dialog.h"
#include "ui/diffraction/sad_pattern_options_dialog.h"
#include "ui/gl3d/opengl_widget.h"
#include "model/nano/octahedral_particles.h"
#include "model/nano/shape.h"

namespace {

int16_t atLeastOneCell(int n)
{
    return static_cast<int16_t>(std::clamp(n, 1, int(std::numeric_limits<int16_t>::max())));
}

} // namespace

// --- display style and toggles ----------------------------------------------------------------

void TCrystalWindow::doCommandDrawBallAndSticks()
{
    if (!crystal)
        return;
    crystal->displayStyle = 0;
    crystal->radiusScale = 0.5f;
    if (!openGLMode)
        crystal->projectDisplayList();
    update();
}

void TCrystalWindow::doCommandDrawWireFrame()
{
    if (!crystal)
        return;
    crystal->displayStyle = 1;
    activateWindow();
    update();
}

void TCrystalWindow::doCommandDrawSpaceFilling()
{
    if (!crystal)
        return;
    crystal->displayStyle = 2;
    crystal->radiusScale = 2.0f;
    if (!openGLMode)
        crystal->projectDisplayList();
    update();
}

void TCrystalWindow::doCommandToggleShowBonds()
{
    if (!crystal)
        return;
    crystal->showBonds = !crystal->showBonds;
    update();
}

void TCrystalWindow::doCommandToggleDrawUnitCellOutline()
{
    if (!crystal)
        return;
    crystal->drawUnitCellOutline = !crystal->drawUnitCellOutline;
    update();
}

void TCrystalWindow::doCommandToggleDrawOrigin()
{
    if (!crystal)
        return;
    crystal->drawOrigin = !crystal->drawOrigin;
    update();
}

void TCrystalWindow::doCommandToggleDrawLabels()
{
    if (!crystal)
        return;
    crystal->drawLabels = !crystal->drawLabels;
    update();
}

void TCrystalWindow::doCommandToggleDrawZoneAxis()
{
    if (!crystal)
        return;
    crystal->drawZoneAxis = !crystal->drawZoneAxis;
    update();
}

void TCrystalWindow::doCommandToggleShadeAtoms()
{
    if (!crystal)
        return;
    crystal->shadeAtoms = !crystal->shadeAtoms;
    update();
}

void TCrystalWindow::doCommandToggleDrawAntiAliased()
{
    antiAliased = !antiAliased;
    update();
}

// --- background ----------------------------------------------------------------------------------

namespace {

// The plain kinds leave windowColor alone: Choose... offers it again.
void setBackgroundKind(TCrystalWindow& window, int kind)
{
    window.colorKind = kind;
    if (window.openGLMode && window.glWidget)
        window.glWidget->backgroundKind = kind;
    window.update();
}

} // namespace

void TCrystalWindow::doCommandBlackBackground()
{
    setBackgroundKind(*this, 1);
}

void TCrystalWindow::doCommandWhiteBackground()
{
    setBackgroundKind(*this, 2);
}

void TCrystalWindow::doCommandRedBackground()
{
    setBackgroundKind(*this, 3);
}

void TCrystalWindow::doCommandGreenBackground()
{
    setBackgroundKind(*this, 4);
}

void TCrystalWindow::doCommandBlueBackground()
{
    setBackgroundKind(*this, 5);
}

void TCrystalWindow::doCommandCustomBackground()
{
    if (const std::optional<QColor> chosen = userInteraction().getColor(windowColor.toQColor(), QString()))
        windowColor = toColorRGB(*chosen);
    setBackgroundKind(*this, 6);
}

// --- editors ---------------------------------------------------------------------------------------

void TCrystalWindow::doCommandEditBonds()
{
    if (crystal)
        crystal->showBondsDialog();
}

void TCrystalWindow::doCommandShowPolyhedra()
{
    if (!crystal)
        return;
    crystal->showPolyhedra = !crystal->showPolyhedra;
    crystal->buildCoordinationPolyhedra();
    update();
}

void TCrystalWindow::doCommandEditPolyhedra()
{
    if (!crystal)
        return;
    if (!polyhedraDialog)
        polyhedraDialog = new TEditPolyhedraStyleDialog(crystal, this);
    polyhedraDialog->show();
    polyhedraDialog->raise();
    polyhedraDialog->activateWindow();
}

void TCrystalWindow::doCommandViewPolyhedraProperties()
{
    if (!crystal || crystal->polyhedronStyles.isEmpty())
        return;
    if (polyhedraDialog && polyhedraDialog->isVisible())
        polyhedraDialog->hide();
    else
        doCommandEditPolyhedra();
}

void TCrystalWindow::doCommandEditSiteProperties()
{
    if (crystal)
        crystal->showSiteBrowser();
}

void TCrystalWindow::doCommandViewSiteProperties()
{
    if (!crystal)
        return;
    if (crystal->siteBrowser && crystal->siteBrowser->isVisible())
        crystal->siteBrowser->hide();
    else
        crystal->showSiteBrowser();
}

void TCrystalWindow::doCommandEditPlane()
{
    if (!crystal)
        return;
    commitViewEdits();
    if (planeDialog)
        planeDialog->loadFromCrystal();
    else
        planeDialog = new TEditPlaneDialog(crystal, this);
    planeDialog->show();
    planeDialog->raise();
    planeDialog->activateWindow();
}

// --- view and structure --------------------------------------------------------------------------

namespace {

// The shown block becomes na x nb x nc cells, fitted and centred. False
// when the crystal refused the block (it said why and kept the old one).
bool showCells(TCrystal& crystal, int16_t na, int16_t nb, int16_t nc)
{
    if (!crystal.setNumberOfUnitCells(na, nb, nc))
        return false;
    crystal.zoomToFit();
    crystal.centerInView();
    crystal.buildDisplayList();
    return true;
}

} // namespace

void TCrystalWindow::doCommandDrawCrystal()
{
    if (!crystal)
        return;
    commitViewEdits();
    viewSettings.cellsA = crystal->numCellsA;
    viewSettings.cellsB = crystal->numCellsB;
    viewSettings.cellsC = crystal->numCellsC;
    viewSettings.showPlane = crystal->showPlane;
    viewSettings.plane = crystal->planeIndices;
    viewSettings.hideAtomsInside = crystal->hideAtomsInside;
    viewSettings.hideAtomsOutside = crystal->hideAtomsOutside;

    bool accepted = false;
    {
        TViewCrystalDialog dialog(&viewSettings, this);
        accepted = userInteraction().runDialog(&dialog) == QDialog::Accepted;
        if (accepted)
            dialog.saveSettings();
    }
    if (accepted) {
        const Vector4& entered = viewSettings.zoneAxis;
        toWholeFourIndices(entered, viewSettings.directionIsPlaneNormal, viewSettings.fourIndexDirection);
        // Indices that are all 0 name no direction: the view keeps its own.
        if (entered.x != 0.0 || entered.y != 0.0 || entered.z != 0.0) {
            Vector4 direction = entered;
            if (viewSettings.directionIsPlaneNormal)
                crystal->directionNormalToPlane(direction);
            crystal->showZoneAxis(direction);
        }
        crystal->showPlane = viewSettings.showPlane;
        crystal->planeIndices = viewSettings.plane;
        crystal->hideAtomsInside = viewSettings.hideAtomsInside;
        crystal->hideAtomsOutside = viewSettings.hideAtomsOutside;

        viewSettings.cellsA = atLeastOneCell(viewSettings.cellsA);
        viewSettings.cellsB = atLeastOneCell(viewSettings.cellsB);
        viewSettings.cellsC = atLeastOneCell(viewSettings.cellsC);
        if (!showCells(*crystal, viewSettings.cellsA, viewSettings.cellsB, viewSettings.cellsC)) {
            // Refused: the record follows the block that stays, which is
            // rebuilt only for the plane settings just applied.
            viewSettings.cellsA = crystal->numCellsA;
            viewSettings.cellsB = crystal->numCellsB;
            viewSettings.cellsC = crystal->numCellsC;
            crystal->buildDisplayList();
        }
    }
    update();
    if (planeDialog)
        planeDialog->loadFromCrystal();
}

void TCrystalWindow::doCommandDrawNumberOfUnitCells()
{
    if (!crystal)
        return;
    commitViewEdits();
    int16_t na = 0, nb = 0, nc = 0;
    {
        TNumberOfUnitCellsDialog dialog(crystal->numCellsA, crystal->numCellsB, crystal->numCellsC, this);
        if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
            return;
        na = atLeastOneCell(dialog.na);
        nb = atLeastOneCell(dialog.nb);
        nc = atLeastOneCell(dialog.nc);
    }
    if (na == crystal->numCellsA && nb == crystal->numCellsB && nc == crystal->numCellsC)
        return;
    if (showCells(*crystal, na, nb, nc))
        update();
}

void TCrystalWindow::doCommandExtendCrystal()
{
    if (!crystal)
        return;
    int16_t counts[3] = {1, 1, 1};
    bool accepted = false;
    {
        TExtendCrystalDialog dialog(counts, crystal->unitCellAtomCount, this);
        accepted = userInteraction().runDialog(&dialog) == QDialog::Accepted;
        if (accepted)
            dialog.getNumberOfCells();
    }
    if (accepted) {
        // An emptied field means no extension along that axis.
        for (int16_t& n : counts)
            n = atLeastOneCell(n);
        if (crystal->extendCrystal(counts[0], counts[1], counts[2])) {
            // Its rows may show polyhedron kinds of the old structure.
            delete polyhedraDialog;
            polyhedraDialog = nullptr;
        } else {
            // Cells of at least one each: only memory refuses the supercell.
            const double atoms = double(counts[0]) * counts[1] * counts[2] * std::max(crystal->unitCellAtomCount, 0);
            showMessage(atomsMemoryRefusal(atoms, kCrystalBytesPerAtom, "atoms of a crystal"));
        }
    }
    crystal->setNumberOfUnitCells(1, 1, 1);
    crystal->centerInView();
    crystal->buildDisplayList();
    crystal->zoomToFit();
    crystal->projectDisplayList();
    update();
}

void TCrystalWindow::doCommandScaleUnitCellVolume()
{
    if (!crystal)
        return;
    float factors[3] = {1.0f, 1.0f, 1.0f};
    bool accepted = false;
    {
        TChangeBoundingVolumeDialog dialog(crystal, factors, this);
        accepted = userInteraction().runDialog(&dialog) == QDialog::Accepted;
        if (accepted)
            dialog.getScaling();
    }
    if (accepted) {
        // A factor of 0 (also text that is no number) or below would leave
        // the cell without length along that axis.
        if (!(factors[0] > 0.0f && factors[1] > 0.0f && factors[2] > 0.0f) || !std::isfinite(factors[0])
            || !std::isfinite(factors[1]) || !std::isfinite(factors[2])) {
            showMessage(QStringLiteral("The scaling factors must be numbers greater than 0."));
            return;
        }
        crystal->scaleUnitCellVolume(factors[0], factors[1], factors[2]);
        delete polyhedraDialog;
        polyhedraDialog = nullptr;
    }
    update();
}

// --- lattice views -----------------------------------------------------------------------------------

namespace {

void showLatticeView(TCrystalWindow& window, int mode)
{
    TCrystal* crystal = window.crystal;
    if (!crystal)
        return;
    window.commitViewEdits();
    if (crystal->latticeView == mode)
        return;
    crystal->latticeView = mode;
    if (!crystal->reciprocalLattice) {
        auto* lattice = new TRecipLattice(crystal, kSADPattern);
        // On black or white the pattern takes the opposite colour for good;
        // it keeps it when the background changes later.
        const ColorRGB* contrast = window.colorKind == 1   ? &kWhiteColor
                                   : window.colorKind == 2 ? &kBlackColor
                                                           : nullptr;
        if (contrast) {
            lattice->spotColor = *contrast;
            lattice->textColor = *contrast;
            lattice->spotColorSet = true;
            lattice->textColorSet = true;
        }
        crystal->reciprocalLattice = lattice;
    }
    window.update();
}

} // namespace

void TCrystalWindow::doCommandViewRealLattice()
{
    if (!crystal || crystal->latticeView == 0)
        return;
    crystal->latticeView = 0;
    update();
}

void TCrystalWindow::doCommandViewReciprocalLattice()
{
    showLatticeView(*this, 1);
}

void TCrystalWindow::doCommandViewRealAndReciprocalLattice()
{
    showLatticeView(*this, 2);
}

void TCrystalWindow::doSetReciprocalLatticeOptions()
{
    if (!crystal || (crystal->latticeView != 1 && crystal->latticeView != 2))
        return;
    if (TRecipLattice* lattice = crystal->reciprocalLattice; lattice && !lattice->isComputing())
        lattice->editReciprocalLatticeSettings();
    update();
}

// --- diffraction patterns ------------------------------------------------------------------------------

namespace {

// The pattern of a copy of the window's crystal (owned by the lattice): its
// options dialog, then on OK a pattern window titled caption + the crystal's
// name. A cancelled dialog deletes the lattice with its copy.
template <typename OptionsDialog>
void openPatternWindow(TCrystalWindow& window, DiffractionPatternKind kind, const QString& caption)
{
    TCrystal* crystal = window.crystal;
    if (!crystal)
        return;
    window.commitViewEdits();
    // The table is built after the dialog, for the largest g and the
    // orientation it asks for: a large cell is not computed twice, nor
    // before the dialog shows.
    auto* lattice = new TRecipLattice(new TCrystal(*crystal), kind, true, false);
    if (kind == kSADPattern || kind == kKinematicalCBEDPattern) {
        if (kind == kKinematicalCBEDPattern) {
            lattice->indexDiffractionSpots = true;
            lattice->drawKikuchiLines = true;
        }
        lattice->setZoneAxis(Vector4(0.0, 0.0, 1.0, 0.0));
        lattice->setMicroscope(TMicroscope());
        if (kind == kKinematicalCBEDPattern)
            lattice->showSecondLabel = false;
    }
    bool accepted = false;
    {
        OptionsDialog dialog(lattice, &window);
        accepted = userInteraction().runDialog(&dialog) == QDialog::Accepted;
    }
    if (!accepted) {
        delete lattice;
        return;
    }
    // A long computation shows its progress; Cancel opens no window.
    lattice->buildReflectionTable(false);
    if (!lattice->hasTable()) {
        delete lattice;
        return;
    }
    // The x axis left to the program is the shortest strong reflection of
    // the zone, which only the table tells; the dialog's rotations (and a
    // CBED beam's tilt) come after it.
    const Vector4& x = lattice->xAxis;
    if (kind != kRingPattern && x.x == 0.0 && x.y == 0.0 && x.z == 0.0) {
        lattice->setZoneAxis(lattice->zoneAxis);
        if (kind == kKinematicalCBEDPattern) {
            // A tilt typed before there was an x axis is measured from it now:
            // a direction as typed, angles by their azimuth.
            const Vector4& t = lattice->tiltDirection;
            if (t.x != 0.0 || t.y != 0.0 || t.z != 0.0)
                lattice->decomposeTilt(t, &lattice->rotationTheta, &lattice->rotationPhi);
            else
                lattice->setBeamTilt(lattice->rotationTheta, lattice->rotationPhi);
        } else {
            if (lattice->rotationX != 0.0)
                lattice->rotateAboutCoordinateAxis(lattice->rotationX, 0);
            if (lattice->rotationY != 0.0)
                lattice->rotateAboutCoordinateAxis(lattice->rotationY, 1);
        }
    }
    TDiffractionWindow* patternWindow = openDiffractionWindow(lattice);
    patternWindow->setWindowTitle(caption + crystal->nameText());
    setCurrentTool(kPointerTool);
    // A minimum that leaves the central beam alone is told, not left to be guessed.
    tellWhenPatternIsEmpty(*lattice);
}

} // namespace

void TCrystalWindow::doCommandCreateKinematicalSADPattern()
{
    openPatternWindow<TSADPatternOptionsDialog>(*this, kSADPattern, QStringLiteral("SAD Pattern of "));
}

void TCrystalWindow::doCommandCreatePowderDiffractionPattern()
{
    openPatternWindow<TRingPatternOptionsDialog>(*this, kRingPattern,
                                                 QStringLiteral("Powder Diffraction Pattern of "));
}

void TCrystalWindow::doCommandCreateKinematicalCBEDPattern()
{
    openPatternWindow<TKCBEDPatternOptionsDialog>(*this, kKinematicalCBEDPattern,
                                                  QStringLiteral("Kinematical CBED Pattern of "));
}

// --- other analyses ----------------------------------------------------------------------------------------

void TCrystalWindow::doCommandNewCrossSection()
{
    if (!crystal)
        return;
    commitViewEdits();
    CrossSectionParameters parameters;
    parameters.crystal = crystal;
    parameters.zoneAxisH = 0.0;
    parameters.zoneAxisK = 0.0;
    parameters.zoneAxisL = 1.0;
    parameters.zoneAxisFourth = 0.0;
    parameters.width = 50.0f;
    parameters.height = 50.0f;
    parameters.depth = 10.0f;
    parameters.specifiedDepth = 10.0f;
    const float repeat = static_cast<float>(crossSectionRepeat(*crystal, Vector4(0.0, 0.0, 1.0, 0.0), false));
    parameters.integralDepth = repeat;
    parameters.integralDepthButton = true;
    parameters.useFixedDepth = false;
    parameters.timesRepeatDistance = 1;
    parameters.repeatDistance = repeat;
    parameters.viewDirectionHKL = false;
    // A build cancelled in its progress window comes back to the dialog,
    // with what was typed, as a refused one would.
    for (bool cancelled = true; cancelled;) {
        {
            TCreateNewCrossSectionDialog dialog(&parameters, this);
            if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
                return;
            dialog.saveParameters();
        }
        openCrossSectionWindow(crystal, parameters, QStringLiteral("Cross Section of ") + windowTitle(), &cancelled);
    }
}

void TCrystalWindow::doCommandMatrixPrecipitateDiffraction()
{
    if (crystal)
        openMatrixPrecipitateDiffraction(crystal, this);
}

void TCrystalWindow::doCommandCreateOctahedralParticle()
{
    if (crystal)
        runOctahedralParticleCommand(this);
}

void TCrystalWindow::doCommandCreateBrillouinZone()
{
    if (!crystal)
        return;
    TShape* zone = crystal->createBrillouinZone();
    if (!zone)
        return;
    auto* window = new TWindow(nullptr);
    // Its menus get their updaters and commands like every other window's.
    window->connectActions();
    window->setWindowTitle(QStringLiteral("Brillouin Zone"));
    window->addObject(zone);
    // Its corners are a few units from the centre: zoomed to fill about
    // two thirds of the window.
    double farthest = 0.0;
    for (int i = 0; i < zone->faces.count; ++i)
        for (int j = 0; j < zone->faces.at(i)->cornerCount(); ++j)
            farthest = std::max(farthest, vectorLength(*zone->faces.at(i)->cornerAt(j)));
    if (farthest > 0.0)
        zone->setScale(std::min(window->width(), window->height()) / 3.0 / farthest);
    zone->setCenter(static_cast<float>(window->width() / 2), static_cast<float>(window->height() / 2), 0.0f);
    window->show();
}

// --- movie -----------------------------------------------------------------------------------------------------

void TCrystalWindow::doCommandCreateMovie()
{
    if (!crystal)
        return;
    const QString folder =
        QSettings().value(QStringLiteral("structurefile/opendirectory"), QDir::homePath()).toString();
    const std::optional<QString> path = askSaveTarget(tr("Save Movie File"), folder + "/" + windowTitle(),
                                                      tr("Movie File (*.mpg)"), VideoEncoder::movieSaveTarget);
    if (!path)
        return;
    QString axis;
    {
        TCreateMovieDialog dialog(this);
        if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
            return;
        axis = dialog.chosenAxis();
    }
    // A running animation would reset the axis when the recording stops it.
    if (animating)
        stopAnimation();
    movieFrameCount = 120;
    if (axis == QLatin1String("rotateX")) {
        rotationAxis = 0;
    } else if (axis == QLatin1String("rotateY")) {
        rotationAxis = 1;
    } else if (axis == QLatin1String("rotateZ")) {
        rotationAxis = 2;
    } else if (axis == QLatin1String("rotateXYZ")) {
        rotationAxis = 4;
        movieFrameCount = 360;
    } else if (axis == QLatin1String("rotate111")) {
        rotationAxis = 3;
    } else {
        rotationAxis = 1;
    }
    // The recording hides the zone label and shows it again at its end.
    startMovie(*path);
}
