#include "crystal/cif_crystal_reader.h"

#include "app/log_window.h"
#include "cif/cif_category.h"
#include "cif/cif_data_block.h"
#include "cif/cif_data_item.h"
#include "cif/cif_item_value.h"
#include "cif/cif_library.h"
#include "crystal/crystal.h"

#include <QFileInfo>
#include <cstdio>
#include <memory>

CifFileServices& cifFileServices()
{
    static CifFileServices services;
    return services;
}

namespace {

// Paths and messages are kept in fixed buffers of this size, so very long
// paths are cut.
constexpr size_t kBufferSize = 512;

void showFormatted(const char* sentence, const QByteArray& path)
{
    char message[kBufferSize];
    std::snprintf(message, sizeof message, sentence, path.constData());
    showMessage(message);
}

QByteArray latin1Path(const QString& path)
{
    return path.toLatin1().left(kBufferSize - 1);
}

// Steps shared by reading and listing: the dictionaries, then the file.
// Null after a reported failure.
std::unique_ptr<CifLibrary> readWorkspace(const QString& dictionaryFolder, const QString& path, bool buildLinks,
                                          bool logAttempt)
{
    const QByteArray ddlPath = latin1Path(dictionaryFolder + "/ddl_core");
    if (!QFileInfo::exists(QString::fromLatin1(ddlPath))) {
        showMessage("The CIF Dictionary File is not installed!");
        return nullptr;
    }
    std::unique_ptr<CifLibrary> library(new (std::nothrow) CifLibrary);
    if (!library) {
        showFormatted("Allocation failure for file %s", ddlPath);
        return nullptr;
    }
    const QByteArray fileName = latin1Path(path);
    try {
        if (library->readFile(ddlPath.constData(), nullptr, 1) != 1) {
            showMessage("Missing CIF Core Dictionary file ddl_core");
            return nullptr;
        }
        const QByteArray mmPath = latin1Path(dictionaryFolder + "/cif_mm.dic");
        if (library->readFile(mmPath.constData(), library->blockName(0), 1) != 1) {
            showMessage("Missing CIF Dictionary file cif_mm.dic");
            return nullptr;
        }
        if (logAttempt) {
            char line[256];
            std::snprintf(line, sizeof line, "Attempting to read file %s\n", fileName.constData());
            logText(line);
        }
        if (!QFileInfo::exists(path)) {
            showFormatted("The file %s is not found", fileName);
            return nullptr;
        }
        if (library->readFile(fileName.constData(), library->blockName(1), buildLinks ? 1 : 0) != 1) {
            showFormatted("Parse error in file %s", fileName);
            library->printMessages();
            return nullptr;
        }
    } catch (const char* text) {
        showMessage(text ? text : "Parse error");
        return nullptr;
    }
    return library;
}

void logFormatted(const char* format, auto... values)
{
    char line[kBufferSize];
    std::snprintf(line, sizeof line, format, values...);
    logText(line);
}

} // namespace

bool readCifCrystals(const QString& dictionaryFolder, const QString& path, std::vector<TCrystal*>& crystals)
{
    std::unique_ptr<CifLibrary> library = readWorkspace(dictionaryFolder, path, true, true);
    if (!library)
        return false;

    const int count = library->blockCount();
    if (count <= 2)
        return true;
    const auto fromBlock = cifFileServices().crystalFromBlock;
    if (!fromBlock) {
        showMessage("Error Reading the file");
        return false;
    }
    std::vector<TCrystal*> built;
    try {
        for (int i = 2; i < count; ++i) {
            TCrystal* crystal = fromBlock(*library, i);
            if (!crystal)
                throw "Read Error";
            built.push_back(crystal);
            const char* name = library->blockName(i);
            crystal->setName(QString::fromLatin1(name ? name : ""));
        }
    } catch (...) {
        for (TCrystal* crystal : built)
            delete crystal;
        showMessage("Error Reading the file");
        return false;
    }
    crystals.insert(crystals.end(), built.begin(), built.end());
    return true;
}

void listCifFile(const QString& dictionaryFolder, const QString& path)
{
    if (!QFileInfo::exists(dictionaryFolder + "/ddl_core")) {
        showMessage("The CIF Dictionary File is not installed!");
        return;
    }
    showLogWindow();
    std::unique_ptr<CifLibrary> library = readWorkspace(dictionaryFolder, path, false, false);
    if (!library)
        return;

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
                const int rows = static_cast<int>(item->values.count);
                for (int row = 0; row < rows; ++row) {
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
}
