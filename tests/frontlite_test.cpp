/*
 * Checks the simple front-end window, which the fixture opens afresh and waits on until it is
 * active before each test. The tests cover its title, its centred frame, initial focus, empty
 * boxes and plain buttons, and its Tab order. They also check that each conversion button writes
 * only its own result box, and that the picture shows through where no control covers it.
 */
#include <QPushButton>

#include "frontlite/front_end_window.h"
#include "support/widget_test.h"
#include "winlayer/qt/text.h"
#include "smilePicture.h"

namespace {

using winlayer::Application;
using winlayer::qt::Window;

class FrontEndWindow : public WidgetTest {
protected:
    void SetUp() override {
        window = openWindow(frontlite::frontEndWindow());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override {
        // The window is a QPointer, so it is null if a test has already closed it, and the close
        // is skipped then.
        if (window) closeWindow(window);
        WidgetTest::TearDown();
    }

    std::string text(std::string_view box) { return edit(window, box)->text().toStdString(); }

    QPointer<Window> window;
};

TEST_F(FrontEndWindow, OpensCentredWithFocusInTheClashSource) {
    EXPECT_EQ(window->windowTitle(), "简易订阅转换前端");
    EXPECT_EQ(window->frameGeometry(), QRect(797, 275, 325, 530));
    EXPECT_EQ(focusName(window), "编辑框1");
    for (const char* box : {"编辑框1", "编辑框2", "编辑框3", "编辑框4"}) EXPECT_EQ(text(box), "") << box;
    for (const char* button : {"按钮1", "按钮2"}) {
        auto* push = qobject_cast<QPushButton*>(window->control(button));
        ASSERT_NE(push, nullptr);
        EXPECT_EQ(push->text(), "按钮");
        EXPECT_FALSE(push->autoDefault() || push->isDefault());
    }
}

TEST_F(FrontEndWindow, TabVisitsTheRowsTopToBottomExceptTheBase64Button) {
    // Six presses starting from 编辑框1 must come back to it, so this also proves that the cycle
    // wraps.
    for (const char* next : {"按钮1", "编辑框2", "编辑框3", "编辑框4", "按钮2", "编辑框1"}) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusName(window), next);
    }
}

TEST_F(FrontEndWindow, EachButtonWritesOnlyItsOwnResultBox) {
    const std::array rows{&frontlite::clashRow, &frontlite::base64Row};
    for (const core::ConversionRow* row : rows) {
        // The empty source tests composing nothing, while the second source carries ?, & and =,
        // which the link must carry without breaking.
        for (const char* source : {"", "https://example.com/sub?token=abc&flag=clash"}) {
            SCOPED_TRACE(std::string(row->button) + " " + source);
            std::map<std::string_view, std::string> before;
            for (const char* box : {"编辑框1", "编辑框2", "编辑框3", "编辑框4"}) {
                edit(window, box)->setText(QString("typed into ") + box);
                before[box] = text(box);
            }
            // The source is set after the filler text, so before holds the chosen source for this
            // box rather than the filler.
            edit(window, row->sourceBox)->setText(source);
            before[row->sourceBox] = source;

            QTest::mouseClick(window->control(row->button), Qt::LeftButton);
            for (const auto& [box, content] : before) {
                if (box == row->resultBox) {
                    EXPECT_EQ(text(box), core::composeLink(row->link, source).get());
                } else {
                    EXPECT_EQ(text(box), content) << box;
                }
            }
        }
    }
}

TEST_F(FrontEndWindow, ThePictureIsTiledBehindTheTransparentLabels) {
    const QImage shot = window->grab().toImage();
    const QImage tile = winlayer::qt::toQImage(smilePicture);
    // Dark points of the picture where no control covers it, in the first tile and the next.
    for (QPoint p : {QPoint(36, 65), QPoint(102, 61), QPoint(72, 103), QPoint(36 + 139, 65)}) {
        // The point is packed into one trace number, so (175, 65) shows as 175065.
        SCOPED_TRACE(p.x() * 1000 + p.y());
        // The picture is 139 wide, so x % 139 finds the tile pixel: x = 175 maps to 36, the same
        // eye as the first point. Requiring that pixel to be dark keeps the comparison from
        // passing on plain background.
        EXPECT_LT(qGray(tile.pixel(p.x() % 139, p.y())), 40);
        EXPECT_EQ(shot.pixel(p), tile.pixel(p.x() % 139, p.y()));
    }
    // Between the separator's hyphens and beside the terms heading the picture shows, not a fill.
    EXPECT_EQ(shot.pixel(301, 170), tile.pixel(301 - 2 * 139, 170 - 132));
    EXPECT_EQ(shot.pixel(175, 329), tile.pixel(36, 65));  // inside the terms label, right of its heading
}

}  // namespace
