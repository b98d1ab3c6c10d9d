// SPDX-License-Identifier: MIT
// Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW):
//   close_window WINDOW-ID

#include "tests/support/xcb_client.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

// Sends the window a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, which leaves the
// closing to the program that owns it. The window id may be decimal or, with 0x, hexadecimal,
// since strtoul is given base 0.
int main(int argc, char* argv[]) try {
    if (argc != 2) {
        std::fputs("usage: close_window WINDOW-ID\n", stderr);
        return 1;
    }
    XcbClient x;
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.Atom("WM_PROTOCOLS");
    message.data.data32[0] = x.Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The check waits for the server's verdict, so the message has been sent before the program
    // ends. Exit code 0 means the server accepted it, not that the window has closed.
    Reply<xcb_generic_error_t> error(
        xcb_request_check(x.connection(), xcb_send_event_checked(x.connection(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                                 reinterpret_cast<const char*>(&message))));
    return error ? 1 : 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "close_window: %s\n", e.what());
    return 1;
}
