// Painting of patterns into a 750 x 620 image:
//  (a) the 500-atom 20 A cell as a SAD pattern along [001] (571,787 table
//      entries), against a plain pass that projects every entry of the same
//      table (one 3 x 3 product each), and with double diffraction of the
//      pattern with itself against without;
//  (b) silicon along [1 1 0] with double diffraction at G = 2 and 4;
//  (c) silicon CBED along [1 1 1] with HOLZ lines.
//  (d) a silicon matrix along [1 1 0] with three precipitates (silicon,
//      nickel, nickel disilicide; cube on cube, the last two turned about the
//      beam) as one matrix/precipitate pattern, with double diffraction of
//      the matrix with itself and with each precipitate against without.
// BM_SiliconSADFromStructure builds the silicon lattice at G = 2 along
// [1 1 0] at 200 kV and paints it once: bench/sad_pattern_peer.py times it
// back to back with python3-pymatgen's TEMCalculator on the same request.
// BM_SupercellSADFromStructure/threads does the same for a 5 x 5 x 5
// silicon supercell (1000 atoms in P1, a = 27.155 A: a 3-D table of 109^3
// entries, structure factors of those the pattern reaches) on 1, 2 and all
// cores of the program's pool; the peer
// script times TEMCalculator (zero layer only) on the same supercell.
// BM_LargeSupercellSAD/threads builds and paints the pattern of an 11 x 11 x 11
// silicon supercell (10,648 atoms in P1, a = 59.741 A) along [1 1 0] at
// G = 2, Kikuchi lines and HOLZ layers on, as a new pattern has them: a
// table of 14.3 million entries. BM_LargeSupercellPymatgen times
// TEMCalculator.get_pattern (zero layer only) on the same supercell under
// /usr/bin/python3; it is skipped when the interpreter or python3-pymatgen
// is missing. Measured on the 8-core development machine under the load of
// other builds (load average 9 to 16): the full 3-D table took 131 s on all
// cores; the table of the reflections the pattern reaches (271,419 of the
// 7,144,811 within G = 2, the same 47 spots drawn) takes 7.5 s on one core,
// 4.7 s on two and 4.2 s on all, against 24.5 s for pymatgen's zero layer
// (0.17 of its time on all cores, 0.31 on one). Of one core's time about
// two thirds are the structure factors and a fifth the clearing of the
// 448 MB table.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include "model/diffraction/matrix_precipitate_diffraction_pattern.h"
#include "diffraction_cases.h"
#include "pool_threads.h"

namespace {

QImage& canvas()
{
    static QImage image(750, 620, QImage::Format_ARGB32_Premultiplied);
    return image;
}

void paintOnce(TRecipLattice& lattice, bool doubleDiffraction)
{
    QImage& image = canvas();
    image.fill(Qt::white);
    QPainter painter(&image);
    lattice.draw(&painter);
    if (doubleDiffraction)
        lattice.drawDoubleDiffraction(&painter, lattice, 5.0f);
}

std::unique_ptr<TRecipLattice> largeCellPattern()
{
    auto lattice = bench::makePatternLattice(bench::makeCubicCrystal(20.0, bench::largeCellSites()), kSADPattern, 2.0f);
    lattice->bounds = QRect(0, 0, 750, 620);
    lattice->setZoneAxis(Vector4(0, 0, 1));
    return lattice;
}

std::unique_ptr<TRecipLattice> siliconPattern(DiffractionPatternKind kind, float gMax, const Vector4& zone)
{
    auto lattice = bench::makePatternLattice(bench::makeCubicCrystal(5.431, bench::siliconSites()), kind, gMax);
    lattice->bounds = QRect(0, 0, 750, 620);
    lattice->setZoneAxis(zone);
    return lattice;
}

void BM_LargeCellSAD(benchmark::State& state)
{
    auto lattice = largeCellPattern();
    const bool doubleDiffraction = state.range(0) != 0;
    lattice->drawKikuchiLines = state.range(1) != 0;
    for (auto _ : state)
        paintOnce(*lattice, doubleDiffraction);
    int drawn = 0;
    for (const Reflection& r : lattice->reflections)
        drawn += r.drawn;
    state.counters["entries"] = static_cast<double>(lattice->entryCount());
    state.counters["drawn"] = drawn;
    state.counters["kikuchiLines"] = static_cast<double>(lattice->kikuchiLines.size());
    state.SetLabel(std::string(doubleDiffraction ? "double diffraction" : "spots")
                   + (lattice->drawKikuchiLines ? ", Kikuchi lines" : ""));
}

// The plain pass: every entry projected once (D x g), nothing else.
void BM_LargeCellPlainProjection(benchmark::State& state)
{
    auto lattice = largeCellPattern();
    Matrix4 d;
    lattice->drawingProjection(d);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Reflection& r : lattice->reflections) {
            const float x = static_cast<float>(d[0][0] * r.h + d[0][1] * r.k + d[0][2] * r.l);
            const float y = static_cast<float>(d[1][0] * r.h + d[1][1] * r.k + d[1][2] * r.l);
            const float z = static_cast<float>(d[2][0] * r.h + d[2][1] * r.k + d[2][2] * r.l);
            sum += x + y + z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["entries"] = static_cast<double>(lattice->entryCount());
}

void BM_SiliconDoubleDiffraction(benchmark::State& state)
{
    auto lattice = siliconPattern(kSADPattern, static_cast<float>(state.range(0)), Vector4(1, 1, 0));
    for (auto _ : state)
        paintOnce(*lattice, true);
    state.counters["entries"] = static_cast<double>(lattice->entryCount());
}

void BM_SiliconCBEDWithHOLZLines(benchmark::State& state)
{
    auto lattice = siliconPattern(kKinematicalCBEDPattern, 4.0f, Vector4(1, 1, 1));
    for (auto _ : state)
        paintOnce(*lattice, false);
    state.counters["holzLines"] = static_cast<double>(lattice->holzLines.size());
}

void BM_SiliconSADFromStructure(benchmark::State& state)
{
    const std::vector<bench::Site> sites = bench::siliconSites();
    for (auto _ : state) {
        auto lattice = siliconPattern(kSADPattern, 2.0f, Vector4(1, 1, 0));
        paintOnce(*lattice, false);
    }
}

void BM_SupercellSADFromStructure(benchmark::State& state)
{
    bench::usePoolThreads(state);
    std::vector<bench::Site> sites;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                for (const bench::Site& s : bench::siliconSites())
                    sites.push_back({s.z, (s.x + i) / 5.0, (s.y + j) / 5.0, (s.zz + k) / 5.0, s.B});
    std::size_t entries = 0;
    for (auto _ : state) {
        auto lattice = bench::makePatternLattice(bench::makeCubicCrystal(5 * 5.431, sites), kSADPattern, 2.0f);
        lattice->bounds = QRect(0, 0, 750, 620);
        lattice->setZoneAxis(Vector4(1, 1, 0));
        paintOnce(*lattice, false);
        entries = lattice->reflections.size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}

std::vector<bench::Site> siliconSupercellSites(int n)
{
    std::vector<bench::Site> sites;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (const bench::Site& s : bench::siliconSites())
                    sites.push_back({s.z, (s.x + i) / n, (s.y + j) / n, (s.zz + k) / n, s.B});
    return sites;
}

constexpr int kLargeSupercell = 11;

void BM_LargeSupercellSAD(benchmark::State& state)
{
    bench::usePoolThreads(state);
    const std::vector<bench::Site> sites = siliconSupercellSites(kLargeSupercell);
    std::size_t entries = 0;
    int drawn = 0;
    for (auto _ : state) {
        auto lattice = std::make_unique<TRecipLattice>(bench::makeCubicCrystal(kLargeSupercell * 5.431, sites),
                                                       kSADPattern, true, false);
        lattice->maxGVector = 2.0f;
        lattice->setZoneAxis(Vector4(1, 1, 0));
        lattice->buildReflectionTable(false);
        lattice->bounds = QRect(0, 0, 750, 620);
        lattice->setZoneAxis(Vector4(1, 1, 0));
        paintOnce(*lattice, false);
        entries = lattice->reflections.size();
        drawn = 0;
        for (const Reflection& r : lattice->reflections)
            drawn += r.drawn;
    }
    state.counters["atoms"] = static_cast<double>(sites.size());
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["drawn"] = drawn;
}

// pymatgen's zero-layer pattern of the same supercell; the script times
// get_pattern alone and prints seconds and spots.
void BM_LargeSupercellPymatgen(benchmark::State& state)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        state.SkipWithError("no /usr/bin/python3");
        return;
    }
    const QString script = QStringLiteral(
                               "import time\n"
                               "from pymatgen.analysis.diffraction.tem import TEMCalculator\n"
                               "from pymatgen.core import Lattice, Structure\n"
                               "s = Structure.from_spacegroup('Fd-3m', Lattice.cubic(5.431), ['Si'], [[0, 0, 0]])\n"
                               "s.make_supercell([%1, %1, %1])\n"
                               "c = TEMCalculator(voltage=200, beam_direction=(1, 1, 0))\n"
                               "t = time.perf_counter()\n"
                               "n = len(c.get_pattern(s))\n"
                               "print(time.perf_counter() - t, n)\n")
                               .arg(kLargeSupercell);
    for (auto _ : state) {
        QProcess process;
        process.start(python, {QStringLiteral("-c"), script});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("python3-pymatgen did not run");
            return;
        }
        const QStringList out = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '));
        state.SetIterationTime(out.value(0).toDouble());
        state.counters["spots"] = out.value(1).toDouble();
    }
}

// The four lattices as the parameters dialog leaves them: spots of the
// matrix at 0.05, of the precipitates at 0.015, zero-order zone only.
std::unique_ptr<TMatrixPrecipitateDiffractionPattern> fourLatticePattern()
{
    std::unique_ptr<TCrystal> silicon(bench::makeCubicCrystal(5.431, bench::siliconSites()));
    auto pattern = std::make_unique<TMatrixPrecipitateDiffractionPattern>(silicon.get());
    const std::vector<bench::Site> nickel = {{28, 0, 0, 0, 0.4}, {28, 0.5, 0.5, 0, 0.4}, {28, 0.5, 0, 0.5, 0.4},
                                             {28, 0, 0.5, 0.5, 0.4}};
    std::vector<bench::Site> disilicide = nickel;
    for (const bench::Site& n : nickel)
        for (double shift : {0.25, 0.75})
            disilicide.push_back({14, n.x + shift, n.y + shift, n.zz + shift, 0.5});
    pattern->replaceCrystal(kPrecipitate2Role, bench::makeCubicCrystal(3.524, nickel));
    pattern->replaceCrystal(kPrecipitate3Role, bench::makeCubicCrystal(5.406, disilicide));
    pattern->matrixZone = Vector4(1, 1, 0);
    pattern->matrixYNormal = Vector4(0, 0, 1);
    pattern->precipitate2Rotation = 20.0;
    pattern->precipitate3Rotation = -35.0;
    const ColorRGB colors[] = {kBlackColor, kRedColor, kBlueColor, kGreenColor};
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        TCrystal* crystal = pattern->crystalOfRole(role);
        auto* lattice = new TRecipLattice(crystal, kSADPattern);
        crystal->reciprocalLattice = lattice;
        lattice->drawKikuchiLines = false;
        lattice->spotSizeFactor = role == kMatrixRole ? 0.05f : 0.015f;
        lattice->spotColor = lattice->textColor = colors[role];
        lattice->spotColorSet = lattice->textColorSet = true;
        lattice->zeroOrderZoneOnly = true;
        lattice->bounds = QRect(0, 0, 750, 620);
        pattern->showFlagOfRole(role) = true;
    }
    pattern->setPatternCentre(QPoint(375, 310));
    pattern->computeOrientations();
    return pattern;
}

void BM_MatrixPrecipitatePattern(benchmark::State& state)
{
    auto pattern = fourLatticePattern();
    pattern->showDoubleDiffraction = state.range(0) != 0;
    QImage& image = canvas();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        pattern->draw(&painter);
    }
    int drawn = 0;
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        for (const Reflection& r : pattern->latticeOfRole(role)->reflections)
            drawn += r.drawn;
    state.counters["drawn"] = drawn;
    state.SetLabel(pattern->showDoubleDiffraction ? "four lattices, double diffraction" : "four lattices");
}

BENCHMARK(BM_LargeCellSAD)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCellPlainProjection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SiliconDoubleDiffraction)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SiliconCBEDWithHOLZLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SiliconSADFromStructure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupercellSADFromStructure)->Apply(bench::threadArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeSupercellSAD)->Apply(bench::threadArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LargeSupercellPymatgen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_MatrixPrecipitatePattern)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    initQuarvexResources();
    QApplication app(argc, argv);
    // The matrix/precipitate pattern reads and writes its settings: keep
    // them away from the user's.
    QTemporaryDir settingsFolder;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
