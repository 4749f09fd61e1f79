#pragma once

// The walk over every save command the windows offer, shared by the window
// tests and the tests of the OpenGL windows: the commands are found from the
// windows' own actions (every action whose text starts with Save, Export,
// Dump, Slice or Create Movie and that opens a save dialog), and each is run
// with the names a careless user types.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QDialog>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/user_files.h"
#include "model/crystal/structure_file_record.h"
#include "model/movie/video_encoder.h"
#include "printed_pdf.h"
#include "scripted_user_interaction.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace savewalk {

inline QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The suffixes a save dialog's filter offers: "Text Files (*.at *.xyz)" gives at, xyz.
inline QStringList filterSuffixes(const QString& filter)
{
    QStringList suffixes;
    const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    for (auto it = pattern.globalMatch(filter); it.hasNext();)
        suffixes << it.next().captured(1).toLower();
    return suffixes;
}

// Why the bytes are not a file of the suffix's format; empty when they are.
inline QString formatProblem(const QString& path, const QString& suffix)
{
    const QByteArray bytes = bytesOf(path);
    if (bytes.isEmpty())
        return "empty";
    const auto readsAsStructure = [&](int format) {
        std::unique_ptr<StructureFileRecord> record(readStructureFile(path, format));
        return record && record->ok && record->atomCount > 0;
    };
    const auto isText = [&] {
        for (char c : bytes)
            if ((c < 32 && c != '\n' && c != '\r' && c != '\t') || c == 127)
                return false;
        return true;
    };
    bool ok = false;
    if (suffix == "at")
        ok = isText() && readsAsStructure(0);
    else if (suffix == "xyz")
        ok = isText() && readsAsStructure(1);
    else if (suffix == "cif")
        ok = isText() && bytes.contains("data_") && bytes.contains("_cell_length_a");
    else if (suffix == "png" || suffix == "gif")
        ok = QImageReader(path).format() == suffix.toLatin1() && !QImage(path).isNull();
    else if (suffix == "tif" || suffix == "tiff")
        ok = bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4));
    else if (suffix == "mrc" || suffix == "mrcs" || suffix == "map")
        ok = bytes.size() > 1024 && bytes.mid(208, 4) == "MAP ";
    else if (suffix == "dat" || suffix == "raw" || suffix == "wav")
        ok = bytes.size() == 64 * 48 * 4; // the test image's floats, nothing else
    else if (suffix == "txt")
        ok = isText() && bytes.contains('3') && bytes.contains('5');
    else if (suffix == "pdf")
        ok = bytes.startsWith("%PDF-");
    else if (suffix == "odt")
        ok = bytes.startsWith("PK\x03\x04") && bytes.contains("application/vnd.oasis.opendocument.text");
    else if (suffix == "mpg")
        ok = bytes.startsWith(QByteArray("\0\0\1\xba", 4)); // an MPEG program stream's first pack
    else if (suffix == "htm" || suffix == "html")
        ok = isText() && bytes.contains("<html") && bytes.contains("Lattice constant");
    else
        return "no check for the suffix " + suffix;
    return ok ? QString() : "not a ." + suffix + " file: " + QString::fromLatin1(bytes.left(40).toHex(' '));
}

// A kind of window that offers save commands, built anew for every run.
struct SavingWindow {
    const char* name;
    std::function<QMainWindow*()> open;
};

// One save command found in a window's menus.
struct SaveCommand {
    const SavingWindow* kind;
    QString text;
    QString filter;
    QStringList suffixes;
    QString proposed; // the path the dialog proposed
};

inline QString plainText(const QAction* action)
{
    return action->text().remove(QLatin1Char('&'));
}

inline bool looksLikeSave(const QString& text)
{
    for (const char* start : {"Save", "Export", "Dump", "Slice", "Create Movie"})
        if (text.startsWith(QLatin1String(start)))
            return true;
    return false;
}

// The window's actions as its menus offer them: every menu told it is about
// to show, so that the windows set their entries' state and texts.
inline QList<QAction*> offeredActions(QMainWindow* window)
{
    for (QMenu* menu : window->findChildren<QMenu*>())
        emit menu->aboutToShow();
    QList<QAction*> offered;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isEnabled() && !action->menu() && looksLikeSave(plainText(action)))
            offered << action;
    return offered;
}

inline QAction* actionNamed(QMainWindow* window, const QString& text)
{
    for (QAction* action : offeredActions(window))
        if (plainText(action) == text)
            return action;
    return nullptr;
}


inline QStringList questionsAsked()
{
    QStringList texts;
    for (const auto& call : scriptedUi().calls)
        if (call.kind == "question")
            texts << call.text;
    return texts;
}

// The enabled action of the window whose text is `text`, its menus told
// first that they are about to show.
inline QAction* offeredAction(QMainWindow* window, const QString& text)
{
    for (QMenu* menu : window->findChildren<QMenu*>())
        emit menu->aboutToShow();
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isEnabled() && !action->menu() && plainText(action) == text)
            return action;
    return nullptr;
}

// A fresh window of the kind, shown at the size the picture checks use.
inline QMainWindow* openShown(const SavingWindow& kind)
{
    QMainWindow* window = kind.open();
    EXPECT_NE(window, nullptr);
    if (!window)
        return nullptr;
    window->resize(640, 480);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// A fresh window of the kind, shown, when it offers the entry; otherwise
// every window goes (`closeAll`) and there is none.
inline QMainWindow* openShownOffering(const SavingWindow& kind, const QString& entry,
                                      const std::function<void()>& closeAll)
{
    QMainWindow* window = openShown(kind);
    if (window && !offeredAction(window, entry)) {
        closeAll();
        return nullptr;
    }
    return window;
}

// A key pressed in the window as the keyboard sends it: to the focused
// widget of the active window.
inline void pressInWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == window
                          ? QApplication::focusWidget()
                          : window;
    QTest::keyClick(target, key, modifiers);
}

// The picture Save Window As Image writes to `png`, read back.
inline QImage savedPicture(QAction* savePicture, const QString& png)
{
    scriptedUi().clear();
    scriptedUi().queueAnswer(png);
    savePicture->trigger();
    const QImage saved(png);
    EXPECT_FALSE(saved.isNull()) << scriptedUi().messages().join(" | ").toStdString();
    return saved;
}

// Print of every kind of window that offers it, to a PDF file as the print
// dialog's "print to file" makes one: a window that saves its picture
// (Save Window As Image) prints that picture alone, pixel for pixel (read
// from the PDF's image), and no text (no menu bar or status bar around
// it); a window without one (the text editor) prints its document.
// Returns the kinds whose print was checked, for the caller to list.
inline QStringList checkPrintCommands(const std::vector<SavingWindow>& kinds, const QString& folder,
                                      const std::function<void()>& closeAll)
{
    QStringList printed;
    int run = 0;
    for (const SavingWindow& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QMainWindow* window = openShownOffering(kind, QStringLiteral("Print..."), closeAll);
        if (!window)
            continue;
        QAction* print = offeredAction(window, QStringLiteral("Print..."));
        QAction* savePicture = offeredAction(window, QStringLiteral("Save Window As Image..."));
        QImage saved;
        if (savePicture)
            saved = savedPicture(savePicture, QDir(folder).filePath(QStringLiteral("picture%1.png").arg(run)));
        const QString pdf = QDir(folder).filePath(QStringLiteral("print%1.pdf").arg(run++));
        scriptedUi().clear();
        scriptedUi().queueDialog([&pdf](QDialog* dialog) {
            auto* printDialog = qobject_cast<QPrintDialog*>(dialog);
            ASSERT_NE(printDialog, nullptr) << dialog->metaObject()->className();
            printDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            printDialog->printer()->setOutputFileName(pdf);
            dialog->done(QDialog::Accepted);
        });
        print->trigger();
        EXPECT_EQ(scriptedUi().messages(), QStringList());
        const QByteArray bytes = bytesOf(pdf);
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        if (savePicture && !saved.isNull()) {
            const std::vector<PrintedImage> images = printedImages(bytes);
            EXPECT_EQ(images.size(), 1u);
            for (const PrintedImage& image : images) {
                EXPECT_EQ(image.problem.toStdString(), "");
                EXPECT_EQ(QSize(image.width, image.height), saved.size());
                if (!image.pixels.isNull() && image.pixels.size() == saved.size())
                    EXPECT_TRUE(image.pixels == saved.convertToFormat(image.pixels.format()))
                        << "the printed picture is not the saved one";
            }
            EXPECT_FALSE(printedText(bytes)) << "text printed around the picture";
        }
        printed << QString::fromLatin1(kind.name) + (savePicture ? QString() : QStringLiteral(" (its document)"));
        closeAll();
    }
    return printed;
}

// Copy on every kind of window that saves a picture (Save Window As Image):
// Edit > Copy is offered, and Ctrl+C pressed in the window puts on the
// clipboard the picture the window saves, pixel for pixel. An image
// window copies its image, whose picture is the image itself, not the view.
// Returns the kinds whose Copy was checked, for the caller to list.
inline QStringList checkCopyCommands(const std::vector<SavingWindow>& kinds, const QString& folder,
                                     const std::function<void()>& closeAll)
{
    QStringList copied;
    int run = 0;
    for (const SavingWindow& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QMainWindow* window = openShownOffering(kind, QStringLiteral("Save Window As Image..."), closeAll);
        if (!window)
            continue;
        QAction* savePicture = offeredAction(window, QStringLiteral("Save Window As Image..."));
        QAction* copy = nullptr;
        for (QAction* action : window->findChildren<QAction*>())
            if (action->objectName() == QLatin1String("actionCopy"))
                copy = action;
        EXPECT_NE(copy, nullptr) << "no Copy entry";
        if (!copy) {
            closeAll();
            continue;
        }
        EXPECT_TRUE(copy->isEnabled()) << "Copy is greyed";
        EXPECT_TRUE(copy->shortcuts().contains(QKeySequence(QKeySequence::Copy)));

        QApplication::clipboard()->setText(QStringLiteral("before the copy"));
        scriptedUi().clear();
        pressInWindow(window, Qt::Key_C, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const QImage onClipboard = QApplication::clipboard()->image();
        EXPECT_FALSE(onClipboard.isNull()) << "Ctrl+C left the clipboard as it was: "
                                           << QApplication::clipboard()->text().toStdString();

        const QImage saved = savedPicture(savePicture, QDir(folder).filePath(QStringLiteral("copied%1.png").arg(run++)));
        const bool copiesItsImage = QByteArray(window->metaObject()->className()) == "TImageWindow";
        if (!copiesItsImage && !onClipboard.isNull() && !saved.isNull()) {
            EXPECT_EQ(onClipboard.size(), saved.size());
            EXPECT_TRUE(onClipboard.convertToFormat(QImage::Format_RGB32) == saved.convertToFormat(QImage::Format_RGB32))
                << "the copied picture is not the saved one";
        }
        copied << QString::fromLatin1(kind.name);
        closeAll();
    }
    return copied;
}

// What a save must never replace, made at a name: a pipe, a socket, a
// character device reached through a link, a folder and a link that leads
// nowhere. Each keeps its kind (`kind` of stat, links not followed, at
// `kept`) and is named by `word` in the refusal.
struct NonRegularTarget {
    const char* what;
    const char* word;
};

inline const NonRegularTarget kNonRegularTargets[] = {
    {"pipe", "a pipe"},
    {"socket", "a socket"},
    {"device link", "a character device"},
    {"folder", "a folder"},
    {"dangling link", "a dangling link"},
};

// The kind of what is at path, links not followed: 'f', 'd', 'p', 's', 'c',
// 'l', or '-' for nothing.
inline char kindAt(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return '-';
    return S_ISREG(info.st_mode)    ? 'f'
           : S_ISDIR(info.st_mode)  ? 'd'
           : S_ISFIFO(info.st_mode) ? 'p'
           : S_ISSOCK(info.st_mode) ? 's'
           : S_ISCHR(info.st_mode)  ? 'c'
           : S_ISLNK(info.st_mode)  ? 'l'
                                    : '?';
}

// Makes the target of the kind at path; returns the path whose kind must be
// kept and that kind, or an empty path when it could not be made. The device
// is a node of the null device made in `spare` where the user may make one
// (root: a save that replaced it would then replace the test's own node, not
// the system's), else /dev/null; a socket stays bound until `sockets` go.
inline std::pair<QString, char> makeNonRegularTarget(const NonRegularTarget& t, const QString& path,
                                                     const QDir& spare, std::vector<int>& sockets)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QString what = QString::fromLatin1(t.what);
    if (what == "pipe")
        return {::mkfifo(encoded.constData(), 0644) == 0 ? path : QString(), 'p'};
    if (what == "socket") {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (s < 0 || encoded.size() >= qsizetype(sizeof address.sun_path))
            return {};
        std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
        sockets.push_back(s);
        return {::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? path : QString(), 's'};
    }
    if (what == "device link") {
        QString device = spare.filePath("null-device");
        if (!QFileInfo::exists(device) &&
            ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            device = "/dev/null";
        return {QFile::link(device, path) ? device : QString(), 'c'};
    }
    if (what == "folder")
        return {QDir().mkdir(path) ? path : QString(), 'd'};
    return {QFile::link(spare.filePath("nowhere/missing"), path) ? path : QString(), 'l'};
}

// Runs the commands of the window kinds; `closeAll` takes every window away
// after each run, `root` holds a folder of its own for each run.
class SaveWalk
{
public:
    SaveWalk(QString root, std::function<void()> closeAll) : root_(std::move(root)), closeAll_(std::move(closeAll)) {}

    // Runs the command on a fresh window of its kind with the name typed
    // into the program's own save dialog (browsed first to `folder`, when
    // given); the dialogs on the way (the number of slices, a movie's turn)
    // are accepted as they come, and a movie it starts is recorded to its
    // end. The window's title before and after the command is kept.
    void run(const SavingWindow& kind, const QString& text, const QString& typed, bool replace = false,
             const QString& folder = QString())
    {
        titleBefore.clear();
        titleAfter.clear();
        QMainWindow* window = kind.open();
        ASSERT_NE(window, nullptr);
        window->resize(640, 480);
        window->show();
        QCoreApplication::processEvents();
        QAction* action = actionNamed(window, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        scriptedUi().clear();
        for (int i = 0; i < 3; ++i)
            scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
        if (!typed.isEmpty())
            scriptedUi().queueTypedName(typed, folder);
        if (replace)
            scriptedUi().queueAnswer(0); // Replace, when asked about files there
        titleBefore = window->windowTitle();
        action->trigger();
        for (MovieRecorder* recorder : window->findChildren<MovieRecorder*>())
            if (recorder->isRecording()) {
                bool done = false;
                QObject listening; // ends the connection with this block
                QObject::connect(recorder, &MovieRecorder::finished, &listening, [&done] { done = true; });
                QElapsedTimer clock;
                clock.start();
                while (!done && clock.elapsed() < 120000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                EXPECT_TRUE(done) << "a movie still recording after two minutes";
            }
        titleAfter = window->windowTitle();
        closeAll_();
    }

    // Every offered action of every kind, tried with the dialog cancelled:
    // those that open a save dialog are the save commands. The others are
    // listed in notSaves.
    // The save commands found, listed on standard output with the commands
    // that are offered but open no save dialog, so a run shows what it walked.
    std::vector<SaveCommand> findAndList(const std::vector<SavingWindow>& kinds)
    {
        QStringList notSaves;
        std::vector<SaveCommand> commands = find(kinds, &notSaves);
        QStringList found;
        for (const SaveCommand& c : commands)
            found << QString("%1: %2 [%3]").arg(c.kind->name, c.text, c.suffixes.join(' '));
        std::printf("Save commands found:\n  %s\nOffered, but no save dialog:\n  %s\n", qPrintable(found.join("\n  ")),
                    qPrintable(notSaves.join("\n  ")));
        return commands;
    }

    std::vector<SaveCommand> find(const std::vector<SavingWindow>& kinds, QStringList* notSaves)
    {
        std::vector<SaveCommand> commands;
        for (const SavingWindow& kind : kinds) {
            QMainWindow* window = kind.open();
            EXPECT_NE(window, nullptr) << kind.name;
            if (!window)
                continue;
            window->show();
            QCoreApplication::processEvents();
            QStringList texts;
            for (QAction* action : offeredActions(window))
                if (!texts.contains(plainText(action)))
                    texts << plainText(action);
            closeAll_();
            for (const QString& text : texts) {
                run(kind, text, QString());
                const auto save = std::find_if(scriptedUi().calls.begin(), scriptedUi().calls.end(),
                                               [](const auto& call) { return call.kind == "save"; });
                if (save != scriptedUi().calls.end())
                    commands.push_back({&kind, text, save->filter, filterSuffixes(save->filter), save->path});
                else if (notSaves)
                    *notSaves << QString("%1: %2").arg(kind.name, text);
            }
        }
        return commands;
    }

    // The cases of one command: a tail that is no known suffix, a suffix
    // the save does not write over an existing file, a name with quotes and
    // a subfolder, names as long as the file system takes and one byte
    // longer, and every suffix of its filter.
    void check(const SaveCommand& c)
    {
        SCOPED_TRACE(QString("%1: %2").arg(c.kind->name, c.text).toStdString());
        ASSERT_FALSE(c.suffixes.isEmpty()) << c.filter.toStdString();
        const auto newFiles = [](const QDir& dir) { return dir.entryList(QDir::Files, QDir::Name); };

        // A tail that is no known suffix is part of the name.
        {
            QDir dir = freshFolder();
            run(*c.kind, c.text, dir.filePath("Na0.8CoO2"));
            EXPECT_EQ(questionsAsked(), QStringList());
            EXPECT_EQ(scriptedUi().messages(), QStringList());
            const QStringList written = newFiles(dir);
            EXPECT_FALSE(written.isEmpty());
            for (const QString& name : written) {
                EXPECT_TRUE(name.startsWith("Na0.8CoO2")) << name.toStdString();
                EXPECT_TRUE(c.suffixes.contains(QFileInfo(name).suffix().toLower())) << name.toStdString();
            }
        }

        // A suffix the save does not write, over an existing file: no
        // question, the file as it was.
        {
            QDir dir = freshFolder();
            QString bad;
            for (const char* s : {"cif", "png", "pdf"})
                if (!c.suffixes.contains(s)) {
                    bad = s;
                    break;
                }
            const QString victim = dir.filePath("t2." + bad);
            const QByteArray old = "an earlier file that must stay\n" + QByteArray(2000, 'x');
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
            file.close();
            run(*c.kind, c.text, victim);
            EXPECT_EQ(questionsAsked(), QStringList());
            EXPECT_EQ(bytesOf(victim), old);
            // Refused before anything is written, once, naming the name and
            // every suffix the save takes; the window keeps its title.
            EXPECT_EQ(newFiles(dir), QStringList{QFileInfo(victim).fileName()});
            const QStringList messages = scriptedUi().messages();
            ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
            EXPECT_TRUE(messages[0].contains(QFileInfo(victim).fileName())) << messages[0].toStdString();
            for (const QString& suffix : c.suffixes)
                EXPECT_TRUE(messages[0].contains("." + suffix)) << messages[0].toStdString();
            EXPECT_EQ(titleAfter, titleBefore);
        }

        // A name as long as the file system takes, its written files' names
        // included (a series adds its numbers).
        {
            const QString suffix = c.suffixes.first();
            QDir clean = freshFolder();
            run(*c.kind, c.text, clean.filePath("out." + suffix));
            const QStringList written = newFiles(clean);
            ASSERT_FALSE(written.isEmpty());
            qsizetype longest = 0;
            for (const QString& name : written)
                longest = std::max(longest, name.size());
            const qsizetype added = longest - QString("out." + suffix).size();
            const QString typed = QString(255 - added - suffix.size() - 1, QLatin1Char('L')) + "." + suffix;
            QDir dir = freshFolder();
            run(*c.kind, c.text, dir.filePath(typed));
            EXPECT_EQ(scriptedUi().messages(), QStringList());
            const QStringList longWritten = newFiles(dir);
            EXPECT_EQ(longWritten.size(), written.size());
            for (const QString& name : longWritten) {
                EXPECT_LE(name.size(), 255);
                EXPECT_EQ(formatProblem(dir.filePath(name), QFileInfo(name).suffix().toLower()).toStdString(), "")
                    << name.size() << " bytes";
            }
        }

        // A name with quotes, blanks and a subfolder, typed in the folder
        // the dialog was browsed to, is the name written, in that
        // subfolder: never a file named after its quoted part, here or in
        // the folder the dialog proposed; a window that takes the file's
        // name takes the whole of it.
        {
            const QString suffix = c.suffixes.first();
            const QString base = QStringLiteral(R"(a b 'c' "d")");
            QDir dir = freshFolder();
            ASSERT_TRUE(dir.mkdir("sv"));
            const QDir sub(dir.filePath("sv"));
            const QDir proposed(c.proposed.isEmpty() ? QDir::currentPath() : QFileInfo(c.proposed).absolutePath());
            const QStringList proposedBefore = newFiles(proposed);
            run(*c.kind, c.text, "sv/" + base + "." + suffix, false, dir.path());
            EXPECT_EQ(scriptedUi().messages(), QStringList());
            EXPECT_EQ(newFiles(dir).join(" | ").toStdString(), "");
            EXPECT_EQ(newFiles(proposed).join(" | ").toStdString(), proposedBefore.join(" | ").toStdString());
            const QStringList written = newFiles(sub);
            EXPECT_FALSE(written.isEmpty());
            for (const QString& name : written) {
                EXPECT_TRUE(name.startsWith(base)) << name.toStdString();
                EXPECT_EQ(QFileInfo(name).suffix().toLower(), suffix) << name.toStdString();
                EXPECT_EQ(formatProblem(sub.filePath(name), suffix).toStdString(), "") << name.toStdString();
            }
            EXPECT_TRUE(titleAfter == titleBefore || titleAfter.contains(base)) << titleAfter.toStdString();
        }

        // A name one byte longer than the file system takes is told, naming
        // the file and the system's reason, and nothing is written.
        {
            const QString suffix = c.suffixes.first();
            const QString typed = QString(256 - suffix.size() - 1, QLatin1Char('L')) + "." + suffix;
            QDir dir = freshFolder();
            run(*c.kind, c.text, typed, false, dir.path());
            const QStringList messages = scriptedUi().messages();
            ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
            EXPECT_TRUE(messages[0].contains(dir.filePath(typed))) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))))
                << messages[0].toStdString();
            EXPECT_EQ(newFiles(dir).join(" | ").toStdString(), "");
            EXPECT_EQ(titleAfter.toStdString(), titleBefore.toStdString());
        }

        // Every suffix of the filter, written in its own format.
        for (const QString& suffix : c.suffixes) {
            SCOPED_TRACE(suffix.toStdString());
            QDir dir = freshFolder();
            run(*c.kind, c.text, dir.filePath("out." + suffix));
            EXPECT_EQ(questionsAsked(), QStringList());
            EXPECT_EQ(scriptedUi().messages(), QStringList());
            const QStringList written = newFiles(dir);
            EXPECT_FALSE(written.isEmpty());
            for (const QString& name : written) {
                EXPECT_TRUE(name.startsWith("out")) << name.toStdString();
                EXPECT_EQ(QFileInfo(name).suffix().toLower(), suffix) << name.toStdString();
                EXPECT_EQ(formatProblem(dir.filePath(name), suffix).toStdString(), "") << name.toStdString();
            }
        }
    }

    // Every suffix of the command, saved over files of the user's three
    // ways: a write that fails part-way (a full disk), a folder that takes
    // no new file (read-only), and names that are symbolic links to the
    // files. The failures leave every old file byte for byte and no other
    // file, and say so once, naming a file and the system's reason; through
    // links the files they name are written and the links stay. The first,
    // clean run of each suffix finds the files the save writes (a slice
    // series writes several, named after the name typed).
    void checkFailures(const SaveCommand& c)
    {
        SCOPED_TRACE(QString("%1: %2").arg(c.kind->name, c.text).toStdString());
        const auto filesOf = [](const QDir& dir) {
            return dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        };
        for (const QString& suffix : c.suffixes) {
            SCOPED_TRACE(suffix.toStdString());
            QDir clean = freshFolder();
            run(*c.kind, c.text, clean.filePath("out." + suffix));
            const QStringList written = filesOf(clean);
            ASSERT_FALSE(written.isEmpty());
            qint64 smallest = -1;
            for (const QString& name : written) {
                const qint64 size = QFileInfo(clean.filePath(name)).size();
                smallest = smallest < 0 ? size : std::min(smallest, size);
            }
            const auto oldBytes = [](const QString& name) {
                return "the user's own " + name.toUtf8() + ", kept\n" + QByteArray(300, 'o');
            };
            const auto plantOldFiles = [&](const QDir& dir) {
                for (const QString& name : written) {
                    QFile file(dir.filePath(name));
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(oldBytes(name));
                }
            };

            struct Failure {
                const char* what;
                int error;
                qint64 afterBytes;
            };
            // Part-way: half of the smallest file goes to the disk first.
            for (const Failure& f : {Failure{"full disk", ENOSPC, smallest / 2}, Failure{"read-only folder", EACCES, -1}}) {
                SCOPED_TRACE(f.what);
                QDir dir = freshFolder();
                plantOldFiles(dir);
                injectUserFileSaveFault(f.error, f.afterBytes);
                run(*c.kind, c.text, dir.filePath("out." + suffix), true);
                injectUserFileSaveFault(0);
                EXPECT_EQ(titleAfter, titleBefore) << "a failed save renamed the window";
                EXPECT_EQ(filesOf(dir), written) << "a file was made or lost";
                for (const QString& name : written)
                    EXPECT_EQ(bytesOf(dir.filePath(name)), oldBytes(name)) << name.toStdString();
                const QStringList messages = scriptedUi().messages();
                ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
                const QString reason = QString::fromLocal8Bit(std::strerror(f.error));
                EXPECT_TRUE(messages[0].contains(reason)) << messages[0].toStdString();
                EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                                        [&](const QString& name) { return messages[0].contains(name); }))
                    << messages[0].toStdString();
            }

            // Links in the folder to the user's files in another.
            {
                QDir dir = freshFolder();
                ASSERT_TRUE(dir.mkdir("files"));
                QDir files(dir.filePath("files"));
                plantOldFiles(files);
                for (const QString& name : written)
                    ASSERT_TRUE(QFile::link(files.filePath(name), dir.filePath(name)));
                run(*c.kind, c.text, dir.filePath("out." + suffix), true);
                EXPECT_EQ(scriptedUi().messages(), QStringList());
                EXPECT_EQ(filesOf(files), written);
                for (const QString& name : written) {
                    SCOPED_TRACE(name.toStdString());
                    EXPECT_TRUE(QFileInfo(dir.filePath(name)).isSymLink());
                    EXPECT_NE(bytesOf(files.filePath(name)), oldBytes(name));
                    EXPECT_EQ(formatProblem(files.filePath(name), QFileInfo(name).suffix().toLower()).toStdString(),
                              "");
                }
            }
        }
    }

    // Every suffix of the command, saved where a file it writes is a pipe, a
    // socket, a link to a device, a folder or a dangling link: refused before
    // any question, once, naming the file and what it is; the thing there
    // keeps its kind, and no file is made. The first, clean run of each
    // suffix finds the files the save writes.
    void checkNonRegularTargets(const SaveCommand& c)
    {
        SCOPED_TRACE(QString("%1: %2").arg(c.kind->name, c.text).toStdString());
        const auto entriesOf = [](const QDir& dir) {
            return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        };
        for (const QString& suffix : c.suffixes) {
            SCOPED_TRACE(suffix.toStdString());
            QDir clean = freshFolder();
            run(*c.kind, c.text, clean.filePath("out." + suffix));
            const QStringList written = entriesOf(clean);
            ASSERT_FALSE(written.isEmpty());
            for (const NonRegularTarget& t : kNonRegularTargets) {
                SCOPED_TRACE(t.what);
                QDir dir = freshFolder();
                QDir spare = freshFolder();
                std::vector<int> sockets;
                const QString name = written.first();
                const auto [kept, kind] = makeNonRegularTarget(t, dir.filePath(name), spare, sockets);
                ASSERT_FALSE(kept.isEmpty());
                // A folder typed whole is gone into by the dialog; the save
                // meets one when its own suffix makes the name a folder's.
                QString typed = dir.filePath("out." + suffix);
                if (QByteArray(t.what) == "folder" && name == "out." + suffix) {
                    if (suffix != c.suffixes.first())
                        continue;
                    typed = dir.filePath("out");
                }
                const QStringList before = entriesOf(dir);
                run(*c.kind, c.text, typed, true);
                for (int s : sockets)
                    ::close(s);
                EXPECT_EQ(questionsAsked(), QStringList());
                EXPECT_EQ(kindAt(kept), kind);
                EXPECT_EQ(entriesOf(dir), before) << "a file was made or lost";
                EXPECT_EQ(entriesOf(spare).join(' ').toStdString(),
                          QFileInfo::exists(spare.filePath("null-device")) ? "null-device" : "");
                EXPECT_EQ(titleAfter, titleBefore) << "a refused save renamed the window";
                const QStringList messages = scriptedUi().messages();
                ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
                EXPECT_TRUE(messages[0].contains(name)) << messages[0].toStdString();
                EXPECT_TRUE(messages[0].contains(QString::fromLatin1(t.word))) << messages[0].toStdString();
            }
        }
    }

    QString titleBefore, titleAfter; // the window's, around the last run's command

private:
    QDir freshFolder()
    {
        QDir dir(root_ + QString("/run%1").arg(runs_++));
        EXPECT_TRUE(dir.mkpath("."));
        return dir;
    }

    QString root_;
    std::function<void()> closeAll_;
    int runs_ = 0;
};

} // namespace savewalk
