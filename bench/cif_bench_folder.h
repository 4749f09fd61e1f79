#pragma once

// The set-up the CIF open benchmarks share: a work folder in the temporary
// folder holding copies of the two dictionaries (from QUARVEX_CIF_DIR, or
// bin/cif beside the bench folder), and one open of a small file so that the
// dictionaries' caches are written outside the measurements.

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// The work folder made (named after `stem` and the process), or "" with the
// reason on standard error when the dictionaries are not found.
inline std::string makeCifBenchFolder(const char* argv0, const std::string& stem, const std::string& warmText)
{
    namespace fs = std::filesystem;
    std::string source;
    if (const char* env = std::getenv("QUARVEX_CIF_DIR"))
        source = env;
    else
        source = (fs::absolute(fs::path(argv0)).parent_path().parent_path() / "bin" / "cif").string();
    if (!fs::exists(fs::path(source) / "cif_mm.dic")) {
        std::fprintf(stderr, "No CIF dictionaries in %s (set QUARVEX_CIF_DIR)\n", source.c_str());
        return {};
    }
    const std::string folder = (fs::temp_directory_path() / (stem + "_" + std::to_string(::getpid()))).string();
    fs::create_directories(folder);
    fs::copy_file(fs::path(source) / "ddl_core", fs::path(folder) / "ddl_core");
    fs::copy_file(fs::path(source) / "cif_mm.dic", fs::path(folder) / "cif_mm.dic");
    std::vector<TCrystal*> none;
    const std::string warm = folder + "/warm.cif";
    std::ofstream(warm, std::ios::binary) << warmText;
    readCifCrystals(QString::fromStdString(folder), QString::fromStdString(warm), none);
    for (TCrystal* crystal : none)
        delete crystal;
    return folder;
}
