// SPDX-License-Identifier: MIT
// Opens an armoured message with the tests' own reader, as a reader of the message elsewhere would:
//   open_armour PASSWORD < ARMOUR > PLAINTEXT
// The armour may come with LF or CR LF line breaks (a copy from a text box has LF); the password is given in
// the bytes of the message's code page. The plaintext's bytes go to standard output as the message holds
// them; status 1 with the reader's complaint when the message breaks any rule.

#include "tests/support/message_reader.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: open_armour PASSWORD < ARMOUR\n", stderr);
        return 2;
    }
    const std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::u16string armour;
    for (char c : bytes) {
        if (c == '\n' && (armour.empty() || armour.back() != u'\r'))
            armour += u'\r';
        armour += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    const std::string password = argv[1];
    const reader::Message message = reader::Read(armour, std::vector<uint8_t>(password.begin(), password.end()));
    if (!message.ok()) {
        std::fprintf(stderr, "open_armour: %s\n", message.error.c_str());
        return 1;
    }
    std::fwrite(message.plaintext.data(), 1, message.plaintext.size(), stdout);
    return 0;
}
