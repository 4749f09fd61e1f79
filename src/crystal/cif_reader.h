#pragma once

// Crystals from CIF files. Every reader here loads the dictionaries
// "ddl_core" and "cif_mm.dic" from cifDictionaryDirectory() into a
// CifLibrary, then the file itself, and takes the cell, the space group,
// the symmetry operators and the atom sites out of its data blocks.
//
// The accepted categories and keywords (compared ignoring case):
//   atom_site: label_atom_id, label, id, type_symbol (element, text items),
//              fract_x/y/z, cartn_x/y/z, u_iso_or_equiv (taken as B
//              unchanged), occupancy
//   cell: length_a/b/c, angle_alpha/beta/gamma (degrees)
//   atom_sites: fract_transf_matrix[i][j], fract_transf_vector[i]
//   symmetry: int_tables_number, space_group_name_H-M
//   space_group: IT_number, name_H-M_alt
//   symmetry_equiv: pos_as_xyz; space_group_symop: operation_xyz

#include <QString>
#include <vector>

class CifLibrary;
class TCrystal;
struct StructureFileRecord;

// One crystal per data block of the file, in file order, each named after
// its block; the caller owns them. On any failure (missing dictionaries, a
// missing file, a parse error, a block without atoms) the user is told
// through userInteraction() and the result is empty. A file without data
// blocks also gives an empty result, silently.
std::vector<TCrystal*> readCifCrystals(const QString& path);

// The same, reporting whether the file was read (true also for a file
// without data blocks); the crystals are appended to crystals.
bool readCifCrystals(const QString& path, std::vector<TCrystal*>& crystals);

// Reads the last data block of a CIF file into record (from its defaults).
// On failure shows a message and clears record.ok. Throws the text
// "Read Error" when the block gives no atoms.
void readCifFile(StructureFileRecord& record, const QString& path);

// Fills record from data block `block` of a parsed library, logging its
// progress to the log window. Throws "Read Error" when the block gives no
// atoms. The record's other fields keep their values.
void cifBlockToRecord(CifLibrary& library, int block, StructureFileRecord& record);

// The crystal of one data block (unnamed); throws "Read Error" when the
// block gives no atoms.
TCrystal* crystalFromCifBlock(CifLibrary& library, int block);

// Lists the file's blocks, categories, items and values to the log window.
void dumpCifFile(const QString& path);

// compareNoCase of the CIF readers: -1, 0 or 1 ignoring case.
int compareNoCase(const char* a, const char* b);
