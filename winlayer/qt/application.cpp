// The Qt backend's toolkit: Qt 6 Widgets on X11 (Wayland and the tests' offscreen platform too),
// with xcb where Qt does not ask the X server what it must.
//
// What it does itself, because Qt would do it otherwise or not at all:
// - pixel sizes taken literally: Qt's own scaling is off before it starts, and every place, the
//   font and the pictures are enlarged by the desktop's whole scale factor (winlayer/scale.h);
// - the frame settled with the window manager before the first map, so that a window's outer
//   size and place are exact (x11_window_manager.h); on Wayland, the client area fitted to the
//   frame Qt draws itself;
// - the owner of modal windows, so they get no taskbar button: the program's shown window where
//   there is one, else a hidden native window never shown;
// - a blocked window keeps its look, offers no move, comes back from minimising and hands its
//   activation to the window that blocks it (window.h);
// - the edit box, drawn and keyed by us (edit_box.h says why), with its accessible interface;
// - a paste's text fetched from the clipboard's or the selection's owner on X11 without freezing
//   the window, and abandoned when the owner does not answer (clipboard.h);
// - the keys of a whole window and Tab along the focus cycle (window.h), taken before the focused
//   control sees them;
// - the run-time report, shown only once an event's handling has been unwound, and the size of a
//   failed request for memory (failed_request.h);
// - a display that cannot be used and a session bus that does not answer, found before the
//   toolkit starts (probes/display.h, probes/session_bus.h), and the toolkit's own start
//   watched (toolkit_start.h);
// - the default font, the Fusion style, Chinese captions on the message boxes' buttons.
// What it leaves to Qt: the event loop and its nested loops, push buttons, message boxes, what a
// box copies and the pastes of other platforms than X11, activation after a window closes, and
// screen readers through AT-SPI.
// What it does not do: per-monitor density, or a change of density while the program runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include "core/fatal.h"
#include "programIcons.h"
#include "winlayer/application.h"
#include "winlayer/command_line.h"
#include "winlayer/placement.h"
#include "winlayer/scale.h"
#include "winlayer/qt/controls.h"
#include "winlayer/qt/x11/desktop_density.h"
#include "winlayer/qt/probes/display.h"
#include "winlayer/qt/failed_request.h"
#include "winlayer/qt/probes/session_bus.h"
#include "winlayer/qt/text.h"
#include "winlayer/qt/toolkit_start.h"
#include "winlayer/qt/window.h"
#include "winlayer/qt/x11/x11_window_manager.h"

namespace winlayer {
namespace qt {
namespace {

using namespace std::chrono_literals;

// The windows' texts are laid out for a font whose Latin letters and blanks are half as wide as
// a Chinese character: eighteen blanks move "Clash转换" to the middle of its window, and a rule
// of "- " pairs reaches across it. In this one a blank is 6 pixels at 12, "转" 12; the Micro
// Hei Mono beside it has 7.19-pixel blanks, which push a heading 27 pixels right of the middle.
const QString defaultFontFamily = QStringLiteral("WenQuanYi Zen Hei Mono");

// Wide enough for the caption, the icon and the buttons of a title bar.
constexpr int informationBoxWidth = 220;

// Before the toolkit exists: its scaling variables would otherwise enlarge every window, and
// QT_STYLE_OVERRIDE=windows would draw every button and box in another style.
void keepPixelsUnscaled() {
    qunsetenv("QT_STYLE_OVERRIDE");
    for (const char* scaling :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
          "QT_FONT_DPI", "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"}) {
        qunsetenv(scaling);
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

Rect toRect(const QRect& area) { return Rect{area.x(), area.y(), area.width(), area.height()}; }

// Where a window opens: the primary screen and what its panels leave free. With every monitor
// switched off the toolkit's screens are 0 × 0 at the origin, and a window centred there would
// open with its title bar above the screen: then the screens that are on, or else the X screen,
// which keeps its size.
std::pair<Rect, Rect> openingArea() {
    QRect screen;
    QRect free;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        screen = primary->geometry();
        free = primary->availableGeometry();
    }
    if (screen.isEmpty()) {
        screen = free = QRect();
        for (const QScreen* other : QGuiApplication::screens()) {
            if (other->geometry().isEmpty()) continue;
            screen |= other->geometry();
            free |= other->availableGeometry();
        }
    }
    if (screen.isEmpty()) screen = free = x11ScreenArea();
    return {toRect(screen), toRect(free)};
}

QFont defaultFont(Scale scale) {
    QFont font(defaultFontFamily);
    font.setPixelSize(scale.size(defaultFontPixels));
    return font;
}

// Sizes and places `window` by the rule of placement.h for a frame of `frame`: the outer size is
// the template's where the frame leaves the content room enough (openbox), and grows by what the
// client area lacks where the frame is taller or wider (mutter's and KWin's title bars), centred
// either way.
void fitToFrame(Window& window, const QMargins& frame) {
    const WindowTemplate& from = window.windowTemplate();
    const auto [screen, free] = openingArea();
    const Opening opening = openingOf(from, window.scale(), screen, free);
    const ContentExtent content = contentExtent(from);
    const Scale scale = opening.scale;
    const QSize specified = QSize(opening.outer.width, opening.outer.height).shrunkBy(frame);
    const Rect outer =
        grownToContent(opening, specified.width(), specified.height(),
                       {scale.size(content.right), scale.size(content.bottom)}, screen, free);
    const QSize client = QSize(outer.width, outer.height).shrunkBy(frame);
    window.setFixedSize(client);
    // Where no screen is known the window manager places the window, as it places any window
    // that names no place of its own.
    if (!opening.placed) return;

    const QRect geometry(QPoint(outer.left + frame.left(), outer.top + frame.top()), client);
    window.setGeometry(geometry);
    // A hidden widget only records its geometry and hands it on when it is shown; a nested loop
    // run by the created event in between can lose it, so the native window gets it now.
    window.windowHandle()->setGeometry(geometry);
}

// Before the first map, with the frame the window manager said it will give, or none where it
// does not say (it is settled after mapping then, by settleMappedFrame).
void placeCentred(Window& window, const Opening& opening) {
    // The window manager decorates a fixed-size window differently from a resizable one, so the
    // window is fixed before its frame is asked for.
    window.setFixedSize(opening.outer.width, opening.outer.height);
    fitToFrame(window, expectedFrame(&window).value_or(QMargins()));
}

// Once mapped, for a window manager that tells the frame only then (KWin, fluxbox): the window is
// brought to its outer size and centred before the program takes the user's first input. Where
// the frame was known before, this changes nothing.
void settleMappedFrame(Window& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // A window manager frames a window as it maps it, within milliseconds; one just started on a
    // loaded machine (KWin loading its frame's plugin) may take seconds: it is then looked for
    // again while the program runs on, for a while.
    if (const std::optional<QMargins> frame = mappedFrame(&window, 200ms)) {
        fitToFrame(window, *frame);
        return;
    }
    auto* retry = new QTimer(&window);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    QObject::connect(retry, &QTimer::timeout, &window, [&window, retry, deadline] {
        const std::optional<QMargins> frame = mappedFrame(&window, 0ms);
        if (frame) fitToFrame(window, *frame);
        if (frame || std::chrono::steady_clock::now() > deadline) retry->deleteLater();
    });
    retry->start(20);
}

Window& qtWindow(winlayer::Window& window) { return static_cast<Window&>(window); }

// On Wayland the toolkit draws the title bar and frame itself, and knows how big they are only
// once the window is shown: the client area then shrinks so that the whole stays the outer size,
// e.g. 325 x 530 for frontlite rather than 331 x 563 under weston.
void fitToolkitFrame(Window& window) {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return;
    const WindowTemplate& from = window.windowTemplate();
    const QSize outer(window.scale().size(from.outerWidth), window.scale().size(from.outerHeight));
    const QSize client = outer.shrunkBy(window.windowHandle()->frameMargins());
    if (client != window.size()) window.setFixedSize(client);
}


// Running out of memory while an event is handled, e.g. a 100 MB paste under a 1000 MB address
// space limit: the toolkit throws std::bad_alloc from deep inside the handling (a text conversion
// while reading a box), and the core reports its own failed buffers through core::fatal. Either
// way the report comes only once the handling has been unwound up to the event's delivery, so
// that what it held (the pasted text, its UTF-8 copy) is freed before the report's message box
// needs memory of its own.

// Carries a failure reported inside an event's handling up to its delivery.
struct Unwinding {
    std::string message;
};

// The toolkit's application object, which also keeps what the report and the scaling need to
// know between events: how many events are being delivered (nested ones counted), whether the
// report is already up, and the scale of what is not a window of ours (scaled()).
class ReportingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    // Null before the toolkit exists and after it has gone.
    static ReportingApplication* current() {
        return static_cast<ReportingApplication*>(QCoreApplication::instance());
    }

    bool notify(QObject* receiver, QEvent* event) override;

    int eventsInDelivery = 0;
    bool reportShown = false;
    Scale scale;
    // The report's icon, drawn at the start: the style reads its icons through the toolkit's
    // image reader, whose plugin lock stays held when an allocation failure unwinds through it
    // (the toolkit's frames run no cleanups for exceptions), and the report would wait on it for
    // ever.
    QPixmap reportIcon;
};

[[noreturn]] void showReport(std::string_view message) {
    ReportingApplication* application = ReportingApplication::current();
    // No toolkit to show it, or the report itself failed, e.g. its box found no memory either.
    if (!application || application->reportShown) core::fatalOnStderr(message);
    application->reportShown = true;
    // Nothing the toolkit reads from its image files: neither the style's icon nor a standard
    // button's.
    QMessageBox report(QMessageBox::NoIcon, toQString(core::fatalReportCaption),
                       toQString(core::fatalReportIntroduction) + toQString(message),
                       QMessageBox::NoButton);
    report.setIconPixmap(application->reportIcon);
    report.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    offerWindowIcon(&report);
    report.exec();
    std::exit(-1);
}

// The best size known: the failed request's own, which every request through malloc records.
std::string allocationFailure() { return core::allocationFailureMessage(lastFailedRequest()); }

[[noreturn]] void showFatalReport(std::string_view message) {
    const ReportingApplication* application = ReportingApplication::current();
    if (application && application->eventsInDelivery > 0 && !application->reportShown)
        throw Unwinding{std::string(message)};
    showReport(message);
}

// A failure that escaped every event's delivery, e.g. thrown by the event loop itself between
// two events, or through a frame that lets no exception pass.
[[noreturn]] void reportUncaught() {
    try {
        if (std::exception_ptr thrown = std::current_exception()) std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        showReport(allocationFailure());
    } catch (const Unwinding& unwinding) {
        showReport(unwinding.message);
    } catch (...) {
    }
    std::abort();
}

bool ReportingApplication::notify(QObject* receiver, QEvent* event) {
    std::optional<std::string> failure;
    ++eventsInDelivery;
    try {
        const bool handled = QApplication::notify(receiver, event);
        --eventsInDelivery;
        return handled;
    } catch (const std::bad_alloc&) {
        failure = allocationFailure();
    } catch (Unwinding& unwinding) {
        failure = std::move(unwinding.message);
    }
    --eventsInDelivery;
    showReport(*failure);
}

// The start-up, step by step, in this order. The toolkit reads its environment once, as its
// application object is made, and aborts there on a display it cannot use: so the environment is
// settled first, then the display is checked, and only then is the toolkit started. The session
// bus is settled after the display, whose check may end the program before any bus is greeted.
std::unique_ptr<ReportingApplication> startToolkit(int& argc, char** argv) {
    keepPixelsUnscaled();
    requireUsableDisplay(argv[0]);
    settleSessionBus();
    const ToolkitStart start(argv[0]);
    return std::make_unique<ReportingApplication>(argc, argv);
}

// A Wayland compositor knows no hidden owner, nor any window the program has not shown, and an
// X11 window manager may read no hint of a window transient for one never mapped (mutter gives
// it a taskbar button of its own despite its skip-taskbar state): there a modal window is kept
// above the program's first shown unowned window (in frontdual the mode window) as its transient
// child. The hidden owner remains where no such window is shown.
void keepAboveShownUnownedWindow(Window& modal) {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("wayland") && platform != QLatin1String("xcb")) return;
    if (auto* window = dynamic_cast<Window*>(modal.application().firstShownUnownedWindow()))
        modal.windowHandle()->setTransientParent(window->windowHandle());
}

// The information box, centred like every window of the program: the toolkit centres a box
// with no parent before it has its size, and leaves the frame out.
class InformationBox final : public QMessageBox {
public:
    // The button is the box's own: a standard one asks the style for its icon, which the toolkit
    // reads through its image reader, and an allocation failing in there unwinds through frames
    // that run no cleanups, leaving the reader's lock held and events posted to half-made
    // buttons behind for the run-time report to meet.
    explicit InformationBox(const QString& message)
        : QMessageBox(QMessageBox::NoIcon, QStringLiteral("信息："), message, QMessageBox::NoButton) {
        QPushButton* ok = addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        setDefaultButton(ok);
        setEscapeButton(ok);
    }

protected:
    // The box has its size once the toolkit's own handling is done, before it is mapped.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        centre(expectedFrame(this).value_or(QMargins()));
    }

    // Once mapped, where the window manager tells the frame only then.
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::Show && QGuiApplication::platformName() == QLatin1String("xcb"))
            QMetaObject::invokeMethod(this, [this] { centre(mappedFrame(this, 1000ms)); },
                                      Qt::QueuedConnection);
        return handled;
    }

private:
    void centre(std::optional<QMargins> frame) {
        if (!frame) return;
        const auto [screen, free] = openingArea();
        const QSize outer = size().grownBy(*frame);
        const WindowTemplate sized{.title = {},
                                   .outerWidth = outer.width(),
                                   .outerHeight = outer.height(),
                                   .controls = {}};
        const Opening opening = openingOf(sized, Scale(), screen, free);
        if (!opening.placed) return;
        const QRect geometry(
            QPoint(opening.outer.left + frame->left(), opening.outer.top + frame->top()), size());
        setGeometry(geometry);
        windowHandle()->setGeometry(geometry);
    }
};

class Toolkit final : public winlayer::Toolkit {
public:
    explicit Toolkit(char* programName) : argv_{programName, nullptr} {
        toolkit_ = startToolkit(argc_, argv_);
        core::installFatalReport(&showFatalReport);
        std::set_terminate(&reportUncaught);
        // The end rule counts hidden windows too, so the toolkit's own rule is off.
        QApplication::setQuitOnLastWindowClosed(false);
        // The style a bare X session gets; a desktop's platform theme would pick another.
        QApplication::setStyle(QStringLiteral("Fusion"));
        const QStyle* style = QApplication::style();
        const int iconSize = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
        toolkit_->reportIcon = style->standardIcon(QStyle::SP_MessageBoxCritical)
                                   .pixmap(QSize(iconSize, iconSize), toolkit_->devicePixelRatio());
        desktop_ = Scale::forDensity(desktopDensity());
        const Rect free = openingArea().second;
        toolkit_->scale =
            desktop_.fitting(informationBoxWidth, informationBoxWidth, free.width, free.height);
        QApplication::setFont(defaultFont(toolkit_->scale));
        QIcon icon;
        for (std::span<const unsigned char> png : programIcons) icon.addPixmap(toQPixmap(png));
        prepareWindowIcon(icon);
        announceControlsToScreenReaders();
    }

    winlayer::Window* createHidden(Application& application, const WindowTemplate& from,
                                   bool owned) override {
        const auto [screen, free] = openingArea();
        const Opening opening = openingOf(from, desktop_, screen, free);
        auto* window = new Window(application, from, owned, opening.scale);
        window->setFont(defaultFont(opening.scale));
        placeCentred(*window, opening);
        offerWindowIcon(window);
        if (owned) {
            window->windowHandle()->setTransientParent(hiddenOwner());
            keepOffTaskbar(window);
            keepAboveShownUnownedWindow(*window);
        }
        const std::vector<QWidget*> cycle = window->focusCycle();
        if (!cycle.empty()) cycle.front()->setFocus(Qt::OtherFocusReason);
        return window;
    }

    void show(winlayer::Window& window) override {
        qtWindow(window).show();
        settleMappedFrame(qtWindow(window));
        fitToolkitFrame(qtWindow(window));
        qtWindow(window).activateWindow();
    }

    int runEventLoop() override { return QApplication::exec(); }
    void quitEventLoop(int code) override { QApplication::exit(code); }

    void runUntilDestroyed(winlayer::Window& window) override {
        QEventLoop loop;
        QObject::connect(&qtWindow(window), &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();  // also ends when the program is asked to quit
    }

    void showInformation(std::string_view message) override {
        InformationBox box(toQString(message));
        // The toolkit sizes the box to its text alone; a title bar that narrow would cut the caption.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            grid->addItem(new QSpacerItem(scaled(informationBoxWidth), 0), grid->rowCount(), 0, 1,
                          grid->columnCount());
        }
        offerWindowIcon(&box);
        box.exec();
    }

private:
    // An invisible window that owns every window opened modally, made at the first such opening.
    // A bare native window, not a widget: a screen reader would find a widget in the program's
    // tree of windows, as a nameless window that is never shown.
    QWindow* hiddenOwner() {
        if (!hiddenOwner_) {
            hiddenOwner_ = std::make_unique<QWindow>();
            hiddenOwner_->setFlags(Qt::Tool);
            hiddenOwner_->create();  // an owner is named to the window manager once it exists
        }
        return hiddenOwner_.get();
    }

    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<ReportingApplication> toolkit_;
    Scale desktop_;  // the desktop's, before any window is fitted to its screen
    std::unique_ptr<QWindow> hiddenOwner_;
};

}  // namespace

int scaled(int pixels) {
    const ReportingApplication* application = ReportingApplication::current();
    return application ? application->scale.size(pixels) : pixels;
}

}  // namespace qt

std::unique_ptr<Toolkit> platformToolkit(char* programName) {
    return std::make_unique<qt::Toolkit>(programName);
}

// A program started from a terminal writes to it, one started by a launcher where the launcher
// sends its output: standard output is always where the answer goes.
std::FILE* answerStream(std::FILE* out) { return out; }

}  // namespace winlayer
