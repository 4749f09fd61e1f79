#pragma once

// XYZ files: a count line, a comment line and one line per atom with an
// element symbol (optionally followed by a label suffix) and x, y, z in
// angstroms. Read (StructureFileRecord::readXyzText) as a P1 crystal whose
// cell is the atoms' bounding box widened by 2 angstroms on every side;
// written from the atoms a crystal shows, either centred on the shown block
// or in the coordinates of the current view. An extended file's comment
// line may give the cell, Lattice="ax ay az bx by bz cx cy cz" (the atoms
// then keep their places in it), and the columns of the atom lines,
// Properties=species:S:1:pos:R:3:... in any order, with the atomic numbers
// (Z:I:1) in place of or beside the species (other columns are passed over).

#include <QByteArray>
#include <QString>

class TCrystal;

// The file text: the shown atoms in Cartesian angstroms of the shown block,
// centred on it (inView false), or in view coordinates (inView true). Each
// atom line starts with the element symbol alone.
QByteArray xyzFileText(TCrystal& crystal, bool inView);

// Give path the suffix "xyz" (see forceFileSuffix) and write the file. False,
// after the message "Unable to save the file %s", when it cannot be written.
bool saveAsXYZFile(TCrystal& crystal, QString& path);
bool saveViewAsXYZFile(TCrystal& crystal, QString& path);
