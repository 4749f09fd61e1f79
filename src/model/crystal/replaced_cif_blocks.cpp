/*
 * Scans CIF text line by line for data block headers and turns a count of two or more into a
 * warning sentence. The suffix is tested before the file is opened, so other formats are never
 * read. An empty result also covers a file that could not be opened within the size limit.
 */
#include "model/crystal/replaced_cif_blocks.h"

#include "core/user_files.h"

#include <QFile>
#include <QFileInfo>

QStringList cifDataBlockNames(const QByteArray& text)
{
    QStringList names;
    bool inTextField = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArray line = text.mid(start, end - start);
        start = end + 1;
        // A text field runs from a line beginning with ";" to the next such line.
        if (line.startsWith(';')) {
            inTextField = !inTextField;
            continue;
        }
        if (inTextField)
            continue;
        const QByteArray word = line.trimmed().split(' ').value(0).split('\t').value(0);
        // The length test passes over a bare "data_" without a name; the prefix matches in any
        // case, so "DATA_x" counts and keeps its spelling.
        if (word.size() > 5 && word.left(5).toLower() == "data_")
            names << QString::fromLatin1(word);
    }
    return names;
}

QString replacedCifBlocksLoss(const QString& target)
{
    // The largest CIF looked into; a larger file is not read for a question.
    constexpr qint64 kMaxBytes = 512ll * 1024 * 1024;
    const QString suffix = QFileInfo(target).suffix();
    if (suffix.compare(QLatin1String("cif"), Qt::CaseInsensitive) != 0 &&
        suffix.compare(QLatin1String("mcif"), Qt::CaseInsensitive) != 0)
        return QString();
    QFile file(target);
    if (!openUserFile(file, kMaxBytes).isEmpty())
        return QString();
    const QStringList names = cifDataBlockNames(file.readAll());
    if (names.size() < 2)
        return QString();
    constexpr int kNamesShown = 6;
    QString shown = names.mid(0, kNamesShown).join(QStringLiteral(", "));
    if (names.size() > kNamesShown)
        shown += QStringLiteral(" ...");
    // The names go in last, so a "%1" or "%2" inside a block name is not taken for a placeholder.
    return QStringLiteral("It holds %1 data blocks (%2), and this save writes one: replacing the file loses the "
                          "others.")
        .arg(names.size())
        .arg(shown);
}
