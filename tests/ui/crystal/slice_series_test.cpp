#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QAction>
#include <QDialog>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "crystal_window_test.h"
#include "model/crystal/microscope.h"
#include "model/crystal/slice_series.h"
#include "model/crystal/structure_file_text.h"
#include "slice_stack_check.h"
#include "structure_file_test_support.h"
#include "ui/crystalview/crystal_window.h"

using namespace structure_test;

namespace {

// The user's answer in the number-of-slices dialog.
void chooseSlices(int n)
{
    scriptedUi().queueDialog([n](QDialog* d) {
        d->findChild<QSpinBox*>("numSlices")->setValue(n);
        d->accept();
    });
}

std::unique_ptr<StructureFileRecord> readSlab(const QString& path)
{
    return std::unique_ptr<StructureFileRecord>(readStructureFile(path, kStructureFileNative));
}

// Silicon-like P1 cell: atoms at four heights.
void buildLayered(TCrystal& crystal)
{
    buildCrystal(crystal, 5.43, 5.43, 5.43, 90, 90, 90,
                 {{14, 0, 0, 0}, {14, 0.5, 0.5, 0.5}, {14, 0.25, 0.25, 0.25}, {14, 0.75, 0.75, 0.75},
                  {14, 0.5, 0, 0}},
                 1);
    crystal.setName("Si");
}

// The slab of n that holds fractional height z in a cell c angstroms high,
// counted plainly: slab k spans [k c / n, (k + 1) c / n), a height less than
// 0.0001 angstrom below a bound counts as on it, and the top of the cell is
// the bottom of the next cell.
int slabHolding(double z, double c, int n)
{
    return static_cast<int>(std::floor((z * c + 0.0001) / (c / n))) % n;
}

class SliceCommand : public CrystalWindowTest
{
};

} // namespace

TEST(SliceSeries, ProposedNumberFromTheLargestGap)
{
    std::vector<AtomSite> atoms(4);
    const double heights[] = {0, 0.25, 0.5, 0.75};
    for (int i = 0; i < 4; ++i)
        atoms[i].z = heights[i];
    EXPECT_EQ(proposedSliceCount(atoms.data(), 4, 5.43), 4);
    atoms[2].z = 0.25; // largest gap now 0.5
    EXPECT_EQ(proposedSliceCount(atoms.data(), 4, 5.43), 2);
    EXPECT_EQ(proposedSliceCount(atoms.data(), 1, 5.43), 1);
    for (AtomSite& atom : atoms)
        atom.z = 0.3;
    EXPECT_EQ(proposedSliceCount(atoms.data(), 4, 5.43), 1); // no gap: one slab, no division by zero
    EXPECT_EQ(proposedSliceCount(nullptr, 0, 5.43), 1);
}

TEST(SliceSeries, CommandWritesSlabsThatReadBack)
{
    QTemporaryDir dir;
    TCrystal crystal;
    buildLayered(crystal);
    const QString base = dir.filePath("Si_");

    chooseSlices(4);
    scriptedUi().queueAnswer(base);
    sliceUnitCellToFiles(crystal);
    ASSERT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "dialog");
    EXPECT_EQ(scriptedUi().calls[0].text, "getNumberOfSlicesDialog");
    EXPECT_EQ(scriptedUi().calls[1].kind, "save");
    EXPECT_EQ(scriptedUi().calls[1].title, "Base File Name");

    const int perSlab[] = {2, 1, 1, 1};
    for (int u = 0; u < 4; ++u) {
        const auto slab = readSlab(base + QString::number(u) + ".at");
        ASSERT_TRUE(slab->ok) << u;
        EXPECT_EQ(slab->spaceGroupNumber, 1);
        EXPECT_EQ(slab->symmetryOperatorCount, 1);
        EXPECT_NEAR(slab->c, 1.3575, 1e-6);
        EXPECT_FLOAT_EQ(slab->a, 5.43f);
        ASSERT_EQ(slab->atomCount, perSlab[u]) << u;
        for (int i = 0; i < slab->atomCount; ++i)
            EXPECT_NEAR(slab->atoms[i].z, 0.0, 1e-6) << u;
    }
    EXPECT_FALSE(QFile::exists(base + "4.at"));

    // The exact layout of one slab file.
    QFile file(base + "1.at");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TMicroscope m;
    m = gSliceMicroscope;
    const std::vector<std::string> lines = splitLines(file.readAll());
    const std::vector<std::string> expected = {
        "Vantrel Structure File",
        "1",
        "5.43 5.43 1.3575 90.0 90.0 90.0",
        "2.0",
        "0 0 1",
        "1 1",
        "1 1",
        "1 Si 0.25 0.25 0.0 0.5 1.0",
        "CM300 0.600000 20.000000 0.150000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
        "0.000000 0.000000 0",
        "300.000000",
        "0.0 0.0",
        "100.00",
        "NO",
        "-600.000000",
        "1.500000 0.000000",
        " 0.000000 0.000000 0.000000 0.000000",
        "x,y,z",
        "1",
        "0.000000 0.000000 0.000000",
        "1",
        "0",
        "8.000000",
        "",
    };
    EXPECT_EQ(lines, expected);
}

TEST(SliceSeries, SlabMembership)
{
    QTemporaryDir dir;
    TCrystal crystal;
    buildLayered(crystal);
    const QString base = dir.filePath("two_");
    ASSERT_TRUE(writeSliceSeries(crystal, 2, base));
    for (int u = 0; u < 2; ++u) {
        const auto slab = readSlab(base + QString::number(u) + ".at");
        ASSERT_TRUE(slab->ok);
        ASSERT_EQ(slab->atomCount, u == 0 ? 3 : 2);
        EXPECT_NEAR(slab->atoms[slab->atomCount - 1].z, 0.5, 1e-6);
    }

    // An atom within 0.0001 angstrom below the top of the cell is the bottom
    // of the next cell: the first slab's. An atom that is not opaque belongs
    // to no slab, and is not counted as left out.
    TCrystal edge;
    buildCrystal(edge, 4, 4, 4, 90, 90, 90, {{29, 0, 0, 0}, {29, 0.5, 0.5, 1.0 - 0.00002 / 4}, {8, 0.5, 0.5, 0.5}},
                 1);
    for (int i = 0; i < edge.unitCellAtomCount; ++i)
        if (edge.cellAtoms[i].atomicNumber == 8)
            edge.cellAtoms[i].opacity = 0.5f;
    // The upper of two slabs would be empty, a file no reader takes: the
    // series is refused before anything is written, naming the count that
    // works.
    scriptedUi().clear();
    EXPECT_FALSE(writeSliceSeries(edge, 2, dir.filePath("edge_")));
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"Quarvex cannot cut the cell into 2 slices: slice 1 (2.000 to 4.000 Å) would hold no atom, "
                          "and a structure file without atoms cannot be read. Choose at most 1 slice: then every slice "
                          "holds atoms."});
    EXPECT_FALSE(QFile::exists(dir.filePath("edge_0.at")));
    EXPECT_FALSE(QFile::exists(dir.filePath("edge_1.at")));
    scriptedUi().clear();
    ASSERT_TRUE(writeSliceSeries(edge, 1, dir.filePath("edge_")));
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_EQ(readSlab(dir.filePath("edge_0.at"))->atomCount, 2);
}

TEST(SliceSeries, AtomsOutsideTheCellAreCountedOut)
{
    // A negative zero is the bottom of the cell (and is written as 0); a
    // height above the cell lands nowhere, and the user is told.
    QTemporaryDir dir;
    std::vector<AtomSite> atoms(3);
    const double heights[] = {-0.0, 0.5, 1.5};
    for (int i = 0; i < 3; ++i) {
        atoms[i].atomicNumber = 14;
        atoms[i].z = heights[i];
    }
    scriptedUi().clear();
    const int written =
        writeSliceFiles(atoms, SliceCell{5, 5, 10}, 2, [&](int u) { return dir.filePath(QString::number(u)); });
    EXPECT_EQ(written, 2);
    EXPECT_EQ(scriptedUi().messages(), QStringList{"There were 1 atoms that were not included in the slicing"});
    QFile first(dir.filePath("0"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = first.readAll().split('\n');
    ASSERT_GT(lines.size(), 7);
    EXPECT_EQ(lines[7].split(' ').value(4), "0.0") << lines[7].constData();
}

TEST(SliceSeries, SlicesTheWholeUnitCellOfASymmetricCrystal)
{
    // Body-centred iron: one basis atom, two unit-cell atoms at z = 0 and 0.5.
    QTemporaryDir dir;
    TCrystal crystal;
    buildCrystal(crystal, 2.8665, 2.8665, 2.8665, 90, 90, 90, {{26, 0, 0, 0}}, 229);
    ASSERT_EQ(crystal.unitCellAtomCount, 2);
    chooseSlices(2);
    scriptedUi().queueAnswer(dir.filePath("Fe_"));
    sliceUnitCellToFiles(crystal);
    for (int u = 0; u < 2; ++u) {
        const auto slab = readSlab(dir.filePath("Fe_%1.at").arg(u));
        ASSERT_TRUE(slab->ok);
        EXPECT_EQ(slab->atomCount, 1);
    }
}

TEST(SliceSeries, NothingIsWrittenWithoutAnswers)
{
    QTemporaryDir dir;
    QSettings().setValue("structurefile/opendirectory", dir.path());
    TCrystal crystal;
    buildLayered(crystal);
    sliceUnitCellToFiles(crystal); // the dialog cancelled
    chooseSlices(1);
    sliceUnitCellToFiles(crystal); // the base-name dialog cancelled
    chooseSlices(3);
    scriptedUi().queueAnswer(QString()); // empty path
    sliceUnitCellToFiles(crystal);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    // One atom: only one slab can be offered.
    TCrystal single;
    buildCrystal(single, 4, 4, 4, 90, 90, 90, {{29, 0, 0, 0}}, 1);
    scriptedUi().clear();
    sliceUnitCellToFiles(single);
    EXPECT_EQ(scriptedUi().calls.size(), 1u);

    // A base in a folder that does not exist: refused before anything is
    // asked or written, with the system's reason.
    scriptedUi().clear();
    chooseSlices(2);
    scriptedUi().queueAnswer(dir.filePath("missing/Si_"));
    sliceUnitCellToFiles(crystal);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_EQ(scriptedUi().messages()[0],
              "Unable to save the file " + dir.filePath("missing/Si_0.at") + "\nNo such file or directory");
    QSettings().remove("structurefile/opendirectory");
}

TEST_F(SliceCommand, EveryAtomLandsInOneSlabOfTheSeries)
{
    // A P1 cell 20 angstroms high: layers at the quarters, a carbon a file
    // rounded to just below the top, atoms on and just below slab bounds,
    // heights rounded as files print them, and a negative zero.
    const struct {
        int element;
        double z;
    } sites[] = {{14, 0.0},       {14, 0.25},       {14, 0.5},     {14, 0.75},   {6, 0.999996},
                 {8, -0.0},       {8, 1.0 - 1e-7}, {8, 0.5 - 2e-6}, {8, 1.0 / 3.0}, {8, 0.33333}, {8, 0.74999}};
    std::vector<Site> basis;
    for (size_t i = 0; i < std::size(sites); ++i)
        basis.push_back({sites[i].element, 0.08 * double(i), 0.1, sites[i].z});
    auto* crystal = new TCrystal;
    buildCrystal(*crystal, 5, 5, 20, 90, 90, 90, basis, 1);
    crystal->setName("Layers");
    auto* window = new TCrystalWindow(crystal, QString());
    ASSERT_EQ(crystal->unitCellAtomCount, static_cast<int>(std::size(sites)));
    QAction* slice = window->findChild<QAction*>("actionSlice_Unit_Cell_to_File");
    ASSERT_NE(slice, nullptr);

    QTemporaryDir dir;
    for (const int n : {2, 3, 4}) {
        SCOPED_TRACE(n);
        std::vector<int> expected(n, 0);
        for (const auto& site : sites)
            ++expected[slabHolding(site.z, 20.0, n)];
        const QString base = dir.filePath(QStringLiteral("n%1_").arg(n));
        scriptedUi().clear();
        chooseSlices(n);
        scriptedUi().queueAnswer(base);
        slice->trigger();
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('|').toStdString();
        for (int u = 0; u < n; ++u) {
            const auto slab = readSlab(base + QString::number(u) + ".at");
            ASSERT_TRUE(slab->ok) << u;
            EXPECT_EQ(slab->atomCount, expected[u]) << u;
            // Heights within the slab, up to the rounding allowed at its bottom.
            for (int i = 0; i < slab->atomCount; ++i) {
                EXPECT_GT(slab->atoms[i].z, -0.0001 / (20.0 / n)) << u;
                EXPECT_LT(slab->atoms[i].z, 1.0) << u;
            }
        }
        EXPECT_FALSE(QFile::exists(base + QString::number(n) + ".at"));
    }
}

TEST_F(SliceCommand, OneSlabHoldsTheWholeCell)
{
    // A single layer of atoms offers only one slab; a layered cell may be
    // cut into one as well. Either way the one file is the whole cell.
    const struct {
        const char* name;
        std::vector<Site> basis;
        int offered;
    } rows[] = {
        {"layer", {{6, 0.0, 0.0, 0.0}, {6, 1.0 / 3.0, 2.0 / 3.0, 0.0}, {7, 0.5, 0.5, -0.0}}, 1},
        {"layers", {{14, 0, 0, 0}, {14, 0.5, 0.5, 0.5}, {14, 0.25, 0.25, 0.25}, {14, 0.75, 0.75, 0.75}}, 4},
    };
    QTemporaryDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* crystal = new TCrystal;
        buildCrystal(*crystal, 5, 5, 6.7, 90, 90, 90, row.basis, 1);
        crystal->setName(row.name);
        auto* window = new TCrystalWindow(crystal, QString());
        const QString base = dir.filePath(QStringLiteral("%1_").arg(row.name));
        scriptedUi().clear();
        int offered = 0, largest = 0;
        scriptedUi().queueDialog([&](QDialog* d) {
            auto* box = d->findChild<QSpinBox*>("numSlices");
            offered = box->value();
            largest = box->maximum();
            box->setValue(1);
            d->accept();
        });
        scriptedUi().queueAnswer(base);
        window->findChild<QAction*>("actionSlice_Unit_Cell_to_File")->trigger();
        EXPECT_EQ(offered, row.offered);
        EXPECT_EQ(largest, row.offered);
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('|').toStdString();

        const auto slab = readSlab(base + "0.at");
        ASSERT_TRUE(slab->ok);
        EXPECT_NEAR(slab->c, 6.7, 1e-6);
        ASSERT_EQ(slab->atomCount, static_cast<int>(row.basis.size()));
        std::vector<double> heights, expected;
        for (int i = 0; i < slab->atomCount; ++i)
            heights.push_back(slab->atoms[i].z);
        for (const CrystalTestSite& site : row.basis)
            expected.push_back(std::fabs(site.zz));
        std::sort(heights.begin(), heights.end());
        std::sort(expected.begin(), expected.end());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(heights[i], expected[i], 1e-6);
        EXPECT_FALSE(QFile::exists(base + "1.at"));
    }
}

TEST(SliceSeries, ACrystalsSeriesStacksIntoItsCellOrIsRefusedNamingWhy)
{
    // The command on crystals of each system: where c is normal to a and b
    // (cubic, hexagonal, monoclinic on its c axis) the slices stacked are
    // the crystal, its gamma to the last digit; where it leans (monoclinic
    // on b, triclinic) the cell is refused before anything is asked.
    const struct {
        const char* name;
        double a, b, c, alpha, beta, gamma;
        std::vector<Site> basis;
        int group;
        int slices;
        const char* refusal; // null: sliced
    } rows[] = {
        {"Si", 5.4307, 5.4307, 5.4307, 90, 90, 90, {{14, 0, 0, 0}}, 227, 4, nullptr},
        {"ZnO", 3.2495, 3.2495, 5.2069, 90, 90, 120, {{30, 1.0 / 3, 2.0 / 3, 0}, {8, 1.0 / 3, 2.0 / 3, 0.382}}, 186, 2,
         nullptr},
        {"monoclinic c", 5.1, 6.2, 7.3, 90, 90, 103.4, {{26, 0.1, 0.2, 0.3}, {8, 0.4, 0.3, 0.7}}, 1, 2, nullptr},
        {"monoclinic b", 14.70, 14.88, 8.95, 90, 104.74, 90, {{17, 0.112, 0.187, 0.316}, {19, 0.305, 0.0, 0.712}}, 12,
         2, "the lattice has no repeat along that normal within 12 heights"},
        {"triclinic", 4.1, 4.6, 5.2, 80, 95, 100, {{26, 0.1, 0.1, 0.1}, {8, 0.45, 0.15, 0.2}}, 1, 2,
         "the lattice has no repeat along that normal within 12 heights"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        TCrystal crystal;
        buildCrystal(crystal, row.a, row.b, row.c, row.alpha, row.beta, row.gamma, row.basis, row.group);
        crystal.setName(row.name);
        const QString base = dir.filePath("slice_");
        scriptedUi().clear();
        chooseSlices(row.slices);
        scriptedUi().queueAnswer(base);
        sliceUnitCellToFiles(crystal);
        if (row.refusal) {
            ASSERT_EQ(scriptedUi().calls.size(), 1u);
            const QString said = scriptedUi().calls[0].text;
            EXPECT_TRUE(said.startsWith(QStringLiteral("Quarvex cannot slice the unit cell of %1: slices are stacked "
                                                       "along the normal of the cell's a-b plane")
                                            .arg(row.name)))
                << said.toStdString();
            EXPECT_TRUE(said.contains(row.refusal)) << said.toStdString();
            EXPECT_TRUE(said.contains("define one in a cross-section")) << said.toStdString();
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
            continue;
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("\n").toStdString();
        std::vector<AtomSite> atoms(crystal.cellAtoms, crystal.cellAtoms + crystal.unitCellAtomCount);
        int slices = 0;
        EXPECT_EQ(slice_stack::slicesHoldCell(crystal.a, crystal.b, crystal.c, crystal.alpha, crystal.beta,
                                              crystal.gamma, atoms, [&](int u) { return base + QString::number(u) + ".at"; },
                                              &slices),
                  "");
        EXPECT_EQ(slices, row.slices);
        // gamma written as the degrees that read back as the crystal's own.
        QFile first(base + "0.at");
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        const QList<QByteArray> cellLine = first.readAll().split('\n').value(2).split(' ');
        ASSERT_EQ(cellLine.size(), 6);
        EXPECT_EQ(cellLine[5].toStdString(), exactDegreesText(crystal.gamma));
    }
}

TEST(SliceSeries, EveryLatticeRepeatAlongTheNormalIsFoundOrItsTallerStackOffered)
{
    // P 1 cells whose c leans from the normal of their a-b plane. Where the
    // cell holds a lattice point inside its a-b face (a translation by
    // (1/2, 1/2, 0) carries every atom onto a like one), c + a/2 + b/2 is
    // the repeat along the normal one height long, and the series stacks
    // into the crystal. Where the lattice repeats along it only every 3
    // heights (3 c + a), the stack 3 heights high is offered: sliced, it
    // holds three cells; declined, nothing is written or said.
    const double centredC = std::sqrt(38.0), thirdC = std::sqrt(25.0 + 16.0 / 9.0);
    const struct {
        const char* name;
        double c, alpha, beta;
        std::vector<Site> basis;
        int heights;     // of the stack
        bool slice;      // the answer to the offer of a taller stack
    } rows[] = {
        {"centred", centredC, std::acos(-3.0 / centredC) * 180.0 / M_PI, std::acos(-2.0 / centredC) * 180.0 / M_PI,
         {{26, 0, 0, 0}, {26, 0.5, 0.5, 0}, {8, 0.1, 0.2, 0.5}, {8, 0.6, 0.7, 0.5}}, 1, false},
        {"three heights", thirdC, 90.0, std::acos(-4.0 / 3.0 / thirdC) * 180.0 / M_PI,
         {{26, 0, 0, 0}, {8, 0.3, 0.4, 0.5}}, 3, true},
        {"three heights declined", thirdC, 90.0, std::acos(-4.0 / 3.0 / thirdC) * 180.0 / M_PI,
         {{26, 0, 0, 0}, {8, 0.3, 0.4, 0.5}}, 3, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        TCrystal crystal;
        buildCrystal(crystal, 4.0, 6.0, row.c, row.alpha, row.beta, 90.0, row.basis, 1);
        crystal.setName("Leaning");
        const QString base = dir.filePath("slice_");
        scriptedUi().clear();
        if (row.heights > 1)
            scriptedUi().queueAnswer(row.slice ? 0 : 1);
        chooseSlices(2);
        scriptedUi().queueAnswer(base);
        sliceUnitCellToFiles(crystal);
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("\n").toStdString();
        const auto& calls = scriptedUi().calls;
        ASSERT_FALSE(calls.empty());
        if (row.heights > 1) {
            EXPECT_EQ(calls[0].kind, "question");
            EXPECT_EQ(calls[0].title, "Slice Unit Cell To Files");
            EXPECT_TRUE(calls[0].text.startsWith("The unit cell of Leaning has no stack one height high: slices are "
                                                 "stacked along the normal of the cell's a-b plane"))
                << calls[0].text.toStdString();
            EXPECT_TRUE(calls[0].text.contains("the lattice repeats along that normal only every 3 heights (15.0000 "
                                               "\u00c5, the cell's lattice vector [1 0 3])"))
                << calls[0].text.toStdString();
            EXPECT_TRUE(calls[0].text.contains("Quarvex can slice the stack 3 heights high instead"))
                << calls[0].text.toStdString();
        } else {
            EXPECT_NE(calls[0].kind, "question");
        }
        if (row.heights > 1 && !row.slice) {
            EXPECT_EQ(calls.size(), 1u);
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
            continue;
        }
        // The cell's atoms in each height of the stack.
        std::vector<AtomSite> atoms;
        for (int k = 0; k < row.heights; ++k)
            for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
                AtomSite atom = crystal.cellAtoms[i];
                atom.z = (atom.z + k) / row.heights;
                atoms.push_back(atom);
            }
        int slices = 0;
        EXPECT_EQ(slice_stack::slicesHoldCell(crystal.a, crystal.b, row.heights * crystal.c, crystal.alpha,
                                              crystal.beta, crystal.gamma, atoms,
                                              [&](int u) { return base + QString::number(u) + ".at"; }, &slices),
                  "");
        EXPECT_EQ(slices, 2);
    }
}
