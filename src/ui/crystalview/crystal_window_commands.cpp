// The crystal window's file and edit commands: saving in the other formats,
// reverting, printing, the window picture, the clipboards, duplicating, and
// the commands that act on the annotations, the atom selection, the 3-D
// selection and the background picture of the 2-D view.

#include "ui/crystalview/crystal_window.h"
#include "ui/frame/picture_saving.h"

#include "model/annotations/3d_selection.h"
#include "model/annotations/selection.h"
#include "core/system_memory.h"
#include "model/crystal/cif_dictionaries.h"
#include "model/movie/gif_writer.h"
#include "ui/frame/log_window.h"
#include "ui/frame/object_clipboard.h"
#include "ui/app/open_commands.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_writer.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_atoms_state.h"
#include "model/crystal/randomize_settings.h"
#include "model/crystal/slice_series.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_source.h"
#include "model/crystal/structure_file_saving.h"
#include "model/crystal/replaced_cif_blocks.h"
#include "model/crystal/xyz_file.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/gl3d/opengl_widget.h"
#include "model/image/image.h"
#include "model/imagefiles/open_image_file.h"
#include "model/nano/plane.h"
#include "model/nano/shape.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

QString structureFolder()
{
    return QSettings().value(QStringLiteral("structurefile/opendirectory"), QDir::homePath()).toString();
}

// The save dialog of the export commands: the path the writer will write
// (its suffix added to a name without a known one); empty when cancelled,
// when the name has the suffix of another format (refused with a message,
// before anything is asked or written), or when the user would not replace
// that file.
QString askExportPath(const QString& proposed, const QString& filter, const QString& suffix, const QString& what,
                      const QString& writes)
{
    // One structure replacing a CIF of several data blocks (the crystal's own
    // file, say) loses the others: the question says so.
    return askSaveTarget(
               QObject::tr("Save File"), proposed, filter,
               [&](const QString& chosen) { return acceptedSaveTarget(chosen, {suffix}, what, writes); },
               replacedCifBlocksLoss)
        .value_or(QString());
}

// Reads the crystal of a structure file for Revert; null after the reader or
// this function has said what went wrong.
TCrystal* rereadStructureFile(QFile& file, const QString& path, int format)
{
    if (format == kStructureFileCif) {
        file.close();
        CifStructures structures;
        if (!readCifStructures(cifDictionaryDirectory(), path, structures))
            return nullptr;
        // A file of several data blocks reverts to its first structure.
        return structures.take(0);
    }

    QString reason;
    try {
        QByteArray text;
        if (!readLatin1Text(file, text, &reason))
            throw 0;
        file.close();
        // The readers would see the text only up to a NUL byte.
        if (format != kStructureFileEms)
            reason = nulByteProblem(text);
        if (!reason.isEmpty())
            throw 0;
        // The reader's refusal names the file, as on every way of opening it.
        const StructureFileSource source(path);
        auto record = std::make_unique<StructureFileRecord>(text.constData(), format);
        if (!record->ok)
            return nullptr; // the reader has reported it
        return new TCrystal(record.release());
    } catch (const std::bad_alloc& failure) {
        showMessage(QStringLiteral("Encountered an error reading the file %1\n%2")
                        .arg(QDir::toNativeSeparators(path), notEnoughMemoryText(failure, QStringLiteral("its structure"))));
        return nullptr;
    } catch (...) {
        QString message = QStringLiteral("Encountered an error reading the file %1").arg(QDir::toNativeSeparators(path));
        if (!reason.isEmpty())
            message += '\n' + reason;
        showMessage(message);
        return nullptr;
    }
}

} // namespace

void TCrystalWindow::commitViewEdits()
{
    if (crystal && crystal->atomsEdited)
        crystal->makeShownAtomsUnitCell();
}

// --- file commands ---------------------------------------------------------------------------

namespace {

// Save As CIF, XYZ and view XYZ: the file proposed from the window title in
// the structure folder. A whole-crystal export writes what the view shows
// and, once written, becomes the crystal's file.
void exportCrystal(TCrystalWindow& window, const char* suffix, CrystalFileWriter write, bool wholeCrystal)
{
    if (!window.crystal)
        return;
    const QString extension = QString::fromLatin1(suffix);
    QString path = askExportPath(structureFolder() + "/" + window.windowTitle() + "." + extension,
                                 QObject::tr("Text Files (*.%1)").arg(extension), extension,
                                 wholeCrystal ? QStringLiteral("the crystal") : QStringLiteral("the view"),
                                 QStringLiteral("%1 (.%2) files").arg(extension.toUpper(), extension));
    if (path.isEmpty())
        return;
    if (wholeCrystal)
        window.commitViewEdits();
    if (!write(*window.crystal, path) || !wholeCrystal)
        return;
    window.crystal->fileInfo = QFileInfo(path);
    window.crystal->hasFile = true;
}

} // namespace

void TCrystalWindow::doCommandSaveAsCIFFile()
{
    exportCrystal(*this, "cif", saveAsCIFFile, true);
}

void TCrystalWindow::doCommandSaveAsXYZFile()
{
    exportCrystal(*this, "xyz", saveAsXYZFile, true);
}

void TCrystalWindow::doCommandSaveViewAsXYZFile()
{
    exportCrystal(*this, "xyz", saveViewAsXYZFile, false);
}

void TCrystalWindow::doCommandSliceUnitCell()
{
    if (crystal)
        sliceUnitCellToFiles(*crystal);
}

void TCrystalWindow::doCommandRevertToSaved()
{
    if (!crystal || !crystal->hasFile)
        return;
    const QString path = crystal->fileInfo.absoluteFilePath();
    QFile file(path);
    if (!openForReading(file))
        return;
    // An emptied file is told as every way of opening it tells it, whatever
    // its suffix would make of it.
    if (file.size() == 0) {
        showMessage(QDir::toNativeSeparators(path) + QStringLiteral(": the file is empty"));
        return;
    }
    const int format = structureFileFormatOfPath(path);
    if (format < 0) {
        // The crystal's own file no longer holds a structure (a ".dat" file
        // that holds data now, not text): said, not passed over.
        showMessage(QStringLiteral("Encountered an error reading the file %1\nIt no longer holds the text of a "
                                   "structure file, so Quarvex does not read it as one.")
                        .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The window's crystal changes only once the whole file has been read.
    std::unique_ptr<TCrystal> saved(rereadStructureFile(file, path, format));
    if (!saved)
        return;
    crystal->assignStructure(*saved);
    crystal->modified = false;
    update();
}

QImage TCrystalWindow::windowPicture()
{
    QImage picture;
    renderToImage(&picture);
    return picture;
}

void TCrystalWindow::doCommandSaveScreen()
{
    const QImage picture = windowPicture();
    // Without a file, the folder every picture save proposes (never the
    // root folder, which is rarely writable).
    const QString folder = crystal && crystal->hasFile ? crystal->fileInfo.absolutePath() : pictureFolder();
    savePictureAs(picture, folder, windowTitle());
}

// --- clipboards and duplicates ------------------------------------------------------------------

void TCrystalWindow::doCommandCopy()
{
    if (!crystal)
        return;
    putObjectOnClipboard(new TCrystal(*crystal));
    QImage picture;
    renderToImage(&picture);
    copyImageToSystemClipboard(picture);
    updateSystemClipboard(false);
    if (auto* paste = findChild<QAction*>(QStringLiteral("actionPaste")))
        paste->setEnabled(true);
}

void TCrystalWindow::doCommandPaste()
{
    // The clipboard keeps its object, so it can be pasted again: every
    // paste takes a copy.
    TObject* object = gObjectClipboard->objects->objectAtIndex(0);
    if (!object)
        return;
    if (openCopyOfClipboardDocument(object))
        return;
    // A shape joins the 2-D view; the OpenGL view has no display objects.
    if (object->typeTag() == kObjectKindShape && !openGLMode && crystalArea) {
        crystalArea->addObject(new TShape(*static_cast<TShape*>(object)));
        crystalArea->update();
    }
}

void TCrystalWindow::doCommandDuplicate()
{
    if (!crystal)
        return;
    commitViewEdits();
    // Without a file name the copy is titled by the crystal's name, made unique.
    auto* window = new TCrystalWindow(new TCrystal(*crystal), QString());
    window->setWindowColor(colorKind);
    window->show();
    addToWindowsMenus(window);
}

// --- annotations and atoms ----------------------------------------------------------------------

namespace {

// The plane being defined goes when its annotation was deleted.
void forgetDeletedPlane(TCrystal* crystal, TCrystalSurfacePlane*& plane)
{
    if (!plane)
        return;
    TObjectList* notes = crystal ? crystal->annotations : nullptr;
    if (!notes || !notes->contains(plane))
        plane = nullptr;
}

} // namespace

void TCrystalWindow::doCommandCut()
{
    if (!crystal)
        return;
    crystal->deleteSelectedAnnotations();
    forgetDeletedPlane(crystal, planeInProgress);
    update();
}

void TCrystalWindow::doCommandClear()
{
    doCommandCut();
}

bool TCrystalWindow::canUndoRandomize() const
{
    const int annotations = crystal && crystal->annotations ? crystal->annotations->count : 0;
    return crystal && atomsBeforeRandomize && atomsAfterRandomize && annotations <= annotationsAtRandomize
           && crystal->atomsMatch(*atomsAfterRandomize);
}

void TCrystalWindow::doCommandUndo()
{
    if (canUndoRandomize()) {
        crystal->restoreAtomsState(*atomsBeforeRandomize);
        atomsBeforeRandomize.reset();
        atomsAfterRandomize.reset();
        if (crystalArea)
            crystalArea->update();
        repaintCentralView();
        update();
        return;
    }
    if (!crystal || !crystal->annotations || crystal->annotations->count == 0)
        return;
    crystal->removeAnnotationAt(0);
    forgetDeletedPlane(crystal, planeInProgress);
    update();
}

void TCrystalWindow::doCommandSelectAll()
{
    if (!crystal)
        return;
    // The OpenGL view has no 3-D selection: every fully shown atom is taken.
    crystal->selectAtomsIn3DSelection(!openGLMode && crystalArea ? crystalArea->selection3D : nullptr);
    repaintCentralView();
}

void TCrystalWindow::doCommandDeselectAllAtoms()
{
    if (!crystal)
        return;
    crystal->deselectAll();
    crystal->hasSelectedAtoms = false;
    update();
}

void TCrystalWindow::cutAtomsOfSelection(bool inside)
{
    if (crystal && !openGLMode && crystalArea) {
        crystal->cutAtomsIn3DSelection(crystalArea->selection3D, inside);
        crystal->resetAtomOpacity();
        delete crystalArea->selection3D;
        crystalArea->selection3D = nullptr;
    }
    update();
}

void TCrystalWindow::doCommandCutAtoms()
{
    // The Edit menu names the command after the Alt flag as it opened.
    cutAtomsOfSelection(!(altDown || isAltDown()));
}

void TCrystalWindow::doCommandCutAtomsInsideSelection()
{
    cutAtomsOfSelection(true);
}

void TCrystalWindow::doCommandCutAtomsOutsideSelection()
{
    cutAtomsOfSelection(false);
}

void TCrystalWindow::doCommandDimAtomsInSelection()
{
    if (!crystal || !crystalArea)
        return;
    crystalArea->dimInsideSelection = !crystalArea->dimInsideSelection;
    crystal->dimAtomsInside3DSelection(crystalArea->selection3D, crystalArea->dimInsideSelection);
    update();
}

void TCrystalWindow::doCommandDimAtomsNotInSelection()
{
    if (!crystal || !crystalArea)
        return;
    crystalArea->dimOutsideSelection = !crystalArea->dimOutsideSelection;
    crystal->dimAtomsOutside3DSelection(crystalArea->selection3D, crystalArea->dimOutsideSelection);
    update();
}

void TCrystalWindow::doCommandDrawAtomsInSelection()
{
    if (!crystal || !crystalArea)
        return;
    crystalArea->drawInsideSelection = !crystalArea->drawInsideSelection;
    if (crystalArea->drawInsideSelection)
        crystalArea->dimInsideSelection = false;
    crystal->drawAtomsInside3DSelection(crystalArea->selection3D, crystalArea->drawInsideSelection);
    update();
}

void TCrystalWindow::doCommandDrawAtomsNotInSelection()
{
    if (!crystal || !crystalArea)
        return;
    crystalArea->drawOutsideSelection = !crystalArea->drawOutsideSelection;
    if (crystalArea->drawOutsideSelection)
        crystalArea->dimOutsideSelection = false;
    crystal->drawAtomsOutside3DSelection(crystalArea->selection3D, crystalArea->drawOutsideSelection);
    update();
}

void TCrystalWindow::doCommandCreateTagGroup()
{
    if (!crystal || !crystalArea)
        return;
    crystal->createTagGroup(crystalArea->selection3D);
    update();
}

void TCrystalWindow::doCommandCreateCrystalFromAtomsInSelection()
{
    if (!crystal || !crystalArea || !crystalArea->selection3D)
        return;
    openCrystalWindow(new TCrystal(*crystal, *crystalArea->selection3D));
}

void TCrystalWindow::doCommandRandomizeAtoms()
{
    if (!crystal)
        return;
    TCrystalDrawingArea* area = openGLMode ? nullptr : crystalArea;
    // Undo puts the atoms back as they were.
    std::unique_ptr<CrystalAtomsState> before = crystal->saveAtomsState();
    if (area && area->selection3D)
        crystal->randomizeAtomsIn3DSelection(&gRandomizeSettings, area->selection3D);
    else if (area && area->selection)
        crystal->randomizeAtomsInSelection(&gRandomizeSettings, area->selection);
    else
        crystal->randomizeAtomPositions(&gRandomizeSettings.maxDisplacementAmplitude, false);
    atomsBeforeRandomize = std::move(before);
    atomsAfterRandomize = crystal->saveAtomsState();
    annotationsAtRandomize = crystal->annotations ? crystal->annotations->count : 0;
    if (area)
        area->update();
    update();
}

void TCrystalWindow::doCommandRemoveAnnotations()
{
    if (!crystal)
        return;
    crystal->removeAnnotations();
    planeInProgress = nullptr;
    update();
}

// --- background picture -------------------------------------------------------------------------

void TCrystalWindow::doCommandLoadBackgroundImage()
{
    if (!crystalArea || openGLMode)
        return;
    crystalArea->removeBackgroundImage();
    if (TImage* image = takeStandaloneImage(openImageFileFromDialog())) {
        crystalArea->setBackgroundImage(image);
        crystalArea->placeBackgroundImage();
    }
    update();
}

void TCrystalWindow::doCommandRemoveBackgroundImage()
{
    if (!crystalArea)
        return;
    if (crystalArea->backgroundImage) {
        crystalArea->removeBackgroundImage();
        update();
    }
    crystalArea->scaleImageToModel = false;
}

void TCrystalWindow::doCommandScaleBackgroundImage()
{
    if (!crystalArea)
        return;
    crystalArea->scaleImageToModel = altDown || isAltDown() ? true : !crystalArea->scaleImageToModel;
    if (crystalArea->scaleImageToModel) {
        crystalArea->scaleBackgroundImageToModel();
        update();
    }
}
