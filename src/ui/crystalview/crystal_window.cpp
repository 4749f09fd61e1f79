#include "ui/crystalview/crystal_window.h"

#include "ui/frame/small_widgets.h"
#include "ui/frame/app_state.h"
#include "ui/frame/log_window.h"
#include "ui/frame/picture_saving.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_atoms_state.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/vantrel_structure_file.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/dialogs/edit_plane_dialog.h"
#include "ui/dialogs/edit_polyhedra_style_dialog.h"
#include "ui/dialogs/view_crystal_data_dialog.h"
#include "ui/dialogs/view_crystal_dialog.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/gl3d/opengl_widget.h"
#include "model/nano/particle_parameters.h"

#include <QPointer>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

QList<TCrystalWindow*> gCrystalWindowList;
int gCrystalWindowCount = 0;

namespace {

constexpr int kViewWidth = 750;
constexpr int kViewHeight = 620;

int evenDown(int n)
{
    return n & ~1;
}

ColorRGB backgroundColorOfKind(int kind, const ColorRGB& custom)
{
    const ColorRGB* plain = plainBackgroundColor(kind);
    return plain ? *plain : custom;
}

} // namespace

// --- construction ------------------------------------------------------------------

TCrystalWindow::TCrystalWindow(TCommander* commander) : TWindow(commander)
{
    kind = kCrystalWindowKind;
    connectActions();
    registerCrystalWindow();
}

TCrystalWindow::TCrystalWindow(TCrystal* newCrystal, const QString& fileName) : TWindow(nullptr)
{
    kind = kCrystalWindowKind;
    crystal = newCrystal;
    filePath = fileName;

    if (crystal) {
        if (fileName.isEmpty()) {
            takeCrystalName();
        } else {
            takeFileName(fileName);
        }
        crystal->setViewRect(QRect(0, 0, kViewWidth, kViewHeight));
    }

    if (crystal && crystal->useOpenGL) {
        crystal->setWindow(this);
        setUseOpenGL(1);
    } else {
        setUseOpenGL(0);
    }

    if (crystal) {
        fitCrystalToCentralWidget();
        float x = 0.0f, y = 0.0f, z = 0.0f;
        crystal->blockSize(&x, &y, &z);
        viewRadius = 0.5f * std::max({x, y, z}) + 6.0f;
        loadViewSettings();
        crystal->centerInView();
        // The next icosahedral particle is offered in this crystal's first
        // element (only a real one: the record must stay an element).
        if (crystal->basisAtomCount > 0 && crystal->basisAtoms
            && isValidAtomicNumber(crystal->basisAtoms[0].atomicNumber))
            icosahedralParticleParameters.atomicNumber = crystal->basisAtoms[0].atomicNumber;
    }
    showStatusInfo(this, tr("Info:"));
    connectActions();
    registerCrystalWindow();
}

TCrystalWindow::~TCrystalWindow()
{
    // A movie being recorded is stopped (and not written) while the crystal
    // is still there to restore the zone label.
    if (recording)
        stopMovie();
    // The central widget is a child and goes after this body; it must not
    // reach the crystal any more.
    if (crystalArea)
        crystalArea->crystal = nullptr;
    if (glWidget)
        glWidget->crystal = nullptr;
    // The crystal's editors point into it: they go first.
    delete polyhedraDialog;
    polyhedraDialog = nullptr;
    delete planeDialog;
    planeDialog = nullptr;
    delete crystal;
    crystal = nullptr;
    if (gCrystalWindowList.removeOne(this))
        --gCrystalWindowCount;
}

void TCrystalWindow::registerCrystalWindow()
{
    ++gCrystalWindowCount;
    gCrystalWindowList.append(this);
}

void TCrystalWindow::takeFileName(const QString& fileName)
{
    const QFileInfo info(fileName);
    crystal->fileInfo = info;
    crystal->hasFile = true;
    setWindowFilePath(fileName);
    baseName = info.completeBaseName();
    crystal->setName(baseName);
    setUniqueWindowTitle(baseName);
}

void TCrystalWindow::takeCrystalName()
{
    QString title = crystal->nameText();
    if (title.isEmpty()) {
        title = QStringLiteral("untitled");
        crystal->setName(title);
    }
    setUniqueWindowTitle(title);
}

void TCrystalWindow::loadViewSettings()
{
    viewSettings.cellsA = viewSettings.cellsB = viewSettings.cellsC = 1;
    viewSettings.fourIndex = false;
    viewSettings.hexagonal = crystal->hexagonalAxes;
    viewSettings.zoneAxis = crystal->zoneAxis;
    toWholeFourIndices(crystal->zoneAxis, false, viewSettings.fourIndexDirection);
    viewSettings.directionIsPlaneNormal = false;
    viewSettings.showPlane = crystal->showPlane;
    viewSettings.plane = crystal->planeIndices;
    viewSettings.hideAtomsInside = crystal->hideAtomsInside;
    viewSettings.hideAtomsOutside = crystal->hideAtomsOutside;
}

void TCrystalWindow::fitCrystalToCentralWidget()
{
    QWidget* central = centralWidget();
    const QRect area = central ? central->rect() : QRect(0, 0, kViewWidth, kViewHeight);
    crystal->bounds = QRect(0, 0, area.width(), area.height());
}

void TCrystalWindow::centerCrystalView()
{
    if (crystal)
        crystal->centerInView();
}

void TCrystalWindow::setUniqueWindowTitle(const QString& title)
{
    auto taken = [this](const QString& candidate) {
        for (TCrystalWindow* window : gCrystalWindowList)
            if (window != this && window->windowTitle() == candidate)
                return true;
        return false;
    };
    QString unique = title;
    for (int n = 1; taken(unique); ++n)
        unique = title + "-" + QString::number(n);
    setWindowTitle(unique);
}

void TCrystalWindow::setWindowColor(int newKind)
{
    colorKind = newKind;
    if (newKind >= 1 && newKind <= 5)
        windowColor = backgroundColorOfKind(newKind, windowColor);
}

void TCrystalWindow::setUseOpenGL(int on)
{
    if (on && !glWidget) {
        // Without an OpenGL context the crystal stays in its 2-D view.
        QString why;
        if (!openGLAvailable(&why)) {
            showMessage(QStringLiteral("The crystal cannot be shown with OpenGL. ") + why);
            on = 0;
        }
    }
    openGLMode = on ? 1 : 0;
    if (on)
        showOpenGLView();
    else
        showDrawingArea();
}

void TCrystalWindow::showOpenGLView()
{
    if (glWidget)
        return;
    if (crystal && !crystal->useOpenGL)
        crystal->setOpenGLMode(true);
    auto* view = new TOpenGLWidget(this);
    view->crystal = crystal;
    view->backgroundKind = colorKind;
    if (QWidget* old = centralWidget())
        view->setGeometry(QRect(old->geometry().topLeft(),
                                QSize(evenDown(old->width()), evenDown(old->height()))));
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setFocusPolicy(Qt::WheelFocus);
    view->setLighting(lightPosition, material, specular);
    if (crystal) {
        crystal->setDrawingArea(nullptr);
        crystal->setWindow(this);
        if (TObjectList* notes = crystal->annotations)
            for (int i = 0; i < notes->count; ++i)
                if (TObject* note = notes->objectAtIndex(i)) {
                    note->setWindow(this);
                    note->drawingArea = nullptr;
                }
    }
    drawingArea = nullptr;
    // The old area may be the one whose menu asked for the switch: it goes
    // once its event is over, and stops reaching the crystal now.
    QWidget* old = takeCentralWidget();
    setCentralWidget(view);
    glWidget = view;
    view->show();
    if (crystalArea) {
        crystalArea->crystal = nullptr;
        crystalArea->hide();
        crystalArea->deleteLater();
        crystalArea = nullptr;
    } else if (old) {
        old->deleteLater();
    }
}

void TCrystalWindow::showDrawingArea()
{
    if (crystalArea && !glWidget)
        return;
    if (glWidget) {
        // The next OpenGL view starts with the lighting changed in this one.
        std::copy(glWidget->lightPosition, glWidget->lightPosition + 4, lightPosition);
        std::copy(glWidget->ambientDiffuse, glWidget->ambientDiffuse + 4, material);
        std::copy(glWidget->specular, glWidget->specular + 4, specular);
    }
    auto* area = new TCrystalDrawingArea(crystal, this);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    area->setFocusPolicy(Qt::WheelFocus);
    QWidget* old = takeCentralWidget();
    setCentralWidget(area);
    crystalArea = area;
    drawingArea = area;
    if (glWidget) {
        glWidget->crystal = nullptr;
        glWidget->hide();
        glWidget->deleteLater();
        glWidget = nullptr;
    } else if (old) {
        old->deleteLater();
    }
    if (crystal) {
        crystal->setWindow(this);
        crystal->setDrawingArea(area);
        if (TObjectList* notes = crystal->annotations)
            for (int i = 0; i < notes->count; ++i)
                if (TObject* note = notes->objectAtIndex(i))
                    note->setDrawingArea(area);
        if (crystal->reciprocalLattice)
            crystal->reciprocalLattice->setDrawingArea(area);
        if (crystal->useOpenGL)
            crystal->setOpenGLMode(false);
        crystal->centerInView();
        crystal->projectDisplayList();
    }
}

DoublePoint TCrystalWindow::mapToGLWindow(const DoublePoint& p)
{
    if (!openGLMode || !glWidget)
        return p;
    const Vector3 w = glWidget->projectToWindow(Vector3(p.x, p.y, 0.0));
    return DoublePoint{w.x, w.y};
}

void TCrystalWindow::renderGLText(int x, int y, const QString& text)
{
    TOpenGLWidget::renderText(glWidget, x, y, text);
}

SelectionDrawFlags TCrystalWindow::selectionDrawFlags() const
{
    SelectionDrawFlags flags;
    if (const TCrystalDrawingArea* area = crystalArea) {
        flags.dimInside = area->dimInsideSelection;
        flags.dimOutside = area->dimOutsideSelection;
        flags.drawInside = area->drawInsideSelection;
        flags.drawOutside = area->drawOutsideSelection;
    }
    return flags;
}

Vector3 TCrystalWindow::mapToGLWindow3D(const Vector3& p)
{
    if (!openGLMode || !glWidget)
        return p;
    return glWidget->projectToWindow(p);
}

DoublePoint TCrystalWindow::windowToModel(const QPoint& pixel)
{
    if (!crystal)
        return DoublePoint{double(pixel.x()), double(pixel.y())};
    QWidget* view = centralWidget();
    const double w = view ? view->width() : width(), h = view ? view->height() : height();
    // Pixels per angstrom: the OpenGL view's own scale, else the 2-D zoom.
    double perAngstrom = crystal->zoom;
    if (openGLMode && glWidget)
        perAngstrom = glWidget->pixelsPerModelUnit();
    if (!(perAngstrom > 0.0))
        perAngstrom = 1.0;
    return DoublePoint{(pixel.x() - w / 2.0) / perAngstrom, (h / 2.0 - pixel.y()) / perAngstrom};
}

void TCrystalWindow::projectPointInView(Vector3& rotated, Vector3& point)
{
    if (!crystal) {
        rotated = point;
        return;
    }
    if (!openGLMode) {
        const int viewHeight = crystalArea ? crystalArea->height() : crystal->viewRect.height();
        projectThroughCrystalView(*crystal, viewHeight, rotated, point);
        return;
    }
    const Matrix4& m = crystal->viewMatrix;
    const double half[3] = {crystal->numCellsA * 0.5, crystal->numCellsB * 0.5, crystal->numCellsC * 0.5};
    double r[3], k[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = m[i][0] * point.x + m[i][1] * point.y + m[i][2] * point.z;
        k[i] = m[i][0] * half[0] + m[i][1] * half[1] + m[i][2] * half[2];
    }
    rotated = Vector3(r[0], r[1], r[2]);
    point = Vector3(r[0] - k[0] + crystal->panX, r[1] - k[1] + crystal->panY, r[2] - k[2]);
}

void TCrystalWindow::projectPoint3D(Vector3& out, const Vector3& in)
{
    Vector3 rotated, point = in;
    projectPointInView(rotated, point);
    out = point;
}

void TCrystalWindow::addCutAtom(const AtomSite* atom)
{
    if (!atom)
        return;
    AtomSite copy(*atom);
    copy.state = kAtomNormal;
    copy.opacity = 1.0f;
    copy.occupancy = std::fabs(copy.occupancy);
    cutAtoms.push_back(copy);
}

void TCrystalWindow::clearCutAtoms()
{
    cutAtoms.clear();
}

void TCrystalWindow::doCommandToggleUseOpenGL()
{
    setUseOpenGL(openGLMode ? 0 : 1);
    update();
    redraw();
}

// --- picture -------------------------------------------------------------------------

void TCrystalWindow::renderToImage(QImage* out)
{
    if (!out)
        return;
    if (openGLMode && glWidget) {
        QImage frame = glWidget->grabFramebuffer();
        const int w = std::max(2, evenDown(frame.width())), h = std::max(2, evenDown(frame.height()));
        *out = frame.copy(0, 0, w, h);
        return;
    }
    if (!crystalArea) {
        *out = QImage();
        return;
    }
    // The drawing area's own painting, cut to even sizes for movie frames.
    const int width = std::max(2, evenDown(crystalArea->width()));
    const int height = std::max(2, evenDown(crystalArea->height()));
    *out = paintedPicture(crystalArea->size(), QRect(0, 0, width, height),
                          [this](QPainter& painter) { crystalArea->paintPicture(painter); });
}

QPixmap* TCrystalWindow::createPixmap()
{
    QImage picture;
    renderToImage(&picture);
    return new QPixmap(QPixmap::fromImage(picture));
}

// --- window operations -------------------------------------------------------------------

void TCrystalWindow::showInfo(const char* text)
{
    const QString line = QString::fromUtf8(text ? text : "");
    showStatusInfo(this, QStringLiteral("Info: ") + line);
    logString(line + '\n');
}

void TCrystalWindow::redraw()
{
    update();
}

void TCrystalWindow::update()
{
    if (QWidget* view = centralWidget())
        view->update();
    if (!isActiveWindow())
        activateWindow();
}

void TCrystalWindow::activateWindow()
{
    QWidget::activateWindow();
}

void TCrystalWindow::enableTools()
{
    enableAllTools();
    for (int tool : {kAddAtomTool, kDeleteAtomTool, kMoveAtomTool, kInterfaceTool, kUnitCellTool})
        disableTool(tool);
}

TObjectOwner* TCrystalWindow::installedDrawingArea()
{
    return crystalArea;
}

Vector3 TCrystalWindow::shadingLightPosition() const
{
    return Vector3{lightPosition[0], lightPosition[1], lightPosition[2]};
}

void TCrystalWindow::resizeEvent(QResizeEvent* event)
{
    TWindow::resizeEvent(event);
    if (!crystal)
        return;
    if (QWidget* view = centralWidget()) {
        const QRect current = view->geometry();
        const QSize even(evenDown(current.width()), evenDown(current.height()));
        if (even != current.size())
            view->setGeometry(QRect(current.topLeft(), even));
        crystal->setViewRect(QRect(QPoint(0, 0), view->size()));
        crystal->bounds = QRect(0, 0, view->width(), view->height());
    }
}

// --- closing -----------------------------------------------------------------------------------

namespace {
// Set while Alt+Shift closes the other crystal windows: each of them closes
// alone, without closing the rest again.
bool gClosingOtherCrystalWindows = false;
} // namespace

void TCrystalWindow::closeEvent(QCloseEvent* event)
{
    if (gQuitStage == QuitStage::Closing) { // Quit has asked already
        event->accept();
        stopMovie();
        return;
    }
    // Alt+F4 is the usual close key and arrives with Alt held: Alt alone
    // changes nothing, and with Shift every other crystal window is closed
    // too. Each window with unsaved changes asks its own question. The keys
    // are read as they are now: a flag stored with the last input event
    // stays set when Alt was released in another application.
    if (altKeyDown() && shiftKeyDown() && !gClosingOtherCrystalWindows) {
        gClosingOtherCrystalWindows = true;
        const QList<QPointer<TCrystalWindow>> others(gCrystalWindowList.begin(), gCrystalWindowList.end());
        for (const QPointer<TCrystalWindow>& other : others)
            if (other && other != this && gCrystalWindowList.contains(other.data()))
                other->close();
        gClosingOtherCrystalWindows = false;
    }
    if (canClose()) {
        event->accept();
        stopMovie();
    } else {
        event->ignore();
    }
}

bool TCrystalWindow::canClose()
{
    // Whatever keys are held: a close never throws away unsaved work.
    if (!crystal || !crystal->modified)
        return true;
    // Named as the window is called now: after Save As that is the file's
    // name, no longer the name the crystal was built under.
    switch (askToSaveChanges(QStringLiteral("Crystal"), windowTitle().remove(QStringLiteral("[*]")))) {
    case kSaveChanges:
        // Closing after a cancelled or failed save would lose the crystal.
        return saveCrystal();
    case kDiscardChanges:
        // Asked once: the close that follows does not ask again. Quit keeps
        // the changes until every window agreed to close.
        if (gQuitStage != QuitStage::Asking)
            crystal->modified = false;
        return true;
    default: return false;
    }
}

void TCrystalWindow::doCommandClose()
{
    close();
}

// --- saving --------------------------------------------------------------------------------------

bool TCrystalWindow::saveCrystal()
{
    if (!crystal)
        return false;
    QString path = crystal->fileInfo.absoluteFilePath();
    // Only a native file is written in place: after Save As CIF or XYZ, or
    // for a crystal read from such a file, the native text would overwrite a
    // file beside it under another suffix while the window kept pointing at
    // the old one, so Save asks for a name instead.
    // The question proposes the crystal's own file (as a native one): Save
    // is meant to write that file, not a second one in the last folder opened.
    if (crystal->atomsEdited || !crystal->hasFile || structureFileFormatOfPath(path) != kStructureFileNative) {
        if (!crystal->hasFile)
            return saveCrystalAs();
        return saveCrystalAs(crystal->fileInfo.absolutePath() + QLatin1Char('/')
                             + crystal->fileInfo.completeBaseName() + QStringLiteral(".at"));
    }
    if (!writeVantrelFile(*crystal, path))
        return false;
    crystal->modified = false;
    return true;
}

QString TCrystalWindow::proposedFileBaseName() const
{
    if (!baseName.isEmpty())
        return baseName;
    // A crystal whose file is not native (read from or saved as CIF or XYZ)
    // is offered that file's name.
    if (crystal && crystal->hasFile)
        return crystal->fileInfo.completeBaseName();
    // A crystal made by a command (a nanotube, a particle, a pasted copy)
    // has no file yet: its own name, which the title shows. A separator in
    // it would turn part of the name into a folder.
    QString name = crystal ? crystal->nameText().trimmed() : QString();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name.isEmpty() ? QStringLiteral("untitled") : name;
}

bool TCrystalWindow::saveCrystalAs(const QString& proposedPath)
{
    if (!crystal)
        return false;
    QString proposed = proposedPath;
    if (proposed.isEmpty()) {
        const QString folder =
            QSettings().value(QStringLiteral("structurefile/opendirectory"), QDir::homePath()).toString();
        proposed = folder + "/" + proposedFileBaseName() + ".at";
    }
    // The native writer writes structure (.at) files: a name without a known
    // suffix gets it, one with another format's suffix is refused.
    const std::optional<QString> chosen =
        askSaveTarget(tr("Save File As"), proposed, tr("Text Files (*.at)"), [](const QString& path) {
            return acceptedSaveTarget(path, {QStringLiteral("at")}, QStringLiteral("the crystal"),
                                      QStringLiteral("structure (.at) files"));
        });
    if (!chosen)
        return false;
    // What is saved is what the view shows.
    if (crystal->atomsEdited)
        crystal->makeShownAtomsUnitCell();
    QString path = *chosen;
    if (!writeVantrelFile(*crystal, path))
        return false;

    const QFileInfo info(path);
    crystal->fileInfo = info;
    crystal->hasFile = true;
    crystal->modified = false;
    filePath = path;
    setWindowFilePath(path);
    baseName = info.completeBaseName();
    setWindowTitle(baseName);
    return true;
}

void TCrystalWindow::doCommandSave()
{
    saveCrystal();
}

void TCrystalWindow::doCommandSaveAs()
{
    saveCrystalAs();
}

void TCrystalWindow::dismissEditPolyhedra()
{
    if (polyhedraDialog)
        polyhedraDialog->hide();
}

void TCrystalWindow::doCommandShowCrystalData()
{
    if (!crystal)
        return;
    int result = 0;
    {
        // The dialog edits its own copy; the window's crystal changes only here.
        TViewCrystalDataDialog dialog(crystal, this);
        result = userInteraction().runDialog(&dialog);
        if (result == QDialog::Accepted && dialog.modified) {
            crystal->assignStructure(*dialog.workingCrystal);
            crystal->modified = true;
        }
    }
    if (result == QDialog::Accepted)
        update();
}

// --- lighting ------------------------------------------------------------------------------------

void TCrystalWindow::moveLightUp()
{
    lightPosition[1] += 0.1f;
    if (openGLMode && glWidget)
        glWidget->moveLightUp();
}

void TCrystalWindow::moveLightDown()
{
    lightPosition[1] -= 0.1f;
    if (openGLMode && glWidget)
        glWidget->moveLightDown();
}

void TCrystalWindow::moveLightLeft()
{
    lightPosition[0] -= 0.1f;
    if (openGLMode && glWidget)
        glWidget->moveLightLeft();
}

void TCrystalWindow::moveLightRight()
{
    lightPosition[0] += 0.1f;
    if (openGLMode && glWidget)
        glWidget->moveLightRight();
}

void TCrystalWindow::setBrightMaterial()
{
    for (int i = 0; i < 3; ++i) {
        material[i] = 0.8f;
        specular[i] = 0.8f;
    }
    if (openGLMode && glWidget)
        glWidget->setBrightMaterial();
}

void TCrystalWindow::resetLighting()
{
    if (openGLMode && glWidget)
        glWidget->resetLighting();
}

// --- opening -------------------------------------------------------------------------------------

TCrystalWindow* openCrystalWindow(TCrystal* crystal)
{
    auto* window = new TCrystalWindow(crystal, QString());
    window->setWindowColor(1);
    window->show();
    addToWindowsMenus(window);
    return window;
}
