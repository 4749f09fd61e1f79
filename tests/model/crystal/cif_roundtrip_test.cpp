// A CIF file opened and saved keeps what it said: each site's label, its
// place in the list, position, occupancy and U, the cell, and a symbol that
// names the setting of the operators written. The reference is gemmi's
// reading of the fixtures (tests/data/crystal/cif_roundtrip/expected.txt,
// written by tools/cif_roundtrip.py); with QUARVEX_KEEP_SAVED=<folder> the
// saved files are kept there for `tools/cif_roundtrip.py check <folder>`.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_writer.h"
#include "model/crystal/crystal.h"
#include "model/crystal/space_group.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

namespace {

constexpr double kEightPiSquared = 8.0 * 3.14159265358979323846 * 3.14159265358979323846;

struct SiteRow {
    std::string label, element;
    double x, y, z, occupancy, u;
};

struct FixtureRow {
    std::string file, block;
    double cell[6];
    std::string setting;
    int number;
    double cellOccupancy;
    std::vector<SiteRow> sites;
};

std::vector<FixtureRow> referenceTable()
{
    std::vector<FixtureRow> rows;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/cif_roundtrip/expected.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split('\t');
        if (f[0] == "site" && f.size() == 8 && !rows.empty()) {
            rows.back().sites.push_back({f[1].toStdString(), f[2].toStdString(), f[3].toDouble(), f[4].toDouble(),
                                         f[5].toDouble(), f[6].toDouble(), f[7].toDouble()});
        } else if (f.size() == 11) {
            FixtureRow row{f[0].toStdString(), f[1].toStdString(), {}, f[8].toStdString(), f[9].toInt(),
                           f[10].toDouble(), {}};
            for (int k = 0; k < 6; ++k)
                row.cell[k] = f[2 + k].toDouble();
            rows.push_back(row);
        } else {
            ADD_FAILURE() << "bad table line: " << line.toStdString();
        }
    }
    return rows;
}

QString dictionaryFolder()
{
    return cifTestDictionaryFolder();
}

std::unique_ptr<TCrystal> openSingle(const QString& path)
{
    std::vector<TCrystal*> crystals;
    EXPECT_TRUE(readCifCrystals(dictionaryFolder(), path, crystals)) << scriptedUi().messages().join('|').toStdString();
    EXPECT_EQ(crystals.size(), 1u);
    for (size_t i = 1; i < crystals.size(); ++i)
        delete crystals[i];
    return std::unique_ptr<TCrystal>(crystals.empty() ? nullptr : crystals[0]);
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

double cellOccupancy(const TCrystal& crystal)
{
    double sum = 0.0;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        sum += crystal.cellAtoms[i].occupancy;
    return sum;
}

// The basis in the order of the file it was read from.
std::vector<const AtomSite*> sitesInFileOrder(const TCrystal& crystal)
{
    std::vector<const AtomSite*> sites;
    for (int i = 0; i < crystal.basisAtomCount; ++i)
        sites.push_back(&crystal.basisAtoms[i]);
    std::sort(sites.begin(), sites.end(), [](const AtomSite* p, const AtomSite* q) { return p->siteRow() < q->siteRow(); });
    return sites;
}

// The crystal holds what gemmi read from the fixture: co-sited partial rows
// fill their site together, as gemmi's unit cell counts them.
void expectAsReference(const TCrystal& crystal, const FixtureRow& row)
{
    const double lengths[3] = {crystal.a, crystal.b, crystal.c};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(float(lengths[k]), float(row.cell[k])) << "cell length " << k;
    const double angles[3] = {crystal.alpha, crystal.beta, crystal.gamma};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(angles[k] * 180.0 / 3.14159265358979323846, row.cell[3 + k], 1e-5) << "cell angle " << k;
    EXPECT_NEAR(cellOccupancy(crystal), row.cellOccupancy, 1e-9);
    const std::vector<const AtomSite*> sites = sitesInFileOrder(crystal);
    ASSERT_EQ(sites.size(), row.sites.size());
    for (size_t i = 0; i < sites.size(); ++i) {
        const AtomSite& atom = *sites[i];
        const SiteRow& expected = row.sites[i];
        SCOPED_TRACE(expected.label);
        EXPECT_EQ(atom.siteRow(), int(i));
        EXPECT_STREQ(atom.siteLabel(), expected.label.c_str());
        EXPECT_STREQ(atom.symbol, expected.element.c_str());
        EXPECT_DOUBLE_EQ(atom.x, expected.x);
        EXPECT_DOUBLE_EQ(atom.y, expected.y);
        EXPECT_DOUBLE_EQ(atom.z, expected.z);
        EXPECT_DOUBLE_EQ(atom.occupancy, expected.occupancy);
        EXPECT_DOUBLE_EQ(atom.B / kEightPiSquared, expected.u);
    }
}

// The general position of a setting, sorted.
std::vector<std::string> operatorTexts(const SpaceGroupSetting& setting)
{
    auto operators = std::make_unique<SpaceGroupOperators>();
    generateSettingOperators(setting, *operators);
    std::vector<std::string> texts(operators->texts, operators->texts + operators->count);
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

TEST(CifRoundTrip, SavedFilesReadBackAsTheReference)
{
    const std::vector<FixtureRow> table = referenceTable();
    ASSERT_EQ(table.size(), 3u);
    const QString keep = qEnvironmentVariable("QUARVEX_KEEP_SAVED");
    QTemporaryDir folder;
    for (const FixtureRow& row : table) {
        SCOPED_TRACE(row.file);
        std::unique_ptr<TCrystal> opened =
            openSingle(QStringLiteral(QUARVEX_TEST_DATA_DIR "/cif_roundtrip/") + QString::fromStdString(row.file));
        ASSERT_TRUE(opened);
        expectAsReference(*opened, row);

        const QByteArray text = cifExportText(*opened);
        EXPECT_TRUE(text.startsWith("data_" + QByteArray::fromStdString(row.block) + "\n"));
        EXPECT_TRUE(text.contains("\n_space_group_name_H-M_alt\t'" + QByteArray::fromStdString(row.setting) + "'\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\n_space_group_IT_number\t" + QByteArray::number(row.number) + "\n"));
        const QString saved = folder.filePath(QString::fromStdString(row.file));
        ASSERT_TRUE(writeFile(saved, text));
        if (!keep.isEmpty())
            writeFile(QDir(keep).filePath(QString::fromStdString(row.file)), text);

        std::unique_ptr<TCrystal> back = openSingle(saved);
        ASSERT_TRUE(back);
        expectAsReference(*back, row);
        EXPECT_EQ(back->symmetryOperatorCount, opened->symmetryOperatorCount);
        EXPECT_EQ(back->unitCellAtomCount, opened->unitCellAtomCount);
        // Saving again changes nothing.
        EXPECT_EQ(cifExportText(*back).toStdString(), text.toStdString());
    }
    EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('|').toStdString();
}

// Every setting the program knows is written under the symbol of its own
// operators, which the readers take back to that setting; operators of no
// setting on any origin (a two-fold axis at x = 1/16) are written without a
// symbol.
TEST(CifRoundTrip, SymbolNamesTheSettingOfTheOperators)
{
    auto operators = std::make_unique<SpaceGroupOperators>();
    int settings = 0;
    for (const SpaceGroupSetting& setting : spaceGroupSettings()) {
        SCOPED_TRACE(setting.symbol);
        ++settings;
        generateSettingOperators(setting, *operators);
        std::vector<const char*> texts;
        for (int k = 0; k < operators->count; ++k)
            texts.push_back(operators->texts[k]);
        TCrystal crystal;
        ASSERT_TRUE(crystal.setSymmetryOperators(texts.data(), int(texts.size())));
        crystal.spaceGroupNumber = int16_t(setting.number);
        // A few settings share their operators under two symbols (C c c a:1
        // and C c c b:1): either names them.
        const QByteArray text = cifExportText(crystal);
        const QByteArray key = "\n_space_group_name_H-M_alt\t'";
        const qsizetype start = text.indexOf(key) + key.size();
        ASSERT_GE(start, key.size()) << text.left(400).toStdString();
        const QByteArray written = text.mid(start, text.indexOf('\'', start) - start);
        const SpaceGroupSetting* named = findSpaceGroupSetting(written.constData());
        ASSERT_TRUE(named) << written.toStdString();
        EXPECT_EQ(named->number, setting.number);
        EXPECT_EQ(operatorTexts(*named), operatorTexts(setting)) << written.toStdString();
        EXPECT_TRUE(text.contains("\n_space_group_IT_number\t" + QByteArray::number(setting.number) + "\n"));
    }
    EXPECT_EQ(settings, 552);

    TCrystal edited;
    const char* texts[] = {"x,y,z", "-x+1/8,-y,z"};
    ASSERT_TRUE(edited.setSymmetryOperators(texts, 2));
    edited.spaceGroupNumber = 3;
    const QByteArray text = cifExportText(edited);
    EXPECT_TRUE(text.contains("\n_space_group_name_H-M_alt\t?\n"));
    EXPECT_FALSE(text.contains("_space_group_IT_number"));
}

// Operators of a table setting with the origin moved (a file's own origin)
// are written without that setting's symbol or number, which readers build
// on the table's origin, and with the reason in a comment. A move that
// gives the table's operators again (modulo whole cells) keeps the symbol.
TEST(CifRoundTrip, OperatorsOnAnotherOriginAreWrittenWithoutSymbolOrNumber)
{
    struct Case {
        std::vector<const char*> operators;
        int group;
        const char* symbol;
    };
    const Case cases[] = {
        // P 1 21/c 1 with the origin at a/4.
        {{"x,y,z", "-x+1/2,y+1/2,-z+1/2", "-x+1/2,-y,-z", "x,-y+1/2,z+1/2"}, 14, "P 1 21/c 1"},
        // P 21 21 21 with the origin at (1/8, 1/4, 0).
        {{"x,y,z", "-x+3/4,-y+1/2,z+1/2", "-x+1/4,y+1/2,-z+1/2", "x+1/2,-y,-z"}, 19, "P 21 21 21"},
        // F d -3 m, origin choice 2 moved by c/2: with the F centring, a move
        // by (1/2, 1/2, 1/2), which gives origin choice 2's operators again.
        {{}, 227, "F d -3 m:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        TCrystal crystal;
        std::vector<const char*> texts = c.operators;
        std::vector<std::string> shifted;
        if (texts.empty()) {
            // Every operator of the table's second origin, moved by (0, 0, 1/2).
            const SpaceGroupSetting* setting = findSpaceGroupSetting("F d -3 m:2");
            ASSERT_TRUE(setting);
            auto operators = std::make_unique<SpaceGroupOperators>();
            generateSettingOperators(*setting, *operators);
            for (int k = 0; k < operators->count; ++k) {
                Matrix4 m = operators->matrices[k];
                // t' = t + (I - R) p with p = (0, 0, 1/2).
                for (int row = 0; row < 3; ++row)
                    m[row][3] += ((row == 2 ? 1.0 : 0.0) - m[row][2]) * 0.5;
                char text[kSymmetryOperatorTextSize];
                formatSymmetryOperator(text, m);
                shifted.emplace_back(text);
            }
            for (const std::string& s : shifted)
                texts.push_back(s.c_str());
        }
        ASSERT_TRUE(crystal.setSymmetryOperators(texts.data(), int(texts.size())));
        crystal.spaceGroupNumber = int16_t(c.group);
        const QByteArray text = cifExportText(crystal);
        if (c.operators.empty()) {
            EXPECT_TRUE(text.contains("\n_space_group_IT_number\t" + QByteArray::number(c.group) + "\n"));
            EXPECT_TRUE(text.contains(QByteArray("\n_space_group_name_H-M_alt\t'") + c.symbol + "'\n"));
            EXPECT_FALSE(text.contains("on another origin"));
        } else {
            EXPECT_FALSE(text.contains("_space_group_IT_number")) << text.left(600).toStdString();
            EXPECT_FALSE(text.contains("_symmetry_Int_Tables_number"));
            EXPECT_TRUE(text.contains("\n_space_group_name_H-M_alt\t?\n"));
            EXPECT_TRUE(text.contains(QByteArray("# The operators below are those of '") + c.symbol + "' (number " +
                                      QByteArray::number(c.group) + ") on another origin than\n"))
                << text.left(600).toStdString();
        }
        for (const char* op : texts)
            EXPECT_TRUE(text.contains(QByteArray("'") + op + "'\n")) << op;
    }
}
