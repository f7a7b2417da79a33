#include "winlayer/qt/display.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "winlayer/qt/x11_window_manager.h"

namespace winlayer::qt {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string named(const char* name) {
    const std::string value = variable(name);
    return value.empty() ? "(none named)" : value;
}

// The platforms in the order the toolkit tries them: those named in QT_QPA_PLATFORM
// ("wayland;xcb"), else X11 in an X11 session, else Wayland first wherever a compositor is named
// or the session says it is a Wayland one, X11 alone otherwise.
std::vector<std::string> platformsToTry() {
    std::vector<std::string> platforms;
    std::string named = variable("QT_QPA_PLATFORM");
    const std::string session = variable("XDG_SESSION_TYPE");
    if (named.empty()) {
        const bool wayland =
            session == "wayland" || (session != "x11" && !variable("WAYLAND_DISPLAY").empty());
        named = wayland ? "wayland;xcb" : "xcb";
    }
    for (std::size_t start = 0; start <= named.size();) {
        const std::size_t end = std::min(named.find(';', start), named.size());
        // "xcb:display=:1" names a plugin with its options
        const std::string entry = named.substr(start, end - start);
        platforms.push_back(entry.substr(0, entry.find(':')));
        start = end + 1;
    }
    return platforms;
}

// A compositor listens on $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, or on WAYLAND_DISPLAY itself when it
// is a path; "wayland-0" is the default name.
bool waylandAnswers() {
    std::string socketName = variable("WAYLAND_DISPLAY");
    if (socketName.empty()) socketName = "wayland-0";
    const std::string path =
        socketName.front() == '/' ? socketName : variable("XDG_RUNTIME_DIR") + "/" + socketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool answers = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return answers;
}

}  // namespace

std::string unreachableDisplay() {
    std::vector<std::string> tried;
    for (const std::string& platform : platformsToTry()) {
        std::string display;
        if (platform == "xcb") {
            if (x11DisplayAnswers()) return {};
            display = "the X display " + named("DISPLAY");
        } else if (platform == "wayland") {
            if (waylandAnswers()) return {};
            display = "the Wayland display " + named("WAYLAND_DISPLAY");
        } else {
            return {};
        }
        tried.push_back(display);
    }
    if (tried.size() == 1) return tried.front() + " does not answer";
    std::string neither = "neither " + tried.front();
    for (std::size_t i = 1; i < tried.size(); ++i) neither += " nor " + tried[i];
    return neither + " answers";
}

}  // namespace winlayer::qt
