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
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_writer.h"
#include "model/crystal/crystal.h"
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
// (element, position, occupancy; sorted, as the readers may reorder them) and
// the unit cell's atoms and occupancy per element.
struct Reading {
    double cell[6] = {};
    int group = 0;
    std::vector<std::string> operators;
    std::vector<std::tuple<std::string, double, double, double, double>> sites;
    std::map<std::string, std::pair<int, double>> cellPerElement;
};

Reading readingOf(const TCrystal& crystal)
{
    Reading r;
    const double values[6] = {crystal.a, crystal.b, crystal.c, crystal.alpha, crystal.beta, crystal.gamma};
    std::copy(values, values + 6, r.cell);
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
        if (atom.occupancy > 0.0)
            r.sites.emplace_back(elementOf(atom), atom.x, atom.y, atom.z, atom.occupancy);
    }
    std::sort(r.sites.begin(), r.sites.end());
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        auto& [count, occupancy] = r.cellPerElement[elementOf(crystal.cellAtoms[i])];
        ++count;
        occupancy += crystal.cellAtoms[i].occupancy;
    }
    return r;
}

// The reading back against the reading written, within the digits the
// format keeps (tolerance; 0 for the CIF writer, which writes exact digits).
void expectSameReading(const Reading& back, const Reading& written, double tolerance)
{
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(back.cell[k], written.cell[k], tolerance + 1e-12) << "cell value " << k;
    // A crystal that knows no group (1: a magnetic file's operators) may be
    // written under the group its operators form, which is read back.
    if (written.group != 1)
        EXPECT_EQ(back.group, written.group);
    EXPECT_EQ(back.operators, written.operators);
    ASSERT_EQ(back.sites.size(), written.sites.size());
    for (size_t i = 0; i < back.sites.size(); ++i) {
        const auto& [element, x, y, z, occupancy] = back.sites[i];
        const auto& [element0, x0, y0, z0, occupancy0] = written.sites[i];
        EXPECT_EQ(element, element0) << "site " << i;
        EXPECT_NEAR(x, x0, tolerance + 1e-12) << element0 << " site " << i;
        EXPECT_NEAR(y, y0, tolerance + 1e-12) << element0 << " site " << i;
        EXPECT_NEAR(z, z0, tolerance + 1e-12) << element0 << " site " << i;
        EXPECT_NEAR(occupancy, occupancy0, tolerance + 1e-12) << element0 << " site " << i;
    }
    ASSERT_EQ(back.cellPerElement.size(), written.cellPerElement.size());
    for (const auto& [element, written0] : written.cellPerElement) {
        const auto found = back.cellPerElement.find(element);
        ASSERT_NE(found, back.cellPerElement.end()) << element;
        EXPECT_EQ(found->second.first, written0.first) << element << " atoms in the cell";
        EXPECT_NEAR(found->second.second, written0.second, 1e-4) << element << " occupancy in the cell";
    }
}

// The XYZ file holds the shown atoms in angstroms; its reader boxes them
// with 2 angstroms to spare and groups them by element. The atoms read back
// must be those written, element and place.
void expectXyzReadsBack(TCrystal& crystal, const QByteArray& text)
{
    StructureFileRecord record(text.constData(), kStructureFileXyz);
    ASSERT_TRUE(record.ok) << scriptedUi().messages().join('|').toStdString();
    ASSERT_EQ(record.atomCount, crystal.displayCount);
    using Atom = std::tuple<std::string, double, double, double>;
    double low[3] = {1e300, 1e300, 1e300};
    std::vector<Atom> written, read;
    for (int i = 0; i < crystal.displayCount; ++i) {
        const AtomSite& atom = crystal.displayAtoms[i].atom;
        const Vector3 p = crystal.fractionalToCartesian(Vector3(
            atom.x - crystal.numCellsA / 2.0, atom.y - crystal.numCellsB / 2.0, atom.z - crystal.numCellsC / 2.0));
        written.emplace_back(elementOf(atom), p.x, p.y, p.z);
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
                expectSameReading(readingOf(*back[0]), written, 0.0);
            }

            // .at: six decimals, the cell in single precision.
            const QByteArray at = vantrelFileText(crystal);
            auto record = std::make_unique<StructureFileRecord>(at.constData(), kStructureFileNative);
            ASSERT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
            {
                SCOPED_TRACE(".at");
                TCrystal fromAt(record.release()); // the crystal keeps its record
                expectSameReading(readingOf(fromAt), written, 2e-6);
            }

            // XYZ: the shown atoms.
            crystal.buildDisplayList();
            const QByteArray xyz = xyzFileText(crystal, false);
            {
                SCOPED_TRACE("XYZ");
                expectXyzReadsBack(crystal, xyz);
            }
            if (!keep.isEmpty()) {
                const QDir out(keep);
                writeFile(out.filePath(stem + QStringLiteral(".cif")), cif);
                writeFile(out.filePath(stem + QStringLiteral(".at")), at);
                writeFile(out.filePath(stem + QStringLiteral(".xyz")), xyz);
                QFile::copy(path, out.filePath(stem + QStringLiteral(".source.cif")));
            }
        }
    }
    EXPECT_GE(crystalsWritten, 30);
}
