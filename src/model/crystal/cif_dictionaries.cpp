/*
 * Copies dictionaries missing from the per-user "cif" folder, working through one table that pairs
 * each file name with its log message. The startup call only supplies the folders, and
 * cifDictionaryDirectory must build the same path as the copy target.
 */
#include "model/crystal/cif_dictionaries.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

struct Dictionary {
    const char* name;
    const char* failure;
};

const Dictionary kDictionaries[] = {
    {"ddl_core", "Failed to copy the 'ddl' file to the App support location"},
    {"cif_mm.dic", "Failed to copy the 'cif_dict' file to the App support location"},
};

QString withSlash(QString folder)
{
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

} // namespace

QString cifDictionaryDirectory()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) + "cif";
}

void installCifDictionaries()
{
    installCifDictionariesFrom(QCoreApplication::applicationDirPath() + "/cif",
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

int installCifDictionariesFrom(const QString& sourceFolder, const QString& appDataFolder)
{
    // Without this return, withSlash would turn an empty folder into "/" and the target into
    // "/cif" at the file system root.
    if (appDataFolder.isEmpty())
        return 0;
    QDir().mkpath(appDataFolder);
    const QString target = withSlash(appDataFolder) + "cif";
    QDir().mkpath(target);
    if (!QDir(sourceFolder).exists())
        return 0;

    int copied = 0;
    for (const Dictionary& dictionary : kDictionaries) {
        const QString to = target + "/" + dictionary.name;
        // QFile::copy refuses to overwrite, so without this skip each later start would log a
        // failure for a dictionary already in place.
        if (QFile::exists(to))
            continue;
        if (QFile::copy(sourceFolder + "/" + dictionary.name, to))
            ++copied;
        else
            logText(dictionary.failure);
    }
    return copied;
}
