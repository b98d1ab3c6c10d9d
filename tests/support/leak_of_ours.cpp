// SPDX-License-Identifier: MIT
// Leaks one block from a function of its own, so that a test can see LeakSanitizer still report a leak of ours
// under the toolkit's suppressions.
#include <cstdio>

namespace {

[[gnu::noinline]] void LeakOfOurs() {
    volatile char* block = new char[64];
    block[0] = 1;
    block = nullptr;
}

} // namespace

int main() {
    LeakOfOurs();
    std::puts("leaked");
    return 0;
}
