#include "winlayer/qt/x11/clipboard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

#include "winlayer/qt/window.h"
#include "winlayer/qt/x11/x11_window_manager.h"

namespace winlayer::qt {
namespace {

using namespace std::chrono_literals;

// How long a paste waits for the owner's answer, or for the next piece of an incremental
// transfer. An owner that answers at all does so within milliseconds; a transfer of 100 MB comes
// in pieces of a few megabytes, each well within this.
constexpr auto ownerAnswerTimeout = 5s;

// What is read of a property at a time, in 4-byte words: a reply of the whole of a 100 MB text
// would be held by the X library besides its copy here, and a reply the library finds no memory
// for closes the connection to the X server rather than failing the paste.
constexpr uint32_t readPieceWords = 1 << 18;  // 1 MiB

// The window a paste's answers are delivered to, and the events the toolkit reads for it: the
// owner's SelectionNotify, and for an incremental transfer the PropertyNotify of each piece.
class Requestor final : public QAbstractNativeEventFilter {
public:
    explicit Requestor(xcb_connection_t* x) : x_(x) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        window_ = xcb_generate_id(x);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(x, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        clipboard_ = x11Atom(x, "CLIPBOARD");
        property_ = x11Atom(x, "FRONTEND_PASTE");
        incremental_ = x11Atom(x, "INCR");
        utf8_ = x11Atom(x, "UTF8_STRING");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // The text of `selection`, or nullopt; see pastedText.
    std::optional<QString> paste(QClipboard::Mode mode) {
        const xcb_atom_t selection = mode == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY}
                                                                   : clipboard_;
        for (const xcb_atom_t target : {utf8_, xcb_atom_t{XCB_ATOM_STRING}}) {
            xcb_delete_property(x_, window_, property_);
            xcb_convert_selection(x_, window_, selection, target, property_, XCB_CURRENT_TIME);
            xcb_flush(x_);
            answered_ = false;
            if (!waitFor(&Requestor::answered_)) return std::nullopt;  // abandoned
            if (answeredProperty_ == XCB_ATOM_NONE) continue;           // refused
            std::optional<QByteArray> bytes = read();
            if (!bytes) return std::nullopt;
            // Some owners end a text with a zero byte, as C strings are.
            if (bytes->endsWith('\0')) bytes->chop(1);
            return target == utf8_ ? QString::fromUtf8(*bytes) : QString::fromLatin1(*bytes);
        }
        return std::nullopt;
    }

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & ~0x80) {
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = static_cast<const xcb_selection_notify_event_t*>(message);
            if (notify->requestor != window_) return false;
            answered_ = true;
            answeredProperty_ = notify->property;
            endWaitIfDone();
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
            if (notify->window != window_) return false;
            if (notify->atom == property_ && notify->state == XCB_PROPERTY_NEW_VALUE) {
                pieceReady_ = true;
                endWaitIfDone();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Runs the window's events, all but the user's, which wait for after the paste in their order
    // (a close request among them), until the flag `done` is set or one wait has passed.
    bool waitFor(bool Requestor::*done) {
        if (this->*done) return true;
        QEventLoop loop;
        QTimer::singleShot(ownerAnswerTimeout, &loop, &QEventLoop::quit);
        waiting_ = &loop;
        awaited_ = done;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waiting_ = nullptr;
        return this->*done;
    }

    // Ends the wait only once what it waits for has come, not at any event of the paste's: an
    // owner writes its answer into the property before it sends SelectionNotify, and the property's
    // PropertyNotify, seen first, ended the wait for the answer, which then counted as never
    // given: the paste was dropped and a click made right after it read the empty box.
    void endWaitIfDone() {
        if (waiting_ && this->*awaited_) waiting_->quit();
    }

    // Appends the answer in the property to `bytes`, read a piece at a time, and deletes it.
    // Running out of memory here throws std::bad_alloc out of the paste's key or mouse event,
    // which ends in the run-time error report as any failure of an event's handling does.
    bool readProperty(QByteArray& bytes, xcb_atom_t& type) {
        for (uint32_t offset = 0;;) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                x_, xcb_get_property(x_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset,
                                     readPieceWords),
                nullptr);
            if (!reply) return false;
            type = reply->type;
            const int length = xcb_get_property_value_length(reply);
            const uint32_t after = reply->bytes_after;
            if (offset == 0 && after > 0) bytes.reserve(bytes.size() + length + after);
            bytes.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
            std::free(reply);
            if (after == 0) break;
            offset += static_cast<uint32_t>(length) / 4;
        }
        xcb_delete_property(x_, window_, property_);
        xcb_flush(x_);
        return true;
    }

    // The whole answer: the property itself, or for an incremental transfer (type INCR, whose
    // value is at least the size to come) the pieces the owner puts there one after another,
    // each after the last was deleted, ended by an empty one. The whole size is asked for before
    // the first piece, so that memory for it runs out at once, in the paste's event, rather than
    // in the X library while it reads a piece.
    std::optional<QByteArray> read() {
        xcb_atom_t type = XCB_ATOM_NONE;
        pieceReady_ = false;
        QByteArray first;
        if (!readProperty(first, type)) return std::nullopt;
        if (type != incremental_) return first;
        QByteArray whole;
        if (first.size() >= 4) {
            uint32_t atLeast = 0;
            std::memcpy(&atLeast, first.constData(), sizeof atLeast);
            whole.reserve(atLeast);
        }
        for (;;) {
            if (!waitFor(&Requestor::pieceReady_)) return std::nullopt;
            pieceReady_ = false;
            const qsizetype before = whole.size();
            if (!readProperty(whole, type)) return std::nullopt;
            if (whole.size() == before) return whole;
        }
    }

    xcb_connection_t* x_;
    xcb_window_t window_;
    xcb_atom_t clipboard_, property_, incremental_, utf8_;
    bool answered_ = false;
    xcb_atom_t answeredProperty_ = XCB_ATOM_NONE;
    bool pieceReady_ = false;
    QEventLoop* waiting_ = nullptr;  // the loop a paste waits in, ended by the answer
    bool Requestor::*awaited_ = &Requestor::answered_;  // what that loop waits for
};

Requestor* requestor() {
    xcb_connection_t* x = x11Connection();
    if (!x) return nullptr;
    static Requestor made(x);  // one for the program, made at its first paste
    return &made;
}

}  // namespace

std::optional<QString> pastedText(QClipboard::Mode mode, QWidget& box) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return std::nullopt;
    const bool ours =
        mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    Requestor* fromOwner = ours ? nullptr : requestor();
    // What the program copied itself is at hand; other platforms than X11 wait their own way.
    if (!fromOwner) return clipboard->text(mode);
    // The events run while the paste waits must not destroy the box's window under it.
    const Window::NestedLoop loop(box);
    const QPointer<QWidget> alive(&box);
    std::optional<QString> text = fromOwner->paste(mode);
    if (!alive) return std::nullopt;
    return text;
}

bool clipboardMayHoldText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    xcb_connection_t* x = clipboard->ownsClipboard() ? nullptr : x11Connection();
    if (!x) {
        const QMimeData* offered = clipboard->mimeData();
        return offered && offered->hasText();
    }
    // Who owns the clipboard is the server's to say, at once.
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, x11Atom(x, "CLIPBOARD")), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

}  // namespace winlayer::qt
