#include "ui/app/open_commands.h"

#include "ui/frame/app_state.h"
#include "model/crystal/cif_dictionaries.h"
#include "ui/frame/log_window.h"
#include "model/movie/video_encoder.h"
#include "ui/frame/video_player.h"
#include "ui/frame/video_window.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/file_kind.h"
#include "core/system_memory.h"
#include "core/task_progress.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "core/wait_cursor.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_reader.h"
#include "ui/crystal/cif_structure_chooser.h"
#include "model/crystal/crystal.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_source.h"
#include "model/crystal/unit_cell_fill.h"
#include "model/crystal/vantrel_structure_file.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "model/image/image.h"
#include "ui/imagefiles/hdf_file_inspector_window.h"
#include "model/imagefiles/open_image_file.h"
#include "ui/interface/create_new_interface_dialog.h"
#include "model/interface/interface.h"
#include "ui/texteditor/code_editor.h"
#include "ui/texteditor/text_edit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

const char* const kStructureFolderKey = "structurefile/opendirectory";
const char* const kImageFolderKey = "images/opendirectory";
const char* const kMovieFolderKey = "moviefile/opendirectory";

QString startFolder(const char* key)
{
    return QSettings().value(key, QDir::homePath()).toString();
}

void storeFolderOf(const char* key, const QString& path)
{
    QSettings().setValue(key, QFileInfo(path).absolutePath());
}

std::optional<QString> askForFile(const QString& caption, const QString& folder, const QString& filter)
{
    std::optional<QString> path = userInteraction().getOpenFileName(caption, folder, filter);
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

// The sentence, then the reason when there is one.
void showReadError(const char* sentence, const QString& path, const QString& reason = QString())
{
    QString message = QString::fromLatin1(sentence).replace(QLatin1String("%s"), QDir::toNativeSeparators(path));
    if (!reason.isEmpty())
        message += '\n' + reason;
    showMessage(message);
}

const char* kReadError = "Encountered an error reading the file %s";
const char* kReadErrorMisspelt = "Encoutered an error reading the file %s";

// Reads a native, XYZ or ems file that is open and opens its crystal; the
// record's own failures open nothing. Returns 1 when a window opened, 0 when
// not, -1 when the file could not be read as a structure (reported).
int openTextStructure(QFile& file, const QString& path, int format, const char* failureSentence)
{
    QByteArray text;
    bool opened = false;
    QString reason;
    try {
        if (!readLatin1Text(file, text, &reason))
            throw "Read Error";
        file.close();
        opened = openStructureText(path, text, format);
    } catch (const std::bad_alloc& failure) {
        // Memory is no fault of the file's: the refusal says what could not
        // be held, as every reader's does.
        showMessage(QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                    notEnoughMemoryText(failure, QStringLiteral("its structure")));
        return -1;
    } catch (...) {
        showReadError(failureSentence, path, reason);
        return -1;
    }
    return opened ? 1 : 0;
}

void showCrystalWindow(TCrystalWindow* window)
{
    window->setWindowColor(1);
    window->show();
    addToWindowsMenus(window);
}

// Holds an open's progress window until the widget has been painted once:
// a large crystal takes seconds to draw, and its window would stand empty
// meanwhile. A widget that is not painted soon lets it go all the same.
class ProgressUntilPainted final : public QObject
{
public:
    ProgressUntilPainted(QWidget* widget, std::unique_ptr<ProgressView> view)
        : QObject(widget), view_(std::move(view))
    {
        widget->installEventFilter(this);
        QTimer::singleShot(kLongestWait, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Deleted after the paint this event starts.
        if (event->type() == QEvent::Paint)
            deleteLater();
        return false;
    }

private:
    static constexpr int kLongestWait = 3000; // ms from the show to the first paint
    std::unique_ptr<ProgressView> view_;
};

// Opens the crystal of a file in its window. The open's progress window,
// when its steps made one, stays up while the window is made and until its
// first picture is drawn.
void showOpenedCrystal(TCrystal* crystal, const QString& path, TaskProgressSteps& steps)
{
    steps.announce(QStringLiteral("Opening the window of %1").arg(QFileInfo(path).fileName()));
    auto* window = new TAdvancedCrystalWindow(crystal, path);
    // Relabelled before the window shows: the relabelling handles pending
    // events, among them the window's first paint once it is shown.
    std::unique_ptr<ProgressView> view = steps.takeView();
    if (view)
        view->restart(QStringLiteral("Drawing %1 atoms").arg(crystal->displayCount), 0);
    showCrystalWindow(window);
    if (view && window->centralWidget())
        new ProgressUntilPainted(window->centralWidget(), std::move(view));
}

} // namespace

bool openForReading(QFile& file)
{
    // A FIFO would block the open for ever and a device never end: only
    // regular files are opened.
    const QString problem = openUserFile(file);
    if (problem.isEmpty())
        return true;
    userInteraction().showMessage(problem, QStringLiteral("Unable to open file"), UserInteraction::kInformationIcon);
    return false;
}

bool readLatin1Text(QFile& file, QByteArray& text, QString* reason)
{
    if (file.size() > kMaxStructureFileSize) {
        if (reason)
            *reason = QStringLiteral("The file is too large: %1, and structure files are read up to %2.")
                          .arg(fileSizeText(file.size()), fileSizeText(kMaxStructureFileSize));
        return false;
    }
    WaitCursor wait;
    QTextStream stream(&file);
    text = stream.readAll().toLatin1();
    return true;
}

void installOpenCommands()
{
    frameworkHooks().openStructureDocument = [](const QString& path, const QByteArray& text, int format) {
        return format == kStructureFileCif ? openCifFile(path) : openStructureText(path, text, format);
    };
}

// --- recent files ---------------------------------------------------------------------------

QString fullFilePath(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void addRecentFilePath(const QString& path)
{
    // A name relative to the folder the program started in would open
    // nothing once another folder is current, and would list the file a
    // second time beside its full path: the list holds full paths, and an
    // older relative entry of the same file gives way.
    const QString full = fullFilePath(path);
    QSettings settings;
    QStringList files = settings.value("recentFileList").toStringList();
    files.removeIf([&full](const QString& entry) { return fullFilePath(entry) == full; });
    files.prepend(full);
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    settings.setValue("recentFileList", files);

    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets)
        if (auto* window = qobject_cast<TWindow*>(widget))
            window->updateRecentFileActions();
}

// --- structure files ----------------------------------------------------------------------------

TCrystalWindow* newCrystalDocument()
{
    auto* window = new TAdvancedCrystalWindow(new TCrystal, QString());
    window->setWindowColor(1);
    window->show();
    window->setFocus(Qt::OtherFocusReason);
    addToWindowsMenus(window);
    gCurrentWindow = window;
    window->doCommandShowCrystalData();
    return window;
}

bool openStructureText(const QString& path, const QByteArray& text, int format)
{
    // The readers see the text up to its first NUL byte and would report
    // whatever that cut makes of it.
    if (format != kStructureFileEms) {
        if (const QString problem = nulByteProblem(text); !problem.isEmpty()) {
            showMessage(QDir::toNativeSeparators(path) + ": " + problem);
            return false;
        }
    }
    const StructureFileSource source(path);
    auto* record = new StructureFileRecord(text.constData(), format);
    if (!record->ok) {
        // The reader has said what is wrong; half a structure is not opened.
        delete record;
        return false;
    }
    TaskProgressSteps steps;
    std::unique_ptr<TCrystal> crystal;
    try {
        // The crystal (which owns the record) is dropped when a long step of
        // its making is cancelled.
        const CancellableFillScope cancellable;
        crystal = std::make_unique<TCrystal>(record);
    } catch (const UnitCellFillCancelled&) {
        return false; // the user's own choice: nothing to tell
    }
    if (format == kStructureFileNative && text.contains("Annotations:"))
        readAnnotations(crystal.get(), QString::fromLatin1(text));
    // How the fill read the rows is told as for a CIF file: one rule for a
    // site, whatever format it comes from.
    const QStringList sentences =
        format == kStructureFileEms
            ? QStringList()
            : siteReadingSentences(*crystal, {}, {QStringLiteral("The file"), QStringLiteral("the file")});
    showOpenedCrystal(crystal.release(), path, steps);
    if (!sentences.isEmpty())
        showMessage(cifNoticeMessage(path, sentences));
    // An ems file opens as the default structure, its text unread: the
    // window would otherwise pass for the file's crystal.
    if (format == kStructureFileEms)
        showMessage(QStringLiteral("%1: Quarvex does not read the contents of ems files; the window shows the "
                                   "default structure in its place (one Cu atom at the origin of a cubic cell of "
                                   "4 \u00C5).")
                        .arg(QDir::toNativeSeparators(path)));
    return true;
}

void openStructureFileFromDialog()
{
    const std::optional<QString> chosen =
        askForFile(QObject::tr("Open Structure File"), startFolder(kStructureFolderKey),
                   QObject::tr("Text Files (*.at *.xyz *.cif *.mcif *.ems);;All Files (*)"));
    if (!chosen)
        return;
    const QString path = *chosen;
    QFile file(path);
    if (!openForReading(file))
        return;

    const int format = structureFileFormatOfKind(fileKindOf(path));
    if (format < 0) {
        // No structure file (the dialog offers all files): an image opens as
        // an image, anything else is refused with a reason.
        file.close();
        openStructurePath(path);
        return;
    }
    if (format == kStructureFileNative || format == kStructureFileXyz || format == kStructureFileEms) {
        const char* sentence = format == kStructureFileEms ? kReadErrorMisspelt : kReadError;
        const int opened = openTextStructure(file, path, format, sentence);
        if (opened < 0)
            return;
        // The window is built before its path enters the list.
        if (opened > 0)
            addRecentFilePath(path);
    } else if (format == kStructureFileCif) {
        file.close();
        openCifFile(path);
    }
    storeFolderOf(kStructureFolderKey, path);
}

void openStructurePath(const QString& given)
{
    if (given.isEmpty())
        return;
    // A name from the command line is relative to the folder the program
    // started in; the window and the recent files keep the full path.
    const QString path = fullFilePath(given);
    QFile file(path);
    if (!openForReading(file))
        return;

    const FileKind kind = fileKindOf(path);
    const int format = structureFileFormatOfKind(kind);
    if (format < 0) {
        file.close();
        // Images arrive here from the command line, the operating system and
        // the recent list: they open as File > Open Image opens them.
        if (isImageFileKind(kind))
            openImagePath(path);
        else
            showMessage(unknownFileKindMessage(path));
        return;
    }
    if (format == kStructureFileNative || format == kStructureFileXyz || format == kStructureFileEms) {
        const char* sentence = format == kStructureFileNative ? kReadError : kReadErrorMisspelt;
        // A file from which no crystal came is not offered again.
        if (openTextStructure(file, path, format, sentence) <= 0)
            return;
    } else if (format == kStructureFileCif) {
        file.close();
        // A file that opened nothing (refused, unreadable, cancelled) is not
        // offered again.
        if (!(altKeyDown() ? dumpCifFile(path) : openCifFile(path)))
            return;
    }
    addRecentFilePath(path);
    storeFolderOf(kStructureFolderKey, path);
}

// --- CIF files ------------------------------------------------------------------------------------

bool openCifFile(const QString& path)
{
    // One progress window from the read to the new window's first picture.
    TaskProgressSteps steps;
    CifStructures structures;
    if (!readCifStructures(cifDictionaryDirectory(), path, structures) || structures.count() == 0)
        return false;
    if (structures.count() == 1) {
        TCrystal* crystal = structures.take(0);
        if (!crystal)
            return false; // said why
        showOpenedCrystal(crystal, path, steps);
    } else {
        // The chooser owns the structures from now on.
        auto* chooser = new TChooseFromMultipleCIFStructuresDialog(std::move(structures));
        chooser->show();
    }
    addRecentFilePath(path);
    return true;
}

bool dumpCifFile(const QString& path)
{
    return listCifFile(cifDictionaryDirectory(), path);
}

void dumpCifFileFromDialog()
{
    const std::optional<QString> chosen = askForFile(
        QObject::tr("Open CIF File"), startFolder(kStructureFolderKey), QObject::tr("Text Files (*.cif *.mcif)"));
    if (!chosen)
        return;
    QFile file(*chosen);
    if (!openForReading(file))
        return;
    file.close();
    dumpCifFile(*chosen);
}

void openFileWithoutDocument()
{
    const std::optional<QString> chosen =
        askForFile(QObject::tr("Open Structure File"), QString(), QObject::tr("Text Files (*.at *.xyz *.cif *.mcif)"));
    if (!chosen)
        return;
    QFile file(*chosen);
    if (!openForReading(file))
        return;
    QByteArray text;
    readLatin1Text(file, text);
}

// --- images, movies, generators -------------------------------------------------------------------------

QString unknownFileKindMessage(const QString& path)
{
    return QStringLiteral("Quarvex cannot open the file %1: %2 (%3). Quarvex opens crystal structures from .cif, "
                          ".mcif, .at, .xyz and .ems files, and images from %4 files.")
        .arg(QDir::toNativeSeparators(path), unknownKindText(), fileSuffixText(path), imageFileKindsText());
}

bool openImagePath(const QString& path)
{
    QFile file(path);
    if (!openForReading(file))
        return false;
    file.close();
    storeFolderOf(kImageFolderKey, path);
    TImage* image = openImageFile(path);
    if (!image) {
        // HDF5 files give no image: they open in the inspector instead.
        if (fileKindOf(path) != FileKind::Hdf5 || !openHdfFileInspector(path))
            return false; // the reader has reported why
    } else {
        image->showInWindow(nullptr, nullptr);
        image->fileInfo = QFileInfo(path);
        image->hasFile = true;
    }
    // Whatever command opened it, a file that opened is offered again.
    addRecentFilePath(path);
    return true;
}

void openImageFromDialog()
{
    const std::optional<QString> chosen = askForFile(
        QObject::tr("Open Image File"), startFolder(kImageFolderKey),
        QObject::tr("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.mrcs *.map *.dm3 *.dm4 *.raw *.ser *.emi *.wav "
                    "*.emd *.hdf *.h5 *.hdf5 *.bin);;All Files (*)"));
    if (chosen)
        openImagePath(*chosen);
}

void playMovieFromDialog()
{
    const std::optional<QString> chosen =
        askForFile(QObject::tr("Open Movie"), startFolder(kMovieFolderKey), QString());
    if (!chosen)
        return;
    const auto refuse = [](const QString& reason) {
        userInteraction().showMessage(QStringLiteral("Failure to import video file:\n%1").arg(reason),
                                      QStringLiteral("Video Import Failed"), UserInteraction::kCriticalIcon);
    };
    // A folder, a pipe or a device is never handed to the media backend.
    if (const QString problem = userFileReadProblem(*chosen); !problem.isEmpty()) {
        refuse(problem);
        return;
    }
    TVideoWindow* window = nullptr;
    try {
        window = new TVideoWindow(*chosen);
    } catch (const tgt::Exception& e) {
        refuse(QString::fromUtf8(e.what()));
        return;
    }
    // The next movie dialog starts where this movie was found.
    storeFolderOf(kMovieFolderKey, *chosen);
    // The window shows once the media backend has opened the movie; a file it
    // cannot play is refused and its window goes without having been shown.
    // Backends decide inside the constructor or later, from the event loop,
    // and may take seconds over the first file: the wait cursor shows until
    // then.
    const QPointer<TVideoWindow> guard(window);
    const auto waiting = std::make_shared<std::optional<WaitCursor>>();
    waiting->emplace();
    const auto decide = [guard, refuse, waiting] {
        if (!guard || guard->isVisible())
            return;
        TVideoPlayer* player = guard->player();
        if (player->movieState() == TVideoPlayer::MovieState::Loading)
            return;
        waiting->reset();
        if (player->movieState() == TVideoPlayer::MovieState::Playable) {
            guard->show();
            player->play();
        } else {
            guard->deleteLater();
            refuse(player->refusal());
        }
    };
    QObject::connect(window->player(), &TVideoPlayer::movieStateChanged, window, decide);
    decide();
}

void newInterfaceDocument(QWidget* from)
{
    bool anyCrystalWindow = false;
    for (int i = 0; i < gWindowList.count && !anyCrystalWindow; ++i) {
        auto* window = qobject_cast<TWindow*>(gWindowList.at(i));
        anyCrystalWindow = window && window->kind == kCrystalWindowKind;
    }
    if (!anyCrystalWindow)
        return;
    if (std::unique_ptr<TInterface> interface = createInterfaceFromDialog(from ? from : QApplication::activeWindow()))
        interface.release()->openWindow();
}

bool closeAllWindowsToQuit()
{
    gQuitting = true;
    // Every window with unsaved work is asked before any window closes, the
    // text editors too (they are no document windows): a Cancel anywhere
    // keeps every window open, with its unsaved work.
    QVector<QPointer<TextEdit>> editors;
    QVector<QPointer<CodeEditor>> codeEditors;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* editor = qobject_cast<TextEdit*>(widget); editor && editor->isVisible())
            editors.append(editor);
        if (auto* editor = qobject_cast<CodeEditor*>(widget); editor && editor->isVisible())
            codeEditors.append(editor);
    }
    const auto refused = [] {
        gQuitStage = QuitStage::None;
        gQuitting = false;
        return false;
    };
    gQuitStage = QuitStage::Asking;
    for (int i = 0; i < gWindowList.count; ++i) {
        auto* window = qobject_cast<TWindow*>(gWindowList.at(i));
        if (window && window != gLogWindow && !window->canClose())
            return refused();
    }
    for (const QPointer<TextEdit>& editor : editors)
        if (editor && !editor->canClose())
            return refused();
    for (const QPointer<CodeEditor>& editor : codeEditors)
        if (editor && !editor->canClose())
            return refused();

    // All agreed: the windows close without asking again. Closing deletes
    // each window, which takes itself out of the list: take the successor
    // first.
    gQuitStage = QuitStage::Closing;
    WindowList::Node* node = gWindowList.head;
    while (node) {
        WindowList::Node* next = node->next;
        if (QWidget* window = node->window)
            window->close();
        node = next;
    }
    for (const QPointer<TextEdit>& editor : editors)
        if (editor)
            editor->close();
    for (const QPointer<CodeEditor>& editor : codeEditors)
        if (editor)
            editor->close();
    gQuitStage = QuitStage::None;
    return true;
}
