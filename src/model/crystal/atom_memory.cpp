#include "model/crystal/atom_memory.h"

#include <cmath>
#include <limits>

bool atomsFitInMemory(double count, int64_t bytesPerAtom, qint64 available)
{
    if (!(count >= 0.0) || count > double(std::numeric_limits<int32_t>::max()))
        return false;
    return available < 0 || count * double(bytesPerAtom) <= double(available) / 2.0;
}

QString notEnoughMemoryFor(const char* what)
{
    return QStringLiteral("There is not enough memory for %1 of this size.").arg(QString::fromLatin1(what));
}
