// Opening CIF files through the CIF library, each case next to the time to
// read the same bytes from disk in the same run (counter "raw_ms"):
// (a) cold: both dictionaries and a small CIF file without caches, parsed,
//     compiled and cached; (b) warm: the same from the caches; (c) the large
//     dictionary text parsed alone (counter "MB/s"): compiled and checked
//     against itself as a dictionary read on its own is, and plain (no
//     dictionary, no links), and beside them the lexer alone over the same
//     text.
// Peers measured in the same run (bench-only dependencies): gemmi's
// gemmi::cif::read_file (the gemmi-dev headers, which need tao-pegtl-dev)
// and its "gemmi validate -d cif_mm.dic -p" (the gemmi program, run as a
// process), and libcifpp's cif::file::load (libcifpp-dev).
// Large macromolecular files (mmcif_6yfy.cif, mmcif_6zu5.cif) are read from
// QUARVEX_CIF_BENCH_DATA (tools/fetch_cif_bench_data.sh unpacks them); the
// cases that need them are skipped without. 6ZU5 is also read cut to 25 %
// and 50 % of its atom rows, to show the growth with the rows of one loop.
// Peak memory is measured in a fresh process per reader (counter "peak_MiB").
// The dictionaries are taken from QUARVEX_CIF_DIR or from bin/cif beside the
// bench folder.

#include <benchmark/benchmark.h>

#include "cif/cif_data_block.h"
#include "cif/cif_file_io.h"
#include "cif/cif_library.h"

#if QUARVEX_BENCH_GEMMI
#include <gemmi/cif.hpp>
#endif
#if QUARVEX_BENCH_CIFPP
#include <cif++.hpp>
#endif

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string gSourceFolder; // where ddl_core and cif_mm.dic are
std::string gWorkFolder;   // copies, with their caches
std::string gDataFolder;   // the large macromolecular files, when given
std::string gSelf;         // this program, for the peak-memory children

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

// The lexer and parser over the dictionary text; no cache is read or
// written. againstItself: the block is compiled and its values checked
// against itself, as a dictionary read on its own is; otherwise it is read
// with no dictionary and no links, the plain parse.
void parseDictionary(benchmark::State& state, bool againstItself)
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
            parseDataBlock(&work, &lexer, nullptr, againstItself ? &work : nullptr, againstItself ? 1 : 0);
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

void BM_ParseDictionaryAlone(benchmark::State& state)
{
    parseDictionary(state, true);
}

void BM_ParseDictionaryPlain(benchmark::State& state)
{
    parseDictionary(state, false);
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

// --- large files, peers and peak memory ----------------------------------------------------------

// 6ZU5 cut to a share of its atom rows (the rows of the atom_site loop).
std::string cutFile(const std::string& name, int percent)
{
    const std::string source = gDataFolder + "/" + name;
    if (percent >= 100)
        return source;
    const std::string target = workPath((std::to_string(percent) + "_" + name).c_str());
    if (fs::exists(target))
        return target;
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(target, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    size_t atomRows = 0;
    while (std::getline(in, line)) {
        if (line.rfind("ATOM ", 0) == 0 || line.rfind("HETATM ", 0) == 0)
            ++atomRows;
        lines.push_back(line);
    }
    const size_t keep = atomRows * size_t(percent) / 100;
    size_t seen = 0;
    for (const std::string& l : lines) {
        if (l.rfind("ATOM ", 0) == 0 || l.rfind("HETATM ", 0) == 0)
            if (seen++ >= keep)
                continue;
        out << l << '\n';
    }
    return target;
}

// The way the program opens a file: both dictionaries (from their caches),
// then the file checked against cif_mm.dic.
bool validatedRead(const std::string& path)
{
    CifLibrary library;
    return library.readFile(workPath("ddl_core").c_str(), nullptr, 1) == 1 &&
           library.readFile(workPath("cif_mm.dic").c_str(), library.blockName(0), 1) == 1 &&
           library.readFile(path.c_str(), library.blockName(1), 1, true) == 1;
}

std::string gemmiProgram()
{
    for (const char* folder : {"/usr/bin", "/usr/local/bin"})
        if (fs::exists(std::string(folder) + "/gemmi"))
            return std::string(folder) + "/gemmi";
    return std::string();
}

// Runs a program through a fresh copy of this one ("--peak-of"), which
// starts it and reports its peak resident memory: a child of this process
// itself would count this process's own memory as its peak. MiB, or -1.
double runChild(const std::vector<std::string>& args)
{
    std::string command = "'" + gSelf + "' --peak-of";
    for (const std::string& a : args)
        command += " '" + a + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1.0;
    long kilobytes = -1;
    if (std::fscanf(pipe, "%ld", &kilobytes) != 1)
        kilobytes = -1;
    ::pclose(pipe);
    return kilobytes < 0 ? -1.0 : double(kilobytes) / 1024.0;
}

// What "--peak-of" does: runs the program with its output silenced and
// prints the kilobytes of its peak resident memory.
int peakOf(char** argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage;
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid)
        return 1;
    std::printf("%ld\n", long(usage.ru_maxrss));
    return 0;
}

void BM_ValidatedRead(benchmark::State& state, const std::string& name, int percent)
{
    if (gDataFolder.empty() || !fs::exists(gDataFolder + "/" + name)) {
        state.SkipWithError("no large files (QUARVEX_CIF_BENCH_DATA)");
        return;
    }
    const std::string path = cutFile(name, percent);
    openAll(); // the dictionaries' caches
    for (auto _ : state)
        if (!validatedRead(path))
            state.SkipWithError("reading failed");
}

void BM_GemmiValidate(benchmark::State& state, const std::string& name, int percent)
{
    const std::string gemmi = gemmiProgram();
    if (gemmi.empty()) {
        state.SkipWithError("no gemmi program");
        return;
    }
    std::string path = workPath("small.cif");
    if (!name.empty()) {
        if (gDataFolder.empty() || !fs::exists(gDataFolder + "/" + name)) {
            state.SkipWithError("no large files (QUARVEX_CIF_BENCH_DATA)");
            return;
        }
        path = cutFile(name, percent);
    }
    double peak = 0.0;
    for (auto _ : state)
        peak = runChild({gemmi, "validate", "-d", workPath("cif_mm.dic"), "-p", path});
    state.counters["peak_MiB"] = peak;
}

#if QUARVEX_BENCH_GEMMI
void BM_GemmiReadDictionary(benchmark::State& state)
{
    const std::string path = workPath("cif_mm.dic");
    size_t bytes = 0;
    for (auto _ : state) {
        gemmi::cif::Document document = gemmi::cif::read_file(path);
        benchmark::DoNotOptimize(document.blocks.size());
        bytes = fs::file_size(path);
    }
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
#endif

#if QUARVEX_BENCH_CIFPP
void BM_LibcifppLoad(benchmark::State& state, const std::string& name, int percent)
{
    if (gDataFolder.empty() || !fs::exists(gDataFolder + "/" + name)) {
        state.SkipWithError("no large files (QUARVEX_CIF_BENCH_DATA)");
        return;
    }
    const std::string path = cutFile(name, percent);
    for (auto _ : state) {
        cif::file file;
        file.load(std::filesystem::path(path));
        benchmark::DoNotOptimize(file.size());
    }
}
#endif

// Peak memory of reading 6ZU5 in a fresh process: ours without and with the
// dictionaries, gemmi's read_file.
void BM_PeakMemory(benchmark::State& state, const std::string& reader)
{
    if (gDataFolder.empty() || !fs::exists(gDataFolder + "/mmcif_6zu5.cif")) {
        state.SkipWithError("no large files (QUARVEX_CIF_BENCH_DATA)");
        return;
    }
    openAll();
    double peak = 0.0;
    for (auto _ : state)
        peak = runChild({gSelf, "--peak-child", reader, gDataFolder + "/mmcif_6zu5.cif", gWorkFolder});
    state.counters["peak_MiB"] = peak;
}

// What a peak-memory child does: one read, nothing else.
int peakChild(const std::string& reader, const std::string& path, const std::string& work)
{
    gWorkFolder = work;
    if (reader == "quarvex") {
        CifLibrary library;
        return library.readFile(path.c_str(), nullptr, 1, true) == 1 ? 0 : 1;
    }
    if (reader == "quarvex-validated")
        return validatedRead(path) ? 0 : 1;
#if QUARVEX_BENCH_GEMMI
    if (reader == "gemmi") {
        gemmi::cif::Document document = gemmi::cif::read_file(path);
        return document.blocks.empty() ? 1 : 0;
    }
#endif
    return 2;
}

BENCHMARK(BM_ColdOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WarmOpen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ParseDictionaryAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseDictionaryPlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TokensOfDictionary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_GemmiValidate, small, std::string(), 100)->Unit(benchmark::kMillisecond)->Iterations(3);
#if QUARVEX_BENCH_GEMMI
BENCHMARK(BM_GemmiReadDictionary)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif
BENCHMARK_CAPTURE(BM_ValidatedRead, 6yfy, std::string("mmcif_6yfy.cif"), 100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_GemmiValidate, 6yfy, std::string("mmcif_6yfy.cif"), 100)->Unit(benchmark::kMillisecond)->Iterations(1);
#if QUARVEX_BENCH_CIFPP
BENCHMARK_CAPTURE(BM_LibcifppLoad, 6yfy, std::string("mmcif_6yfy.cif"), 100)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
BENCHMARK_CAPTURE(BM_ValidatedRead, 6zu5_25, std::string("mmcif_6zu5.cif"), 25)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ValidatedRead, 6zu5_50, std::string("mmcif_6zu5.cif"), 50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ValidatedRead, 6zu5_100, std::string("mmcif_6zu5.cif"), 100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_GemmiValidate, 6zu5_25, std::string("mmcif_6zu5.cif"), 25)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_GemmiValidate, 6zu5_50, std::string("mmcif_6zu5.cif"), 50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_GemmiValidate, 6zu5_100, std::string("mmcif_6zu5.cif"), 100)->Unit(benchmark::kMillisecond)->Iterations(1);
#if QUARVEX_BENCH_CIFPP
BENCHMARK_CAPTURE(BM_LibcifppLoad, 6zu5_100, std::string("mmcif_6zu5.cif"), 100)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
BENCHMARK_CAPTURE(BM_PeakMemory, quarvex, std::string("quarvex"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, quarvex_validated, std::string("quarvex-validated"))->Unit(benchmark::kMillisecond)->Iterations(1);
#if QUARVEX_BENCH_GEMMI
BENCHMARK_CAPTURE(BM_PeakMemory, gemmi, std::string("gemmi"))->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (argc == 5 && std::string(argv[1]) == "--peak-child")
        return peakChild(argv[2], argv[3], argv[4]);
    if (argc >= 3 && std::string(argv[1]) == "--peak-of")
        return peakOf(argv + 2);
    gSelf = fs::absolute(fs::path(argv[0])).string();
    if (const char* data = std::getenv("QUARVEX_CIF_BENCH_DATA"))
        gDataFolder = data;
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
