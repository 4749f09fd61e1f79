#include "core/system_memory.h"

#include "core/user_files.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

qint64 availableMemory()
{
    QFile info(QStringLiteral("/proc/meminfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (QByteArray line = info.readLine(); !line.isEmpty(); line = info.readLine())
            if (line.startsWith("MemAvailable:"))
                return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : -1;
}

QString imageMemoryProblem(const QString& path, qint64 bytes, qint64 available)
{
    if (available < 0 || bytes <= available)
        return QString();
    return QStringLiteral("The image in %1 needs %2 of memory; %3 are free.")
        .arg(QDir::toNativeSeparators(path), fileSizeText(bytes), fileSizeText(available));
}
