// SPDX-License-Identifier: MIT
#pragma once
// More cores than the machine has, for one scope: the test program stands in for sched_getaffinity, so that the
// primitives' threaded paths, which start from a number of cores, run on a small machine too. The threads are
// real; they merely share fewer cores. A narrower mask set meanwhile (a CoreLimit) is reported as it is.

#include <sched.h>

class AtLeastCores {
public:
    // From here to the end of the scope the calling thread's full mask reads as at least `count` cores.
    explicit AtLeastCores(int count);
    ~AtLeastCores();
    AtLeastCores(const AtLeastCores&) = delete;
    AtLeastCores& operator=(const AtLeastCores&) = delete;
};
