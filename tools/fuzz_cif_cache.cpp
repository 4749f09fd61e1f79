// libFuzzer harness of the compiled CIF caches. Each input is a cache file
// as the program writes it; it is offered to the library as the cache of a
// CIF file read against the dictionaries (tools/cif_cache_feed.h), and the
// blocks the library takes from it are turned into crystals as the open
// command turns them. Built with -DQUARVEX_FUZZ=ON (clang, with the
// sanitizers); the seeds are real caches (fuzz_readers caches), for example:
//
//   fuzz_readers caches seeds/ tests/data/crystal/cif_fixtures/*.cif
//   fuzz_cif_cache -max_total_time=600 -rss_limit_mb=4096 corpus/ seeds/
//
// The dictionaries are those beside the harness (bin/cif/), or in the
// folder QUARVEX_CIF_DIR names. Every 4096th input, and the last one, print
// how many inputs the library took as caches. The copied dictionaries, their
// caches and the inputs lie in a folder of the run's own, removed when the
// run ends (fuzz_run_folder.h).

#include "cif_cache_feed.h"
#include "fuzz_run_folder.h"
#include "silent_interaction.h"

#include "core/user_interaction.h"
#include "model/crystal/cif_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

CifCacheFeed* gFeed = nullptr;

void report()
{
    if (gFeed)
        std::fprintf(stderr, "cif cache: %ld inputs, %ld taken as caches\n", gFeed->offered, gFeed->taken);
}

// The open command's use of the blocks: a crystal of every block with atom
// sites; a block without them, or with sites it cannot place, is passed over.
void buildCrystals(CifLibrary& library)
{
    for (int block = 2; block < library.blockCount(); ++block) {
        try {
            CifBlockNotes notes;
            std::unique_ptr<TCrystal> crystal(crystalFromCifBlock(library, block, &notes));
        } catch (const CifStructureError&) {
        } catch (const std::bad_alloc&) {
        } catch (const char*) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static const FuzzRunFolder folder;
    new QGuiApplication(*argc, *argv); // never destroyed, as in the program's last moments
    static SilentInteraction silent;
    setUserInteraction(&silent);
    loadCovalentRadii();
    const QString dictionaries = qEnvironmentVariableIsSet("QUARVEX_CIF_DIR")
                                     ? qEnvironmentVariable("QUARVEX_CIF_DIR")
                                     : QCoreApplication::applicationDirPath() + QStringLiteral("/cif");
    const QString work = folder.filePath(QStringLiteral("cache"));
    gFeed = new CifCacheFeed;
    if (!gFeed->open(QFile::encodeName(work).toStdString(), QFile::encodeName(dictionaries).toStdString()))
        std::exit(2);
    std::atexit(report);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (gFeed->feed(std::string(reinterpret_cast<const char*>(data), size)))
        buildCrystals(gFeed->library);
    gFeed->dropBlocks();
    if (gFeed->offered % 4096 == 0)
        report();
    return 0;
}
