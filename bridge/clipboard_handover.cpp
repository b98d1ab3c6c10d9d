// SPDX-License-Identifier: MIT
#include "bridge/clipboard_handover.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// How long the clipboard manager may fall silent before the handover counts as failed: no request for the
// copy, no step of its transfer, no answer. The toolkit gives a manager's answer, and each step of a transfer
// in pieces, as long.
constexpr std::chrono::milliseconds kSilence{5000};

// The longest the whole handover may take, however the manager keeps going: 10 s and 1 s for each MiB of the
// copy. A manager that takes 1 MiB a second is a slow one (xfsettingsd takes 64 MB in under half a second).
std::chrono::milliseconds TimeLimit(uint64_t bytes) {
    return std::chrono::milliseconds{10000} +
           std::chrono::milliseconds{static_cast<std::chrono::milliseconds::rep>(bytes * 1000 / (1U << 20))};
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_window_t SelectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return owner;
}

// Whether the toolkit would send a copy of `bytes` in its largest form, UTF-8, in a request larger than the
// server takes: after a property change's header and, as the server takes big requests, a longer length field.
bool TooLargeForOneRequest(xcb_connection_t* connection, uint64_t bytes) {
    const uint64_t largest = uint64_t{xcb_get_maximum_request_length(connection)} * 4;
    const uint64_t header = sizeof(xcb_change_property_request_t) + 4;
    return bytes + header > largest;
}

// The clipboard manager's answer to the program's request, watched for on the toolkit's display connection,
// and the manager's progress meanwhile: its own requests for CLIPBOARD, from the manager's window, and its
// taking of each piece, a deletion on that window. What other clients do on the display extends nothing.
class ManagerAnswer final : public QAbstractNativeEventFilter {
public:
    ManagerAnswer(xcb_window_t requestor, xcb_atom_t manager, xcb_window_t managerWindow, xcb_atom_t clipboard,
                  std::chrono::milliseconds limit)
        : requestor_(requestor), manager_(manager), managerWindow_(managerWindow), clipboard_(clipboard) {
        silence_.setSingleShot(true);
        silence_.setInterval(kSilence);
        QObject::connect(&silence_, &QTimer::timeout, &loop_, &QEventLoop::quit);
        limit_.setSingleShot(true);
        limit_.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% late
        limit_.setInterval(limit);
        QObject::connect(&limit_, &QTimer::timeout, &loop_, &QEventLoop::quit);
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }
    ~ManagerAnswer() override { QAbstractEventDispatcher::instance()->removeNativeEventFilter(this); }
    ManagerAnswer(const ManagerAnswer&) = delete;
    ManagerAnswer& operator=(const ManagerAnswer&) = delete;

    // Whether the manager answered that it saved the copy.
    bool Saved() {
        silence_.start();
        limit_.start();
        loop_.exec(QEventLoop::ExcludeUserInputEvents);
        return saved_;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->requestor != requestor_ || notify->selection != manager_)
                return false;
            saved_ = notify->property != XCB_ATOM_NONE;
            loop_.quit();
            return true;
        }
        case XCB_SELECTION_REQUEST: { // the manager asks for the copy
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            if (request->selection == clipboard_ && request->requestor == managerWindow_)
                silence_.start();
            return false;
        }
        case XCB_PROPERTY_NOTIFY: { // the manager took a piece of it
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == managerWindow_ && notify->state == XCB_PROPERTY_DELETE)
                silence_.start();
            return false;
        }
        default: return false;
        }
    }

private:
    const xcb_window_t requestor_;
    const xcb_atom_t manager_;
    const xcb_window_t managerWindow_;
    const xcb_atom_t clipboard_;
    QEventLoop loop_;
    QTimer silence_;
    QTimer limit_;
    bool saved_ = false;
};

} // namespace

Handover HandOverLargeClipboardCopy() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!connection || !clipboard->ownsClipboard())
        return Handover::NotNeeded;
    const QMimeData* copy = clipboard->mimeData(QClipboard::Clipboard);
    const uint64_t bytes = copy ? static_cast<uint64_t>(copy->text().toUtf8().size()) : 0;
    if (!copy || !TooLargeForOneRequest(connection, bytes))
        return Handover::NotNeeded;
    const xcb_atom_t manager = Atom(connection, "CLIPBOARD_MANAGER");
    const xcb_window_t managerWindow = SelectionOwner(connection, manager);
    if (managerWindow == XCB_WINDOW_NONE)
        return Handover::Failed;

    // The request comes from a window of the program's own, whose answer the toolkit leaves alone.
    const xcb_window_t requestor = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor,
                      xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Qt 6.4 stalls when one requestor fetches two values in pieces at once: the manager is asked for one form.
    const xcb_atom_t property = Atom(connection, "HUSHFOLD_SAVE_TARGETS");
    const xcb_atom_t saved = Atom(connection, "UTF8_STRING");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32, 1, &saved);
    ManagerAnswer answer(requestor, manager, managerWindow, Atom(connection, "CLIPBOARD"), TimeLimit(bytes));
    xcb_convert_selection(connection, requestor, manager, Atom(connection, "SAVE_TARGETS"), property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    const bool done = answer.Saved();
    xcb_destroy_window(connection, requestor);
    xcb_flush(connection);
    return done ? Handover::Done : Handover::Failed;
}
