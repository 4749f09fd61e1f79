// Opening CIF files through the CIF library, each case next to the time to
// read the same bytes from disk in the same run (counter "raw_ms"):
// (a) cold: both dictionaries and a small CIF file without caches, parsed,
//     compiled and cached; (b) warm: the same from the caches; (c) the large
//     dictionary text parsed alone, with no dictionary (counter "MB/s"),
//     which compiles and checks the block against itself, and beside it the
//     lexer alone over the same text.
// Targets: parse alone 50 MB/s or better, warm open under 0.3 s, cold open
// under 3 s. The dictionaries are taken from QUARVEX_CIF_DIR or from
// bin/cif beside the bench folder.

#include <benchmark/benchmark.h>

#include "cif/cif_data_block.h"
#include "cif/cif_file_io.h"
#include "cif/cif_library.h"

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

std::string gSourceFolder; // where ddl_core and cif_mm.dic are
std::string gWorkFolder;   // copies, with their caches

const char* const kSmallCif = "data_NaCl\n"
                              "_cell_length_a 5.6402(3)\n_cell_length_b 5.6402(3)\n_cell_length_c 5.6402(3)\n"
                              "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                              "_symmetry_Int_Tables_number 225\n"
                              "loop_\n_atom_site_label\n_atom_site_type_symbol\n"
                              "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                              "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";

std::string workPath(const char* name)
{
    return gWorkFolder + "/" + name;
}

// Reads whole files as plain bytes; the milliseconds it took.
double rawReadMilliseconds(const std::vector<std::string>& paths, size_t* bytes = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    size_t total = 0;
    std::vector<char> buffer;
    for (const std::string& path : paths) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            continue;
        const size_t size = size_t(fs::file_size(path));
        buffer.resize(size);
        total += std::fread(buffer.data(), 1, size, f);
        std::fclose(f);
    }
    benchmark::DoNotOptimize(buffer.data());
    if (bytes)
        *bytes = total;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> cacheFiles()
{
    std::vector<std::string> out;
    const fs::path folder = fs::path(gWorkFolder) / ".ciflib";
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            out.push_back(entry.path().string());
    return out;
}

bool openAll()
{
    CifLibrary library;
    return library.readFile(workPath("ddl_core").c_str(), nullptr, 1) == 1 &&
           library.readFile(workPath("cif_mm.dic").c_str(), library.blockName(0), 1) == 1 &&
           library.readFile(workPath("small.cif").c_str(), library.blockName(1), 1) == 1 && library.blockCount() == 3;
}

void BM_ColdOpen(benchmark::State& state)
{
    const std::vector<std::string> sources = {workPath("ddl_core"), workPath("cif_mm.dic"), workPath("small.cif")};
    double raw = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(fs::path(gWorkFolder) / ".ciflib");
        raw += rawReadMilliseconds(sources);
        state.ResumeTiming();
        if (!openAll())
            state.SkipWithError("reading failed");
    }
    state.counters["raw_ms"] = raw / double(state.iterations());
}

void BM_WarmOpen(benchmark::State& state)
{
    openAll(); // makes sure the caches exist
    double raw = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        raw += rawReadMilliseconds(cacheFiles());
        state.ResumeTiming();
        if (!openAll())
            state.SkipWithError("reading failed");
    }
    state.counters["raw_ms"] = raw / double(state.iterations());
}

// The lexer and parser over the dictionary text, the block compiled
// against itself; no cache is read or written.
void BM_ParseDictionaryAlone(benchmark::State& state)
{
    const std::string path = workPath("cif_mm.dic");
    double raw = 0.0;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        raw += rawReadMilliseconds({path}, &bytes);
        state.ResumeTiming();
        CifFileIo lexer;
        if (lexer.open(path.c_str(), 'r') != 1) {
            state.SkipWithError("cannot open the dictionary");
            break;
        }
        CifDataBlock work;
        work.fileName.setText(path.c_str());
        lexer.nextToken(&work, nullptr);
        int blocks = 0;
        while (lexer.tokenKind == CifFileIo::kData || lexer.tokenKind == CifFileIo::kItemName ||
               lexer.tokenKind == CifFileIo::kLoop || lexer.tokenKind == CifFileIo::kSaveCategory ||
               lexer.tokenKind == CifFileIo::kSaveItem) {
            parseDataBlock(&work, &lexer, nullptr, &work, 1);
            benchmark::DoNotOptimize(work.categories.count);
            work.clear();
            ++blocks;
        }
        if (blocks == 0)
            state.SkipWithError("no block parsed");
    }
    state.counters["raw_ms"] = raw / double(state.iterations());
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// The lexer alone over the same text: the share of (c) spent on tokens.
void BM_TokensOfDictionary(benchmark::State& state)
{
    const std::string path = workPath("cif_mm.dic");
    size_t bytes = 0;
    double raw = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        raw += rawReadMilliseconds({path}, &bytes);
        state.ResumeTiming();
        CifFileIo lexer;
        CifDataBlock messages;
        if (lexer.open(path.c_str(), 'r') != 1) {
            state.SkipWithError("cannot open the dictionary");
            break;
        }
        long tokens = 0;
        while (lexer.nextToken(&messages, nullptr) != CifFileIo::kEnd)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["raw_ms"] = raw / double(state.iterations());
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ColdOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WarmOpen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ParseDictionaryAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TokensOfDictionary)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (const char* env = std::getenv("QUARVEX_CIF_DIR"))
        gSourceFolder = env;
    else
        gSourceFolder = (fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "bin" / "cif").string();
    if (!fs::exists(fs::path(gSourceFolder) / "cif_mm.dic")) {
        std::fprintf(stderr, "No CIF dictionaries in %s (set QUARVEX_CIF_DIR)\n", gSourceFolder.c_str());
        return 1;
    }
    gWorkFolder = (fs::temp_directory_path() / ("quarvex_cif_bench_" + std::to_string(::getpid()))).string();
    fs::create_directories(gWorkFolder);
    fs::copy_file(fs::path(gSourceFolder) / "ddl_core", workPath("ddl_core"));
    fs::copy_file(fs::path(gSourceFolder) / "cif_mm.dic", workPath("cif_mm.dic"));
    std::ofstream(workPath("small.cif"), std::ios::binary) << kSmallCif;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(gWorkFolder);
    return 0;
}
