// The commands of an image window: menus, clipboard, saving, closing, the
// complex display modes and extractions with their context menu, and keys.

#include "ui/image/image_window.h"
#include "ui/frame/picture_saving.h"

#include "model/annotations/selection.h"
#include "ui/frame/app_state.h"
#include "ui/frame/log_window.h"
#include "model/movie/gif_writer.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/object.h"
#include "core/object_list.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "model/image/checked_output.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/image/image_transforms.h"
#include "model/image/mrc_header.h"
#include "model/image/replaced_source.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <memory>
#include <vector>

namespace {

void setActionEnabled(QWidget* window, const char* name, bool enabled)
{
    if (auto* action = window->findChild<QAction*>(QString::fromLatin1(name)))
        action->setEnabled(enabled);
}

bool isMaskedSelection(TSelection* selection)
{
    const ObjectKind k = selection->typeTag();
    return k == kObjectKindOvalSelection || k == kObjectKindPolygonSelection;
}

enum ExtractedPart { kExtractModulus, kExtractPhase, kExtractModulusSquare, kExtractRealPart, kExtractImaginaryPart };

} // namespace

// The Image menu's tool entries and the tools they choose: the selections
// and the line trace have no palette button.
const struct {
    const char* action;
    int tool;
} kImageTools[] = {{"actionRectangle_Selection", kRectSelectionTool},
                   {"actionOval_Selection", kOvalSelectionTool},
                   {"actionPolygon_Selection", kPolygonSelectionTool},
                   {"actionLine_Trace", kLineTraceTool}};

const struct {
    const char* action;
    int kind;
} kImagePalettes[] = {{"actionGray_Scale_Palette", kPaletteGrey},
                      {"actionBlack_Body_Palette", kPaletteBlackBody},
                      {"actionRainbow_Palette", kPaletteRainbow},
                      {"actionIndexed_Palette", kPaletteIndexed}};

void TImageWindow::connectActions()
{
    TWindow::connectActions();
    const struct {
        const char* action;
        void (TImageWindow::*slot)();
    } links[] = {{"actionEdit_Image", &TImageWindow::doEditImage},
                 {"actionFFT", &TImageWindow::doFFT},
                 {"actionIFFT", &TImageWindow::doInverseFFT},
                 {"actionInvert", &TImageWindow::doInvert},
                 {"actionPower_Spectrum", &TImageWindow::doPowerSpectrum},
                 {"actionGray_Scale_Palette", &TImageWindow::doSetGrayScalePalette},
                 {"actionBlack_Body_Palette", &TImageWindow::doSetBlackBodyPalette},
                 {"actionRainbow_Palette", &TImageWindow::doSetRainbowPalette},
                 {"actionIndexed_Palette", &TImageWindow::doResetIndexedPalette}};
    for (const auto& link : links)
        if (QAction* action = findAction(link.action))
            connect(action, &QAction::triggered, this, link.slot);
    for (const auto& t : kImageTools)
        if (QAction* action = findAction(t.action))
            connect(action, &QAction::triggered, this, [tool = t.tool] { setCurrentTool(tool); });
    if (QMenu* menu = findMenu("menuImage"))
        connect(menu, &QMenu::aboutToShow, this, &TImageWindow::on_actionImageMenuAboutToShow);
}

void TImageWindow::on_actionImageMenuAboutToShow()
{
    QMenu* menu = findMenu("menuImage");
    if (!menu)
        return;
    for (QAction* action : menu->actions())
        action->setEnabled(image != nullptr);
    for (const auto& p : kImagePalettes)
        if (QAction* action = findAction(p.action))
            action->setChecked(image && image->paletteKind == p.kind);
    for (const auto& t : kImageTools)
        if (QAction* action = findAction(t.action))
            action->setChecked(currentTool() == t.tool);
    // The height view is drawn from the picture on screen.
    setActionState("actionSurface_Plot", image && image->displayImage);
}

// --- menus ------------------------------------------------------------------------------------

void TImageWindow::on_actionEditMenuAboutToShow()
{
    // The atom and background entries belong to other windows.
    TWindow::on_actionEditMenuAboutToShow();
    setActionEnabled(this, "actionUndo", false);
    setActionEnabled(this, "actionRedo", false);
    setActionEnabled(this, "actionCut", selection != nullptr);
    setActionEnabled(this, "actionDelete", selection != nullptr);
    setActionEnabled(this, "actionCopy", true);
    setActionEnabled(this, "actionDuplicate", true);
    setActionEnabled(this, "actionPaste", gObjectClipboard->objects->count > 0);
}

void TImageWindow::on_actionFileMenuAboutToShow()
{
    TWindow::on_actionFileMenuAboutToShow();
    if (image && image->hasUnsavedChanges())
        setActionEnabled(this, "actionSave", true);
    setActionEnabled(this, "actionSave_As", true);
}

// --- edit commands ----------------------------------------------------------------------------

void TImageWindow::doCommandClear()
{
    if (selection) {
        delete selection;
        selection = nullptr;
        update();
        return;
    }
    if (findSelectedObject()) {
        deleteSelectedObjects();
        currentObject = nullptr;
    }
    update();
}

void TImageWindow::doCommandCut()
{
    doCommandClear();
}

void TImageWindow::doCommandSelectAll() {}

void TImageWindow::doCommandCopy()
{
    if (findSelectedObject()) {
        clearObjectClipboard();
        for (DisplayObjectNode* node = displayList->displayHead; node; node = node->next) {
            if (!node->object->isSelected())
                continue;
            TObject* copy = node->object->clone();
            if (!copy)
                continue;
            copy->setSelected(false);
            gObjectClipboard->objects->add(copy);
        }
    } else {
        if (!image)
            return;
        QPoint origin;
        TImage* copy = selection ? copyOfSelection(*image, selection, &origin) : static_cast<TImage*>(image->clone());
        // A selection wholly outside the image copies nothing.
        if (!copy)
            return;
        // An oval or polygon keeps only its own pixels; the crop starts where
        // the selection's rectangle meets the image.
        if (selection && isMaskedSelection(selection))
            copy->clearOutsideSelection(selection, origin.x(), origin.y());
        copy->name = image->name; // what a paste names its copy after
        putObjectOnClipboard(copy);
        // The copied pixels reach the system clipboard at once, as every
        // window's Copy puts its picture there.
        const QImage picture = imagePictureForClipboard(copy);
        if (!picture.isNull()) {
            copyImageToSystemClipboard(picture);
            updateSystemClipboard(true);
            setActionEnabled(this, "actionPaste", true);
            return;
        }
    }
    updateSystemClipboard(false);
    setActionEnabled(this, "actionPaste", true);
}

void TImageWindow::doCommandPaste()
{
    TObject* object = gObjectClipboard->objects->objectAtIndex(0);
    if (!object)
        return;
    // Documents open in windows of their own; display objects join this image.
    if (openCopyOfClipboardDocument(object))
        return;
    if (displayList)
        displayList->deselectAll();
    const int n = gObjectClipboard->objects->count;
    for (int i = 0; i < n; ++i) {
        TObject* source = gObjectClipboard->objects->objectAtIndex(i);
        TObject* copy = source ? source->clone() : nullptr;
        if (!copy)
            continue;
        addObject(copy);
        copy->moveBy(20, 20);
        copy->setSelected(true);
        currentObject = copy;
    }
    update();
}

void TImageWindow::doCommandDuplicate()
{
    if (!image)
        return;
    auto* copy = new TImage(*image, nullptr);
    copy->setTitle(copyTitle(image->name));
    copy->showInWindow(nullptr, nullptr);
}

void TImageWindow::doEditImage()
{
    if (image)
        image->editProperties();
    update();
}

void TImageWindow::doCommandThresholdVolume() {}

void TImageWindow::doSetGrayScalePalette()
{
    if (image)
        image->setGrayScalePalette();
}

void TImageWindow::doSetBlackBodyPalette()
{
    if (image)
        image->setBlackBodyPalette();
}

void TImageWindow::doSetRainbowPalette()
{
    if (image)
        image->setRainbowPalette();
}

void TImageWindow::doResetIndexedPalette()
{
    if (image)
        image->resetIndexedPalette();
}

void TImageWindow::doSetRGB() {}

void TImageWindow::recordNextVideoFrame() {}

// --- transforms and pictures ------------------------------------------------------------------

void TImageWindow::doFFT()
{
    // Only the part of a selection inside the image is transformed.
    if (image)
        if (TImage* result = fourierTransformOf(*image, selection))
            result->showInWindow(nullptr, nullptr);
}

void TImageWindow::doInverseFFT()
{
    if (image)
        inverseFourierTransformOf(*image)->showInWindow(nullptr, nullptr);
}

void TImageWindow::doInvert()
{
    if (image)
        inverseOf(*image)->showInWindow(nullptr, nullptr);
}

void TImageWindow::doPowerSpectrum()
{
    if (image)
        if (TImage* result = powerSpectrumOf(*image))
            result->showInWindow(nullptr, nullptr);
}

QImage TImageWindow::windowPicture()
{
    return renderToImage(nullptr);
}

void TImageWindow::doCommandSaveScreen()
{
    const QImage picture = windowPicture();
    if (picture.isNull())
        return;
    // The image's own folder when it has a file, else where images are opened.
    const QString folder =
        image && image->hasFile
            ? image->fileInfo.absolutePath()
            : QSettings().value(QStringLiteral("images/opendirectory"), QDir::homePath()).toString();
    savePictureAs(picture, folder, windowTitle());
}

// --- complex display and extraction -------------------------------------------------------------

void TImageWindow::setDisplayMode(int mode)
{
    if (!image)
        return;
    image->complexDisplayMode = mode;
    image->pixelsChanged(true);
    update();
}

void TImageWindow::displayImageModulus() { setDisplayMode(kDisplayModulus); }
void TImageWindow::displayImagePhase() { setDisplayMode(kDisplayPhase); }
void TImageWindow::displayImageModulusSquare() { setDisplayMode(kDisplayModulusSquare); }
void TImageWindow::displayImageRealPart() { setDisplayMode(kDisplayRealPart); }
void TImageWindow::displayImageImaginaryPart() { setDisplayMode(kDisplayImaginaryPart); }

void TImageWindow::extract(int part)
{
    if (!image)
        return;
    static const char* const kPrefixes[] = {"Modulus of ", "Phase of ", "Modulus Square of ", "Real Part of ",
                                            "Imaginary Part of "};
    const QString title = QString::fromLatin1(kPrefixes[part]) + image->name;
    // A selection wholly outside the image extracts nothing.
    TImage* copy = copyOfSelection(*image, selection);
    if (!copy)
        return;
    TArray2D* s = copy->store;
    switch (part) {
    case kExtractModulus: s->toModulus(); break;
    case kExtractPhase: s->toPhase(false); break;
    case kExtractModulusSquare: s->toModulusSquare(); break;
    case kExtractRealPart: s->toRealPart(); break;
    case kExtractImaginaryPart: s->toImaginaryPart(); break;
    default: break;
    }
    copy->data = s->data;
    s->resetStatistics();
    copy->contrast = 1.0f;
    copy->brightness = 0.5f;
    copy->isDisplayRangeLocked = false;
    copy->complexDisplayMode = kDisplayModulus;
    copy->isComplex = false;
    if (part == kExtractPhase)
        copy->isLogScaled = false;
    if (copy->isShown)
        copy->pixelsChanged(true);
    copy->setTitle(title);
    copy->showInWindow(nullptr, nullptr);
}

void TImageWindow::extractImageModulus() { extract(kExtractModulus); }
void TImageWindow::extractImagePhase() { extract(kExtractPhase); }
void TImageWindow::extractImageModulusSquare() { extract(kExtractModulusSquare); }
void TImageWindow::extractImageRealPart() { extract(kExtractRealPart); }
void TImageWindow::extractImageImaginaryPart() { extract(kExtractImaginaryPart); }

void TImageWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (currentObject && currentObject->contextMenu(event)) {
        currentObject = nullptr;
        update();
        return;
    }
    if (!image || image->contextMenu(event))
        return;
    if (!image->store || !image->store->isComplex)
        return;
    showComplexImageMenu(this, image->complexDisplayMode, event->globalPos());
}

void showComplexImageMenu(TImageWindow* window, int mode, const QPoint& at)
{
    auto menu = std::make_unique<QMenu>();
    struct Entry {
        const char* text;
        void (TImageWindow::*slot)();
    };
    static const Entry kModes[] = {{"Display Modulus", &TImageWindow::displayImageModulus},
                                   {"Display Phase", &TImageWindow::displayImagePhase},
                                   {"Display Modulus Square", &TImageWindow::displayImageModulusSquare},
                                   {"Display Real Part", &TImageWindow::displayImageRealPart},
                                   {"Display Imaginary Part", &TImageWindow::displayImageImaginaryPart}};
    static const Entry kExtractions[] = {{"Extract Real Part", &TImageWindow::extractImageRealPart},
                                         {"Extract Imaginary Part", &TImageWindow::extractImageImaginaryPart},
                                         {"Extract Modulus", &TImageWindow::extractImageModulus},
                                         {"Extract Modulus Square", &TImageWindow::extractImageModulusSquare},
                                         {"Extract Phase", &TImageWindow::extractImagePhase}};
    for (int i = 0; i < 5; ++i) {
        QAction* action = menu->addAction(TImageWindow::tr(kModes[i].text));
        action->setCheckable(true);
        action->setChecked(mode == i + 1);
        QObject::connect(action, &QAction::triggered, window, kModes[i].slot);
    }
    menu->addSeparator();
    for (const Entry& e : kExtractions) {
        QAction* action = menu->addAction(TImageWindow::tr(e.text));
        QObject::connect(action, &QAction::triggered, window, e.slot);
    }
    menu->exec(at);
}

// --- closing --------------------------------------------------------------------------------------

void TImageWindow::doCommandClose()
{
    const bool alt = isAltDown(), shift = isShiftDown();
    if (alt && shift) {
        // Every other image window goes too, each asking its own question
        // when it holds unsaved changes.
        std::vector<QPointer<TImageWindow>> others;
        for (int i = 0; i < gWindowList.count; ++i)
            if (auto* w = qobject_cast<TImageWindow*>(gWindowList.at(i)); w && w != this)
                others.emplace_back(w);
        for (const QPointer<TImageWindow>& w : others)
            if (w)
                w->close();
    }
    // Whatever keys are held, unsaved changes are asked about.
    if (!canClose())
        return;
    // The window goes once the command that closed it has returned.
    closeWithoutAsking = true;
    close();
}

bool TImageWindow::canClose()
{
    // New images (transforms, copies, extractions) have never had a file
    // and close as they always did.
    if (!image || !image->hasFile || !image->hasUnsavedChanges())
        return true;
    switch (askToSaveChanges(QStringLiteral("image"), image->name)) {
    case kSaveChanges:
        // Written, if need be without what the user agreed to leave out.
        return saveImage();
    case kDiscardChanges:
        // Asked once: the close that follows does not ask again. Quit keeps
        // the changes until every window agreed to close.
        if (gQuitStage != QuitStage::Asking)
            image->markSaved();
        return true;
    default: return false;
    }
}

void TImageWindow::closeEvent(QCloseEvent* event)
{
    if (closeWithoutAsking || gQuitStage == QuitStage::Closing || canClose())
        event->accept();
    else
        event->ignore();
    closeWithoutAsking = false;
}

// --- saving ---------------------------------------------------------------------------------------

namespace {

// Exactly the suffixes a writer takes: every suffix the opener reads as MRC
// is offered, and written as MRC.
QString saveAsFilter()
{
    return TImageWindow::tr("Image Files (*.tif *.tiff %1 *.dat *.raw *.wav *.txt)")
        .arg(QLatin1String(kMrcFilePatterns));
}

bool isStackOrSection(TImage& image)
{
    const ObjectKind k = image.typeTag();
    return k == kObjectKindStackImage || k == kObjectKindSectionImage;
}

} // namespace

QString TImageWindow::proposedSavePath() const
{
    const QString folder = QSettings().value("images/opendirectory", QDir::homePath()).toString();
    // A stack or volume as MRC, under the suffix of the MRC file it came
    // from (a map is proposed as a map); a single image as TIFF.
    const QString suffix = image && isStackOrSection(*image) ? mrcSuffixFor(image->filePath) : QStringLiteral("tif");
    return folder + "/" + (image ? image->name : QString()) + "." + suffix;
}

QString TImageWindow::pathBesideFile() const
{
    // The file's own suffix where a writer takes it, else the usual one.
    const QFileInfo file(image->filePath);
    const QString suffix = imageFileTypeOfSuffix(image->filePath) != kImageFileNone ? file.suffix()
                           : isStackOrSection(*image)                            ? QStringLiteral("mrc")
                                                                                  : QStringLiteral("tif");
    return file.absolutePath() + "/" + file.completeBaseName() + "." + suffix;
}

void TImageWindow::showSaveFailure(const QString& path)
{
    showMessage(unableToSaveText(path));
}

void TImageWindow::updateSaveEntry()
{
    setActionEnabled(this, "actionSave", image && image->hasUnsavedChanges());
}

bool confirmWriteLeavingOut(const TImage& image, int fileType, const QStringList& leftOut, const QString& path,
                            const QString& caption)
{
    if (leftOut.isEmpty())
        return true;
    const QString file = QFileInfo(path).fileName();
    // Point to MRC only for what it would keep: it holds no reciprocal or
    // energy calibration either.
    QStringList kept;
    if (fileType != kImageFileMrc) {
        const QStringList mrcLeavesOut = contentsLeftOut(image, kImageFileMrc);
        for (const QString& item : leftOut)
            if (!mrcLeavesOut.contains(item))
                kept << item;
    }
    QString question = TImageWindow::tr("%1 cannot hold %2.").arg(file, leftOut.join(TImageWindow::tr(" or ")));
    if (!kept.isEmpty())
        question += QLatin1Char('\n') +
                    TImageWindow::tr("An MRC file (.mrc) keeps %1.")
                        .arg(kept.size() < leftOut.size() ? kept.join(TImageWindow::tr(" and "))
                             : kept.size() == 1           ? TImageWindow::tr("it")
                                                          : TImageWindow::tr("them"));
    question += QStringLiteral("\n\n") + TImageWindow::tr("Write %1 anyway?").arg(file);
    return userInteraction().askQuestion(question, caption,
                                         {TImageWindow::tr("Write Anyway"), TImageWindow::tr("Cancel")}, 1, 1) == 0;
}

namespace {

// False, after saying so, when no writer takes the path's suffix: saying
// nothing would leave the user believing the image saved.
bool writerTakes(const QString& path)
{
    if (imageFileTypeOfSuffix(path) != kImageFileNone)
        return true;
    showMessage(TImageWindow::tr("Quarvex cannot save an image as %1: it writes TIFF (.tif, .tiff), MRC (.mrc, "
                                 ".mrcs, .map), raw (.dat, .raw, .wav) and text (.txt) files.")
                    .arg(QDir::toNativeSeparators(path)));
    return false;
}

} // namespace

bool TImageWindow::saveBySuffix(const QString& path, const QString& caption)
{
    if (!image || !writerTakes(path))
        return false;
    const int type = imageFileTypeOfSuffix(path);
    // Asked before anything is written: Cancel leaves every file as it was.
    const QStringList leftOut = contentsLeftOut(*image, type);
    if (!confirmWriteLeavingOut(*image, type, leftOut, path, caption))
        return false;
    if (!image->saveAs(path, type, false)) {
        showSaveFailure(path);
        return false;
    }
    image->setFilePath(path);
    // The window (its title, the Windows menus, later prompts) now names
    // the file the image was written to.
    image->setTitle(image->name);
    // A later plain Save writes the format of this suffix.
    image->fileType = type;
    // MRC took a whole stack: every member now belongs to that file.
    auto* member = dynamic_cast<TStackImage*>(image);
    if (type == kImageFileMrc && member && member->stack) {
        for (TStackImage* m : member->stack->images()) {
            m->filePath = path; // their names stay their positions
            m->fileInfo = QFileInfo(path);
            m->hasFile = true;
            m->fileType = type;
        }
        member->stack->filePath = path;
        image->markSaved();
    }
    // The file does not hold what it left out: Save and Close still offer
    // to write it.
    if (!leftOut.isEmpty())
        image->isModified = true;
    updateSaveEntry();
    return true;
}

bool TImageWindow::saveWithDialog(const QString& title, const QString& proposed, const QString& filter)
{
    // The dialog's default suffix, for a name typed without one.
    const QString suffix = isStackOrSection(*image) ? QStringLiteral("mrc") : QStringLiteral("tif");
    // A name no writer takes is refused before the question about replacing
    // a file of that name.
    // Replacing the image's own file says what of it the save does not
    // write (other pages, OME-XML).
    const std::optional<QString> path = askSaveTarget(
        title, proposed, filter,
        [&suffix](const QString& chosen) {
            const QString target = withDefaultSuffix(chosen, suffix);
            return writerTakes(target) ? target : QString();
        },
        [this](const QString& target) { return replacedSourceLoss(*image, target, imageFileTypeOfSuffix(target)); });
    return path && saveBySuffix(*path, title);
}

bool TImageWindow::saveImage()
{
    if (!image)
        return false;
    // Its file holds the image already.
    if (image->hasFile && !image->hasUnsavedChanges())
        return true;
    if (image->canSaveInPlace()) {
        const bool written = image->save();
        if (written)
            image->markSaved();
        else
            showSaveFailure(image->filePath);
        updateSaveEntry();
        return written;
    }
    if (image->hasFile) {
        // No writer here gives back the file it came from (or not all of it):
        // a new file is asked for, beside the old one.
        return saveWithDialog(tr("Save Image As"), pathBesideFile(), saveAsFilter());
    }
    return saveWithDialog(tr("Save Image"), proposedSavePath(), saveAsFilter());
}

void TImageWindow::doCommandSave()
{
    saveImage();
}

void TImageWindow::doCommandSaveAs()
{
    if (!image)
        return;
    saveWithDialog(tr("Save Image As"), proposedSavePath(), saveAsFilter());
}

// --- keys -------------------------------------------------------------------------------------------

void TImageWindow::keyPressEvent(QKeyEvent* event)
{
    takeModifiers(this, event->modifiers());
    if (!image) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const bool isArrow = key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
    // The image may step to another one here (a stack): keep the kind now.
    if (!image->keyPress(event, shiftDown)) {
        switch (key) {
        case Qt::Key_X:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            if (findSelectedObject()) {
                deleteSelectedObjects();
                currentObject = nullptr;
                update();
            } else if (selection && selection->isSelected()) {
                delete selection;
                selection = nullptr;
                update();
                broadcastCode(kMessageSelectionChanged, this);
                if (hasSubscriber(kMessageLiveFFT))
                    broadcastCode(kMessageLiveFFT, nullptr);
            }
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: {
            const short dx = key == Qt::Key_Left ? -1 : (key == Qt::Key_Right ? 1 : 0);
            const short dy = key == Qt::Key_Up ? -1 : (key == Qt::Key_Down ? 1 : 0);
            if (findSelectedObject()) {
                moveSelectedObjects(dx, dy);
                update();
            } else if (selection && selection->isSelected()) {
                selection->moveBy(dx, dy);
                update();
                broadcastCode(kMessageSelectionChanged, this);
                sendLiveTransform();
            }
            break;
        }
        case Qt::Key_Shift: shiftDown = true; break;
        case Qt::Key_Control: controlDown = true; break;
        case Qt::Key_Alt: altDown = true; break;
        default: QWidget::keyPressEvent(event); break;
        }
    }
    if (image && image->typeTag() == kObjectKindStackImage && isArrow)
        sendLiveTransform();
}

QImage imagePictureForClipboard(TObject* object)
{
    const ObjectKind k = object ? object->typeTag() : 0;
    if (k != kObjectKindImage && k != kObjectKindSectionImage && k != kObjectKindStackImage)
        return QImage();
    auto* image = static_cast<TImage*>(object);
    if (!image->displayImage) {
        image->renderQImage(true, true);
        if (!image->palette)
            image->setGrayScalePalette();
        image->applyPalette();
    }
    return image->displayImage ? image->displayImage->convertToFormat(QImage::Format_ARGB32) : QImage();
}
