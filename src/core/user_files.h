#pragma once

// Reading and writing the user's files safely. A path may name anything: a
// folder, a FIFO that blocks the first read for ever, a link to /dev/zero
// that never ends, a file far too large; so a reader asks first. A save over
// an existing file writes a new file beside it and renames it over the old
// one, so that a full disk or a read-only folder leaves the old file as it
// was. A rename asks only the folder, so every such save first asks whether
// the old file itself may be written (replaceRefusal).

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Why the file cannot be read, as a sentence naming it; empty when path
// names a regular file (links followed) of at most maxSize bytes (a
// negative maxSize sets no limit). Never opens the file.
QString userFileReadProblem(const QString& path, qint64 maxSize = -1);

// The one way the program opens a file the user named for reading: only a
// regular file of at most maxSize bytes (negative: no limit) is opened, and
// never with a wait. The name is opened without blocking and judged by what
// was opened, and the QFile must then hold that same file, so that no pipe
// holds the program in open() until some other process writes to it. Empty when
// `file` (named by its fileName()) is open for reading; otherwise the
// sentence of userFileReadProblem naming the file and the cause, and
// `reason` (when given) the cause alone, for a message that names the file
// itself ("it is a folder, not a file").
QString openUserFile(QFile& file, qint64 maxSize = -1, QString* reason = nullptr);

// "300.0 MB", "1.0 GB", below a megabyte "12.5 KB" or "64 bytes": a size for
// messages.
QString fileSizeText(qint64 bytes);

// The system's error number when a save must not replace the file at path,
// 0 when it may (also when there is no file yet): a file the user may not
// write (mode 444, another user's file, a read-only file system) is refused
// with EACCES or EROFS, as an ordinary open for writing, cp or a shell
// redirection would refuse it. The user's effective identity decides, so
// root may replace any file on a writable file system, as it may write it.
int replaceRefusal(const QString& path);

// "Unable to save the file <path>", followed on a line of its own by the
// system's reason when there is one: what every save says when it fails.
QString unableToSaveMessage(const QString& path, const QString& reason);
// The same with the reason of a system error number.
QString unableToSaveMessage(const QString& path, int error);

// Why a save must not write to path, as the reason that follows "Unable to
// save the file <path>"; empty when it may (a regular file, or nothing there
// yet). A save writes only a regular file: a path that is, or leads through
// links to, a pipe, a socket, a device or a folder is refused, naming what it
// is, and so is a link that leads to nothing (named a dangling link), so that
// no save replaces a device node or a pipe, or makes a file somewhere else.
QString saveTargetRefusal(const QString& path);

// The file a save to path replaces: path itself, or for a symbolic link the
// file it names (a save writes through a link, as an editor does, and the
// link stays).
QString saveTargetOf(const QString& path);

// True when both paths name one existing file (links followed, the same
// file under two names included).
bool isSameFile(const QString& a, const QString& b);

// The one way the program replaces a file of the user's. The bytes go into a
// new file beside the file replaced (a link followed, see saveTargetOf), a
// hidden one with a short name of its own so that a name as long as the file
// system takes saves too, which takes the old one's place in one step (a
// rename), with its permissions, only when every byte was written and closed
// without an error: a full disk, a read-only folder or a lost device leave
// the old file byte for byte, and no temporary file is left behind. Every failure keeps the system's reason
// ("No space left on device", "Read-only file system", "Permission denied"
// for a file the user may not write, see replaceRefusal). Unbuffered: a
// failed write returns -1 at once. (QSaveFile of Qt 6.4 reports a commit
// whose data did not fit on the disk as done and leaves an empty file, and a
// QFile write that fails part-way reports no reason.)
class UserFileSave : public QIODevice
{
public:
    explicit UserFileSave(const QString& path);
    // Without a successful commit the new file is removed; the old one stays.
    ~UserFileSave() override;
    UserFileSave(const UserFileSave&) = delete;
    UserFileSave& operator=(const UserFileSave&) = delete;

    // No failure so far (the new file was made and every write succeeded).
    bool ok() const { return error_ == 0 && reason_.isEmpty(); }
    // A failure the writer found itself, with its reason for the user.
    void fail(const QString& reason);
    // The system's reason of the first failure ("No space left on device"),
    // or the writer's own; empty while ok().
    QString reason() const;
    // The system's error number of the first failure, 0 when none or the
    // writer's own reason failed it.
    int error() const { return error_; }
    // Puts the new file in the old one's place; true when every write
    // succeeded and it took the path. `durable` forces the bytes to the disk
    // first (a large image skips that: it would make the save several times
    // slower, and a full disk already fails the write).
    bool commit(bool durable = true);

    // Written front to back, never sought.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    void noteError(int error);
    QByteArray target_;    // the file replaced, encoded
    QByteArray temporary_; // the new file, beside it
    int fd_ = -1;
    int error_ = 0;
    QString reason_;
    qint64 written_ = 0;
    bool made_ = false;
    bool committed_ = false;
};

// Replaces the file at path by bytes through UserFileSave, forced to the
// disk. On failure reason (when given) holds the system's reason.
bool writeUserFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

// A file the program writes of its own accord, without a save dialog (the
// octahedral test particle's test.xyz): written through writeUserFile when
// no file has that name or the file there is the one the program wrote last
// (known by its size and modification time, kept in the settings); a file
// of the user's is replaced only after the question of mayReplaceSaveTargets
// under caption. Shows "Unable to save the file <path>\n<reason>" when the
// write fails. True when the file was written.
bool writeProgramFile(const QString& path, const QByteArray& bytes, const QString& caption);

// For tests of what a failing save leaves and says: every UserFileSave from
// now on fails with the system error `error` as a full disk (ENOSPC, after
// `afterBytes` bytes of each file) or a folder that takes no new file
// (EACCES, EROFS: afterBytes negative, nothing is made) would; error 0 ends
// it. The program never calls it.
void injectUserFileSaveFault(int error, qint64 afterBytes = -1);

// The file dialog asks nothing about an existing file (a writer may still
// refuse the name, add or change its suffix, or write a series of files
// named after it), so every save asks here, once it knows what it will
// write. Returns true when the save may write the files `written`: none of
// them exists, or the user answered Replace to "<name> already
// exists.\nDo you want to replace it?" (the file dialog's own wording, under
// its caption; one question for all of them). Cancel, or dismissing the
// question, returns false, and the save must write nothing.
//
// lossOf, when given, names what replacing an existing file loses that the
// save does not write (it is the file the window's data came from, and it
// holds more: other pages, data blocks, metadata); its sentence stands in
// the question between the two lines.
using SaveLossOf = std::function<QString(const QString& path)>;
bool mayReplaceSaveTargets(const QString& caption, const QStringList& written, const SaveLossOf& lossOf = {});

// What the text typed into a save dialog's name field names. The text is one
// name, as typed: quotes, blanks and every other character belong to it (a
// dialog that read `a "b".at` as a list of names would save b.at, elsewhere).
// A relative name lies in `folder`, the folder the dialog shows, with the
// subfolders typed; "~" is the home folder. A name the file system cannot
// take (a part longer than its longest name, "File name too long") or a
// folder typed that is not there is refused, with the message to show, so
// that the dialog can say so instead of greying its Save button.
struct TypedSaveName {
    enum Kind { kNothing, kFile, kFolder, kRefused };
    Kind kind = kNothing; // nothing typed; a file to save; a folder to go into; refused
    QString path;         // the file or the folder, absolute
    QString refusal;      // why nothing can be saved under the name (kRefused)
};
TypedSaveName typedSaveName(const QString& folder, const QString& typed);

// A save dialog for a writer whose file follows from the name chosen by a
// suffix rule (`targetOf`, the writer's own rule: ".at" forced, ".png" added
// to a bare name...; none: the name itself): the path that will be written,
// after the question above when that file exists. A rule refuses a name no
// writer takes by returning an empty path, after saying why: nothing is
// asked then. Nothing when the dialog was cancelled, returned an empty name,
// the rule refused it, or the user declined to replace.
std::optional<QString> askSaveTarget(const QString& caption, const QString& proposed, const QString& filter,
                                     const std::function<QString(const QString&)>& targetOf,
                                     const SaveLossOf& lossOf = {});

// True for a suffix (without the dot, any case) that names a kind of file:
// one this program reads or writes, or a common picture, document, movie or
// archive kind. The tail after the last dot of "Na0.8CoO2" is none: it is
// part of the name, and a save adds its own suffix after it.
bool isKnownFileSuffix(const QString& suffix);

// The suffix of the file name in path when it is a known one (see above),
// else empty.
QString knownFileSuffix(const QString& path);

// A suffix rule for askSaveTarget: the suffix (without the dot) appended to
// a file name that has no known suffix, other names kept (the file dialog's
// default suffix).
QString withDefaultSuffix(const QString& path, const QString& suffix);

// The suffix rule of a save whose writer takes only `accepted` (suffixes
// without the dot, compared without regard to case; the first is added to a
// name without a known suffix): the name so completed, or empty after the
// message "Quarvex cannot save <what> as <path>: it writes <writes>." when
// its suffix is another, so that a name no writer takes is refused before
// any question about replacing a file of that name.
QString acceptedSaveTarget(const QString& chosen, const QStringList& accepted, const QString& what,
                           const QString& writes);
