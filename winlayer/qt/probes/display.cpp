#include "winlayer/qt/probes/display.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace winlayer::qt {
namespace {

using namespace std::chrono_literals;

// A live X server answers a connection within milliseconds, even on a loaded machine; one that
// accepts it and never sends its setup (a hung server, a socket some other program holds open)
// would keep the toolkit waiting for ever.
// A Wayland compositor likewise.
constexpr auto displayAnswerTimeout = 5s;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string named(const char* name) {
    const std::string value = variable(name);
    return value.empty() ? "(none named)" : value;
}

// How a compositor met a connection: it answered, refused it (or none listens), or took it and
// said nothing (a hung compositor, a socket some other program holds open).
enum class WaylandAnswer { Answered, Refused, Silent };

// A compositor listens on $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, or on WAYLAND_DISPLAY itself when it
// is a path; "wayland-0" is the default name. It is asked for one round trip, as the toolkit's
// first request is one: wl_display.sync (object 1, request 0, 12 bytes, a new callback object 2),
// which a live compositor answers at once with the callback's done event.
WaylandAnswer waylandAnswer() {
    std::string socketName = variable("WAYLAND_DISPLAY");
    if (socketName.empty()) socketName = "wayland-0";
    const std::string path =
        socketName.front() == '/' ? socketName : variable("XDG_RUNTIME_DIR") + "/" + socketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return WaylandAnswer::Refused;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return WaylandAnswer::Refused;
    WaylandAnswer answer = WaylandAnswer::Refused;
    if (connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
        answer = WaylandAnswer::Silent;
        if (send(probe, sync, sizeof sync, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof sync)) {
            pollfd reply{.fd = probe, .events = POLLIN, .revents = 0};
            const auto timeout = std::chrono::milliseconds(displayAnswerTimeout);
            const int ready = poll(&reply, 1, static_cast<int>(timeout.count()));
            char byte = 0;
            if (ready > 0 && (reply.revents & POLLIN) && recv(probe, &byte, 1, MSG_PEEK) == 1) {
                answer = WaylandAnswer::Answered;
            } else if (ready > 0) {
                answer = WaylandAnswer::Refused;  // closed on us
            }
        } else {
            answer = WaylandAnswer::Refused;
        }
    }
    close(probe);
    return answer;
}

// Empty when the X server that DISPLAY names takes a connection and has the screen it names,
// else why not. The connection is tried on a thread of its own, so that a server that never
// answers costs the wait and no more; that thread is left blocked when the program then ends.
std::string x11Problem() {
    struct Answer {
        bool connected = false;
        int error = 0;
        int screen = 0;
        int screens = 0;
    };
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answered = promise->get_future();
    std::thread([promise] {
        Answer answer;
        xcb_connection_t* x = xcb_connect(nullptr, &answer.screen);
        answer.error = xcb_connection_has_error(x);
        answer.connected = answer.error == 0;
        if (answer.connected) answer.screens = xcb_setup_roots_length(xcb_get_setup(x));
        xcb_disconnect(x);
        promise->set_value(answer);
    }).detach();
    const std::string display = "the X display " + named("DISPLAY");
    if (answered.wait_for(displayAnswerTimeout) != std::future_status::ready) {
        return display + " took the connection but did not answer within " +
               std::to_string(std::chrono::seconds(displayAnswerTimeout).count()) + " s";
    }
    const Answer answer = answered.get();
    // DISPLAY=:0.1 on a server with one screen: the library refuses the connection it made.
    if (answer.error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        return display + " has no screen " + std::to_string(answer.screen);
    }
    if (!answer.connected) return display + " does not answer";
    if (answer.screen >= answer.screens) {
        return display + " has no screen " + std::to_string(answer.screen);
    }
    return {};
}

}  // namespace

std::vector<std::string> platformsToTry(std::string_view named, std::string_view session,
                                        std::string_view waylandDisplay) {
    if (named.empty()) {
        const bool wayland = session == "wayland" || (session != "x11" && !waylandDisplay.empty());
        named = wayland ? "wayland;xcb" : "xcb";
    }
    std::vector<std::string> platforms;
    for (std::size_t start = 0; start <= named.size();) {
        const std::size_t end = std::min(named.find(';', start), named.size());
        // "xcb:display=:1" names a plugin with its options
        const std::string_view entry = named.substr(start, end - start);
        platforms.emplace_back(entry.substr(0, entry.find(':')));
        start = end + 1;
    }
    return platforms;
}

void sayNoDisplay(const char* programName, std::string_view why) {
    const std::string_view path(programName);
    const std::string_view program = path.substr(path.find_last_of('/') + 1);
    std::fprintf(stderr, "%.*s: no graphical display found: %.*s\n", int(program.size()),
                 program.data(), int(why.size()), why.data());
    std::fflush(stderr);
}

std::string unusableDisplay() {
    std::vector<std::string> tried;
    const std::vector<std::string> platforms = platformsToTry(
        variable("QT_QPA_PLATFORM"), variable("XDG_SESSION_TYPE"), variable("WAYLAND_DISPLAY"));
    // The toolkit would wait for ever on a display that took the connection and never answered,
    // before it tried the next platform: it is told to start on the one that answers.
    bool passedSilentOne = false;
    const auto usable = [&](std::size_t at) {
        if (passedSilentOne) {
            std::string rest;
            for (std::size_t i = at; i < platforms.size(); ++i)
                rest += (rest.empty() ? "" : ";") + platforms[i];
            setenv("QT_QPA_PLATFORM", rest.c_str(), 1);
        }
        return std::string();
    };
    for (std::size_t at = 0; at < platforms.size(); ++at) {
        const std::string& platform = platforms[at];
        if (platform == "xcb") {
            std::string problem = x11Problem();
            if (problem.empty()) return usable(at);
            passedSilentOne = passedSilentOne || problem.find("did not answer") != std::string::npos;
            tried.push_back(std::move(problem));
        } else if (platform == "wayland") {
            const std::string display = "the Wayland display " + named("WAYLAND_DISPLAY");
            switch (waylandAnswer()) {
            case WaylandAnswer::Answered: return usable(at);
            case WaylandAnswer::Refused: tried.push_back(display + " does not answer"); break;
            case WaylandAnswer::Silent:
                passedSilentOne = true;
                tried.push_back(display + " took the connection but did not answer within " +
                                std::to_string(std::chrono::seconds(displayAnswerTimeout).count()) +
                                " s");
                break;
            }
        } else {
            return usable(at);
        }
    }
    std::string why = tried.front();
    for (std::size_t i = 1; i < tried.size(); ++i) why += ", and " + tried[i];
    return why;
}

void requireUsableDisplay(const char* programName) {
    const std::string why = unusableDisplay();
    if (why.empty()) return;
    sayNoDisplay(programName, why);
    std::exit(1);
}

}  // namespace winlayer::qt
