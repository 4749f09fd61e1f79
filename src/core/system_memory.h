#pragma once

// What the machine can still give: reads of large files compare what they
// are about to allocate with it, since an allocation the system only promises
// (overcommit) ends the program later instead of failing now.

#include <QString>
#include <QtGlobal>

// Memory the system can still give, in bytes; -1 when it cannot be told.
qint64 availableMemory();

// Why the pixels of the file, needing bytes of memory, cannot be held: a
// sentence naming the file, the need and what is free; empty when they fit
// (or when the free memory, negative, cannot be told). A reader that
// allocates step by step passes what was free before its first step.
QString imageMemoryProblem(const QString& path, qint64 bytes, qint64 available = availableMemory());
