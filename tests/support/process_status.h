// SPDX-License-Identifier: MIT
#pragma once
// This process's own counts, as the kernel gives them in /proc/self/status.

#include <fstream>
#include <string>
#include <string_view>

// A field counted in kB (VmSize, VmRSS, VmHWM, VmLck, VmPeak...), named without its colon, in KiB; -1 where
// there is no such field.
inline long StatusKiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.size() > field.size() && line.starts_with(field) && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}
