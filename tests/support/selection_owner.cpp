// SPDX-License-Identifier: MIT
// Offers a text on a selection, as another program on the display does when the user copies in it:
//   selection_owner SELECTION < TEXT        e.g. CLIPBOARD
// It serves TARGETS and the usual text targets until it loses the selection or is ended; a text too large
// for one request goes in pieces (INCR), as X clients send it. "ready" on standard output says that it owns
// the selection.

#include "tests/support/xcb_client.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A text going to a requestor in pieces: each piece follows the requestor's deletion of the one before.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t target;
    size_t sent = 0;
};

} // namespace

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
    // The largest piece: the largest request, less room for a property change's header.
    const size_t piece = size_t{xcb_get_maximum_request_length(x.connection())} * 4 - 64;
    std::vector<Transfer> transfers;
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
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
            const auto transfer = std::find_if(transfers.begin(), transfers.end(), [&notify](const Transfer& t) {
                return t.requestor == notify.window && t.property == notify.atom;
            });
            if (transfer == transfers.end() || notify.state != XCB_PROPERTY_DELETE)
                continue;
            // The last piece is empty.
            const size_t size = std::min(piece, text.size() - transfer->sent);
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                                transfer->target, 8, static_cast<uint32_t>(size), text.data() + transfer->sent);
            xcb_flush(x.connection());
            transfer->sent += size;
            if (size == 0)
                transfers.erase(transfer);
            continue;
        }
        if (type != XCB_SELECTION_REQUEST)
            continue;
        const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
        xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.target == targets) {
            const xcb_atom_t list[] = {targets, texts[0], texts[1], texts[2]};
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                                32, 4, list);
        } else if (std::find(std::begin(texts), std::end(texts), request.target) == std::end(texts)) {
            property = XCB_ATOM_NONE;
        } else if (text.size() > piece) {
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(x.connection(), request.requestor, XCB_CW_EVENT_MASK, &events);
            const auto size = static_cast<uint32_t>(text.size());
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, request.requestor, property, x.Atom("INCR"),
                                32, 1, &size);
            transfers.push_back({request.requestor, property, request.target});
        } else {
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, request.requestor, property, request.target,
                                8, static_cast<uint32_t>(text.size()), text.data());
        }
        x.Answer(request, property);
    }
} catch (const std::exception& e) {
    std::fprintf(stderr, "selection_owner: %s\n", e.what());
    return 1;
}
