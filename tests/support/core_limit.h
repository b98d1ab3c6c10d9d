// SPDX-License-Identifier: MIT
#pragma once
// Limits the calling thread, for one scope, to the first `count` of the cores it may use, so that a test can
// have the primitives' single-thread and threaded paths do the same work.

#include <sched.h>

class CoreLimit {
public:
    explicit CoreLimit(int count) {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        sched_setaffinity(0, sizeof limited, &limited);
    }
    ~CoreLimit() { sched_setaffinity(0, sizeof before_, &before_); }
    CoreLimit(const CoreLimit&) = delete;
    CoreLimit& operator=(const CoreLimit&) = delete;

private:
    cpu_set_t before_;
};
