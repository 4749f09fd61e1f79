// What the log holds after a CIF file is refused for its text: the reason
// the message box gives and the checks of the file's own blocks, never the
// checks of the program's dictionaries, which run to thousands of lines and
// concern no file of the user's.

#include <gtest/gtest.h>

#include "cif/cif_library.h"
#include "model/crystal/cif_crystal_reader.h"
#include "cif_test_dictionaries.h"
#include "recorded_log.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr const char* kCell = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
                              "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";

// The texts by which a log line would speak of the dictionaries: their
// files' names and the names of the data blocks they hold, as the program
// reads them.
QStringList dictionaryNames()
{
    QStringList names{QStringLiteral("ddl_core"), QStringLiteral("cif_mm.dic")};
    CifLibrary library;
    for (const QString& file : names) {
        const QByteArray path = QFile::encodeName(cifTestDictionaryFolder() + '/' + file);
        EXPECT_EQ(library.readFile(path.constData(), library.blockCount() > 0 ? library.blockName(0) : nullptr, 1), 1);
    }
    for (int b = 0; b < library.blockCount(); ++b)
        names << QString::fromUtf8(library.blockName(b));
    EXPECT_EQ(names.size(), 4);
    return names;
}

} // namespace

TEST(CifRefusedFileLog, HoldsTheFilesMessageAndNothingOfTheDictionaries)
{
    const QStringList dictionaries = dictionaryNames();
    struct Row {
        const char* what;
        std::string text;
        const char* reason;    // after "Parse error in file <path>\n"
        const char* fileBlock; // the block whose checks are listed; null for none
    };
    const Row rows[] = {
        // Refused before any block is read: once the dictionaries' blocks
        // were the only ones, and their thousand lines were listed.
        {"a value before any item name", "'lost value'\ndata_x\n" + std::string(kCell),
         "line 1: a value without an item name ('lost value')", nullptr},
        {"an image chosen by mistake", std::string("GIF89a\x01\x00\x01\x00", 10),
         "line 1: a control character (byte 0x01), which no CIF text holds: the file is not CIF text", nullptr},
        // Refused after a block was read: its own checks are listed.
        {"a quote left open after the sites",
         "data_NaCl\n" + std::string(kCell) +
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "Na1 0 0 0\nCl1 0.5 0.5 0.5\n'open\n",
         "line 15: unterminated quoted string", "NaCl"},
    };
    // Every route by which the program reads a CIF file.
    const std::pair<const char*, std::function<void(const QString&)>> routes[] = {
        {"File > Open",
         [](const QString& path) {
             std::vector<TCrystal*> crystals;
             EXPECT_FALSE(readCifCrystals(cifTestDictionaryFolder(), path, crystals));
         }},
        {"the listing", [](const QString& path) { EXPECT_FALSE(listCifFile(cifTestDictionaryFolder(), path)); }},
        {"the structure-file record",
         [](const QString& path) {
             EXPECT_EQ(openCifWorkspace(cifTestDictionaryFolder(), path, CifWorkspaceUse::StructureRecord), nullptr);
         }},
    };
    QTemporaryDir folder;
    int n = 0;
    for (const Row& row : rows) {
        for (const auto& [route, read] : routes) {
            SCOPED_TRACE(std::string(row.what) + ", " + route);
            const QString path = folder.filePath(QStringLiteral("refused%1.cif").arg(n++));
            std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << row.text;
            scriptedUi().clear();
            RecordedLog log;
            read(path);
            const QString told =
                QStringLiteral("Parse error in file %1\n%2").arg(QDir::toNativeSeparators(path), row.reason);
            EXPECT_EQ(scriptedUi().messages(), QStringList{told});
            const QString logged = log.text();
            EXPECT_TRUE(logged.contains(told + '\n')) << logged.toStdString();
            for (const QString& name : dictionaries)
                EXPECT_FALSE(logged.contains(name)) << name.toStdString() << " in\n" << logged.left(2000).toStdString();
            if (row.fileBlock) {
                EXPECT_TRUE(logged.contains(QStringLiteral("errors in block %1 [").arg(row.fileBlock)))
                    << logged.toStdString();
                EXPECT_TRUE(logged.contains(QStringLiteral("Datablock(%1) \"Unmatched '\"").arg(row.fileBlock)))
                    << logged.toStdString();
            } else {
                EXPECT_FALSE(logged.contains(QStringLiteral("errors in block"))) << logged.toStdString();
            }
        }
    }
}
