#pragma once

// The folder of one fuzzing process: made in the temporary folder when the
// harness starts (quarvex-fuzz-<pid>-XXXXXX) and removed with everything in
// it when the process ends normally (the end of -max_total_time or -runs, or
// a return from main). The inputs written for the readers, the copied
// dictionaries and their caches go there, and so do the settings, data and
// caches that the program and the libraries below it (Qt, fontconfig, Mesa)
// write: the XDG folders, HOME and TMPDIR point into it, so a run leaves
// nothing behind in the user's folders or the temporary folder.
//
// libFuzzer leaves on a crash, a timeout or the memory limit with _Exit,
// which runs no handler: the folder then stays (tools/run_fuzzers.sh gives
// each run a temporary folder of its own and removes it afterwards).
//
// Make it before the application object, so that Qt and the libraries see
// the folders from the start: one function-local static per process, whose
// destructor runs at exit.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <unistd.h>

class FuzzRunFolder
{
public:
    FuzzRunFolder()
    {
        std::string name = QFile::encodeName(QDir::tempPath()).toStdString() + "/quarvex-fuzz-" +
                           std::to_string(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(name.data())) {
            std::perror("quarvex fuzz harness: cannot make its folder in the temporary folder");
            std::exit(2);
        }
        path_ = name;
        owner_ = ::getpid();
        namespace fs = std::filesystem;
        for (const char* sub : {"config", "data", "cache", "runtime", "home", "tmp"})
            fs::create_directory(path_ / sub);
        fs::permissions(path_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        for (const auto& [variable, sub] : {std::pair{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                                            {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"},
                                            {"HOME", "home"}, {"TMPDIR", "tmp"}})
            ::setenv(variable, (path_ / sub).c_str(), 1);
    }

    // Only the process that made the folder removes it: a child forked by a
    // reader leaves with _exit, but a stray exit there must not pull the
    // folder away from under its parent.
    ~FuzzRunFolder()
    {
        if (::getpid() != owner_)
            return;
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

    FuzzRunFolder(const FuzzRunFolder&) = delete;
    FuzzRunFolder& operator=(const FuzzRunFolder&) = delete;

    // A path inside the folder.
    QString filePath(const QString& name) const
    {
        return QFile::decodeName(QByteArray::fromStdString(path_.string())) + QLatin1Char('/') + name;
    }

private:
    std::filesystem::path path_;
    pid_t owner_ = 0;
};
