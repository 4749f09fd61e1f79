#include "model/image/checked_output.h"

#include <cerrno>
#include <cstring>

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

CheckedOutput::CheckedOutput(const QString& path) : save_(path)
{
    gLastError = save_.reason();
}

CheckedOutput::~CheckedOutput()
{
    if (!committed_ && gLastError.isEmpty())
        gLastError = save_.reason();
}

void CheckedOutput::noteFailure()
{
    // A writer that gave up on its own, with no reason of the system's.
    if (save_.ok())
        save_.fail(QString::fromLocal8Bit(std::strerror(EIO)));
    if (gLastError.isEmpty())
        gLastError = save_.reason();
}

void CheckedOutput::fail(const QString& reason)
{
    save_.fail(reason);
    if (gLastError.isEmpty())
        gLastError = save_.reason();
}

bool CheckedOutput::commit()
{
    if (save_.commit(false)) {
        committed_ = true;
        gLastError.clear();
        return true;
    }
    if (gLastError.isEmpty())
        gLastError = save_.reason();
    return false;
}
