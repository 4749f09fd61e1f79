#pragma once

// A crystal's unit cell as an extended XYZ file: the comment line gives the
// cell, Lattice="ax ay az bx by bz cx cy cz", and the columns,
// Properties=species:S:1:pos:R:3, and each atom of the cell is a line of
// its element and Cartesian position in that cell, every digit written. The
// XYZ reader (StructureFileRecord::readXyzText) reads it back as the same
// cell with the same fractional positions, as ASE does.

#include <QByteArray>
#include <QString>

class TCrystal;

// The file text of the crystal's unit-cell atoms and cell.
QByteArray xyzCellText(TCrystal& crystal);

// Give path the suffix "xyz" and write the file. False, after the message
// "Unable to save the file %s", when it cannot be written.
bool saveCellAsXYZFile(TCrystal& crystal, QString& path);
