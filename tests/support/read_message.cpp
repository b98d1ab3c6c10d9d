// SPDX-License-Identifier: MIT
// The tests' strict reader on the command line, for scripts that take an armour from a running program:
//   read_message PASSWORD-BYTES < ARMOUR
// The password is given as the bytes it has in the code page. The armour may come with the line ends a text
// box shows (LF, CR LF or both), as read from outside; each line end is taken as CR LF. Prints the plaintext
// bytes and exits 0 when every relation of the message holds, else prints why on standard error and exits 1.

#include "tests/support/message_reader.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: read_message PASSWORD-BYTES < ARMOUR\n";
        return 2;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::u16string armour;
    for (const char c : input) {
        if (c == '\r')
            continue;
        if (c == '\n')
            armour += u"\r\n";
        else
            armour += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    if (!armour.empty() && !armour.ends_with(u"\r\n"))
        armour += u"\r\n";
    const std::vector<uint8_t> password(argv[1], argv[1] + std::strlen(argv[1]));
    const reader::Message message = reader::Read(armour, password);
    if (!message.ok()) {
        std::cerr << message.error << '\n';
        return 1;
    }
    std::fwrite(message.plaintext.data(), 1, message.plaintext.size(), stdout);
    return 0;
}
