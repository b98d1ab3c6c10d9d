// SPDX-License-Identifier: MIT
#include "window/displayConnection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

// The size of the connection library's output buffer. Requests that together fill it twice over leave none of
// its earlier contents, wherever in it the first of them lands: only the one that finds it full goes out
// without passing through it.
constexpr int kOutputBufferBytes = 16384;
constexpr int kNoOperationBytes = 4;

} // namespace

void OverwriteDisplayConnectionBuffer() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // NoOperation requests: the server ignores them, and each is copied into the buffer whole.
    for (int sent = 0; sent < 2 * kOutputBufferBytes; sent += kNoOperationBytes)
        xcb_no_operation(connection);
    xcb_flush(connection);
}
