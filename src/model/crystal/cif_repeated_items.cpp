/*
 * Sorts the faults of a parsed block into repeats the file can still be opened with, which become
 * sentences for the user, and the rest, which go back to the caller. One test settles which is
 * which: repeatedItemNotice gives a sentence for a plain repeat whose names all lie outside the
 * structure categories, and nothing otherwise. The plural function asks it once per combination of
 * names, gathers the kept repeats by item and then writes one sentence for each item.
 */
#include "model/crystal/cif_repeated_items.h"

#include "cif/cif_parse_faults.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <unordered_map>

namespace {

// A value shown in a sentence: on one line, and cut when long.
QString shownValue(const std::string& value)
{
    constexpr int kLongest = 60;
    QString shown = QString::fromUtf8(value.c_str());
    // Line breaks and tabs of a multi-line value become blanks here, before the length is
    // measured.
    for (QChar& c : shown)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    // A value of 61 characters becomes its first 57 and three points, 60 in all; one of 60 stays
    // whole.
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
    // "cell" has to match the whole category, so "_cell_measurement.temp" is no structure item.
    // The names below match as prefixes, so that "_atom_site_anisotrop.id" counts with atom_site.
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
    // One structure name among the three is enough to withhold the notice, whichever name the file
    // used.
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

QStringList repeatedItemNotices(const std::vector<CifParseFault>& faults, const QString& blockName,
                                std::vector<const CifParseFault*>* others)
{
    // The repeats of each item, in the order the items were first repeated.
    struct Repeats {
        const CifParseFault* first = nullptr;
        long long count = 0;
        std::vector<std::string> names; // the names it was given again under, as written (a few)
    };
    std::vector<Repeats> items;
    // Whether the repeats of an item (by the block's name for it) can be
    // opened with, and where its repeats are gathered: decided once per
    // item and name, so that a hundred thousand repeats cost no more than
    // their count.
    struct Decision {
        bool kept = false;
        size_t index = 0;
    };
    std::unordered_map<std::string, Decision> decided;
    for (const CifParseFault& fault : faults) {
        if (fault.text != cif_fault::kDuplicateItem || !fault.repeated || !fault.repeated->plain) {
            if (others)
                others->push_back(&fault);
            continue;
        }
        const CifRepeatedItem& repeat = *fault.repeated;
        const std::string item = repeat.itemName.empty() ? repeat.name : repeat.itemName;
        // The outcome of repeatedItemNotice depends only on these three names once the check above
        // has passed, so one answer serves every later fault with the same key.
        const std::string key = item + '\n' + repeat.name + '\n' + repeat.firstName;
        auto found = decided.find(key);
        if (found == decided.end()) {
            Decision decision;
            decision.kept = repeatedItemNotice(fault, blockName).has_value();
            if (decision.kept) {
                // Every name of the item gathers in one place.
                const auto same = std::find_if(decided.begin(), decided.end(), [&](const auto& entry) {
                    // The line break ends the item's name in the key; without it "_a" would also
                    // match the keys of "_ab".
                    return entry.second.kept && entry.first.compare(0, item.size() + 1, item + '\n') == 0;
                });
                decision.index = same != decided.end() ? same->second.index : items.size();
                if (decision.index == items.size())
                    items.push_back({&fault, 0, {}});
            }
            found = decided.emplace(key, decision).first;
        }
        if (!found->second.kept) {
            // These pointers lead into the caller's vector, which must stay alive and unchanged
            // while others is used.
            if (others)
                others->push_back(&fault);
            continue;
        }
        Repeats& r = items[found->second.index];
        ++r.count;
        // Only the list of names is capped, at four spellings; the count above still takes in each
        // repeat.
        if (r.names.size() < 4 && std::find(r.names.begin(), r.names.end(), repeat.name) == r.names.end())
            r.names.push_back(repeat.name);
    }
    QStringList sentences;
    const QLocale english(QLocale::English);
    for (const Repeats& r : items) {
        if (r.count == 1) {
            // An entry is made only from a fault that gave a notice, so the optional holds a value
            // here.
            sentences << *repeatedItemNotice(*r.first, blockName);
            continue;
        }
        const CifRepeatedItem& repeat = *r.first->repeated;
        const QString first = QString::fromUtf8(repeat.firstName.empty() ? repeat.name.c_str() : repeat.firstName.c_str());
        QStringList otherNames;
        for (const std::string& written : r.names) {
            const QString name = QString::fromUtf8(written.c_str());
            // Names that differ from the first only in case are not listed as other names.
            if (name.compare(first, Qt::CaseInsensitive) != 0 && !otherNames.contains(name, Qt::CaseInsensitive))
                otherNames << name;
        }
        const QString as = otherNames.isEmpty()
                               ? QString()
                               : QStringLiteral(" (also as %1)").arg(otherNames.join(QStringLiteral(" and ")));
        sentences << QStringLiteral("The item %1 is given %2 times more%3, from line %4 on; its first value '%5' "
                                    "(line %6) is kept (data block %7).")
                         .arg(first, english.toString(r.count), as)
                         .arg(repeat.line)
                         .arg(shownValue(repeat.firstValue))
                         .arg(repeat.firstLine)
                         .arg(blockName);
    }
    return sentences;
}
