#pragma once

// What the process can still be given: reads of large files and builds the
// user sizes compare what they are about to allocate with it, since an
// allocation the system only promises (overcommit) ends the program later
// instead of failing now. The machine's free memory is not the whole story:
// an address-space limit (ulimit -v) or the memory limit of the control group
// the program runs in can stop it long before the machine runs dry.

#include <QString>
#include <QtGlobal>

#include <new>
#include <optional>

// The figures the headroom is taken from, in bytes; -1 where one cannot be
// told or there is no limit.
struct MemoryFigures {
    qint64 available = -1;         // the machine's available memory
    qint64 addressSpaceLimit = -1; // the soft limit of the address space
    qint64 addressSpaceUsed = -1;  // the process's address space in use
    qint64 groupLimit = -1;        // the control group's memory limit
    qint64 groupUsed = -1;         // the control group's memory in use
};

// The address space the process has mapped (VmSize), in bytes; -1 when it
// cannot be told.
qint64 addressSpaceInUse();

// The figures of the running process and machine now.
MemoryFigures systemMemoryFigures();

// The smallest of the available memory, what is left under the address-space
// limit and what is left under the control group's limit (never below 0);
// -1 when none can be told.
qint64 memoryHeadroom(const MemoryFigures& figures);

// Memory the process can still be given, in bytes; -1 when it cannot be told.
// The figures in force while a ScopedMemoryFigures lives, else the system's.
qint64 availableMemory();

// Puts figures in place of the system's for as long as it lives (tests:
// a check's answer must not depend on the machine it runs on). Nests.
class ScopedMemoryFigures
{
public:
    explicit ScopedMemoryFigures(const MemoryFigures& figures);
    // Only the available memory; no limits.
    explicit ScopedMemoryFigures(qint64 available);
    ~ScopedMemoryFigures();
    ScopedMemoryFigures(const ScopedMemoryFigures&) = delete;
    ScopedMemoryFigures& operator=(const ScopedMemoryFigures&) = delete;

private:
    std::optional<MemoryFigures> previous_;
};

// Why what a command is about to build, needing bytes of memory, cannot be
// held: the sentence of notEnoughMemoryText for an OutOfMemory naming it
// ("There is not enough memory for its image of 4096 x 4096 pixels (64 MB);
// 12 MB can still be given."); empty when it fits (or when the free memory,
// negative, cannot be told). A reader that allocates step by step passes
// what was free before its first step.
QString memoryProblem(const QString& what, qint64 bytes, qint64 available = availableMemory());

// An allocation that failed, with what could not be held ("the 5000000
// atoms of the crystal's unit cell"). Thrown where the program, not the
// library, finds that memory ran out; caught as any std::bad_alloc by the
// commands, which end with its sentence and leave every window as it was.
class OutOfMemory : public std::bad_alloc
{
public:
    // bytes < 0: the need is not known.
    explicit OutOfMemory(QString what, qint64 bytes = -1);
    const char* what() const noexcept override;
    const QString& held() const { return held_; }
    qint64 bytes() const { return bytes_; }

private:
    QString held_;
    qint64 bytes_ = -1;
};

// The one wording of every refusal for memory: "There is not enough memory
// for <what> (<size>); <free> can still be given." for an OutOfMemory, and
// "There is not enough memory for <fallback>; <free> can still be given."
// for any other; without the part that cannot be told.
QString notEnoughMemoryText(const std::bad_alloc& failure, const QString& fallback,
                            qint64 available = availableMemory());
