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

// The refusal of an atom line whose values cannot be read, with the line
// itself so that the user finds it in the file: "Error reading atom
// coordinates for atom # 2: the line "Cu 0.5 0.5" has fewer than ...".
QString atomLineRefusal(long atom, const char* line, const QString& fault);
