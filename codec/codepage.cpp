/*
 * Converts between UTF-16 text and bytes through ICU, using one code page name shared by the whole
 * process. Both directions open a fresh converter from a copy of that name and close it on return,
 * so no converter is shared between threads. Encoding is strict and fails as a whole, while
 * decoding puts U+FFFD where bytes make no sense. For multi-byte pages the encoder also runs the
 * decoder over its own result before handing it out.
 */
#include "codec/codepage.h"
#include "codec/basHushfold.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

namespace basHushfold {

namespace {

constexpr const char* defaultCodePage = "windows-1252";

// The one process-wide setting; read at every conversion, so guarded.
std::mutex codePageMutex;
std::string codePage = defaultCodePage;

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// CodePage() copies the name under the lock, so the converter is opened after the lock is
// released.
Converter OpenCurrent() { return OpenConverter(CodePage()); }

// Undefined or broken byte sequences always read as U+FFFD, whatever substitute the table itself names.
void ReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                          UErrorCode* status) {
    // Reasons above UCNV_IRREGULAR are reset, close and clone notices, with no bytes to replace.
    // For the others the status arrives as a failure and must be cleared, or the conversion would
    // stop here.
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

bool ReadsBackAs(const Bytes& bytes, std::u16string_view text) {
    std::u16string back = TextFromBytes(bytes);
    const bool same = back == text;
    explicit_bzero(back.data(), back.size() * sizeof(char16_t));
    return same;
}

} // namespace

bool SetCodePage(std::string_view name) {
    const std::string wanted(name);
    // A trial opening proves the name usable; on failure the earlier setting stays in force.
    if (!OpenConverter(wanted))
        return false;
    const std::lock_guard lock(codePageMutex);
    codePage = wanted;
    return true;
}

std::string CodePage() {
    const std::lock_guard lock(codePageMutex);
    return codePage;
}

bool BytesFromText(std::u16string_view text, Bytes& bytes) {
    bytes = Bytes();
    if (text.empty())
        return true;
    Converter converter = OpenCurrent();
    if (!converter || text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // ICU would by default write a substitute; with the stop callback, U+4E00 in windows-1252 ends
    // in a failure status instead.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(converter.get(), false);

    // Worst case: 10 units at up to 2 bytes each reserve 20 bytes, and Truncate later cuts this to
    // what was written.
    const size_t room = text.size() * static_cast<size_t>(ucnv_getMaxCharSize(converter.get()));
    if (room > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    Bytes out = Bytes::Allocate(room);
    if (out.empty())
        return false;
    const int32_t written =
        ucnv_fromUChars(converter.get(), reinterpret_cast<char*>(out.data()), static_cast<int32_t>(room),
                        text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || written <= 0)
        return false;
    out.Truncate(static_cast<size_t>(written));
    // Multi-byte tables map some characters one way only (several share a byte form): read the bytes back so
    // that no character silently becomes another.
    if (ucnv_getMaxCharSize(converter.get()) > 1 && !ReadsBackAs(out, text))
        return false;
    bytes = std::move(out);
    return true;
}

std::u16string TextFromBytes(std::span<const uint8_t> bytes) {
    // Half the 32-bit limit, because up to two units per byte are reserved: 1073741823 bytes give
    // 2147483646 units, which still fits.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) / 2)
        return {};
    Converter converter = OpenCurrent();
    if (!converter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), ReplacementCharacter, nullptr, nullptr, nullptr, &status);

    // A byte gives at most one UTF-16 unit in a single-byte code page; elsewhere allow a surrogate pair.
    const size_t perByte = ucnv_getMaxCharSize(converter.get()) == 1 ? 1 : 2;
    std::u16string text(bytes.size() * perByte, u'\0');
    const int32_t written = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()),
                                          reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<int32_t>(bytes.size()), &status);
    // A result that fills the buffer exactly leaves no room for a terminator; ICU reports that as
    // a warning, which U_FAILURE does not count.
    if (U_FAILURE(status)) {
        explicit_bzero(text.data(), text.size() * sizeof(char16_t));
        return {};
    }
    text.resize(static_cast<size_t>(written));
    return text;
}

} // namespace basHushfold
