#include "winlayer/qt/probes/session_bus.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

}  // namespace

void settleSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address || !busAnswers(address))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace winlayer::qt
