#pragma once

// Choosing the structure-file writer by the suffix of the name a user typed:
// the native structure file (".at"), CIF (".cif") and XYZ (".xyz"). A save
// whose dialog offers several of them writes the format the name asks for,
// under that name, and refuses any other suffix before anything is written.

#include <QString>

class TCrystal;

// A writer of one structure-file format. It gives the path its format's
// suffix and writes the crystal there; false after it has said why not.
using CrystalFileWriter = bool (*)(TCrystal&, QString&);

// The writer of the format a file name asks for by its suffix (ignoring
// case): "at", "cif" or "xyz". Null for any other suffix, among them ".ems"
// (read for its default structure, never written) and none at all.
CrystalFileWriter structureFileWriterFor(const QString& path);

// The file a save that offers every structure format writes for the name
// chosen: the name itself, with ".at" added when it has no suffix. Empty
// when no writer takes its suffix, after the message "Quarvex cannot save a
// crystal as <path>: ...", so that the save stops before any question about
// replacing a file and before anything is written.
QString structureFileSaveTarget(const QString& chosen);

// The file a save of a view's atoms as XYZ writes for the name chosen: the
// name itself, with ".xyz" added when it has none. Empty when its suffix is
// another, after the message "Quarvex cannot save the view as <path>: it
// writes XYZ (.xyz) files.", before any question and before anything is
// written.
QString xyzViewSaveTarget(const QString& chosen);
