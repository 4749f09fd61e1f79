// Development-time fuzzer of the readers a user can feed: a mutation loop
// for the sanitizer build (cmake -DQUARVEX_SANITIZE=ON, target fuzz_readers).
//
//   fuzz_readers structure SECONDS WORKDIR SEED...   .at and .xyz texts
//   fuzz_readers cif       SECONDS WORKDIR SEED...   CIF files, with and without the dictionaries
//   fuzz_readers cache     SECONDS WORKDIR SEED...   damaged compiled caches of the CIF seeds
//   fuzz_readers caches    OUTDIR CIF...             writes the caches of the CIF files (seeds
//                                                    of the libFuzzer harness fuzz_cif_cache)
//
// Each round takes a seed, applies a few random mutations (bit flips,
// interesting bytes and tokens, deletions, repeats, splices with another
// seed), writes the input to WORKDIR/current (so that a crash leaves it
// there) and runs it through the reader and, when a structure comes out,
// through the crystal built from it (unit-cell fill, display list, checks).
// The caches are those the program writes for the seeds, read against the
// dictionaries and offered as the program meets them (cif_cache_feed.h).
// The sanitizers end the process on the first fault; otherwise the loop
// reports how many inputs ran and how many were read as structures (and,
// for caches, how many the library took).
// QUARVEX_CIF_DIR (environment) names the folder with ddl_core and cif_mm.dic.
// What the program and the libraries write for themselves (settings, caches)
// goes to a folder of the run's own, removed at the end (fuzz_run_folder.h).

#include "cif_cache_feed.h"
#include "cif/cif_library.h"
#include "core/user_interaction.h"
#include "fuzz_run_folder.h"
#include "silent_interaction.h"
#include "model/crystal/cif_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kTokens[] = {
    "inf", "nan", "-inf", "1e308", "-1e308", "1e-308", "0", "-0", "99999999999", "2147483648", "-2147483649",
    "?", ".", "'", "\"", ";", "\n;", "\n;\n", "loop_", "data_", "data_x", "save_", "save_x", "global_",
    "include_ current", "include_ /dev/zero", "_atom_site_fract_x", "_atom_site_label", "_cell_length_a",
    "_cell_angle_alpha", "_symmetry_space_group_name_H-M", "'R -3 m:R'", "'P 1 21/n 1'", "_space_group_IT_number",
    "_symmetry_equiv_pos_as_xyz", "'x+1/2,-y,z'", "'x,y'", "#", "\t", "\r", "\r\n", "\n", " ", "-", "x,y,z",
    "Annotations:", "-h", "-2", "1 Fe 0 0 0", "200", "230", "0 0 0 0", "1/0", "3.8e7",
};

class Mutator
{
public:
    explicit Mutator(uint64_t seed) : random_(seed) {}

    std::string mutate(const std::vector<std::string>& seeds)
    {
        std::string s = seeds[pick(seeds.size())];
        const int rounds = 1 + int(pick(8));
        for (int r = 0; r < rounds; ++r) {
            const size_t at = s.empty() ? 0 : pick(s.size() + 1);
            switch (pick(8)) {
            case 0:
                if (!s.empty())
                    s[pick(s.size())] ^= char(1u << pick(8));
                break;
            case 1: {
                static const char bytes[] = {'\0', '\n', ' ', '\'', '"', ';', '_', '#', '-', '9', '\x7f', '\xff'};
                s.insert(at, 1, bytes[pick(sizeof bytes)]);
                break;
            }
            case 2:
            case 3:
                s.insert(at, kTokens[pick(sizeof kTokens / sizeof kTokens[0])]);
                break;
            case 4:
                if (!s.empty())
                    s.erase(pick(s.size()), 1 + pick(32));
                break;
            case 5:
                if (!s.empty() && s.size() < (1u << 20)) {
                    const size_t from = pick(s.size());
                    const std::string part = s.substr(from, 1 + pick(64));
                    for (size_t k = 1 + pick(16); k > 0; --k)
                        s.insert(at, part);
                }
                break;
            case 6: {
                const std::string& other = seeds[pick(seeds.size())];
                if (!other.empty()) {
                    const size_t from = pick(other.size());
                    s.insert(at, other.substr(from, 1 + pick(256)));
                }
                break;
            }
            default:
                // A number in the text changed to another.
                for (size_t i = at; i < s.size(); ++i)
                    if (s[i] >= '0' && s[i] <= '9') {
                        s[i] = char('0' + pick(10));
                        break;
                    }
                break;
            }
        }
        return s;
    }

    size_t pick(size_t n) { return n ? size_t(random_() % n) : 0; }

private:
    std::mt19937_64 random_;
};

std::string readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The crystal of a record, filled, projected and checked.
void buildCrystal(StructureFileRecord* record)
{
    std::unique_ptr<TCrystal> crystal(new TCrystal(record));
    CloseAtomPair pair;
    findCloseAtomPair(*crystal, kCloseAtomDistance, pair);
}

long gStructures = 0;

void runStructure(const std::string& input)
{
    for (int format : {kStructureFileNative, kStructureFileXyz}) {
        if (nulByteProblem(QByteArray::fromStdString(input)).isEmpty() == false)
            return;
        auto* record = new StructureFileRecord(input.c_str(), format);
        if (!record->ok || record->atomCount > 20000) {
            delete record;
            continue;
        }
        ++gStructures;
        buildCrystal(record);
    }
}

void readBlocks(CifLibrary& library, int first)
{
    for (int block = first; block < library.blockCount(); ++block) {
        try {
            auto record = std::make_unique<StructureFileRecord>();
            cifBlockToRecord(library, block, *record, false);
            if (record->atomCount > 20000)
                continue;
            ++gStructures;
            buildCrystal(record.release());
        } catch (...) {
        }
    }
}

void runCif(CifLibrary& dictionaries, const std::string& path, bool withDictionaries)
{
    try {
        if (withDictionaries) {
            dictionaries.readFile(path.c_str(), dictionaries.blockName(1), 1, true);
            readBlocks(dictionaries, 2);
            dictionaries.blocks.removeRange(2, dictionaries.blocks.count - 2);
        } else {
            CifLibrary library;
            library.memoryAllowance = int64_t(256) << 20;
            library.readFile(path.c_str(), nullptr, 1, true);
            readBlocks(library, 0);
        }
    } catch (const char*) {
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static const FuzzRunFolder folder;
    QApplication app(argc, argv);
    if (argc < 4 || (argc < 5 && std::string(argv[1]) != "caches")) {
        std::fprintf(stderr, "usage: fuzz_readers structure|cif|cache SECONDS WORKDIR SEED...\n"
                             "       fuzz_readers caches OUTDIR CIF...\n");
        return 2;
    }
    SilentInteraction silent;
    setUserInteraction(&silent);
    loadCovalentRadii();
    const std::string mode = argv[1];
    const QString dictionarySource = qEnvironmentVariable("QUARVEX_CIF_DIR");

    // The caches the program writes for the CIF files, into OUTDIR.
    if (mode == "caches") {
        const QString out = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(out);
        CifCacheFeed feed;
        if (!feed.open(QFile::encodeName(out + "/.work").toStdString(), QFile::encodeName(dictionarySource).toStdString()))
            return 2;
        int written = 0;
        for (int i = 3; i < argc; ++i) {
            const std::string cache = feed.cacheOf(argv[i]);
            if (cache.empty()) {
                std::fprintf(stderr, "%s: not read\n", argv[i]);
                continue;
            }
            CifCacheFeed::writeFile(QFile::encodeName(out + "/" + QFileInfo(QString::fromLocal8Bit(argv[i])).fileName() +
                                                      ".cifsav")
                                        .toStdString(),
                                    cache);
            ++written;
        }
        QDir(out + "/.work").removeRecursively();
        std::printf("%d caches written\n", written);
        return 0;
    }

    const double seconds = std::atof(argv[2]);
    const QString work = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(work);
    const std::string current = QFile::encodeName(work + "/current.cif").toStdString();
    std::vector<std::string> seeds;
    for (int i = 4; i < argc; ++i)
        seeds.push_back(readBytes(QString::fromLocal8Bit(argv[i])));

    // The dictionaries, parsed once into a folder of their own.
    CifLibrary dictionaries;
    if (mode == "cif") {
        for (const char* name : {"ddl_core", "cif_mm.dic"}) {
            QFile::remove(work + "/" + name);
            QFile::copy(dictionarySource + "/" + name, work + "/" + name);
        }
        dictionaries.readFile(QFile::encodeName(work + "/ddl_core").constData(), nullptr, 1);
        dictionaries.readFile(QFile::encodeName(work + "/cif_mm.dic").constData(), dictionaries.blockName(0), 1);
        if (dictionaries.blockCount() != 2) {
            std::fprintf(stderr, "the dictionaries did not read from %s\n", qPrintable(dictionarySource));
            return 2;
        }
    }
    // For the cache mode: the seeds' caches as the program writes them.
    CifCacheFeed feed;
    std::vector<std::string> caches;
    if (mode == "cache") {
        if (!feed.open(QFile::encodeName(work + "/cache").toStdString(), QFile::encodeName(dictionarySource).toStdString()))
            return 2;
        for (int i = 4; i < argc; ++i)
            if (std::string cache = feed.cacheOf(argv[i]); !cache.empty())
                caches.push_back(std::move(cache));
        if (caches.empty()) {
            std::fprintf(stderr, "no seed read as a CIF file\n");
            return 2;
        }
    }

    Mutator mutator(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long inputs = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++inputs;
        if (mode == "structure") {
            const std::string input = mutator.mutate(seeds);
            writeBytes(current, input);
            runStructure(input);
        } else if (mode == "cif") {
            writeBytes(current, mutator.mutate(seeds));
            runCif(dictionaries, current, inputs % 4 == 0);
        } else {
            // A cache with damaged records, which the feed vouches for so
            // that the record reader itself is tried.
            const std::string input = mutator.mutate(caches);
            writeBytes(current, input);
            if (feed.feed(input))
                readBlocks(feed.library, 2);
            feed.dropBlocks();
        }
    }
    std::printf("%s: %ld inputs in %.0f s, %ld read as structures, %ld messages", mode.c_str(), inputs, seconds,
                gStructures, silent.messages);
    if (mode == "cache")
        std::printf(", %ld taken as caches", feed.taken);
    std::printf("; no fault\n");
    return 0;
}
