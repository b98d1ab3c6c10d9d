// SPDX-License-Identifier: MIT
#pragma once
// What a live process holds in its heap and its anonymous mappings, and the copies of a text found there, in
// whatever layout the text's units were stored.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace memory {

// The contents of the process's [heap] and of every readable anonymous mapping, one string a mapping. Reading
// another process's memory takes ptrace rights over it: root, for a process that made itself non-dumpable.
// Empty when the maps cannot be read.
std::vector<std::string> AnonymousMemory(pid_t pid);

// How a text's units lie in memory: each unit is `unit` bytes (1 or 2, little-endian), and one unit starts
// `stride` bytes after the one before (the unit size itself for a plain string; more for records holding one
// unit each).
struct Layout {
    size_t unit;
    size_t stride;
};

struct Copies {
    size_t whole = 0; // every unit of the text, in order
    size_t parts = 0; // a run of at least `shortest` consecutive units of it, but not all of them
};

// The copies of the units found in memory, each maximal run counted once. Memory offsets are tried at every
// multiple of the unit size.
Copies FindCopies(const std::vector<std::string>& memory, const std::vector<uint16_t>& units, Layout layout,
                  size_t shortest);

// A mapping of the heap or of anonymous memory, where it lies in the process.
struct Region {
    uintptr_t start = 0;
    std::string bytes;
};

// As AnonymousMemory, with each mapping's address.
std::vector<Region> AnonymousRegions(pid_t pid);

// The pages (their addresses) that hold a byte of a run of at least `shortest` consecutive units of the text,
// a whole copy included.
std::vector<uintptr_t> PagesHolding(const std::vector<Region>& regions, const std::vector<uint16_t>& units,
                                    Layout layout, size_t shortest);

// Whether the page is resident and locked into memory (mlock), as the kernel's page flags tell: reading them
// takes root.
bool PageLocked(pid_t pid, uintptr_t page);

} // namespace memory
