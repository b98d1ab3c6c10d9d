// SPDX-License-Identifier: MIT
// A secret text's replacement checks its range: any range within the text is replaced as std::u16string
// replaces it, and one that is not (however far, however its arithmetic would wrap) changes nothing and is
// refused, without an exception.

#include "secret/secret_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>

namespace {

constexpr size_t kMax = std::numeric_limits<size_t>::max();

struct Range {
    const char* name;
    size_t at;
    size_t count;
    bool taken;
};

} // namespace

TEST(SecretText, ReplacesARangeWithinTheTextAndRefusesAnyOther) {
    const std::u16string start = u"abcdef";
    const std::u16string with = u"XY";
    for (const Range& range : {Range{"the start", 0, 2, true}, Range{"inside", 2, 3, true}, Range{"all", 0, 6, true},
                               Range{"none at the end", 6, 0, true}, Range{"past the end", 4, 3, false},
                               Range{"from past the end", 7, 0, false}, Range{"a count that wraps", 2, kMax, false},
                               Range{"a place that wraps", kMax, 1, false},
                               Range{"a negative int's place", static_cast<size_t>(-3), 2, false}}) {
        SCOPED_TRACE(range.name);
        SecretText text{std::u16string_view(start)};
        bool taken = true;
        EXPECT_NO_THROW(taken = text.Replace(range.at, range.count, with));
        EXPECT_EQ(taken, range.taken);
        const std::u16string expected =
            range.taken ? std::u16string(start).replace(range.at, range.count, with) : start;
        EXPECT_EQ(std::u16string(text.view()), expected);
    }
}
