// CIF files that give an item twice, and a block of many save frames that
// each give an item of their own, opened the way File > Open opens them.
// An item the structure is not built from, given twice, opens with a
// notice that names it, its line and the first value (which is kept); a
// structure item given twice refuses the file. Each structure holds every
// atom of the unit cell as the peers read it
// (tests/data/crystal/real_file_shapes/repeated_expected.txt, written by
// tools/repeated_items_fixtures.py from gemmi, and from pymatgen for the
// files gemmi refuses for the repeat).

#include "road_test_support.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cmath>
#include <map>
#include <vector>

#include "model/crystal/cif_dictionaries.h"

namespace {

QString shapesFolder()
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crystal/real_file_shapes/");
}

struct ReferenceAtom {
    std::string element;
    double position[3];
    double occupancy;
};

std::map<std::string, std::vector<ReferenceAtom>> referenceCells()
{
    std::map<std::string, std::vector<ReferenceAtom>> cells;
    QFile table(shapesFolder() + "repeated_expected.txt");
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return cells;
    QTextStream in(&table);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() != 6)
            return {};
        cells[f[0].toStdString()].push_back(
            {f[1].toStdString(), {f[2].toDouble(), f[3].toDouble(), f[4].toDouble()}, f[5].toDouble()});
    }
    return cells;
}

double cellDifference(double p, double q)
{
    const double d = p - q;
    return std::fabs(d - std::nearbyint(d));
}

// Every atom of the cell is one reference atom of its element, position and
// occupancy, and the cell holds as many atoms as the reference.
void expectCell(const TCrystal& crystal, const std::vector<ReferenceAtom>& reference)
{
    ASSERT_EQ(crystal.unitCellAtomCount, int(reference.size()));
    std::vector<char> matched(reference.size(), 0);
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        size_t found = reference.size();
        for (size_t r = 0; r < reference.size() && found == reference.size(); ++r) {
            const ReferenceAtom& e = reference[r];
            if (!matched[r] && e.element == atom.symbol && cellDifference(atom.x, e.position[0]) < 1e-3 &&
                cellDifference(atom.y, e.position[1]) < 1e-3 && cellDifference(atom.z, e.position[2]) < 1e-3 &&
                std::fabs(atom.occupancy - e.occupancy) < 1e-6)
                found = r;
        }
        EXPECT_LT(found, reference.size()) << "no reference atom for " << atom.symbol << " at (" << atom.x << ", "
                                           << atom.y << ", " << atom.z << ")";
        if (found < reference.size())
            matched[found] = 1;
    }
}

} // namespace

class RepeatedItemsOpen : public RoadTest
{
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        installCifDictionariesFrom(QUARVEX_CIF_DIR, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }
};

TEST_F(RepeatedItemsOpen, NoticeForMetadataRefusalForStructureItems)
{
    const std::map<std::string, std::vector<ReferenceAtom>> cells = referenceCells();
    const struct {
        const char* file;
        const char* message; // %1 the file's path; empty: the structure opens without a word
        bool opens;
    } cases[] = {
        {"repeated_alias_diffrn_source.cif",
         "In the file %1:\nLine 96 gives the item _diffrn_source again, as _diffrn_radiation_source; its first "
         "value '?' (line 91) is kept (data block I).",
         true},
        {"repeated_formula_sapphire.cif",
         "In the file %1:\nLine 12 gives the item _chemical_formula_sum again; its first value 'Al2 O3' (line 3) is "
         "kept (data block sapphire).",
         true},
        {"repeated_formula_vanadium.cif",
         "In the file %1:\nLine 4 gives the item _chemical_formula_sum again; its first value 'V' (line 3) is kept "
         "(data block V).",
         true},
        {"repeated_cell_length.cif", "Error Reading the file %1\nline 5: Duplicate item names (data block V)", false},
        {"frames_distinct_items.cif", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A copy of its own, so that the CIF cache lands in the test's folder.
        const QString path = folder.filePath(c.file);
        ASSERT_TRUE(QFile::copy(shapesFolder() + c.file, path));
        scriptedUi().clear();
        const int before = int(crystalWindows().size());

        openStructurePath(path);

        const QString expected = *c.message ? QString::fromUtf8(c.message).arg(QDir::toNativeSeparators(path)) : "";
        EXPECT_EQ(scriptedUi().messages().join('|').toStdString(), expected.toStdString());
        if (!c.opens) {
            EXPECT_EQ(int(crystalWindows().size()), before);
            continue;
        }
        ASSERT_EQ(int(crystalWindows().size()), before + 1);
        const auto reference = cells.find(c.file);
        ASSERT_NE(reference, cells.end());
        expectCell(*crystalWindows().last()->crystal, reference->second);
    }
    // The frames' cache beside the file grows with the file (it held every
    // item in every frame's row: 18 MB for these 26 KB).
    const QString frames = folder.filePath("frames_distinct_items.cif");
    const QFileInfo cache(folder.filePath(".ciflib/frames_distinct_items.cif-cif_mm.dic.cifsav"));
    ASSERT_TRUE(cache.exists());
    EXPECT_LT(cache.size(), 16 * QFileInfo(frames).size());
}
