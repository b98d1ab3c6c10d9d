// SPDX-License-Identifier: MIT
#include "tests/support/core_count.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>

namespace {
// Answers sched_getaffinity in the C library's place, forwarding each call to it and adding cores
// only while this count is nonzero.
std::atomic<int> pretended{0};
cpu_set_t full; // the mask the scope began with: only that one is widened
} // namespace

AtLeastCores::AtLeastCores(int count) {
    // Read before this scope's count is set, so that count cannot widen the mask later calls are
    // compared with.
    sched_getaffinity(0, sizeof full, &full);
    pretended = count;
}

AtLeastCores::~AtLeastCores() { pretended = 0; }

extern "C" int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* mask) {
    using Get = int (*)(pid_t, size_t, cpu_set_t*);
    static const auto real = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "sched_getaffinity"));
    const int result = real(pid, size, mask);
    const int count = pretended;
    if (result != 0 || count == 0 || pid != 0 || size < sizeof(cpu_set_t) || CPU_COUNT(mask) >= count ||
        !CPU_EQUAL(mask, &full))
        return result;
    // With a count of 4, a mask of cores 0 and 1 becomes 0 to 3.
    for (int cpu = 0; cpu < count && cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, mask);
    return result;
}
