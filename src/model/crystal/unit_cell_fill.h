#pragma once

// Cancelling the long steps of building a crystal. A reader that can drop
// the crystal it is building (the structure-file and CIF open commands) opens
// a scope; while the scope lives, each of these steps on its thread shows a
// progress window, and its Cancel throws UnitCellFillCancelled out of the
// step: the unit-cell fill of kFillProgressCandidates candidate positions
// (basis atoms times operators) or more, the display list and the check for
// atoms too close together over kLongStepAtoms atoms or more, and the default
// bond rules over kLongStepPairs atom pairs or more. The same steps run for
// edits and dialogs outside a scope are never cancelled and show nothing.

#include <cstdint>

struct UnitCellFillCancelled {
};

// While set (non-null), counter counts each position the unit cell's fill
// compares with another: a row with the earlier rows near it, an image
// with the atoms near it. Tests hold the work of a fill to what it reads
// with it, whatever the machine. GUI thread only, as the fill.
void countUnitCellComparisons(int64_t* counter);

inline constexpr int64_t kFillProgressCandidates = 500000;
inline constexpr int64_t kLongStepAtoms = 500000;
inline constexpr int64_t kLongStepPairs = 50000000;

class CancellableFillScope
{
public:
    CancellableFillScope();
    ~CancellableFillScope();
    CancellableFillScope(const CancellableFillScope&) = delete;
    CancellableFillScope& operator=(const CancellableFillScope&) = delete;

    // True while a scope lives on the calling thread.
    static bool active();

private:
    bool outer_;
};
