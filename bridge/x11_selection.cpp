// SPDX-License-Identifier: MIT
#include "bridge/x11_selection.h"

#include "secret/wipe.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;
// This bounds one wait, not the whole paste: every call of WaitFor starts a new deadline, so a
// transfer in many pieces may last longer in total.
constexpr std::chrono::milliseconds kAnswerWait{5000};

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
// XCB hands out replies and events as malloc blocks, so they go back through free, not delete.
struct Free {
    void operator()(void* block) const { std::free(block); }
};
using Event = std::unique_ptr<xcb_generic_event_t, Free>;

// A property's value goes once it has been read.
struct WipeAndFree {
    // The value lies inside the reply's own block, so it has to be wiped before that block is
    // freed.
    void operator()(xcb_get_property_reply_t* reply) const {
        secret::Wipe(xcb_get_property_value(reply), static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
};
using Property = std::unique_ptr<xcb_get_property_reply_t, WipeAndFree>;

// Costs a round trip to the server. The 0 asks for the atom to be created if it does not exist
// yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The next event that `wanted` accepts, within the toolkit's wait; none when the wait passes first.
template <typename Wanted> Event WaitFor(xcb_connection_t* connection, Wanted wanted) {
    // Fixed once, so that a stream of unwanted events cannot prolong the wait.
    const Clock::time_point deadline = Clock::now() + kAnswerWait;
    for (;;) {
        // The queue is emptied before polling: XCB may have read events off the socket while it
        // fetched a reply, and poll would not report those. Events not wanted are dropped for
        // good.
        while (Event event{xcb_poll_for_event(connection)}) {
            if (wanted(*event))
                return event;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(connection))
            return nullptr;
        pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal alike, the loop looks at the
        // queue and the clock again.
        poll(&display, 1, static_cast<int>(left));
    }
}

// Reads the property and deletes it, which asks an owner sending in pieces for the next.
Property Take(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    // The length counts 4-byte units, so this asks for up to 4294967292 bytes. The server deletes
    // a property only when the read reaches its end.
    return Property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr));
}

// False for a value that is no text: one not made of bytes.
bool Append(SelectionBytes& bytes, const xcb_get_property_reply_t& value) {
    const int length = xcb_get_property_value_length(&value);
    // Tested before the format, so that an empty value passes whatever its format is.
    if (length == 0)
        return true;
    if (value.format != 8)
        return false;
    const auto* data = static_cast<const char*>(xcb_get_property_value(&value));
    bytes.insert(bytes.end(), data, data + length);
    return true;
}

} // namespace

std::optional<SelectionBytes> ReadUtf8StringSelection(const char* selection) {
    const std::unique_ptr<xcb_connection_t, Disconnect> owned(xcb_connect(nullptr, nullptr));
    xcb_connection_t* connection = owned.get();
    // xcb_connect reports failure through the connection's error state, not by a null pointer.
    if (xcb_connection_has_error(connection))
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = xcb_generate_id(connection);
    // Selected as the window is made, before the owner can write to it; without it no piece would
    // be announced.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    const xcb_atom_t incr = Atom(connection, "INCR");
    const xcb_atom_t property = Atom(connection, "HUSHFOLD_PASTE");
    xcb_convert_selection(connection, window, Atom(connection, selection), utf8, property, XCB_CURRENT_TIME);
    // Requests are buffered, and WaitFor only reads: unsent, this one would bring no answer.
    xcb_flush(connection);

    const Event notified = WaitFor(connection, [window](const xcb_generic_event_t& event) {
        // The mask drops the top bit, set on events sent by another client, as an owner's answer
        // is: 31 arrives as 159.
        return (event.response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<const xcb_selection_notify_event_t&>(event).requestor == window;
    });
    if (!notified || reinterpret_cast<const xcb_selection_notify_event_t&>(*notified).property == XCB_ATOM_NONE)
        return std::nullopt;
    // For a transfer in pieces, deleting this first value tells the owner to begin.
    const Property first = Take(connection, window, property);
    if (!first)
        return std::nullopt;
    SelectionBytes bytes;
    // An INCR value announces the transfer and holds no text, so it is not appended.
    if (first->type != incr)
        return Append(bytes, *first) ? std::optional(std::move(bytes)) : std::nullopt;
    // In pieces: each comes as a new value of the property, and an empty one ends them.
    for (;;) {
        const Event changed = WaitFor(connection, [window, property](const xcb_generic_event_t& event) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            // Take's own deletions raise this event too, with another state.
            return (event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify.window == window &&
                   notify.atom == property && notify.state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!changed)
            return std::nullopt;
        const Property piece = Take(connection, window, property);
        if (!piece || !Append(bytes, *piece))
            return std::nullopt;
        // Pieces of 4096, 100 and 0 bytes end here with 4196 bytes.
        if (xcb_get_property_value_length(piece.get()) == 0)
            return bytes;
    }
}
