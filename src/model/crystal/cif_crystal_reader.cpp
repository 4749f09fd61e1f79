#include "model/crystal/cif_crystal_reader.h"

#include "core/log.h"
#include "core/printed_numbers.h"
#include "core/system_memory.h"
#include "core/task_progress.h"
#include "core/user_files.h"
#include "cif/cif_category.h"
#include "cif/cif_data_block.h"
#include "cif/cif_data_item.h"
#include "cif/cif_item_value.h"
#include "cif/cif_library.h"
#include "model/crystal/cif_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/structure_file_text.h"
#include "model/crystal/unit_cell_fill.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unistd.h>

CifFileServices& cifFileServices()
{
    static CifFileServices services;
    return services;
}

namespace {

// Log lines are formatted into a buffer of this size; longer lines are cut.
constexpr size_t kBufferSize = 512;

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A data block's name as characters: UTF-8 when its bytes read as such,
// else Latin-1, as crystal names are read.
QString blockNameText(const char* name)
{
    return name ? structureNameText(name, std::strlen(name)) : QString();
}

// Memory that reading and checking a CIF file takes, as a multiple of its
// size (measured on large macromolecular files), and the most its values
// may take before the read is refused: well above what real files need,
// well below what a text of tiny values would grow to.
constexpr int64_t kCifMemoryPerFileByte = 30;
constexpr int64_t kCifValueMemoryPerFileByte = 40;
constexpr int64_t kCifValueMemoryBase = int64_t(64) << 20;

// The first word of a CIF text (after a byte-order mark, blanks and
// comments) and its line, when it is an item or a loop: the text then
// begins with values that belong to no data block, which the library reads
// into a block without a name. Nothing when the text begins with a data_
// (or global_) heading, or with anything else, which the parse refuses.
std::optional<std::pair<QString, int>> itemBeforeFirstHeading(const QString& path)
{
    QFile file(path);
    if (!openUserFile(file).isEmpty())
        return std::nullopt;
    int line = 1;
    bool comment = false;
    bool first = true;
    QByteArray word;
    while (!file.atEnd()) {
        QByteArray chunk = file.read(1 << 16);
        if (first && chunk.startsWith("\xEF\xBB\xBF"))
            chunk.remove(0, 3);
        first = false;
        for (const char c : chunk) {
            const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (!word.isEmpty()) {
                if (blank || word.size() >= 80)
                    break;
                word += c;
                continue;
            }
            if (c == '\n') {
                ++line;
                comment = false;
            } else if (comment || blank) {
                continue;
            } else if (c == '#') {
                comment = true;
            } else {
                word += c;
            }
        }
        if (!word.isEmpty())
            break;
    }
    const QByteArray lower = word.toLower();
    if (lower.startsWith('_') || lower.startsWith("loop_") || lower.startsWith("save_"))
        return std::make_pair(QString::fromUtf8(word), line);
    return std::nullopt;
}

// Why the machine cannot read a file of this size; empty when it can.
QString cifMemoryProblem(const QString& path)
{
    const int64_t size = QFileInfo(path).size();
    const QString problem =
        memoryProblem(QStringLiteral("reading and checking a file of %1").arg(fileSizeText(size)),
                      size * kCifMemoryPerFileByte);
    return problem.isEmpty() ? problem : shownPath(path) + QStringLiteral(": ") + problem;
}

// The dictionaries read ahead by prefetchCifDictionaries, for one folder.
struct PrefetchedDictionaries {
    std::mutex mutex;
    QString folder;
    std::future<std::unique_ptr<CifLibrary>> library;
};

PrefetchedDictionaries& prefetched()
{
    static PrefetchedDictionaries p;
    return p;
}

// Reads ddl_core (block 0) and then cif_mm.dic of folder (block 1, checked
// against ddl_core) into library: 0 when both were read, else 1 or 2 for the
// one that was not.
int readDictionaryPair(CifLibrary& library, const QString& folder)
{
    if (library.readFile(QFile::encodeName(folder + "/ddl_core").constData(), nullptr, 1) != 1)
        return 1;
    if (library.readFile(QFile::encodeName(folder + "/cif_mm.dic").constData(), library.blockName(0), 1) != 1)
        return 2;
    return 0;
}

// A library holding both dictionaries of folder, read on the calling
// thread without a word; null when either read fails.
std::unique_ptr<CifLibrary> readDictionaries(const QString& folder)
{
    std::unique_ptr<CifLibrary> library(new (std::nothrow) CifLibrary);
    try {
        if (!library || readDictionaryPair(*library, folder) != 0)
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return library;
}

// The read-ahead dictionaries when they are of dictionaryFolder; null when
// none were read ahead, they are of another folder or their read failed. A
// read ahead is taken by the first workspace, whichever its folder.
std::unique_ptr<CifLibrary> takePrefetchedDictionaries(const QString& dictionaryFolder)
{
    PrefetchedDictionaries& p = prefetched();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.library.valid())
        return nullptr;
    std::unique_ptr<CifLibrary> library = p.library.get();
    if (p.folder != dictionaryFolder)
        library.reset();
    p.folder.clear();
    return library;
}

} // namespace

void prefetchCifDictionaries(const QString& dictionaryFolder)
{
    PrefetchedDictionaries& p = prefetched();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.library.valid())
        return;
    p.folder = dictionaryFolder;
    try {
        p.library = std::async(std::launch::async, readDictionaries, dictionaryFolder);
    } catch (const std::system_error&) {
        p.folder.clear(); // no thread to be had: the workspace reads them itself
    }
}

std::unique_ptr<CifLibrary> openCifWorkspace(const QString& dictionaryFolder, const QString& path, CifWorkspaceUse use)
{
    const bool listing = use == CifWorkspaceUse::Listing;
    const bool record = use == CifWorkspaceUse::StructureRecord;
    // Paths reach the library in the file system's own encoding, whole.
    const QString ddl = dictionaryFolder + "/ddl_core";
    const QString mm = dictionaryFolder + "/cif_mm.dic";
    if (!QFileInfo::exists(ddl)) {
        showMessage("The CIF Dictionary File is not installed!");
        return nullptr;
    }
    std::unique_ptr<CifLibrary> library = takePrefetchedDictionaries(dictionaryFolder);
    const bool dictionariesRead = library != nullptr;
    if (!library)
        library.reset(new (std::nothrow) CifLibrary);
    if (!library) {
        showMessage(QStringLiteral("Allocation failure for file %1").arg(shownPath(ddl)));
        return nullptr;
    }
    try {
        if (const int failed = dictionariesRead ? 0 : readDictionaryPair(*library, dictionaryFolder)) {
            if (record)
                showMessage(QStringLiteral("Error Reading %1").arg(shownPath(failed == 1 ? ddl : mm)));
            else
                showMessage(failed == 1 ? QStringLiteral("Missing CIF Core Dictionary file ddl_core")
                                        : QStringLiteral("Missing CIF Dictionary file cif_mm.dic"));
            return nullptr;
        }
        if (!listing)
            logText(QStringLiteral("Attempting to read file %1\n").arg(shownPath(path)).toUtf8().constData());
        if (!QFileInfo::exists(path)) {
            showMessage(QStringLiteral("The file %1 is not found").arg(shownPath(path)));
            return nullptr;
        }
        if (const QString problem = cifMemoryProblem(path); !problem.isEmpty()) {
            showMessage(problem);
            return nullptr;
        }
        library->memoryAllowance = kCifValueMemoryBase + QFileInfo(path).size() * kCifValueMemoryPerFileByte;
        // The file's save frames are no part of its data blocks' structures.
        library->framesApart = true;
        // A large file takes seconds to parse and check: the progress window
        // shows after a moment, and its Cancel ends the read unreported.
        // The window is made at the first report, which a small file never
        // reaches.
        std::optional<TaskProgress> progress;
        library->readProgress = [&progress, &path](int64_t done, int64_t total) {
            if (!progress)
                progress.emplace(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()), total);
            return progress->advance(done);
        };
        // The file's blocks follow the dictionaries'.
        const int firstFileBlock = library->blockCount();
        // The file's cache waits until a structure has come from it.
        const int read =
            library->readFile(QFile::encodeName(path).constData(), library->blockName(1), listing ? 0 : 1, true);
        library->readProgress = nullptr;
        if (read == 0 && library->readCancelled())
            return nullptr;
        if (read == 0) {
            const QString told = QStringLiteral("Parse error in file %1\n%2")
                                     .arg(shownPath(path), QString::fromStdString(library->lastReadError()));
            // The log keeps the reason, and the checks of the blocks read
            // before the parse stopped, for whoever keeps it open. The
            // dictionaries' own checks say nothing about the user's file
            // (the shipped pair leaves the dictionary's DDL extensions
            // untyped: thousands of lines), so they are not listed.
            logString(told + '\n' + QString::fromStdString(library->messageListing(firstFileBlock)));
            showMessage(told);
            return nullptr;
        }
        if (read != 1) {
            showMessage(QStringLiteral("Parse error in file %1\nThe file cannot be read: it is not a regular file, "
                                       "is larger than 1 GB or is not readable.")
                            .arg(shownPath(path)));
            return nullptr;
        }
        // Items before the first data_ heading belong to no data block:
        // such a text is no CIF, and what it holds is not read as a
        // structure (the listing still shows it).
        const char* firstName = library->blockCount() > 2 ? library->blockName(2) : nullptr;
        if (!listing && library->blockCount() > 2 && (!firstName || !*firstName)) {
            if (const auto item = itemBeforeFirstHeading(path)) {
                showMessage(QStringLiteral("Parse error in file %1\nline %2: '%3' comes before any data_ heading; a "
                                           "CIF gives its items in data blocks, each begun by data_ and its name.")
                                .arg(shownPath(path))
                                .arg(item->second)
                                .arg(item->first));
                return nullptr;
            }
        }
    } catch (const char* text) {
        showMessage(QStringLiteral("Parse error in file %1\n%2")
                        .arg(shownPath(path), QString::fromLatin1(text ? text : "The file cannot be read.")));
        return nullptr;
    } catch (const std::bad_alloc& failure) {
        // Memory is no fault of the file's.
        showMessage(QStringLiteral("%1: %2")
                        .arg(shownPath(path), notEnoughMemoryText(failure, QStringLiteral("reading its %1")
                                                                               .arg(fileSizeText(QFileInfo(path).size())))));
        return nullptr;
    }
    return library;
}

namespace {

void logFormatted(const char* format, auto... values)
{
    std::string line = printedText(format, values...);
    if (line.size() >= size_t(kBufferSize))
        line.resize(size_t(kBufferSize) - 1);
    logText(line.c_str());
}

} // namespace

bool readCifStructures(const QString& dictionaryFolder, const QString& path, CifStructures& structures)
{
    structures = CifStructures();
    // Told as what it is, before the dictionaries are read for nothing.
    if (const QFileInfo file(path); file.isFile() && file.size() == 0) {
        showMessage(QDir::toNativeSeparators(path) + QStringLiteral(": the file is empty"));
        return false;
    }
    std::unique_ptr<CifLibrary> library = openCifWorkspace(dictionaryFolder, path, CifWorkspaceUse::OpenCommand);
    if (!library)
        return false;

    // Every refusal names the file, then the reasons.
    auto refuse = [&path](const QStringList& problems) {
        showMessage(cifRefusalMessage(path, problems));
        return false;
    };
    const int count = library->blockCount();
    const auto fromBlock = cifFileServices().crystalFromBlock;
    if (!fromBlock)
        return refuse({QStringLiteral("Quarvex has no reader of CIF structures.")});
    std::vector<int> structureBlocks; // the blocks that gave a crystal
    std::unique_ptr<TCrystal> first;
    // What the user must hear, gathered over every block: problems refuse
    // the file, sentences tell what was changed.
    QStringList problems;
    QStringList sentences;
    QSet<QString> told; // the sentences, to tell each once
    QStringList logged; // lines for the log alone, each once
    try {
        // Every block logs a few lines; a file of thousands of blocks hands
        // them to the log window at once.
        const LogBatch logBatch;
        for (int i = 2; i < count; ++i) {
            const char* name = library->blockName(i);
            CifBlockNotes notes;
            std::unique_ptr<TCrystal> crystal;
            try {
                crystal.reset(fromBlock(*library, i, &notes));
            } catch (const char* text) {
                if (!text || std::strcmp(text, "Read Error") != 0)
                    throw;
                // Publication data and the like: no structure, nothing wrong.
                logText(QStringLiteral("Data block %1 holds no atom sites and is passed over.\n")
                            .arg(cifBlockWords(*library, i))
                            .toUtf8()
                            .constData());
                continue;
            } catch (const CifStructureError& error) {
                problems << error.message;
                continue;
            }
            if (!crystal)
                throw CifStructureError{QStringLiteral("Data block %1 gives no crystal.").arg(cifBlockWords(*library, i))};
            crystal->setName(blockNameText(name));
            for (const QString& sentence : cifNoteSentences(notes)) {
                logText((sentence + '\n').toUtf8().constData());
                // Told once, however many blocks it concerns.
                if (!told.contains(sentence)) {
                    told.insert(sentence);
                    sentences << sentence;
                }
            }
            for (const std::string& item : notes.bareBracketItems) {
                const QString line = cifBareBracketLine(item);
                if (!logged.contains(line)) {
                    logged << line;
                    logText((line + '\n').toUtf8().constData());
                }
            }
            if (!notes.closeAtoms.empty())
                logText(QStringLiteral("Data block %1: %2\n")
                            .arg(cifBlockWords(*library, i), QString::fromUtf8(notes.closeAtoms.c_str()))
                            .toUtf8()
                            .constData());
            structureBlocks.push_back(i);
            // Only the first is kept: the others are built again when asked
            // for (a file of one block keeps its one).
            if (!first)
                first = std::move(crystal);
        }
    } catch (const UnitCellFillCancelled&) {
        return false; // the user's own choice: nothing to tell
    } catch (const CifStructureError& error) {
        return refuse(problems << error.message);
    } catch (const std::bad_alloc& failure) {
        return refuse({notEnoughMemoryText(failure, QStringLiteral("its structures"))});
    } catch (const char* text) {
        return refuse({QString::fromLatin1(text ? text : "")});
    } catch (...) {
        return refuse({QStringLiteral("An unexpected error stopped the read.")});
    }
    // A block that cannot be trusted refuses the whole file: the blocks of
    // one file are read and shown together.
    if (!problems.isEmpty())
        return refuse(problems);
    if (structureBlocks.empty()) {
        showMessage(QStringLiteral("The file %1 holds no structure: none of its data blocks has atom sites.")
                        .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    if (!sentences.isEmpty())
        showMessage(cifNoticeMessage(path, sentences));
    library->commitCache();
    if (structureBlocks.size() == 1) {
        structures.kept.push_back(std::move(first));
    } else {
        // The first is shown first: it stays built.
        structures.built = std::move(first);
        structures.builtIndex = 0;
        structures.blocks = std::move(structureBlocks);
        structures.library = std::move(library);
    }
    return true;
}

bool readCifCrystals(const QString& dictionaryFolder, const QString& path, std::vector<TCrystal*>& crystals)
{
    CifStructures structures;
    if (!readCifStructures(dictionaryFolder, path, structures))
        return false;
    std::vector<std::unique_ptr<TCrystal>> taken;
    for (int k = 0; k < structures.count(); ++k) {
        taken.emplace_back(structures.take(k));
        if (!taken.back()) {
            showMessage(cifRefusalMessage(path, {QStringLiteral("Its structure %1 could not be read again.").arg(k + 1)}));
            return false;
        }
    }
    for (auto& crystal : taken)
        crystals.push_back(crystal.release());
    return true;
}

// --- CifStructures --------------------------------------------------------------------------

namespace {

// Takes what is logged while it lives and drops it.
class DroppedLog : public LogSink
{
public:
    DroppedLog() : before(setLogSink(this)) {}
    ~DroppedLog() override { setLogSink(before); }
    void logString(const QString&) override {}
    void logLine(const QString&) override {}
    void show() override {}

private:
    LogSink* before;
};

} // namespace

CifStructures::CifStructures() = default;

CifStructures::CifStructures(std::vector<TCrystal*> crystals)
{
    for (TCrystal* crystal : crystals)
        kept.emplace_back(crystal);
}

CifStructures::~CifStructures() = default;
CifStructures::CifStructures(CifStructures&&) noexcept = default;
CifStructures& CifStructures::operator=(CifStructures&&) noexcept = default;

int CifStructures::count() const
{
    return library ? static_cast<int>(blocks.size()) : static_cast<int>(kept.size());
}

std::unique_ptr<TCrystal> CifStructures::build(int k) const
{
    const auto fromBlock = cifFileServices().crystalFromBlock;
    if (!library || !fromBlock || k < 0 || k >= static_cast<int>(blocks.size()))
        return nullptr;
    const DroppedLog dropped;
    try {
        CifBlockNotes notes;
        std::unique_ptr<TCrystal> crystal(fromBlock(*library, blocks[static_cast<size_t>(k)], &notes));
        if (crystal) {
            const char* name = library->blockName(blocks[static_cast<size_t>(k)]);
            crystal->setName(blockNameText(name));
        }
        return crystal;
    } catch (const UnitCellFillCancelled&) {
        return nullptr; // the user's own choice: nothing to tell
    } catch (const std::bad_alloc& failure) {
        // The block was built once when the file was read; memory has run
        // short since. Nothing else changes.
        showMessage(QStringLiteral("The structure of data block %1 cannot be shown. %2")
                        .arg(blockNameOf(k), notEnoughMemoryText(failure, QStringLiteral("its atoms"))));
        return nullptr;
    } catch (...) {
        showMessage(QStringLiteral("The structure of data block %1 cannot be shown: an unexpected error stopped "
                                   "its build.")
                        .arg(blockNameOf(k)));
        return nullptr;
    }
}

QString CifStructures::blockNameOf(int k) const
{
    if (!library || k < 0 || k >= static_cast<int>(blocks.size()))
        return QString();
    return cifBlockWords(*library, blocks[static_cast<size_t>(k)]);
}

TCrystal* CifStructures::at(int k)
{
    if (k < 0 || k >= count())
        return nullptr;
    if (!library)
        return kept[static_cast<size_t>(k)].get();
    if (k != builtIndex || !built) {
        std::unique_ptr<TCrystal> crystal = build(k);
        if (!crystal)
            return nullptr;
        built = std::move(crystal);
        builtIndex = k;
    }
    return built.get();
}

TCrystal* CifStructures::take(int k)
{
    if (k < 0 || k >= count())
        return nullptr;
    if (!library)
        return kept[static_cast<size_t>(k)].release();
    if (k == builtIndex && built) {
        builtIndex = -1;
        return built.release();
    }
    return build(k).release();
}

bool listCifFile(const QString& dictionaryFolder, const QString& path)
{
    if (!QFileInfo::exists(dictionaryFolder + "/ddl_core")) {
        showMessage("The CIF Dictionary File is not installed!");
        return false;
    }
    showLogWindow();
    std::unique_ptr<CifLibrary> library = openCifWorkspace(dictionaryFolder, path, CifWorkspaceUse::Listing);
    if (!library)
        return false;

    const int count = library->blockCount();
    logFormatted("\nNumber of data blocks: %d\n\n", count - 2);
    for (int block = 2; block < count; ++block) {
        const char* blockName = library->blockName(block);
        logFormatted("Block Data Name: %s\n\n", blockName ? blockName : "");
        const int categories = library->categoryCount(block);
        logFormatted("\nNumber of categories: %d\n\n", categories);
        for (int c = 0; c < categories; ++c) {
            CifCategory* category = library->category(block, c);
            if (!category)
                continue;
            logFormatted("\nCategory # %d: %s\n", c + 1, category->name.c_str());
            const int items = static_cast<int>(category->items.count);
            for (int i = 0; i < items; ++i) {
                CifDataItem* item = library->item(block, c, i);
                if (!item)
                    continue;
                logFormatted("\t\t\t itemName: %s\t   itemKeyWord: %s\n\n", item->fullName().c_str(),
                             item->keyword.c_str());
                const int type = library->itemType(block, c, i);
                if (type < 1 || type > 3)
                    continue;
                // The rows the item was given (a category given in parts
                // stores no value in the rows of other items).
                const int rows = static_cast<int>(item->rowEnd());
                for (int row = static_cast<int>(item->firstRow); row < rows; ++row) {
                    if (type == 1) {
                        CifString* text = nullptr;
                        library->getText(&text, block, c, i, row);
                        logFormatted("\t\t\t %d\t  %s\n", row + 1, text && text->c_str() ? text->c_str() : "");
                    } else {
                        CifItemValue* value = nullptr;
                        library->getValue(&value, block, c, i, row);
                        if (!value)
                            continue;
                        if (type == 2)
                            logFormatted("\t\t\t %d\t  %d\n", row + 1, value->integerValue);
                        else
                            logFormatted("\t\t\t %d\t  %f\n", row + 1,
                                         static_cast<double>(static_cast<float>(value->realValue)));
                    }
                }
            }
        }
    }
    return true;
}
