#pragma once

// Shared by the structure-file tests: crystals built field by field, file
// texts with other line ends, and reading a text through the record.

#include <QByteArray>
#include <QString>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "scripted_user_interaction.h"
#include "test_crystal_builder.h"

namespace structure_test {

inline const double kRadiansPerDegree = std::asin(1.0) / 90.0;

using Site = CrystalTestSite;

// A crystal with the given cell (degrees) and basis, expanded in a group.
inline void buildCrystal(TCrystal& crystal, double a, double b, double c, double alpha, double beta, double gamma,
                         const std::vector<Site>& basis, int group = 1, bool alternate = false)
{
    setTestCell(crystal, a, b, c, alpha * kRadiansPerDegree, beta * kRadiansPerDegree, gamma * kRadiansPerDegree);
    setTestBasis(crystal, basis, true);
    crystal.sortBasisByAtomicNumber();
    crystal.buildAtomTypes();
    crystal.sortBasisByType();
    crystal.setSpaceGroup(static_cast<int16_t>(group), alternate);
}

// The text with every line feed replaced (by "\r" or "\r\n").
inline QByteArray withLineEnds(const QByteArray& text, const char* lineEnd)
{
    QByteArray out = text;
    out.replace("\n", lineEnd);
    return out;
}

inline std::unique_ptr<StructureFileRecord> readText(const QByteArray& text, int format)
{
    return std::make_unique<StructureFileRecord>(text.constData(), format);
}

inline std::vector<std::string> splitLines(const QByteArray& text)
{
    std::vector<std::string> lines;
    for (const QByteArray& line : text.split('\n'))
        lines.emplace_back(line.constData(), static_cast<size_t>(line.size()));
    return lines;
}

} // namespace structure_test
