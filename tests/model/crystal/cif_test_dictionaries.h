#pragma once

// The CIF dictionaries in a folder of their own, copied once per test
// program, so that their caches land there and not beside the build's copy.

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

inline QString cifTestDictionaryFolder()
{
    static QTemporaryDir folder;
    static const bool copied = [] {
        const std::string d = folder.path().toStdString();
        std::filesystem::copy_file(std::string(QUARVEX_CIF_DIR) + "/ddl_core", d + "/ddl_core");
        std::filesystem::copy_file(std::string(QUARVEX_CIF_DIR) + "/cif_mm.dic", d + "/cif_mm.dic");
        return true;
    }();
    (void)copied;
    return folder.path();
}
