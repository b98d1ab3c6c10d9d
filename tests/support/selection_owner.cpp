// SPDX-License-Identifier: MIT
// Offers a text on a selection, as another program on the display does when the user copies in it:
//   selection_owner SELECTION < TEXT        e.g. CLIPBOARD
// It serves TARGETS and the usual text targets until it loses the selection or is ended. "ready" on standard
// output says that it owns the selection.

#include "tests/support/xcb_client.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char* argv[]) try {
    if (argc != 2) {
        std::fputs("usage: selection_owner SELECTION < TEXT\n", stderr);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    XcbClient x;
    const xcb_atom_t selection = x.Atom(argv[1]);
    const xcb_atom_t targets = x.Atom("TARGETS");
    const xcb_atom_t texts[] = {x.Atom("UTF8_STRING"), x.Atom("text/plain;charset=utf-8"), x.Atom("text/plain")};
    xcb_set_selection_owner(x.connection(), x.window(), selection, XCB_CURRENT_TIME);
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.connection(), xcb_get_selection_owner(x.connection(), selection), nullptr));
    if (!owner || owner->owner != x.window())
        return 3;
    std::puts("ready");
    std::fflush(stdout);

    for (;;) {
        Event event(xcb_wait_for_event(x.connection()));
        if (!event)
            return 1;
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR)
            return 0;
        if (type != XCB_SELECTION_REQUEST)
            continue;
        const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
        xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.target == targets) {
            const xcb_atom_t list[] = {targets, texts[0], texts[1], texts[2]};
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                                32, 4, list);
        } else if (request.target == texts[0] || request.target == texts[1] || request.target == texts[2]) {
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, request.requestor, property, request.target,
                                8, static_cast<uint32_t>(text.size()), text.data());
        } else {
            property = XCB_ATOM_NONE;
        }
        x.Answer(request, property);
    }
} catch (const std::exception& e) {
    std::fprintf(stderr, "selection_owner: %s\n", e.what());
    return 1;
}
