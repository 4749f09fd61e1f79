#pragma once

// Structures from the data blocks of CIF files read through the CIF
// library: the crystal of one block (which the CIF open command reaches
// through cifFileServices().crystalFromBlock, installed here when the
// program loads) and the structure-file record of a whole file.
//
// The accepted categories and keywords (compared ignoring case):
//   atom_site: label_atom_id, label, id, type_symbol (element, text items),
//              fract_x/y/z, cartn_x/y/z, U_iso_or_equiv (B = 8 pi^2 U),
//              B_iso_or_equiv, occupancy
//   atom_site_anisotrop (core CIF's atom_site_aniso): id (the label),
//              U[i][j] or B[i][j]; a site without an isotropic value takes
//              the equivalent isotropic value of its tensor
//   cell: length_a/b/c, angle_alpha/beta/gamma (degrees)
//   atom_sites: fract_transf_matrix[i][j], fract_transf_vector[i]
//   symmetry: int_tables_number, space_group_name_H-M
//   space_group: IT_number, name_H-M_alt
//   symmetry_equiv: pos_as_xyz; space_group_symop: operation_xyz

#include <QString>
#include <string>
#include <vector>

class CifLibrary;
class TCrystal;
struct StructureFileRecord;

// A data block whose atom sites cannot make a structure for a reason the
// user must hear (an atom row that names no element): the whole read fails
// with this message.
struct CifStructureError {
    QString message;
};

// What reading one block noticed that the user should know.
struct CifBlockNotes {
    // A space-group symbol no table knows, in a block without operators:
    // the crystal is in P 1.
    std::string unknownSymbol;
    // The warning about two atoms of the cell that lie too close together
    // (empty when there are none).
    std::string closeAtoms;
};

// Reads the last data block that holds a structure into record (from its
// defaults), with the dictionaries of dictionaryFolder
// (cifDictionaryDirectory() when empty). On failure shows a message and
// clears record.ok. Throws the text "Read Error" when no block gives atoms,
// CifStructureError as cifBlockToRecord does.
void readCifFile(StructureFileRecord& record, const QString& path, const QString& dictionaryFolder = QString());

// Fills record from data block `block` of a parsed library: cell, space
// group, operators and atoms. With log, the progress goes to the log window.
// Throws "Read Error" when the block holds no atom sites (or only rows
// without a position), CifStructureError for an atom row that names no
// element. The record's other fields keep their values.
void cifBlockToRecord(CifLibrary& library, int block, StructureFileRecord& record, bool log = true,
                      CifBlockNotes* notes = nullptr);

// The crystal of one data block (unnamed; the caller names it after the
// block); throws as cifBlockToRecord, and UnitCellFillCancelled when the
// user cancels the progress window of a large unit cell. notes, when given, receives what the
// user should be told.
TCrystal* crystalFromCifBlock(CifLibrary& library, int block, CifBlockNotes* notes = nullptr);

// The element of a type symbol or site label: its leading letters, two
// before one ("Fe3+" and "FE1" give iron, "O2-" and "OH2" oxygen, "D1"
// hydrogen); -1 when they name no element.
int elementOfCifSymbol(const char* text);

// compareNoCase of the CIF readers: -1, 0 or 1 ignoring case.
int compareNoCase(const char* a, const char* b);
