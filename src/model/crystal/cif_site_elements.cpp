// What element a CIF atom-site row is, and which rows are no atoms.

#include "model/crystal/cif_site_elements.h"

#include "cif/cif_string.h"
#include "model/crystal/element_table.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

const char* const kCifElementItemNames[kCifElementItems] = {"type_symbol", "label", "label_atom_id", "id"};

std::string CifElementItems::rowName(int row) const
{
    for (int k : {1, 3, 2, 0})
        if (given[k] && !texts[k][size_t(row)].empty())
            return texts[k][size_t(row)];
    return std::string();
}

std::string CifElementItems::rowLabel(int row) const
{
    for (int k : {1, 3, 2})
        if (given[k] && !texts[k][size_t(row)].empty())
            return texts[k][size_t(row)];
    return std::string();
}

int hydrogenPairOfNoCrystal(const char* text)
{
    if (!text)
        return -1;
    char letters[3] = {0, 0, 0};
    for (int n = 0; n < 2; ++n) {
        if (!std::isalpha(static_cast<unsigned char>(text[n])))
            return -1;
        letters[n] = text[n];
    }
    // From fermium (Z = 100) on no element has been made in an amount
    // that could be weighed, let alone crystallised.
    constexpr int kFirstElementOfNoCrystal = 100;
    const int z = atomicNumberBeyondTable(letters);
    return z >= kFirstElementOfNoCrystal && (cifToUpper(letters[0]) == 'H' || cifToUpper(letters[1]) == 'H') ? z
                                                                                                           : -1;
}

int elementOfCifSymbol(const char* text, int* beyondTable)
{
    if (beyondTable)
        *beyondTable = -1;
    if (!text || foreignElementByte(text) >= 0)
        return -1;
    char letters[3] = {0, 0, 0};
    int n = 0;
    while (n < 2 && ((text[n] >= 'A' && text[n] <= 'Z') || (text[n] >= 'a' && text[n] <= 'z'))) {
        letters[n] = text[n];
        ++n;
    }
    for (int length = n; length >= 1; --length) {
        letters[length] = 0;
        const int z = atomicNumberOfSymbol(letters);
        if (isValidAtomicNumber(z))
            return z;
        // Two letters that name an element past uranium are that element,
        // never the lighter one of their first letter (Np is no nitrogen),
        // but for an H beside an element's letter in a symbol of an element
        // no crystal holds: "NH" (Nh) is a nitrogen with its hydrogen, "Hs"
        // a hydrogen on a sulfur, read by their first letter.
        if (length == 2 && hydrogenPairOfNoCrystal(letters) < 0) {
            if (const int heavy = atomicNumberBeyondTable(letters); heavy > 0) {
                if (beyondTable)
                    *beyondTable = heavy;
                return -1;
            }
        }
    }
    // Deuterium is hydrogen to the element table: a D standing alone ("D",
    // "D1", "D2+"), not the first letter of a word ("Dummy" types dummy
    // sites, no atoms; elementOfCifLabel reads the deuterium labels "Dw",
    // "Dha"). A T is no tritium: it begins the labels of tetrahedral sites
    // (T1, T2o), which are no hydrogen.
    if (n == 1 && cifToUpper(letters[0]) == 'D')
        return 1;
    return -1;
}

namespace {

// The length of the fraction a text begins with: digits with an optional
// point and digits (or a point and digits), and an optional uncertainty in
// parentheses, "0.660(4)"; 0 when it begins with none.
size_t fractionLength(const std::string& text, size_t at)
{
    size_t p = at;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])))
        ++p;
    const size_t whole = p - at;
    if (p < text.size() && text[p] == '.') {
        ++p;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])))
            ++p;
    }
    if (p - at == 0 || (whole == 0 && p - at == 1))
        return 0;
    if (p < text.size() && text[p] == '(') {
        size_t q = p + 1;
        while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q])))
            ++q;
        if (q > p + 1 && q < text.size() && text[q] == ')')
            p = q + 1;
    }
    return p - at;
}

// The length of the mass number a species begins with: a whole number of
// 2 or more written directly before the element's letters ("11B", "13C",
// "2H"), as isotopes are written; 0 when it begins with none. A mass number
// is no share of a site: "11B" is boron, never eleven borons. (A 1 before
// the letters reads the same as a share or as hydrogen's mass number.)
size_t massNumberLength(const std::string& text, size_t at)
{
    size_t p = at;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])))
        ++p;
    // No nucleus has a mass number of four digits.
    if (p == at || p - at > 3 || p >= text.size() || !std::isalpha(static_cast<unsigned char>(text[p])))
        return 0;
    return std::stoi(text.substr(at, p - at)) >= 2 ? p - at : 0;
}

// The heavy atom of a group written with its hydrogens as a formula, each
// element symbol begun by a capital and perhaps followed by its count, and
// perhaps a charge: "NH4+", "NH3", "OH-", "OH2", "H2O", "H3O+", "SiH4" give
// N, N, O, O, O, O, Si; -1 for any other text (one element, "HH", two heavy
// atoms "CO", a symbol that is no element "Hs").
int groupHeavyAtom(const std::string& text)
{
    size_t at = 0;
    int heavy = -1, hydrogens = 0;
    while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z') {
        std::string symbol(1, text[at++]);
        if (at < text.size() && text[at] >= 'a' && text[at] <= 'z')
            symbol += text[at++];
        const size_t countStart = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        // Digits before a closing sign are the charge ("O2-"): the element
        // stands once.
        const bool charge = at < text.size() && (text[at] == '+' || text[at] == '-');
        const std::string count = charge ? std::string() : text.substr(countStart, at - countStart);
        if (symbol == "H" || symbol == "D") {
            ++hydrogens;
        } else {
            const int z = atomicNumberOfSymbol(symbol.c_str());
            if (!isValidAtomicNumber(z) || heavy > 0 || (!count.empty() && count != "1"))
                return -1;
            heavy = z;
        }
        if (charge)
            at = countStart;
    }
    // What is left is a charge: digits and a sign, or a sign and digits.
    if (at < text.size()) {
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
            return -1;
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        if (at != text.size())
            return -1;
    }
    return heavy > 0 && hydrogens > 0 ? heavy : -1;
}

// Whether a text names no element in any part of it: no run of its letters
// begins with an element's symbol ("1", "0.5", "1e3", "1A"). Such a text is
// no mixed site's symbol, whatever its digits.
bool namesNoElementAtAll(const std::string& text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        if (!std::isalpha(static_cast<unsigned char>(text[at])) ||
            (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))))
            continue;
        int beyond = -1;
        if (elementOfCifSymbol(text.c_str() + at, &beyond) > 0 || beyond > 0)
            return false;
    }
    return true;
}

// The element of a type symbol that is no mixed one: its letters after a
// mass number, if any ("11B", "Fe3+"), read as elementOfCifSymbol reads them,
// but for a group written with its hydrogens ("NH4+", "H2O"), which is its
// heavy atom; an element's symbol of two letters stays that element ("HO"
// is holmium, "CO" cobalt).
int typeSymbolElement(const std::string& text, int* beyondTable)
{
    const char* letters = text.c_str() + massNumberLength(text, 0);
    int beyond = -1;
    const int z = elementOfCifSymbol(letters, &beyond);
    if (!(z > 0 && std::strlen(gElementSymbols[z - 1]) == 2)) {
        if (const int heavy = groupHeavyAtom(letters); heavy > 0) {
            if (beyondTable)
                *beyondTable = -1;
            return heavy;
        }
    }
    if (beyondTable)
        *beyondTable = beyond;
    return z;
}

size_t skipBlanks(const std::string& text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

// Whether a term of a mixed type symbol begins at: perhaps blanks, then a
// fraction and a letter ("0.5Ni", "0.5 Ni"), or a letter alone ("Ni", a
// term without a fraction).
bool beginsMixedTerm(const std::string& text, size_t at)
{
    at = skipBlanks(text, at);
    if (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
        return true;
    const size_t n = fractionLength(text, at);
    if (n == 0)
        return false;
    at = skipBlanks(text, at + n);
    return at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]));
}

// The element of one term's species: an element symbol alone, perhaps with
// a charge ("Ni", "Fe3+", "O2-", "Na+", "Fe+3", "Mn2.5+"); -1 for anything more
// ("nanNi", "Co+-1e308Ni"), so that no text is read as the element its
// first letters happen to spell. beyondTable receives the atomic number of
// a symbol past uranium.
int elementOfSpecies(const std::string& species, int& beyondTable)
{
    beyondTable = -1;
    if (const size_t mass = massNumberLength(species, 0); mass > 0)
        return elementOfSpecies(species.substr(mass), beyondTable);
    size_t letters = 0;
    while (letters < species.size() && std::isalpha(static_cast<unsigned char>(species[letters])))
        ++letters;
    if (letters == 0 || letters > 2)
        return -1;
    // Digits with an optional point and digits.
    auto digitsFrom = [&](size_t at) {
        while (at < species.size() && std::isdigit(static_cast<unsigned char>(species[at])))
            ++at;
        if (at < species.size() && species[at] == '.' && at + 1 < species.size() &&
            std::isdigit(static_cast<unsigned char>(species[at + 1]))) {
            ++at;
            while (at < species.size() && std::isdigit(static_cast<unsigned char>(species[at])))
                ++at;
        }
        return at;
    };
    const std::string rest = species.substr(letters);
    bool charge = rest.empty();
    if (!charge) {
        if (rest[0] == '+' || rest[0] == '-') {
            charge = digitsFrom(letters + 1) == species.size();
        } else {
            const size_t end = digitsFrom(letters);
            charge = end > letters && end + 1 == species.size() && (species[end] == '+' || species[end] == '-');
        }
    }
    if (!charge)
        return -1;
    const std::string symbol = species.substr(0, letters);
    const int z = atomicNumberOfSymbol(symbol.c_str());
    if (isValidAtomicNumber(z))
        return z;
    if (letters == 1 && cifToUpper(symbol[0]) == 'D')
        return 1;
    beyondTable = atomicNumberBeyondTable(symbol.c_str());
    return -1;
}

// A type symbol read as the elements of a mixed site.
struct MixedSymbol {
    // The elements and their shares; empty when the text is no mixed symbol.
    // A term that is no fraction and element gives z = -1.
    std::vector<CifElementShare> shares;
    // An element past uranium that a term names (its atomic number), or -1.
    int beyondTable = -1;
    std::string beyondSymbol;
    // Why the shares cannot be told (more than one term without a
    // fraction, or nothing left for one); empty when they can.
    QString shareProblem;
};

// The elements of a mixed site's type symbol as database exports write it,
// "0.5Ga + 0.26Zn + 0.24Mn": terms joined by "+", each a fraction (an
// uncertainty in parentheses may follow it) and an element (a charge may
// follow it). Blanks around the "+" and between fraction and element may be
// left out or added: "0.5Co+0.5Ni" and "0.5 Co + 0.5 Ni" read as
// "0.5Co + 0.5Ni". A "+" is a join only where a term follows it, so that a
// charge ("0.5Fe3+ + 0.5Ni2+") stays with its element. One term may go
// without a fraction: it takes what the others leave ("0.5Co+Ni" is half
// cobalt, half nickel). A text is a mixed symbol when it begins with a
// fraction or holds a join. A term that is no fraction and one element with
// its charge ("0.5Co 0.5Ni", "nanNi", "-1e308Ni", "infCo") gives a share
// with z = -1, so that no element the text names is passed over.
MixedSymbol mixedTypeSymbol(const std::string& text)
{
    MixedSymbol result;
    if (namesNoElementAtAll(text))
        return result;
    const size_t first = skipBlanks(text, 0);
    bool mixed = fractionLength(text, first) > 0 && massNumberLength(text, first) == 0;
    for (size_t plus = text.find('+'); !mixed && plus != std::string::npos; plus = text.find('+', plus + 1))
        mixed = beginsMixedTerm(text, plus + 1);
    if (!mixed)
        return result;
    size_t start = first;
    int withoutFraction = 0;
    double given = 0.0;
    for (;;) {
        size_t end = start;
        while ((end = text.find('+', end)) != std::string::npos && !beginsMixedTerm(text, end + 1))
            ++end;
        if (end == std::string::npos)
            end = text.size();
        const std::string term = text.substr(start, end - start);
        size_t at = skipBlanks(term, 0);
        // A mass number begins the species of a term without a fraction.
        const size_t n = massNumberLength(term, at) > 0 ? 0 : fractionLength(term, at);
        const double fraction = n > 0 ? std::strtod(term.substr(at, n).c_str(), nullptr) : -1.0;
        at = skipBlanks(term, at + n);
        size_t speciesEnd = at;
        while (speciesEnd < term.size() && term[speciesEnd] != ' ' && term[speciesEnd] != '\t')
            ++speciesEnd;
        const std::string species = term.substr(at, speciesEnd - at);
        const bool alone = skipBlanks(term, speciesEnd) == term.size();
        int beyond = -1;
        const int z = alone ? elementOfSpecies(species, beyond) : -1;
        if (beyond > 0 && result.beyondTable < 0) {
            result.beyondTable = beyond;
            result.beyondSymbol = symbolBeyondTable(beyond);
        }
        const bool fractionUsable = n == 0 || (std::isfinite(fraction) && fraction >= 0.0);
        if (n == 0)
            ++withoutFraction;
        else if (fractionUsable)
            given += fraction;
        result.shares.push_back({fractionUsable ? z : -1, fraction});
        if (end >= text.size())
            break;
        start = end + 1;
    }
    if (withoutFraction > 1) {
        result.shareProblem = QStringLiteral("more than one of its terms goes without a fraction");
    } else if (withoutFraction == 1) {
        const double left = 1.0 - given;
        if (!(left > 1e-9))
            result.shareProblem = QStringLiteral("its fractions leave nothing for the term without one");
        for (CifElementShare& share : result.shares)
            if (share.fraction < 0.0)
                share.fraction = left;
    }
    return result;
}

// A label of a water oxygen, "Wat" and what follows ("Wat1", "wat").
bool isWaterLabel(const std::string& label)
{
    return label.size() >= 3 && cifToUpper(label[0]) == 'W' && cifToUpper(label[1]) == 'A' &&
           cifToUpper(label[2]) == 'T';
}

// The letters of a text up to its first other character, in capitals.
std::string leadingLetters(const std::string& text, size_t at = 0)
{
    std::string letters;
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
        letters += cifToUpper(text[at++]);
    return letters;
}

// A type symbol that marks a dummy site, no atom, whatever the row's label:
// "Dummy", "Dum" or "Du" of a multipole model's dummy points, "Q" of a
// refinement's difference peaks, "Cg" of a ring centroid, each perhaps
// followed by digits ("Q1", "Cg2"). Read by its first letter "Cg" would
// be carbon; read by their labels ("D1") the others would be atoms.
bool isDummyType(const std::string& type)
{
    const std::string letters = leadingLetters(type);
    return letters == "DU" || letters == "DUM" || letters == "DUMMY" || letters == "Q" || letters == "CG";
}

// The label of a ring centroid: "Cg1", "Cg2A" (the letters Cg, which name
// no element, then no letter).
bool isCentroidLabel(const std::string& label)
{
    return label.size() >= 2 && cifToUpper(label[0]) == 'C' && cifToUpper(label[1]) == 'G' &&
           (label.size() == 2 || !std::isalpha(static_cast<unsigned char>(label[2])));
}

// Whether a text is wholly a number as CIF writes numbers, perhaps with
// an uncertainty: "0", "-0.1242(10)", "1e-3".
bool isNumberText(const std::string& text)
{
    size_t at = 0;
    auto digits = [&] {
        const size_t start = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        return at > start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    bool any = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        any = digits() || any;
    }
    if (!any)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && text[at] == '(') {
        ++at;
        digits();
        if (at >= text.size() || text[at] != ')')
            return false;
        ++at;
    }
    return at == text.size();
}

// A row as a sentence names it: its label and row of the file, or the row
// alone for a row without a label.
std::string namedRow(const std::string& label, int fileRow)
{
    if (label.empty())
        return "row " + std::to_string(fileRow);
    return "\"" + label + "\" (row " + std::to_string(fileRow) + ")";
}

// The sentence that tells which rows flagged "dum" were left out.
QString dummySitesSentence(const std::vector<std::pair<std::string, int>>& rows, const QString& blockName)
{
    std::vector<std::string> named;
    for (const auto& [label, fileRow] : rows)
        named.push_back(label.empty() ? namedRow(label, fileRow) : "\"" + label + "\"");
    const bool one = rows.size() == 1;
    return QStringLiteral("Data block %1 flags %2 (_atom_site_calc_flag dum), which %3 no %4 and %5 left out: %6.")
        .arg(blockName,
             one ? QStringLiteral("1 row as a dummy site") : QStringLiteral("%1 rows as dummy sites").arg(rows.size()),
             one ? QStringLiteral("is") : QStringLiteral("are"), one ? QStringLiteral("atom") : QStringLiteral("atoms"),
             one ? QStringLiteral("is") : QStringLiteral("are"), cifNamedRows(named));
}

// The sentence that tells which ring centroids were left out.
QString centroidSitesSentence(const std::vector<std::pair<std::string, int>>& rows, const QString& blockName)
{
    std::vector<std::string> named;
    for (const auto& row : rows)
        named.push_back("\"" + row.first + "\"");
    const bool one = rows.size() == 1;
    return QStringLiteral("Data block %1 gives %2 of type '.' labelled as ring %3, which %4 no %5 and %6 left out: %7.")
        .arg(blockName, one ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows.size()),
             one ? QStringLiteral("centroid") : QStringLiteral("centroids"),
             one ? QStringLiteral("is") : QStringLiteral("are"),
             one ? QStringLiteral("atom") : QStringLiteral("atoms"), one ? QStringLiteral("is") : QStringLiteral("are"),
             cifNamedRows(named));
}

// The sentence of one kind of judged rows with one type symbol.
QString judgedRowsSentence(CifRowsWithoutAtoms::Judged::Kind kind, const std::string& type,
                           const std::vector<std::string>& rows, const QString& blockName)
{
    using Judged = CifRowsWithoutAtoms::Judged;
    const bool one = rows.size() == 1;
    const QString count = one ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows.size());
    const QString listed = cifNamedRows(rows);
    if (type.empty())
        return QStringLiteral("Data block %1 gives %2 that %3 no element, neither by a type symbol nor by a label; "
                              "%4 left out: %5.")
            .arg(blockName, count, one ? QStringLiteral("names") : QStringLiteral("name"),
                 one ? QStringLiteral("it is no atom and is") : QStringLiteral("they are no atoms and are"), listed);
    const QString typeText = QString::fromUtf8(type.c_str());
    if (kind == Judged::DummyType)
        return QStringLiteral("Data block %1 gives %2 the type symbol '%3', which marks a dummy site; %4 left out "
                              "whatever %5: %6.")
            .arg(blockName, count, typeText,
                 one ? QStringLiteral("it is no atom and is") : QStringLiteral("they are no atoms and are"),
                 one ? QStringLiteral("its label") : QStringLiteral("their labels"), listed);
    const QString opening =
        QStringLiteral("Data block %1 gives %2 the type symbol '%3', which names no element")
            .arg(blockName, count, typeText);
    if (kind == Judged::NoElement)
        return opening + (one ? QStringLiteral(", nor does its label; it is no atom and is left out: %1.")
                              : QStringLiteral(", nor do their labels; they are no atoms and are left out: %1."))
                             .arg(listed);
    return opening + (one ? QStringLiteral("; it is read as the element of its label: %1.")
                          : QStringLiteral("; they are read as the elements of their labels: %1."))
                         .arg(listed);
}

} // namespace

int elementOfCifLabel(const char* text, int* beyondTable)
{
    int beyond = -1;
    const int z = elementOfCifSymbol(text, &beyond);
    if (beyondTable)
        *beyondTable = beyond;
    if (z > 0 || beyond > 0 || !text || foreignElementByte(text) >= 0)
        return z;
    // The deuterium of water and hydroxyl is labelled by a D and more
    // letters ("Dw", "Dha", "DWH1"); a D standing alone is read above. "Du"
    // begins the labels of dummy points ("DUM1", "Dummy"), which are no atoms.
    if (cifToUpper(text[0]) == 'D' && std::isalpha(static_cast<unsigned char>(text[1])) && cifToUpper(text[1]) != 'U')
        return 1;
    return -1;
}

QString cifNamedRows(const std::vector<std::string>& rows)
{
    constexpr size_t kNamed = 8;
    QStringList named;
    for (size_t k = 0; k < rows.size() && k < kNamed; ++k)
        named << QString::fromUtf8(rows[k].c_str());
    if (rows.size() > kNamed)
        named << QStringLiteral("%1 more").arg(rows.size() - kNamed);
    return named.join(QStringLiteral(", "));
}

CifRowsWithoutAtoms judgeCifRowsWithoutAtoms(const CifElementItems& items, int rows,
                                             const std::vector<std::string>* calcFlags,
                                             const std::vector<int>& fileRows)
{
    using Judged = CifRowsWithoutAtoms::Judged;
    CifRowsWithoutAtoms out;
    if (rows <= 0)
        return out;
    out.keep.assign(size_t(rows), 1);
    auto fileRow = [&](int r) { return size_t(r) < fileRows.size() ? fileRows[size_t(r)] : r + 1; };
    auto leaveOut = [&](int r) {
        out.keep[size_t(r)] = 0;
        out.any = true;
    };
    const bool anyElementItem = std::any_of(std::begin(items.given), std::end(items.given), [](bool g) { return g; });
    for (int r = 0; r < rows; ++r) {
        // Rows flagged "dum" are no atoms: ring centroids and the like,
        // written with a label but no element ("Cg1" of type "."), and
        // hydrogens whose place is unknown, written at (-1, -1, -1). Read as
        // atoms they would be carbon and hydrogen at made-up places.
        if (calcFlags && size_t(r) < calcFlags->size() &&
            cifCompareNoCase((*calcFlags)[size_t(r)].c_str(), "dum") == 0) {
            leaveOut(r);
            out.flagged.emplace_back(items.rowLabel(r), fileRow(r));
            continue;
        }
        // Rows of type "." labelled as ring centroids are no atoms, flagged
        // or not: read from the label's first letter they would be carbon.
        if (size_t(r) < items.typeInapplicable.size() && items.typeInapplicable[size_t(r)]) {
            if (std::string label = items.rowLabel(r); isCentroidLabel(label)) {
                leaveOut(r);
                out.centroids.emplace_back(std::move(label), fileRow(r));
                continue;
            }
        }
        // A type symbol that names an element decides (cifRowElements reads
        // it), as does one that cifRowElements refuses.
        const std::string type = items.given[0] ? items.texts[0][size_t(r)] : std::string();
        const bool dummy = !type.empty() && isDummyType(type);
        if (!type.empty() && !dummy) {
            int beyond = -1;
            if (foreignElementByte(type.c_str()) >= 0 || isWaterLabel(type) || !mixedTypeSymbol(type).shares.empty() ||
                typeSymbolElement(type, &beyond) > 0 || beyond > 0)
                continue;
        }
        // Else the label decides. A label whose reading is refused (a
        // damaged byte, an element past uranium) is left to that refusal.
        int z = 0;
        bool refused = false;
        for (int k = 1; k < kCifElementItems && z == 0 && !refused; ++k) {
            if (!items.given[k])
                continue;
            const std::string& text = items.texts[k][size_t(r)];
            if (foreignElementByte(text.c_str()) >= 0) {
                refused = true;
            } else if (isWaterLabel(text)) {
                z = 8;
            } else {
                int heavy = -1;
                z = std::max(elementOfCifLabel(text.c_str(), &heavy), 0);
                refused = heavy > 0;
            }
        }
        if (dummy) {
            leaveOut(r);
            const Judged::Kind kind = z > 0 ? Judged::DummyType : Judged::NoElement;
            out.judged.push_back({kind, type, items.rowName(r), fileRow(r), 0});
        } else if (refused) {
            continue;
        } else if (z > 0) {
            // A row without a type symbol is its label's element in silence.
            if (!type.empty())
                out.judged.push_back({Judged::ReadAsLabel, type, items.rowName(r), fileRow(r), z});
        } else if (type.empty() && (!anyElementItem || isNumberText(items.rowLabel(r)))) {
            // A block whose sites give no item that could name an element,
            // and a "label" that is a number (the values of a loop that
            // slid by a column), are no rows to leave out: cifRowElements
            // refuses them.
            continue;
        } else {
            // Only a row that names no element at all is no atom: never a
            // reason to refuse the rest of the block.
            leaveOut(r);
            out.judged.push_back({Judged::NoElement, type, items.rowName(r), fileRow(r), 0});
        }
    }
    return out;
}

QStringList cifRowsWithoutAtomsSentences(const CifRowsWithoutAtoms& judged, const QString& blockWords)
{
    QStringList sentences;
    if (!judged.flagged.empty())
        sentences << dummySitesSentence(judged.flagged, blockWords);
    if (!judged.centroids.empty())
        sentences << centroidSitesSentence(judged.centroids, blockWords);
    // One sentence for each type symbol and outcome, in the order the file
    // first gives them.
    const auto& rows = judged.judged;
    std::map<std::pair<int, std::string>, size_t> groupOf;
    std::vector<std::vector<std::string>> named;
    std::vector<size_t> firstOf;
    for (size_t k = 0; k < rows.size(); ++k) {
        const auto [at, fresh] = groupOf.try_emplace({int(rows[k].kind), rows[k].type}, named.size());
        if (fresh) {
            named.emplace_back();
            firstOf.push_back(k);
        }
        std::string row = namedRow(rows[k].label, rows[k].fileRow);
        if (rows[k].kind == CifRowsWithoutAtoms::Judged::ReadAsLabel)
            row += std::string(" as ") + gElementSymbols[rows[k].z - 1];
        named[at->second].push_back(std::move(row));
    }
    for (size_t g = 0; g < named.size(); ++g)
        sentences << judgedRowsSentence(rows[firstOf[g]].kind, rows[firstOf[g]].type, named[g], blockWords);
    return sentences;
}

std::vector<std::vector<CifElementShare>> cifRowElements(const CifElementItems& items, int rows,
                                                         const std::vector<int>& fileRows, const QString& blockWords,
                                                         QStringList& problems, QStringList& notices)
{
    std::vector<std::vector<CifElementShare>> elements(size_t(std::max(rows, 0)));
    // Texts read as an element they do not name as written: a type symbol
    // read as the element it begins with ("Cb" as carbon), a group written
    // with its hydrogens ("NH4+" as nitrogen), and a type symbol or label
    // whose letters name an element no crystal holds ("Hs" as hydrogen):
    // each text with its element and the rows that give it.
    enum class ReadAs { BeginsWith, Group, NoCrystal };
    struct Reading {
        ReadAs how;
        bool label;
        std::string text;
        int z;
        int named; // the element of no crystal the letters name
        std::vector<std::string> rows;
    };
    std::vector<Reading> readings;
    std::map<std::tuple<int, bool, std::string>, size_t> readingIndex;
    for (int r = 0; r < rows; ++r) {
        std::vector<CifElementShare>& row = elements[size_t(r)];
        const int fileRow = size_t(r) < fileRows.size() ? fileRows[size_t(r)] : r + 1;
        const QString site = QStringLiteral("The atom site \"%1\" (row %2 of data block %3)")
                                 .arg(QString::fromUtf8(items.rowName(r).c_str()))
                                 .arg(fileRow)
                                 .arg(blockWords);
        // An element past uranium is refused by name: read from its first
        // letter it would be another element.
        auto beyondTable = [&](int z, const std::string& text) {
            problems << site + QStringLiteral(" names the element %1 (Z = %2) in '%3'; Quarvex holds the elements up "
                                              "to uranium (Z = %4)")
                                   .arg(QLatin1String(symbolBeyondTable(z)))
                                   .arg(z)
                                   .arg(QString::fromUtf8(text.c_str()))
                                   .arg(kElementCount);
        };
        MixedSymbol mixed;
        if (items.given[0])
            mixed = mixedTypeSymbol(items.texts[0][size_t(r)]);
        if (!mixed.shares.empty()) {
            if (mixed.beyondTable > 0) {
                beyondTable(mixed.beyondTable, items.texts[0][size_t(r)]);
            } else if (std::any_of(mixed.shares.begin(), mixed.shares.end(),
                                   [](const CifElementShare& e) { return e.z < 1; })) {
                problems << site + QStringLiteral(" names no element");
            } else if (!mixed.shareProblem.isEmpty()) {
                problems << site + QStringLiteral(" has the mixed type symbol '%1', whose shares cannot be told: %2")
                                       .arg(QString::fromUtf8(items.texts[0][size_t(r)].c_str()), mixed.shareProblem);
            } else {
                row = std::move(mixed.shares);
            }
            continue;
        }
        bool refused = false;
        for (int k = 0; k < kCifElementItems && !refused && row.empty(); ++k) {
            if (!items.given[k])
                continue;
            const std::string& text = items.texts[k][size_t(r)];
            // A damaged byte leaves the text no name of anything: it is
            // refused, not read from its first letters nor passed over.
            if (foreignElementByte(text.c_str()) >= 0) {
                problems << site + QStringLiteral(" gives '%1' for %2, which %3")
                                       .arg(QString::fromLatin1(text.c_str()),
                                            QString::fromUtf8(items.writtenNames[k].c_str()),
                                            readElementText(QByteArray(text.c_str()), ElementTextForm::Label).fault);
                refused = true;
                break;
            }
            // A mineral database writes the oxygens of water as "Wat1" and
            // gives no type symbol, or "Wat" as the type symbol: no tungsten.
            if (isWaterLabel(text)) {
                row.push_back({8, 1.0});
                break;
            }
            int beyond = -1;
            const int z = k == 0 ? typeSymbolElement(text, &beyond) : elementOfCifLabel(text.c_str(), &beyond);
            if (z > 0) {
                row.push_back({z, 1.0});
                // A type symbol whose letters run on past its element's
                // symbol ("Cb", "Ow", "Sil", "HH") names no element; it is
                // read as the element it begins with, and told. A group
                // written with its hydrogens ("OH-", "OH2", "NH4+", "H2O")
                // is its heavy atom, as such symbols mean it, and told: its
                // hydrogens are no atoms of the row.
                const size_t mass = k == 0 ? massNumberLength(text, 0) : 0;
                const std::string letters = leadingLetters(text, mass);
                const size_t symbolLength = std::strlen(gElementSymbols[z - 1]);
                const int named = hydrogenPairOfNoCrystal(text.c_str() + mass);
                std::optional<ReadAs> how;
                if (k == 0 && symbolLength == 1 && groupHeavyAtom(text.substr(mass)) == z)
                    how = ReadAs::Group;
                else if (named > 0)
                    how = ReadAs::NoCrystal;
                else if (k == 0 && letters.size() > symbolLength)
                    how = ReadAs::BeginsWith;
                if (how) {
                    const auto [at, fresh] =
                        readingIndex.try_emplace({int(*how), k > 0, text}, readings.size());
                    if (fresh)
                        readings.push_back({*how, k > 0, text, z, named, {}});
                    readings[at->second].rows.push_back(namedRow(items.rowName(r), fileRow));
                }
            } else if (beyond > 0) {
                beyondTable(beyond, text);
                refused = true;
            }
        }
        if (row.empty() && !refused)
            problems << site + QStringLiteral(" names no element");
    }
    for (const Reading& b : readings) {
        const bool one = b.rows.size() == 1;
        const QString symbol = QLatin1String(gElementSymbols[b.z - 1]);
        const QString count = one ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(b.rows.size());
        const QString what = b.label ? QStringLiteral("reads %1 by the label '%2'") : QStringLiteral("gives %1 the type symbol '%2'");
        QString reading;
        switch (b.how) {
        case ReadAs::BeginsWith:
            reading = QStringLiteral("which names no element but begins with %1").arg(symbol);
            break;
        case ReadAs::Group:
            reading = QStringLiteral("which writes the hydrogens of a group with its %1").arg(symbol);
            break;
        case ReadAs::NoCrystal:
            reading = QStringLiteral("which names %1 (Z = %2), an element of which no crystal has been made, but "
                                     "begins with %3")
                          .arg(QLatin1String(symbolBeyondTable(b.named)))
                          .arg(b.named)
                          .arg(symbol);
            break;
        }
        notices << QStringLiteral("Data block %1 %2, %3; %4 read as %5: %6.")
                       .arg(blockWords, what.arg(count, QString::fromUtf8(b.text.c_str())), reading,
                            one ? QStringLiteral("it is") : QStringLiteral("they are"), symbol, cifNamedRows(b.rows));
    }
    return elements;
}
