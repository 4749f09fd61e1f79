// Opening CIF files of many data blocks or save frames the way File > Open
// does (readCifStructures: the dictionaries, the parse checked against them,
// every block read into a crystal once), at 1,000, 3,000 and 10,000 blocks or frames, so
// that the growth with the file shows:
//   blocks: N data blocks of one site each (every block becomes a crystal);
//   frames: N closed save frames, then a one-site loop (one crystal);
//   nested: N save frame headers never closed, then the same loop (refused);
//   distinct: N closed save frames that each name an item no other frame
//     names ("save_f<i>\n_a.b<i> 1\nsave_\n"), in a 4 A P 1 cell, then a
//     one-site loop (one crystal).
// Counters: the file's size ("file_KiB"), the crystals and sites it gave,
// the time per block or frame ("us_per_n"), the peak memory the open
// added to the process ("peak_MiB", from the kernel's high-water mark,
// reset before each open), what the opened structures still hold
// ("held_MiB": for the chooser) and the compiled cache the open leaves
// beside the file ("cache_KiB"). What the reads log goes into the program's own
// log window (offscreen), as it does for a user. The dictionaries come from
// their caches, which the first open writes; a file's own cache is removed before each open, so
// that every open parses. Where gemmi's headers compile (gemmi-dev), the
// same files are read in the same run by gemmi::cif::read_file and
// gemmi::make_small_structure_from_block (BM_GemmiReadsManyBlocks).
// The dictionaries are taken from QUARVEX_CIF_DIR or from bin/cif beside the
// bench folder. tools/cif_line_ends.py writes the same shapes and times
// python3-gemmi on them.

#include <benchmark/benchmark.h>

#include "core/log.h"
#include "core/user_interaction.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "cif_bench_folder.h"
#include "resources_init.h"
#include "silent_interaction.h"
#include "ui/app/view_hooks.h"

#include <QApplication>
#include <QFile>
#include <QString>

#ifdef QUARVEX_BENCH_GEMMI
// Debian's gemmi-dev comes without the stb_sprintf its number formatting
// includes; the C library's snprintf stands in (the reading does not use it).
#define USE_STD_SNPRINTF 1
#include <gemmi/cif.hpp>
#include <gemmi/smcif.hpp>
#endif

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string gWorkFolder; // the dictionaries' copies and the files, with their caches

enum Shape { kBlocks = 0, kFrames = 1, kNested = 2, kDistinct = 3 };
const char* const kShapeNames[] = {"blocks", "frames", "nested", "distinct"};

const char* const kCell = "_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n";
const char* const kLoop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                          "_atom_site_fract_y\n_atom_site_fract_z\n";

std::string siteRow(int i, int n)
{
    const char* element = i % 2 == 0 ? "Cu" : "Au";
    char row[96];
    std::snprintf(row, sizeof row, "%s%d %s %.6f 0.25 0.5\n", element, i, element, (i + 0.5) / n);
    return row;
}

std::string shapeText(Shape shape, int n)
{
    std::string text;
    if (shape == kBlocks) {
        for (int i = 0; i < n; ++i)
            text += "data_b" + std::to_string(i) + "\n" + kCell + kLoop + siteRow(i, n);
        return text;
    }
    if (shape == kDistinct) {
        text = std::string("data_t\n") + kCell +
               "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
               "_symmetry_space_group_name_H-M 'P 1'\n";
        for (int i = 0; i < n; ++i)
            text += "save_f" + std::to_string(i) + "\n_a.b" + std::to_string(i) + " 1\nsave_\n";
        return text + kLoop + siteRow(0, 1);
    }
    text = shape == kFrames ? "data_frames\n" : "data_nested\n";
    for (int i = 0; i < n; ++i) {
        text += "save_f" + std::to_string(i) + "\n";
        if (shape == kFrames)
            text += "_f.v " + std::to_string(i) + "\nsave_\n";
    }
    return text + kCell + kLoop + siteRow(0, 1);
}

// The process's resident-set high-water mark and current size, in KiB.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return 0;
}

// Sets the high-water mark back to the current size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The file of a shape, written once.
std::string shapeFile(Shape shape, int n)
{
    return shapeFileIn(gWorkFolder, kShapeNames[shape], n, [=] { return shapeText(shape, n); });
}

void BM_OpenManyBlocks(benchmark::State& state)
{
    const Shape shape = Shape(state.range(0));
    const int n = int(state.range(1));
    const std::string path = shapeFile(shape, n);
    const std::string cache = fileCachePath(gWorkFolder, path);
    const QString dictionaries = QString::fromStdString(gWorkFolder);
    const QString file = QString::fromStdString(path);
    size_t crystalCount = 0;
    long sites = 0;
    bool opened = false;
    double peakMiB = 0;
    double heldMiB = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(cache, ignored);
        resetPeak();
        const long before = statusKiB("VmRSS");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CifStructures structures;
        opened = readCifStructures(dictionaries, file, structures);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        peakMiB = std::max(0L, statusKiB("VmHWM") - before) / 1024.0;
        heldMiB = std::max(0L, statusKiB("VmRSS") - before) / 1024.0;
        crystalCount = size_t(structures.count());
        // Every structure, built again as the chooser builds it (not timed).
        sites = 0;
        for (int k = 0; k < structures.count(); ++k)
            if (const TCrystal* crystal = structures.at(k))
                sites += crystal->basisAtomCount;
        state.ResumeTiming();
    }
    state.SetLabel(std::string(kShapeNames[shape]) + (opened ? " opened" : " refused"));
    state.counters["file_KiB"] = double(fs::file_size(path)) / 1024.0;
    state.counters["crystals"] = double(crystalCount);
    state.counters["sites"] = double(sites);
    state.counters["peak_MiB"] = peakMiB;
    state.counters["held_MiB"] = heldMiB;
    std::error_code noCache;
    const auto cacheBytes = fs::file_size(cache, noCache);
    state.counters["cache_KiB"] = noCache ? 0.0 : double(cacheBytes) / 1024.0;
    state.counters["us_per_n"] = seconds * 1e6 / double(n) / double(state.iterations());
}

BENCHMARK(BM_OpenManyBlocks)
    ->ArgsProduct({{kBlocks, kFrames, kNested, kDistinct}, {1000, 3000, 10000}})
    ->ArgNames({"shape", "n"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef QUARVEX_BENCH_GEMMI
// gemmi on the same files: the document, then the small structure of every
// block (the sites it finds; nested frame headers it refuses).
void BM_GemmiReadsManyBlocks(benchmark::State& state)
{
    const Shape shape = Shape(state.range(0));
    const int n = int(state.range(1));
    const std::string path = shapeFile(shape, n);
    long sites = 0;
    bool read = false;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sites = 0;
        try {
            gemmi::cif::Document document = gemmi::cif::read_file(path);
            for (const gemmi::cif::Block& block : document.blocks)
                sites += long(gemmi::make_small_structure_from_block(block).sites.size());
            read = true;
        } catch (const std::exception&) {
            read = false;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetLabel(std::string(kShapeNames[shape]) + (read ? " read" : " refused"));
    state.counters["sites"] = double(sites);
    state.counters["us_per_n"] = seconds * 1e6 / double(n) / double(state.iterations());
}

BENCHMARK(BM_GemmiReadsManyBlocks)
    ->ArgsProduct({{kBlocks, kFrames, kNested, kDistinct}, {1000, 3000, 10000}})
    ->ArgNames({"shape", "n"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#endif

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // The program's own log window receives what the reads log, as when a
    // user opens the file; messages are answered silently.
    installUiLayer();
    SilentInteraction silent;
    setUserInteraction(&silent);
    showLogWindow();
    initQuarvexResources();
    loadCovalentRadii();
    // The dictionaries' caches are written once, outside the measurements.
    gWorkFolder = makeCifBenchFolder(argv[0], "quarvex_many_blocks", shapeText(kFrames, 1));
    if (gWorkFolder.empty())
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(gWorkFolder);
    return 0;
}
