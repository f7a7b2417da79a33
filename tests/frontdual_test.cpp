/*
 * Checks the dual front end's three windows through the shared WidgetTest fixture. A greeting box
 * appears before any window is visible, and then the mode window opens centred with focus on its
 * local button. Each mode button shows a confirmation box and opens its conversion window modally,
 * and the click returns only after that window has closed. Each conversion window opens centred
 * with empty boxes and a fixed Tab cycle, and clicking a row's button rewrites only that row's
 * result box.
 */
#include "frontdual/local_window.h"
#include "frontdual/mode_window.h"
#include "frontdual/online_window.h"
#include "support/widget_test.h"

namespace {

using winlayer::Application;
using winlayer::qt::Window;
using winlayer::WindowTemplate;

class Frontdual : public WidgetTest {};

// Turns controls into their object names, so that a focus cycle can be compared with a plain list
// of strings.
std::vector<std::string> names(const std::vector<QWidget*>& controls) {
    std::vector<std::string> result;
    for (QWidget* control : controls) result.push_back(control->objectName().toStdString());
    return result;
}

TEST_F(Frontdual, GreetingStandsAloneThenTheModeWindowShowsCentredWithFocusOnLocal) {
    BoxAnswerer answerer;
    Window* mode = openWindow(frontdual::modeWindow());
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].caption, "信息：");
    EXPECT_EQ(answerer.boxes[0].text, "请选择转换方式");
    // The greeting must come before the mode window is shown, so no window may be visible while
    // the box is up.
    EXPECT_TRUE(answerer.boxes[0].visibleWindows.empty());

    ASSERT_TRUE(QTest::qWaitForWindowActive(mode));
    EXPECT_EQ(mode->frameGeometry(), QRect(830, 438, 260, 204));
    EXPECT_EQ(focusName(mode), "按钮1");
    EXPECT_EQ(qobject_cast<QPushButton*>(mode->control("按钮1"))->text(), "本地订阅转换");
    EXPECT_EQ(qobject_cast<QPushButton*>(mode->control("按钮2"))->text(), "在线订阅转换");
    QTest::keyClick(mode->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(mode), "按钮2");
    QTest::keyClick(mode->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(mode), "按钮1");
    closeWindow(mode);
}

TEST_F(Frontdual, EachChoiceConfirmsThenOpensItsWindowModallyUntilItCloses) {
    struct Case {
        const char* button;
        const char* confirmation;
        const char* title;
        QRect frame;
    };
    const Case cases[] = {
        {"按钮1", "您当前选择的是本地订阅转换", "本地订阅转换模块（前端）", {799, 367, 322, 346}},
        {"按钮2", "您当前选择的是在线订阅转换", "在线订阅转换模块（前端）", {784, 212, 352, 655}},
    };
    BoxAnswerer answerer;
    QPointer<Window> mode = openWindow(frontdual::modeWindow());
    mode->move(10, 10);  // conversion windows open centred wherever the mode window is
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        answerer.boxes.clear();
        QPointer<Window> opened;
        QRect openedFrame;
        bool modeEnabled = true;
        QTimer closer;
        // The click below does not return while the conversion window is open, so this timer polls
        // for it. The first owned active window is recorded, along with its frame and whether the
        // mode window takes input, and is then closed. The opened guard keeps later ticks from
        // acting again.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* active = dynamic_cast<Window*>(QApplication::activeWindow());
            if (!active || !active->isOwned() || opened) return;
            opened = active;
            openedFrame = active->frameGeometry();
            EXPECT_EQ(active->windowTitle().toStdString(), c.title);
            modeEnabled = mode->takesInput();
            active->close();
        });
        closer.start(5);
        const NestedLoopWatchdog watchdog;
        QTest::mouseClick(mode->control(c.button), Qt::LeftButton);  // returns once it is closed
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].text, c.confirmation);
        // A QPointer becomes null once its window is deleted, so this shows the conversion window
        // is gone by the time the click returns.
        EXPECT_TRUE(opened.isNull());
        EXPECT_EQ(openedFrame, c.frame);
        // The mode window must have been blocked while the conversion window was open, and it must
        // take input again once that window has closed.
        EXPECT_FALSE(modeEnabled);
        EXPECT_TRUE(mode->takesInput());
        // Only the mode window may still be open after each case.
        EXPECT_EQ(testApplication().openWindowCount(), 1u);
    }
    closeWindow(mode);
}

TEST_F(Frontdual, ConversionWindowsOpenCentredWithEmptyBoxesAndTheirFocusCycles) {
    struct Case {
        const WindowTemplate& window;
        QRect frame;
        std::vector<std::string> cycle;
    };
    const Case cases[] = {
        {frontdual::localWindow(), {799, 367, 322, 346},
         {"编辑框1", "按钮1", "编辑框2", "编辑框3", "按钮2", "编辑框4"}},
        {frontdual::onlineWindow(), {784, 212, 352, 655},
         {"编辑框1", "按钮1", "编辑框2", "混合1", "按钮2", "混合2", "冲1", "按钮3", "冲2", "编辑框8",
          "按钮4", "编辑框7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window.title));
        Window* window = openWindow(c.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_EQ(window->frameGeometry(), c.frame);
        EXPECT_EQ(names(window->focusCycle()), c.cycle);
        EXPECT_EQ(focusName(window), c.cycle.front());
        // Tab walks the cycle and wraps from the last control to the first.
        for (std::size_t i = 1; i <= c.cycle.size(); ++i) {
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            // The index runs up to cycle.size(), so the last press is checked against index 0.
            // With six controls, the sixth Tab must land back on 编辑框1.
            EXPECT_EQ(focusName(window), c.cycle[i % c.cycle.size()]);
        }
        // Every edit box starts empty, and every button in the cycle carries the same caption.
        for (QWidget* control : window->focusCycle()) {
            if (auto* box = dynamic_cast<winlayer::qt::EditBox*>(control)) {
                EXPECT_TRUE(box->text().isEmpty());
            }
            if (auto* button = qobject_cast<QPushButton*>(control)) {
                EXPECT_EQ(button->text(), "按钮");
            }
        }
        closeWindow(window);
    }
}

// For each row, every source and result box of every row is first filled with its own name plus "
// abc", so a stray write anywhere shows up. The click must put the link composed from the row's
// source text into the row's result box and leave every other box unchanged.
TEST_F(Frontdual, AClickWritesOnlyItsOwnRowsResultBox) {
    struct Case {
        const WindowTemplate& window;
        std::span<const rows::HeadedRow> rows;
    };
    const Case cases[] = {{frontdual::localWindow(), frontdual::localRows},
                          {frontdual::onlineWindow(), frontdual::onlineRows}};
    for (const Case& c : cases) {
        Window* window = openWindow(c.window);
        for (const auto& [row, heading] : c.rows) {
            SCOPED_TRACE(std::string(c.window.title) + " " + std::string(row.button));
            std::map<std::string_view, std::string> before;
            for (const auto& [any, anyHeading] : c.rows) {
                for (std::string_view box : {any.sourceBox, any.resultBox}) {
                    // The box name is a string_view, so it is converted with its explicit size
                    // rather than read up to a terminator.
                    edit(window, box)->setText(QString::fromUtf8(box.data(), box.size()) + " abc");
                    before[box] = edit(window, box)->text().toStdString();
                }
            }
            QTest::mouseClick(window->control(row.button), Qt::LeftButton);
            for (const auto& [box, content] : before) {
                const std::string now = edit(window, box)->text().toStdString();
                if (box == row.resultBox) {
                    // The source text is taken as recorded before the click, so the expected link
                    // does not depend on anything the click itself changed.
                    EXPECT_EQ(now, core::composeLink(row.link, before[row.sourceBox].c_str()).get());
                } else {
                    EXPECT_EQ(now, content) << box;
                }
            }
        }
        closeWindow(window);
    }
}

}  // namespace
