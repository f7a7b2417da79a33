#include "winlayer/qt/toolkit_start.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "winlayer/qt/probes/display.h"

namespace winlayer::qt {
namespace {

// What the toolkit said while it started, held back until it has (one at a time: the toolkit
// starts once, on the main thread).
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
// What XDG_RUNTIME_DIR names while the toolkit starts, if it was unset: no directory, and nothing
// can be made there.
constexpr char noRuntimeDirectory[] = "/dev/null";
bool runtimeDirectoryStandIn = false;
std::optional<QByteArray> temporaryDirectory;  // TMPDIR as the program was given it

const char* startingProgram = "";
std::vector<HeldMessage> heldMessages;
QtMessageHandler passOn = nullptr;

void holdStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The toolkit found no platform it could start on, e.g. QT_QPA_PLATFORM=nosuch, and is
        // about to abort; what it tried is in the messages held back.
        const std::string platforms = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
        sayNoDisplay(startingProgram, "the toolkit could start none of the platforms " +
                                          (platforms.empty() ? "it knows" : platforms));
        // Not exit(): the toolkit is half made, and its static objects are not to be undone.
        std::_Exit(1);
    }
    heldMessages.push_back({type, context.category ? context.category : "", text});
}

}  // namespace

ToolkitStart::ToolkitStart(const char* programName) {
    startingProgram = programName;
    passOn = qInstallMessageHandler(&holdStartMessage);
    runtimeDirectoryStandIn = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR");
    if (runtimeDirectoryStandIn) {
        if (qEnvironmentVariableIsSet("TMPDIR")) temporaryDirectory = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", noRuntimeDirectory);
        qputenv("TMPDIR", noRuntimeDirectory);
    }
}

ToolkitStart::~ToolkitStart() {
    qInstallMessageHandler(passOn);
    if (runtimeDirectoryStandIn) {
        qunsetenv("XDG_RUNTIME_DIR");
        if (temporaryDirectory) {
            qputenv("TMPDIR", *temporaryDirectory);
        } else {
            qunsetenv("TMPDIR");
        }
    }
    for (const HeldMessage& held : heldMessages) {
        if (runtimeDirectoryStandIn && held.text.contains(QLatin1String(noRuntimeDirectory)))
            continue;
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         held.category.empty() ? nullptr : held.category.c_str());
        if (passOn) passOn(held.type, context, held.text);
    }
    heldMessages.clear();
}

}  // namespace winlayer::qt
