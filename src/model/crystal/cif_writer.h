#pragma once

// Writing a crystal as a small CIF 1.1 file (plain ASCII, but for a name or
// site label that CIF markup cannot spell, written whole in UTF-8): the cell, the
// full Hermann-Mauguin symbol and number of the setting whose operators the
// crystal has (none, with the reason in a comment, for a group's operators
// on another origin than the tables'), the symmetry-operator loop and the
// basis atoms as the window shows them (empty sites, occupancy 0, too),
// with U = B / 8 pi^2 in the U column for a site whose B was given (by a
// file or the user; B in a B column where its file gave B) and '?' for one
// that has the default B; without any given B the columns are left out.
// Every standard uncertainty a file gave (cell, coordinates, occupancy,
// displacement) is written with its value while the value is as read. Sites read from a file keep their
// labels and their order; other atoms are labelled by element and label
// suffix, or element and number. Every number is written with the digits
// that read back as the value the crystal holds.

#include <QByteArray>
#include <QString>

class TCrystal;

// The file text. The data block is named after the crystal (its name up to
// the first space, in ASCII: accents dropped, Greek letters spelled out);
// a name the block code does not keep whole is written as
// _chemical_name_common, in the CIF markup for accented and Greek letters
// ("F\'e"), or in UTF-8 when it holds a letter that markup has no code for
// ("Fé Ωα 中"). Site labels are written the same way. An unnamed crystal
// takes fallbackName (blanks become underscores) or, when that is empty
// too, "untitled".
QByteArray cifExportText(TCrystal& crystal, const QString& fallbackName = QString());

// Gives path the suffix "cif" (see forceFileSuffix) and writes the file, an
// unnamed crystal's block named after the file. False, after the message
// "Unable to save the file %s", when it cannot be written.
bool saveAsCIFFile(TCrystal& crystal, QString& path);
