#pragma once

// The wait cursor over a long inline job (a file read, a generator run):
// shown for the object's lifetime and restored however the job ends.

#include <QCursor>
#include <QGuiApplication>
#include <new>
#include <stdexcept>

struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Runs a generator's build inline under the wait cursor. False when the
// build ran out of memory or refused a size it cannot hold (std::bad_alloc,
// std::length_error); the caller reports that once the cursor is back.
template <typename Build>
bool buildUnderWaitCursor(Build build)
{
    WaitCursor wait;
    try {
        build();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return false;
}
