// Real CIF files opened the way File > Open opens them (readCifCrystals):
// ZnO written with each kind of line end and with a byte-order mark, the
// line numbers of messages in such files, a compiled cache left by an
// earlier reading of the same bytes, and files of many data blocks or save
// frames. The sites are those python3-gemmi reads from the same files
// (python3-pymatgen for CR line ends and the byte-order mark, which gemmi
// does not read; tools/cif_line_ends.py check).

#include <gtest/gtest.h>

#include "cif/cif_hash.h"
#include "cif/cif_library.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Site {
    int atomicNumber;
    double x, y, z;
    double occupancy;
};

// A crystal as the user sees it: its basis in file order and its unit cell.
struct Structure {
    std::vector<Site> sites;
    int cellAtoms;
};

// gemmi: Zn2+ 0.3333 0.6667 0.0000 1.00, O2- 0.3333 0.6667 0.3820 1.00, and
// 4 atoms in the unit cell.
const Structure kZnO = {{{30, 0.3333, 0.6667, 0.0, 1.0}, {8, 0.3333, 0.6667, 0.382, 1.0}}, 4};

std::string fileBytes(const std::string& name)
{
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/") + QString::fromStdString(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

std::string replaced(std::string text, const std::string& find, const std::string& replace)
{
    const size_t at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    if (at != std::string::npos)
        text.replace(at, find.size(), replace);
    return text;
}

// The shapes of many blocks: sites Cu and Au in turn, x spread over the cell
// (tools/cif_line_ends.py shapes writes the same); with n = 250 every x is
// written exactly.
const char* const kCell = "_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n";
const char* const kLoop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                          "_atom_site_fract_y\n_atom_site_fract_z\n";

Site manySite(int i, int n)
{
    return {i % 2 == 0 ? 29 : 79, (i + 0.5) / n, 0.25, 0.5, 1.0};
}

std::string siteRow(int i, int n)
{
    const Site s = manySite(i, n);
    char row[96];
    std::snprintf(row, sizeof row, "%s%d %s %.6f 0.25 0.5\n", s.atomicNumber == 29 ? "Cu" : "Au", i,
                  s.atomicNumber == 29 ? "Cu" : "Au", s.x);
    return row;
}

std::string manyBlocks(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "data_b" + std::to_string(i) + "\n" + kCell + kLoop + siteRow(i, n);
    return text;
}

std::string closedFrames(int n)
{
    std::string text = "data_frames\n";
    for (int i = 0; i < n; ++i)
        text += "save_f" + std::to_string(i) + "\n_f.v " + std::to_string(i) + "\nsave_\n";
    return text + kCell + kLoop + siteRow(0, 1);
}

std::string nestedFrames(int n)
{
    std::string text = "data_nested\n";
    for (int i = 0; i < n; ++i)
        text += "save_f" + std::to_string(i) + "\n";
    return text + kCell + kLoop + siteRow(0, 1);
}

// A compiled cache of the file at path as an earlier version of the program
// would have left it: records of what that version read from these very
// bytes (here those of `earlier`, a text that refuses the file) under a
// header of the given format that vouches for the current bytes.
void writeCacheOf(const QString& path, const std::string& bytes, const std::string& earlier, const char* format)
{
    const std::string file = path.toStdString();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << earlier;
    const std::string dictionaries = cifTestDictionaryFolder().toStdString();
    {
        CifLibrary library;
        ASSERT_EQ(library.readFile((dictionaries + "/ddl_core").c_str(), nullptr, 1), 1);
        ASSERT_EQ(library.readFile((dictionaries + "/cif_mm.dic").c_str(), library.blockName(0), 1), 1);
        // Read as the open command reads a data file, whose caches are its own.
        library.framesApart = true;
        ASSERT_EQ(library.readFile(file.c_str(), library.blockName(1), 1), 1);
    }
    std::string folder, cache;
    cifCachePaths(file.c_str(), (dictionaries + "/cif_mm.dic").c_str(), &folder, &cache);
    std::ifstream in(cache, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(written.empty());
    const size_t newline = written.find('\n');
    std::istringstream header(written.substr(0, newline));
    std::string magic, writtenFormat, bodySize, bodyHash, sourceSize, sourceHash, dictionary;
    header >> magic >> writtenFormat >> bodySize >> bodyHash >> sourceSize >> sourceHash;
    std::getline(header, dictionary);

    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const CifSourceStamp stamp = cifStampOfFile(file.c_str(), int64_t(1) << 30);
    char source[64];
    std::snprintf(source, sizeof source, "%lld %016llx", static_cast<long long>(stamp.size),
                  static_cast<unsigned long long>(stamp.hash));
    std::ofstream(cache, std::ios::binary | std::ios::trunc)
        << magic << ' ' << (format ? format : writtenFormat) << ' ' << bodySize << ' ' << bodyHash << ' '
        << source << dictionary << written.substr(newline);
    fs::last_write_time(cache, fs::last_write_time(file) + std::chrono::seconds(5));
}

struct Case {
    const char* what;
    std::function<std::string()> bytes;
    // The message the user reads, "%1" standing for the file; only its
    // start when it ends in a line end (a long list); empty for a file that
    // opens silently.
    std::string told;
    std::vector<Structure> structures; // none: refused
    // A cache of the earlier reading that would refuse the file, in the
    // format the program no longer writes.
    std::string earlierCache;
};

// What a crystal shows: its basis sites (ordered by atomic number, so the
// expected ones are matched by element) and its unit cell.
void expectStructure(const TCrystal& crystal, const Structure& expected)
{
    ASSERT_EQ(crystal.basisAtomCount, int(expected.sites.size()));
    EXPECT_EQ(crystal.unitCellAtomCount, expected.cellAtoms);
    for (const Site& site : expected.sites) {
        const AtomSite* found = nullptr;
        for (int i = 0; i < crystal.basisAtomCount; ++i)
            if (crystal.basisAtoms[i].atomicNumber == site.atomicNumber)
                found = &crystal.basisAtoms[i];
        ASSERT_NE(found, nullptr) << "Z " << site.atomicNumber;
        EXPECT_NEAR(found->x, site.x, 1e-9);
        EXPECT_NEAR(found->y, site.y, 1e-9);
        EXPECT_NEAR(found->z, site.z, 1e-9);
        EXPECT_NEAR(found->occupancy, site.occupancy, 1e-9);
    }
}

// Opens the file as File > Open does and compares the message and every
// crystal with the case.
void expectOpening(const QString& path, const Case& c)
{
    scriptedUi().clear();
    std::vector<TCrystal*> raw;
    const bool opened = readCifCrystals(cifTestDictionaryFolder(), path, raw);
    std::vector<std::unique_ptr<TCrystal>> crystals(raw.begin(), raw.end());
    const QStringList messages = scriptedUi().messages();
    if (c.told.empty()) {
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    } else if (messages.size() != 1) {
        ADD_FAILURE() << "messages: " << messages.join('|').toStdString();
    } else {
        const QString told = QString::fromStdString(c.told).arg(QDir::toNativeSeparators(path));
        if (told.endsWith('\n'))
            EXPECT_TRUE(messages[0].startsWith(told)) << messages[0].toStdString();
        else
            EXPECT_EQ(messages[0].toStdString(), told.toStdString());
    }
    EXPECT_EQ(opened, !c.structures.empty());
    ASSERT_EQ(crystals.size(), c.structures.size());
    for (size_t k = 0; k < crystals.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "crystal " << k);
        expectStructure(*crystals[k], c.structures[k]);
    }
}

} // namespace

TEST(CifLineEndsAndBlocks, OpenAsThePeersReadThem)
{
    const std::string cr = fileBytes("collection_shapes/zno_cr_line_ends.cif");
    const std::string crcrlf = fileBytes("collection_shapes/zno_cr_cr_lf_line_ends.cif");
    const std::string b = "_cell_length_b 3.2530";
    const std::string duplicate = "_cell_length_a 3.2530";
    std::vector<Structure> blocks;
    for (int i = 0; i < 250; ++i)
        blocks.push_back({{manySite(i, 250)}, 1});
    const Case cases[] = {
        {"CR LF", [] { return fileBytes("cif_fixtures/zno_wurtzite_crlf.cif"); }, "", {kZnO}, ""},
        {"CR", [&] { return cr; }, "", {kZnO}, ""},
        {"CR CR LF", [&] { return crcrlf; }, "", {kZnO}, ""},
        {"byte-order mark", [] { return fileBytes("collection_shapes/zno_byte_order_mark.cif"); }, "", {kZnO}, ""},
        // Line 11 of the file, whichever lines end it; CR CR LF doubles them.
        {"CR, an item given twice", [&] { return replaced(cr, b, duplicate); },
         "Error Reading the file %1\nline 11: Duplicate item names (data block ZnO)", {}, ""},
        {"CR CR LF, an item given twice", [&] { return replaced(crcrlf, b, duplicate); },
         "Error Reading the file %1\nline 21: Duplicate item names (data block ZnO)", {}, ""},
        {"CR CR LF, a quote left open", [&] { return replaced(crcrlf, "'Zincite'", "'Zincite"); },
         "Parse error in file %1\nline 5: unterminated quoted string", {}, ""},
        {"CR CR LF beside a cache of the earlier reading", [&] { return crcrlf; }, "", {kZnO},
         replaced(crcrlf, b, duplicate)},
        {"250 one-site data blocks", [] { return manyBlocks(250); }, "", blocks, ""},
        {"1000 closed save frames before a one-site loop", [] { return closedFrames(1000); }, "",
         {{{manySite(0, 1)}, 1}}, ""},
        {"1000 nested save frame headers", [] { return nestedFrames(1000); },
         "Error Reading the file %1\n"
         "line 3: Reserved word 'save_' missing (data block nested)\n"
         "line 3: Item name or reserved word 'loop_' is expected (data block nested)\n"
         "line 4: Reserved word 'save_' missing (data block nested)\n",
         {}, ""},
    };
    QTemporaryDir folder;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own each, so that no case meets another's cache.
        const QString path = folder.filePath(QStringLiteral("case%1.cif").arg(index++));
        const std::string bytes = c.bytes();
        if (c.earlierCache.empty())
            std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
        else
            writeCacheOf(path, bytes, c.earlierCache, "2");

        expectOpening(path, c);
    }
}

// The cache of the earlier reading above is passed over for its format alone:
// the same records under the current format would be taken, and would
// refuse the file.
TEST(CifLineEndsAndBlocks, CacheOfTheCurrentFormatIsTaken)
{
    const std::string crcrlf = fileBytes("collection_shapes/zno_cr_cr_lf_line_ends.cif");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cached.cif"));
    const std::string earlier = replaced(crcrlf, "_cell_length_b 3.2530", "_cell_length_a 3.2530");
    writeCacheOf(path, crcrlf, earlier, nullptr);
    expectOpening(path, {"", nullptr, "Error Reading the file %1\nline 21: Duplicate item names (data block ZnO)", {}, ""});
}
