#include "core/user_files.h"

#include "core/user_interaction.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString fileSizeText(qint64 bytes)
{
    // Small figures keep their size: "0.0 MB can still be given" says nothing.
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QString::asprintf("%.1f KB", double(bytes) / 1024.0);
    const double megabytes = double(bytes) / (1024.0 * 1024.0);
    if (megabytes >= 1024.0)
        return QString::asprintf("%.1f GB", megabytes / 1024.0);
    return QString::asprintf("%.1f MB", megabytes);
}

namespace {

// A sentence naming the file and the cause alone, for what stat or fstat
// found (error: the system's error number when the file could not be asked).
struct ReadProblem {
    QString sentence;
    QString cause;
};

ReadProblem readProblemOf(const QString& path, const struct stat* info, int error, qint64 maxSize)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!info) {
        const QString system = QString::fromLocal8Bit(std::strerror(error));
        return {QStringLiteral("The file %1 cannot be read: %2").arg(shown, system),
                QStringLiteral("it cannot be read: %1").arg(system)};
    }
    if (S_ISDIR(info->st_mode))
        return {QStringLiteral("%1 is a folder, not a file").arg(shown), QStringLiteral("it is a folder, not a file")};
    if (!S_ISREG(info->st_mode)) {
        const QString what = QStringLiteral("not a regular file (a pipe, a socket or a device), which is never read");
        return {QStringLiteral("%1 is %2").arg(shown, what), QStringLiteral("it is ") + what};
    }
    if (maxSize >= 0 && qint64(info->st_size) > maxSize) {
        const QString sizes = QStringLiteral("%1, and files of this kind are read up to %2")
                                  .arg(fileSizeText(qint64(info->st_size)), fileSizeText(maxSize));
        return {QStringLiteral("The file %1 is too large: %2").arg(shown, sizes),
                QStringLiteral("it is too large: ") + sizes};
    }
    return {};
}

} // namespace

QString userFileReadProblem(const QString& path, qint64 maxSize)
{
    struct stat info;
    // stat follows links, so a link is judged by what it points to.
    if (path.isEmpty())
        return readProblemOf(path, nullptr, ENOENT, maxSize).sentence;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return readProblemOf(path, nullptr, errno, maxSize).sentence;
    return readProblemOf(path, &info, 0, maxSize).sentence;
}

QString openUserFile(QFile& file, qint64 maxSize, QString* reason)
{
    if (file.isOpen())
        file.close();
    const QString path = file.fileName();
    const auto refuse = [&](const ReadProblem& problem) {
        if (reason)
            *reason = problem.cause;
        return problem.sentence;
    };
    if (path.isEmpty())
        return refuse(readProblemOf(path, nullptr, ENOENT, maxSize));
    // A folder is refused before the open: O_RDONLY would open it.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return refuse(readProblemOf(path, nullptr, errno, maxSize));
    if (ReadProblem problem = readProblemOf(path, &info, 0, maxSize); !problem.sentence.isEmpty())
        return refuse(problem);
    // O_NONBLOCK: a FIFO's open returns at once, and fstat then tells it
    // apart whatever the name held at the stat above.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(readProblemOf(path, nullptr, errno, maxSize));
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(readProblemOf(path, nullptr, error, maxSize));
    }
    if (ReadProblem problem = readProblemOf(path, &info, 0, maxSize); !problem.sentence.isEmpty()) {
        ::close(fd);
        return refuse(problem);
    }
    // The QFile opens the name again (one opened from a descriptor forgets
    // its name); what it opened must be the regular file just judged.
    const bool opened = file.open(QIODevice::ReadOnly);
    struct stat held;
    const bool same = opened && ::fstat(file.handle(), &held) == 0 && held.st_dev == info.st_dev &&
                      held.st_ino == info.st_ino;
    ::close(fd);
    if (!same) {
        const QString why = opened ? QStringLiteral("it changed while it was opened") : file.errorString();
        file.close();
        return refuse({QStringLiteral("The file %1 cannot be read: %2").arg(QDir::toNativeSeparators(path), why),
                       QStringLiteral("it cannot be read: %1").arg(why)});
    }
    if (reason)
        reason->clear();
    return QString();
}

QString unableToSaveMessage(const QString& path, const QString& reason)
{
    QString text = QStringLiteral("Unable to save the file %1").arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    return text;
}

QString unableToSaveMessage(const QString& path, int error)
{
    return unableToSaveMessage(path, QString::fromLocal8Bit(std::strerror(error)));
}

int replaceRefusal(const QString& path)
{
    // access() would ask with the real identity; a save acts with the
    // effective one. A link is judged by the file it names.
    if (path.isEmpty() || ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0)
        return 0;
    return errno == ENOENT ? 0 : errno;
}

namespace {

int gFaultError = 0;          // an injected failure of every save, see injectUserFileSaveFault
qint64 gFaultAfterBytes = -1;

} // namespace

void injectUserFileSaveFault(int error, qint64 afterBytes)
{
    gFaultError = error;
    gFaultAfterBytes = afterBytes;
}

namespace {

// What a file that is no regular file is, in a few words ("a pipe").
QString nonRegularKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("no regular file");
}

} // namespace

QString saveTargetRefusal(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat own;
    if (::lstat(encoded.constData(), &own) != 0)
        return QString(); // nothing there yet (a missing folder is the writer's to meet)
    const bool link = S_ISLNK(own.st_mode);
    const QString linkTarget = link ? QDir::toNativeSeparators(QFileInfo(path).symLinkTarget()) : QString();
    struct stat info;
    if (::stat(encoded.constData(), &info) != 0) {
        const int error = errno;
        if (link && error == ENOENT)
            return QStringLiteral("It is a dangling link: it points to %1, which does not exist, "
                                  "and Quarvex does not make a file through it.")
                .arg(linkTarget);
        return QStringLiteral("It cannot be asked what it is: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (S_ISREG(info.st_mode))
        return QString();
    const QString kind = nonRegularKind(info.st_mode);
    const QString only = QStringLiteral("Quarvex saves only into regular files.");
    if (link)
        return QStringLiteral("It is a link to %1, which is %2, not a regular file; %3").arg(linkTarget, kind, only);
    return QStringLiteral("It is %1, not a regular file; %2").arg(kind, only);
}

QString saveTargetOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    // A dangling link: the file it names is made.
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {}, second {};
    return !a.isEmpty() && !b.isEmpty() && ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

UserFileSave::UserFileSave(const QString& path) : target_(QFile::encodeName(saveTargetOf(path)))
{
    // The rename at the end would replace even a file the user may not write,
    // and a pipe, a socket, a device node or an empty folder as well.
    if (path.isEmpty())
        noteError(ENOENT);
    else if (QString refusal = saveTargetRefusal(path); !refusal.isEmpty())
        reason_ = refusal;
    else if (const int refusal = replaceRefusal(QFile::decodeName(target_)))
        noteError(refusal);
    else if (gFaultError && gFaultAfterBytes < 0)
        noteError(gFaultError);
    if (!ok())
        return;
    // A name of our own beside the target: the rename then stays within one
    // file system and replaces the target in one step. The name is short and
    // owes nothing to the target's, so that every name the file system takes
    // (up to 255 bytes) can be saved.
    const qsizetype slash = target_.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? target_.left(slash + 1) : QByteArray();
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = folder + ".quarvex-save-" + QByteArray::number(qint64(::getpid())) + '-' +
                     QByteArray::number(attempt);
        fd_ = ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break; // not a name clash: the folder takes no file
    }
    if (fd_ < 0) {
        noteError(errno);
        return;
    }
    made_ = true;
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

UserFileSave::~UserFileSave()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (made_ && !committed_)
        ::unlink(temporary_.constData());
}

void UserFileSave::noteError(int error)
{
    if (ok())
        error_ = error ? error : EIO;
}

void UserFileSave::fail(const QString& reason)
{
    if (ok())
        reason_ = reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(EIO)) : reason;
}

QString UserFileSave::reason() const
{
    if (!reason_.isEmpty())
        return reason_;
    return error_ ? QString::fromLocal8Bit(std::strerror(error_)) : QString();
}

qint64 UserFileSave::writeData(const char* data, qint64 length)
{
    if (!ok() || fd_ < 0)
        return -1;
    const qint64 total = length;
    while (length > 0) {
        size_t chunk = size_t(length);
        if (gFaultError && gFaultAfterBytes >= 0) {
            if (written_ >= gFaultAfterBytes) {
                noteError(gFaultError);
                return -1;
            }
            chunk = size_t(std::min(length, gFaultAfterBytes - written_));
        }
        const ssize_t n = ::write(fd_, data, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            noteError(n < 0 ? errno : ENOSPC);
            return -1;
        }
        data += n;
        length -= n;
        written_ += n;
    }
    return total;
}

bool UserFileSave::commit(bool durable)
{
    if (fd_ < 0 || !ok())
        return false;
    // Data that the disk cannot take shows up at the latest here.
    if (durable && ::fsync(fd_) != 0)
        noteError(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        noteError(errno);
    QIODevice::close();
    if (!ok())
        return false;
    struct stat old;
    if (::stat(target_.constData(), &old) == 0) {
        // What took the target's place while the bytes were written is
        // judged again: only a regular file is replaced.
        if (!S_ISREG(old.st_mode)) {
            reason_ = saveTargetRefusal(QFile::decodeName(target_));
            if (reason_.isEmpty())
                reason_ = QString::fromLocal8Bit(std::strerror(EEXIST));
            return false;
        }
        // The new file keeps the permissions of the one it replaces.
        ::chmod(temporary_.constData(), old.st_mode & 07777);
#ifdef RENAME_EXCHANGE
        // A rename over an existing file makes ext4 allocate all of the new
        // file's blocks inside the rename, several times slower for a large
        // image; exchanged, the allocation is left to the system's
        // writeback, and the old contents, now under the temporary name,
        // are removed.
        if (S_ISREG(old.st_mode) &&
            ::renameat2(AT_FDCWD, temporary_.constData(), AT_FDCWD, target_.constData(), RENAME_EXCHANGE) == 0) {
            ::unlink(temporary_.constData());
            committed_ = true;
            return true;
        }
#endif
    }
    // No old file, or a file system without exchange: replace by rename.
    if (::rename(temporary_.constData(), target_.constData()) != 0) {
        noteError(errno);
        return false;
    }
    committed_ = true;
    return true;
}

bool writeUserFile(const QString& path, const QByteArray& bytes, QString* reason)
{
    UserFileSave save(path);
    const bool ok = save.write(bytes) == bytes.size() && save.commit();
    if (!ok && reason)
        *reason = save.reason();
    return ok;
}

namespace {

// What the program knows of a file it wrote: size and modification time.
QString writtenStamp(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    return QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

const QString kProgramFilesKey = QStringLiteral("programfiles/written");

} // namespace

bool writeProgramFile(const QString& path, const QByteArray& bytes, const QString& caption)
{
    const QString target = QFileInfo(saveTargetOf(path)).absoluteFilePath();
    QVariantMap written = QSettings().value(kProgramFilesKey).toMap();
    const QString stamp = writtenStamp(target);
    const bool ours = !stamp.isEmpty() && written.value(target).toString() == stamp;
    if (!ours && !mayReplaceSaveTargets(caption, {path}))
        return false;
    QString reason;
    if (!writeUserFile(path, bytes, &reason)) {
        userInteraction().showMessage(unableToSaveMessage(path, reason), caption, UserInteraction::kWarningIcon);
        return false;
    }
    written.insert(target, writtenStamp(target));
    QSettings().setValue(kProgramFilesKey, written);
    return true;
}

namespace {

// The longest name (in bytes) the file system at path takes, asked of the
// nearest folder along it that is there.
long longestNameAt(const QString& path)
{
    QString existing = path;
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        existing = parent;
    }
    const long limit = existing.isEmpty() ? -1 : ::pathconf(QFile::encodeName(existing).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

// Why no file can have the name `path` gives, as the reason that follows
// "Unable to save the file <path>"; empty when one can. A part longer than
// the file system takes (the name as the writer completes it, its suffix
// too, or a folder typed), or a name of nothing but blanks before its
// suffix, which no one can tell from no name.
QString saveNameRefusal(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const long limit = longestNameAt(path);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const qsizetype bytes = QFile::encodeName(parts[i]).size();
        if (bytes <= limit)
            continue;
        const QString what = i + 1 == parts.size()
                                 ? QStringLiteral("the name is %1 bytes long").arg(bytes)
                                 : QStringLiteral("the folder name %1 is %2 bytes long").arg(parts[i]).arg(bytes);
        return QStringLiteral("%1: %2, and the file system takes names of at most %3 bytes.")
            .arg(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)), what, QString::number(limit));
    }
    // The folders typed must be there: a save makes no folders, and would
    // only fail after every question, with the same reason.
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir()) {
        QString missing = folder;
        while (true) {
            const QString parent = QFileInfo(missing).path();
            if (parent == missing || QFileInfo(parent).isDir())
                break;
            missing = parent;
        }
        return QString::fromLocal8Bit(std::strerror(QFileInfo(missing).exists() ? ENOTDIR : ENOENT));
    }
    const QString name = parts.value(parts.size() - 1);
    const QString suffix = knownFileSuffix(name);
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    if (!name.isEmpty() && stem.trimmed().isEmpty() && !(stem.isEmpty() && name.startsWith(QLatin1Char('.'))))
        return QStringLiteral("The name is blank: a file needs a name of more than blanks.");
    return QString();
}

} // namespace

TypedSaveName typedSaveName(const QString& folder, const QString& typed)
{
    TypedSaveName name;
    if (typed.isEmpty())
        return name;
    QString text = typed;
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    name.path = QDir::cleanPath(QDir(folder).absoluteFilePath(text));
    if (QFileInfo(name.path).isDir()) {
        name.kind = TypedSaveName::kFolder;
        return name;
    }
    name.kind = TypedSaveName::kRefused;
    if (const QString refusal = saveNameRefusal(name.path); !refusal.isEmpty()) {
        name.refusal = unableToSaveMessage(name.path, refusal);
        return name;
    }
    // "new/" names a folder: without it the save would make a file "new".
    if (text.endsWith(QLatin1Char('/'))) {
        name.refusal = unableToSaveMessage(name.path + QLatin1Char('/'), ENOENT);
        return name;
    }
    name.kind = TypedSaveName::kFile;
    return name;
}

namespace {

// Why the save cannot replace the file at path, which exists, as the reason
// that follows "Unable to save the file <path>"; empty when it can. A file
// without a write permission for anyone is read-only, and is not replaced
// even by a user the system would let write it (root); a file the user may
// not write (replaceRefusal), a folder that takes no new file beside it,
// and the fault a test injected are the system's refusal.
QString existingTargetRefusal(const QString& path)
{
    const QString target = saveTargetOf(path);
    const QFileInfo info(target);
    if (!(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)))
        return QStringLiteral("%1: the file is read-only, and Quarvex does not replace a read-only file.")
            .arg(QString::fromLocal8Bit(std::strerror(EACCES)));
    int refusal = replaceRefusal(target);
    if (!refusal && gFaultError && gFaultAfterBytes < 0)
        refusal = gFaultError;
    if (!refusal &&
        ::faccessat(AT_FDCWD, QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        refusal = errno;
    return refusal ? QString::fromLocal8Bit(std::strerror(refusal)) : QString();
}

} // namespace

bool mayReplaceSaveTargets(const QString& caption, const QStringList& written, const SaveLossOf& lossOf)
{
    // What cannot be saved is said before anything is asked: a name no file
    // can have (one the writer completed with its suffix included), and a
    // file there that the save could not replace, which a Replace answered
    // would only meet as a failure.
    for (const QString& path : written)
        if (QString refusal = saveNameRefusal(path); !refusal.isEmpty() ||
                                                     !(refusal = saveTargetRefusal(path)).isEmpty()) {
            userInteraction().showMessage(unableToSaveMessage(path, refusal), caption,
                                          UserInteraction::kWarningIcon);
            return false;
        }
    QStringList existing;
    QStringList losses;
    for (const QString& path : written) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (const QString refusal = existingTargetRefusal(path); !refusal.isEmpty()) {
            userInteraction().showMessage(unableToSaveMessage(path, refusal), caption,
                                          UserInteraction::kWarningIcon);
            return false;
        }
        existing << info.fileName();
        if (lossOf)
            if (const QString loss = lossOf(path); !loss.isEmpty())
                losses << (written.size() == 1 ? loss : info.fileName() + QStringLiteral(": ") + loss);
    }
    if (existing.isEmpty())
        return true;
    QString text = existing.size() == 1
                       ? QStringLiteral("%1 already exists.\n").arg(existing[0])
                       : QStringLiteral("%1 and %2 more files of this save already exist.\n")
                             .arg(existing[0])
                             .arg(existing.size() - 1);
    for (const QString& loss : losses)
        text += loss + QLatin1Char('\n');
    text += existing.size() == 1 ? QStringLiteral("Do you want to replace it?")
                                 : QStringLiteral("Do you want to replace them?");
    return userInteraction().askQuestion(text, caption, {QStringLiteral("Replace"), QStringLiteral("Cancel")}, 1,
                                         1) == 0;
}

std::optional<QString> askSaveTarget(const QString& caption, const QString& proposed, const QString& filter,
                                     const std::function<QString(const QString&)>& targetOf,
                                     const SaveLossOf& lossOf)
{
    const std::optional<QString> chosen = userInteraction().getSaveFileName(caption, proposed, filter);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    const QString target = targetOf ? targetOf(*chosen) : *chosen;
    if (target.isEmpty() || !mayReplaceSaveTargets(caption, {target}, lossOf))
        return std::nullopt;
    return target;
}

bool isKnownFileSuffix(const QString& suffix)
{
    // What the program reads and writes, and the kinds a user is likely to
    // type by habit; a tail of digits or of a chemical formula is none.
    static const QStringList known = {
        // structures
        "at", "xyz", "cif", "mcif", "ems", "pdb", "cell", "vasp", "poscar", "cfg",
        // images and their series
        "tif", "tiff", "png", "gif", "jpg", "jpeg", "bmp", "ppm", "pgm", "svg", "webp", "mrc", "mrcs", "map",
        "dat", "raw", "wav", "dm3", "dm4", "ser", "emi", "emd", "hdf", "h5", "hdf5", "ebn", "img", "spe",
        // text and documents
        "txt", "csv", "tsv", "text", "log", "odt", "htm", "html", "pdf", "rtf", "doc", "docx", "md", "json",
        "xml", "ini",
        // movies and archives
        "mpg", "mpeg", "mp4", "avi", "mov", "mkv", "m4v", "webm", "zip", "gz", "tar", "bz2", "xz", "7z"};
    return !suffix.isEmpty() && known.contains(suffix, Qt::CaseInsensitive);
}

QString knownFileSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return isKnownFileSuffix(suffix) ? suffix : QString();
}

QString withDefaultSuffix(const QString& path, const QString& suffix)
{
    return knownFileSuffix(path).isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

QString acceptedSaveTarget(const QString& chosen, const QStringList& accepted, const QString& what,
                           const QString& writes)
{
    if (accepted.isEmpty())
        return QString();
    const QString target = withDefaultSuffix(chosen, accepted.first());
    if (accepted.contains(QFileInfo(target).suffix(), Qt::CaseInsensitive))
        return target;
    userInteraction().showMessage(QStringLiteral("Quarvex cannot save %1 as %2: it writes %3.")
                                      .arg(what, QDir::toNativeSeparators(target), writes),
                                  QString(), UserInteraction::kApplicationIcon);
    return QString();
}
