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
#include <functional>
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

// The file `<folder>/<name>_<n>.cif`, written with `text()` the first time
// it is asked for.
inline std::string shapeFileIn(const std::string& folder, const std::string& name, int n,
                               const std::function<std::string()>& text)
{
    const std::string path = folder + "/" + name + "_" + std::to_string(n) + ".cif";
    if (!std::filesystem::exists(path))
        std::ofstream(path, std::ios::binary) << text();
    return path;
}

// Where an open leaves the compiled cache of the file at `path`: removed
// before each measured open, so that every open parses.
inline std::string fileCachePath(const std::string& folder, const std::string& path)
{
    return folder + "/.ciflib/" + std::filesystem::path(path).filename().string() + "-cif_mm.dic.cifsav";
}
