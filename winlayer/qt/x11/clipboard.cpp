#include "winlayer/qt/x11/clipboard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "winlayer/qt/window.h"
#include "winlayer/qt/x11/utf8_pieces.h"
#include "winlayer/qt/x11/x11_window_manager.h"

namespace winlayer::qt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a paste waits for the owner's answer, or for the next piece of an incremental
// transfer. An owner that answers at all does so within milliseconds; a transfer of 100 MB comes
// in pieces of a few megabytes, each well within this.
constexpr auto ownerAnswerTimeout = 5s;
// How long a whole paste may take, however steadily its pieces come: 100 MB takes about a second
// from another program here, and ten times that on a machine busy with other work. An owner that
// hands out 10 bytes every 4 s would otherwise hold the paste for ever.
constexpr auto pasteTimeLimit = 30s;

// What is read of a property at a time, in 4-byte words: a reply of the whole of a 100 MB text
// would be held by the X library besides its copy here, and a reply the library finds no memory
// for closes the connection to the X server rather than failing the paste.
constexpr uint32_t readPieceWords = 1 << 20;  // 4 MiB

bool isEscape(const QEvent& event) {
    return static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
}

// The user's keys and clicks while a paste waits, held and handed on in their order once it has
// ended, so that a key typed after Ctrl+V lands after the pasted text and a click on a button
// reads the box with it. Esc and a close request are not held: they abandon the paste and then
// act, at once. Shortcuts are held with their keys: a key sent on later is tried as a shortcut
// again, as one the toolkit delivers is.
// What comes from the user after the paste has ended is held too until all that was held before
// it has been handed on: the window system's events are not behind the ones handed on, and a
// button released before its held press reached it, then pressed, took no click.
class InputQueue final : public QObject {
public:
    static InputQueue& get() {
        static QPointer<InputQueue> made;
        if (!made) made = new InputQueue(QCoreApplication::instance());
        return *made;
    }

    void pasteBegins(std::function<void()> abandon) {
        abandons_.push_back(std::move(abandon));
        install();
    }

    // Hands on what was held once the event loop runs again: after the caller has put the
    // pasted text in place.
    void pasteEnds() {
        abandons_.pop_back();
        scheduleNext();
    }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!holding()) return false;
        // The window system's events come to the toolkit's window first, and from there to the
        // widget that takes them; holding them there holds them before any widget sees them.
        const bool fromUser = receiver->isWindowType() && event->spontaneous();
        const bool pasting = !abandons_.empty();
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (pasting && isEscape(*event)) return false;
            event->accept();  // no shortcut now; its key is held and tried again after
            return true;
        case QEvent::InputMethod:  // sent to the box itself
            return hold(receiver, *event);
        case QEvent::KeyPress:
            if (fromUser && pasting && isEscape(*event)) {
                abandonAll();
                return false;
            }
            return fromUser && hold(receiver, *event);
        case QEvent::Close:
            if (fromUser && pasting) abandonAll();
            return false;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return fromUser && hold(receiver, *event);
        default:
            return false;
        }
    }

private:
    using QObject::QObject;

    // While a paste waits, and after it until what it held has been handed on; not while a held
    // event is handed on (a click that opens a dialog, whose loop takes the user's input, or the
    // ShortcutOverride of a held key), unless that starts another paste.
    bool holding() const {
        return !abandons_.empty() || (!held_.empty() && delivering_ == 0);
    }

    bool hold(QObject* receiver, const QEvent& event) {
        held_.push_back({receiver, copyOf(event)});
        return true;
    }

    // A mouse or wheel event is made anew as it is handed on, from the values it had: a copy of
    // it (clone()) shares its point with the pointing device's own record, which the next mouse
    // event rewrites. A button's held release then came with the place of a later click
    // elsewhere, missed the button, and took no click.
    static std::function<std::unique_ptr<QEvent>()> copyOf(const QEvent& event) {
        switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            return [type = mouse.type(), position = mouse.position(),
                    scene = mouse.scenePosition(), global = mouse.globalPosition(),
                    button = mouse.button(), buttons = mouse.buttons(),
                    modifiers = mouse.modifiers(), device = mouse.pointingDevice(),
                    time = mouse.timestamp()] {
                auto made = std::make_unique<QMouseEvent>(type, position, scene, global, button,
                                                          buttons, modifiers, device);
                made->setTimestamp(time);
                return std::unique_ptr<QEvent>(std::move(made));
            };
        }
        case QEvent::Wheel: {
            const auto& wheel = static_cast<const QWheelEvent&>(event);
            return [position = wheel.position(), global = wheel.globalPosition(),
                    pixels = wheel.pixelDelta(), angle = wheel.angleDelta(),
                    buttons = wheel.buttons(), modifiers = wheel.modifiers(),
                    phase = wheel.phase(), inverted = wheel.inverted(), source = wheel.source(),
                    device = wheel.pointingDevice(), time = wheel.timestamp()] {
                auto made = std::make_unique<QWheelEvent>(position, global, pixels, angle, buttons,
                                                          modifiers, phase, inverted, source,
                                                          device);
                made->setTimestamp(time);
                return std::unique_ptr<QEvent>(std::move(made));
            };
        }
        default: {
            std::shared_ptr<QEvent> copy(event.clone());
            return [copy] { return std::unique_ptr<QEvent>(copy->clone()); };
        }
        }
    }

    void abandonAll() {
        for (const auto& abandon : abandons_) abandon();
    }

    void install() {
        if (installed_) return;
        QCoreApplication::instance()->installEventFilter(this);
        installed_ = true;
    }

    void scheduleNext() {
        if (scheduled_) return;
        scheduled_ = true;
        QMetaObject::invokeMethod(this, &InputQueue::deliverNext, Qt::QueuedConnection);
    }

    // Hands on the oldest held event, and the next one at the next turn of the event loop
    // (whichever loop that is: a held click may open a dialog); what the user does meanwhile
    // is held behind them.
    void deliverNext() {
        scheduled_ = false;
        if (!abandons_.empty()) return;  // a paste waits: it hands on at its end
        if (held_.empty()) {
            if (delivering_ == 0 && installed_) {
                QCoreApplication::instance()->removeEventFilter(this);
                installed_ = false;
            }
            return;
        }
        Held next = std::move(held_.front());
        held_.pop_front();
        scheduleNext();
        if (!next.receiver) return;
        const std::unique_ptr<QEvent> event = next.make();
        ++delivering_;
        QCoreApplication::sendEvent(next.receiver, event.get());
        --delivering_;
    }

    struct Held {
        QPointer<QObject> receiver;
        std::function<std::unique_ptr<QEvent>()> make;
    };
    std::vector<std::function<void()>> abandons_;  // of the pastes waiting, innermost last
    std::deque<Held> held_;
    int delivering_ = 0;
    bool installed_ = false;
    bool scheduled_ = false;
};

// Holds the user's input for a paste while it lasts.
class HeldInput {
public:
    explicit HeldInput(std::function<void()> abandon) {
        InputQueue::get().pasteBegins(std::move(abandon));
    }
    ~HeldInput() { InputQueue::get().pasteEnds(); }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;
};

enum class Read { Done, Failed, TooLarge };

// Asks the kernel for huge pages under a large text's buffer: its first touch is most of a large
// paste's time, 0.7 to 0.85 s for 200 MB of ordinary pages here and about a quarter of that with
// huge pages, which this kernel, like Debian's, gives only to memory that asks for them. The
// advice covers the buffer's whole mapping or nothing: advice on a part splits the mapping, and
// the C library can then no longer grow it where it lies (mremap) but copies it into fresh memory
// at every doubling. A buffer this large is a mapping of its own, from the C library's chunk
// header before Qt's to the end of the usable size; anything else is left alone.
void askForHugePages(QString& text) {
    auto* allocation = reinterpret_cast<char*>(text.data_ptr().d_ptr());
    if (!allocation || text.capacity() < qsizetype{4} << 20) return;
    constexpr std::uintptr_t chunkHeader = 2 * sizeof(std::size_t);
    const auto start = reinterpret_cast<std::uintptr_t>(allocation) - chunkHeader;
    const auto end = reinterpret_cast<std::uintptr_t>(allocation) + malloc_usable_size(allocation);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (start % page != 0 || end % page != 0) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// The text of an answer, decoded piece by piece as the pieces come: while the owner puts the next
// piece of a 100 MB transfer in place, this one is decoded, and no copy of the whole in bytes is
// ever made. A character split between two pieces is decoded once the second has come.
class DecodedText {
public:
    explicit DecodedText(bool utf8) : utf8_(utf8) {}

    qsizetype bytes() const { return bytes_; }

    // Room for `units` UTF-16 units in all, grown by doubling so that many pieces are copied a
    // few times, not once each; never more than the cap (a byte decodes to one unit at most).
    void makeRoom(qsizetype units) {
        if (units <= text_.capacity()) return;
        text_.resize(used_);
        text_.reserve(std::min(std::max(units, 2 * text_.capacity()), pasteCap));
        askForHugePages(text_);
    }

    void append(const char* data, qsizetype length) {
        bytes_ += length;
        const qsizetype most = utf8_ ? qsizetype(utf8Pieces_.maxUnits(std::size_t(length))) : length;
        makeRoom(used_ + most);
        text_.resize(used_ + most);
        QChar* start = text_.data();
        if (utf8_) {
            auto* units = reinterpret_cast<char16_t*>(start);
            used_ = utf8Pieces_.append(units + used_, {data, std::size_t(length)}) - units;
        } else {
            used_ = latin1_.appendToBuffer(start + used_, QByteArrayView(data, length)) - start;
        }
    }

    QString take() {
        if (utf8_) {
            const qsizetype most = qsizetype(utf8Pieces_.maxUnits(0));
            makeRoom(used_ + most);
            text_.resize(used_ + most);
            auto* units = reinterpret_cast<char16_t*>(text_.data());
            used_ = utf8Pieces_.finish(units + used_) - units;
        }
        text_.resize(used_);
        // Some owners end a text with a zero byte, as C strings are.
        if (text_.endsWith(QChar(0))) text_.chop(1);
        return std::move(text_);
    }

private:
    bool utf8_;
    Utf8Pieces utf8Pieces_;
    QStringDecoder latin1_{QStringDecoder::Latin1};
    QString text_;
    qsizetype used_ = 0;   // units of text_ decoded so far
    qsizetype bytes_ = 0;  // taken from the owner so far
};

qsizetype size(const QByteArray& bytes) { return bytes.size(); }
qsizetype size(const DecodedText& text) { return text.bytes(); }

// Asks a selection's owner for its text: one request at a time, each from a window of its own
// made for it and destroyed once it has ended, answered or not. An owner that answers late, or
// goes on handing out pieces after the paste has ended, writes to a window that is gone (the
// server refuses it) and its answer cannot become the next paste's: on the window of the request,
// only an answer naming that request's selection, target, property and time counts.
// Also the events the toolkit reads for it: the owner's SelectionNotify, and for an incremental
// transfer the PropertyNotify of each piece; and the drop messages of a drag, for their time.
class Requestor final : public QAbstractNativeEventFilter {
public:
    explicit Requestor(xcb_connection_t* x) : x_(x) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        clipboard_ = x11Atom(x, "CLIPBOARD");
        property_ = x11Atom(x, "FRONTEND_PASTE");
        incremental_ = x11Atom(x, "INCR");
        utf8_ = x11Atom(x, "UTF8_STRING");
        plainUtf8_ = x11Atom(x, "text/plain;charset=utf-8");
        dragSelection_ = x11Atom(x, "XdndSelection");
        dragDrop_ = x11Atom(x, "XdndDrop");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    Pasted paste(QClipboard::Mode mode, uint32_t time) {
        return fetch(mode == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboard_,
                     time);
    }

    Pasted drop() { return fetch(dragSelection_, dropTime_); }

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & ~0x80) {
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = static_cast<const xcb_selection_notify_event_t*>(message);
            if (window_ == XCB_WINDOW_NONE || notify->requestor != window_) return false;
            const bool answersRequest =
                notify->selection == selection_ && notify->target == target_ &&
                (notify->property == property_ || notify->property == XCB_ATOM_NONE) &&
                (time_ == XCB_CURRENT_TIME || notify->time == time_);
            if (!answersRequest) return true;  // dropped
            answered_ = true;
            answeredProperty_ = notify->property;
            endWaitIfDone();
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
            if (window_ == XCB_WINDOW_NONE || notify->window != window_) return false;
            if (notify->atom == property_ && notify->state == XCB_PROPERTY_NEW_VALUE) {
                pieceReady_ = true;
                endWaitIfDone();
            }
            return true;
        }
        case XCB_CLIENT_MESSAGE: {
            // The drop's text is asked for with the drop's time, which the source gives here.
            const auto* drop = static_cast<const xcb_client_message_event_t*>(message);
            if (drop->type == dragDrop_ && drop->format == 32) dropTime_ = drop->data.data32[2];
            return false;
        }
        default:
            return false;
        }
    }

private:
    // The request's window, made as it is sent and destroyed with everything on it as it ends.
    class Request {
    public:
        Request(Requestor& by, xcb_atom_t selection, xcb_atom_t target, uint32_t time) : by_(by) {
            xcb_connection_t* x = by.x_;
            by.window_ = xcb_generate_id(x);
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(x, XCB_COPY_FROM_PARENT, by.window_, by.root_, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                              &events);
            by.selection_ = selection;
            by.target_ = target;
            by.time_ = time;
            by.answered_ = false;
            by.pieceReady_ = false;
            xcb_convert_selection(x, by.window_, selection, target, by.property_, time);
            xcb_flush(x);
        }
        ~Request() {
            xcb_destroy_window(by_.x_, by_.window_);
            xcb_flush(by_.x_);
            by_.window_ = XCB_WINDOW_NONE;
        }
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

    private:
        Requestor& by_;
    };

    Pasted fetch(xcb_atom_t selection, uint32_t time) {
        deadline_ = Clock::now() + pasteTimeLimit;
        abandoned_ = false;
        const HeldInput held([this] { abandon(); });
        for (const xcb_atom_t target : {utf8_, plainUtf8_, xcb_atom_t{XCB_ATOM_STRING}}) {
            const Request request(*this, selection, target, time);
            if (!waitFor(&Requestor::answered_)) return {};  // abandoned
            if (answeredProperty_ == XCB_ATOM_NONE) continue;  // refused
            DecodedText text(target != XCB_ATOM_STRING);
            switch (read(text)) {
            case Read::Done: break;
            case Read::Failed: return {};
            case Read::TooLarge: return {Pasted::Outcome::TooLarge, {}};
            }
            return {Pasted::Outcome::Text, text.take()};
        }
        return {};
    }

    // Runs the window's events, the user's held (HeldInput), until the flag `done` is set, one
    // wait or the paste's time limit has passed, or the user abandons the paste.
    bool waitFor(bool Requestor::*done) {
        if (this->*done) return !abandoned_;
        const auto left = std::min<Clock::duration>(ownerAnswerTimeout, deadline_ - Clock::now());
        if (left <= Clock::duration::zero() || abandoned_) return false;
        QEventLoop loop;
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(left), &loop,
                           &QEventLoop::quit);
        waiting_ = &loop;
        awaited_ = done;
        loop.exec();
        waiting_ = nullptr;
        return this->*done && !abandoned_;
    }

    // Ends the wait only once what it waits for has come, not at any event of the paste's: an
    // owner writes its answer into the property before it sends SelectionNotify, and the property's
    // PropertyNotify, seen first, ended the wait for the answer, which then counted as never
    // given: the paste was dropped and a click made right after it read the empty box.
    void endWaitIfDone() {
        if (waiting_ && this->*awaited_) waiting_->quit();
    }

    void abandon() {
        abandoned_ = true;
        if (waiting_) waiting_->quit();
    }

    // Appends the answer in the property to `bytes` (a QByteArray or a DecodedText), read a
    // piece at a time; the last read deletes it, which for an incremental transfer asks the
    // owner for the next piece.
    template <typename Bytes>
    Read readProperty(Bytes& bytes, xcb_atom_t& type) {
        for (uint32_t offset = 0;;) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                x_, xcb_get_property(x_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset,
                                     readPieceWords),
                nullptr);
            if (!reply) return Read::Failed;
            type = reply->type;
            const int length = xcb_get_property_value_length(reply);
            const qsizetype whole = size(bytes) + length + qsizetype{reply->bytes_after};
            if (whole > pasteCap) {
                std::free(reply);
                return Read::TooLarge;
            }
            bytes.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
            const bool last = reply->bytes_after == 0;
            std::free(reply);
            if (last) return Read::Done;
            offset += static_cast<uint32_t>(length) / 4;
        }
    }

    // The whole answer: the property itself, or for an incremental transfer (type INCR, whose
    // value is at least the size to come) the pieces the owner puts there one after another,
    // each after the last was deleted, ended by an empty one. The size claimed is a lower bound
    // that an owner may make up (4294967295 bytes, then 30): at most the cap is reserved, and
    // the text grows as the pieces come.
    Read read(DecodedText& whole) {
        xcb_atom_t type = XCB_ATOM_NONE;
        pieceReady_ = false;
        QByteArray first;
        if (const Read got = readProperty(first, type); got != Read::Done) return got;
        if (type != incremental_) {
            whole.append(first.constData(), first.size());
            return Read::Done;
        }
        if (first.size() >= 4) {
            uint32_t atLeast = 0;
            std::memcpy(&atLeast, first.constData(), sizeof atLeast);
            whole.makeRoom(std::min<qsizetype>(atLeast, pasteCap));
        }
        for (;;) {
            if (!waitFor(&Requestor::pieceReady_)) return Read::Failed;
            pieceReady_ = false;
            const qsizetype before = whole.bytes();
            if (const Read got = readProperty(whole, type); got != Read::Done) return got;
            if (whole.bytes() == before) return Read::Done;
        }
    }

    xcb_connection_t* x_;
    xcb_window_t root_;
    xcb_atom_t clipboard_, property_, incremental_, utf8_, plainUtf8_, dragSelection_, dragDrop_;
    // The request under way: its window (none between requests), selection, target and time.
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t target_ = XCB_ATOM_NONE;
    uint32_t time_ = XCB_CURRENT_TIME;
    bool answered_ = false;
    xcb_atom_t answeredProperty_ = XCB_ATOM_NONE;
    bool pieceReady_ = false;
    bool abandoned_ = false;
    Clock::time_point deadline_;
    uint32_t dropTime_ = XCB_CURRENT_TIME;  // of the last drop on any of the program's windows
    QEventLoop* waiting_ = nullptr;  // the loop a paste waits in, ended by the answer
    bool Requestor::*awaited_ = &Requestor::answered_;  // what that loop waits for
};

Requestor* requestor() {
    xcb_connection_t* x = x11Connection();
    if (!x) return nullptr;
    static Requestor made(x);  // one for the program, made at its first paste or drag
    return &made;
}

// Fetches with `fetch` for `box`, whose window the events run meanwhile must not destroy.
template <typename Fetch>
Pasted fetchFor(QWidget& box, Fetch fetch) {
    const Window::NestedLoop loop(box);
    const QPointer<QWidget> alive(&box);
    Pasted pasted = fetch();
    if (!alive) return {};
    return pasted;
}

}  // namespace

Pasted pastedText(QClipboard::Mode mode, QWidget& box, std::uint32_t time) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return {};
    const bool ours =
        mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    Requestor* fromOwner = ours ? nullptr : requestor();
    // What the program copied itself is at hand; other platforms than X11 wait their own way.
    if (!fromOwner) {
        QString text = clipboard->text(mode);
        if (text.isNull()) return {};
        return {Pasted::Outcome::Text, std::move(text)};
    }
    return fetchFor(box, [&] { return fromOwner->paste(mode, time); });
}

Pasted droppedText(const QMimeData& offered, QWidget& box) {
    if (!offered.hasText()) return {};
    Requestor* fromSource = requestor();
    if (!fromSource) {
        // Elsewhere the toolkit fetches the text itself; what passes the cap is still refused.
        QString text = offered.text();
        if (text.size() > pasteCap) return {Pasted::Outcome::TooLarge, {}};
        return {Pasted::Outcome::Text, std::move(text)};
    }
    return fetchFor(box, [&] { return fromSource->drop(); });
}

void prepareDrop() { requestor(); }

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
