// SPDX-License-Identifier: MIT
#pragma once
// The reader with its reason: which rule of the format (codec/format.h) refused a message. DecryptText gives
// the text alone; the window, the tests and the fuzz target look at the reason.

#include "codec/format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace basHushfold {

struct Decryption {
    std::u16string text; // empty unless nothing refused the message
    format::Refusal refusal = format::Refusal::none;
};

// What DecryptText(armouredText, password, maxLength, statedLength) reads, and the first rule that refused it.
Decryption DecryptMessage(std::u16string_view armouredText, std::u16string_view password, int32_t maxLength,
                          int32_t* statedLength = nullptr);

} // namespace basHushfold
