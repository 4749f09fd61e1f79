// A crystal's name and its sites' labels, saved from its window by every
// save command that writes a structure file, come out whole: the name
// that its file gave the window, whatever its letters, in the XYZ comment
// line and in the CIF (in CIF markup where that spells it, else in UTF-8),
// and each label as the file gave it, never one label for two sites nor
// another element's label. The commands are found from the window itself
// (every save whose dialog offers .at, .cif or .xyz); each written file is
// read back by the program's own readers.

#include "../app/road_test_support.h"
#include "../app/save_walk_support.h"

#include <QStandardPaths>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cif/cif_library.h"
#include "model/crystal/cif_dictionaries.h"
#include "ui/frame/tool_window.h"

namespace {

using namespace savewalk;
using Counts = std::map<std::string, int>;

class SavedNames : public RoadPaletteTest
{
protected:
    void SetUp() override
    {
        RoadPaletteTest::SetUp();
        installCifDictionariesFrom(QUARVEX_CIF_DIR, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }
    void TearDown() override
    {
        closeAll();
        RoadPaletteTest::TearDown();
    }
    static void closeAll()
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        flushDeletes();
    }
};

const char* elementOf(const AtomSite& atom)
{
    return atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
}

// The atoms per element of the structure files written, as the program
// reads them back.
Counts structureCounts(const QStringList& paths, int format)
{
    Counts counts;
    for (const QString& path : paths) {
        std::unique_ptr<StructureFileRecord> record(readStructureFile(path, format));
        EXPECT_TRUE(record->ok) << path.toStdString();
        for (int i = 0; record->ok && i < record->atomCount; ++i)
            ++counts[elementOf(record->atoms[i])];
    }
    return counts;
}

// The text of a CIF item in the file's first block, as the program's CIF
// library reads it against the dictionaries.
QByteArray cifItemText(const QString& path, const char* category, const char* keyword)
{
    CifLibrary library;
    const QString dictionaries = cifDictionaryDirectory();
    EXPECT_EQ(library.readFile(QFile::encodeName(dictionaries + "/ddl_core").constData(), nullptr, 1), 1);
    EXPECT_EQ(library.readFile(QFile::encodeName(dictionaries + "/cif_mm.dic").constData(), library.blockName(0), 1), 1);
    EXPECT_EQ(library.readFile(QFile::encodeName(path).constData(), library.blockName(1), 1), 1);
    CifDataBlock* block = library.block(2);
    if (!block)
        return "(no block)";
    const int c = block->findCategoryExact(category);
    CifCategory* found = c < 0 ? nullptr : library.category(2, c);
    const int i = found ? found->findItem(keyword) : -1;
    // A value outside the dictionary's type (UTF-8 text) keeps its text,
    // with the failed check as its status.
    CifString* text = nullptr;
    const int status = i < 0 ? -1 : library.getText(&text, 2, c, i, 0);
    if (status < 0 || status == 1 || status == 2 || !text)
        return "(none)";
    return QByteArray(text->data);
}

struct Shape {
    const char* what;
    QString file;            // opened as File > Open opens it
    QByteArray bytes;
    QString name;            // the name the window shows and proposes
    QByteArray xyzComment;   // line 2 of every XYZ file written
    std::vector<QByteArray> cifLines; // lines every CIF written holds
    QByteArray commonName;   // _chemical_name_common as the CIF library reads it back ("" for none)
    // The sites read back from a written CIF: label and element, sorted.
    std::vector<std::pair<std::string, std::string>> sites;
    Counts atoms;            // per element, in every file written
};

QByteArray labelledSites()
{
    return "data_sites\n_cell_length_a 5.0\n_cell_length_b 6.0\n_cell_length_c 7.0\n"
           "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
           "_symmetry_space_group_name_H-M 'P 1'\n"
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n"
           "中1 N 0.1 0.2 0.3\n"
           "文1 N 0.4 0.5 0.6\n"
           "Cα1 C 0.7 0.5 0.6\n"
           "中1 O 0.7 0.8 0.9\n";
}

} // namespace

TEST_F(SavedNames, EveryStructureSaveWritesNamesAndLabelsWhole)
{
    const QByteArray water = "3\nwater\nO 0.0 0.0 0.0\nH 0.96 0.0 0.0\nH -0.24 0.93 0.0\n";
    const Counts waterAtoms = {{"O", 1}, {"H", 2}};
    const std::vector<Shape> shapes = {
        {"a name of letters outside Latin-1",
         "Fé Ωα 中.xyz", water, "Fé Ωα 中", "Fé Ωα 中",
         {"data_Fe", "_chemical_name_common\t'Fé Ωα 中'"}, "Fé Ωα 中", {}, waterAtoms},
        {"a Latin-1 name, which CIF markup spells",
         "Fé.xyz", water, "Fé", "Fé",
         {"data_Fe", "_chemical_name_common\tF\\'e"}, "F\\'e", {}, waterAtoms},
        {"labels that markup cannot spell, one given twice",
         "sites.cif", labelledSites(), "sites", "sites",
         {"data_sites", "'中1'  N  0.1  0.2  0.3  1.0", "'文1'  N  0.4  0.5  0.6  1.0",
          "C\\a1  C  0.7  0.5  0.6  1.0", "O1  O  0.7  0.8  0.9  1.0"},
         "",
         {{"C\\a1", "C"}, {"O1", "O"}, {"中1", "N"}, {"文1", "N"}},
         {{"N", 2}, {"C", 1}, {"O", 1}}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const QString source = writeFile(shape.file, shape.bytes);
        const SavingWindow kind{shape.what, [&source]() -> QMainWindow* {
                                    const qsizetype before = crystalWindows().size();
                                    openStructurePath(source);
                                    if (crystalWindows().size() <= before)
                                        return nullptr;
                                    crystalWindows().last()->setUseOpenGL(0);
                                    return crystalWindows().last();
                                }};
        SaveWalk walk(folder.filePath(QStringLiteral("runs%1").arg(&shape - shapes.data())), [] { closeAll(); });
        QStringList suffixesWritten;
        int run = 0;
        for (const SaveCommand& c : walk.findAndList({kind})) {
            SCOPED_TRACE(c.text.toStdString());
            const QStringList structureSuffixes =
                c.suffixes.filter(QRegularExpression(QStringLiteral("^(at|cif|xyz)$")));
            if (structureSuffixes.isEmpty())
                continue;
            // The file proposed is named after the window: the name whole.
            EXPECT_TRUE(QFileInfo(c.proposed).fileName().startsWith(shape.name)) << c.proposed.toStdString();
            for (const QString& suffix : structureSuffixes) {
                SCOPED_TRACE(suffix.toStdString());
                QDir dir(folder.filePath(QStringLiteral("written%1_%2").arg(&shape - shapes.data()).arg(run++)));
                ASSERT_TRUE(dir.mkpath("."));
                walk.run(kind, c.text, dir.filePath("out." + suffix));
                EXPECT_EQ(scriptedUi().messages(), QStringList());
                QStringList written;
                for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                    written << dir.filePath(name);
                ASSERT_FALSE(written.isEmpty());
                suffixesWritten << suffix;
                if (suffix == "at") {
                    EXPECT_EQ(structureCounts(written, kStructureFileNative), shape.atoms);
                } else if (suffix == "xyz") {
                    ASSERT_EQ(written.size(), 1);
                    EXPECT_EQ(bytesOf(written[0]).split('\n').value(1), shape.xyzComment);
                    EXPECT_EQ(structureCounts(written, kStructureFileXyz), shape.atoms);
                } else {
                    ASSERT_EQ(written.size(), 1);
                    const QList<QByteArray> lines = bytesOf(written[0]).split('\n');
                    for (const QByteArray& line : shape.cifLines)
                        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in\n"
                                                          << bytesOf(written[0]).toStdString();
                    EXPECT_EQ(cifItemText(written[0], "chemical", "name_common"),
                              shape.commonName.isEmpty() ? QByteArray("(none)") : shape.commonName);
                    std::vector<TCrystal*> back;
                    ASSERT_TRUE(readCifCrystals(cifDictionaryDirectory(), written[0], back))
                        << scriptedUi().messages().join('|').toStdString();
                    ASSERT_EQ(back.size(), 1u);
                    std::unique_ptr<TCrystal> crystal(back[0]);
                    Counts counts;
                    std::vector<std::pair<std::string, std::string>> sites;
                    for (int i = 0; i < crystal->basisAtomCount; ++i) {
                        ++counts[elementOf(crystal->basisAtoms[i])];
                        sites.emplace_back(crystal->basisAtoms[i].siteLabel(), elementOf(crystal->basisAtoms[i]));
                    }
                    EXPECT_EQ(counts, shape.atoms);
                    std::sort(sites.begin(), sites.end());
                    if (!shape.sites.empty())
                        EXPECT_EQ(sites, shape.sites);
                }
            }
        }
        // Every structure format is among those written.
        suffixesWritten.removeDuplicates();
        suffixesWritten.sort();
        EXPECT_EQ(suffixesWritten, (QStringList{"at", "cif", "xyz"}));
    }
}
