// SPDX-License-Identifier: MIT
#pragma once
// Work over a range cut into parts that run side by side: starting a thread costs about as much as handling
// `perStart` units of the work, and the threads are started one after the other.

#include "parallel/workers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace parallel {

#ifdef HUSHFOLD_SMALL_PARTS
// The fuzz build splits work a thousand times sooner, so that its inputs of a few hundred bytes take the
// parallel paths as well as the serial ones.
inline constexpr size_t perStartDivisor = 1024;
#else
inline constexpr size_t perStartDivisor = 1;
#endif

// The number of parts, from 1 to at most maxParts and the cores at hand, that finishes `amount` units soonest:
// with p parts the call takes about p starts plus amount / p units, least where p is the square root of
// amount / perStart.
inline int PartsFor(size_t amount, size_t perStart, int maxParts) {
    perStart = std::max<size_t>(perStart / perStartDivisor, 1);
    const double best = std::sqrt(static_cast<double>(amount) / static_cast<double>(perStart));
    if (best < 2)
        return 1; // without asking the system for the cores: small work is the common case
    return std::clamp(static_cast<int>(std::min(best, 1e6)), 1, std::max(1, std::min(maxParts, WorkerCount())));
}

// [0, size) cut into `count` consecutive parts whose lengths differ by one at most.
struct Split {
    size_t size = 0;
    int count = 1;

    size_t Begin(int part) const { return size * static_cast<size_t>(part) / static_cast<size_t>(count); }
    size_t End(int part) const { return Begin(part + 1); }
};

// Cuts [0, size) into the parts PartsFor(size, perStart, maxParts) gives and runs work(part, begin, end) for
// each, one part a thread, the calling thread among them; returns when all are done, with the split made, so
// that the caller can join the parts' results. Work must not throw.
template <typename Work> Split RunInParts(size_t size, size_t perStart, int maxParts, Work&& work) {
    const Split split{size, PartsFor(size, perStart, maxParts)};
    RunWorkers(split.count, split.count, [&](int part) { work(part, split.Begin(part), split.End(part)); });
    return split;
}

} // namespace parallel
