// Files of the shapes public collections hold and readers get wrong, opened
// the way File > Open opens them: a database export with a second atom-site
// loop and mixed sites, an alloy tool's cells whose rows share labels,
// coordinates written to four decimals in a rhombohedral group, a symbol
// naming a centred setting of the numbered group, ZnO with CR or CR CR LF
// line ends or a byte-order mark, and XYZ files whose count is no number or
// too small. A structure must hold every atom of the unit
// cell as the peers read it (tests/data/crystal/collection_shapes/expected.txt,
// written by tools/collection_shapes.py from gemmi and pymatgen), with
// nothing to report; a refused file names itself and the line.

#include "road_test_support.h"

#include <QStandardPaths>
#include <QTextStream>

#include <cmath>
#include <map>
#include <vector>

#include "model/crystal/cif_dictionaries.h"

namespace {

QString shapesFolder()
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crystal/collection_shapes/");
}

struct ReferenceAtom {
    std::string element;
    double position[3];
    double occupancy;
    double B; // < 0: the file gives none
};

// The reference atoms of each CIF fixture, by file name.
std::map<std::string, std::vector<ReferenceAtom>> referenceCells()
{
    std::map<std::string, std::vector<ReferenceAtom>> cells;
    QFile table(shapesFolder() + "expected.txt");
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return cells;
    QTextStream in(&table);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() != 7)
            return {};
        cells[f[0].toStdString()].push_back(
            {f[1].toStdString(), {f[2].toDouble(), f[3].toDouble(), f[4].toDouble()}, f[5].toDouble(),
             f[6] == "-" ? -1.0 : f[6].toDouble()});
    }
    return cells;
}

// The shortest difference of two fractional coordinates across the cell edge.
double cellDifference(double p, double q)
{
    const double d = p - q;
    return std::fabs(d - std::nearbyint(d));
}

// Every reference atom matches one atom of the cell of its element at its
// position, with its occupancy and B, and the cell holds no other.
void expectCell(const TCrystal& crystal, const std::vector<ReferenceAtom>& reference)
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
                (e.B < 0 ? !atom.displacementGiven : std::fabs(atom.B - e.B) < 1e-5))
                found = r;
        }
        EXPECT_LT(found, reference.size()) << "no reference atom for " << atom.symbol << " at (" << p[0] << ", "
                                           << p[1] << ", " << p[2] << "), occupancy " << atom.occupancy << ", B "
                                           << atom.B;
        if (found < reference.size())
            matched[found] = 1;
    }
}

} // namespace

class CollectionShapes : public RoadTest
{
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        installCifDictionariesFrom(QUARVEX_CIF_DIR, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }
};

TEST_F(CollectionShapes, OpenAsThePeersReadThemOrSayWhyNot)
{
    const std::map<std::string, std::vector<ReferenceAtom>> cells = referenceCells();
    const struct {
        const char* file;
        const char* refusal; // after the file's path; empty: the structure opens without a word
    } cases[] = {
        {"database_export_mixed_sites.cif", ""},
        {"sqs_repeated_labels.cif", ""},
        {"shared_site_label.cif", ""},
        {"rhombohedral_four_decimals.cif", ""},
        {"centred_triclinic_symbol.cif", ""},
        {"zno_cr_line_ends.cif", ""},
        {"zno_cr_cr_lf_line_ends.cif", ""},
        {"zno_byte_order_mark.cif", ""},
        {"count_not_a_number.xyz", ": Error reading number of atoms: line 1, \"three\", is not a whole number"},
        {"count_below_atom_lines.xyz",
         ": The file holds more atoms than the 2 that line 1 announces: line 5, \"C 2.840 0.000 0.000\", is one more"},
    };
    int structures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A copy of its own, so that the CIF cache lands in the test's folder.
        const QString path = folder.filePath(c.file);
        ASSERT_TRUE(QFile::copy(shapesFolder() + c.file, path));
        scriptedUi().clear();
        const int before = int(crystalWindows().size());

        openStructurePath(path);

        if (*c.refusal) {
            EXPECT_EQ(scriptedUi().messages().join('|').toStdString(),
                      (QDir::toNativeSeparators(path) + QString::fromUtf8(c.refusal)).toStdString());
            EXPECT_EQ(int(crystalWindows().size()), before);
            continue;
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('|').toStdString();
        const auto reference = cells.find(c.file);
        ASSERT_NE(reference, cells.end());
        ++structures;
        if (int(crystalWindows().size()) != before + 1) {
            ADD_FAILURE() << "no crystal window opened";
            continue;
        }
        expectCell(*crystalWindows().last()->crystal, reference->second);
    }
    EXPECT_EQ(structures, int(cells.size()));
}
