// SPDX-License-Identifier: MIT
#include "bridge/display_connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace {

// The sizes of the connection library's buffers. Requests that together fill the output buffer twice over
// leave none of its earlier contents, wherever in it the first of them lands: only the one that finds it full
// goes out without passing through it. A reply comes in through the input buffer as far as the buffer's free
// room reaches, the rest straight into the reply's own memory.
constexpr int kOutputBufferBytes = 16384;
constexpr uint32_t kInputBufferBytes = 4096;
constexpr int kNoOperationBytes = 4;
constexpr uint32_t kShortReplyBytes = 32;

// Zeros stored in a property of a window of the program's own, then read back and deleted: their reply passes
// through the input buffer. Twice, in case the first reply reaches the socket in pieces.
void OverwriteInput(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::vector<char> zeros(2 * kInputBufferBytes);
    for (int round = 0; round < 2; ++round) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(zeros.size()), zeros.data());
        const xcb_get_property_cookie_t cookie = xcb_get_property(
            connection, 1, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, static_cast<uint32_t>(zeros.size() / 4));
        std::free(xcb_get_property_reply(connection, cookie, nullptr));
    }
    xcb_destroy_window(connection, window);
    // A reply can still pass the buffer by, all but its first bytes, when those reach the socket first. A reply
    // of 32 bytes cannot: it is taken from the buffer whole. Many of them asked for at once come in faster than
    // they are taken out, and fill the buffer from its start.
    std::vector<xcb_get_input_focus_cookie_t> cookies(4 * kInputBufferBytes / kShortReplyBytes);
    for (xcb_get_input_focus_cookie_t& cookie : cookies)
        cookie = xcb_get_input_focus(connection);
    for (const xcb_get_input_focus_cookie_t& cookie : cookies)
        std::free(xcb_get_input_focus_reply(connection, cookie, nullptr));
}

// NoOperation requests: the server ignores them, and each is copied into the output buffer whole.
void OverwriteOutput(xcb_connection_t* connection) {
    for (int sent = 0; sent < 2 * kOutputBufferBytes; sent += kNoOperationBytes)
        xcb_no_operation(connection);
    xcb_flush(connection);
}

} // namespace

void OverwriteDisplayConnectionBuffers() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    OverwriteInput(connection);
    OverwriteOutput(connection);
}
