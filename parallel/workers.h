// SPDX-License-Identifier: MIT
#pragma once
// Threads for one call of a primitive: started and joined inside the call, so that nothing outlives it.

#include <algorithm>
#include <exception>
#include <sched.h>
#include <thread>
#include <vector>

namespace parallel {

// The cores this thread may run on: what the machine, or an affinity mask set on the process, allows.
inline int WorkerCount() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&cores));
}

// Runs work(0) to work(parts - 1), on up to `threads` threads with the calling thread among them, and returns
// when every part is done. The shares of threads that cannot be started (no memory, no stack, no thread left)
// are run on the calling thread: the work is then slower, never different. Work must not throw.
template <typename Work> void RunWorkers(int parts, int threads, Work&& work) {
    threads = std::clamp(threads, 1, std::max(1, parts));
    std::vector<std::thread> started;
    const auto runShare = [&](int first) {
        for (int part = first; part < parts; part += threads)
            work(part);
    };
    try {
        started.reserve(static_cast<size_t>(threads - 1));
        for (int t = 1; t < threads; ++t)
            started.emplace_back(runShare, t);
    } catch (...) { // NOLINT(bugprone-empty-catch): the threads from the first that failed on are not started
    }
    runShare(0);
    for (int t = static_cast<int>(started.size()) + 1; t < threads; ++t)
        runShare(t);
    for (std::thread& thread : started)
        thread.join();
}

} // namespace parallel
