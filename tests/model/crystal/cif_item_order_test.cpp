// The order of the items of a data block means nothing in CIF: a file
// whose items outside loops stand anywhere in their block opens as the
// file written in the usual order does. Every CIF fixture of the tests is
// opened once more with each such item moved to the top of its block and
// once with it moved to the end, the way File > Open opens it.

#include <gtest/gtest.h>

#include "cif/cif_data_block.h"
#include "cif/cif_file_io.h"
#include "cif/cif_library.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Site {
    int z;
    double x, y, z_, occupancy;
};

// What the user gets from a block: the cell (lengths, angles in degrees),
// the basis in file order and the number of atoms of the unit cell.
struct Structure {
    double cell[6];
    std::vector<Site> sites;
    int cellAtoms;
};

Structure structureOf(const TCrystal& crystal)
{
    Structure s{{crystal.a, crystal.b, crystal.c, crystal.alpha * 180 / kPi, crystal.beta * 180 / kPi,
                 crystal.gamma * 180 / kPi},
                {},
                crystal.unitCellAtomCount};
    for (int i = 0; i < crystal.basisAtomCount; ++i) {
        const AtomSite& atom = crystal.basisAtoms[i];
        s.sites.push_back({atom.atomicNumber, atom.x, atom.y, atom.z, atom.occupancy});
    }
    return s;
}

// The structures of a text opened as a file; nothing when it is refused.
std::optional<std::vector<Structure>> openText(const std::string& text, const std::string& name = "t.cif")
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    std::vector<TCrystal*> crystals;
    if (!readCifCrystals(cifTestDictionaryFolder(), QString::fromStdString(path), crystals))
        return std::nullopt;
    std::vector<Structure> structures;
    for (TCrystal* crystal : crystals) {
        structures.push_back(structureOf(*crystal));
        delete crystal;
    }
    return structures;
}

void expectSame(const std::vector<Structure>& got, const std::vector<Structure>& expected, const std::string& what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) {
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[k].cell[i], expected[k].cell[i], 1e-9) << what << ", cell parameter " << i;
        EXPECT_EQ(got[k].cellAtoms, expected[k].cellAtoms) << what;
        ASSERT_EQ(got[k].sites.size(), expected[k].sites.size()) << what;
        for (size_t i = 0; i < got[k].sites.size(); ++i) {
            const Site& g = got[k].sites[i];
            const Site& e = expected[k].sites[i];
            EXPECT_EQ(g.z, e.z) << what << ", site " << i;
            EXPECT_NEAR(g.x, e.x, 1e-9) << what << ", site " << i;
            EXPECT_NEAR(g.y, e.y, 1e-9) << what << ", site " << i;
            EXPECT_NEAR(g.z_, e.z_, 1e-9) << what << ", site " << i;
            EXPECT_NEAR(g.occupancy, e.occupancy, 1e-9) << what << ", site " << i;
        }
    }
}

// A data block of a file: where its header ends and where the block ends,
// and its items outside loops and save frames, each from its name to the
// next token, with its name in lower case.
struct Block {
    size_t headerStart = 0;
    size_t headerEnd = 0;
    size_t end = 0;
    struct Item {
        size_t start, end;
        std::string name;
    };
    std::vector<Item> items;
};

// The blocks of a text as the program's lexer cuts it.
std::vector<Block> blocksOf(const std::string& text)
{
    std::vector<Block> blocks;
    CifDataBlock messages;
    CifFileIo lexer;
    lexer.openText(text.data(), unsigned(text.size()), "t.cif");
    int kind = lexer.nextToken(&messages, nullptr);
    while (kind != CifFileIo::kEnd) {
        if (kind == CifFileIo::kData) {
            if (!blocks.empty())
                blocks.back().end = size_t(lexer.tokenStart);
            blocks.emplace_back();
            blocks.back().headerStart = size_t(lexer.tokenStart);
            blocks.back().headerEnd = size_t(lexer.position());
            kind = lexer.nextToken(&messages, nullptr);
        } else if (kind == CifFileIo::kLoop) {
            kind = lexer.nextToken(&messages, nullptr);
            while (kind == CifFileIo::kItemName)
                kind = lexer.nextToken(&messages, nullptr);
            while (kind == CifFileIo::kValue)
                kind = lexer.nextToken(&messages, nullptr);
        } else if (kind == CifFileIo::kItemName && !lexer.inSaveFrame && !blocks.empty()) {
            Block::Item item{size_t(lexer.tokenStart), 0, std::string(lexer.token.data, lexer.token.length)};
            for (char& c : item.name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            kind = lexer.nextToken(&messages, nullptr);
            if (kind == CifFileIo::kValue)
                kind = lexer.nextToken(&messages, nullptr);
            item.end = kind == CifFileIo::kEnd ? text.size() : size_t(lexer.tokenStart);
            blocks.back().items.push_back(item);
        } else {
            kind = lexer.nextToken(&messages, nullptr);
        }
    }
    if (!blocks.empty())
        blocks.back().end = text.size();
    return blocks;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(CifItemOrder, EveryItemOfEveryFixtureMovedToEitherEndOfItsBlock)
{
    const fs::path testsFolder = fs::path(QUARVEX_TEST_DATA_DIR).parent_path().parent_path();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(testsFolder))
        if (entry.is_regular_file() && (entry.path().extension() == ".cif" || entry.path().extension() == ".mcif"))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 30u);

    int opened = 0;
    int moved = 0;
    for (const fs::path& file : files) {
        const std::string text = fileText(file);
        const std::vector<Block> blocks = blocksOf(text);
        for (const Block& block : blocks) {
            // Each block alone, so that a block that gives no structure or
            // is refused leaves the others to be checked.
            const std::string head = text.substr(block.headerStart, block.headerEnd - block.headerStart) + "\n";
            const std::string body = text.substr(block.headerEnd, block.end - block.headerEnd);
            const std::optional<std::vector<Structure>> written = openText(head + body);
            scriptedUi().clear();
            if (!written || written->empty())
                continue;
            ++opened;
            // Every variant of the block as a block of one file, read at
            // once; a file that does not give them all is read variant by
            // variant to name the one at fault.
            std::vector<std::pair<std::string, std::string>> variants; // what, block text
            for (const Block::Item& item : block.items) {
                // An item given twice keeps its first value: moving one of
                // the two changes which that is.
                int times = 0;
                for (const Block::Item& other : block.items)
                    times += other.name == item.name;
                if (times > 1)
                    continue;
                const std::string chunk = text.substr(item.start, item.end - item.start);
                const std::string rest = text.substr(block.headerEnd, item.start - block.headerEnd) +
                                         text.substr(item.end, block.end - item.end);
                const std::string what = file.filename().string() + ", " + item.name;
                variants.emplace_back(what + " at the top", chunk + "\n" + rest);
                variants.emplace_back(what + " at the end", rest + "\n" + chunk + "\n");
            }
            std::string all;
            for (size_t k = 0; k < variants.size(); ++k)
                all += "data_v" + std::to_string(k) + "\n" + variants[k].second + "\n";
            const std::optional<std::vector<Structure>> together = openText(all);
            if (together && together->size() == variants.size()) {
                for (size_t k = 0; k < variants.size(); ++k)
                    expectSame({(*together)[k]}, *written, variants[k].first);
            } else {
                for (const auto& [what, body] : variants) {
                    scriptedUi().clear();
                    const std::optional<std::vector<Structure>> alone = openText(head + body);
                    ASSERT_TRUE(alone) << what << ": " << scriptedUi().messages().join('\n').toStdString();
                    expectSame(*alone, *written, what);
                }
            }
            scriptedUi().clear();
            moved += int(variants.size()) / 2;
        }
    }
    // The fixtures hold blocks of real shapes and items outside loops.
    EXPECT_GT(opened, 20);
    EXPECT_GT(moved, 200);
}

// A loop whose columns belong to two categories, one a parent of an item
// of the other (a wavelength's id beside the radiation's type, as
// diffractometer programs write them), stands before each item outside
// loops of every fixture in turn: every item keeps the name the file writes
// for it, and the block opens as it does without the loop. The copy the
// loop makes of the linked column once took the name of the item after the
// loop, so that the space-group symbol read the wavelength's id.
TEST(CifItemOrder, ALinkedLoopBeforeAnyItemLeavesItsNameAndValueToIt)
{
    const std::string loop = "loop_\n_diffrn_radiation_wavelength_id\n_diffrn_radiation_type\n7 'Mo K\\a'\n";
    const fs::path testsFolder = fs::path(QUARVEX_TEST_DATA_DIR).parent_path().parent_path();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(testsFolder))
        if (entry.is_regular_file() && entry.path().extension() == ".cif")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    QTemporaryDir dir;
    int variantsChecked = 0;
    for (const fs::path& file : files) {
        const std::string text = fileText(file);
        for (const Block& block : blocksOf(text)) {
            const std::string head = text.substr(block.headerStart, block.headerEnd - block.headerStart) + "\n";
            const std::string body = text.substr(block.headerEnd, block.end - block.headerEnd);
            // A block that gives a radiation of its own would give it twice.
            std::string lower = body;
            for (char& ch : lower)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            if (lower.find("_diffrn_radiation") != std::string::npos)
                continue;
            const std::optional<std::vector<Structure>> written = openText(head + body);
            scriptedUi().clear();
            if (!written || written->empty())
                continue;
            std::vector<std::string> whats;
            std::string all;
            for (const Block::Item& item : block.items) {
                whats.push_back(file.filename().string() + ", before " + item.name);
                all += "data_v" + std::to_string(whats.size()) + "\n" +
                       text.substr(block.headerEnd, item.start - block.headerEnd) + "\n" + loop +
                       text.substr(item.start, block.end - item.start) + "\n";
            }
            if (whats.empty())
                continue;
            // No item takes the name the file writes for another.
            const std::string path = dir.filePath("linked.cif").toStdString();
            std::ofstream(path, std::ios::binary | std::ios::trunc) << all;
            std::filesystem::remove_all(dir.filePath(".ciflib").toStdString());
            CifLibrary library;
            const std::string dictionaries = cifTestDictionaryFolder().toStdString();
            ASSERT_EQ(library.readFile((dictionaries + "/ddl_core").c_str(), nullptr, 1), 1);
            ASSERT_EQ(library.readFile((dictionaries + "/cif_mm.dic").c_str(), library.blockName(0), 1), 1);
            library.readFile(path.c_str(), library.blockName(1), 1);
            ASSERT_EQ(library.blockCount(), int(whats.size()) + 2) << file;
            for (int b = 2; b < library.blockCount(); ++b) {
                std::map<std::string, std::vector<std::string>> itemsOfName;
                for (int c = 0; c < library.categoryCount(b); ++c) {
                    const CifCategory* category = library.category(b, c);
                    for (unsigned i = 0; i < category->items.count; ++i) {
                        const CifDataItem& item = category->items.data[i];
                        if (!item.writtenName || item.writtenName->aliasName.length == 0)
                            continue;
                        std::string name(item.writtenName->aliasName.data);
                        for (char& ch : name)
                            ch = char(std::tolower(static_cast<unsigned char>(ch)));
                        itemsOfName[name].push_back(item.fullName().data);
                    }
                }
                for (const auto& [name, items] : itemsOfName)
                    EXPECT_EQ(items.size(), 1u) << whats[size_t(b - 2)] << ": " << name << " names "
                                                << items.front() << " and " << items.back();
            }
            const std::optional<std::vector<Structure>> opened = openText(all, "linked_open.cif");
            ASSERT_TRUE(opened) << file << ": " << scriptedUi().messages().join('\n').toStdString();
            ASSERT_EQ(opened->size(), whats.size()) << file;
            for (size_t k = 0; k < whats.size(); ++k)
                expectSame({(*opened)[k]}, *written, whats[k]);
            scriptedUi().clear();
            variantsChecked += int(whats.size());
        }
    }
    EXPECT_GT(variantsChecked, 200);
}

// The cell given in two parts, as database entries write it, and in a loop
// of one row beside single items: the angles are those of the file, not the
// default of 90 degrees that stands for an angle left out.
TEST(CifItemOrder, CellInPartsKeepsItsAngles)
{
    const std::string atom = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                             "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\nSi1 Si 0.1 0.2 0.3 0.5\n";
    const struct {
        const char* what;
        std::string text;
        double angles[3];
    } cases[] = {
        {"volume and a year before the cell",
         "data_t\n_cell_volume 785\n_journal_year 1987\n_cell_length_a 9\n_cell_length_b 10\n_cell_length_c 11\n"
         "_cell_angle_alpha 90\n_cell_angle_beta 105\n_cell_angle_gamma 90\n" + atom,
         {90, 105, 90}},
        {"Z first, triclinic",
         "data_t\n_cell_formula_units_Z 2\n_chemical_formula_sum 'Si'\n_cell_length_a 5\n_cell_length_b 6\n"
         "_cell_length_c 7\n_cell_angle_alpha 118.99\n_cell_angle_beta 101.66\n_cell_angle_gamma 103.43\n" + atom,
         {118.99, 101.66, 103.43}},
        {"lengths after the atoms, gamma 120",
         "data_t\n_cell_angle_gamma 120\n" + atom + "_cell_length_a 3\n_cell_length_b 3\n_cell_length_c 5\n",
         {90, 90, 120}},
        {"a loop of one row",
         "data_t\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\nloop_\n_cell_angle_alpha\n91\n"
         "_cell_angle_beta 92\n_cell_angle_gamma 93\n" + atom,
         {91, 92, 93}},
    };
    for (const auto& c : cases) {
        const std::optional<std::vector<Structure>> opened = openText(c.text);
        ASSERT_TRUE(opened) << c.what << ": " << scriptedUi().messages().join('\n').toStdString();
        ASSERT_EQ(opened->size(), 1u) << c.what;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR((*opened)[0].cell[3 + k], c.angles[k], 1e-4) << c.what;
        ASSERT_EQ((*opened)[0].sites.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ((*opened)[0].sites[0].occupancy, 0.5) << c.what;
        scriptedUi().clear();
    }
}

// One atom written without a loop, its occupancy apart from the rest: the
// site keeps it (the dictionary's default of 1 stands only for an
// occupancy left out).
TEST(CifItemOrder, SiteWrittenWithoutLoopInParts)
{
    const std::string site = "_atom_site_label Si1\n_atom_site_type_symbol Si\n_atom_site_fract_x 0.1\n"
                             "_atom_site_fract_y 0.2\n_atom_site_fract_z 0.3\n";
    const std::string cell = "_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n";
    for (const std::string& text : {"data_t\n_atom_site_occupancy 0.25\n" + cell + site,
                                    "data_t\n" + site + cell + "_atom_site_occupancy 0.25\n"}) {
        const std::optional<std::vector<Structure>> opened = openText(text);
        ASSERT_TRUE(opened) << text << scriptedUi().messages().join('\n').toStdString();
        ASSERT_EQ(opened->size(), 1u);
        ASSERT_EQ((*opened)[0].sites.size(), 1u) << text;
        EXPECT_DOUBLE_EQ((*opened)[0].sites[0].occupancy, 0.25) << text;
        EXPECT_DOUBLE_EQ((*opened)[0].sites[0].x, 0.1) << text;
        scriptedUi().clear();
    }
}
