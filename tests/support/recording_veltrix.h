// SPDX-License-Identifier: MIT
#pragma once
// A recorder in front of the primitives: the codec tests link it instead of the plain library, so they can see
// every call the codec makes, in order and with its lengths, and force a result where a path needs one. Calls
// made on threads that a primitive starts are recorded too, each with the thread it was made on; so are the
// primitives' wipes of their own working memory, as the operation "WipeScratch".

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace recording {

struct Call {
    std::string op;       // "WIPE_Data", "ZLIB_Deflate", ...
    int64_t length = 0;   // the data length (for the zlib and Base64 operations: the input length)
    int64_t capacity = 0; // the output length, where the operation has one
    const void* buffer = nullptr;
    std::thread::id thread = std::this_thread::get_id();
    bool locked = false; // the secret it is given lies in locked memory: the key and IV, the digest's input and
                         // output, the bytes drawn
};

struct Forced {
    std::optional<int32_t> rngLong;      // the value RNG_Long returns
    std::optional<int32_t> deflateQuery; // the result of a ZLIB_Deflate size query
    std::optional<int32_t> blowfish;     // the result of BLF_BytesMode
    std::vector<uint8_t> deflateStream;  // when set, what the compression call writes instead of its own stream
    bool wipeRecordsOnly = false;        // WIPE_Data is recorded but writes nothing: a wipe of gigabytes can be
                                         // followed without touching (and so paying for) its pages
};
inline Forced ForceRngLong(int32_t v) {
    Forced f;
    f.rngLong = v;
    return f;
}
inline Forced ForceDeflateQuery(int32_t v) {
    Forced f;
    f.deflateQuery = v;
    return f;
}
inline Forced ForceBlowfish(int32_t v) {
    Forced f;
    f.blowfish = v;
    return f;
}
inline Forced ForceDeflateStream(std::vector<uint8_t> v) {
    Forced f;
    f.deflateStream = std::move(v);
    return f;
}
inline Forced ForceWipeRecordsOnly() {
    Forced f;
    f.wipeRecordsOnly = true;
    return f;
}

// Starts a new recording and sets what is forced (nothing by default), for calls on every thread.
void Start(Forced forced = {});
// The calls recorded since Start, in the order they were made; read once the calls to look at have returned.
const std::vector<Call>& Calls();
// The calls of one operation only.
std::vector<Call> CallsOf(const std::string& op);
std::vector<std::string> Ops();

} // namespace recording
