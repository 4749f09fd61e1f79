/*
 * Judges a requested atom count against half the available memory and words the refusal. The
 * throwing and the text form build it with one helper, so both name the same atoms and bytes.
 */
#include "model/crystal/atom_memory.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool atomsFitInMemory(double count, int64_t bytesPerAtom, qint64 available)
{
    // The negated comparison also refuses NaN, which a plain count < 0.0 would let through.
    if (!(count >= 0.0) || count > double(std::numeric_limits<int32_t>::max()))
        return false;
    return available < 0 || count * double(bytesPerAtom) <= double(available) / 2.0;
}

namespace {

// The atoms a refused build names, with what it needs: the atoms and as
// much again beside them.
OutOfMemory atomsOutOfMemory(double count, int64_t bytesPerAtom, const char* what)
{
    const double atoms = std::max(count, 0.0);
    const double bytes = 2.0 * atoms * double(bytesPerAtom);
    // Converting a double beyond the qint64 range is undefined, so larger needs are reported as
    // the maximum.
    return OutOfMemory(QStringLiteral("%1 %2").arg(atoms, 0, 'f', 0).arg(QLatin1String(what)),
                       bytes < 9.0e18 ? qint64(bytes) : std::numeric_limits<qint64>::max());
}

} // namespace

void requireAtomsFitInMemory(double count, int64_t bytesPerAtom, const char* what, qint64 available)
{
    if (!atomsFitInMemory(count, bytesPerAtom, available))
        throw atomsOutOfMemory(count, bytesPerAtom, what);
}

QString atomsMemoryRefusal(double count, int64_t bytesPerAtom, const char* what, qint64 available)
{
    return notEnoughMemoryText(atomsOutOfMemory(count, bytesPerAtom, what), QString(), available);
}
