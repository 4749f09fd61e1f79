#pragma once

// A structure save writes one data block. Replacing a CIF file of several
// (the file a crystal was read from, say) would lose the others without a
// word: the replace question says so.

#include <QString>
#include <QStringList>

// The names of the data blocks of the CIF text, in order ("data_" and the
// name, as written); a block's header is a line whose first word begins
// with "data_" outside a text field.
QStringList cifDataBlockNames(const QByteArray& text);

// The sentence for the replace question when the file at target is a CIF of
// more than one data block ("It holds 3 data blocks (data_a, data_b,
// data_c), and this save writes one: replacing the file loses the others.");
// empty for any other file.
QString replacedCifBlocksLoss(const QString& target);
