// Opening a CIF of many F m -3 m sites to its drawn crystal window, beside
// gemmi's expansion of the same file to its unit cell, in one run. The files
// are those tools/large_cif.py writes (sites on a grid inside the asymmetric
// unit, all general positions: 192 atoms per site; 250 angstrom cell),
// written here at 10,000 and 100,000 sites.
//   BM_OpenToDrawn: File > Open's path (openCifFile: the read against the
//     dictionaries, the unit-cell fill, the crystal window and its display
//     list) and the window's first picture painted (offscreen);
//   BM_GemmiExpansion: gemmi::cif::read_file, make_small_structure_from_block
//     and get_all_unit_cell_sites (where gemmi's headers compile).
// Counters: the unit-cell atoms, the peak memory the case added to the
// process ("peak_MiB", the kernel's high-water mark reset before each case)
// and per atom ("bytes_per_atom"). BM_OpenOverGemmi runs both alternately
// and reports ours over gemmi's ("ratio").
// The dictionaries are taken from QUARVEX_CIF_DIR or from bin/cif beside
// the bench folder; their caches are written before the measurements.
// Measured on 8 shared cores at a load of 12 to 20: 10,000 sites (1.92 M
// atoms) 5.8 s against gemmi's 4.6 s alternately (ratio 1.26), 6.9 s
// against 4.2 s alone, 474 bytes per atom; 100,000 sites (19.2 M atoms)
// 85 s against gemmi's 57 s alternately (ratio 1.48), 121 s against 65 s
// alone, 456 bytes per atom (gemmi 280).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardPaths>
#include <QWidget>

#include "core/user_interaction.h"
#include "model/crystal/cif_dictionaries.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "resources_init.h"
#include "silent_interaction.h"
#include "ui/app/open_commands.h"
#include "ui/app/view_hooks.h"
#include "ui/crystalview/crystal_window.h"
#include "copper_bench_support.h"

#ifdef QUARVEX_BENCH_GEMMI
#define USE_STD_SNPRINTF 1
#include <gemmi/cif.hpp>
#include <gemmi/smcif.hpp>
#endif

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string gFolder;

// The grid points of tools/large_cif.py: (i, j, k) + 1/2 of step 1/(4n)
// with z < y < x < 1/2 - y, on the coarsest grid that holds the sites.
std::string largeCifText(int sites, double cell)
{
    auto countOf = [](int n) {
        long count = 0;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < j; ++k)
                count += std::max(0, 2 * n - 2 * j - 2);
        return count;
    };
    int n = 2;
    while (countOf(n) < sites)
        ++n;
    const double step = 0.25 / n;
    std::string text = "data_large\n";
    char line[160];
    for (const char* axis : {"a", "b", "c"}) {
        std::snprintf(line, sizeof line, "_cell_length_%s %.4f\n", axis, cell);
        text += line;
    }
    text += "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
            "_symmetry_space_group_name_H-M 'F m -3 m'\n_symmetry_Int_Tables_number 225\n"
            "loop_\n_atom_site_label\n_atom_site_type_symbol\n"
            "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const char* const elements[3] = {"C", "O", "Si"};
    int index = 0;
    for (int j = 0; j < n && index < sites; ++j)
        for (int k = 0; k < j && index < sites; ++k)
            for (int i = j + 1; i < 2 * n - j - 1 && index < sites; ++i) {
                const char* element = elements[index % 3];
                std::snprintf(line, sizeof line, "%s%d %s %.6f %.6f %.6f\n", element, index + 1, element,
                              (i + 0.5) * step, (j + 0.5) * step, (k + 0.5) * step);
                text += line;
                ++index;
            }
    return text;
}

std::string largeCif(int sites)
{
    const std::string path = gFolder + "/large_" + std::to_string(sites) + ".cif";
    if (!fs::exists(path))
        std::ofstream(path, std::ios::binary) << largeCifText(sites, 250.0);
    return path;
}

// Seconds of File > Open of the file until its window's first picture; the
// window is closed afterwards (not timed). Atoms: the unit cell's.
double openToDrawn(const std::string& path, long* atoms)
{
    const QWidgetList before = QApplication::topLevelWidgets();
    const auto start = std::chrono::steady_clock::now();
    openCifFile(QString::fromStdString(path));
    TCrystalWindow* opened = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TCrystalWindow*>(widget); window && !before.contains(widget))
            opened = window;
    if (opened && opened->centralWidget())
        opened->centralWidget()->repaint();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *atoms = opened && opened->crystal ? opened->crystal->unitCellAtomCount : 0;
    if (opened) {
        opened->crystal->modified = false;
        opened->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    return seconds;
}

#ifdef QUARVEX_BENCH_GEMMI
double gemmiExpansion(const std::string& path, long* atoms)
{
    const auto start = std::chrono::steady_clock::now();
    gemmi::cif::Document document = gemmi::cif::read_file(path);
    const gemmi::SmallStructure structure = gemmi::make_small_structure_from_block(document.sole_block());
    const std::vector<gemmi::SmallStructure::Site> all = structure.get_all_unit_cell_sites();
    *atoms = long(all.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
#endif

template <typename Case>
void measure(benchmark::State& state, Case run)
{
    const std::string path = largeCif(int(state.range(0)));
    long atoms = 0;
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakMemory();
        const double base = peakMemoryMB();
        state.ResumeTiming();
        state.SetIterationTime(run(path, &atoms));
        peak = std::max(peak, peakMemoryMB() - base);
    }
    state.counters["atoms"] = double(atoms);
    state.counters["peak_MiB"] = peak;
    state.counters["bytes_per_atom"] = atoms > 0 ? peak * 1048576.0 / double(atoms) : 0.0;
}

void BM_OpenToDrawn(benchmark::State& state)
{
    measure(state, openToDrawn);
}
BENCHMARK(BM_OpenToDrawn)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

#ifdef QUARVEX_BENCH_GEMMI
void BM_GemmiExpansion(benchmark::State& state)
{
    measure(state, gemmiExpansion);
}
BENCHMARK(BM_GemmiExpansion)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Both alternately, so that a busy machine slows both alike.
void BM_OpenOverGemmi(benchmark::State& state)
{
    const std::string path = largeCif(int(state.range(0)));
    double ours = 0.0, theirs = 0.0;
    long atoms = 0, gemmiAtoms = 0;
    for (auto _ : state) {
        theirs += gemmiExpansion(path, &gemmiAtoms);
        const double seconds = openToDrawn(path, &atoms);
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["atoms"] = double(atoms);
    state.counters["gemmi_atoms"] = double(gemmiAtoms);
    state.counters["gemmi_s"] = theirs / double(state.iterations());
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}
BENCHMARK(BM_OpenOverGemmi)->Arg(10000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_OpenOverGemmi)->Arg(100000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
#endif

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gFolder = (fs::temp_directory_path() / ("quarvex_large_cif_" + std::to_string(::getpid()))).string();
    fs::create_directories(gFolder);
    // The dictionaries and settings go to a folder of this run.
    qputenv("XDG_DATA_HOME", (gFolder + "/data").c_str());
    qputenv("XDG_CONFIG_HOME", (gFolder + "/config").c_str());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName("norvale");
    QCoreApplication::setApplicationName("Quarvex");
    initQuarvexResources();
    installUiLayer();
    SilentInteraction silent;
    setUserInteraction(&silent);
    QString source = qEnvironmentVariable("QUARVEX_CIF_DIR");
    if (source.isEmpty())
        source = QCoreApplication::applicationDirPath() + "/../bin/cif";
    if (installCifDictionariesFrom(source, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) <= 0)
        std::fprintf(stderr, "No CIF dictionaries in %s (set QUARVEX_CIF_DIR)\n", qPrintable(source));
    // The dictionaries' caches are written by a first open of a small file,
    // outside the measurements, as a program that has opened a CIF before
    // finds them.
    {
        const std::string small = gFolder + "/small.cif";
        std::ofstream(small, std::ios::binary) << largeCifText(1, 5.0);
        long atoms = 0;
        openToDrawn(small, &atoms);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setUserInteraction(nullptr);
    std::error_code ignored;
    fs::remove_all(gFolder, ignored);
    return 0;
}
