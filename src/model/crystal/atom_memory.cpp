#include "model/crystal/atom_memory.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool atomsFitInMemory(double count, int64_t bytesPerAtom, qint64 available)
{
    if (!(count >= 0.0) || count > double(std::numeric_limits<int32_t>::max()))
        return false;
    return available < 0 || count * double(bytesPerAtom) <= double(available) / 2.0;
}

void requireAtomsFitInMemory(double count, int64_t bytesPerAtom, const char* what, qint64 available)
{
    if (atomsFitInMemory(count, bytesPerAtom, available))
        return;
    // What the build needs: the atoms and as much again beside them.
    const double bytes = 2.0 * std::max(count, 0.0) * double(bytesPerAtom);
    throw OutOfMemory(QStringLiteral("%1 %2").arg(count, 0, 'f', 0).arg(QLatin1String(what)),
                      bytes < 9.0e18 ? qint64(bytes) : std::numeric_limits<qint64>::max());
}

QString notEnoughMemoryFor(const char* what)
{
    return QStringLiteral("There is not enough memory for %1 of this size.").arg(QString::fromLatin1(what));
}
