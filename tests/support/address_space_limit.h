#pragma once

// Lowers the process's address-space limit (as `ulimit -v` does) to what it
// uses now plus some headroom, for as long as it lives: an allocation beyond
// the headroom then fails as it would under a real limit, however much the
// machine has free. Sanitizer runtimes reserve terabytes of shadow memory
// and end the program on a failed allocation, so there the limit is not set
// (active() is false and the test skips).

#include <QtGlobal>

#include "core/system_memory.h"

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARVEX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUARVEX_TEST_SANITIZED 1
#endif
#endif

class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 headroom)
    {
#ifndef QUARVEX_TEST_SANITIZED
        const qint64 used = addressSpaceInUse();
        if (used <= 0 || ::getrlimit(RLIMIT_AS, &saved_) != 0)
            return;
        struct rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(used + headroom);
        if (saved_.rlim_max != RLIM_INFINITY && lowered.rlim_cur > saved_.rlim_max)
            return;
        active_ = ::setrlimit(RLIMIT_AS, &lowered) == 0;
#else
        Q_UNUSED(headroom);
#endif
    }
    ~AddressSpaceLimit()
    {
        if (active_)
            ::setrlimit(RLIMIT_AS, &saved_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool active() const { return active_; }

private:
    struct rlimit saved_ {};
    bool active_ = false;
};
