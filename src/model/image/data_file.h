#pragma once

// A file handle record the image-file readers create around a path. Only
// the path and its base name are set up here; how the file is opened is the
// reader's business. The destructor closes whatever is still open.

#include <QString>
#include <cstdint>
#include <cstdio>

class QFile;

class TDataFile
{
public:
    explicit TDataFile(const QString& path);
    ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    QFile* file = nullptr; // owned, on the path
    QString baseName;      // the complete base name of the path
    QString path;
    std::int32_t tag = 0;  // free for the reader
    bool isOpen = false;
    std::FILE* stream = nullptr; // a C stream a reader may use instead of the QFile
};
