// SPDX-License-Identifier: MIT
// Reads a selection as another program on the display would:
//   selection_reader SELECTION TARGET    e.g. CLIPBOARD TARGETS, PRIMARY UTF8_STRING
// The value goes to standard output as it came, or, for TARGETS, one target name a line. Exit status 0 when
// the owner answered, 2 when the selection has no owner, 3 when the owner refused or did not answer.

#include "tests/support/xcb_client.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) try {
    if (argc != 3) {
        std::fputs("usage: selection_reader SELECTION TARGET\n", stderr);
        return 1;
    }
    XcbClient x;
    const xcb_atom_t selection = x.Atom(argv[1]);
    const xcb_atom_t target = x.Atom(argv[2]);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(x.connection(), xcb_get_selection_owner(x.connection(), selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return 2;
    const auto value = x.Convert(selection, target, [](Event) {});
    if (!value)
        return 3;
    if (target == x.Atom("TARGETS")) {
        for (xcb_atom_t atom : XcbClient::Atoms(*value))
            std::printf("%s\n", x.Name(atom).c_str());
    } else {
        std::fwrite(value->bytes.data(), 1, value->bytes.size(), stdout);
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "selection_reader: %s\n", e.what());
    return 1;
}
