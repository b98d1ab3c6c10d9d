// SPDX-License-Identifier: MIT
// Offers a text on a selection, as another program on the display does when the user copies in it:
//   selection_owner [--markdown FILE] [--only TARGET] [--vanish] SELECTION < TEXT        e.g. CLIPBOARD
// It serves TARGETS and the usual text targets until it loses the selection or is ended; a text too large
// for one request goes in pieces (INCR), as X clients send it. "ready" on standard output says that it owns
// the selection. With --markdown it offers FILE as text/markdown too, listed first,
// as markdown editors do. With --only it offers the text as that one target (UTF8_STRING, STRING), as
// programs do that know no other. With --vanish it ends as soon as it has answered a TARGETS request, as an owner
// that goes away in the middle of a paste.

#include "tests/support/xcb_client.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Contents(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text going to a requestor in pieces: each piece follows the requestor's deletion of the one before.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t target;
    const std::string* text;
    size_t sent = 0;
};

} // namespace

int main(int argc, char* argv[]) try {
    std::string markdown, only;
    bool offersMarkdown = false, vanish = false;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        if (std::strcmp(argv[arg], "--markdown") == 0 && arg + 2 < argc) {
            std::ifstream file(argv[++arg], std::ios::binary);
            markdown = Contents(file);
            offersMarkdown = true;
        } else if (std::strcmp(argv[arg], "--only") == 0 && arg + 2 < argc) {
            only = argv[++arg];
        } else if (std::strcmp(argv[arg], "--vanish") == 0) {
            vanish = true;
        } else {
            break;
        }
    }
    if (arg != argc - 1) {
        std::fputs("usage: selection_owner [--markdown FILE] [--only TARGET] [--vanish] SELECTION < TEXT\n", stderr);
        return 1;
    }
    const std::string text = Contents(std::cin);
    XcbClient x;
    const xcb_atom_t selection = x.Atom(argv[arg]);
    const xcb_atom_t targets = x.Atom("TARGETS");
    const xcb_atom_t markdownTarget = x.Atom("text/markdown");
    std::vector<xcb_atom_t> texts{x.Atom("UTF8_STRING"), x.Atom("text/plain;charset=utf-8"), x.Atom("text/plain")};
    if (!only.empty())
        texts = {x.Atom(only)};
    std::vector<xcb_atom_t> offered;
    if (offersMarkdown)
        offered.push_back(markdownTarget);
    offered.push_back(targets);
    offered.insert(offered.end(), texts.begin(), texts.end());
    // The largest piece: the largest request, less room for a property change's header.
    const size_t piece = size_t{xcb_get_maximum_request_length(x.connection())} * 4 - 64;
    std::vector<Transfer> transfers;
    xcb_set_selection_owner(x.connection(), x.window(), selection, XCB_CURRENT_TIME);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(x.connection(), xcb_get_selection_owner(x.connection(), selection), nullptr));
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
            const size_t size = std::min(piece, transfer->text->size() - transfer->sent);
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                                transfer->target, 8, static_cast<uint32_t>(size),
                                transfer->text->data() + transfer->sent);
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
        const auto serve = [&](xcb_atom_t type, uint8_t format, size_t count, const void* data) {
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, request.requestor, property, type, format,
                                static_cast<uint32_t>(count), data);
        };
        const auto serveText = [&](const std::string& value) {
            if (value.size() <= piece)
                return serve(request.target, 8, value.size(), value.data());
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(x.connection(), request.requestor, XCB_CW_EVENT_MASK, &events);
            const auto size = static_cast<uint32_t>(value.size());
            serve(x.Atom("INCR"), 32, 1, &size);
            transfers.push_back({request.requestor, property, request.target, &value});
        };
        if (request.target == targets) {
            serve(XCB_ATOM_ATOM, 32, offered.size(), offered.data());
        } else if (std::find(texts.begin(), texts.end(), request.target) != texts.end()) {
            serveText(text);
        } else if (offersMarkdown && request.target == markdownTarget) {
            serveText(markdown);
        } else {
            property = XCB_ATOM_NONE;
        }
        x.Answer(request, property);
        if (vanish && request.target == targets)
            return 0;
    }
} catch (const std::exception& e) {
    std::fprintf(stderr, "selection_owner: %s\n", e.what());
    return 1;
}
