#include "model/image/checked_output.h"

#include "core/user_files.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString gLastError; // GUI thread only, as every writer

} // namespace

QString CheckedOutput::lastError()
{
    return gLastError;
}

QString unableToSaveText(const QString& path)
{
    return unableToSaveMessage(path, gLastError);
}

void CheckedOutput::noteFailure()
{
    if (ok_ && file_)
        gLastError = file_->errorString();
    ok_ = false;
}

void CheckedOutput::noteFailure(int error)
{
    if (ok_)
        gLastError = QString::fromLocal8Bit(std::strerror(error));
    ok_ = false;
}

void CheckedOutput::fail(const QString& reason)
{
    if (ok_)
        gLastError = reason;
    ok_ = false;
}

CheckedOutput::CheckedOutput(const QString& path) : path_(path)
{
    gLastError.clear();
    // The rename at the end would replace even a file the user may not write.
    if (const int refusal = replaceRefusal(path)) {
        noteFailure(refusal);
        return;
    }
    // A name of our own beside the target: the rename then stays within one
    // file system and replaces the target in one step.
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
        const QString name =
            QStringLiteral("%1.%2.part").arg(path).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        auto candidate = std::make_unique<QFile>(name);
        if (candidate->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file_ = std::move(candidate);
        } else if (candidate->error() != QFileDevice::OpenError || QFileInfo::exists(name) == false) {
            gLastError = candidate->errorString();
            break; // not a name clash: the folder cannot take the file
        }
    }
    if (!file_)
        ok_ = false;
}

CheckedOutput::~CheckedOutput()
{
    if (file_ && !committed_) {
        file_->close();
        file_->remove();
    }
}

bool CheckedOutput::commit()
{
    if (!file_ || !ok_)
        return false;
    // Buffered bytes that do not fit on the disk fail here.
    if (!file_->flush()) {
        noteFailure();
        return false;
    }
    file_->close();
    if (file_->error() != QFileDevice::NoError) {
        noteFailure();
        return false;
    }
    const QByteArray from = QFile::encodeName(file_->fileName());
    const QByteArray to = QFile::encodeName(path_);
    if (QFileInfo::exists(path_)) {
        // The new file keeps the permissions of the one it replaces.
        file_->setPermissions(QFile::permissions(path_));
#ifdef RENAME_EXCHANGE
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
            committed_ = true;
            ::unlink(from.constData()); // the old contents
            gLastError.clear();
            return true;
        }
#endif
    }
    // No old file, or a file system without exchange: replace by rename.
    if (std::rename(from.constData(), to.constData()) != 0) {
        noteFailure(errno);
        return false;
    }
    committed_ = true;
    gLastError.clear();
    return true;
}
