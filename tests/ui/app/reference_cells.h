#pragma once

// The unit cells the peers read from structure fixtures, and the check of
// an opened crystal against them. A table holds one atom a line:
//   file element x y z occupancy [B]
// with B "-" where the file gives none and left out where it is not
// compared; lines starting with '#' are comments.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model/crystal/crystal.h"

struct ReferenceAtom {
    std::string element;
    double position[3];
    double occupancy;
    double B;         // < 0: the file gives none
    bool compareB;    // the table gives B
};

// The reference atoms of each fixture, by file name; empty when the table
// cannot be read or a line is malformed.
inline std::map<std::string, std::vector<ReferenceAtom>> readReferenceCells(const QString& path)
{
    std::map<std::string, std::vector<ReferenceAtom>> cells;
    QFile table(path);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return cells;
    QTextStream in(&table);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() != 6 && f.size() != 7)
            return {};
        const bool withB = f.size() == 7;
        cells[f[0].toStdString()].push_back({f[1].toStdString(),
                                             {f[2].toDouble(), f[3].toDouble(), f[4].toDouble()},
                                             f[5].toDouble(),
                                             withB && f[6] != "-" ? f[6].toDouble() : -1.0,
                                             withB});
    }
    return cells;
}

// The shortest difference of two fractional coordinates across the cell edge.
inline double cellDifference(double p, double q)
{
    const double d = p - q;
    return std::fabs(d - std::nearbyint(d));
}

// Every reference atom matches one atom of the cell of its element at its
// position, with its occupancy (and B where the table gives it), and the
// cell holds no other.
inline void expectCell(const TCrystal& crystal, const std::vector<ReferenceAtom>& reference)
{
    ASSERT_EQ(crystal.unitCellAtomCount, int(reference.size()));
    std::vector<char> matched(reference.size(), 0);
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        const double p[3] = {atom.x, atom.y, atom.z};
        for (const double v : p) {
            EXPECT_GE(v, 0.0) << atom.symbol;
            EXPECT_LT(v, 1.0) << atom.symbol;
        }
        size_t found = reference.size();
        for (size_t r = 0; r < reference.size() && found == reference.size(); ++r) {
            const ReferenceAtom& e = reference[r];
            if (!matched[r] && e.element == atom.symbol && cellDifference(p[0], e.position[0]) < 1e-3 &&
                cellDifference(p[1], e.position[1]) < 1e-3 && cellDifference(p[2], e.position[2]) < 1e-3 &&
                std::fabs(atom.occupancy - e.occupancy) < 1e-6 &&
                (!e.compareB || (e.B < 0 ? !atom.displacementGiven : std::fabs(atom.B - e.B) < 1e-5)))
                found = r;
        }
        EXPECT_LT(found, reference.size()) << "no reference atom for " << atom.symbol << " at (" << p[0] << ", "
                                           << p[1] << ", " << p[2] << "), occupancy " << atom.occupancy << ", B "
                                           << atom.B;
        if (found < reference.size())
            matched[found] = 1;
    }
}
