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

#include "reference_cells.h"
#include "road_test_support.h"

#include <QStandardPaths>

#include <map>
#include <vector>

#include "model/crystal/cif_dictionaries.h"

namespace {

QString shapesFolder()
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crystal/collection_shapes/");
}

// The reference atoms of each CIF fixture, by file name.
std::map<std::string, std::vector<ReferenceAtom>> referenceCells()
{
    return readReferenceCells(shapesFolder() + "expected.txt");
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
