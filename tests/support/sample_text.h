// SPDX-License-Identifier: MIT
#pragma once
// The window's sample plaintext, for the codec's tests and benchmarks: seven lines joined by CR LF.

#include <string_view>

namespace sample {

constexpr std::u16string_view plaintext = u"KING RICHARD. A horse! a horse! my kingdom for a horse!\r\n"
                                          u"CATESBY. Withdraw, my lord! I'll help you to a horse.\r\n"
                                          u"KING RICHARD. Slave, I have set my life upon a cast\r\n"
                                          u"And I Will stand the hazard of the die.\r\n"
                                          u"I think there be six Richmonds in the field;\r\n"
                                          u"Five have I slain to-day instead of him.\r\n"
                                          u"A horse! a horse! my kingdom for a horse!             Exeunt";

} // namespace sample
