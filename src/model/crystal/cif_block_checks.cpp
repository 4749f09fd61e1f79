#include "model/crystal/cif_block_checks.h"

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/space_group.h"

#include <QStringList>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// Cell parameters rounded in the last written digit keep their symmetry:
// lengths within a quarter of a percent, angles within about a third of a
// degree.
constexpr double kMetricTolerance = 5e-3;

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

QString symmetryCellMismatch(const SpaceGroupOperators& operators, int groupNumber, const double cell[6],
                             const QString& blockName)
{
    constexpr double toRadians = 3.14159265358979323846 / 180.0;
    const double length[3] = {cell[0], cell[1], cell[2]};
    // The metric G_ij = a_i . a_j.
    double g[3][3];
    for (int i = 0; i < 3; ++i)
        g[i][i] = length[i] * length[i];
    g[1][2] = g[2][1] = length[1] * length[2] * std::cos(cell[3] * toRadians);
    g[0][2] = g[2][0] = length[0] * length[2] * std::cos(cell[4] * toRadians);
    g[0][1] = g[1][0] = length[0] * length[1] * std::cos(cell[5] * toRadians);
    for (int k = 0; k < operators.count; ++k) {
        const Matrix4& m = operators.matrices[k];
        // An operator keeps the cell when R^T G R = G.
        bool keeps = true;
        for (int i = 0; i < 3 && keeps; ++i)
            for (int j = 0; j < 3 && keeps; ++j) {
                double sum = 0.0;
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q)
                        sum += m[p][i] * g[p][q] * m[q][j];
                keeps = std::fabs(sum - g[i][j]) <= kMetricTolerance * std::sqrt(g[i][i] * g[j][j]);
            }
        if (keeps)
            continue;
        Matrix4 copy = m;
        char text[kSymmetryOperatorTextSize] = {};
        formatSymmetryOperator(text, copy);
        const QString cellText = QStringLiteral("a = %1, b = %2, c = %3 \u00C5, alpha = %4, beta = %5, gamma = %6\u00B0")
                                     .arg(shown(cell[0]), shown(cell[1]), shown(cell[2]), shown(cell[3]),
                                          shown(cell[4]), shown(cell[5]));
        const QString what = groupNumber > 1 && groupNumber <= kSpaceGroupCount
                                 ? QStringLiteral("the %1 space group %2 (number %3)")
                                       .arg(QLatin1String(crystalSystemOf(groupNumber)),
                                            QLatin1String(gSpaceGroupSymbols[groupNumber - 1]))
                                       .arg(groupNumber)
                                 : QStringLiteral("its symmetry operators");
        return QStringLiteral("The cell of data block %1 (%2) cannot hold %3: the operator %4 does not keep its "
                              "lengths and angles, so the atoms it places are not those of the file.")
            .arg(blockName, cellText, what, QLatin1String(text));
    }
    return QString();
}

std::optional<std::map<int, double>> formulaElementCounts(const std::string& text)
{
    std::map<int, double> counts;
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
        if (end < text.size() && std::islower(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string symbol = text.substr(at, end - at);
        int z = symbol == "D" ? 1 : atomicNumberOfSymbol(symbol.c_str());
        if (!isValidAtomicNumber(z) || qstricmp(symbol.c_str(), symbol == "D" ? "D" : elementSymbolOf(z)) != 0)
            return std::nullopt;
        at = end;
        double count = 1.0;
        if (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.')) {
            char* stop = nullptr;
            count = std::strtod(text.c_str() + at, &stop);
            if (stop == text.c_str() + at || !std::isfinite(count) || count < 0.0)
                return std::nullopt;
            at = size_t(stop - text.c_str());
        }
        counts[z] += count;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return counts;
}

QString formulaCellMismatch(const TCrystal& crystal, const std::string& formulaSum, const std::string& formulaUnits,
                            const QString& blockName)
{
    if (formulaSum.empty() || formulaUnits.empty())
        return QString();
    const QString items = QStringLiteral("_chemical_formula_sum '%1' times _cell_formula_units_Z %2")
                              .arg(QString::fromUtf8(formulaSum.c_str()), QString::fromUtf8(formulaUnits.c_str()));
    char* stop = nullptr;
    const double units = std::strtod(formulaUnits.c_str(), &stop);
    const std::optional<std::map<int, double>> formula = formulaElementCounts(formulaSum);
    if (!formula || *stop != '\0' || !std::isfinite(units) || units <= 0.0)
        return QStringLiteral("Data block %1 gives %2, which is no count of elements; its unit cell is not "
                              "compared with it.")
            .arg(blockName, items);
    std::map<int, double> cell;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        cell[crystal.cellAtoms[i].atomicNumber] += crystal.cellAtoms[i].occupancy;
    std::map<int, double> expected;
    for (const auto& [z, count] : *formula)
        expected[z] = count * units;
    QStringList differences;
    for (int z = 1; z <= kElementCount; ++z) {
        const double held = cell.count(z) ? cell[z] : 0.0;
        const double meant = expected.count(z) ? expected[z] : 0.0;
        // Formulas are written to two decimals and occupancies summed over
        // many sites: a difference this small is rounding.
        if (std::fabs(held - meant) <= std::max(0.05, 0.01 * meant))
            continue;
        differences << QStringLiteral("%1 %2 where the formula gives %3")
                           .arg(QLatin1String(elementSymbolOf(z)), shown(held), shown(meant));
    }
    if (differences.isEmpty())
        return QString();
    return QStringLiteral("The unit cell of data block %1 does not hold what %2 gives: %3.")
        .arg(blockName, items, differences.join(QStringLiteral(", ")));
}
