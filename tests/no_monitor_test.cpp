// A desktop whose monitors are all switched off: the toolkit's only screen is 0 x 0 at the
// origin, and a window centred on it would open at (-162, -265), its title bar above the screen.
// It must open where the window manager puts it, at its 96-dpi size. The offscreen platform has
// no X screen to fall back on, so this is the last fallback; on X11 the X screen is centred on
// (winlayer/qt/x11/desktop_density.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "frontlite/front_end_window.h"
#include "winlayer/application.h"
#include "winlayer/qt/window.h"

namespace {

winlayer::Application* application = nullptr;

TEST(NoMonitor, AWindowOpensOnScreenAtItsUnscaledSize) {
    ASSERT_TRUE(QGuiApplication::primaryScreen()->geometry().isEmpty());
    auto* window =
        static_cast<winlayer::qt::Window*>(application->open(frontlite::frontEndWindow()));
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    const QRect frame = window->frameGeometry();
    EXPECT_GE(frame.left(), 0);
    EXPECT_GE(frame.top(), 0);
    EXPECT_EQ(frame.size(), QSize(325, 530));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NO_MONITOR_CONFIG);
    winlayer::Application offscreen(argv[0], {&frontlite::frontEndWindow()});
    application = &offscreen;
    return RUN_ALL_TESTS();
}
