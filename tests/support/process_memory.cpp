// SPDX-License-Identifier: MIT
#include "tests/support/process_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <bitset>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

namespace memory {

namespace {

// Reads another process's heap and unnamed mappings through /proc and searches the bytes for a
// text stored as 1- or 2-byte units at a given stride. AnonymousMappings picks the address ranges,
// AnonymousMemory copies their contents and AnonymousRegions joins the two. FindCopies counts the
// runs in such copies, while PagesHolding turns runs into page addresses, the form of address that
// PageLocked takes to ask the kernel about one page. No state is kept between calls.
struct Mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
};

// The mappings of /proc/PID/maps that are readable and either the heap or backed by no file.
std::vector<Mapping> AnonymousMappings(pid_t pid) {
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        // Skips the blanks that pad the path column. With nothing after the inode the read fails
        // and path stays empty, which marks the mapping as anonymous; names such as [stack] are
        // passed over below.
        std::getline(fields >> std::ws, path);
        if (perms.empty() || perms[0] != 'r' || !(path.empty() || path == "[heap]"))
            continue;
        const size_t dash = range.find('-');
        mappings.push_back(
            {std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16)});
    }
    return mappings;
}

// Built from unsigned bytes, so values from 0x80 up are not sign-extended and at need not be
// aligned. The caller checks that at + unit fits.
uint16_t UnitAt(const std::string& bytes, size_t at, size_t unit) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return unit == 1 ? p[0] : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

std::vector<std::string> AnonymousMemory(pid_t pid) {
    std::vector<std::string> memory;
    const int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return memory;
    for (const Mapping& m : AnonymousMappings(pid)) {
        std::string bytes(m.end - m.start, '\0');
        size_t got = 0;
        // A page that cannot be read (a guard page, say) ends what is kept of the mapping.
        while (got < bytes.size()) {
            // The offset in the mem file is the process's virtual address. A read may return less
            // than asked, hence the loop.
            const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(m.start + got));
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // A mapping with nothing readable still adds an empty string, so that the result keeps the
        // order and count of the mappings; AnonymousRegions pairs them by index.
        bytes.resize(got);
        memory.push_back(std::move(bytes));
    }
    close(fd);
    return memory;
}

Copies FindCopies(const std::vector<std::string>& memory, const std::vector<uint16_t>& units, Layout layout,
                  size_t shortest) {
    Copies copies;
    if (units.size() < shortest || shortest == 0)
        return copies;
    // Where each unit value stands in the text, for the values a run can start with.
    std::unordered_map<uint16_t, std::vector<size_t>> starts;
    auto wanted = std::make_unique<std::bitset<65536>>();
    // A run starting later than this could not reach the shortest length: 10 units with shortest 4
    // give starts 0 to 6. The bitset turns most memory offsets away without a hash lookup.
    for (size_t j = 0; j + shortest <= units.size(); ++j) {
        starts[units[j]].push_back(j);
        wanted->set(units[j]);
    }
    for (const std::string& bytes : memory) {
        for (size_t at = 0; at + layout.unit <= bytes.size(); at += layout.unit) {
            const uint16_t first = UnitAt(bytes, at, layout.unit);
            if (!wanted->test(first))
                continue;
            // One value can stand at several places in the text, so each is tried. For the text
            // ABCD found whole, the start at B is skipped because A precedes it in memory and in
            // the text.
            for (size_t j : starts[first]) {
                // Counted where a run begins, not again at each of its later units.
                if (j > 0 && at >= layout.stride && UnitAt(bytes, at - layout.stride, layout.unit) == units[j - 1])
                    continue;
                size_t run = 0;
                while (j + run < units.size() && at + run * layout.stride + layout.unit <= bytes.size() &&
                       UnitAt(bytes, at + run * layout.stride, layout.unit) == units[j + run])
                    ++run;
                // Only a run from j = 0 can reach the full length, since a run from j has at most
                // units.size() - j units.
                if (run == units.size())
                    ++copies.whole;
                else if (run >= shortest)
                    ++copies.parts;
            }
        }
    }
    return copies;
}

std::vector<Region> AnonymousRegions(pid_t pid) {
    std::vector<Region> regions;
    const std::vector<Mapping> mappings = AnonymousMappings(pid);
    const std::vector<std::string> memory = AnonymousMemory(pid);
    // The maps are walked twice, once in each call above, so the pairing relies on both walks
    // listing the same mappings.
    for (size_t i = 0; i < mappings.size() && i < memory.size(); ++i)
        regions.push_back({mappings[i].start, memory[i]});
    return regions;
}

std::vector<uintptr_t> PagesHolding(const std::vector<Region>& regions, const std::vector<uint16_t>& units,
                                    Layout layout, size_t shortest) {
    constexpr uintptr_t page = 4096;
    std::set<uintptr_t> pages;
    if (units.size() < shortest || shortest == 0)
        return {};
    std::unordered_map<uint16_t, std::vector<size_t>> starts;
    for (size_t j = 0; j + shortest <= units.size(); ++j)
        starts[units[j]].push_back(j);
    for (const Region& region : regions) {
        const std::string& bytes = region.bytes;
        for (size_t at = 0; at + layout.unit <= bytes.size(); at += layout.unit) {
            const auto found = starts.find(UnitAt(bytes, at, layout.unit));
            if (found == starts.end())
                continue;
            // Unlike FindCopies, this also follows runs from their later units; the pages those
            // add are already in the set.
            for (size_t j : found->second) {
                size_t run = 0;
                while (j + run < units.size() && at + run * layout.stride + layout.unit <= bytes.size() &&
                       UnitAt(bytes, at + run * layout.stride, layout.unit) == units[j + run])
                    ++run;
                if (run < shortest)
                    continue;
                const uintptr_t first = region.start + at;
                // The last byte of the run's last unit. With first 0x1FFE, unit and stride 2 and a
                // run of 3, last is 0x2003, so pages 0x1000 and 0x2000 are both inserted.
                const uintptr_t last = region.start + at + (run - 1) * layout.stride + layout.unit - 1;
                for (uintptr_t p = first / page * page; p <= last; p += page)
                    pages.insert(p);
            }
        }
    }
    return {pages.begin(), pages.end()};
}

bool PageLocked(pid_t pid, uintptr_t page) {
    constexpr uint64_t present = uint64_t{1} << 63;
    constexpr uint64_t frameMask = (uint64_t{1} << 55) - 1;
    constexpr int mlockedBit = 33; // KPF_MLOCKED
    uint64_t entry = 0;
    uint64_t flags = 0;
    const int map = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (map < 0)
        return false;
    // The pagemap has one 8-byte entry a page: address 0x7000 is page 7, at offset 56.
    const bool mapped = pread(map, &entry, sizeof entry, static_cast<off_t>(page / 4096 * sizeof entry)) ==
                        static_cast<ssize_t>(sizeof entry);
    close(map);
    // The kernel gives frame number 0 to a reader without the privilege to see it. That also
    // returns false, so false can mean unknown as well as unlocked.
    if (!mapped || !(entry & present) || (entry & frameMask) == 0)
        return false;
    const int kernel = open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
    if (kernel < 0)
        return false;
    const bool read = pread(kernel, &flags, sizeof flags, static_cast<off_t>((entry & frameMask) * sizeof flags)) ==
                      static_cast<ssize_t>(sizeof flags);
    close(kernel);
    return read && ((flags >> mlockedBit) & 1) != 0;
}

} // namespace memory
