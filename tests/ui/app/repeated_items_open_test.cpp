// CIF files that give an item twice, and a block of many save frames that
// each give an item of their own, opened the way File > Open opens them.
// An item the structure is not built from, given twice, opens with a
// notice that names it, its line and the first value (which is kept); a
// structure item given twice refuses the file. Each structure holds every
// atom of the unit cell as the peers read it
// (tests/data/crystal/real_file_shapes/repeated_expected.txt, written by
// tools/repeated_items_fixtures.py from gemmi, and from pymatgen for the
// files gemmi refuses for the repeat).

#include "reference_cells.h"
#include "road_test_support.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <map>
#include <vector>

#include "model/crystal/cif_dictionaries.h"

namespace {

QString shapesFolder()
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crystal/real_file_shapes/");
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
    const std::map<std::string, std::vector<ReferenceAtom>> cells =
        readReferenceCells(shapesFolder() + "repeated_expected.txt");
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
