// SPDX-License-Identifier: MIT
#include "codec/base64.h"
#include "codec/basHushfold.h"
#include "cryptolib/basVeltrix.h"

#include <limits>

namespace basHushfold {

// Both directions run the cryptolib converter twice over the same input: first with a room of 0 to
// learn the length, then into a buffer of that length. A count of zero or less from either call
// gives an empty result.
std::string Base64FromBytes(std::span<const uint8_t> data) {
    if (data.empty() || data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return {};
    const auto n = static_cast<int32_t>(data.size());
    const int32_t q = basVeltrix::CNV_B64StrFromBytes(nullptr, 0, data.data(), n);
    if (q <= 0)
        return {};
    std::string text(static_cast<size_t>(q), ' ');
    const int32_t w = basVeltrix::CNV_B64StrFromBytes(text.data(), q, data.data(), n);
    if (w <= 0)
        return {};
    // The second count is the one that holds: without this cut, the spaces the text was filled
    // with would trail the Base64.
    if (w < q)
        text.resize(static_cast<size_t>(w));
    return text;
}

namespace {

template <class Char> Bytes Decoded(std::basic_string_view<Char> text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return {}; // the decoder's texts have 32-bit lengths
    uint8_t scratch = 0;
    const int32_t q = basVeltrix::CNV_BytesFromB64Str(&scratch, 0, text);
    if (q <= 0)
        return {};
    Bytes bytes = Bytes::Allocate(static_cast<size_t>(q));
    if (bytes.empty())
        return {};
    const int32_t r = basVeltrix::CNV_BytesFromB64Str(bytes.data(), q, text);
    if (r <= 0)
        return {};
    // Only size() shrinks here: with q = 12 and r = 10 the caller sees 10 bytes, yet release still
    // wipes all 12.
    bytes.Truncate(static_cast<size_t>(r));
    return bytes;
}

} // namespace

Bytes BytesFromBase64(std::string_view text) { return Decoded(text); }

Bytes BytesFromBase64(std::u16string_view text) { return Decoded(text); }

} // namespace basHushfold
