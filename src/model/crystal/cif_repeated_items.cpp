#include "model/crystal/cif_repeated_items.h"

#include "cif/cif_parse_faults.h"

#include <QStringList>

namespace {

// A value shown in a sentence: on one line, and cut when long.
QString shownValue(const std::string& value)
{
    constexpr int kLongest = 60;
    QString shown = QString::fromUtf8(value.c_str());
    for (QChar& c : shown)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    if (shown.size() > kLongest)
        shown = shown.left(kLongest - 3) + QStringLiteral("...");
    return shown;
}

} // namespace

bool isCifStructureItem(const QString& itemName)
{
    QString category = itemName.startsWith('_') ? itemName.mid(1) : itemName;
    const int point = category.indexOf('.');
    if (point >= 0)
        category.truncate(point);
    category = category.toLower();
    if (category == QLatin1String("cell"))
        return true;
    for (const char* prefix : {"atom_site", "atom_type", "symmetry", "space_group"})
        if (category.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

std::optional<QString> repeatedItemNotice(const CifParseFault& fault, const QString& blockName)
{
    if (fault.text != cif_fault::kDuplicateItem || !fault.repeated || !fault.repeated->plain)
        return std::nullopt;
    const CifRepeatedItem& repeat = *fault.repeated;
    const QString name = QString::fromUtf8(repeat.name.c_str());
    const QString first = QString::fromUtf8(repeat.firstName.c_str());
    for (const QString& n : {QString::fromUtf8(repeat.itemName.c_str()), name, first})
        if (isCifStructureItem(n))
            return std::nullopt;
    const QString as = first.compare(name, Qt::CaseInsensitive) == 0 ? QString() : QStringLiteral(", as %1").arg(name);
    return QStringLiteral("Line %1 gives the item %2 again%3; its first value '%4' (line %5) is kept (data block %6).")
        .arg(repeat.line)
        .arg(first.isEmpty() ? name : first, as, shownValue(repeat.firstValue))
        .arg(repeat.firstLine)
        .arg(blockName);
}
