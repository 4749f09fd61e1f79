#pragma once

// Shared by the tables of file shapes that File > Open must read as peer
// programs read them: the reference table a tool writes from the peers
// (tools/collection_shapes.py, tools/real_file_shapes.py), and a fixture
// that opens each file of a table through openStructurePath and compares
// the crystal's unit cell, atom by atom, or the message that refused it.
//
// The table has one line per unit-cell atom, "file element x y z occupancy
// [B]" (B "-" when the file gives none, left out where it is not compared),
// and may give a file's cell as "file cell a b c alpha beta gamma"
// (angstroms, degrees).

#include "road_test_support.h"

#include <QStandardPaths>
#include <QTextStream>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/crystal/cif_dictionaries.h"

struct ReferenceAtom {
    std::string element;
    double position[3];
    double occupancy;
    double B;      // < 0: the file gives none
    bool compareB; // the table gives B
};

struct ReferenceStructure {
    std::vector<ReferenceAtom> atoms;
    std::optional<std::array<double, 6>> cell;
};

// The reference structures of a table, by file name; empty when the table
// cannot be read or has a line of another form.
inline std::map<std::string, ReferenceStructure> referenceStructures(const QString& tablePath)
{
    std::map<std::string, ReferenceStructure> structures;
    QFile table(tablePath);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return structures;
    QTextStream in(&table);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        ReferenceStructure& structure = structures[f[0].toStdString()];
        if (f.size() == 8 && f[1] == "cell") {
            structure.cell = std::array<double, 6>{f[2].toDouble(), f[3].toDouble(), f[4].toDouble(),
                                                   f[5].toDouble(), f[6].toDouble(), f[7].toDouble()};
            continue;
        }
        if (f.size() != 6 && f.size() != 7)
            return {};
        const bool withB = f.size() == 7;
        structure.atoms.push_back({f[1].toStdString(),
                                   {f[2].toDouble(), f[3].toDouble(), f[4].toDouble()},
                                   f[5].toDouble(),
                                   withB && f[6] != "-" ? f[6].toDouble() : -1.0,
                                   withB});
    }
    return structures;
}

// The shortest difference of two fractional coordinates across the cell edge.
inline double cellDifference(double p, double q)
{
    const double d = p - q;
    return std::fabs(d - std::nearbyint(d));
}

// Every reference atom matches one atom of the cell of its element at its
// position, with its occupancy and B, and the cell holds no other; the
// cell, where the reference gives one, is the reference's.
inline void expectStructure(const TCrystal& crystal, const ReferenceStructure& reference)
{
    if (reference.cell) {
        constexpr double toDegrees = 180.0 / 3.14159265358979323846;
        const double cell[6] = {crystal.a, crystal.b, crystal.c, crystal.alpha * toDegrees,
                                crystal.beta * toDegrees, crystal.gamma * toDegrees};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(cell[k], (*reference.cell)[size_t(k)], 1e-4) << "cell parameter " << k;
    }
    const std::vector<ReferenceAtom>& atoms = reference.atoms;
    ASSERT_EQ(crystal.unitCellAtomCount, int(atoms.size()));
    std::vector<char> matched(atoms.size(), 0);
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        const double p[3] = {atom.x, atom.y, atom.z};
        for (const double v : p) {
            EXPECT_GE(v, 0.0) << atom.symbol;
            EXPECT_LT(v, 1.0) << atom.symbol;
        }
        size_t found = atoms.size();
        for (size_t r = 0; r < atoms.size() && found == atoms.size(); ++r) {
            const ReferenceAtom& e = atoms[r];
            if (!matched[r] && e.element == atom.symbol && cellDifference(p[0], e.position[0]) < 1e-3 &&
                cellDifference(p[1], e.position[1]) < 1e-3 && cellDifference(p[2], e.position[2]) < 1e-3 &&
                std::fabs(atom.occupancy - e.occupancy) < 1e-6 &&
                (!e.compareB || (e.B < 0 ? !atom.displacementGiven : std::fabs(atom.B - e.B) < 1e-5)))
                found = r;
        }
        EXPECT_LT(found, atoms.size()) << "no reference atom for " << atom.symbol << " at (" << p[0] << ", " << p[1]
                                       << ", " << p[2] << "), occupancy " << atom.occupancy << ", B " << atom.B;
        if (found < atoms.size())
            matched[found] = 1;
    }
}

// One file of a table and what opening it must say (%1 stands for the
// file's path in both).
struct ShapeCase {
    const char* file;
    const char* refusal;     // empty: the structure opens
    const char* notice = ""; // what an opened structure says; empty: nothing
};

class ShapeTableTest : public RoadTest
{
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        installCifDictionariesFrom(QUARVEX_CIF_DIR, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }

    // Opens every case's file (a copy of it in the test's folder, so that a
    // CIF cache lands there) as File > Open does, and compares the crystal
    // with its reference in shapesFolder's tables, or the message with the
    // case's refusal or notice. Every reference structure must be among the
    // cases.
    void openAsThePeersReadThem(const QString& shapesFolder, const std::vector<ShapeCase>& cases,
                                const QStringList& tables = {QStringLiteral("expected.txt")})
    {
        std::map<std::string, ReferenceStructure> references;
        for (const QString& table : tables) {
            const std::map<std::string, ReferenceStructure> read = referenceStructures(shapesFolder + table);
            EXPECT_FALSE(read.empty()) << table.toStdString();
            references.insert(read.begin(), read.end());
        }
        int structures = 0;
        for (const ShapeCase& c : cases) {
            SCOPED_TRACE(c.file);
            const QString path = folder.filePath(c.file);
            ASSERT_TRUE(QFile::copy(shapesFolder + c.file, path));
            scriptedUi().clear();
            const int before = int(crystalWindows().size());

            openStructurePath(path);

            if (*c.refusal) {
                EXPECT_EQ(scriptedUi().messages().join('|').toStdString(),
                          QString::fromUtf8(c.refusal).arg(QDir::toNativeSeparators(path)).toStdString());
                EXPECT_EQ(int(crystalWindows().size()), before);
                continue;
            }
            EXPECT_EQ(scriptedUi().messages().join('|').toStdString(),
                      *c.notice ? QString::fromUtf8(c.notice).arg(QDir::toNativeSeparators(path)).toStdString()
                                : std::string());
            const auto reference = references.find(c.file);
            ASSERT_NE(reference, references.end());
            ++structures;
            if (int(crystalWindows().size()) != before + 1) {
                ADD_FAILURE() << "no crystal window opened";
                continue;
            }
            expectStructure(*crystalWindows().last()->crystal, reference->second);
        }
        EXPECT_EQ(structures, int(references.size()));
    }
};
