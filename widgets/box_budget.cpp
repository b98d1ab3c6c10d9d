// SPDX-License-Identifier: MIT
#include "widgets/box_budget.h"

#include "widgets/box_text.h"
#include "widgets/limits.h"

#include <algorithm>
#include <limits>

#include <unistd.h>

// Derives text size limits from a quarter of physical memory: 8 GiB gives a budget of 2 GiB, hence
// at most 16,777,216 characters at 128 bytes each. LongestBoxText gives a bound before any text
// exists; FitsTheBox weighs an actual text, adding the cost of its line breaks.
int64_t BoxBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return int64_t{1} << 30; // unknown: assume a small machine of 4 GiB
    return int64_t{pages} * pageSize / 4;
}

int32_t LongestBoxText() {
    // From 1 TiB of memory up the quotient exceeds int32_t, so it is capped before the cast.
    return static_cast<int32_t>(
        std::min<int64_t>(BoxBudget() / kBoxBytesPerCharacter, std::numeric_limits<int32_t>::max()));
}

int64_t LineBreaks(std::u16string_view codecText) {
    int64_t breaks = 0;
    for (size_t i = 0; i < codecText.size(); ++i) {
        const char16_t c = codecText[i];
        // The LF of a pair does the counting, so CR CR LF gives two breaks.
        if (c == u'\r')
            breaks += i + 1 < codecText.size() && codecText[i + 1] == u'\n' ? 0 : 1;
        else
            breaks += c == u'\n' || c == u'\u2028' || c == u'\u2029' ? 1 : 0;
    }
    return breaks;
}

bool FitsTheBox(std::u16string_view codecText) {
    const auto characters = static_cast<int64_t>(codecText.size());
    return characters * kBoxBytesPerCharacter + LineBreaks(codecText) * kBoxBytesPerLineBreak <= BoxBudget() &&
           LongestLine(codecText) <= kBoxLineMaxLength;
}

int64_t LongestLine(std::u16string_view codecText) { return MeasureLines(codecText).longest; }
