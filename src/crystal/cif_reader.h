#pragma once

// Structures from the data blocks of CIF files read through the CIF
// library: the crystal of one block (which the CIF open command reaches
// through cifFileServices().crystalFromBlock, installed here when the
// program loads) and the structure-file record of a whole file.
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

class CifLibrary;
class TCrystal;
struct StructureFileRecord;

// Reads the last data block of a CIF file into record (from its defaults),
// with the dictionaries of dictionaryFolder (cifDictionaryDirectory() when
// empty). On failure shows a message and clears record.ok. Throws the text
// "Read Error" when the file's last block gives no atoms.
void readCifFile(StructureFileRecord& record, const QString& path, const QString& dictionaryFolder = QString());

// Fills record from data block `block` of a parsed library: cell, space
// group, operators and atoms. With log, the progress goes to the log window.
// Throws "Read Error" when the block gives no atoms. The record's other
// fields keep their values.
void cifBlockToRecord(CifLibrary& library, int block, StructureFileRecord& record, bool log = true);

// The crystal of one data block (unnamed; the caller names it after the
// block); throws "Read Error" when the block gives no atoms.
TCrystal* crystalFromCifBlock(CifLibrary& library, int block);

// compareNoCase of the CIF readers: -1, 0 or 1 ignoring case.
int compareNoCase(const char* a, const char* b);
