// Opening CIF files that give an item again and again, the way File > Open
// does (readCifStructures: the dictionaries, the parse checked against
// them, the block read into a crystal, the notice of the repeats), at
// 3,000, 10,000, 30,000 and 100,000 repeats, so that the growth with the
// file shows:
//   formula: _chemical_formula_sum 'V' given 1 + n times in a block of
//     vanadium (the 100,000 repeats are 3 MB);
//   alias: _diffrn_source and _diffrn_radiation_source (two names of one
//     item) given by turns, 1 + n times in all.
// Counters: the file's size ("file_KiB"), the sites of the crystal, the
// time per repeat ("us_per_n") and the lines of the notice the user is shown
// ("notice_lines"). A file's own cache is removed before each open, so that
// every open parses; the dictionaries come from their caches, which the
// first open writes. The dictionaries are taken from QUARVEX_CIF_DIR or
// from bin/cif beside the bench folder.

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
#include <QString>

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

std::string gWorkFolder;

// The silent answers, keeping the last message shown.
class NoticeKeeper : public SilentInteraction
{
public:
    QString last;
    void showMessage(const QString& text, const QString& title, MessageIcon icon) override
    {
        SilentInteraction::showMessage(text, title, icon);
        last = text;
    }
};
NoticeKeeper gUi;

enum Shape { kFormula = 0, kAlias = 1 };
const char* const kShapeNames[] = {"formula", "alias"};

std::string shapeText(Shape shape, int n)
{
    std::string text = "data_V\n_cell_length_a 3.03\n_cell_length_b 3.03\n_cell_length_c 3.03\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M 'I m -3 m'\n";
    for (int i = 0; i <= n; ++i) {
        if (shape == kFormula)
            text += "_chemical_formula_sum 'V'\n";
        else
            text += i % 2 == 0 ? "_diffrn_source ?\n" : "_diffrn_radiation_source ?\n";
    }
    return text + "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                  "_atom_site_fract_z\nV1 V 0 0 0\n";
}

std::string shapeFile(Shape shape, int n)
{
    return shapeFileIn(gWorkFolder, kShapeNames[shape], n, [=] { return shapeText(shape, n); });
}

void BM_OpenRepeatedItems(benchmark::State& state)
{
    const Shape shape = Shape(state.range(0));
    const int n = int(state.range(1));
    const std::string path = shapeFile(shape, n);
    const std::string cache = fileCachePath(gWorkFolder, path);
    const QString dictionaries = QString::fromStdString(gWorkFolder);
    const QString file = QString::fromStdString(path);
    bool opened = false;
    long sites = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(cache, ignored);
        gUi.last.clear();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CifStructures structures;
        opened = readCifStructures(dictionaries, file, structures);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        sites = structures.count() > 0 && structures.at(0) ? structures.at(0)->basisAtomCount : 0;
        state.ResumeTiming();
    }
    state.SetLabel(std::string(kShapeNames[shape]) + (opened ? " opened" : " refused"));
    state.counters["file_KiB"] = double(fs::file_size(path)) / 1024.0;
    state.counters["sites"] = double(sites);
    state.counters["notice_lines"] = gUi.last.isEmpty() ? 0.0 : double(gUi.last.count('\n') + 1);
    state.counters["us_per_n"] = seconds * 1e6 / double(n) / double(state.iterations());
}

BENCHMARK(BM_OpenRepeatedItems)
    ->ArgsProduct({{kFormula, kAlias}, {3000, 10000, 30000, 100000}})
    ->ArgNames({"shape", "n"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    installUiLayer();
    setUserInteraction(&gUi);
    showLogWindow();
    initQuarvexResources();
    loadCovalentRadii();
    gWorkFolder = makeCifBenchFolder(argv[0], "quarvex_repeated_items", shapeText(kFormula, 1));
    if (gWorkFolder.empty())
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(gWorkFolder);
    return 0;
}
