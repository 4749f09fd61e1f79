#pragma once

// The file a structure text being read came from. While a
// StructureFileSource lives, the native and XYZ readers' refusals begin with
// the file (native separators) and a colon, so that a message says which
// file it is about. GUI thread only, as the readers.

#include <QString>
#include <string>
#include <vector>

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

// The values of a line, split at blanks and tabs.
std::vector<std::string> structureLineValues(const char* line);

// One value of an atom line: its name in messages and what it must be.
struct AtomLineColumn {
    enum Kind { Text, Whole, Number };
    const char* name;
    Kind kind;
};

// Judges an atom line's values one by one against its columns (values past
// the last column are not looked at): the fault, as atomLineRefusal words
// it, of the first that is not what its column needs ("has the x value
// "0?", which is not a number", "... not a finite number", "... not a whole
// number"), or of a line with fewer values than the first required columns;
// empty when the line reads.
QString atomLineValueFault(const char* line, const std::vector<AtomLineColumn>& columns, int required);
