#pragma once

// Reading CIF files into crystals, and listing a CIF file to the log. Both
// read the dictionaries "ddl_core" and "cif_mm.dic" of the dictionary folder
// into a CIF workspace first and validate the file against them. The
// workspace holds the dictionaries' blocks at 0 and 1 and the file's data
// blocks from 2 on; each of those becomes one crystal.

#include <QString>
#include <vector>

class CifLibrary;
class TCrystal;

struct CifFileServices {
    // The crystal of one data block of a read workspace. Throws when the
    // block holds no structure. Installed by the CIF structure reader.
    TCrystal* (*crystalFromBlock)(CifLibrary& library, int block) = nullptr;
};

CifFileServices& cifFileServices();

// Reads every data block of the file at path into a new crystal named after
// its block, appended to crystals in file order (the caller owns them).
// Reports failures itself ("The CIF Dictionary File is not installed!",
// "Missing CIF Core Dictionary file ddl_core", "Missing CIF Dictionary file
// cif_mm.dic", "The file %s is not found", "Parse error in file %s", a text
// the library throws, "Error Reading the file") and then returns false with
// no crystal appended. A file without data blocks gives true and none.
bool readCifCrystals(const QString& dictionaryFolder, const QString& path, std::vector<TCrystal*>& crystals);

// Writes the file's blocks, categories, items and values to the log window,
// which it shows first; reports failures as readCifCrystals does.
void listCifFile(const QString& dictionaryFolder, const QString& path);
