#include "winlayer/qt/probes/session_bus.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace winlayer::qt {
namespace {

using namespace std::chrono_literals;

// A dbus-daemon greets a new connection within milliseconds, even on a loaded machine; this is
// what a bus that never answers costs the start.
constexpr auto greetingTimeout = 2s;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string unescaped(std::string_view value) {
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const int high = i + 2 < value.size() && value[i] == '%' ? hexDigit(value[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(value[i + 2]) : -1;
        if (low >= 0) {
            plain += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            plain += value[i];
        }
    }
    return plain;
}

std::string unixSocketOf(std::string_view entry, bool& abstract) {
    if (!entry.starts_with("unix:")) return {};
    entry.remove_prefix(5);
    for (std::size_t start = 0; start < entry.size();) {
        const std::size_t end = std::min(entry.find(',', start), entry.size());
        const std::string_view pair = entry.substr(start, end - start);
        for (const std::string_view key : {"path=", "abstract="}) {
            if (pair.starts_with(key)) {
                abstract = key == "abstract=";
                return unescaped(pair.substr(key.size()));
            }
        }
        start = end + 1;
    }
    return {};
}

namespace {

// Whether the bus at `socketPath` answers the greeting every D-Bus client opens with (a zero byte,
// then AUTH EXTERNAL with the user's id) within `until`. Any answer counts, a refusal too: a bus
// that answers lets libdbus find its way on without waiting.
bool greets(const std::string& socketPath, bool abstract,
            std::chrono::steady_clock::time_point until) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (socketPath.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, socketPath.data(), socketPath.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + socketPath.size() +
                               (abstract ? 0 : 1));
    const int bus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bus < 0) return false;
    std::string greeting("\0AUTH EXTERNAL ", 15);
    for (const char digit : std::to_string(getuid())) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(digit));
        greeting += hex;
    }
    greeting += "\r\n";
    bool answered = false;
    if (connect(bus, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        send(bus, greeting.data(), greeting.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(greeting.size())) {
        pollfd wait{bus, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        char reply[64];
        answered = poll(&wait, 1, static_cast<int>(std::max<long long>(left.count(), 0))) == 1 &&
                   recv(bus, reply, sizeof reply, MSG_DONTWAIT) > 0;
    }
    close(bus);
    return answered;
}

// Whether one of the entries of a D-Bus address ("unix:path=/run/user/1000/bus;tcp:...") answers,
// in the order libdbus tries them; an entry of a kind not probed counts as answering.
bool busAnswers(std::string_view address) {
    const auto until = std::chrono::steady_clock::now() + greetingTimeout;
    for (std::size_t start = 0; start <= address.size();) {
        const std::size_t end = std::min(address.find(';', start), address.size());
        const std::string_view entry = address.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        bool abstract = false;
        const std::string socketPath = unixSocketOf(entry, abstract);
        if (socketPath.empty()) return !entry.starts_with("disabled:");
        if (greets(socketPath, abstract, until)) return true;
    }
    return false;
}

// A value escaped for a D-Bus address: "/run/user/1000/bus" stays as it is, a space is "%20".
std::string escaped(std::string_view value) {
    std::string text;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("-_/.\\*", c)) {
            text += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", byte);
            text += hex;
        }
    }
    return text;
}

// The bus of the user's session at $XDG_RUNTIME_DIR/bus, as libdbus looks for it with no address
// announced: a socket of this user's own, in a runtime directory of this user's own.
std::string userBus() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    struct stat directory{}, socketFile{};
    const std::string path = std::string(runtime) + "/bus";
    if (stat(runtime, &directory) != 0 || directory.st_uid != getuid() ||
        lstat(path.c_str(), &socketFile) != 0 || !S_ISSOCK(socketFile.st_mode) ||
        socketFile.st_uid != getuid())
        return {};
    return "unix:path=" + escaped(path);
}

// The machine's id, as libdbus reads it for the name of the X selection below.
std::string machineId() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (FILE* in = std::fopen(file, "r")) {
            char id[33] = {};
            const bool read = std::fscanf(in, "%32s", id) == 1;
            std::fclose(in);
            if (read && std::strlen(id) == 32) return id;
        }
    }
    return {};
}

// The bus an X session announces for its programs, as dbus-launch does for autolaunch: the owner
// of the selection _DBUS_SESSION_BUS_SELECTION_<user>_<machine id> carries the address in its
// _DBUS_SESSION_BUS_ADDRESS property. Read only: nothing is started when there is none.
std::string announcedByX() {
    const char* display = std::getenv("DISPLAY");
    const passwd* user = getpwuid(getuid());
    const std::string machine = machineId();
    if (!display || !*display || !user || machine.empty()) return {};
    xcb_connection_t* x = xcb_connect(display, nullptr);
    std::string address;
    const auto atom = [x](const std::string& name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 1, static_cast<uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    };
    if (!xcb_connection_has_error(x)) {
        const xcb_atom_t selection =
            atom("_DBUS_SESSION_BUS_SELECTION_" + std::string(user->pw_name) + "_" + machine);
        const xcb_atom_t property = atom("_DBUS_SESSION_BUS_ADDRESS");
        xcb_get_selection_owner_reply_t* owner =
            selection == XCB_ATOM_NONE
                ? nullptr
                : xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr);
        if (owner && owner->owner != XCB_WINDOW_NONE && property != XCB_ATOM_NONE) {
            // An address is a line of text; a property of more than 64 KiB is no address.
            xcb_get_property_reply_t* value = xcb_get_property_reply(
                x, xcb_get_property(x, 0, owner->owner, property, XCB_ATOM_STRING, 0, 16384),
                nullptr);
            if (value && value->format == 8) {
                address.assign(static_cast<const char*>(xcb_get_property_value(value)),
                               static_cast<std::size_t>(xcb_get_property_value_length(value)));
                address = address.substr(0, address.find('\0'));
            }
            std::free(value);
        }
        std::free(owner);
    }
    xcb_disconnect(x);
    return address;
}

}  // namespace

void settleSessionBus() {
    const char* announced = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (announced && *announced) {
        if (!busAnswers(announced)) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        return;
    }
    // None announced: the bus libdbus would find on its own, without starting one.
    for (const std::string& found : {userBus(), announcedByX()}) {
        if (!found.empty() && busAnswers(found)) {
            setenv("DBUS_SESSION_BUS_ADDRESS", found.c_str(), 1);
            return;
        }
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace winlayer::qt
