// SPDX-License-Identifier: MIT
#pragma once
// The sample plaintext the window opens with: seven lines joined by CR LF. The codec's tests and benchmarks
// use it too, and the test scripts read its lines from here (tests/support/sample_text.sh), one quoted line a
// line of the sample.

#include <string_view>

namespace sample {

// clang-format off: one quoted line a line of the sample, as the test scripts read it
constexpr std::u16string_view plaintext =
    u"KING RICHARD. A horse! a horse! my kingdom for a horse!\r\n"
    u"CATESBY. Withdraw, my lord! I'll help you to a horse.\r\n"
    u"KING RICHARD. Slave, I have set my life upon a cast\r\n"
    u"And I Will stand the hazard of the die.\r\n"
    u"I think there be six Richmonds in the field;\r\n"
    u"Five have I slain to-day instead of him.\r\n"
    u"A horse! a horse! my kingdom for a horse!             Exeunt";
// clang-format on

} // namespace sample
