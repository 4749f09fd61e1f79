#pragma once

// The CIF dictionaries ("ddl_core" and "cif_mm.dic") ship in the folder "cif"
// beside the program; the CIF readers load them from a per-user copy in the
// application-data folder.

#include <QString>

// The per-user application-data folder followed by "cif" (no trailing "/").
QString cifDictionaryDirectory();

// Copies every dictionary that is missing from the per-user folder out of the
// folder "cif" beside the program. Runs at every start, so a folder left
// empty or incomplete is mended; a dictionary already there is never replaced.
void installCifDictionaries();

// The same from any source folder into "cif" inside any application-data
// folder (both created when missing). A copy that fails is written to the
// log. Returns the number of dictionaries copied.
int installCifDictionariesFrom(const QString& sourceFolder, const QString& appDataFolder);
