// Every CIF fixture of the crystal tests (.cif and magnetic .mcif), opened as the open command opens
// it, written by each of the structure writers (CIF, .at, XYZ) and read
// back by the program's own reader: the crystal read back must be the one
// written. With QUARVEX_KEEP_SAVED=<folder> the written files are kept there
// for `tools/writer_roundtrip.py check <folder>`, which reads them with
// gemmi and ASE.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_writer.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/vantrel_structure_file.h"
#include "model/crystal/xyz_file.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

namespace {

using Crystals = std::vector<std::unique_ptr<TCrystal>>;

Crystals openCif(const QString& path, bool* ok = nullptr)
{
    std::vector<TCrystal*> raw;
    const bool read = readCifCrystals(cifTestDictionaryFolder(), path, raw);
    if (ok)
        *ok = read;
    Crystals crystals;
    for (TCrystal* crystal : raw)
        crystals.emplace_back(crystal);
    return crystals;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

const char* elementOf(const AtomSite& atom)
{
    return atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
}

// What a reader must give back: cell, group, operators, the basis sites
// (element, position, occupancy; empty sites too; sorted, as the readers may
// reorder them) and the unit cell's atoms and occupancy per element.
// What a site carries beyond its place: its label, whether its B was given
// (and the B then), and the uncertainties its file gave (x, y, z,
// occupancy, displacement, packed) with the form of the displacement.
using SiteDetails = std::tuple<std::string, double, double, double, std::string, bool, double,
                               std::array<uint16_t, 5>, bool>;

struct Reading {
    double cell[6] = {};
    std::array<uint16_t, 6> cellUncertainties = {};
    int group = 0;
    std::vector<std::string> operators;
    std::vector<std::tuple<std::string, double, double, double, double>> sites;
    std::vector<SiteDetails> details; // sorted as sites
    bool labelsUnique = true;
    std::map<std::string, std::pair<int, double>> cellPerElement;
};

// A written CIF from its cell on, operators without blanks (the .at reader
// keeps them so), for comparing what two crystals are written as.
std::string cifBody(const QByteArray& cif)
{
    QByteArray body;
    for (QByteArray line : cif.mid(cif.indexOf("_cell_length_a")).split('\n')) {
        if (!line.isEmpty() && std::isdigit(static_cast<unsigned char>(line[0])) && line.contains('\''))
            line.replace(" ", "");
        body += line + '\n';
    }
    return body.toStdString();
}

// The label a writer gives the site: the file's own, else element and suffix.
std::string writtenLabelOf(const AtomSite& atom)
{
    const std::string own = atom.siteLabel();
    return own.empty() ? std::string(atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber)) + atom.labelSuffix
                       : own;
}

Reading readingOf(const TCrystal& crystal)
{
    Reading r;
    const double values[6] = {crystal.a, crystal.b, crystal.c, crystal.alpha, crystal.beta, crystal.gamma};
    std::copy(values, values + 6, r.cell);
    for (int k = 0; k < 6; ++k)
        r.cellUncertainties[size_t(k)] = crystal.cellValueUncertainty(k);
    r.group = crystal.spaceGroupNumber;
    // The operators as texts without blanks ("x, y, z" is "x,y,z").
    for (int i = 0; i < crystal.symmetryOperatorCount; ++i) {
        std::string text = crystal.symmetryOperatorText[i];
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        r.operators.push_back(text);
    }
    std::sort(r.operators.begin(), r.operators.end());
    for (int i = 0; i < crystal.basisAtomCount; ++i) {
        const AtomSite& atom = crystal.basisAtoms[i];
        if (std::signbit(atom.occupancy)) // empty sites too; none cut or left out
            continue;
        r.sites.emplace_back(elementOf(atom), atom.x, atom.y, atom.z, atom.occupancy);
        r.details.emplace_back(elementOf(atom), atom.x, atom.y, atom.z, writtenLabelOf(atom), atom.displacementGiven,
                               atom.displacementGiven ? atom.B : 0.0,
                               std::array<uint16_t, 5>{atom.coordinateUncertainty[0], atom.coordinateUncertainty[1],
                                                       atom.coordinateUncertainty[2], atom.occupancyUncertainty,
                                                       atom.displacementUncertainty},
                               atom.displacementGiven && atom.displacementGivenAsB);
    }
    std::sort(r.sites.begin(), r.sites.end());
    std::sort(r.details.begin(), r.details.end());
    std::set<std::string> labels;
    for (const SiteDetails& site : r.details)
        r.labelsUnique = labels.insert(std::get<4>(site)).second && r.labelsUnique;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        auto& [count, occupancy] = r.cellPerElement[elementOf(crystal.cellAtoms[i])];
        ++count;
        occupancy += crystal.cellAtoms[i].occupancy;
    }
    return r;
}

// The reading back against the reading written: both writers write the
// digits that read back as the values kept, so cell, positions and
// occupancies come back exactly.
// Whether a written CIF names its group (a symbol or number).
bool statesGroup(const QByteArray& cif)
{
    return cif.contains("_space_group_IT_number") || cif.contains("_symmetry_Int_Tables_number");
}

void expectSameReading(const Reading& back, const Reading& written, bool groupStated = true)
{
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(back.cell[k], written.cell[k]) << "cell value " << k;
    EXPECT_EQ(back.cellUncertainties, written.cellUncertainties) << "the cell's uncertainties";
    // Labels, given and default displacements, every uncertainty read. A
    // CIF needs labels of its own for the sites of one mixed row.
    ASSERT_EQ(back.details.size(), written.details.size());
    for (size_t i = 0; i < back.details.size(); ++i) {
        const auto& [element, x, y, z, label, given, B, uncertainties, asB] = back.details[i];
        const auto& [element0, x0, y0, z0, label0, given0, B0, uncertainties0, asB0] = written.details[i];
        // (A label outside ASCII is written in the CIF markup, "C\\a1".)
        if (written.labelsUnique && std::all_of(label0.begin(), label0.end(), [](char ch) { return ch > 0; }))
            EXPECT_EQ(label, label0) << element0 << " site " << i;
        EXPECT_EQ(given, given0) << label0 << ": displacement given";
        EXPECT_EQ(B, B0) << label0;
        EXPECT_EQ(uncertainties, uncertainties0) << label0 << ": uncertainties of x, y, z, occupancy, displacement";
        EXPECT_EQ(asB, asB0) << label0 << ": displacement given as B";
    }
    // A crystal that knows no group (1: a magnetic file's operators) may be
    // written under the group its operators form, which is read back; a
    // file that states no group (operators on another origin) is read in 1.
    if (written.group != 1 && groupStated)
        EXPECT_EQ(back.group, written.group);
    EXPECT_EQ(back.operators, written.operators);
    ASSERT_EQ(back.sites.size(), written.sites.size());
    for (size_t i = 0; i < back.sites.size(); ++i) {
        const auto& [element, x, y, z, occupancy] = back.sites[i];
        const auto& [element0, x0, y0, z0, occupancy0] = written.sites[i];
        EXPECT_EQ(element, element0) << "site " << i;
        EXPECT_EQ(x, x0) << element0 << " site " << i;
        EXPECT_EQ(y, y0) << element0 << " site " << i;
        EXPECT_EQ(z, z0) << element0 << " site " << i;
        EXPECT_EQ(occupancy, occupancy0) << element0 << " site " << i;
    }
    ASSERT_EQ(back.cellPerElement.size(), written.cellPerElement.size());
    for (const auto& [element, written0] : written.cellPerElement) {
        const auto found = back.cellPerElement.find(element);
        ASSERT_NE(found, back.cellPerElement.end()) << element;
        EXPECT_EQ(found->second.first, written0.first) << element << " atoms in the cell";
        EXPECT_NEAR(found->second.second, written0.second, 1e-4) << element << " occupancy in the cell";
    }
}

// The atoms of the shown block at their own places, in fractions of a
// cell: every unit-cell atom in every cell, and an atom on a face of the
// block (a coordinate of exactly 0) on the opposite face too.
std::vector<std::pair<const AtomSite*, Vector3>> blockAtoms(const TCrystal& crystal)
{
    std::vector<std::pair<const AtomSite*, Vector3>> atoms;
    const int cells[3] = {crystal.numCellsA, crystal.numCellsB, crystal.numCellsC};
    for (int k = 0; k < cells[2]; ++k)
        for (int j = 0; j < cells[1]; ++j)
            for (int i = 0; i < cells[0]; ++i)
                for (int n = 0; n < crystal.unitCellAtomCount; ++n) {
                    const AtomSite& atom = crystal.cellAtoms[n];
                    const double f[3] = {i + atom.x, j + atom.y, k + atom.z};
                    for (int images = 0; images < 8; ++images) {
                        double g[3];
                        bool placed = true;
                        for (int axis = 0; axis < 3; ++axis) {
                            const bool opposite = (images >> axis) & 1;
                            placed = placed && (!opposite || f[axis] == 0.0);
                            g[axis] = opposite ? cells[axis] : f[axis];
                        }
                        if (placed)
                            atoms.emplace_back(&atom, Vector3(g[0], g[1], g[2]));
                    }
                }
    return atoms;
}

// The XYZ file holds the shown atoms in angstroms; its reader boxes them
// with 2 angstroms to spare and groups them by element. The atoms read back
// must be those of the block, element and place.
void expectXyzReadsBack(TCrystal& crystal, const QByteArray& text)
{
    StructureFileRecord record(text.constData(), kStructureFileXyz);
    ASSERT_TRUE(record.ok) << scriptedUi().messages().join('|').toStdString();
    const auto block = blockAtoms(crystal);
    ASSERT_EQ(record.atomCount, int(block.size()));
    using Atom = std::tuple<std::string, double, double, double>;
    double low[3] = {1e300, 1e300, 1e300};
    std::vector<Atom> written, read;
    for (const auto& [atom, f] : block) {
        const Vector3 p = crystal.fractionalToCartesian(
            Vector3(f.x - crystal.numCellsA / 2.0, f.y - crystal.numCellsB / 2.0, f.z - crystal.numCellsC / 2.0));
        written.emplace_back(elementOf(*atom), p.x, p.y, p.z);
        low[0] = std::min(low[0], p.x);
        low[1] = std::min(low[1], p.y);
        low[2] = std::min(low[2], p.z);
    }
    // Rounded to 1e-4 for the order only.
    const auto key = [](const Atom& t) {
        return std::make_tuple(std::get<0>(t), std::round(std::get<1>(t) * 1e4), std::round(std::get<2>(t) * 1e4),
                               std::round(std::get<3>(t) * 1e4));
    };
    for (Atom& atom : written)
        atom = {std::get<0>(atom), std::get<1>(atom) - low[0] + 2.0, std::get<2>(atom) - low[1] + 2.0,
                std::get<3>(atom) - low[2] + 2.0};
    for (int i = 0; i < record.atomCount; ++i) {
        const AtomSite& atom = record.atoms[i];
        read.emplace_back(elementOf(atom), atom.x * record.a, atom.y * record.b, atom.z * record.c);
    }
    const auto byKey = [&](const Atom& p, const Atom& q) { return key(p) < key(q); };
    std::sort(written.begin(), written.end(), byKey);
    std::sort(read.begin(), read.end(), byKey);
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(std::get<0>(read[i]), std::get<0>(written[i])) << "atom " << i;
        EXPECT_NEAR(std::get<1>(read[i]), std::get<1>(written[i]), 2e-5) << "atom " << i;
        EXPECT_NEAR(std::get<2>(read[i]), std::get<2>(written[i]), 2e-5) << "atom " << i;
        EXPECT_NEAR(std::get<3>(read[i]), std::get<3>(written[i]), 2e-5) << "atom " << i;
    }
}

// Keeps the written files for tools/writer_roundtrip.py: NAME.source.cif
// (the fixture), NAME.cif, NAME.at, NAME.xyz and NAME.cell, the unit cell's
// atoms as the program places them ("element x y z" a line), which the
// peers' reading of NAME.cif must give.
void keepWritten(const QString& keep, const QString& stem, const QString& source, const TCrystal& crystal,
                 const QByteArray& cif, const QByteArray& at, const QByteArray& xyz)
{
    if (keep.isEmpty())
        return;
    const QDir out(keep);
    writeFile(out.filePath(stem + QStringLiteral(".cif")), cif);
    writeFile(out.filePath(stem + QStringLiteral(".at")), at);
    writeFile(out.filePath(stem + QStringLiteral(".xyz")), xyz);
    QFile::remove(out.filePath(stem + QStringLiteral(".source.cif")));
    QFile::copy(source, out.filePath(stem + QStringLiteral(".source.cif")));
    QByteArray cell;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        cell += QByteArray(elementOf(atom)) + ' ' + QByteArray::number(atom.x, 'g', 17) + ' ' +
                QByteArray::number(atom.y, 'g', 17) + ' ' + QByteArray::number(atom.z, 'g', 17) + '\n';
    }
    writeFile(out.filePath(stem + QStringLiteral(".cell")), cell);
}

} // namespace

TEST(WriterRoundTrip, EveryFixtureReadsBackFromEachWriter)
{
    const QString keep = qEnvironmentVariable("QUARVEX_KEEP_SAVED");
    QTemporaryDir folder;
    int crystalsWritten = 0;
    QDirIterator walk(QStringLiteral(QUARVEX_TEST_DATA_DIR), {QStringLiteral("*.cif"), QStringLiteral("*.mcif")},
                      QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString name = QDir(QStringLiteral(QUARVEX_TEST_DATA_DIR)).relativeFilePath(path);
        SCOPED_TRACE(name.toStdString());
        scriptedUi().clear();
        bool opened = false;
        Crystals crystals = openCif(path, &opened);
        // Damaged fixtures are for the reader's refusals; they give no crystal.
        if (!opened || crystals.empty())
            continue;
        for (size_t n = 0; n < crystals.size(); ++n) {
            TCrystal& crystal = *crystals[n];
            SCOPED_TRACE(crystal.name);
            const Reading written = readingOf(crystal);
            const QString stem = QString(name).replace('/', '_').section('.', 0, 0) + QStringLiteral("_%1").arg(n);
            ++crystalsWritten;

            // CIF: every number with the digits that read back as the value.
            const QByteArray cif = cifExportText(crystal);
            const QString cifPath = folder.filePath(stem + QStringLiteral(".cif"));
            ASSERT_TRUE(writeFile(cifPath, cif));
            bool cifOk = false;
            Crystals back = openCif(cifPath, &cifOk);
            ASSERT_TRUE(cifOk && back.size() == 1) << scriptedUi().messages().join('|').toStdString();
            {
                SCOPED_TRACE("CIF");
                expectSameReading(readingOf(*back[0]), written, statesGroup(cif));
            }

            // .at: the same digits.
            const QByteArray at = vantrelFileText(crystal);
            auto record = std::make_unique<StructureFileRecord>(at.constData(), kStructureFileNative);
            ASSERT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
            {
                SCOPED_TRACE(".at");
                TCrystal fromAt(record.release()); // the crystal keeps its record
                // The uncertainties that decide which images are one atom
                // are written too: the same cell reads back.
                expectSameReading(readingOf(fromAt), written);
            }

            // XYZ: the shown atoms.
            crystal.buildDisplayList();
            const QByteArray xyz = xyzFileText(crystal, false);
            {
                SCOPED_TRACE("XYZ");
                expectXyzReadsBack(crystal, xyz);
            }
            keepWritten(keep, stem, path, crystal, cif, at, xyz);
        }
    }
    EXPECT_GE(crystalsWritten, 30);
}

namespace {

// The unit cell's atoms per element (empty sites counted).
std::map<std::string, int> cellCounts(const TCrystal& crystal)
{
    std::map<std::string, int> counts;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        ++counts[elementOf(crystal.cellAtoms[i])];
    return counts;
}

std::map<std::string, int> recordCounts(const StructureFileRecord& record)
{
    std::map<std::string, int> counts;
    for (int i = 0; i < record.atomCount; ++i)
        ++counts[elementOf(record.atoms[i])];
    return counts;
}

// One case of what the writers must keep, as other programs read the files.
struct WriterCase {
    const char* row;
    const char* fixture; // under writer_roundtrip/
    QByteArray name;     // the crystal's name bytes; empty keeps the file's
    std::vector<std::string> cifHolds;  // lines of the written CIF
    std::vector<std::string> cifLacks;  // texts it must not hold
    std::vector<std::string> atHolds;   // texts of the written .at
    std::map<std::string, int> cell;    // atoms per element in the cell
};

} // namespace

TEST(WriterRoundTrip, EachWriterCaseReadsBackAsWritten)
{
    const std::vector<WriterCase> cases = {
        {"a Latin-1 name outside ASCII: the block code in ASCII, the whole name beside it",
         "empty_interstitial_site.cif",
         QByteArray("F\xe9"),
         {"data_Fe", "_chemical_name_common\tF\\'e"},
         {},
         {},
         {{"Ca", 4}, {"F", 12}}},
        {"a UTF-8 name of a file's block, Greek letter and blank",
         "empty_interstitial_site.cif",
         QByteArray("\xce\xb2-CaF2 (low)"),
         {"data_beta-CaF2", "_chemical_name_common\t'\\b-CaF2 (low)'"},
         {},
         {},
         {{"Ca", 4}, {"F", 12}}},
        {"a site label outside ASCII, in the CIF markup",
         "greek_site_label.cif",
         {},
         {"C\\a1  C  0.1  0.2  0.3  1.0"},
         {},
         {},
         {{"C", 1}, {"N", 1}}},
        {"P 1 21/c 1 on another origin: no symbol or number, the reason told",
         "origin_shifted_operators.cif",
         {},
         {"# The operators below are those of 'P 1 21/c 1' (number 14) on another origin than"},
         {"H-M\t'", "H-M_alt\t'", "_space_group_IT_number", "_symmetry_Int_Tables_number"},
         {},
         {{"Zn", 4}, {"S", 4}, {"O", 4}}},
        {"I 1 2/a 1 on another origin: 16 atoms, not 32",
         "origin_shifted_centred.cif",
         {},
         {"# The operators below are those of 'I 1 2/a 1' (number 15) on another origin than"},
         {"H-M\t'", "H-M_alt\t'", "_space_group_IT_number", "_symmetry_Int_Tables_number"},
         {},
         {{"Ca", 8}, {"O", 8}}},
        {"operators of no table setting (a doubled cell): no symbol or number, the reason told",
         "doubled_cell_operators.cif",
         {},
         {"# The operators below are no setting of a space group in the tables (those of a"},
         {"H-M\t'", "H-M_alt\t'", "_space_group_IT_number", "_symmetry_Int_Tables_number"},
         {},
         {{"Fe", 2}}},
        {"an empty site is written as the window shows it",
         "empty_interstitial_site.cif",
         {},
         {"F2  F  0.5  0.5  0.5  0.0"},
         {},
         {" F 0.5 0.5 0.5 0.5 0.0 "},
         {{"Ca", 4}, {"F", 12}}},
        {"positions to 1e-5 angstrom in a 381 angstrom cell",
         "long_cell_fine_positions.cif",
         {},
         {"C1  C  0.1234567891  0.2345678912  0.3456789123  1.0"},
         {},
         {" C 0.1234567891 0.2345678912 0.3456789123 "},
         {{"C", 1}, {"N", 1}, {"O", 1}}},
        {"a site one atom by its uncertainty, every uncertainty, a default B and a file's label kept",
         "uncertain_split_site.cif",
         {},
         {"_cell_length_a\t7.1234(3)", "_cell_length_b\t10.0", "_cell_length_c\t5.4307(12)",
          "_cell_angle_beta\t101.25(2)", "Cl1  Cl  0.1234(5)  0.2495(8)  0.3026(0)  0.052(3)  ?  Uiso  0.088(4)",
          "C8S  C  0.4  0.1  0.7  ?  1.25(4)  Biso  1.0", "O2  O  0.6  0.05  0.15  ?  ?  ?  1.0",
          "N1  N  0.8  0.35  0.9  0.0212  ?  Uiso  0.5"},
         {},
         {"7.1234 10.0 5.4307 90.0 101.25 90.0 su=0.0003,-,0.0012,-,0.02,-\n",
          " site=Cl1 row=0 su=0.0005,0.0008,0.0000 occ_su=0.004 dw=U dw_su=0.003\n", " site=C8S row=1 dw=B dw_su=0.04\n",
          " site=O2 row=2 dw=none\n", " site=N1 row=3\n"},
         {{"Cl", 2}, {"C", 4}, {"O", 4}, {"N", 4}}},
        {"cell lengths in double precision from file to writer",
         "long_cell_fine_positions.cif",
         {},
         {"_cell_length_a\t381.2", "_cell_length_b\t63.15", "_cell_length_c\t10.07"},
         {"63.150002"},
         {"381.2 63.15 10.07 90.0 90.0 90.0\n"},
         {{"C", 1}, {"N", 1}, {"O", 1}}},
    };
    const QString keep = qEnvironmentVariable("QUARVEX_KEEP_SAVED");
    QTemporaryDir folder;
    int n = 0;
    // One row at a time: a failed assertion ends its row only.
    const auto check = [&](const WriterCase& c) {
        scriptedUi().clear();
        const QString source = QStringLiteral(QUARVEX_TEST_DATA_DIR "/writer_roundtrip/") + QString::fromLatin1(c.fixture);
        Crystals crystals = openCif(source);
        ASSERT_EQ(crystals.size(), 1u) << scriptedUi().messages().join('|').toStdString();
        TCrystal& crystal = *crystals[0];
        if (!c.name.isEmpty())
            qstrncpy(crystal.name, c.name.constData(), sizeof crystal.name);
        const double cell[3] = {crystal.a, crystal.b, crystal.c};
        const Reading written = readingOf(crystal);
        EXPECT_EQ(cellCounts(crystal), c.cell) << "in the window";
        const QByteArray cif = cifExportText(crystal);
        const QByteArray at = vantrelFileText(crystal);
        crystal.buildDisplayList();
        const QByteArray xyz = xyzFileText(crystal, false);
        keepWritten(keep, QStringLiteral("case%1_").arg(n) + QString::fromLatin1(c.fixture).section('.', 0, 0), source,
                    crystal, cif, at, xyz);

        // CIF: plain ASCII, holding and lacking the texts of the case.
        EXPECT_TRUE(std::all_of(cif.begin(), cif.end(), [](char ch) { return ch > 0; })) << cif.toStdString();
        const QList<QByteArray> lines = cif.split('\n');
        for (const std::string& line : c.cifHolds)
            EXPECT_TRUE(lines.contains(QByteArray::fromStdString(line))) << line << " in\n" << cif.toStdString();
        for (const std::string& text : c.cifLacks)
            EXPECT_FALSE(cif.contains(QByteArray::fromStdString(text))) << text << " in\n" << cif.toStdString();
        const QString cifPath = folder.filePath(QStringLiteral("case%1.cif").arg(n));
        ASSERT_TRUE(writeFile(cifPath, cif));
        Crystals back = openCif(cifPath);
        ASSERT_EQ(back.size(), 1u) << scriptedUi().messages().join('|').toStdString();
        {
            SCOPED_TRACE("CIF");
            EXPECT_EQ(cellCounts(*back[0]), c.cell);
            expectSameReading(readingOf(*back[0]), written, statesGroup(cif));
        }

        // .at: the positions within 1e-5 angstrom, the same atoms.
        for (const std::string& text : c.atHolds)
            EXPECT_TRUE(at.contains(QByteArray::fromStdString(text))) << text << " in\n" << at.toStdString();
        auto record = std::make_unique<StructureFileRecord>(at.constData(), kStructureFileNative);
        ASSERT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
        {
            SCOPED_TRACE(".at");
            TCrystal fromAt(record.release());
            EXPECT_EQ(cellCounts(fromAt), c.cell);
            // Saved as CIF again, the same sites, labels, displacements and
            // uncertainties as the CIF written from the file.
            const QByteArray again = cifExportText(fromAt);
            EXPECT_EQ(cifBody(again), cifBody(cif));
            const Reading backAt = readingOf(fromAt);
            ASSERT_EQ(backAt.sites.size(), written.sites.size());
            for (size_t i = 0; i < written.sites.size(); ++i) {
                const auto& [element, x, y, z, occupancy] = backAt.sites[i];
                const auto& [element0, x0, y0, z0, occupancy0] = written.sites[i];
                EXPECT_EQ(element, element0);
                EXPECT_NEAR(x * cell[0], x0 * cell[0], 1e-5) << element0;
                EXPECT_NEAR(y * cell[1], y0 * cell[1], 1e-5) << element0;
                EXPECT_NEAR(z * cell[2], z0 * cell[2], 1e-5) << element0;
                EXPECT_EQ(occupancy, occupancy0) << element0;
            }
        }

        // XYZ: UTF-8 text, the atoms the window shows, element by element.
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)utf8.decode(xyz);
        EXPECT_FALSE(utf8.hasError()) << xyz.left(80).toStdString();
        StructureFileRecord fromXyz(xyz.constData(), kStructureFileXyz);
        ASSERT_TRUE(fromXyz.ok);
        std::map<std::string, int> shown;
        for (const auto& [atom, place] : blockAtoms(crystal))
            ++shown[elementOf(*atom)];
        EXPECT_EQ(recordCounts(fromXyz), shown);
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.row);
        check(c);
        ++n;
    }
}

namespace {

// What differs between two readings, in words; empty when nothing does.
std::vector<std::string> readingDifferences(const Reading& back, const Reading& written)
{
    std::vector<std::string> out;
    const auto say = [&out](const std::string& text) {
        if (out.size() < 6)
            out.push_back(text);
    };
    for (int k = 0; k < 6; ++k)
        if (back.cell[k] != written.cell[k])
            say("cell value " + std::to_string(k));
    if (back.cellUncertainties != written.cellUncertainties)
        say("the cell's uncertainties");
    for (const auto& [element, written0] : written.cellPerElement) {
        const auto found = back.cellPerElement.find(element);
        if (found == back.cellPerElement.end() || found->second.first != written0.first
            || std::fabs(found->second.second - written0.second) > 1e-6)
            say(element + " in the cell: " + std::to_string(written0.first) + " atoms, occupancy " +
                std::to_string(written0.second) + " read back as " +
                (found == back.cellPerElement.end()
                     ? std::string("none")
                     : std::to_string(found->second.first) + ", " + std::to_string(found->second.second)));
    }
    if (back.cellPerElement.size() != written.cellPerElement.size())
        say("other elements in the cell");
    if (back.sites != written.sites)
        say("sites (element, position, occupancy)");
    if (back.details.size() != written.details.size())
        return out;
    for (size_t i = 0; i < back.details.size(); ++i) {
        const auto& [element, x, y, z, label, given, B, uncertainties, asB] = back.details[i];
        const auto& [element0, x0, y0, z0, label0, given0, B0, uncertainties0, asB0] = written.details[i];
        if (written.labelsUnique && label != label0 && std::all_of(label0.begin(), label0.end(), [](char ch) { return ch > 0; }))
            say("label " + label0 + " read back as " + label);
        if (given != given0 || B != B0 || asB != asB0)
            say(label0 + ": displacement " + (given0 ? (asB0 ? "B " : "U ") + std::to_string(B0) : "none") +
                " read back as " + (given ? (asB ? "B " : "U ") + std::to_string(B) : "none"));
        if (uncertainties != uncertainties0) {
            std::string text = label0 + ": uncertainties";
            for (size_t k = 0; k < 5; ++k)
                text += " " + uncertaintyDecimalText(uncertainties0[k]) + "/" + uncertaintyDecimalText(uncertainties[k]);
            say(text);
        }
    }
    return out;
}

} // namespace

// One atom of the crystal edited in the view as Atom Info edits it (its
// occupancy typed), the edit committed as every save commits it, and the
// crystal written as CIF and as .at and read back: every other atom of the
// cell must come back with its place, occupancy and displacement and their
// uncertainties. Gives, per writer, the atoms that came back otherwise.
std::vector<std::pair<std::string, std::vector<std::string>>> editedSaveDifferences(TCrystal& crystal,
                                                                                    const QString& folder)
{
    crystal.setNumberOfUnitCells(1, 1, 1);
    crystal.buildDisplayList();
    int edited = -1;
    for (int i = 0; i < crystal.displayCount && edited < 0; ++i) {
        DisplayAtom& d = crystal.displayAtoms[i];
        const int index = d.cellAtomIndex;
        if (index < 0 || index >= crystal.unitCellAtomCount || !(crystal.cellAtoms[index].occupancy > 0.0))
            continue;
        // The unit-cell atom and each of its shown images, as Atom Info edits them.
        const double typed = crystal.cellAtoms[index].occupancy == 0.5 ? 0.25 : 0.5;
        crystal.cellAtoms[index].occupancy = typed;
        crystal.cellAtoms[index].occupancyUncertainty = 0;
        for (int j = 0; j < crystal.displayCount; ++j)
            if (crystal.displayAtoms[j].cellAtomIndex == index) {
                crystal.displayAtoms[j].atom.occupancy = typed;
                crystal.displayAtoms[j].atom.occupancyUncertainty = 0;
            }
        edited = index;
    }
    if (edited < 0)
        return {};
    std::vector<AtomSite> before;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        if (isListedOccupancy(crystal.cellAtoms[i].occupancy))
            before.push_back(crystal.cellAtoms[i]);
    crystal.atomsEdited = true;
    crystal.makeShownAtomsUnitCell();

    // An image's coordinate of no short decimal (x + 2/3) is written with
    // more decimals than its uncertainty, which reads back in that last
    // decimal (0.0003 as 3000 in the seventh): the same uncertainty.
    const auto same = [](const AtomSite& p, const AtomSite& q) {
        const double ps[3] = {p.x, p.y, p.z}, qs[3] = {q.x, q.y, q.z};
        for (int k = 0; k < 3; ++k)
            if (std::fabs(ps[k] - qs[k]) > 1e-12 ||
                std::fabs(p.positionUncertainty(k) - q.positionUncertainty(k)) > 1e-9 * p.positionUncertainty(k) ||
                (p.coordinateUncertainty[k] == 0) != (q.coordinateUncertainty[k] == 0))
                return false;
        return p.atomicNumber == q.atomicNumber && p.occupancy == q.occupancy &&
               p.occupancyUncertainty == q.occupancyUncertainty && p.displacementGiven == q.displacementGiven &&
               (!p.displacementGiven || (p.B == q.B && p.displacementUncertainty == q.displacementUncertainty &&
                                         p.displacementGivenAsB == q.displacementGivenAsB));
    };
    const auto differences = [&](const TCrystal& back) {
        std::vector<std::string> what;
        std::vector<bool> used(size_t(std::max(back.unitCellAtomCount, 0)), false);
        int changed = 0;
        for (const AtomSite& b : before) {
            int i = 0;
            while (i < back.unitCellAtomCount && (used[size_t(i)] || !same(b, back.cellAtoms[i])))
                ++i;
            if (i < back.unitCellAtomCount)
                used[size_t(i)] = true;
            else if (++changed <= 3)
                what.push_back(std::string("atom ") + elementOf(b) + " at " + std::to_string(b.x) + " " +
                               std::to_string(b.y) + " " + std::to_string(b.z) + " (occupancy " +
                               std::to_string(b.occupancy) + ", uncertainties " +
                               std::to_string(b.coordinateUncertainty[0]) + " " +
                               std::to_string(b.coordinateUncertainty[1]) + " " +
                               std::to_string(b.coordinateUncertainty[2]) + " " +
                               std::to_string(b.occupancyUncertainty) + " " +
                               std::to_string(b.displacementUncertainty) + ") came back otherwise");
        }
        if (changed > 3)
            what.push_back(std::to_string(changed) + " of " + std::to_string(before.size()) +
                           " atoms came back otherwise");
        return what;
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    const QString cifPath = QDir(folder).filePath(QStringLiteral("edited.cif"));
    writeFile(cifPath, cifExportText(crystal));
    bool cifOk = false;
    Crystals back = openCif(cifPath, &cifOk);
    out.emplace_back("edited-cif", cifOk && back.size() == 1 ? differences(*back[0])
                                                             : std::vector<std::string>{"does not read back"});
    const QByteArray at = vantrelFileText(crystal);
    auto record = std::make_unique<StructureFileRecord>(at.constData(), kStructureFileNative);
    if (!record->ok) {
        out.emplace_back("edited-at", std::vector<std::string>{"does not read back"});
    } else {
        TCrystal fromAt(record.release());
        out.emplace_back("edited-at", differences(fromAt));
    }
    return out;
}

// A sweep over a folder of real CIF files, run by hand: each crystal saved
// as CIF, .at and XYZ, and as CIF again from the .at reopened, and compared
// with what the writer was given; then one atom edited and the crystal saved
// again (editedSaveDifferences). QUARVEX_SAVE_SWEEP_DIR names the folder,
// QUARVEX_SAVE_SWEEP_OUT the report (a line per difference, then a summary).
TEST(WriterRoundTrip, RealFileSweep)
{
    const QString folder = qEnvironmentVariable("QUARVEX_SAVE_SWEEP_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUARVEX_SAVE_SWEEP_DIR names no folder";
    QFile report(qEnvironmentVariable("QUARVEX_SAVE_SWEEP_OUT", QStringLiteral("save_sweep.txt")));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTemporaryDir scratch;
    int files = 0, opened = 0, crystalsCompared = 0, filesDiffering = 0;
    std::map<std::string, int> differingByWriter;
    QStringList paths;
    QDirIterator walk(folder, {QStringLiteral("*.cif"), QStringLiteral("*.CIF")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        paths << walk.next();
    paths.sort();
    // QUARVEX_SAVE_SWEEP_SHARD=i/n takes every n-th file from the i-th.
    const QStringList shard = qEnvironmentVariable("QUARVEX_SAVE_SWEEP_SHARD", QStringLiteral("0/1")).split('/');
    const int shardIndex = shard.value(0).toInt(), shardCount = std::max(1, shard.value(1).toInt());
    for (qsizetype p = 0; p < paths.size(); ++p) {
        if (int(p % shardCount) != shardIndex)
            continue;
        const QString& path = paths[p];
        ++files;
        scriptedUi().clear();
        bool ok = false;
        Crystals crystals = openCif(path, &ok);
        if (!ok || crystals.empty())
            continue;
        ++opened;
        bool differs = false;
        const QString name = QDir(folder).relativeFilePath(path);
        const auto tell = [&](size_t block, const char* writer, const std::vector<std::string>& what) {
            if (what.empty())
                return;
            differs = true;
            ++differingByWriter[writer];
            std::string line = name.toStdString() + " [" + std::to_string(block) + "] " + writer + ":";
            for (const std::string& w : what)
                line += " " + w + ";";
            report.write(line.c_str());
            report.write("\n");
            report.flush();
        };
        for (size_t n = 0; n < crystals.size(); ++n) {
            TCrystal& crystal = *crystals[n];
            if (int64_t(crystal.unitCellAtomCount) > 200000)
                continue;
            ++crystalsCompared;
            const Reading written = readingOf(crystal);
            const QByteArray cif = cifExportText(crystal);
            const QString cifPath = scratch.filePath(QStringLiteral("sweep.cif"));
            writeFile(cifPath, cif);
            bool cifOk = false;
            Crystals back = openCif(cifPath, &cifOk);
            if (!cifOk || back.size() != 1)
                tell(n, "cif", {"does not read back"});
            else
                tell(n, "cif", readingDifferences(readingOf(*back[0]), written));

            const QByteArray at = vantrelFileText(crystal);
            auto record = std::make_unique<StructureFileRecord>(at.constData(), kStructureFileNative);
            if (!record->ok) {
                tell(n, "at", {"does not read back: " + scriptedUi().messages().join('|').toStdString()});
            } else {
                TCrystal fromAt(record.release());
                tell(n, "at", readingDifferences(readingOf(fromAt), written));
                // The same file without what follows the eleven values of
                // its atom lines and the six of its cell line, as .at files
                // were written before: what the structure then reopened as.
                if (qEnvironmentVariable("QUARVEX_SAVE_SWEEP_PLAIN_AT") == QStringLiteral("1")) {
                    QByteArray plain;
                    int lineNumber = 0;
                    for (const QByteArray& line : at.split('\n')) {
                        ++lineNumber;
                        const QList<QByteArray> words = line.simplified().split(' ');
                        const bool cellLine = lineNumber == 3, atomLine = words.size() > 11 && words[11].contains('=');
                        plain += (cellLine || atomLine) ? words.mid(0, cellLine ? 6 : 11).join(' ') : line;
                        plain += '\n';
                    }
                    plain.chop(1);
                    auto old = std::make_unique<StructureFileRecord>(plain.constData(), kStructureFileNative);
                    if (old->ok) {
                        TCrystal fromPlain(old.release());
                        Reading plainReading = readingOf(fromPlain), structureOnly = written;
                        std::vector<std::string> what;
                        for (const std::string& w : readingDifferences(plainReading, structureOnly))
                            if (w.find(" in the cell") != std::string::npos)
                                what.push_back(w);
                        tell(n, "plain-at-structure", what);
                        std::vector<std::string> given, labels;
                        for (const std::string& w : readingDifferences(plainReading, structureOnly)) {
                            if (w.find("displacement") != std::string::npos)
                                given.push_back(w);
                            if (w.rfind("label", 0) == 0)
                                labels.push_back(w);
                        }
                        tell(n, "plain-at-displacement", given);
                        tell(n, "plain-at-labels", labels);
                    }
                }
                const QByteArray again = cifExportText(fromAt);
                if (cifBody(again) != cifBody(cif)) {
                    tell(n, "at-then-cif", {"another CIF text than the one written from the file"});
                    if (const QString keep = qEnvironmentVariable("QUARVEX_KEEP_SAVED"); !keep.isEmpty()) {
                        const QString stem = keep + '/' + QFileInfo(path).completeBaseName() + QStringLiteral("_%1").arg(n);
                        writeFile(stem + QStringLiteral(".cif"), cif);
                        writeFile(stem + QStringLiteral(".at"), at);
                        writeFile(stem + QStringLiteral(".again.cif"), again);
                    }
                }
            }

            crystal.buildDisplayList();
            const QByteArray xyz = xyzFileText(crystal, false);
            StructureFileRecord fromXyz(xyz.constData(), kStructureFileXyz);
            std::map<std::string, int> shown;
            for (const auto& [atom, place] : blockAtoms(crystal))
                ++shown[elementOf(*atom)];
            if (!fromXyz.ok)
                tell(n, "xyz", {"does not read back"});
            else if (recordCounts(fromXyz) != shown)
                tell(n, "xyz", {"other atoms per element"});

            // Last, as it changes the crystal: one atom edited, then saved.
            if (int64_t(crystal.unitCellAtomCount) <= 20000)
                for (const auto& [writer, what] : editedSaveDifferences(crystal, scratch.path()))
                    tell(n, writer.c_str(), what);
        }
        filesDiffering += differs ? 1 : 0;
    }
    std::string summary = "files " + std::to_string(files) + ", opened " + std::to_string(opened) + ", crystals " +
                          std::to_string(crystalsCompared) + ", files differing " + std::to_string(filesDiffering);
    for (const auto& [writer, count] : differingByWriter)
        summary += ", " + writer + " " + std::to_string(count);
    report.write((summary + "\n").c_str());
    std::printf("%s\n", summary.c_str());
}

// A tab in a site label (written %09 on an atom line) is a character CIF
// keeps within quotes: it is written so, and read back as the same label.
TEST(WriterRoundTrip, ATabInALabelIsKeptThroughEveryWriter)
{
    const QByteArray at = "T\n1\n4 4 4 90 90 90\n2\n0 0 1\n1 1\n2 1\n"
                          "1 H 0.1 0.2 0.3 0.5 1 0.1 0.2 0.3 0.7 site=H%091\n"
                          "1 H 0.6 0.2 0.3 0.5 1 0.1 0.2 0.3 0.7 site=H%201\n"
                          "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n1.5 0\n0 0 0 0\nx,y,z\n";
    auto record = std::make_unique<StructureFileRecord>(at.constData(), kStructureFileNative);
    ASSERT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
    TCrystal crystal(record.release());
    const QByteArray cif = cifExportText(crystal, QStringLiteral("tab"));
    EXPECT_TRUE(cif.contains("'H\t1'  H  ")) << cif.toStdString();
    EXPECT_TRUE(cif.contains("'H 1'  H  ")) << cif.toStdString();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tab.cif"));
    ASSERT_TRUE(writeFile(path, cif));
    const Crystals read = openCif(path);
    ASSERT_EQ(read.size(), 1u);
    std::set<std::string> labels;
    for (int i = 0; i < read[0]->basisAtomCount; ++i)
        labels.insert(read[0]->basisAtoms[i].siteLabel());
    EXPECT_EQ(labels, (std::set<std::string>{"H\t1", "H 1"}));
    // The native writer keeps it as it read it.
    EXPECT_TRUE(vantrelFileText(*read[0]).contains(" site=H%091 "));
}
