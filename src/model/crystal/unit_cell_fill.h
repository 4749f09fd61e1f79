#pragma once

// Cancelling a long unit-cell fill. A reader that can drop the crystal it
// is building (the CIF reader) opens a scope; while the scope lives, a fill
// on its thread of kFillProgressCandidates candidate positions (basis atoms
// times operators) or more shows a progress window, and its Cancel throws
// UnitCellFillCancelled out of the fill. Other fills (edits, dialogs) are
// never cancelled.

#include <cstdint>

struct UnitCellFillCancelled {
};

inline constexpr int64_t kFillProgressCandidates = 500000;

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
