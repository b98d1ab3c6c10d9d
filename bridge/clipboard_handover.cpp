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
// in pieces, as long; a copy of any size goes over while the steps keep coming.
constexpr std::chrono::milliseconds kSilence{5000};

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

// Whether the toolkit would send the copy in a request larger than the server takes. Its largest form is
// UTF-8, sent after a property change's header and, as the server takes big requests, a longer length field.
bool TooLargeForOneRequest(xcb_connection_t* connection, const QMimeData& copy) {
    const uint64_t largest = uint64_t{xcb_get_maximum_request_length(connection)} * 4;
    const uint64_t header = sizeof(xcb_change_property_request_t) + 4;
    return static_cast<uint64_t>(copy.text().toUtf8().size()) + header > largest;
}

// The clipboard manager's answer to the program's request, watched for on the toolkit's display connection,
// and the manager's progress meanwhile.
class ManagerAnswer final : public QAbstractNativeEventFilter {
public:
    ManagerAnswer(xcb_window_t requestor, xcb_atom_t manager) : requestor_(requestor), manager_(manager) {
        silence_.setSingleShot(true);
        silence_.setInterval(kSilence);
        QObject::connect(&silence_, &QTimer::timeout, &loop_, &QEventLoop::quit);
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }
    ~ManagerAnswer() override { QAbstractEventDispatcher::instance()->removeNativeEventFilter(this); }
    ManagerAnswer(const ManagerAnswer&) = delete;
    ManagerAnswer& operator=(const ManagerAnswer&) = delete;

    // Whether the manager answered that it saved the copy.
    bool Saved() {
        silence_.start();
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
        case XCB_SELECTION_REQUEST: // the manager asks for the copy
            silence_.start();
            return false;
        case XCB_PROPERTY_NOTIFY: // the manager took a piece of it
            if (reinterpret_cast<const xcb_property_notify_event_t*>(event)->state == XCB_PROPERTY_DELETE)
                silence_.start();
            return false;
        default: return false;
        }
    }

private:
    const xcb_window_t requestor_;
    const xcb_atom_t manager_;
    QEventLoop loop_;
    QTimer silence_;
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
    if (!copy || !TooLargeForOneRequest(connection, *copy))
        return Handover::NotNeeded;
    const xcb_atom_t manager = Atom(connection, "CLIPBOARD_MANAGER");
    if (SelectionOwner(connection, manager) == XCB_WINDOW_NONE)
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
    ManagerAnswer answer(requestor, manager);
    xcb_convert_selection(connection, requestor, manager, Atom(connection, "SAVE_TARGETS"), property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    const bool done = answer.Saved();
    xcb_destroy_window(connection, requestor);
    xcb_flush(connection);
    return done ? Handover::Done : Handover::Failed;
}
