// SPDX-License-Identifier: MIT
#include "widgets/box_budget.h"

#include "widgets/box_text.h"
#include "widgets/limits.h"

#include <algorithm>
#include <limits>

#include <unistd.h>

// Turns the machine's physical memory into limits on the text a box may show. The budget bounds
// the codec's output in advance through LongestBoxText, and FitsTheBox then charges the finished
// text for its characters and breaks.
int64_t BoxBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot determine.
    if (pages <= 0 || pageSize <= 0)
        return int64_t{1} << 30; // unknown: assume a small machine of 4 GiB
    return int64_t{pages} * pageSize / 4;
}

// With 8 GiB the budget is 2 GiB, so 16,777,216 characters; from 1 TiB up the cap keeps the cast
// in range.
int32_t LongestBoxText() {
    return static_cast<int32_t>(
        std::min<int64_t>(BoxBudget() / kBoxBytesPerCharacter, std::numeric_limits<int32_t>::max()));
}

namespace {

int64_t Bytes(std::u16string_view codecText, const LineLengths& lines) {
    const auto separators = std::ranges::count(codecText, u'\u2028');
    // One line has no break, hence count - 1: "a", CR LF, "b" costs 4 * 128 + 448 = 960 bytes.
    return static_cast<int64_t>(codecText.size()) * kBoxBytesPerCharacter +
           (lines.count - 1 + separators) * kBoxBytesPerLineBreak;
}

} // namespace

int64_t BoxBytes(std::u16string_view codecText) { return Bytes(codecText, MeasureLines(codecText)); }

bool FitsTheBox(std::u16string_view codecText) {
    const LineLengths lines = MeasureLines(codecText);
    return lines.longest <= kBoxLineMaxLength && Bytes(codecText, lines) <= BoxBudget();
}
