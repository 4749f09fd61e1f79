#include "core/user_files.h"

#include "core/user_interaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString fileSizeText(qint64 bytes)
{
    const double megabytes = double(bytes) / (1024.0 * 1024.0);
    if (megabytes >= 1024.0)
        return QString::asprintf("%.1f GB", megabytes / 1024.0);
    return QString::asprintf("%.1f MB", megabytes);
}

QString userFileReadProblem(const QString& path, qint64 maxSize)
{
    const QString shown = QDir::toNativeSeparators(path);
    struct stat info;
    // stat follows links, so a link is judged by what it points to.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("The file %1 cannot be read: %2")
            .arg(shown, QString::fromLocal8Bit(std::strerror(path.isEmpty() ? ENOENT : errno)));
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is a folder, not a file").arg(shown);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 is not a regular file (a pipe, a socket or a device), which is never read")
            .arg(shown);
    if (maxSize >= 0 && qint64(info.st_size) > maxSize)
        return QStringLiteral("The file %1 is too large: %2, and files of this kind are read up to %3")
            .arg(shown, fileSizeText(qint64(info.st_size)), fileSizeText(maxSize));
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

bool writeUserFile(const QString& path, const QByteArray& bytes, QString* reason)
{
    // A link is saved through to the file it names.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString targetPath = canonical.isEmpty() ? path : canonical;
    const QByteArray target = QFile::encodeName(targetPath);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
    const QByteArray name = target.mid(slash + 1);

    int error = 0;
    auto failed = [&](int code) {
        if (!error)
            error = code;
        return false;
    };
    // The new text goes into a file of its own beside the old one.
    QByteArray temporary;
    int fd = -1;
    if (const int refusal = replaceRefusal(targetPath))
        failed(refusal);
    for (int attempt = 0; attempt < 100 && fd < 0 && !error; ++attempt) {
        temporary = folder + '.' + name + ".save" + QByteArray::number(qint64(::getpid())) + '-' +
                    QByteArray::number(attempt);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    bool ok = fd >= 0 || failed(errno);
    if (ok) {
        struct stat old;
        if (::stat(target.constData(), &old) == 0)
            ::fchmod(fd, old.st_mode & 07777);
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        while (ok && left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = failed(n < 0 ? errno : ENOSPC);
            else {
                p += n;
                left -= n;
            }
        }
        // Data that the disk cannot take shows up at the latest here.
        if (ok && ::fsync(fd) != 0)
            ok = failed(errno);
        if (::close(fd) != 0 && ok)
            ok = failed(errno);
        if (ok && ::rename(temporary.constData(), target.constData()) != 0)
            ok = failed(errno);
        if (!ok)
            ::unlink(temporary.constData());
    }
    if (!ok && reason)
        *reason = QString::fromLocal8Bit(std::strerror(error));
    return ok;
}

bool mayReplaceSaveTargets(const QString& caption, const QStringList& written)
{
    QStringList existing;
    for (const QString& path : written) {
        const QFileInfo info(path);
        // A dangling link counts too: the save would replace the link.
        if (info.exists() || info.isSymLink())
            existing << info.fileName();
    }
    if (existing.isEmpty())
        return true;
    const QString text = existing.size() == 1
                             ? QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(existing[0])
                             : QStringLiteral("%1 and %2 more files of this save already exist.\n"
                                              "Do you want to replace them?")
                                   .arg(existing[0])
                                   .arg(existing.size() - 1);
    return userInteraction().askQuestion(text, caption, {QStringLiteral("Replace"), QStringLiteral("Cancel")}, 1,
                                         1) == 0;
}

std::optional<QString> askSaveTarget(const QString& caption, const QString& proposed, const QString& filter,
                                     const std::function<QString(const QString&)>& targetOf)
{
    const std::optional<QString> chosen = userInteraction().getSaveFileName(caption, proposed, filter);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    const QString target = targetOf ? targetOf(*chosen) : *chosen;
    if (target.isEmpty() || !mayReplaceSaveTargets(caption, {target}))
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
