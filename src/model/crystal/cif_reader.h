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
//   the space group: every item of the group table of
//              cif_space_group_reading.h (numbers, Hermann-Mauguin and Hall
//              symbols, origin choices, operator lists, a magnetic CIF's
//              operations and centrings, time reversal left out, generators)
//   Cartesian sites become fractional through the atom_sites matrix, else
//   through the cell (a along x, b in the x-y plane); only a structure
//   without symmetry has their bounding box centred in the cell.

#include "model/crystal/cif_site_elements.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class CifLibrary;
class TCrystal;
struct StructureFileRecord;

// A data block whose atom sites cannot make a structure for a reason the
// user must hear (an atom row whose element cannot be read): the whole read fails
// with this message.
struct CifStructureError {
    QString message;
};

// What reading one block noticed that the user should know.
struct CifBlockNotes {
    // A space-group symbol (or number) no table knows, in a block without
    // operators: the crystal is in P 1.
    std::string unknownSymbol;
    // A symbol no table knows beside the group number that settles the
    // group, in a block without operators, and the setting of that number
    // the crystal is in instead (the symbol may name a cell the program
    // cannot build).
    std::string unbuiltSymbol;
    std::string settingUsed;
    int settingGroup = 0;
    // Operators of the file's list that cannot be read, and the group whose
    // operators stand in for the list (empty when all were read).
    std::string operatorNote;
    // The warning about two atoms of the cell that lie too close together
    // (empty when there are none).
    std::string closeAtoms;
    // Items the structure does not use that the block gives twice: the
    // sentence of each (the first value is kept).
    std::vector<std::string> repeatedItems;
    // Items given a bare value beginning with '[' or ']' (as written), read
    // as written: cifBareBracketLine tells each in the log, once per file.
    std::vector<std::string> bareBracketItems;
    // What the block says of itself that its structure does not bear out,
    // and rows that are no atoms: dummy sites left out, an occupancy above
    // a whole site, space-group items that disagree, a group the cell
    // cannot hold, a unit cell that does not hold the formula. One
    // sentence each; the structure is built all the same.
    std::vector<std::string> checks;
    // The row of the file (counted from 1) of each site row kept, by the
    // row an atom's siteRow() gives.
    std::vector<int> siteFileRows;
    // _chemical_formula_sum and _cell_formula_units_Z as written (empty
    // when not given), against which the built cell is compared.
    std::string formulaSum;
    std::string formulaUnits;
    // The listed operators and the group the block names disagree: the
    // cell is held to the formula times Z, never taken as a formula
    // written for the whole cell.
    bool operatorsDisputed = false;
};

// The log line for an item given a bare value beginning with '[' or ']',
// which CIF 1.1 keeps from starting a value: the value is read as written,
// as other readers read it ("[0 0 0]", "[Pt(bpy)~2~]"), and nothing of the
// structure depends on it, so the user is not asked to look.
QString cifBareBracketLine(const std::string& item);

// Reads the last data block that holds a structure into record (from its
// defaults), with the dictionaries of dictionaryFolder
// (cifDictionaryDirectory() when empty). On failure (a fault of the text in
// any block, or what cifBlockToRecord refuses) shows a message naming the
// file and clears record.ok; what was changed while reading is told in a
// message too. Throws the text "Read Error" when no block gives atoms.
void readCifFile(StructureFileRecord& record, const QString& path, const QString& dictionaryFolder = QString());

// Fills record from data block `block` of a parsed library: cell, space
// group, operators and atoms. With log, the progress goes to the log window.
// Throws "Read Error" when the block holds no atom sites (or only rows
// without a position) and no fault of the text, else CifStructureError
// listing every problem, one a line: the block's parse faults (but for an
// item the structure does not use given twice outside loops, which notes
// tells of), an item given twice with different values, a cell that is no cell, an atom row
// whose element cannot be read (cifRowElements) or that gives no number for
// a coordinate (or a written occupancy or displacement that is no number),
// a missing coordinate
// column, or an operator that cannot be read when no named group can stand
// in for the list. Rows that are no atoms (judgeCifRowsWithoutAtoms) leave
// the block and are told in notes. A value left as "?" or "." where a default exists
// (occupancy 1, B 0.5) is no problem. The record's other fields keep their
// values.
void cifBlockToRecord(CifLibrary& library, int block, StructureFileRecord& record, bool log = true,
                      CifBlockNotes* notes = nullptr);

// The crystal of one data block (unnamed; the caller names it after the
// block); throws as cifBlockToRecord, and UnitCellFillCancelled when the
// user cancels the progress window of a large unit cell. notes, when given, receives what the
// user should be told.
TCrystal* crystalFromCifBlock(CifLibrary& library, int block, CifBlockNotes* notes = nullptr);

// What the sentences of a structure's sites name its source by: as the
// subject of a sentence ("Data block x", "The file") and after "of"
// ("data block x", "the file").
struct SiteSentenceSource {
    QString subject;
    QString object;
};

// The sentences that tell how the last unit-cell fill of the crystal read
// its rows where the file alone does not settle it: rows of one element at
// one place (one atom, at most a whole site), rows of several elements
// filling a place past a whole site, and sites whose images were read as
// fewer or separate positions; empty when there is none. fileRows gives
// the file's row of each site row (AtomSite::siteRow), where known. Every
// structure file's opening tells them, so that a site reads and is told
// alike whatever format it comes from.
QStringList siteReadingSentences(const TCrystal& crystal, const std::vector<int>& fileRows,
                                 const SiteSentenceSource& source);

// A data block as the sentences name it after "data block": its name, or,
// for a block whose heading gives none ("data_" alone), "number N without a
// name", N its place among the file's blocks.
QString cifBlockWords(CifLibrary& library, int block);

// The sentences that tell what reading a block changed (an unknown group,
// operators that stand in for unreadable ones); empty when nothing was.
QStringList cifNoteSentences(const CifBlockNotes& notes);

// The message that refuses a CIF file: "Error Reading the file <path>" and
// the problems, one a line (a long list is cut in the message and written
// whole to the log window).
QString cifRefusalMessage(const QString& path, const QStringList& problems);

// The message, one per file, that tells what reading it changed:
// "In the file <path>:" and the sentences.
QString cifNoticeMessage(const QString& path, const QStringList& sentences);

// compareNoCase of the CIF readers: -1, 0 or 1 ignoring case.
int compareNoCase(const char* a, const char* b);
