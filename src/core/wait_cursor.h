#pragma once

// The wait cursor over a long inline job (a file read, a generator run):
// shown for the object's lifetime and restored however the job ends.

#include <QCursor>
#include <QGuiApplication>
#include <QString>
#include <new>
#include <stdexcept>

#include "core/system_memory.h"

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

// As buildUnderWaitCursor, giving the refusal to report instead: empty when
// built, else notEnoughMemoryText of the failure (what it names, or
// fallback: "a particle"), with what can still be given then.
template <typename Build>
QString buildRefusalUnderWaitCursor(Build build, const QString& fallback)
{
    WaitCursor wait;
    try {
        build();
        return QString();
    } catch (const std::bad_alloc& failure) {
        return notEnoughMemoryText(failure, fallback);
    } catch (const std::length_error&) {
        return notEnoughMemoryText(std::bad_alloc(), fallback);
    }
}
