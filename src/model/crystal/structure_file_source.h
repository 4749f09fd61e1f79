#pragma once

// The file a structure text being read came from. While a
// StructureFileSource lives, the native and XYZ readers' refusals begin with
// the file (native separators) and a colon, so that a message says which
// file it is about. GUI thread only, as the readers.

#include <QString>

class StructureFileSource
{
public:
    explicit StructureFileSource(const QString& path);
    ~StructureFileSource();
    StructureFileSource(const StructureFileSource&) = delete;
    StructureFileSource& operator=(const StructureFileSource&) = delete;

private:
    QString previous_;
};

// The message of a structure text that cannot be read, naming the file
// being read when there is one.
void showStructureFileRefusal(const QString& message);
