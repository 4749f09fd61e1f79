#pragma once

// Writing a crystal as a small CIF file: the cell, the full Hermann-Mauguin
// symbol and number of the setting whose operators the crystal has (or, for
// operators on another origin, of the setting of its group they are moved
// from), the symmetry-operator loop and the basis atoms (those with an occupancy above
// 0), with U = B / 8 pi^2 in the U column for a site whose B was given (by a
// file or the user) and '?' for one that has the default B; without any
// given B the U column is left out. Sites read from a file keep their
// labels and their order; other atoms are labelled by element and label
// suffix, or element and number. Every number is written with the digits
// that read back as the value the crystal holds.

#include <QByteArray>
#include <QString>

class TCrystal;

// The file text. The data block is named after the crystal (its name up to
// the first space); an unnamed crystal takes fallbackName (blanks become
// underscores) or, when that is empty too, "untitled".
QByteArray cifExportText(TCrystal& crystal, const QString& fallbackName = QString());

// Gives path the suffix "cif" (see forceFileSuffix) and writes the file, an
// unnamed crystal's block named after the file. False, after the message
// "Unable to save the file %s", when it cannot be written.
bool saveAsCIFFile(TCrystal& crystal, QString& path);
