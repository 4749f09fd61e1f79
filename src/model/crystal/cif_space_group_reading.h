#pragma once

// The space group of a CIF data block. Every item the core, symmetry,
// mmCIF, magnetic and modulated-structure dictionaries define for the group
// is a row of one table, which says what the reader makes of it: a number,
// a Hermann-Mauguin or Hall symbol, an origin choice, an operator list, or
// an item that only restates the group, or one that bears on the structure
// but is not read (the user is told). A block's statements are gathered
// through the table, then one of them builds the group: listed operators
// first (unless they make no group the structure can stand on and the
// group the other items name holds them), then a Hall symbol, then the
// symbol (with its origin choice) or number. Every statement set aside, and
// every two that disagree, is told in a sentence naming the items and the
// one source the structure was built from.

#include <QString>
#include <QStringList>

#include "model/crystal/cif_block_checks.h"
#include "model/crystal/space_group.h"

#include <array>
#include <string>
#include <vector>

class CifLibrary;
struct CifBlockNotes;
struct StructureFileRecord;

// What the reader makes of a group item.
enum class CifGroupItemUse {
    Number,             // the number of the group in the International Tables
    Symbol,             // a Hermann-Mauguin symbol of the group
    Hall,               // a Hall symbol: the setting with its origin
    CoordinateSystem,   // the origin choice ("1", "2") or axes ("h", "r") of the symbol or number
    Operators,          // the general position, one operator a row
    MagneticOperations, // a magnetic CIF's operations (with their time reversal)
    MagneticCentrings,  // and its centrings
    Generators,         // operators that generate the group
    Restates,           // says again what the group gives (its crystal system, ids of rows): nothing to build
    MagneticName,       // names the magnetic group: told when no operators built the structure
    Superspace,         // a modulated structure's superspace group: not read, told
    NotRead,            // bears on the structure but is not read: told
};

struct CifGroupItem {
    const char* name;       // as the dictionary defines it ("_space_group.IT_number")
    const char* olderName;  // its DDL1 form where the dictionaries give one ("_space_group_IT_number"), else null
    CifGroupItemUse use;
    int rank;               // among items of one use, the lower wins (0: the current item)
    const char* dictionary; // "core", "symmetry", "mmCIF", "magnetic" or "modulated"
};

// The table, in the order of its dictionaries.
const std::vector<CifGroupItem>& cifGroupItems();

// The row of a name in any of its written forms (DDL1, DDL2 or DDLm: "." or
// "_" after the category, "-" or "_" in "H-M", any case); null for a name
// that is no group item.
const CifGroupItem* findCifGroupItem(const std::string& name);

// One single-valued item of a block: its row, its name as written, and its
// value as written.
struct CifGroupStatement {
    const CifGroupItem* item = nullptr;
    std::string name;
    std::string text;
};

// What a block states about its group, as written.
struct CifGroupStatements {
    // Numbers, symbols, Hall symbols and origin choices, in the file's order.
    std::vector<CifGroupStatement> singles;
    // Items that restate the group, are not read, name a magnetic or
    // superspace group (the first value of each).
    std::vector<CifGroupStatement> others;
    // The operator list of the preferred operator item, as written.
    std::vector<std::array<char, kSymmetryOperatorTextSize>> operators;
    bool operatorsRead = false;
    int operatorsRank = 1000;
    std::string operatorsName;
    // The rows of an operator list longer than a crystal holds, as written:
    // told apart before they become the operators.
    std::vector<std::string> manyOperators;
    // A magnetic CIF's operations and centrings, as written (each with its
    // time-reversal field).
    std::vector<std::string> magneticOperations;
    std::vector<std::string> magneticCentrings;
    std::string magneticName;
    // Generators of the group, as written.
    std::vector<std::string> generators;
    std::string generatorsName;
    // Where the operators came from once prepared.
    enum class OperatorSource { None, List, Magnetic, Generators } operatorSource = OperatorSource::None;
};

// Reads item i of category c of the block into statements when the table
// holds its name; false (nothing read) for any other item.
bool readCifGroupItem(CifLibrary& library, int block, int c, int i, CifGroupStatements& statements);

// Turns the block's magnetic operations and centrings, its generators, or
// an operator list of more rows than a crystal holds into the operator list
// (an operation or generator that cannot be read, or too many operators, is
// a problem).
void prepareCifGroupOperators(CifGroupStatements& statements, const QString& blockName, QStringList& problems);

// Space group and operators of the record from the statements, and the
// sentences that tell what was set aside or disagrees (for the block's
// notes, in their order). Operators written in the file win, as written,
// where they make a group of their own. An operator that cannot be read
// leaves the list to the named group when that group holds every operator
// that could be read (told in notes), else it is a problem. A list that is
// no group the structure can stand on (a row that does not keep the cell,
// rows that repeat one another and leave fewer operators than the named
// group has, rows whose products it does not list) gives way to the named
// group when that group keeps the cell and holds every other row; the rows
// set aside are told, and notes->operatorsDisputed is set. Without
// operators, a Hall symbol builds the group, else the symbol with its
// origin choice, else the number; none that names a group leaves P 1 (told
// in notes, or in the sentence of a superspace group).
QStringList applyCifSpaceGroup(const CifGroupStatements& statements, const double cell[6],
                               StructureFileRecord& record, CifBlockNotes* notes, const QString& blockName,
                               QStringList& problems);

// Where the group built does not fit the cell: a sentence naming the group
// and an operator that does not keep the cell (a list with such a row that
// the block's named group could stand in for has given way to it already).
// Empty when every operator keeps the cell. The sites (the block's rows)
// tell whether the operators place atoms the file does not have.
QString cifGroupCellSentence(StructureFileRecord& record, const double cell[6], const QString& blockName,
                             const std::vector<CheckedSite>& sites = {});

// The full operator list of the record's group: its own texts when it has
// more than one, else the table's.
void recordGroupOperators(StructureFileRecord& record, SpaceGroupOperators& out);

// Three equal lengths and three equal angles other than 90 degrees: a cell
// on rhombohedral axes.
bool isRhombohedralCell(const double cell[6]);
