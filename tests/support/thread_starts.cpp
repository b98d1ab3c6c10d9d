// SPDX-License-Identifier: MIT
#include "tests/support/thread_starts.h"

#ifdef HUSHFOLD_THREAD_STARTS
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace threadStarts {
namespace {
// Takes the place of pthread_create in the program: each call draws a number from a shared
// counter, and the mode and index that Fail set decide whether that number gets EAGAIN or a real
// thread.
std::atomic<Failing> failing{Failing::none};
std::atomic<int> failingIndex{0};
std::atomic<int> asked{0};
} // namespace

void Fail(Failing how, int index) {
    failingIndex = index;
    asked = 0;
    // Stored last, so a start that reads the new mode also reads the new index.
    failing = how;
}

int Asked() { return asked; }

} // namespace threadStarts

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // RTLD_NEXT skips this definition and finds the library's.
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    using threadStarts::Failing;
    const int index = threadStarts::asked++;
    const Failing how = threadStarts::failing;
    if ((how == Failing::one && index == threadStarts::failingIndex) ||
        (how == Failing::fromOn && index >= threadStarts::failingIndex))
        return EAGAIN;
    return real(thread, attributes, run, argument);
}
#endif
