/*
 * Reads a text table in one pass into a map of crystals keyed by name and a list of expected
 * repeats, whose rows refer to their crystal by that name. A file that cannot be opened gives an
 * empty table and no error, so a caller has to check that rows arrived.
 */
#pragma once

// The reference repeats of tools/lattice_repeats_reference.py: crystals of
// every centring and the length of the shortest vector of their reduced
// lattice along zones and plane normals (0 for a normal along none).

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "model/crystal/crystal.h"
#include "test_crystal_builder.h"

struct RepeatCrystal {
    std::string name;
    int group = 1;
    double cell[6] = {};
    std::vector<CrystalTestSite> sites;
    // Each call builds a new crystal, which the caller owns.
    TCrystal* make() const
    {
        TCrystal* crystal = newTestCrystal(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], sites, group);
        crystal->setName(QString::fromStdString(name));
        return crystal;
    }
};

struct RepeatRow {
    std::string crystal;
    bool normal = false;
    Vector4 indices;
    double repeat = 0.0; // 0: none
};

struct RepeatTable {
    std::map<std::string, RepeatCrystal> crystals;
    std::vector<RepeatRow> rows;
};

inline RepeatTable readRepeatTable()
{
    RepeatTable table;
    QFile file(QDir::cleanPath(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crystal/lattice_repeats_reference.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    while (!file.atEnd()) {
        // simplified() folds runs of blanks and drops the line end, so the field counts tested
        // below are exact; a blank line gives one empty field and is skipped.
        const QStringList f = QString::fromUtf8(file.readLine()).simplified().split(QLatin1Char(' '));
        if (f.size() < 2 || f[0].startsWith(QLatin1Char('#')))
            continue;
        const std::string name = f[1].toStdString();
        if (f[0] == QLatin1String("crystal") && f.size() == 9) {
            // operator[] creates the entry at the first mention of a name, so site lines may stand
            // before or after their crystal line.
            RepeatCrystal& c = table.crystals[name];
            c.name = name;
            c.group = f[2].toInt();
            for (int k = 0; k < 6; ++k)
                c.cell[k] = f[3 + k].toDouble();
        } else if (f[0] == QLatin1String("site") && f.size() == 6) {
            table.crystals[name].sites.push_back({f[2].toInt(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble()});
        } else if (f[0] == QLatin1String("repeat") && f.size() == 7) {
            // For example, "repeat Si normal 1 1 0 none" gives normal = true, indices (1, 1, 0, 0)
            // and repeat 0.
            RepeatRow row;
            row.crystal = name;
            row.normal = f[2] == QLatin1String("normal");
            row.indices = Vector4(f[3].toDouble(), f[4].toDouble(), f[5].toDouble(), 0.0);
            row.repeat = f[6] == QLatin1String("none") ? 0.0 : f[6].toDouble();
            table.rows.push_back(row);
        }
    }
    return table;
}
