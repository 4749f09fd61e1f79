#pragma once

// What element a row of a CIF block's atom sites is, decided in one place:
// its type symbol (an element with a charge, "Fe3+"; a mass number,
// "2H", "11B"; a mixed site, "0.5Ga + 0.5Zn"; a dummy, "Dummy", "Q",
// "Cg"), else its label ("Fe1", "OW3", "Dw": the leading element symbol,
// D being deuterium), and the rows that are no atoms (flagged "dum", ring
// centroids, dummy types, rows whose type and label name no element), which
// leave the block and are told.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The items that name a row's element, in the order they are asked.
inline constexpr int kCifElementItems = 4;
extern const char* const kCifElementItemNames[kCifElementItems]; // type_symbol, label, label_atom_id, id

// The element items of a block's atom-site rows as written.
struct CifElementItems {
    // The texts by item and row; "?", "." and a row the item lacks give
    // an empty text.
    std::vector<std::string> texts[kCifElementItems];
    bool given[kCifElementItems] = {false, false, false, false};
    std::string writtenNames[kCifElementItems];
    // Rows whose type symbol is written "." (no element applies).
    std::vector<char> typeInapplicable;

    // A row named by its label where it has one, else its type symbol.
    std::string rowName(int row) const;
    // The label a row names its site by (label, else id, else
    // label_atom_id); empty when it has none.
    std::string rowLabel(int row) const;
};

// One element of a site and its share of the site.
struct CifElementShare {
    int z;
    double fraction;
};

// The atomic number of an element of which no crystal has been made (Z of
// 100 or more) that the first two letters of a text name where one of them
// is an H ("NH4": Nh, "Hs": Hs), else -1. Such letters are read by their
// first letter: a nitrogen with its hydrogen, a hydrogen on a sulfur.
int hydrogenPairOfNoCrystal(const char* text);

// The element of a type symbol or site label: its leading letters, two
// before one ("Fe3+" and "FE1" give iron, "O2-" and "OH2" oxygen, "D1"
// hydrogen); -1 when they name no element. Two letters that name an element
// past uranium ("Np1", "Pu") give -1 too, never the element of their first
// letter (but for those hydrogenPairOfNoCrystal names); beyondTable, when
// given, then receives its atomic number (93 ... 118), else -1.
int elementOfCifSymbol(const char* text, int* beyondTable = nullptr);

// The element of a site label: its leading element symbol, as
// elementOfCifSymbol reads it, where a D that begins more letters ("Dw1",
// "Dha", "DWH1": the deuterium of water and hydroxyl) is deuterium too,
// held as hydrogen; but for a dummy site's "Du", "Dum", "Dummy".
int elementOfCifLabel(const char* text, int* beyondTable = nullptr);

// The rows of a block that are no atoms, and why each is left out.
struct CifRowsWithoutAtoms {
    // By row: 0 for a row that is no atom.
    std::vector<char> keep;
    bool any = false;
    // Rows flagged "dum", and ring centroids of type ".": their labels and
    // rows of the file.
    std::vector<std::pair<std::string, int>> flagged, centroids;
    // Rows judged by their type symbol and label: a type that names no
    // element read as the label's element, or a row left out.
    struct Judged {
        enum Kind : char {
            ReadAsLabel,     // a type that names no element, read by the label
            NoElement,       // a type (written or not) and a label that name none
            DummyType,       // a dummy's type symbol over a label that names an element
        } kind;
        std::string type; // as written; empty for none
        std::string label;
        int fileRow = 0;
        int z = 0; // the label's element, for ReadAsLabel
    };
    std::vector<Judged> judged;
};

// Judges every row of a block: rows flagged "dum" in calcFlags (null or
// empty when the block gives no flags), ring centroids of type ".", rows of
// a dummy's type symbol, and rows whose type symbol and label name no
// element are no atoms; a type symbol that names no element gives the row
// its label's element. fileRows gives the row of the file of each row
// (counted from 1; empty when it is the row's index plus 1). A row whose
// element is refused for a reason of its own (a damaged byte, an element
// past uranium) is kept for cifRowElements to refuse, as are the rows of a
// block whose sites give no element item at all and a row without a type
// symbol whose label is a number (the values of a loop that slid).
CifRowsWithoutAtoms judgeCifRowsWithoutAtoms(const CifElementItems& items, int rows,
                                             const std::vector<std::string>* calcFlags,
                                             const std::vector<int>& fileRows);

// The sentences that tell what judgeCifRowsWithoutAtoms decided, in the
// order of its kinds and then of the file.
QStringList cifRowsWithoutAtomsSentences(const CifRowsWithoutAtoms& judged, const QString& blockWords);

// The elements of each row, with their shares of the site: from the type
// symbol (a mixed one names several), else the label, else the other
// element items. A row that names no element, a mixed symbol with an
// element no table knows or whose shares cannot be told, a damaged byte
// and a symbol of an element past uranium are problems (the row then has
// no element). A type symbol read as the element it begins with ("Cb" as
// carbon), a group written with its hydrogens ("NH4+", "H2O" as its heavy
// atom) and a type symbol or label whose letters name an element no crystal
// holds ("Hs" as hydrogen) are told in notices. A type symbol that names no
// element in any part ("1", "0.5", "1A") is no mixed site's: the label
// decides, as for any type symbol that names no element.
std::vector<std::vector<CifElementShare>> cifRowElements(const CifElementItems& items, int rows,
                                                         const std::vector<int>& fileRows, const QString& blockWords,
                                                         QStringList& problems, QStringList& notices);

// Rows a sentence names, each as written: the first eight, then how many
// more.
QString cifNamedRows(const std::vector<std::string>& rows);
