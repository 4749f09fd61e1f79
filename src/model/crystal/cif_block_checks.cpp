/*
 * Checks what a CIF data block states against the cell and structure it describes, and words a
 * disagreement as a sentence, empty when there is nothing to report. The symmetry check tests
 * operators against the metric of the cell and compares sites only for an operator that fails
 * there, to pick the one worth naming. The formula check parses the formula sum and the formula
 * units, totals the occupancies of the built cell by element and compares the two within rounding.
 * The two checks share no state and can run in either order.
 */
#include "model/crystal/cif_block_checks.h"

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/space_group.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// Cell parameters rounded in the last written digit keep their symmetry:
// lengths within a quarter of a percent, angles within about a third of a
// degree.
constexpr double kMetricTolerance = 5e-3;

// The tests run upwards, so each needs only the last number of its range: 146 is past 142 but
// within 167, so it is trigonal. There is no upper limit here; the caller passes only numbers from
// 2 to kSpaceGroupCount.
const char* crystalSystemOf(int group)
{
    if (group <= 2)
        return "triclinic";
    if (group <= 15)
        return "monoclinic";
    if (group <= 74)
        return "orthorhombic";
    if (group <= 142)
        return "tetragonal";
    if (group <= 167)
        return "trigonal";
    if (group <= 194)
        return "hexagonal";
    return "cubic";
}

// A number as the sentences show it: up to six significant digits.
QString shown(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

namespace {

// Whether the operator m takes every site onto a site of its element
// (within 0.1 angstrom along each axis, across the cell edges). Too many
// sites to compare answer false.
bool keepsTheSites(const Matrix4& m, const std::vector<CheckedSite>& sites, const double cell[6])
{
    constexpr size_t kMostSites = 20000;
    if (sites.empty() || sites.size() > kMostSites)
        return false;
    // Sites binned by element and by a coarse position, each bin reached
    // from the 27 around an image.
    constexpr int kBins = 16;
    // Folds a coordinate into the cell before cutting it into sixteenths: -0.1 becomes 0.9 and
    // falls in bin 14. A tiny negative value can fold to exactly 1.0, which the min keeps in bin
    // 15.
    auto binOf = [](double f) {
        const double t = f - std::floor(f);
        return std::min(int(t * kBins), kBins - 1);
    };
    std::map<std::array<int, 4>, std::vector<size_t>> bins;
    for (size_t i = 0; i < sites.size(); ++i)
        bins[{sites[i].atomicNumber, binOf(sites[i].x), binOf(sites[i].y), binOf(sites[i].z)}].push_back(i);
    // Taking off the nearest whole number measures across the cell edge: 0.998 and 0.003 differ by
    // 0.995, which becomes -0.005, or 0.05 angstrom on an edge of 10, so they are near.
    auto near = [&](double p, double q, double length) {
        const double d = p - q;
        return std::fabs(d - std::nearbyint(d)) * length < 0.1;
    };
    for (const CheckedSite& site : sites) {
        const double image[3] = {m[0][0] * site.x + m[0][1] * site.y + m[0][2] * site.z + m[0][3],
                                 m[1][0] * site.x + m[1][1] * site.y + m[1][2] * site.z + m[1][3],
                                 m[2][0] * site.x + m[2][1] * site.y + m[2][2] * site.z + m[2][3]};
        const int b[3] = {binOf(image[0]), binOf(image[1]), binOf(image[2])};
        bool found = false;
        for (int i = -1; i <= 1 && !found; ++i)
            for (int j = -1; j <= 1 && !found; ++j)
                for (int k = -1; k <= 1 && !found; ++k) {
                    // Adding kBins before the remainder keeps the index from going negative, so
                    // the neighbour below bin 0 is bin 15 on the far side of the cell. The element
                    // is part of the key, so a site of another element is never a match.
                    const auto it = bins.find({site.atomicNumber, (b[0] + i + kBins) % kBins,
                                               (b[1] + j + kBins) % kBins, (b[2] + k + kBins) % kBins});
                    if (it == bins.end())
                        continue;
                    for (const size_t other : it->second)
                        if (near(image[0], sites[other].x, cell[0]) && near(image[1], sites[other].y, cell[1]) &&
                            near(image[2], sites[other].z, cell[2])) {
                            found = true;
                            break;
                        }
                }
        // One site whose image meets no site of its element settles the answer for the operator.
        if (!found)
            return false;
    }
    return true;
}

} // namespace

QString symmetryCellMismatch(const SpaceGroupOperators& operators, int groupNumber, const double cell[6],
                             const QString& blockName, const std::vector<CheckedSite>& sites)
{
    constexpr double toRadians = 3.14159265358979323846 / 180.0;
    const double length[3] = {cell[0], cell[1], cell[2]};
    // The metric G_ij = a_i . a_j.
    double g[3][3];
    for (int i = 0; i < 3; ++i)
        g[i][i] = length[i] * length[i];
    // Alpha is the angle between b and c, beta between a and c, gamma between a and b, which fixes
    // the pair of indices each cosine goes to.
    g[1][2] = g[2][1] = length[1] * length[2] * std::cos(cell[3] * toRadians);
    g[0][2] = g[2][0] = length[0] * length[2] * std::cos(cell[4] * toRadians);
    g[0][1] = g[1][0] = length[0] * length[1] * std::cos(cell[5] * toRadians);
    // The first operator that does not keep the cell, and the first of
    // those that places atoms the file does not have.
    int first = -1, placing = -1;
    // The search ends at the first operator that both breaks the metric and fails the site
    // comparison. One that breaks the metric but keeps the sites is only remembered in first, and
    // the search goes on for a more telling one.
    for (int k = 0; k < operators.count && placing < 0; ++k) {
        const Matrix4& m = operators.matrices[k];
        // An operator keeps the cell when R^T G R = G.
        bool keeps = true;
        // Only the 3 by 3 part of the matrix is used, since a translation changes no length or
        // angle.
        for (int i = 0; i < 3 && keeps; ++i)
            for (int j = 0; j < 3 && keeps; ++j) {
                double sum = 0.0;
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q)
                        sum += m[p][i] * g[p][q] * m[q][j];
                // The allowance scales with the two edges, so it is relative for any size of cell.
                // For an operator swapping a and b at right angles, a = 10 and b = 10.02 compare
                // 100.4 with 100, within 0.5, and pass; b = 10.05 gives 101.0 and fails.
                keeps = std::fabs(sum - g[i][j]) <= kMetricTolerance * std::sqrt(g[i][i] * g[j][j]);
            }
        if (keeps)
            continue;
        if (first < 0)
            first = k;
        if (!keepsTheSites(m, sites, cell))
            placing = k;
    }
    if (first < 0)
        return QString();
    Matrix4 copy = operators.matrices[placing >= 0 ? placing : first];
    char text[kSymmetryOperatorTextSize] = {};
    formatSymmetryOperator(text, copy);
    const QString cellText = QStringLiteral("a = %1, b = %2, c = %3 \u00C5, alpha = %4, beta = %5, gamma = %6\u00B0")
                                 .arg(shown(cell[0]), shown(cell[1]), shown(cell[2]), shown(cell[3]), shown(cell[4]),
                                      shown(cell[5]));
    // The symbol table starts at group 1, hence the index one lower. A number of 1 or less, or
    // beyond the table, names no group that could explain the operators, so the sentence speaks of
    // the operators alone.
    const QString what = groupNumber > 1 && groupNumber <= kSpaceGroupCount
                             ? QStringLiteral("the %1 space group %2 (number %3)")
                                   .arg(QLatin1String(crystalSystemOf(groupNumber)),
                                        QLatin1String(gSpaceGroupSymbols[groupNumber - 1]))
                                   .arg(groupNumber)
                             : QStringLiteral("its symmetry operators");
    // The texts go in through one arg call, which fills all places at once: a percent sign and
    // digit in a block name are not taken for a place to fill.
    return QStringLiteral("The cell of data block %1 (%2) cannot hold %3: the operator %4 does not keep its lengths "
                          "and angles%5.")
        .arg(blockName, cellText, what, QLatin1String(text),
             placing >= 0 ? QStringLiteral(", so the atoms it places are not those of the file") : QString());
}

namespace {

// The counts of a formula sum by atomic number, with the rounding of each
// count as written (half its last digit; 0 for a whole number written
// without a point, which is exact).
struct FormulaCounts {
    // Both maps get their entries together in readFormula, so an element found in counts is also
    // in rounding.
    std::map<int, double> counts;
    std::map<int, double> rounding;
};

// Reads symbol and count pairs from left to right and gives nothing at the first character that
// fits neither. A count must follow its symbol directly: in "C 12" the 1 stands where a capital is
// expected, and the text is refused.
std::optional<FormulaCounts> readFormula(const std::string& text)
{
    FormulaCounts formula;
    size_t at = 0;
    bool any = false;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
            continue;
        }
        // A symbol: a capital and perhaps one small letter.
        if (!std::isupper(c))
            return std::nullopt;
        size_t end = at + 1;
        // The case of the second letter decides: "Co" is cobalt, "CO" is carbon and then oxygen.
        if (end < text.size() && std::islower(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string symbol = text.substr(at, end - at);
        int z = symbol == "D" ? 1 : atomicNumberOfSymbol(symbol.c_str());
        // The number found must lead back to the same symbol, apart from case. D is compared with
        // itself, because its number 1 leads back to H.
        if (!isValidAtomicNumber(z) || qstricmp(symbol.c_str(), symbol == "D" ? "D" : elementSymbolOf(z)) != 0)
            return std::nullopt;
        at = end;
        double count = 1.0;
        double rounding = 0.0;
        // Asking for a digit or a point first keeps strtod from taking a sign or a word such as
        // "nan" as a count. Without a number the count stays 1, exact.
        if (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.')) {
            char* stop = nullptr;
            count = std::strtod(text.c_str() + at, &stop);
            if (stop == text.c_str() + at || !std::isfinite(count) || count < 0.0)
                return std::nullopt;
            const std::string written(text.c_str() + at, size_t(stop - (text.c_str() + at)));
            // The digits after the point set the rounding: "0.12" has two, giving 0.005, and "1."
            // has none, giving 0.5.
            if (const size_t point = written.find('.'); point != std::string::npos) {
                size_t decimals = 0;
                while (point + 1 + decimals < written.size() && std::isdigit(static_cast<unsigned char>(written[point + 1 + decimals])))
                    ++decimals;
                rounding = 0.5 * std::pow(10.0, -double(decimals));
            }
            at = size_t(stop - text.c_str());
        }
        // A symbol may come more than once, and D adds to H: "C2 H5 O H" gives 6 hydrogens. The
        // roundings add up too, as the largest error the sum can have.
        formula.counts[z] += count;
        formula.rounding[z] += rounding;
        any = true;
    }
    // A text of blanks alone reaches this point without an element and is no formula.
    if (!any)
        return std::nullopt;
    return formula;
}

// The number of formula units as written, perhaps with an uncertainty
// ("4", "4(0)", "8.0"); nothing for any other text.
std::optional<double> formulaUnitsOf(const std::string& text)
{
    std::string number = text;
    if (const size_t open = number.find('('); open != std::string::npos) {
        if (number.back() != ')')
            return std::nullopt;
        // Only digits may stand between the brackets; they are then cut off, so "4(0)" is read as
        // "4".
        for (size_t k = open + 1; k + 1 < number.size(); ++k)
            if (!std::isdigit(static_cast<unsigned char>(number[k])))
                return std::nullopt;
        number.resize(open);
    }
    char* stop = nullptr;
    const double units = std::strtod(number.c_str(), &stop);
    // The whole text must be the number, so "4 a" is refused, as is "(4)", which has nothing left
    // before its bracket.
    if (number.empty() || *stop != '\0' || !std::isfinite(units) || units <= 0.0)
        return std::nullopt;
    return units;
}

} // namespace

std::optional<std::map<int, double>> formulaElementCounts(const std::string& text)
{
    const std::optional<FormulaCounts> formula = readFormula(text);
    if (!formula)
        return std::nullopt;
    return formula->counts;
}

QString formulaCellMismatch(const TCrystal& crystal, const std::string& formulaSum, const std::string& formulaUnits,
                            const QString& blockName, bool wholeCellFormula)
{
    if (formulaSum.empty() || formulaUnits.empty())
        return QString();
    const QString items = QStringLiteral("_chemical_formula_sum '%1' times _cell_formula_units_Z %2")
                              .arg(QString::fromUtf8(formulaSum.c_str()), QString::fromUtf8(formulaUnits.c_str()));
    const std::optional<double> units = formulaUnitsOf(formulaUnits);
    const std::optional<FormulaCounts> formula = readFormula(formulaSum);
    if (!formula || !units)
        return QStringLiteral("Data block %1 gives %2, which is no count of elements; its unit cell is not "
                              "compared with it.")
            .arg(blockName, items);
    std::map<int, double> cell;
    // Partly filled sites count by their share: eight sites of occupancy 0.5 hold 4 atoms.
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        cell[crystal.cellAtoms[i].atomicNumber] += crystal.cellAtoms[i].occupancy;
    // The differences between the cell and the formula times these units.
    auto differencesFor = [&](double times) {
        QStringList differences;
        // Going through every element, not just those of the formula, also finds atoms in the cell
        // that the formula lacks. Their meant count is 0, so more than 0.05 of them is a
        // difference.
        for (int z = 1; z <= kElementCount; ++z) {
            const double held = cell.count(z) ? cell[z] : 0.0;
            const auto count = formula->counts.find(z);
            const double meant = count != formula->counts.end() ? count->second * times : 0.0;
            // The rounding grows with the units as the count does: Al0.12 times 66 means 7.92,
            // with a rounding of 0.33. A cell of 8 is 0.08 off, just beyond 1 percent (0.0792),
            // and is accepted through the rounding.
            const double rounding = count != formula->counts.end() ? formula->rounding.at(z) * times : 0.0;
            // Formulas are written to two decimals and occupancies summed
            // over many sites: a difference this small is rounding.
            if (std::fabs(held - meant) <= std::max({0.05, 0.01 * meant, rounding}))
                continue;
            differences << QStringLiteral("%1 %2 where the formula gives %3")
                               .arg(QLatin1String(elementSymbolOf(z)), shown(held), shown(meant));
        }
        return differences;
    };
    const QStringList differences = differencesFor(*units);
    // For "Na4 Cl4" with Z 4, a cell of 4 Na and 4 Cl fails against 16 of each but meets the
    // formula taken once, so nothing is reported. When both comparisons fail, the sentence lists
    // the differences from the formula times Z.
    if (differences.isEmpty() || (wholeCellFormula && differencesFor(1.0).isEmpty()))
        return QString();
    return QStringLiteral("The unit cell of data block %1 does not hold what %2 gives: %3.")
        .arg(blockName, items, differences.join(QStringLiteral(", ")));
}
