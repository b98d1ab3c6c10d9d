// SPDX-License-Identifier: MIT
#pragma once
// What the X11 test clients share: a connection to $DISPLAY with a window of their own that nobody sees,
// atoms by name, waiting for an event with a deadline, and fetching one target of a selection.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;
using Event = Reply<xcb_generic_event_t>;

// A property's value as it was read or is to be written.
struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 8;
    std::vector<uint8_t> bytes;
};

// How long a peer is given to answer: as long as the toolkit gives a clipboard manager.
constexpr std::chrono::milliseconds kAnswerTime{5000};

class XcbClient {
public:
    XcbClient() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot open the display");
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection_);
    }
    ~XcbClient() { xcb_disconnect(connection_); }
    XcbClient(const XcbClient&) = delete;
    XcbClient& operator=(const XcbClient&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t window() const { return window_; }

    xcb_atom_t Atom(const std::string& name) const {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::string Name(xcb_atom_t atom) const {
        Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
        if (!reply)
            return "?";
        return std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    }

    // The next event for which `wanted` holds; every other event goes to `other`. Null when the time is up.
    Event WaitFor(const std::function<bool(const xcb_generic_event_t&)>& wanted,
                  const std::function<void(Event)>& other, std::chrono::milliseconds time = kAnswerTime) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        for (;;) {
            while (Event event{xcb_poll_for_event(connection_)}) {
                if (wanted(*event))
                    return event;
                other(std::move(event));
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_))
                return nullptr;
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    // A property of a window, deleted once read. Of type None when it does not exist.
    Property TakeProperty(xcb_window_t window, xcb_atom_t property) {
        Property value;
        if (const auto reply = TakePropertyReply(window, property)) {
            value.type = reply->type;
            value.format = reply->format;
            Append(value, *reply);
        }
        return value;
    }

    // One target of a selection, as its owner converts it, whole or in pieces (INCR); nothing when there is no
    // owner, it refuses, or it does not answer or send the next piece in time. Events meanwhile for other
    // matters go to `other`.
    std::optional<Property> Convert(xcb_atom_t selection, xcb_atom_t target, const std::function<void(Event)>& other) {
        const xcb_atom_t property = Atom("HUSHFOLD_TEST_SELECTION");
        xcb_convert_selection(connection_, window_, selection, target, property, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        const Event event = WaitFor(
            [selection](const xcb_generic_event_t& e) {
                return (e.response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                       reinterpret_cast<const xcb_selection_notify_event_t&>(e).selection == selection;
            },
            other);
        if (!event || reinterpret_cast<const xcb_selection_notify_event_t&>(*event).property == XCB_ATOM_NONE)
            return std::nullopt;
        Property value = TakeProperty(window_, property);
        return value.type == Atom("INCR") ? Pieces(property, other) : value;
    }

    // Tells the requestor of a selection that its conversion is in `property`, or refused with XCB_ATOM_NONE.
    void Answer(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    // The atoms that a property value of format 32 holds.
    static std::vector<xcb_atom_t> Atoms(const Property& value) {
        std::vector<xcb_atom_t> atoms(value.bytes.size() / sizeof(xcb_atom_t));
        if (!atoms.empty()) // an empty vector's data() may be null, which memcpy does not take
            std::memcpy(atoms.data(), value.bytes.data(), atoms.size() * sizeof(xcb_atom_t));
        return atoms;
    }

private:
    // The pieces of a value that its owner sends one at a time, each in a new value of the property, which
    // taking deletes; an empty piece ends it.
    std::optional<Property> Pieces(xcb_atom_t property, const std::function<void(Event)>& other) {
        Property whole;
        for (;;) {
            const Event piece = WaitFor(
                [this, property](const xcb_generic_event_t& e) {
                    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                    return (e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify.window == window_ &&
                           notify.atom == property && notify.state == XCB_PROPERTY_NEW_VALUE;
                },
                other);
            if (!piece)
                return std::nullopt;
            const auto part = TakePropertyReply(window_, property);
            if (!part)
                return std::nullopt;
            if (xcb_get_property_value_length(part.get()) == 0)
                return whole;
            whole.type = part->type;
            whole.format = part->format;
            Append(whole, *part);
        }
    }

    Reply<xcb_get_property_reply_t> TakePropertyReply(xcb_window_t window, xcb_atom_t property) {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr));
    }

    static void Append(Property& value, const xcb_get_property_reply_t& reply) {
        const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(&reply));
        value.bytes.insert(value.bytes.end(), bytes, bytes + xcb_get_property_value_length(&reply));
    }

    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};
