// SPDX-License-Identifier: MIT
// Writes valid inputs for the decryptor's fuzz target into the folder given as its argument: armoured
// messages with their passwords (fresh salts each run) and well-formed plain blocks, so that the fuzzer
// starts from inputs that pass every check.
#include "codec/basHushfold.h"
#include "codec/code_page.h"
#include "tests/support/crafted_message.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

int written = 0;

bool Write(const std::string& folder, const std::vector<uint8_t>& input) {
    const std::string path = folder + "/seed-" + std::to_string(written++);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    return static_cast<bool>(out);
}

// Mode byte, password length, password, then the text one byte per character (or two, little-endian).
std::vector<uint8_t> ArmourInput(std::u16string_view text, std::u16string_view password, bool utf16) {
    std::vector<uint8_t> input{static_cast<uint8_t>(utf16 ? 2 : 0), static_cast<uint8_t>(password.size())};
    for (const char16_t ch : password)
        input.push_back(static_cast<uint8_t>(ch));
    for (const char16_t ch : text) {
        input.push_back(static_cast<uint8_t>(ch));
        if (utf16)
            input.push_back(static_cast<uint8_t>(ch >> 8));
    }
    return input;
}

std::vector<uint8_t> BlockInput(const crafted::PlainBlock& block) {
    std::vector<uint8_t> input{1};
    const std::vector<uint8_t> bytes = block.Bytes();
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    const std::u16string texts[] = {
        u"x",
        u"Meet me under the old bridge at nine.\r\nBring the lanterns.",
        u"Gr\u00FC\u00DFe aus K\u00F6ln \u20AC 5,\u00A0\u00BFs\u00ED?\r\n\r\n",
        std::u16string(3000, u'a'),
    };
    bool ok = true;
    for (const std::u16string& text : texts) {
        const std::u16string armour = basHushfold::EncryptText(text, u"lanterns");
        ok = ok && !armour.empty();
        ok = ok && Write(folder, ArmourInput(armour, u"lanterns", false));
        ok = ok && Write(folder, ArmourInput(u"> " + armour, u"lanterns", true));
        ok = ok && Write(folder, ArmourInput(u"Dear Bob,\r\n\r\n" + armour + u"\r\nAlice\r\n", u"pw", false));
    }
    for (const std::u16string& text : texts) {
        basHushfold::Bytes converted;
        ok = ok && basHushfold::BytesFromText(text, converted);
        const std::vector<uint8_t> bytes(converted.data(), converted.data() + converted.size());
        for (const int randomBlocks : {0, 7})
            ok = ok && Write(folder, BlockInput(crafted::BlockFor(bytes, randomBlocks)));
    }
    // Padding far longer than the writer makes, and an inflation short of N with the zeros check-summed.
    const std::vector<uint8_t> shortText = crafted::Latin1(texts[1]);
    ok = ok && Write(folder, BlockInput(crafted::BlockFor(shortText, 29)));
    crafted::PlainBlock shortInflation = crafted::BlockFor(shortText);
    std::vector<uint8_t> zeroFilled = shortText;
    zeroFilled.resize(shortText.size() + 9, 0);
    shortInflation.n = static_cast<int32_t>(zeroFilled.size());
    shortInflation.crc = basHushfold::Crc24(zeroFilled);
    ok = ok && Write(folder, BlockInput(shortInflation));
    return ok ? 0 : 1;
}
