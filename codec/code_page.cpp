// SPDX-License-Identifier: MIT
#include "codec/code_page.h"
#include "codec/basHushfold.h"
#include "codec/huge_pages.h"
#include "codec/windows1252.h"
#include "parallel/parts.h"
#include "secret/wipe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <utility>

namespace basHushfold {

namespace {

constexpr const char* defaultCodePage = "windows-1252";
constexpr size_t int32Max = static_cast<size_t>(std::numeric_limits<int32_t>::max());

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(const std::string& name) {
    if (name.empty())
        return nullptr; // ICU would open its default converter
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// Undefined or broken byte sequences always read as U+FFFD, whatever substitute the table itself names.
void ReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

void ConvertStrictly(UConverter* converter) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(converter, false);
    ucnv_setToUCallBack(converter, ReplacementCharacter, nullptr, nullptr, nullptr, &status);
}

// A single-byte code page as two lookup tables, so that large texts convert without the converter.
struct SingleByteTables {
    std::array<char16_t, 256> toText{};
    std::array<int16_t, 0x10000> toByte{}; // for every UTF-16 unit: its byte, or -1 when it has none
    bool asciiAsItself = false;            // bytes below 0x80 read as the same code units
};

constexpr SingleByteTables Windows1252Tables() {
    SingleByteTables tables;
    for (size_t b = 0; b < 256; ++b)
        tables.toText[b] = b >= 0x80 && b < 0xA0 ? kWindows1252From80[b - 0x80] : static_cast<char16_t>(b);
    tables.toByte.fill(-1);
    for (size_t b = 0; b < 256; ++b)
        tables.toByte[tables.toText[b]] = static_cast<int16_t>(b);
    tables.asciiAsItself = true;
    return tables;
}

// Made by the compiler: the default page costs no converter calls at run time.
constexpr SingleByteTables kDefaultTables = Windows1252Tables();

// One UTF-16 unit as the single byte it converts to, or nothing when it has none or needs more bytes.
std::optional<uint8_t> ByteOf(UConverter* converter, UChar unit) {
    char out[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    if (ucnv_fromUChars(converter, out, 4, &unit, 1, &status) != 1 || U_FAILURE(status))
        return std::nullopt;
    return static_cast<uint8_t>(out[0]);
}

// One byte as the single UTF-16 unit it reads as, or nothing when it reads as something else.
std::optional<UChar> UnitOf(UConverter* converter, uint8_t byte) {
    const char in = static_cast<char>(byte);
    UChar out[2];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    if (ucnv_toUChars(converter, out, 2, &in, 1, &status) != 1 || U_FAILURE(status))
        return std::nullopt;
    return out[0];
}

// The tables of a single-byte code page read out of its converter, or none when a byte reads as more than one
// code unit or the memory cannot be had (the converter then serves).
std::unique_ptr<const SingleByteTables> ReadTables(UConverter* converter) {
    std::unique_ptr<SingleByteTables> tables(new (std::nothrow) SingleByteTables());
    if (!tables)
        return nullptr;
    for (int b = 0; b < 256; ++b) {
        const std::optional<UChar> unit = UnitOf(converter, static_cast<uint8_t>(b));
        if (!unit)
            return nullptr;
        tables->toText[static_cast<size_t>(b)] = *unit;
    }
    tables->asciiAsItself = true;
    for (int b = 0; b < 0x80; ++b)
        tables->asciiAsItself = tables->asciiAsItself && tables->toText[static_cast<size_t>(b)] == b;
    tables->toByte.fill(-1);
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue; // a surrogate has no byte in a single-byte code page
        if (const std::optional<uint8_t> byte = ByteOf(converter, static_cast<UChar>(u)))
            tables->toByte[u] = *byte;
    }
    return tables;
}

Converter OpenStrict(const std::string& name) {
    Converter converter = OpenConverter(name);
    if (converter)
        ConvertStrictly(converter.get());
    return converter;
}

// A code page taken by SetCodePage. A single-byte page's tables are read out of its converter on its first
// conversion, not when it is set, and then never change: call_once makes that one build safe from any thread,
// and a page that is set but never used costs nothing. The default page's tables are built in.
class Setting {
public:
    Setting(std::string name, bool singleByte, const SingleByteTables* builtIn = nullptr)
        : name(std::move(name)), singleByte_(singleByte), builtIn_(builtIn) {}

    // The page's tables, or none for a multi-byte page (or a single-byte one whose bytes are not all one unit).
    const SingleByteTables* Tables() const {
        if (builtIn_ || !singleByte_)
            return builtIn_;
        std::call_once(readOnce_, [this] {
            if (const Converter converter = OpenStrict(name))
                read_ = ReadTables(converter.get());
        });
        return read_.get();
    }

    const std::string name;

private:
    const bool singleByte_;
    const SingleByteTables* const builtIn_;
    mutable std::once_flag readOnce_;
    mutable std::unique_ptr<const SingleByteTables> read_;
};

// The message format and the armour need ASCII to stay itself, one byte a character, and conversion must not
// depend on what came before: stateful, EBCDIC and Unicode encodings other than UTF-8 would fail or garble texts.
bool KeepsAsciiAsItself(UConverter* converter) {
    switch (ucnv_getType(converter)) {
    case UCNV_SBCS:
    case UCNV_DBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
    case UCNV_UTF8: break;
    default: return false;
    }
    // IBM's tables (windows-932 among them) swap the controls 0x1A, 0x1C and 0x7F among themselves; they still
    // take one byte each and come back unchanged, and every character the armour or a line break uses is itself.
    for (int c = 0; c < 0x80; ++c) {
        const std::optional<uint8_t> byte = ByteOf(converter, static_cast<UChar>(c));
        if (!byte)
            return false;
        const bool printable = c >= 0x20 && c < 0x7F;
        if ((printable || c == '\t' || c == '\r' || c == '\n') && *byte != c)
            return false;
        if (UnitOf(converter, *byte) != static_cast<UChar>(c))
            return false;
    }
    return true;
}

std::shared_ptr<const Setting> MakeSetting(const std::string& name) {
    // ICU finds a converter by this same loose comparison of names, so every name it matches means the default.
    if (!name.empty() && ucnv_compareNames(name.c_str(), defaultCodePage) == 0)
        return std::make_shared<const Setting>(name, true, &kDefaultTables);
    Converter converter = OpenStrict(name);
    if (!converter || !KeepsAsciiAsItself(converter.get()))
        return nullptr;
    return std::make_shared<const Setting>(name, ucnv_getMaxCharSize(converter.get()) == 1);
}

// The one process-wide setting. Each conversion takes a snapshot, so a change never tears a call in two.
std::mutex settingMutex;

std::shared_ptr<const Setting>& SettingSlot() {
    static std::shared_ptr<const Setting> setting = MakeSetting(defaultCodePage);
    return setting;
}

std::shared_ptr<const Setting> CurrentSetting() {
    const std::lock_guard lock(settingMutex);
    return SettingSlot();
}

// Narrows n units into their bytes; false when one of them has none. Most text is ASCII, and where the page
// gives ASCII units their own bytes a run of them is narrowed by a vector loop instead of table lookups.
bool NarrowByTable(const SingleByteTables& tables, bool asciiAsItself, const char16_t* in, size_t n, uint8_t* out) {
    constexpr size_t run = 64;
    const int16_t* toByte = tables.toByte.data();
    int16_t missing = 0; // goes negative once any character has no byte
    for (size_t at = 0; at < n; at += run) {
        const size_t m = std::min(run, n - at);
        char16_t high = asciiAsItself ? 0 : 0x80;
        for (size_t i = 0; i < m; ++i)
            high |= in[at + i];
        if (high < 0x80) {
            for (size_t i = 0; i < m; ++i)
                out[at + i] = static_cast<uint8_t>(in[at + i]);
            continue;
        }
        for (size_t i = 0; i < m; ++i) {
            const int16_t b = toByte[in[at + i]];
            missing |= b;
            out[at + i] = static_cast<uint8_t>(b);
        }
    }
    return missing >= 0;
}

// Starting a thread costs about as much as narrowing this many units.
constexpr size_t narrowedPerStart = size_t{256} << 10;
constexpr int maxNarrowingParts = 16;

// A large text is narrowed in parts on several threads, each into its own stretch of the bytes.
bool BytesByTable(const SingleByteTables& tables, std::u16string_view text, Bytes& bytes, Bytes::Kind kind) {
    Bytes out = Bytes::Allocate(text.size(), kind);
    if (out.empty())
        return false;
    bool asciiAsItself = true;
    for (char16_t u = 0; u < 0x80; ++u)
        asciiAsItself = asciiAsItself && tables.toByte[u] == u;
    const size_t n = text.size();
    std::array<bool, maxNarrowingParts> narrowed{};
    const parallel::Split split =
        parallel::RunInParts(n, narrowedPerStart, maxNarrowingParts, [&](int part, size_t begin, size_t end) {
            narrowed[static_cast<size_t>(part)] =
                NarrowByTable(tables, asciiAsItself, text.data() + begin, end - begin, out.data() + begin);
        });
    if (!std::all_of(narrowed.begin(), narrowed.begin() + split.count, [](bool ok) { return ok; }))
        return false; // out wipes what was narrowed as it goes
    bytes = std::move(out);
    return true;
}

std::u16string TextByTable(const SingleByteTables& tables, std::span<const uint8_t> bytes) {
    // Built chunk by chunk: a text sized up front would be zero-filled first, one more pass over it.
    std::u16string text;
    text.reserve(bytes.size());
    AdviseHugePages(text.data(), bytes.size() * sizeof(char16_t));
    char16_t chunk[4096];
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(bytes.size() - at, std::size(chunk));
        const uint8_t* in = bytes.data() + at;
        // Most text is ASCII: widening is a vector loop, the table lookup is not.
        uint8_t high = tables.asciiAsItself ? 0 : 0x80;
        for (size_t i = 0; i < n; ++i) {
            chunk[i] = in[i];
            high |= in[i];
        }
        if (high & 0x80)
            for (size_t i = 0; i < n; ++i)
                chunk[i] = tables.toText[in[i]];
        text.append(chunk, n);
        at += n;
    }
    secret::Wipe(chunk, sizeof chunk);
    return text;
}

// The units the bytes read as, into out, which has room for one a byte (a byte gives at most one UTF-16 unit, or
// a surrogate pair at most for two bytes or more); their count, or -1 when the bytes do not convert.
int32_t UnitsByConverter(const Setting& setting, std::span<const uint8_t> bytes, char16_t* out) {
    Converter converter = OpenStrict(setting.name);
    if (!converter)
        return -1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_toUChars(converter.get(), out, static_cast<int32_t>(bytes.size()),
                      reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), &status);
    return U_FAILURE(status) ? -1 : written;
}

std::u16string TextByConverter(const Setting& setting, std::span<const uint8_t> bytes) {
    std::u16string text(bytes.size(), u'\0');
    const int32_t written = UnitsByConverter(setting, bytes, text.data());
    if (written < 0) {
        secret::Wipe(text.data(), text.size() * sizeof(char16_t));
        return {};
    }
    text.resize(static_cast<size_t>(written));
    return text;
}

// The bytes read back into a buffer of the same kind as theirs, so that a secret text's copy is secret too.
bool ReadsBackAs(const Setting& setting, const Bytes& bytes, std::u16string_view text, Bytes::Kind kind) {
    Bytes back = Bytes::Allocate(bytes.size() * sizeof(char16_t), kind);
    if (back.empty())
        return false;
    auto* units = reinterpret_cast<char16_t*>(back.data());
    const int32_t written = UnitsByConverter(setting, bytes, units);
    return written >= 0 && std::u16string_view(units, static_cast<size_t>(written)) == text;
}

bool BytesByConverter(const Setting& setting, std::u16string_view text, Bytes& bytes, Bytes::Kind kind) {
    Converter converter = OpenStrict(setting.name);
    if (!converter || text.size() > int32Max)
        return false;
    const size_t room = text.size() * static_cast<size_t>(ucnv_getMaxCharSize(converter.get()));
    if (room > int32Max)
        return false;
    Bytes out = Bytes::Allocate(room, kind);
    if (out.empty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_fromUChars(converter.get(), reinterpret_cast<char*>(out.data()), static_cast<int32_t>(room), text.data(),
                        static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || written <= 0)
        return false;
    out.Truncate(static_cast<size_t>(written));
    // Multi-byte tables map some characters one way only (several share a byte form): read the bytes back so
    // that no character silently becomes another.
    if (!ReadsBackAs(setting, out, text, kind))
        return false;
    bytes = std::move(out);
    return true;
}

// The code point that starts at text[i], and how many units it takes; a lone surrogate stands for itself.
std::pair<char32_t, size_t> CodePointAt(std::u16string_view text, size_t i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        return {0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00), 2};
    return {u, 1};
}

bool Converts(const Setting& setting, std::u16string_view text) {
    if (const SingleByteTables* tables = setting.Tables()) {
        for (const char16_t u : text)
            if (tables->toByte[u] < 0)
                return false;
        return true;
    }
    // The text tried may be the password's.
    Bytes bytes;
    return BytesByConverter(setting, text, bytes, Bytes::Kind::Secret);
}

// Whole runs are tried first, so that a long text costs a few conversions; only a run that fails is searched
// character by character. Runs end before a lead surrogate so that no pair is cut.
std::optional<char32_t> FirstUnrepresentableIn(const Setting& setting, std::u16string_view text) {
    constexpr size_t run = 4096;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.size(), at + run);
        if (end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] < 0xDC00)
            --end;
        if (!Converts(setting, text.substr(at, end - at))) {
            for (size_t i = at; i < end;) {
                const auto [c, units] = CodePointAt(text, i);
                if (!Converts(setting, text.substr(i, units)))
                    return c;
                i += units;
            }
        }
        at = end;
    }
    return std::nullopt;
}

} // namespace

bool SetCodePage(std::string_view name) {
    {
        // The page in force, set again, keeps the tables it has read.
        const std::lock_guard lock(settingMutex);
        if (SettingSlot() && SettingSlot()->name == name)
            return true;
    }
    std::shared_ptr<const Setting> setting = MakeSetting(std::string(name));
    if (!setting)
        return false;
    const std::lock_guard lock(settingMutex);
    SettingSlot() = std::move(setting);
    return true;
}

std::string CodePage() {
    const std::shared_ptr<const Setting> setting = CurrentSetting();
    return setting ? setting->name : std::string();
}

bool BytesFromText(std::u16string_view text, Bytes& bytes, Bytes::Kind kind) {
    bytes = Bytes();
    if (text.empty())
        return true;
    // Every code page taken gives each UTF-16 unit at least one byte: a text longer than a 32-bit length is
    // refused by its length alone, before its bytes are made.
    if (text.size() > int32Max)
        return false;
    const std::shared_ptr<const Setting> setting = CurrentSetting();
    if (!setting)
        return false;
    if (const SingleByteTables* tables = setting->Tables())
        return BytesByTable(*tables, text, bytes, kind);
    return BytesByConverter(*setting, text, bytes, kind);
}

std::optional<char32_t> FirstUnrepresentable(std::u16string_view text) {
    const std::shared_ptr<const Setting> setting = CurrentSetting();
    if (!setting || text.empty())
        return std::nullopt;
    return FirstUnrepresentableIn(*setting, text);
}

std::u16string TextFromBytes(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > int32Max)
        return {};
    const std::shared_ptr<const Setting> setting = CurrentSetting();
    if (!setting)
        return {};
    if (const SingleByteTables* tables = setting->Tables())
        return TextByTable(*tables, bytes);
    return TextByConverter(*setting, bytes);
}

} // namespace basHushfold
