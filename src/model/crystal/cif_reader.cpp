// Crystals and structure-file records from CIF files read through the CIF
// library, and the listing of a CIF file in the log window.

#include "model/crystal/cif_reader.h"

#include "model/crystal/cif_block_checks.h"
#include "model/crystal/cif_dictionaries.h"
#include "core/log.h"
#include "core/shown_text.h"
#include "cif/cif_data_block.h"
#include "cif/cif_data_item.h"
#include "cif/cif_library.h"
#include "cif/cif_parse_faults.h"
#include "cif/cif_string.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_repeated_items.h"
#include "model/crystal/cif_site_elements.h"
#include "model/crystal/cif_space_group_reading.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/repeated_site_rows.h"
#include "model/crystal/space_group.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_text.h"
#include "model/crystal/unit_cell_fill.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A formatted line to the log window (cut at 512 bytes).
void logFormat(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    logText(buffer);
}

// The number a text is wholly made of, in the form CIF gives numbers
// (digits with an optional sign, decimal point and exponent) with an
// optional standard uncertainty ("5.43(2)", or "94.1300()" with its digits
// left out); nothing for any other text. With uncertainty, the standard
// uncertainty as written, packed by packUncertainty (6 in the fourth
// decimal for "0.4999(6)", 0 where none is written).
// Every number of a file is read through here, so that "5.0\xff", "0x1A"
// or "nan" is no number wherever it stands.
std::optional<double> numberInText(const char* text, uint16_t* uncertainty = nullptr)
{
    if (!text || !*text)
        return std::nullopt;
    auto digits = [](const char*& p) {
        const char* start = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        return p > start;
    };
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    const bool whole = digits(p);
    bool fraction = false;
    int decimals = 0;
    if (*p == '.') {
        const char* point = ++p;
        fraction = digits(p);
        decimals = int(p - point);
    }
    if (!whole && !fraction)
        return std::nullopt;
    const char* exponent = nullptr;
    if (*p == 'e' || *p == 'E') {
        exponent = ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!digits(p))
            return std::nullopt;
    }
    const char* numberEnd = p;
    const char* su = nullptr;
    if (*p == '(') {
        su = ++p;
        digits(p);
        if (*p != ')')
            return std::nullopt;
        ++p;
    }
    if (*p != 0)
        return std::nullopt;
    if (uncertainty) {
        // The digits in parentheses count in units of the number's last digit.
        *uncertainty = 0;
        if (su && *su != ')') {
            // strtol saturates at LONG_MIN/LONG_MAX: clamped before the
            // subtraction below, which would overflow.
            const long shift = exponent ? std::clamp(std::strtol(exponent, nullptr, 10), -100000L, 100000L) : 0;
            uint64_t units = 0;
            for (const char* d = su; *d >= '0' && *d <= '9'; ++d)
                units = std::min<uint64_t>(units * 10 + uint64_t(*d - '0'), uint64_t(1) << 60);
            *uncertainty = packUncertainty(units, int(std::clamp<long>(decimals - shift, -1000, 1000)));
        }
    }
    return std::strtod(std::string(text, size_t(numberEnd - text)).c_str(), nullptr);
}

// The name of an item as the file writes it (core or mmCIF form).
std::string writtenItemName(const CifDataItem* item)
{
    if (!item)
        return std::string();
    return item->writtenName ? item->writtenName->aliasName.data : item->fullName().data;
}

// The name of an item for a message: as written, or the item's own name
// where the written one is not kept (it reads the same).
std::string namedItem(const CifDataItem* item)
{
    const std::string written = writtenItemName(item);
    return !written.empty() || !item ? written : std::string(item->fullName().data ? item->fullName().data : "");
}

// How a numeric value of an atom row stands.
enum class ValueState : char {
    Number,
    NotGiven,  // "?" or ".", or no value in the row
    NotNumber, // written, but no number
};

// One numeric column of the atom sites, by row. The value of a row is
// used only where its state is Number.
struct NumberColumn {
    bool present = false;
    std::string name; // as written
    std::vector<double> values;
    std::vector<ValueState> states;
    std::vector<std::string> texts; // as written, for the rows that are no number
    std::vector<uint16_t> uncertainties; // the standard uncertainty written with a number, packed; 0 for none

    bool isNumber(int row) const
    {
        return present && size_t(row) < states.size() && states[size_t(row)] == ValueState::Number;
    }
};

// What one data block says about a structure, gathered category by
// category before anything is decided.
struct BlockContents
{
    double cell[6] = {4.0, 4.0, 4.0, 90.0, 90.0, 90.0};
    // The standard uncertainty written with each cell value, packed; 0 for none.
    uint16_t cellUncertainty[6] = {};
    // How each cell item was given: whether it was there at all, its
    // status (present, "?", "." or a failed check), the value as written
    // and the item's name as written.
    struct CellItem {
        bool seen = false;
        int status = kCifUnknown;
        bool number = false;
        std::string text;
        std::string name;
    } cellItems[6];
    // What the block states about its space group.
    CifGroupStatements group;
    // The file's own transformations between Cartesian and fractional
    // coordinates: fract_transf (Cartesian to fractional) at 0 and
    // Cartn_transf (fractional to Cartesian) at 1, each a 3 x 3 matrix and a
    // translation in column 3, with how each entry was given.
    struct Transformation {
        double entries[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        bool seen[3][4] = {};
        bool number[3][4] = {};
        std::string texts[3][4];
        bool coreNames = false; // written as _atom_sites_fract_tran_matrix_11
        bool given() const
        {
            for (const auto& row : seen)
                for (bool s : row)
                    if (s)
                        return true;
            return false;
        }
    } transformations[2];

    int rows = -1; // atom rows, fixed by the first atom_site item used
    // The texts of the element items by row, in the order they are asked:
    // type symbol, label, label_atom_id, id.
    CifElementItems siteItems;
    // Rows with at least one coordinate that is given (not "?" or ".").
    std::vector<char> rowHasPosition;
    // The row of the file each row is, counted from 1 (rows left out
    // shift the others); empty while no row has been left out.
    std::vector<int> fileRows;
    // _atom_site_calc_flag by row: "dum" marks a row that is no atom (a
    // ring centroid, a hydrogen whose place is not known).
    std::vector<std::string> calcFlags;
    bool hasCalcFlags = false;
    // _chemical_formula_sum and _cell_formula_units_Z as written.
    std::string formulaSum;
    std::string formulaUnits;
    NumberColumn fractional[3];
    NumberColumn cartesian[3];
    // Isotropic displacement columns and the occupancy.
    NumberColumn uIso, bIso;
    NumberColumn occupancy;
    // The site a row of a loop beside the site loop names (an export's
    // loop of displacements, keyed by _atom_site_label_1), by row.
    std::vector<std::string> siteOfRow;
    bool hasSiteOfRow = false;
    // Anisotropic displacement rows, keyed by site label: the six unique
    // tensor elements 11 22 33 12 13 23 of U, or of B where anisoIsB.
    std::vector<std::string> anisoLabels;
    std::vector<std::array<double, 6>> aniso;
    std::vector<std::array<char, 6>> anisoGiven;
    bool anisoIsB = false;
    bool anisoIsU = false;
    // Tensor elements written as no number: their row, item as written and text.
    struct NotNumber {
        int row = 0;
        std::string name;
        std::string text;
    };
    std::vector<NotNumber> anisoNotNumbers;
};

bool keywordIs(const CifString* keyword, const char* name)
{
    return keyword && compareNoCase(keyword->data, name) == 0;
}

// Index 0 to 2 of the keyword among three names, or -1.
int axisOf(const CifString* keyword, const char* x, const char* y, const char* z)
{
    if (keywordIs(keyword, x))
        return 0;
    if (keywordIs(keyword, y))
        return 1;
    if (keywordIs(keyword, z))
        return 2;
    return -1;
}

class BlockReader
{
public:
    BlockReader(CifLibrary& library, int block, bool log) : lib_(library), block_(block), log_(log) {}

    BlockContents read()
    {
        const int categories = lib_.categoryCount(block_);
        if (log_)
            logFormat("Number of Categories in CIF File:\t%d\n", categories);
        for (int c = 0; c < categories; ++c) {
            CifCategory* category = lib_.category(block_, c);
            const char* name = category->name.data;
            for (int i = 0; i < int(category->items.count); ++i) {
                if (readCifGroupItem(lib_, block_, c, i, contents_.group))
                    continue;
                const CifString* keyword = lib_.itemKeyword(block_, c, i);
                if (compareNoCase(name, "atom_site") == 0)
                    atomSiteItem(c, i, keyword);
                else if (compareNoCase(name, "atom_site_anisotrop") == 0)
                    anisoItem(c, i, keyword);
                else if (compareNoCase(name, "cell") == 0 && keywordIs(keyword, "formula_units_Z"))
                    contents_.formulaUnits = writtenText(c, i);
                else if (compareNoCase(name, "cell") == 0)
                    cellItem(c, i, keyword);
                else if (compareNoCase(name, "chemical_formula") == 0 && keywordIs(keyword, "sum"))
                    contents_.formulaSum = writtenText(c, i);
                else if (compareNoCase(name, "atom_sites") == 0)
                    matrixItem(c, i, keyword);
            }
        }
        return std::move(contents_);
    }

private:
    int rowCount(int c, int i) { return int(lib_.itemValues(block_, c, i)->count); }

    const CifItemValue* valueAt(int c, int i, int row)
    {
        CifItemValue* v = nullptr;
        const int status = lib_.getValue(&v, block_, c, i, row);
        return status == kCifBadRow || status == kCifBadItem || status == kCifBadCategory || status == kCifBadBlock
                   ? nullptr
                   : v;
    }

    // The present value of row 0, or null.
    const CifItemValue* firstValue(int c, int i)
    {
        const CifItemValue* v = valueAt(c, i, 0);
        return v && v->status == kCifPresent ? v : nullptr;
    }

    void cellItem(int c, int i, const CifString* keyword)
    {
        static const char* const names[6] = {"length_a",    "length_b",   "length_c",
                                             "angle_alpha", "angle_beta", "angle_gamma"};
        for (int k = 0; k < 6; ++k) {
            if (!keywordIs(keyword, names[k]))
                continue;
            BlockContents::CellItem& item = contents_.cellItems[k];
            item.seen = true;
            item.name = writtenItemName(lib_.item(block_, c, i));
            // A cell category written in several parts keeps each value in a
            // row of its own part: the first row with a value is the item's.
            const CifItemValue* v = nullptr;
            for (int r = 0, rows = rowCount(c, i); r < rows && !v; ++r)
                if (const CifItemValue* candidate = valueAt(c, i, r); candidate && candidate->status != kCifUnknown)
                    v = candidate;
            if (!v)
                return;
            item.status = v->status;
            item.text = v->text.data ? v->text.data : "";
            if (const std::optional<double> number = cellNumber(v, &contents_.cellUncertainty[k])) {
                item.number = true;
                contents_.cell[k] = *number;
            }
        }
    }

    // The number of a cell value: a text that is wholly a number with an
    // optional standard uncertainty, "5.43(2)" (also one the dictionary
    // check found out of range: the cell check below names it).
    static std::optional<double> cellNumber(const CifItemValue* v, uint16_t* uncertainty)
    {
        *uncertainty = 0;
        if (v->status == kCifUnknown || v->status == kCifInapplicable)
            return std::nullopt;
        // The text as written decides, as for the atom sites: the check
        // reads "5.0\xff" as 5.0.
        return numberInText(v->text.data, uncertainty);
    }

    void matrixItem(int c, int i, const CifString* keyword)
    {
        static const char* const kinds[2] = {"fract", "Cartn"};
        for (int t = 0; t < 2; ++t) {
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 4; ++k) {
                    char name[40];
                    std::snprintf(name, sizeof name, "%s_transf_matrix[%d][%d]", kinds[t], r + 1, k + 1);
                    bool match = keywordIs(keyword, name);
                    if (k == 3 && !match) {
                        std::snprintf(name, sizeof name, "%s_transf_vector[%d]", kinds[t], r + 1);
                        match = keywordIs(keyword, name);
                    }
                    if (!match)
                        continue;
                    BlockContents::Transformation& m = contents_.transformations[t];
                    m.seen[r][k] = true;
                    const std::string written = writtenItemName(lib_.item(block_, c, i));
                    m.coreNames = written.find("tran_") != std::string::npos && written.find('[') == std::string::npos;
                    const CifItemValue* v = firstValue(c, i);
                    const CifItemValue* any = valueAt(c, i, 0);
                    m.texts[r][k] = !any ? std::string() : any->status == kCifUnknown ? "?"
                                                    : any->status == kCifInapplicable ? "."
                                                    : any->text.data ? any->text.data : "";
                    const std::optional<double> number = v ? numberInText(v->text.data) : std::nullopt;
                    if (number && std::isfinite(*number)) {
                        m.entries[r][k] = *number;
                        m.number[r][k] = true;
                    }
                    return;
                }
            }
        }
    }

    // The value of a single item of any type as written, also one the
    // dictionary's checks find fault with; empty for "?" and ".". A
    // category written in several parts keeps each value in a row of its
    // own part: the first row with a value is the item's.
    std::string writtenText(int c, int i)
    {
        for (int r = 0, rows = rowCount(c, i); r < rows; ++r) {
            const CifItemValue* v = valueAt(c, i, r);
            if (!v || v->status == kCifUnknown)
                continue;
            return v->status == kCifInapplicable || !v->text.data ? std::string() : std::string(v->text.data);
        }
        return std::string();
    }

    // The text of a row as written, also one the dictionary's checks find
    // fault with; empty for "?", "." and a row the item lacks.
    std::string textAt(int c, int i, int row)
    {
        CifString* text = nullptr;
        const int status = lib_.getText(&text, block_, c, i, row);
        if (status == kCifUnknown || status == kCifInapplicable || status == kCifBadRow || status == kCifBadItem ||
            status == kCifBadCategory || status == kCifBadBlock || !text || !text->data)
            return std::string();
        return text->data;
    }

    // The basis rows come from the first item used; later items fill what
    // they can of them.
    bool allocateRows(int c, int i)
    {
        if (contents_.rows >= 0)
            return true;
        const int rows = rowCount(c, i);
        if (rows <= 0)
            return false;
        contents_.rows = rows;
        contents_.rowHasPosition.assign(size_t(rows), 0);
        if (log_)
            logFormat("Allocating Space for Atoms in CIF File:\t%ld\n", long(rows));
        return true;
    }

    // Reads the item's values into column, one per row (at most rows),
    // each with its state. With position, rows whose value is given count
    // as placed.
    void readColumn(int c, int i, NumberColumn& column, const char* logLine, bool position = false)
    {
        if (log_)
            logFormat(logLine, long(contents_.rows));
        const size_t n = size_t(contents_.rows);
        column.present = true;
        column.name = namedItem(lib_.item(block_, c, i));
        column.values.assign(n, 0.0);
        column.states.assign(n, ValueState::NotGiven);
        column.texts.assign(n, std::string());
        column.uncertainties.assign(n, 0);
        const int rows = std::min(contents_.rows, rowCount(c, i));
        for (int r = 0; r < rows; ++r) {
            const CifItemValue* v = valueAt(c, i, r);
            if (!v)
                continue;
            if (v->status == kCifUnknown || v->status == kCifInapplicable) {
                column.texts[size_t(r)] = v->status == kCifUnknown ? "?" : ".";
                continue;
            }
            if (position)
                contents_.rowHasPosition[size_t(r)] = 1;
            // The text as written decides: a check that found no number
            // may have left 0 in the value.
            const std::optional<double> number = numberInText(v->text.data, &column.uncertainties[size_t(r)]);
            if (!number) {
                column.states[size_t(r)] = ValueState::NotNumber;
                column.texts[size_t(r)] = v->text.data ? v->text.data : "";
                continue;
            }
            column.states[size_t(r)] = ValueState::Number;
            column.values[size_t(r)] = *number;
        }
        if (log_)
            logText("\n");
    }

    // The texts of an item by row, as written: also those the dictionary's
    // checks find fault with (a mixed type symbol such as '0.5Ga + 0.5Zn'
    // holds blanks, which the type's pattern does not allow). "?", "." and
    // rows the item lacks give empty texts.
    void readTexts(int c, int i, std::vector<std::string>& texts)
    {
        texts.assign(size_t(contents_.rows), std::string());
        const int rows = std::min(contents_.rows, rowCount(c, i));
        for (int r = 0; r < rows; ++r)
            texts[size_t(r)] = textAt(c, i, r);
    }

    void atomSiteItem(int c, int i, const CifString* keyword)
    {
        CifElementItems& items = contents_.siteItems;
        for (int k = 0; k < kCifElementItems; ++k) {
            if (!keywordIs(keyword, kCifElementItemNames[k]))
                continue;
            if (lib_.itemType(block_, c, i) != kCifText || items.given[k] || !allocateRows(c, i))
                return;
            readTexts(c, i, items.texts[k]);
            items.given[k] = true;
            items.writtenNames[k] = writtenItemName(lib_.item(block_, c, i));
            if (k == 0) {
                items.typeInapplicable.assign(size_t(contents_.rows), 0);
                for (int r = 0, rows = std::min(contents_.rows, rowCount(c, i)); r < rows; ++r) {
                    CifString* text = nullptr;
                    items.typeInapplicable[size_t(r)] =
                        lib_.getText(&text, block_, c, i, r) == kCifInapplicable ? 1 : 0;
                }
            }
            return;
        }
        if (keywordIs(keyword, "calc_flag")) {
            if (contents_.hasCalcFlags || !allocateRows(c, i))
                return;
            readTexts(c, i, contents_.calcFlags);
            contents_.hasCalcFlags = true;
            return;
        }
        if (keywordIs(keyword, "label_1")) {
            if (contents_.hasSiteOfRow || !allocateRows(c, i))
                return;
            readTexts(c, i, contents_.siteOfRow);
            contents_.hasSiteOfRow = true;
            return;
        }
        int axis = axisOf(keyword, "fract_x", "fract_y", "fract_z");
        if (axis >= 0) {
            if (!allocateRows(c, i))
                return;
            static const char* const lines[3] = {"Reading fract_x for %ld Atoms in CIF File...",
                                                 "Reading fract_y for %ld Atoms in CIF File...",
                                                 "Reading fract_z for %ld Atoms in CIF File..."};
            readColumn(c, i, contents_.fractional[axis], lines[axis], true);
            return;
        }
        axis = axisOf(keyword, "cartn_x", "cartn_y", "cartn_z");
        if (axis >= 0) {
            if (!allocateRows(c, i))
                return;
            static const char* const lines[3] = {"Reading cartn_x for %ld Atoms in CIF File...",
                                                 "Reading cartn_y for %ld Atoms in CIF File...",
                                                 "Reading cartn_z for %ld Atoms in CIF File..."};
            readColumn(c, i, contents_.cartesian[axis], lines[axis], true);
            return;
        }
        if (keywordIs(keyword, "u_iso_or_equiv")) {
            if (allocateRows(c, i))
                readColumn(c, i, contents_.uIso, "Reading u_iso_or_equiv for %ld Atoms in CIF File...");
        } else if (keywordIs(keyword, "b_iso_or_equiv")) {
            if (allocateRows(c, i))
                readColumn(c, i, contents_.bIso, "Reading b_iso_or_equiv for %ld Atoms in CIF File...");
        } else if (keywordIs(keyword, "occupancy")) {
            if (allocateRows(c, i))
                readColumn(c, i, contents_.occupancy, "Reading Occupancy for %ld Atoms in CIF File...");
        }
    }

    // The anisotropic loop: its labels and the elements U[i][j] or B[i][j]
    // (written as _atom_site_aniso_U_11 ... in core CIF).
    void anisoItem(int c, int i, const CifString* keyword)
    {
        const int rows = rowCount(c, i);
        if (rows <= 0)
            return;
        if (contents_.anisoLabels.empty()) {
            contents_.anisoLabels.assign(size_t(rows), std::string());
            contents_.aniso.assign(size_t(rows), {0, 0, 0, 0, 0, 0});
            contents_.anisoGiven.assign(size_t(rows), {0, 0, 0, 0, 0, 0});
        }
        const int used = std::min(rows, int(contents_.anisoLabels.size()));
        if (keywordIs(keyword, "id")) {
            for (int r = 0; r < used; ++r) {
                CifString* text = nullptr;
                if (lib_.getText(&text, block_, c, i, r) == kCifPresent && text && text->data)
                    contents_.anisoLabels[size_t(r)] = text->data;
            }
            return;
        }
        static const char* const elements[6] = {"[1][1]", "[2][2]", "[3][3]", "[1][2]", "[1][3]", "[2][3]"};
        for (int e = 0; e < 6; ++e) {
            for (const char kind : {'U', 'B'}) {
                char name[16];
                std::snprintf(name, sizeof name, "%c%s", kind, elements[e]);
                if (!keywordIs(keyword, name))
                    continue;
                (kind == 'U' ? contents_.anisoIsU : contents_.anisoIsB) = true;
                for (int r = 0; r < used; ++r) {
                    const CifItemValue* v = valueAt(c, i, r);
                    if (!v || v->status == kCifUnknown || v->status == kCifInapplicable)
                        continue;
                    const std::optional<double> number = numberInText(v->text.data);
                    if (!number) {
                        contents_.anisoNotNumbers.push_back(
                            {r, namedItem(lib_.item(block_, c, i)), v->text.data ? v->text.data : ""});
                        continue;
                    }
                    contents_.aniso[size_t(r)][size_t(e)] = *number;
                    contents_.anisoGiven[size_t(r)][size_t(e)] = 1;
                }
                return;
            }
        }
    }

    CifLibrary& lib_;
    int block_;
    bool log_;
    BlockContents contents_;
};

} // namespace

int compareNoCase(const char* a, const char* b)
{
    return cifCompareNoCase(a, b);
}

namespace {

// The label a row names its site by (label, else id, else label_atom_id);
// empty when it has none.
std::string rowLabel(const BlockContents& b, int row)
{
    return b.siteItems.rowLabel(row);
}

// A row named by its label where it has one.
std::string rowName(const BlockContents& b, int row)
{
    return b.siteItems.rowName(row);
}

// A label as labels are compared: ignoring case.
std::string labelKey(std::string label)
{
    for (char& c : label)
        c = cifToUpper(c);
    return label;
}

// The first row of each label: sites looked up by label (anisotropic rows,
// displacements beside the site loop) are the first site of that label,
// however many rows share it.
std::unordered_map<std::string, int> firstRowsOfLabels(const BlockContents& b)
{
    std::unordered_map<std::string, int> first;
    for (int r = 0; r < b.rows; ++r)
        if (std::string label = rowLabel(b, r); !label.empty())
            first.emplace(labelKey(std::move(label)), r);
    return first;
}

// The first row whose label is label, or -1.
int rowOfLabel(const std::unordered_map<std::string, int>& firstRows, const std::string& label)
{
    const auto it = firstRows.find(labelKey(label));
    return it == firstRows.end() ? -1 : it->second;
}

// Keeps the rows marked in keep, in their order, with the row of the file
// each one is.
void keepRows(BlockContents& b, const std::vector<char>& keep)
{
    if (b.fileRows.empty())
        for (int r = 0; r < b.rows; ++r)
            b.fileRows.push_back(r + 1);
    auto compact = [&](auto& rows) {
        if (rows.empty())
            return;
        size_t kept = 0;
        for (size_t r = 0; r < keep.size() && r < rows.size(); ++r) {
            if (!keep[r])
                continue;
            if (kept != r)
                rows[kept] = std::move(rows[r]);
            ++kept;
        }
        rows.resize(kept);
    };
    for (int k = 0; k < kCifElementItems; ++k)
        compact(b.siteItems.texts[k]);
    compact(b.rowHasPosition);
    compact(b.siteOfRow);
    compact(b.calcFlags);
    compact(b.siteItems.typeInapplicable);
    compact(b.fileRows);
    for (NumberColumn* column : {&b.fractional[0], &b.fractional[1], &b.fractional[2], &b.cartesian[0],
                                 &b.cartesian[1], &b.cartesian[2], &b.uIso, &b.bIso, &b.occupancy}) {
        compact(column->values);
        compact(column->states);
        compact(column->texts);
        compact(column->uncertainties);
    }
    b.rows = int(std::count(keep.begin(), keep.end(), 1));
}

// The row of the file that row r of the contents is, counted from 1.
int fileRow(const BlockContents& b, int r)
{
    return size_t(r) < b.fileRows.size() ? b.fileRows[size_t(r)] : r + 1;
}

// Rows of a loop beside the site loop, which names its sites by
// _atom_site_label_1 (a database export's displacements), are no sites:
// they place nothing and name no element. Each passes its displacement to
// the first site of its label that gives none itself; then they leave the
// contents, so that only the sites remain, in their order.
void takeRowsBesideTheSites(BlockContents& b)
{
    if (!b.hasSiteOfRow || b.rows <= 0)
        return;
    std::vector<char> keep(size_t(b.rows), 1);
    bool any = false;
    for (int r = 0; r < b.rows; ++r) {
        bool named = false;
        for (int k = 0; k < kCifElementItems && !named; ++k)
            named = b.siteItems.given[k] && !b.siteItems.texts[k][size_t(r)].empty();
        if (!b.siteOfRow[size_t(r)].empty() && !named && !b.rowHasPosition[size_t(r)])
            keep[size_t(r)] = 0, any = true;
    }
    if (!any)
        return;
    const std::unordered_map<std::string, int> firstRows = firstRowsOfLabels(b);
    for (int r = 0; r < b.rows; ++r) {
        if (keep[size_t(r)])
            continue;
        const int site = rowOfLabel(firstRows, b.siteOfRow[size_t(r)]);
        if (site < 0 || !keep[size_t(site)] || b.uIso.isNumber(site) || b.bIso.isNumber(site))
            continue;
        for (NumberColumn* column : {&b.uIso, &b.bIso}) {
            if (!column->isNumber(r))
                continue;
            column->values[size_t(site)] = column->values[size_t(r)];
            column->states[size_t(site)] = ValueState::Number;
            break;
        }
    }
    keepRows(b, keep);
    // The rows that remain are the site loop's, counted as they were.
    b.fileRows.clear();
}

// B = 8 pi^2 U.
constexpr double kEightPiSquared = 8.0 * 3.14159265358979323846 * 3.14159265358979323846;

// The equivalent isotropic value of an anisotropic tensor (elements 11 22
// 33 12 13 23 on the reciprocal axes, as CIF gives them): a third of the
// trace of its Cartesian form, (1/3) sum_ij T^ij a*_i a*_j (a_i . a_j).
double equivalentIsotropic(const std::array<double, 6>& t, const double cell[6])
{
    constexpr double toRadians = 3.14159265358979323846 / 180.0;
    const double a = cell[0], b = cell[1], c = cell[2];
    const double ca = std::cos(cell[3] * toRadians), cb = std::cos(cell[4] * toRadians),
                 cg = std::cos(cell[5] * toRadians);
    const double sa = std::sin(cell[3] * toRadians), sb = std::sin(cell[4] * toRadians),
                 sg = std::sin(cell[5] * toRadians);
    const double volume = a * b * c * std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
    const double as = b * c * sa / volume, bs = a * c * sb / volume, cs = a * b * sg / volume;
    return (t[0] * as * as * a * a + t[1] * bs * bs * b * b + t[2] * cs * cs * c * c +
            2.0 * t[3] * as * bs * a * b * cg + 2.0 * t[4] * as * cs * a * c * cb + 2.0 * t[5] * bs * cs * b * c * ca) /
           3.0;
}

// The Debye-Waller B of a row: from U_iso (B = 8 pi^2 U), else B_iso, else
// the equivalent of the anisotropic tensor found by the row's label, when
// the row is the first of that label; nothing when the block gives none.
std::optional<double> rowDisplacement(const BlockContents& b, int row,
                                      const std::unordered_map<std::string, int>& firstRows)
{
    const size_t r = size_t(row);
    if (b.uIso.isNumber(row))
        return kEightPiSquared * b.uIso.values[r];
    if (b.bIso.isNumber(row))
        return b.bIso.values[r];
    if (b.aniso.empty() || !(b.anisoIsU || b.anisoIsB))
        return std::nullopt;
    const std::string label = rowLabel(b, row);
    if (label.empty() || rowOfLabel(firstRows, label) != row)
        return std::nullopt;
    for (size_t n = 0; n < b.anisoLabels.size(); ++n) {
        if (compareNoCase(b.anisoLabels[n].c_str(), label.c_str()) != 0)
            continue;
        const std::array<char, 6>& given = b.anisoGiven[n];
        if (!(given[0] && given[1] && given[2]))
            return std::nullopt;
        const double value = equivalentIsotropic(b.aniso[n], b.cell);
        return b.anisoIsU ? kEightPiSquared * value : value;
    }
    return std::nullopt;
}

// Why the block's cell items give no cell, with the item concerned (empty
// when the angles together fail); empty when they do give one. A length
// must be given as a number; an angle left out, or written ".", is the
// dictionaries' default of 90 degrees.
struct CellItemsProblem {
    QString message;
    QString item;
};

CellItemsProblem cellItemsProblem(const BlockContents& b)
{
    static const char* const coreNames[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                             "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    const QString whole = cellProblem(b.cell[0], b.cell[1], b.cell[2], b.cell[3], b.cell[4], b.cell[5]);
    for (int k = 0; k < 6; ++k) {
        const BlockContents::CellItem& item = b.cellItems[k];
        const QString name = QString::fromUtf8(item.name.empty() ? coreNames[k] : item.name.c_str());
        const bool length = k < 3;
        if (!item.seen) {
            if (length)
                return {QStringLiteral("The cell item %1 is missing").arg(name), name};
            continue;
        }
        if (item.status == kCifInapplicable && !length)
            continue;
        if (item.status == kCifUnknown || item.status == kCifInapplicable)
            return {QStringLiteral("The cell item %1 is '%2': no value is given")
                        .arg(name, item.status == kCifUnknown ? QStringLiteral("?") : QStringLiteral(".")),
                    name};
        if (!item.number)
            return {QStringLiteral("The cell item %1 = '%2' is not a number")
                        .arg(name, shownText(item.text.c_str())),
                    name};
        // A value out of range: the cell check names it (it checks a, b,
        // c, then the angles one by one, as this loop does).
        const double value = b.cell[k];
        if (length ? !(value > kMinCellLength && value < kMaxCellLength) : !(value > 0.0 && value < 180.0))
            return {whole, name};
    }
    return {whole, QString()};
}

bool nearlyEqual(double x, double y, double tolerance)
{
    return std::fabs(x - y) <= tolerance;
}

// A hexagonal or trigonal group on hexagonal axes (a = b, alpha = beta =
// 90, gamma = 120 degrees): directions may then be given in four indices.
bool isOnHexagonalAxes(int group, bool rhombohedralAxes, const double cell[6])
{
    return group >= 143 && group <= 194 && !rhombohedralAxes && nearlyEqual(cell[0], cell[1], 1e-3 * cell[0]) &&
           nearlyEqual(cell[3], 90.0, 0.01) && nearlyEqual(cell[4], 90.0, 0.01) && nearlyEqual(cell[5], 120.0, 0.01);
}

// The fractional coordinates of a Cartesian position (angstroms) in the
// cell, oriented as CIF orients a cell whose file gives no matrix: a along
// x, b in the x-y plane, c completing a right-handed set.
std::array<double, 3> fractionalInCell(const double cell[6], const double p[3])
{
    constexpr double toRadians = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(cell[3] * toRadians), cb = std::cos(cell[4] * toRadians),
                 cg = std::cos(cell[5] * toRadians), sg = std::sin(cell[5] * toRadians);
    const double root = std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
    // The orthogonalisation is upper triangular: solved from the bottom row.
    const double o11 = cell[0], o12 = cell[1] * cg, o13 = cell[2] * cb;
    const double o22 = cell[1] * sg, o23 = cell[2] * (ca - cb * cg) / sg;
    const double o33 = cell[2] * root / sg;
    const double z = p[2] / o33;
    const double y = (p[1] - o23 * z) / o22;
    const double x = (p[0] - o12 * y - o13 * z) / o11;
    return {x, y, z};
}

// The name of an entry of a transformation as the file writes it: core CIF
// ("_atom_sites_Cartn_tran_matrix_11", "_atom_sites_Cartn_tran_vector_1")
// or mmCIF ("_atom_sites.Cartn_transf_matrix[1][1]").
QString transformationEntryName(int kind, bool core, int row, int column)
{
    const char* prefix = kind == 0 ? "fract" : "Cartn";
    if (core)
        return column == 3 ? QStringLiteral("_atom_sites_%1_tran_vector_%2").arg(QLatin1String(prefix)).arg(row + 1)
                           : QStringLiteral("_atom_sites_%1_tran_matrix_%2%3")
                                 .arg(QLatin1String(prefix))
                                 .arg(row + 1)
                                 .arg(column + 1);
    return column == 3 ? QStringLiteral("_atom_sites.%1_transf_vector[%2]").arg(QLatin1String(prefix)).arg(row + 1)
                       : QStringLiteral("_atom_sites.%1_transf_matrix[%2][%3]")
                             .arg(QLatin1String(prefix))
                             .arg(row + 1)
                             .arg(column + 1);
}

// The matrix (Cartesian to fractional, translation in column 3) that the
// block's own transformation gives, for its Cartesian sites: its
// fract_transf matrix, else the inverse of its Cartn_transf matrix; nothing
// when it gives neither. A matrix given in part, with an entry or
// translation that is no number, or singular, is a problem naming it.
std::optional<std::array<std::array<double, 4>, 3>> cartesianToFractional(const BlockContents& b, const QString& inBlock,
                                                                          QStringList& problems)
{
    const int kind = b.transformations[0].given() ? 0 : b.transformations[1].given() ? 1 : -1;
    if (kind < 0)
        return std::nullopt;
    const BlockContents::Transformation& m = b.transformations[kind];
    const QString matrixName = QStringLiteral("%1 ... %2")
                                   .arg(transformationEntryName(kind, m.coreNames, 0, 0),
                                        transformationEntryName(kind, m.coreNames, 2, 2));
    QStringList faults;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 4; ++k) {
            const QString entry = transformationEntryName(kind, m.coreNames, r, k);
            if (!m.seen[r][k]) {
                if (k < 3)
                    faults << QStringLiteral("%1 is missing").arg(entry);
            } else if (!m.number[r][k]) {
                faults << QStringLiteral("%1 = '%2' is no number").arg(entry, QString::fromUtf8(m.texts[r][k].c_str()));
            }
        }
    }
    if (!faults.isEmpty()) {
        problems << QStringLiteral("The matrix %1 is not nine numbers: %2").arg(matrixName, faults.join(QStringLiteral(", "))) +
                        inBlock;
        return std::nullopt;
    }
    const auto& e = m.entries;
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                       e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                       e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    double scale = 1.0;
    for (int r = 0; r < 3; ++r)
        scale *= std::sqrt(e[r][0] * e[r][0] + e[r][1] * e[r][1] + e[r][2] * e[r][2]);
    // Rows that are nearly parallel map a cell onto a plane: no crystal.
    if (!std::isfinite(det) || !(scale > 0.0) || !std::isfinite(scale) || !(std::fabs(det) > 1e-9 * scale)) {
        problems << QStringLiteral("The matrix %1 is singular: it maps the sites onto a plane or a line, not into a "
                                   "cell")
                            .arg(matrixName) +
                        inBlock;
        return std::nullopt;
    }
    std::array<std::array<double, 4>, 3> out{};
    if (kind == 0) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                out[size_t(r)][size_t(k)] = e[r][k];
        return out;
    }
    // Cartesian = M f + v, so f = M^-1 (Cartesian - v).
    double inverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            const int r1 = (k + 1) % 3, r2 = (k + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][k] = (e[r1][c1] * e[r2][c2] - e[r1][c2] * e[r2][c1]) / det;
        }
    for (int r = 0; r < 3; ++r) {
        double t = 0.0;
        for (int k = 0; k < 3; ++k) {
            out[size_t(r)][size_t(k)] = inverse[r][k];
            t -= inverse[r][k] * e[k][3];
        }
        out[size_t(r)][3] = t;
    }
    return out;
}

// The fractional positions of a block's Cartesian sites, by row: through
// the block's matrix when it gives one, else through the cell. Either way
// the sites stay where the file puts them.
std::vector<std::array<double, 3>> fractionalOfCartesianSites(
    const BlockContents& b, const std::optional<std::array<std::array<double, 4>, 3>>& matrix)
{
    std::vector<std::array<double, 3>> fractions(size_t(b.rows));
    for (int r = 0; r < b.rows; ++r) {
        const double p[3] = {b.cartesian[0].values[size_t(r)], b.cartesian[1].values[size_t(r)],
                             b.cartesian[2].values[size_t(r)]};
        std::array<double, 3>& f = fractions[size_t(r)];
        if (!matrix) {
            f = fractionalInCell(b.cell, p);
            continue;
        }
        for (size_t k = 0; k < 3; ++k)
            f[k] = (*matrix)[k][0] * p[0] + (*matrix)[k][1] * p[1] + (*matrix)[k][2] * p[2] + (*matrix)[k][3];
    }
    return fractions;
}

// Where a value of an atom row is written as no number: '?', '.', '' or
// a text; nothing when it is a number.
std::optional<QString> rowValueProblem(const BlockContents& b, const NumberColumn& column, int row, const QString& site,
                                       const QString& where)
{
    if (column.isNumber(row))
        return std::nullopt;
    return QStringLiteral("The atom site \"%1\" (row %2) gives '%3' for %4, which is no number")
               .arg(site)
               .arg(fileRow(b, row))
               .arg(shownText(column.texts[size_t(row)].c_str()), shownText(column.name.c_str())) +
           where;
}

// The parse faults of a block, one line each; the repeats of items the
// structure does not use go to notices instead, when given.
QStringList parseFaultProblems(CifLibrary& library, int block, QStringList* notices = nullptr)
{
    QStringList lines;
    const CifDataBlock* data = library.block(block);
    if (!data)
        return lines;
    const QString blockName = cifBlockWords(library, block);
    const std::vector<CifParseFault> faults = cifParseFaults(*data);
    std::vector<const CifParseFault*> others;
    const QStringList repeats = repeatedItemNotices(faults, blockName, &others);
    if (notices)
        *notices << repeats;
    for (const CifParseFault* fault : others)
        lines << QStringLiteral("line %1: %2 (data block %3)")
                     .arg(fault->line)
                     .arg(QString::fromUtf8(fault->text.c_str()), blockName);
    return lines;
}

// For each row, the earlier row it repeats (-1 for none): the same label,
// the same elements, shares and occupancy, within 0.01 angstrom along each
// axis, as the unit cell's fill takes rows of one element at one place.
template <typename Position>
std::vector<int> repeatedRows(const BlockContents& b, const std::vector<std::vector<CifElementShare>>& elements,
                              Position position)
{
    std::vector<SiteRowPlace> rows(size_t(b.rows));
    for (int r = 0; r < b.rows; ++r) {
        SiteRowPlace& row = rows[size_t(r)];
        row.label = rowLabel(b, r);
        for (const CifElementShare& share : elements[size_t(r)])
            row.elements.emplace_back(share.z, share.fraction);
        row.occupancy = b.occupancy.isNumber(r) ? b.occupancy.values[size_t(r)] : 1.0;
        const std::array<double, 3> p = position(r);
        row.x = p[0];
        row.y = p[1];
        row.z = p[2];
    }
    return repeatedSiteRows(rows, b.cell[0], b.cell[1], b.cell[2], 0.01);
}

// "Data block B gives ..." naming the rows: `one` says it of a single row,
// `many` (after the count) of several.
QString blockRowsSentence(const QString& blockName, const std::vector<std::string>& rows, const char* one,
                          const char* many)
{
    const QString said = rows.size() == 1 ? QString::fromUtf8(one)
                                          : QString::number(rows.size()) + QLatin1Char(' ') + QString::fromUtf8(many);
    return QStringLiteral("Data block ") + blockName + QStringLiteral(" gives ") + said + QStringLiteral(": ")
           + cifNamedRows(rows) + QLatin1Char('.');
}

// The sentence that tells the repeated rows left out; empty for none.
QString repeatedRowsSentence(const BlockContents& b, const std::vector<int>& repeatOf, const QString& blockName)
{
    std::vector<std::string> rows;
    for (int r = 0; r < b.rows; ++r)
        if (const int earlier = repeatOf[size_t(r)]; earlier >= 0)
            rows.push_back("\"" + rowLabel(b, r) + "\" (row " + std::to_string(fileRow(b, r)) + ", as row " +
                           std::to_string(fileRow(b, earlier)) + ")");
    if (rows.empty())
        return QString();
    return blockRowsSentence(blockName, rows,
                             "1 row that repeats an earlier row (the same label, element and occupancy at the same "
                             "place); it is left out",
                             "rows that repeat earlier rows (the same labels, elements and occupancies at the same "
                             "places); they are left out");
}

// The rows named of each place where a sentence lists several.
constexpr size_t kRowsOfListedPlace = 3;

// A basis atom's row as the file numbers it, and its label.
struct NamedRow {
    int row;
    QString label;
};

NamedRow namedRow(const TCrystal& crystal, int basisAtom, const std::vector<int>& fileRows)
{
    const AtomSite& atom = crystal.basisAtoms[basisAtom];
    const int row = atom.siteRow();
    // An atom of a file that gives no label is named by its element and
    // suffix, as the window names it, and by its place in the basis.
    QString label = QString::fromUtf8(atom.siteLabel());
    if (label.isEmpty())
        label = QString::fromLatin1(atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber)) +
                QString::fromLatin1(atom.labelSuffix);
    return {row >= 0 && size_t(row) < fileRows.size() ? fileRows[size_t(row)] : row >= 0 ? row + 1 : basisAtom + 1,
            label};
}

// "a, b and c", or "a, b and 3 more" where more are left unnamed.
QString listedWithAnd(QStringList items, qsizetype more = 0)
{
    if (more > 0)
        return items.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(more);
    if (items.size() < 2)
        return items.join(QString());
    const QString last = items.takeLast();
    return items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The rows of one place, in the file's order, the first `shown` named,
// and their sum: "\"C1\" (row 3) and \"N1\" (row 4), together 2".
QString placeRows(std::vector<NamedRow> rows, double occupancy, size_t shown)
{
    std::stable_sort(rows.begin(), rows.end(), [](const NamedRow& p, const NamedRow& q) { return p.row < q.row; });
    QStringList named;
    for (size_t k = 0; k < rows.size() && k < shown; ++k)
        named << QStringLiteral("\"%1\" (row %2)").arg(rows[k].label).arg(rows[k].row);
    return listedWithAnd(named, qsizetype(rows.size() > shown ? rows.size() - shown : 0)) +
           QStringLiteral(", together %1").arg(occupancy);
}

// Places listed one after another, the first four, then how many more.
QString listedPlaces(const std::vector<std::pair<int, QString>>& places)
{
    constexpr size_t kListed = 4;
    QStringList listed;
    for (size_t k = 0; k < places.size() && k < kListed; ++k)
        listed << places[k].second;
    QString text = listed.join(QStringLiteral("; "));
    if (places.size() > kListed)
        text += places.size() - kListed == 1 ? QStringLiteral("; and 1 more place")
                                              : QStringLiteral("; and %1 more places").arg(places.size() - kListed);
    return text;
}

// The sentences that tell the places where rows of one element written at
// one place fill more than a whole site together, as the unit cell's fill
// found them; the atom there holds a whole site. Whole rows alone at one
// place are one atom written twice (a row at another row's image, as a
// list of every atom of the cell beside its group gives, or two labels for
// one atom), not a site filled past itself: one sentence names each such
// row with the earliest row of its place, as a repeated row is told. A few
// places are told one sentence each; more, in one sentence that names the
// first of them.
QStringList overfilledPlaceSentences(const TCrystal& crystal, const std::vector<int>& fileRows,
                                     const SiteSentenceSource& source)
{
    constexpr size_t kOwnSentences = 3;
    constexpr size_t kRowsInOwnSentence = 8;
    // Each place's rows, and the places, in the file's order: the basis is
    // sorted by element and displacement.
    struct Place {
        std::vector<NamedRow> rows;
        std::vector<double> occupancies;
        double occupancy;
    };
    std::vector<Place> places;
    std::vector<std::pair<int, std::string>> wholeRows;
    for (const TCrystal::OverfilledPlace& place : crystal.overfilledPlaces) {
        const bool partial = std::any_of(place.occupancies.begin(), place.occupancies.end(),
                                         [](double o) { return o < 1.0 - kOccupancyRounding; });
        if (!(place.occupancy > 1.0 + kOccupancyRounding))
            continue;
        Place rows{{}, {}, place.occupancy};
        std::vector<size_t> order(place.basisAtoms.size());
        for (size_t k = 0; k < order.size(); ++k) {
            order[k] = k;
            rows.rows.push_back(namedRow(crystal, place.basisAtoms[k], fileRows));
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t p, size_t q) { return rows.rows[p].row < rows.rows[q].row; });
        Place sorted{{}, {}, place.occupancy};
        for (const size_t k : order) {
            sorted.rows.push_back(rows.rows[k]);
            sorted.occupancies.push_back(place.occupancies[k]);
        }
        if (!partial) {
            for (size_t k = 1; k < sorted.rows.size(); ++k)
                wholeRows.emplace_back(sorted.rows[k].row, QStringLiteral("\"%1\" (row %2, at \"%3\", row %4)")
                                                               .arg(sorted.rows[k].label)
                                                               .arg(sorted.rows[k].row)
                                                               .arg(sorted.rows.front().label)
                                                               .arg(sorted.rows.front().row)
                                                               .toStdString());
            continue;
        }
        places.push_back(std::move(sorted));
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& p, const Place& q) { return p.rows.front().row < q.rows.front().row; });
    QStringList ordered;
    if (!wholeRows.empty()) {
        std::stable_sort(wholeRows.begin(), wholeRows.end(),
                         [](const auto& p, const auto& q) { return p.first < q.first; });
        std::vector<std::string> named;
        for (const auto& row : wholeRows)
            named.push_back(row.second);
        ordered << (named.size() == 1
                        ? QStringLiteral("%1 gives 1 row of a whole site where an earlier row places a "
                                         "whole atom of its element; the two are one atom: %2.")
                              .arg(source.subject, cifNamedRows(named))
                        : QStringLiteral("%1 gives %2 rows of whole sites where earlier rows place whole "
                                         "atoms of their elements; each is one atom with the earlier row: %3.")
                              .arg(source.subject)
                              .arg(named.size())
                              .arg(cifNamedRows(named)));
    }
    const bool own = places.size() <= kOwnSentences &&
                     std::all_of(places.begin(), places.end(),
                                 [](const Place& p) { return p.rows.size() <= kRowsInOwnSentence; });
    if (own) {
        for (const Place& place : places) {
            QStringList named, occupancies;
            for (size_t k = 0; k < place.rows.size(); ++k) {
                named << QStringLiteral("\"%1\" (row %2)").arg(place.rows[k].label).arg(place.rows[k].row);
                occupancies << QString::number(place.occupancies[k]);
            }
            ordered << QStringLiteral("The atom sites %1 of %2 lie at one place with the occupancies %3, "
                                      "together %4, more than a whole site; the atom there is given the occupancy 1.")
                           .arg(listedWithAnd(named), source.object, listedWithAnd(occupancies))
                           .arg(place.occupancy);
        }
    } else {
        std::vector<std::pair<int, QString>> listed;
        for (const Place& place : places)
            listed.emplace_back(place.rows.front().row, placeRows(place.rows, place.occupancy, kRowsOfListedPlace));
        if (places.size() == 1)
            ordered << QStringLiteral("%1 gives atom sites of one element at one place that together fill "
                                      "more than a whole site; the atom there is given the occupancy 1: %2.")
                           .arg(source.subject, placeRows(places.front().rows, places.front().occupancy, 8));
        else
            ordered << QStringLiteral("%1 gives %2 places where atom sites of one element together fill "
                                      "more than a whole site; the atom at each is given the occupancy 1: %3.")
                           .arg(source.subject)
                           .arg(places.size())
                           .arg(listedPlaces(listed));
    }
    return ordered;
}

// The sentence that tells the places where atoms kept as written fill
// more than a whole site together (rows of different elements at one
// place, or any rows of a cell whose atoms are not checked against each
// other); empty for none.
QString crowdedPlaceSentence(const TCrystal& crystal, const std::vector<int>& fileRows, const SiteSentenceSource& source)
{
    std::vector<std::pair<int, QString>> places;
    const size_t named = crystal.crowdedPlaces.size() == 1 ? 8 : kRowsOfListedPlace;
    for (const TCrystal::CrowdedPlace& place : crystal.crowdedPlaces) {
        std::vector<NamedRow> rows;
        for (const int j : place.basisAtoms)
            rows.push_back(namedRow(crystal, j, fileRows));
        const int first =
            std::min_element(rows.begin(), rows.end(), [](const NamedRow& p, const NamedRow& q) {
                return p.row < q.row;
            })->row;
        places.emplace_back(first, placeRows(std::move(rows), place.occupancy, named));
    }
    if (places.empty())
        return QString();
    std::stable_sort(places.begin(), places.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    if (places.size() == 1)
        return QStringLiteral("%1 gives atom sites at one place that together fill more than a whole "
                              "site; each is kept as an atom of its own: %2.")
            .arg(source.subject, places.front().second);
    return QStringLiteral("%1 gives %2 places where atom sites together fill more than a whole site; "
                          "each is kept as an atom of its own: %3.")
        .arg(source.subject)
        .arg(places.size())
        .arg(listedPlaces(places));
}

// The sentences that tell the sites whose images under the operators the
// unit cell's fill read in a way the file does not make plain: images
// apart by more than the written positions allow that would fill more than
// a whole site as separate atoms (one sentence), and images some of which
// lie within the file's uncertainty of each other, read apart (another).
QStringList imagesReadingSentences(const TCrystal& crystal, const std::vector<int>& fileRows, const SiteSentenceSource& source)
{
    std::vector<std::pair<int, std::string>> joined, parted;
    bool joinedAsOne = true;
    for (const TCrystal::ImagesReading& reading : crystal.imagesReadings) {
        const NamedRow row = namedRow(crystal, reading.basisAtom, fileRows);
        const double occupancy = crystal.basisAtoms[reading.basisAtom].occupancy;
        const QString spread = QString::number(reading.spread, 'f', 3);
        if (reading.points < reading.plainPoints) {
            joinedAsOne = joinedAsOne && reading.points == 1;
            joined.emplace_back(row.row, (reading.points == 1
                                              ? QStringLiteral("\"%1\" (row %2, %3 Å apart)").arg(row.label).arg(row.row).arg(spread)
                                              : QStringLiteral("\"%1\" (row %2, %3 Å apart, as %4 positions)")
                                                    .arg(row.label)
                                                    .arg(row.row)
                                                    .arg(spread)
                                                    .arg(reading.points))
                                             .toStdString());
        } else if (reading.apartWithinUncertainty) {
            const QString other = reading.fewestPoints == 1
                                      ? QStringLiteral("one atom on the symmetry element would hold %1").arg(occupancy)
                                      : QStringLiteral("%1 positions would hold %2")
                                            .arg(reading.fewestPoints)
                                            .arg(occupancy * reading.fewestPoints);
            parted.emplace_back(row.row, QStringLiteral("\"%1\" (row %2, %3 positions of %4 up to %5 Å apart, "
                                                        "together %6, where %7)")
                                             .arg(row.label)
                                             .arg(row.row)
                                             .arg(reading.points)
                                             .arg(occupancy)
                                             .arg(spread)
                                             .arg(occupancy * reading.points)
                                             .arg(other)
                                             .toStdString());
        }
    }
    auto names = [](std::vector<std::pair<int, std::string>>& rows) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
        std::vector<std::string> named;
        for (const auto& row : rows)
            named.push_back(row.second);
        return cifNamedRows(named);
    };
    QStringList sentences;
    if (!joined.empty()) {
        const QString what = joinedAsOne ? QStringLiteral("the images of each are one atom at their mean")
                                         : QStringLiteral("the images of each are read as fewer positions, drawn as "
                                                          "one atom at their mean");
        sentences << (joined.size() == 1
                          ? QStringLiteral("%1 gives 1 atom site whose images under the symmetry "
                                           "operators lie apart by more than its written position allows, yet "
                                           "as separate atoms would fill more than a whole site; %2: %3.")
                          : QStringLiteral("%1 gives %4 atom sites whose images under the symmetry "
                                           "operators lie apart by more than their written positions allow, yet "
                                           "as separate atoms would fill more than a whole site; %2: %3."))
                         .arg(source.subject, what, names(joined))
                         .arg(joined.size());
    }
    if (!parted.empty())
        sentences << (parted.size() == 1
                          ? QStringLiteral("%1 gives 1 atom site whose images under the symmetry "
                                           "operators are one point as far as its written position tells for "
                                           "some operators and apart for others; they are read as separate "
                                           "positions: %2.")
                          : QStringLiteral("%1 gives %3 atom sites whose images under the symmetry "
                                           "operators are one point as far as their written positions tell for "
                                           "some operators and apart for others; they are read as separate "
                                           "positions: %2."))
                         .arg(source.subject, names(parted))
                         .arg(parted.size());
    return sentences;
}

} // namespace

QStringList siteReadingSentences(const TCrystal& crystal, const std::vector<int>& fileRows,
                                 const SiteSentenceSource& source)
{
    QStringList sentences = overfilledPlaceSentences(crystal, fileRows, source);
    if (const QString sentence = crowdedPlaceSentence(crystal, fileRows, source); !sentence.isEmpty())
        sentences << sentence;
    sentences << imagesReadingSentences(crystal, fileRows, source);
    return sentences;
}

void cifBlockToRecord(CifLibrary& library, int block, StructureFileRecord& record, bool log, CifBlockNotes* notes)
{
    // After a fault of the text (a loop whose values do not fill its rows,
    // an item given twice) the values that follow may have slid or been
    // dropped: nothing of the block is trusted.
    QStringList repeats;
    if (const QStringList faults = parseFaultProblems(library, block, &repeats); !faults.isEmpty())
        throw CifStructureError{faults.join('\n')};
    for (const QString& repeat : repeats)
        if (notes)
            notes->repeatedItems.push_back(repeat.toStdString());
    if (const CifDataBlock* data = library.block(block); data && notes)
        notes->bareBracketItems = cifBareBracketItems(*data);
    BlockContents b = BlockReader(library, block, log).read();
    takeRowsBesideTheSites(b);
    // Rows that are no atoms (dummies, ring centroids, rows that name no
    // element) leave the block.
    const CifRowsWithoutAtoms withoutAtoms =
        judgeCifRowsWithoutAtoms(b.siteItems, b.rows, b.hasCalcFlags ? &b.calcFlags : nullptr, b.fileRows);
    if (withoutAtoms.any)
        keepRows(b, withoutAtoms.keep);
    // A block whose every row was left out had atom sites: it says why none
    // is an atom, never that it has no sites.
    if (withoutAtoms.any && b.rows <= 0)
        throw CifStructureError{
            cifRowsWithoutAtomsSentences(withoutAtoms, cifBlockWords(library, block)).join('\n')};
    // Publication data only, or atom rows without a single position.
    if (b.rows <= 0 || std::find(b.rowHasPosition.begin(), b.rowHasPosition.end(), 1) == b.rowHasPosition.end())
        throw "Read Error";
    QStringList problems;
    const QString blockText = cifBlockWords(library, block);
    const QString inBlock = QStringLiteral(" (data block %1)").arg(blockText);
    if (const CellItemsProblem cell = cellItemsProblem(b); !cell.message.isEmpty())
        problems << cell.message + (cell.item.isEmpty() || cell.message.contains(cell.item)
                                        ? inBlock
                                        : QStringLiteral(" (%1, data block %2)").arg(cell.item, blockText));
    if (log)
        logFormat("Reading Atomic Number for %ld Atoms in CIF File...", long(b.rows));
    QStringList elementNotices;
    const std::vector<std::vector<CifElementShare>> elements =
        cifRowElements(b.siteItems, b.rows, b.fileRows, blockText, problems, elementNotices);
    if (log)
        logText("\n");

    // Fractional columns win; only a block without them has its Cartesian
    // positions converted. Every position needs all three of its columns.
    const bool fractional = b.fractional[0].present || b.fractional[1].present || b.fractional[2].present;
    const bool cartesian = !fractional;
    const NumberColumn* position = fractional ? b.fractional : b.cartesian;
    static const char* const columnNames[2][3] = {{"_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z"},
                                                  {"_atom_site_Cartn_x", "_atom_site_Cartn_y", "_atom_site_Cartn_z"}};
    bool columnsComplete = true;
    for (int k = 0; k < 3; ++k) {
        if (position[k].present)
            continue;
        problems << QStringLiteral("The atom sites have no %1 column").arg(QLatin1String(columnNames[cartesian][k])) +
                        inBlock;
        columnsComplete = false;
    }
    if (columnsComplete) {
        for (int r = 0; r < b.rows; ++r) {
            const QString site = QString::fromUtf8(rowName(b, r).c_str());
            for (const NumberColumn* column : {&position[0], &position[1], &position[2]})
                if (const std::optional<QString> problem = rowValueProblem(b, *column, r, site, inBlock))
                    problems << *problem;
            // "?" and "." take the default; a written value must be a number.
            for (const NumberColumn* column : {&b.occupancy, &b.uIso, &b.bIso})
                if (column->present && column->states[size_t(r)] == ValueState::NotNumber)
                    problems << *rowValueProblem(b, *column, r, site, inBlock);
        }
    }
    for (const BlockContents::NotNumber& bad : b.anisoNotNumbers)
        problems << QStringLiteral("The anisotropic displacement of \"%1\" (row %2) gives '%3' for %4, "
                                   "which is no number")
                            .arg(shownText(b.anisoLabels[size_t(bad.row)].c_str()))
                            .arg(bad.row + 1)
                            .arg(shownText(bad.text.c_str()), shownText(bad.name.c_str())) +
                        inBlock;
    record.a = b.cell[0];
    record.b = b.cell[1];
    record.c = b.cell[2];
    record.alpha = b.cell[3];
    record.beta = b.cell[4];
    record.gamma = b.cell[5];
    for (int k = 0; k < 6; ++k)
        record.cellUncertainty[k] = b.cellItems[k].number ? b.cellUncertainty[k] : uint16_t(0);
    // Cartesian positions follow the file's own transformation when it
    // gives one.
    std::optional<std::array<std::array<double, 4>, 3>> cartesianMatrix;
    if (cartesian)
        cartesianMatrix = cartesianToFractional(b, inBlock, problems);
    prepareCifGroupOperators(b.group, blockText, problems);
    const QStringList groupSentences = applyCifSpaceGroup(b.group, b.cell, record, notes, blockText, problems);
    if (!problems.isEmpty())
        throw CifStructureError{problems.join('\n')};
    if (notes) {
        for (const QString& sentence : cifRowsWithoutAtomsSentences(withoutAtoms, blockText))
            notes->checks.push_back(sentence.toStdString());
        for (const QString& sentence : elementNotices)
            notes->checks.push_back(sentence.toStdString());
        for (const QString& sentence : groupSentences)
            notes->checks.push_back(sentence.toStdString());
        notes->formulaSum = b.formulaSum;
        notes->formulaUnits = b.formulaUnits;
        notes->siteFileRows.resize(size_t(b.rows));
        for (int r = 0; r < b.rows; ++r)
            notes->siteFileRows[size_t(r)] = fileRow(b, r);
    }
    // Cartesian positions become fractional through the file's matrix, else
    // through the cell, and stay where the file puts them: under symmetry
    // the operators' images would land elsewhere, and in P 1 the file's
    // origin is the one its other readers and its own writer use.
    std::vector<std::array<double, 3>> cartesianFractions;
    if (cartesian)
        cartesianFractions = fractionalOfCartesianSites(b, cartesianMatrix);
    auto rowPosition = [&](int r) {
        return cartesian ? cartesianFractions[size_t(r)]
                         : std::array<double, 3>{position[0].values[size_t(r)], position[1].values[size_t(r)],
                                                 position[2].values[size_t(r)]};
    };
    // A row that repeats an earlier one is that site listed twice: it
    // adds no atom, and is told.
    const std::vector<int> repeatOf = repeatedRows(b, elements, rowPosition);
    if (notes)
        if (const QString sentence = repeatedRowsSentence(b, repeatOf, blockText); !sentence.isEmpty())
            notes->checks.push_back(sentence.toStdString());

    // A row of an occupancy below 0 (-0 too) holds no atom: the unit cell
    // would count it and every save leave it out, as the native reader
    // leaves out such a row. It is left out here, and told.
    std::vector<char> leftOut(size_t(b.rows), 0);
    std::vector<std::string> leftOutRows;
    for (int r = 0; r < b.rows; ++r)
        if (repeatOf[size_t(r)] < 0 && b.occupancy.isNumber(r) && !isListedOccupancy(b.occupancy.values[size_t(r)])) {
            leftOut[size_t(r)] = 1;
            leftOutRows.push_back("\"" + rowName(b, r) + "\" (row " + std::to_string(fileRow(b, r)) + ", " +
                                  QString::number(b.occupancy.values[size_t(r)]).toStdString() + ")");
        }
    if (notes && !leftOutRows.empty())
        notes->checks.push_back(blockRowsSentence(blockText, leftOutRows,
                                                  "1 atom site with an occupancy below 0, which no site holds; it "
                                                  "is left out",
                                                  "atom sites with occupancies below 0, which no site holds; they "
                                                  "are left out")
                                    .toStdString());

    const size_t checksBeforeSites = notes ? notes->checks.size() : 0;
    // A mixed site holds one atom of each of its elements.
    int64_t atomCount = 0;
    for (int r = 0; r < b.rows; ++r)
        if (repeatOf[size_t(r)] < 0 && !leftOut[size_t(r)])
            atomCount += int64_t(elements[size_t(r)].size());
    if (atomCount == 0)
        throw CifStructureError{QStringLiteral("Data block %1 gives no atom site with an occupancy from 0; there is "
                                               "no atom to show.")
                                    .arg(blockText)};
    if (atomCount > INT32_MAX)
        throw CifStructureError{QStringLiteral("The block has too many atoms")};
    // One message for the block: the reason goes with the refusal.
    if (const QString problem = record.tryAllocateAtoms(int32_t(atomCount)); !problem.isEmpty())
        throw CifStructureError{problem};

    const std::unordered_map<std::string, int> firstRows = firstRowsOfLabels(b);
    int next = 0;
    std::vector<std::string> withoutDisplacement;
    for (int r = 0; r < b.rows; ++r) {
        if (repeatOf[size_t(r)] >= 0 || leftOut[size_t(r)])
            continue;
        AtomSite& atom = record.atoms[next];
        // Kept for writing the site back under its own label and in its place.
        atom.setSite(rowName(b, r).c_str(), r);
        const std::array<double, 3> p = rowPosition(r);
        atom.x = p[0];
        atom.y = p[1];
        atom.z = p[2];
        // How far the file itself says the position may be off, which the
        // unit cell's fill allows its images to differ by and still be one
        // atom (fractional coordinates only).
        for (int k = 0; k < 3; ++k)
            atom.coordinateUncertainty[k] = !cartesian && size_t(r) < position[k].uncertainties.size()
                                                ? position[k].uncertainties[size_t(r)]
                                                : uint16_t(0);
        // A site the block gives no displacement keeps the default B,
        // marked as such so that it is never written back as measured.
        std::optional<double> displacement = rowDisplacement(b, r, firstRows);
        // A displacement below 0 is none an atom has (-99999 stands for
        // "unknown" in some programs' files): the site takes the default,
        // marked as not given so that no save writes the value back, and is
        // told.
        if (displacement && std::isfinite(*displacement) && *displacement < 0.0) {
            const bool asU = b.uIso.isNumber(r) || (!b.bIso.isNumber(r) && b.anisoIsU);
            withoutDisplacement.push_back("\"" + rowName(b, r) + "\" (row " + std::to_string(fileRow(b, r)) + ", " +
                                          (asU ? "U " : "B ") +
                                          QString::number(asU ? *displacement / kEightPiSquared : *displacement)
                                              .toStdString() +
                                          ")");
            displacement.reset();
        }
        atom.B = displacement.value_or(0.5);
        atom.displacementGiven = displacement.has_value();
        atom.occupancy = b.occupancy.isNumber(r) ? b.occupancy.values[size_t(r)] : 1.0;
        // The uncertainties written with them, for the writers to give back.
        atom.occupancyUncertainty = b.occupancy.isNumber(r) ? b.occupancy.uncertainties[size_t(r)] : uint16_t(0);
        atom.displacementGivenAsB =
            displacement && !b.uIso.isNumber(r) && (b.bIso.isNumber(r) || b.anisoIsB);
        atom.displacementUncertainty = !displacement       ? uint16_t(0)
                                       : b.uIso.isNumber(r) ? b.uIso.uncertainties[size_t(r)]
                                       : b.bIso.isNumber(r) ? b.bIso.uncertainties[size_t(r)]
                                                            : uint16_t(0);
        // "inf" and "nan" read as numbers, but no atom can stand there.
        if (!std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z) || !std::isfinite(atom.B) ||
            !std::isfinite(atom.occupancy) || std::fabs(atom.x) > kMaxFractionalCoordinate ||
            std::fabs(atom.y) > kMaxFractionalCoordinate || std::fabs(atom.z) > kMaxFractionalCoordinate)
            problems << QStringLiteral("The atom site \"%1\" (row %2) has a position, displacement or "
                                       "occupancy that is not a usable number")
                                .arg(QString::fromUtf8(rowName(b, r).c_str()))
                                .arg(fileRow(b, r)) +
                            inBlock;
        // More than a whole site by more than its last written digit is no
        // fraction of a site; the file's value stays, but is told.
        if (notes && std::isfinite(atom.occupancy) && atom.occupancy > 1.0 + kOccupancyRounding)
            notes->checks.push_back(QStringLiteral("The atom site \"%1\" (row %2 of data block %3) has the occupancy "
                                                   "%4, more than a whole site; it is used as written.")
                                        .arg(QString::fromUtf8(rowName(b, r).c_str()))
                                        .arg(fileRow(b, r))
                                        .arg(blockText)
                                        .arg(atom.occupancy)
                                        .toStdString());
        // Each element of the site in its share of the site's occupancy.
        const double siteOccupancy = atom.occupancy;
        const std::vector<CifElementShare>& shares = elements[size_t(r)];
        for (size_t e = 0; e < shares.size(); ++e) {
            AtomSite& element = record.atoms[next++];
            if (e > 0)
                element = atom;
            const int z = shares[e].z;
            element.atomicNumber = int16_t(z);
            element.typeIndex = 1;
            element.symbol = gElementSymbols[z - 1];
            element.radius = gElementRadii[z - 1];
            element.color = gElementColors[z - 1];
            element.occupancy = shares[e].fraction * siteOccupancy;
            // A share of the row's occupancy has no uncertainty of its own.
            if (shares[e].fraction != 1.0)
                element.occupancyUncertainty = 0;
        }
    }

    if (!problems.isEmpty())
        throw CifStructureError{problems.join('\n')};
    if (notes && !withoutDisplacement.empty())
        notes->checks.push_back(blockRowsSentence(blockText, withoutDisplacement,
                                                  "1 atom site with a displacement below 0, which no atom has; it "
                                                  "takes the default B of 0.5",
                                                  "atom sites with displacements below 0, which no atom has; they "
                                                  "take the default B of 0.5")
                                    .toStdString());
    if (notes) {
        // Told before what the sites say of themselves.
        std::vector<CheckedSite> sites;
        sites.reserve(size_t(record.atomCount));
        for (int i = 0; i < record.atomCount; ++i)
            sites.push_back({record.atoms[i].atomicNumber, record.atoms[i].x, record.atoms[i].y, record.atoms[i].z});
        if (const QString sentence = cifGroupCellSentence(record, b.cell, blockText, sites);
            !sentence.isEmpty())
            notes->checks.insert(notes->checks.begin() + std::ptrdiff_t(checksBeforeSites), sentence.toStdString());
    }
    record.hexagonalAxes = isOnHexagonalAxes(record.spaceGroupNumber, record.useAlternateSetting, b.cell);
}

TCrystal* crystalFromCifBlock(CifLibrary& library, int block, CifBlockNotes* notes)
{
    auto record = std::make_unique<StructureFileRecord>();
    cifBlockToRecord(library, block, *record, true, notes);
    // The crystal under construction is destroyed when its fill is cancelled.
    const CancellableFillScope cancellable;
    auto crystal = std::make_unique<TCrystal>(record.release());
    if (notes) {
        const QString blockName = cifBlockWords(library, block);
        for (const QString& sentence : siteReadingSentences(*crystal, notes->siteFileRows,
                                                            {QStringLiteral("Data block ") + blockName,
                                                             QStringLiteral("data block ") + blockName}))
            notes->checks.push_back(sentence.toStdString());
        const QString sentence = formulaCellMismatch(*crystal, notes->formulaSum, notes->formulaUnits,
                                                     cifBlockWords(library, block), !notes->operatorsDisputed);
        if (!sentence.isEmpty())
            notes->checks.push_back(sentence.toStdString());
    }
    if (notes && crystal->symmetryOperatorCount > 1) {
        CloseAtomPair pair;
        if (findCloseAtomPair(*crystal, kCloseAtomDistance, pair))
            notes->closeAtoms = describeCloseAtomPair(*crystal, pair) + "; check the space-group setting.";
    }
    return crystal.release();
}

QString cifBlockWords(CifLibrary& library, int block)
{
    const char* name = library.blockName(block);
    if (name && *name)
        return structureNameText(name, std::strlen(name));
    // The file's blocks follow the two dictionaries.
    return QStringLiteral("number %1 without a name").arg(block - 1);
}

QStringList cifNoteSentences(const CifBlockNotes& notes)
{
    QStringList sentences;
    if (!notes.unknownSymbol.empty())
        sentences << QStringLiteral("The space group '%1' is not known; the crystal is shown in P 1.")
                         .arg(shownText(notes.unknownSymbol.c_str()));
    if (!notes.unbuiltSymbol.empty())
        sentences << QStringLiteral("The space group '%1' is no setting of group %2 that Quarvex can build; the "
                                    "crystal is shown in '%3' instead.")
                         .arg(shownText(notes.unbuiltSymbol.c_str()))
                         .arg(notes.settingGroup)
                         .arg(QString::fromUtf8(notes.settingUsed.c_str()));
    if (!notes.operatorNote.empty())
        sentences << QString::fromUtf8(notes.operatorNote.c_str());
    for (const std::string& check : notes.checks)
        sentences << QString::fromUtf8(check.c_str());
    for (const std::string& repeat : notes.repeatedItems)
        sentences << QString::fromUtf8(repeat.c_str());
    return sentences;
}

namespace {

// A message box shows this many lines of a list; the log window holds them all.
constexpr int kShownLines = 20;

QString shownLines(const QStringList& lines)
{
    QStringList all;
    for (const QString& line : lines)
        all << line.split('\n');
    if (all.size() <= kShownLines)
        return all.join('\n');
    logText((all.join('\n') + '\n').toUtf8().constData());
    return QStringList(all.mid(0, kShownLines)).join('\n') +
           QStringLiteral("\n... and %1 more, listed in the log window.").arg(all.size() - kShownLines);
}

} // namespace

QString cifBareBracketLine(const std::string& item)
{
    return QStringLiteral("Values of %1 begin with '[' or ']' without the quotes CIF 1.1 asks for; they are read "
                          "as written.")
        .arg(shownText(item.c_str()));
}

QString cifRefusalMessage(const QString& path, const QStringList& problems)
{
    return QStringLiteral("Error Reading the file %1\n%2").arg(QDir::toNativeSeparators(path), shownLines(problems));
}

QString cifNoticeMessage(const QString& path, const QStringList& sentences)
{
    return QStringLiteral("In the file %1:\n%2").arg(QDir::toNativeSeparators(path), shownLines(sentences));
}

void readCifFile(StructureFileRecord& record, const QString& path, const QString& dictionaryFolder)
{
    record.setDefaults();
    std::unique_ptr<CifLibrary> library = openCifWorkspace(
        dictionaryFolder.isEmpty() ? cifDictionaryDirectory() : dictionaryFolder, path, CifWorkspaceUse::StructureRecord);
    if (!library) {
        record.ok = false;
        return;
    }
    auto refuse = [&](const QStringList& problems) {
        showMessage(cifRefusalMessage(path, problems));
        record.setDefaults();
        record.ok = false;
    };
    // A fault of the text in any block refuses the file, as it does for
    // the open command, which reads every block.
    QStringList faults;
    for (int block = 2; block < library->blockCount(); ++block)
        faults << parseFaultProblems(*library, block);
    if (!faults.isEmpty())
        return refuse(faults);
    // The last block that holds a structure; publication blocks are passed over.
    for (int block = library->blockCount() - 1; block >= 2; --block) {
        CifBlockNotes notes;
        try {
            cifBlockToRecord(*library, block, record, false, &notes);
        } catch (const char* text) {
            // Only a block without a structure is passed over.
            if (!text || std::strcmp(text, "Read Error") != 0)
                throw;
            continue;
        } catch (const CifStructureError& error) {
            return refuse({error.message});
        }
        for (const std::string& item : notes.bareBracketItems)
            logText((cifBareBracketLine(item) + '\n').toUtf8().constData());
        if (const QStringList sentences = cifNoteSentences(notes); !sentences.isEmpty())
            showMessage(cifNoticeMessage(path, sentences));
        record.ok = true;
        library->commitCache();
        return;
    }
    throw "Read Error";
}

namespace {

// The CIF open command builds its crystals through this service.
const bool gServicesInstalled = [] {
    cifFileServices().crystalFromBlock = &crystalFromCifBlock;
    return true;
}();

} // namespace
