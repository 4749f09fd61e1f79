// Reflection tables of cells with oblique axes, HOLZ lines whose projected g
// lies almost along screen x, and Kikuchi lines of higher Laue zones, against
// the committed reference of tools/cell_references.py diffraction
// (python3-gemmi structure factors, numpy geometry).

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "diffraction_test_support.h"

namespace {

using Index = std::tuple<int, int, int>;

struct Table {
    double gMax = 0.0;
    int count = 0, most[3] = {0, 0, 0};
    std::vector<std::pair<Index, double>> potentials;
};

struct Lines {
    double zone[3] = {0, 0, 0};
    double kV = 0, gMax = 0, vMin = 0, limit = 0, k = 0;
    int count = 0;
    std::map<Index, std::vector<double>> distances;
};

struct ReferenceCrystal {
    double cell[6] = {};
    std::vector<CrystalTestSite> sites;
    std::vector<Table> tables;
    Lines holz, kikuchi;
};

std::map<std::string, ReferenceCrystal> readReference()
{
    std::map<std::string, ReferenceCrystal> out;
    std::ifstream in(std::string(QUARVEX_TEST_DATA_DIR) + "/oblique_cell_reference.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    ReferenceCrystal* current = nullptr;
    Lines* lines = nullptr;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "crystal") {
            std::string name;
            f >> name;
            current = &out[name];
            for (double& v : current->cell)
                f >> v;
        } else if (tag == "site") {
            CrystalTestSite s{};
            f >> s.z >> s.x >> s.y >> s.zz >> s.B >> s.occupancy;
            current->sites.push_back(s);
        } else if (tag == "table") {
            Table t;
            f >> t.gMax >> t.count >> t.most[0] >> t.most[1] >> t.most[2];
            current->tables.push_back(t);
        } else if (tag == "vg") {
            int h, k, l;
            double v;
            f >> h >> k >> l >> v;
            current->tables.back().potentials.push_back({{h, k, l}, v});
        } else if (tag == "holz" || tag == "kikuchi") {
            std::string name;
            f >> name;
            lines = tag == "holz" ? &out[name].holz : &out[name].kikuchi;
            f >> lines->zone[0] >> lines->zone[1] >> lines->zone[2] >> lines->kV >> lines->gMax >> lines->vMin >>
                lines->limit >> lines->k;
        } else if (tag == "holzline" || tag == "kikuchiline") {
            int h, k, l, n = 0;
            f >> h >> k >> l;
            if (tag == "kikuchiline")
                f >> n;
            double d;
            while (f >> d)
                lines->distances[{h, k, l}].push_back(d);
        } else if (tag == "holzcount" || tag == "kikuchicount") {
            f >> lines->count;
        }
    }
    return out;
}

TCrystal* crystalOf(const ReferenceCrystal& c)
{
    return makeCrystal(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], c.sites);
}

// Distance (1/A) of a drawn line from the pattern centre.
double distanceFromCentre(const PatternLine& line, const TRecipLattice& lattice)
{
    const double dx = line.x2 - line.x1, dy = line.y2 - line.y1;
    const double cross = (lattice.centreX - line.x1) * dy - (lattice.centreY - line.y1) * dx;
    return std::fabs(cross) / std::hypot(dx, dy) / lattice.cameraLength;
}

std::unique_ptr<TRecipLattice> orientedPattern(const ReferenceCrystal& c, const Lines& lines,
                                               DiffractionPatternKind kind)
{
    auto lattice = makePattern(crystalOf(c), kind);
    lattice->bounds = QRect(0, 0, 750, 620);
    lattice->voltage = static_cast<float>(lines.kV);
    lattice->wavelength = TRecipLattice::wavelengthOfVoltage(lattice->voltage);
    lattice->maxGVector = static_cast<float>(lines.gMax);
    lattice->minStructureFactor = static_cast<float>(lines.vMin);
    lattice->recomputeReflections();
    lattice->setZoneAxis(Vector4(lines.zone[0], lines.zone[1], lines.zone[2]));
    return lattice;
}

void paint(TRecipLattice& lattice)
{
    QImage image(750, 620, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    lattice.draw(&painter);
}

} // namespace

// Every reflection inside the largest g is in the table, however oblique the
// axes: |h| may reach g |a|, well beyond g / a* on a rhombohedral or
// triclinic cell.
TEST(ObliqueCells, TableHoldsEveryReflectionInsideTheLargestG)
{
    const auto reference = readReference();
    for (const char* name : {"V2O3", "oblique"}) {
        const ReferenceCrystal& c = reference.at(name);
        ASSERT_FALSE(c.tables.empty()) << name;
        for (const Table& t : c.tables) {
            SCOPED_TRACE(testing::Message() << name << " g " << t.gMax);
            auto lattice = makePattern(crystalOf(c));
            lattice->maxGVector = static_cast<float>(t.gMax);
            ASSERT_TRUE(lattice->recomputeReflections());
            EXPECT_GE(lattice->hMax, t.most[0]);
            EXPECT_GE(lattice->kMax, t.most[1]);
            EXPECT_GE(lattice->lMax, t.most[2]);
            const float g2 = static_cast<float>(t.gMax * t.gMax);
            int inside = 0;
            for (const Reflection& r : lattice->reflections)
                inside += (r.h != 0 || r.k != 0 || r.l != 0) && r.gSquared <= g2;
            EXPECT_EQ(inside, t.count);
            for (const auto& [hkl, v] : t.potentials) {
                const auto [h, k, l] = hkl;
                const Reflection* r = lattice->findReflection(h, k, l);
                ASSERT_NE(r, nullptr) << h << " " << k << " " << l;
                EXPECT_NEAR(r->potential, v, 1e-3 * v + 1e-4) << h << " " << k << " " << l;
            }
        }
    }
}

// ZnO along [001]: the projections of many (h k 1) lie within a few 1e-7 of
// screen x. Every line drawn crosses the central disc, at the distance the
// Bragg condition gives, and no other line is drawn.
TEST(ObliqueCells, HOLZLinesCrossTheCentralDiscOnly)
{
    const auto reference = readReference();
    const ReferenceCrystal& c = reference.at("ZnO");
    const Lines& ref = c.holz;
    ASSERT_GT(ref.count, 0);
    auto lattice = orientedPattern(c, ref, kKinematicalCBEDPattern);
    lattice->centralDiskRadius = static_cast<float>(ref.limit);
    lattice->showHOLZLines = true;
    paint(*lattice);
    EXPECT_EQ(static_cast<int>(lattice->holzLines.size()), ref.count);
    const double disc = ref.limit * lattice->cameraLength;
    for (const PatternLine& line : lattice->holzLines) {
        const Index hkl{int(line.h), int(line.k), int(line.l)};
        SCOPED_TRACE(testing::Message() << line.h << " " << line.k << " " << line.l);
        ASSERT_EQ(ref.distances.count(hkl), 1u);
        for (const auto& [x, y] : {std::pair{line.x1, line.y1}, std::pair{line.x2, line.y2}})
            EXPECT_LE(std::hypot(x - lattice->centreX, y - lattice->centreY), disc + 1.0);
        // Whole-pixel end points: within a pixel of the reference.
        EXPECT_NEAR(distanceFromCentre(line, *lattice), ref.distances.at(hkl)[0], 1.0 / lattice->cameraLength);
    }
}

// V2O3 along [111] with the higher Laue zones: a zero-layer reflection draws
// its bisector (the opposite one comes with -g), one of the first Laue zone
// both lines of its Bragg condition, neither at half its projection.
TEST(ObliqueCells, KikuchiLinesOfHigherLaueZonesMeetTheBraggCondition)
{
    const auto reference = readReference();
    const ReferenceCrystal& c = reference.at("V2O3");
    const Lines& ref = c.kikuchi;
    ASSERT_GT(ref.count, 0);
    auto lattice = orientedPattern(c, ref, kSADPattern);
    lattice->maxExcitationError = static_cast<float>(ref.limit);
    lattice->drawKikuchiLines = true;
    lattice->includeHOLZLines = true;
    paint(*lattice);
    EXPECT_EQ(static_cast<int>(lattice->kikuchiLines.size()), ref.count);
    std::map<Index, std::vector<double>> drawn;
    for (const PatternLine& line : lattice->kikuchiLines)
        drawn[{int(line.h), int(line.k), int(line.l)}].push_back(distanceFromCentre(line, *lattice));
    int higher = 0;
    for (const auto& [hkl, expected] : ref.distances) {
        const auto [h, k, l] = hkl;
        SCOPED_TRACE(testing::Message() << h << " " << k << " " << l);
        ASSERT_EQ(drawn.count(hkl), 1u);
        std::vector<double> got = drawn.at(hkl), want = expected;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 2e-3);
        higher += want.size() == 2;
    }
    EXPECT_GT(higher, 0);
}
