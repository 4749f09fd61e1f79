#pragma once

// The native structure file (".at"): a line-oriented text headed "Vantrel
// Structure File" with the space group, cell, zone, counts, atom lines, the
// microscope and simulation blocks, the symmetry operators and an optional
// "Annotations:" block of line connectors; atom lines and the cell line may
// carry what a file gave beyond their values (labels, uncertainties, a
// default B) as key=value words after them. The reader is
// StructureFileRecord::readVantrelText (into a record); the writer works from
// a crystal and, when the crystal was read from a file, carries that file's
// microscope and simulation values over from the crystal's record.

#include <QByteArray>
#include <QString>
#include <vector>

#include "model/crystal/structure_file_record.h"

class TCrystal;
class TCrystalObject;

// The text a crystal is saved as (line feeds, no translation).
QByteArray vantrelFileText(TCrystal& crystal);

// Gives path the suffix "at" (see forceFileSuffix) and writes the crystal
// there. False, after the message "Unable to save the file %s", when the
// file cannot be created or written.
bool writeVantrelFile(TCrystal& crystal, QString& path);

// Reads the connector lines that follow the first "Annotations" of a file
// text. Each entry starts as a copy of style (the object's current connector
// style); lines that do not begin with the word "TLineConnect:" or lack the
// two atom indices are skipped, as are negative indices and positions that
// are not finite numbers. At most kMaxAnnotationConnectors entries.
void parseAnnotationBlock(const char* text, const LineConnectorEntry& style,
                          std::vector<LineConnectorEntry>& out);

// The object's current connector style as an entry (indices 0, no positions).
LineConnectorEntry connectorStyleOf(const TCrystalObject& object);

// Number of unit-cell atoms a connector may refer to in the object.
int connectableAtomCount(TCrystalObject& object);

// Adds a line connector for every entry whose two indices name unit-cell
// atoms of the object (entries with other indices are skipped): from the
// indices alone when the entry holds fewer than 8 values, else from the
// saved positions and style. Returns the number added.
int addLineConnectors(TCrystalObject* object, const std::vector<LineConnectorEntry>& entries);

// Reads the annotation block of a whole native file text and adds its
// connectors to the object; returns the number added.
int readAnnotations(TCrystalObject* object, const QString& text);
