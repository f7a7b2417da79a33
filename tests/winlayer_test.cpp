/*
 * Drives the window layer through Qt and checks the behaviour it must keep: how windows are
 * placed, created and destroyed, the focus and key rules, edit box contents, drawing of labels
 * over the background picture, modal openings, message boxes and the program's exit code. Each
 * test builds a WindowTemplate, opens it with openWindow, run or openModal, and inspects the
 * resulting Window and its controls. Tests that need a nested event loop queue their checks with
 * QTimer::singleShot, so the checks run inside that loop. The last test feeds a UTF-8 piece
 * decoder text cut at every position and compares its output with Qt's decoder.
 */
#include <QAbstractButton>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QPainter>
#include <QStringDecoder>
#include <QTimer>
#include <QWindow>

#include "support/widget_test.h"
#include "winlayer/qt/text.h"
#include "winlayer/qt/x11/utf8_pieces.h"

namespace {

using winlayer::Application;
using winlayer::ControlEntry;
using winlayer::ControlKind;
using winlayer::qt::Window;
using winlayer::WindowTemplate;

class WindowLayer : public WidgetTest {};

// The created callback must see the window still hidden but with its controls already made. The
// expected frame is the 322 by 346 outer size centred in a 1920 by 1080 area: (1920 - 322) / 2 =
// 799 and (1080 - 346) / 2 = 367. Equal minimum and maximum sizes mean the window cannot be
// resized. A control keeps its placement as given, even at a negative x such as -8.
TEST_F(WindowLayer, OpensCentredByOuterSizeWithControlsCreatedBeforeTheCreatedEvent) {
    bool hiddenWhileCreated = false;
    QWidget* boxSeenByCreated = nullptr;
    const WindowTemplate t{
        .title = "居中", .outerWidth = 322, .outerHeight = 346,
        .controls = {{.name = "编辑框1", .kind = ControlKind::EditBox, .place = {-8, 32, 272, 24}}},
        .created = [&](winlayer::Window& created) {
            auto& w = static_cast<Window&>(created);
            hiddenWhileCreated = !w.isVisible();
            boxSeenByCreated = w.control("编辑框1");
        }};
    Window* window = openWindow(t);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(hiddenWhileCreated);
    EXPECT_NE(boxSeenByCreated, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->frameGeometry(), QRect(799, 367, 322, 346));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->control("编辑框1")->geometry(), QRect(-8, 32, 272, 24));
    EXPECT_EQ(window->windowTitle(), "居中");
    closeWindow(window);
}

// A label, edit box A, push button B and edit box C, in that stored order.
const WindowTemplate focusExample{
    .title = "focus", .outerWidth = 200, .outerHeight = 200,
    .controls = {{.name = "标签", .kind = ControlKind::Label, .place = {0, 0, 50, 20}},
                 {.name = "A", .kind = ControlKind::EditBox, .place = {0, 20, 100, 20}},
                 {.name = "B", .kind = ControlKind::Button, .place = {0, 50, 100, 30}},
                 {.name = "C", .kind = ControlKind::EditBox, .place = {0, 90, 100, 20}}}};

// The label is left out of the cycle, and the remaining stored order A, B, C is reversed to C, B,
// A, so focus starts on C. Tab then walks C, B, A and wraps to C. After the loop focus is on B, so
// Shift+Tab steps back through C, A, B, C.
TEST_F(WindowLayer, FocusCycleIsTheReversedStoredOrderOfEditBoxesAndButtons) {
    Window* window = openWindow(focusExample);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(focusName(window), "C");
    for (const char* next : {"B", "A", "C", "B"}) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusName(window), next);
    }
    for (const char* previous : {"C", "A", "B", "C"}) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focusName(window), previous);
    }
    closeWindow(window);
}

TEST_F(WindowLayer, TabValueOrdersTheCycleBeforeTheStoredOrder) {
    WindowTemplate t = focusExample;
    // With the others at their default, a tab value of 1 moves C from the front of the reversed
    // order to the end.
    t.controls[3].tabValue = 1;  // C last although stored last
    Window* window = openWindow(t);
    std::vector<std::string> names;
    for (QWidget* control : window->focusCycle()) names.push_back(control->objectName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"}));
    closeWindow(window);
}

// Return and keypad Enter must leave the clicks count at zero and keep focus where it was, on an
// edit box and on a button alike.
TEST_F(WindowLayer, EnterDoesNothingSpaceClicksTheFocusedButtonEscCloses) {
    int clicks = 0;
    WindowTemplate t = focusExample;
    t.clicks = {{"B", [&](winlayer::Window&) { ++clicks; }}};
    QPointer<Window> window = openWindow(t);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    for (const char* focused : {"C", "B"}) {
        SCOPED_TRACE(focused);
        window->control(focused)->setFocus();
        QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        QTest::keyClick(window->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(focusName(window), focused);
    }
    // Focus is still on B after the loop, so Space clicks B and the count becomes 1.
    QTest::keyClick(window->focusWidget(), Qt::Key_Space);
    EXPECT_EQ(clicks, 1);

    window->control("A")->setFocus();
    QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    // Escape leads to destruction through deferred deletion, so posted deletes are flushed before
    // the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// An edit box has no length limit, as the 200000-character round trip shows, and it keeps UTF-8
// text unchanged. An empty box reads back as a null result, and writing null empties it.
TEST_F(WindowLayer, EditBoxesHoldAnyLengthAndReadEmptyAsNoText) {
    Window* window = openWindow(focusExample);
    EXPECT_EQ(window->readContent("A"), nullptr);
    const std::string longText(200000, 'k');
    window->writeContent("A", longText.c_str());
    EXPECT_EQ(window->readContent("A").get(), longText);
    window->writeContent("A", "订阅 é");
    EXPECT_STREQ(window->readContent("A").get(), "订阅 é");
    window->writeContent("A", nullptr);
    EXPECT_EQ(window->readContent("A"), nullptr);
    closeWindow(window);
}

// run opens its first window and then blocks. The queued callback opens a second window and closes
// every other Window. Ten milliseconds later exactly one window must still be counted as open, and
// closing that one must make run return 0.
TEST_F(WindowLayer, ProgramEndsWithZeroExactlyWhenItsLastWindowIsDestroyed) {
    QPointer<Window> second;
    std::size_t openAfterFirstClosed = 0;
    QTimer::singleShot(0, [&] {
        second = openWindow(focusExample);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != second && dynamic_cast<Window*>(w)) w->close();
        }
        QTimer::singleShot(10, [&] {
            openAfterFirstClosed = testApplication().openWindowCount();
            second->close();
        });
    });
    EXPECT_EQ(testApplication().run(focusExample), 0);
    EXPECT_EQ(openAfterFirstClosed, 1u);
    EXPECT_TRUE(second.isNull());
}

// Encodes an image as PNG bytes in memory, the form the template's picture field takes.
QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The window is white under a tiled two-pixel picture. Even x columns show the opaque blue. Odd
// columns show red at alpha 128 over white: 255 * (1 - 128/255) is about 127 for green and blue,
// giving (255, 127, 127). The near tolerance of 2 per channel absorbs rounding in that blend.
TEST_F(WindowLayer, LabelsAreOpaqueTransparentLabelsShowThePictureAndBothClip) {
    // Two pixels tiled: opaque light blue, then red at half opacity over the white background.
    QImage tile(2, 1, QImage::Format_ARGB32);
    tile.setPixel(0, 0, qRgba(160, 200, 255, 255));
    tile.setPixel(1, 0, qRgba(255, 0, 0, 128));
    const QByteArray png = pngOf(tile);
    const WindowTemplate t{
        .title = "drawing", .outerWidth = 200, .outerHeight = 200,
        .background = winlayer::Rgb{255, 255, 255},
        .picture = {reinterpret_cast<const unsigned char*>(png.data()), static_cast<std::size_t>(png.size())},
        .controls = {
            {.name = "top", .kind = ControlKind::Label, .place = {0, 110, 30, 20}, .text = ""},
            {.name = "under", .kind = ControlKind::EditBox, .place = {10, 110, 50, 20}},
            {.name = "blanks", .kind = ControlKind::Label, .place = {0, 0, 100, 20}, .text = "        WW"},
            {.name = "trans", .kind = ControlKind::TransLabel, .place = {0, 30, 60, 20}, .text = "WW"},
            {.name = "clipped", .kind = ControlKind::Label, .place = {0, 60, 20, 20}, .text = "WWWWWWWWWW"},
            {.name = "rule", .kind = ControlKind::Label, .place = {0, 90, 60, 8}, .text = "----------"},
        }};
    Window* window = openWindow(t);
    const QImage shot = window->grab().toImage();
    const QRgb face = window->palette().color(QPalette::Button).rgb();
    const QRgb blue = qRgb(160, 200, 255);
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2;
    };

    // The background: colour, then the tiled picture blended by its opacity.
    EXPECT_TRUE(near(shot.pixel(150, 150), blue));
    // Column 151 is odd, so it falls on the half-transparent red pixel of the tile.
    EXPECT_TRUE(near(shot.pixel(151, 150), qRgb(255, 127, 127)));

    // An opaque label fills its rectangle, keeps its leading blanks and clips its text.
    EXPECT_TRUE(near(shot.pixel(1, 1), face));
    // Eight leading blanks take up about the first 16 pixels, so no glyph may appear there, while
    // the two W's must show up further right.
    EXPECT_FALSE(hasDarkPixel(shot, {0, 0, 16, 20}));
    EXPECT_TRUE(hasDarkPixel(shot, {16, 0, 84, 20}));
    EXPECT_TRUE(hasDarkPixel(shot, {0, 60, 20, 20}));
    EXPECT_FALSE(hasDarkPixel(shot, {20, 60, 60, 20}));
    // Pixel (30, 70) lies past the 20-pixel-wide clipped label, so it must show the background
    // picture rather than overflowing text.
    EXPECT_TRUE(near(shot.pixel(30, 70), blue));

    // An 8-pixel label shows the middle band of its line.
    EXPECT_TRUE(hasDarkPixel(shot, {0, 90, 60, 8}));
    // The line is taller than 8 pixels, and only its middle band (the dashes) is drawn, so the top
    // row still holds the label's face colour.
    EXPECT_TRUE(near(shot.pixel(0, 90), face));

    // A transparent label draws only its letters.
    EXPECT_TRUE(hasDarkPixel(shot, {0, 30, 60, 20}));
    // Inside the transparent label's rectangle but away from its letters, both tile colours show
    // through, at an even and an odd column.
    EXPECT_TRUE(near(shot.pixel(58, 31), blue));
    EXPECT_TRUE(near(shot.pixel(59, 31), qRgb(255, 127, 127)));

    // The first stored control lies on top.
    EXPECT_TRUE(near(shot.pixel(20, 120), face));
    EXPECT_TRUE(near(shot.pixel(50, 120), qRgb(255, 255, 255)));
    closeWindow(window);
}

// Two windows are open before the modal: one that takes input and one that was disabled
// beforehand. openModal runs a nested loop, and the queued callback runs inside it and finds the
// modal as the only owned Window.
TEST_F(WindowLayer, ModalOpeningDisablesTheOthersAndRestoresThemBeforeItIsDestroyed) {
    int clicks = 0;
    WindowTemplate other = focusExample;
    other.clicks = {{"B", [&](winlayer::Window&) { ++clicks; }}};
    QPointer<Window> mode = openWindow(other);
    QPointer<Window> alreadyDisabled = openWindow(other);
    alreadyDisabled->setTakesInput(false);

    bool modeEnabledWhileOpen = true;
    bool modeEnabledAtDestruction = false;
    QWindow* owner = nullptr;
    QTimer::singleShot(0, [&] {
        Window* modal = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<Window*>(w); window && window->isOwned()) modal = window;
        }
        ASSERT_NE(modal, nullptr);
        owner = modal->windowHandle()->transientParent();
        // While the modal is open the other window must refuse input. The click on B, the Escape
        // on C and the close request that follow must have no effect: clicks stays 0 and the
        // window survives the flushed deferred deletes.
        modeEnabledWhileOpen = mode->takesInput();
        // A disabled window takes no clicks, no keys and no close request.
        QTest::mouseClick(mode->control("B"), Qt::LeftButton);
        QTest::keyClick(mode->control("C"), Qt::Key_Escape);
        mode->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(mode.isNull());
        // Input must already be restored by the time the modal's destroyed signal fires, not only
        // after openModal returns.
        QObject::connect(modal, &QObject::destroyed,
                         [&] { modeEnabledAtDestruction = mode->takesInput(); });
        modal->close();
    });
    const NestedLoopWatchdog watchdog;
    EXPECT_TRUE(testApplication().openModal(focusExample));

    EXPECT_FALSE(modeEnabledWhileOpen);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(modeEnabledAtDestruction);
    // The modal's transient parent is a separate, hidden owner window, not either of the open
    // windows.
    EXPECT_NE(owner, nullptr);
    EXPECT_NE(owner, mode->windowHandle());
    EXPECT_FALSE(owner->isVisible());
    EXPECT_TRUE(mode->takesInput());
    // Restoring only re-enables what the opening disabled, so the window that was disabled
    // beforehand stays disabled.
    EXPECT_FALSE(alreadyDisabled->takesInput());
    EXPECT_EQ(testApplication().openWindowCount(), 2u);
    alreadyDisabled->setTakesInput(true);
    closeWindow(alreadyDisabled);
    closeWindow(mode);
}

// A context menu runs its own event loop inside sendEvent. The inner timer fires within that loop
// and closes the modal there.
TEST_F(WindowLayer, WindowClosedWhileAControlsMenuRunsIsDestroyedOnlyAfterTheMenuReturned) {
    QPointer<Window> mode = openWindow(focusExample);
    QPointer<Window> modal;
    bool menuRuns = false;
    bool destroyedWhileMenuRan = false;
    bool openWhileMenuRan = false;
    bool hiddenWhileMenuRan = false;
    bool modeTookInputWhileMenuRan = false;
    bool menuClosed = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = dynamic_cast<Window*>(w);
            if (window && window->isOwned()) modal = window;
        }
        ASSERT_NE(modal, nullptr);
        QObject::connect(modal, &QObject::destroyed, [&] { destroyedWhileMenuRan = menuRuns; });
        // Runs inside the menu's own loop, as a window manager's close request would.
        QTimer::singleShot(0, [&] {
            ASSERT_NE(QApplication::activePopupWidget(), nullptr);
            // The close hides the modal and re-enables the other window at once. Destruction must
            // wait until the menu's loop has returned, even after posted deletes are flushed, and
            // the window still counts as open until then.
            modal->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            openWhileMenuRan = testApplication().isOpen(modal);
            hiddenWhileMenuRan = !modal->isVisible();
            modeTookInputWhileMenuRan = mode->takesInput();
            menuClosed = QApplication::activePopupWidget() == nullptr;
        });
        QWidget* box = modal->control("A");
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               box->mapToGlobal(QPoint(5, 5)));
        menuRuns = true;
        QApplication::sendEvent(box, &menu);  // returns when the menu has closed
        menuRuns = false;
    });
    const NestedLoopWatchdog watchdog;
    EXPECT_TRUE(testApplication().openModal(focusExample));

    EXPECT_TRUE(modal.isNull());
    EXPECT_FALSE(destroyedWhileMenuRan);
    EXPECT_TRUE(openWhileMenuRan);  // the end rule counts it until it is destroyed
    EXPECT_TRUE(hiddenWhileMenuRan);
    EXPECT_TRUE(modeTookInputWhileMenuRan);
    EXPECT_TRUE(menuClosed);
    EXPECT_TRUE(mode->takesInput());
    closeWindow(mode);
}

TEST_F(WindowLayer, ModalOpeningThatCannotCreateItsWindowDisablesNothing) {
    Window* mode = openWindow(focusExample);
    WindowTemplate broken = focusExample;
    // An outer height of 0 makes window creation fail. openModal then returns false, disables
    // nothing and leaves the count of open windows at one.
    broken.outerHeight = 0;
    EXPECT_FALSE(testApplication().openModal(broken));
    EXPECT_TRUE(mode->takesInput());
    EXPECT_EQ(testApplication().openWindowCount(), 1u);
    closeWindow(mode);
}

TEST_F(WindowLayer, InformationBoxHasItsCaptionTextAndOneOkButton) {
    BoxAnswerer answerer;
    // BoxAnswerer records each message box shown, so exactly one box with this caption and text is
    // expected.
    testApplication().showInformation("您当前选择的是本地订阅转换");
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].caption, "信息：");
    EXPECT_EQ(answerer.boxes[0].text, "您当前选择的是本地订阅转换");
}

TEST_F(WindowLayer, RunTimeErrorReportNamesTheFailureThenEndsWithMinusOne) {
    // The threadsafe style re-runs the test binary for the death test, so the Qt application
    // exists in the child that exits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTimer reader;
            QObject::connect(&reader, &QTimer::timeout, [] {
                // Polled every 5 ms, because fatal blocks inside the modal box. On stderr it
                // writes title|text|hasIcon|buttonCount|buttonText|buttonIconIsNull, then clicks
                // the button so fatal can go on and exit.
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                QAbstractButton* ok = box->buttons().front();
                std::fprintf(stderr, "%s|%s|%d|%d|%s|%d\n", box->windowTitle().toUtf8().constData(),
                             box->text().toUtf8().constData(), !box->iconPixmap().isNull(),
                             static_cast<int>(box->buttons().size()),
                             ok->text().toUtf8().constData(), ok->icon().isNull());
                // Exit code 255 is -1 reduced to the 8 bits an exit status keeps. The pattern
                // requires an icon, exactly one button and no icon on that button.
                ok->click();
            });
            reader.start(5);
            Application::fatal("载入启动窗口失败");
        },
        testing::ExitedWithCode(255),
        "错误\\|运行时出错!.*错误信息：载入启动窗口失败\\|1\\|1\\|确定\\|1");
}

// A paste's text comes in pieces cut anywhere, a character's bytes included: however it is cut,
// it decodes to what Qt's decoder makes of the whole, ill-formed bytes included.
TEST(Utf8Pieces, DecodeAsQtDecodesTheWholeWhereverThePiecesAreCut) {
    const std::string cases[] = {
        "https://example.com/sub?token=0123456789abcdefghijklmnopqrstuvwxyz&flag=clash",
        "https://例子.测试/订阅?名字=中文😀🎉é",
        "\xef\xbb\xbf" "a byte order mark first, and \xef\xbb\xbf one inside",
        "stray \x80\xbf, overlong \xc0\xaf \xe0\x80\xaf, surrogate \xed\xa0\x80, past 10FFFF \xf4\x90\x80\x80",
        "not continued \xe4\xb8 then ASCII, \xf0\x9f\x98 then Chinese 中, bad leads \xf8\xff\xc1",
        "cut short at the end \xf0\x9f\x98",
    };
    // For each piece, the output is first grown by maxUnits for that piece's length. append
    // returns the end of what it wrote, and the string is shrunk back to that point. finish
    // flushes any partial sequence still held, using the room maxUnits(0) gives.
    const auto decoded = [](const std::vector<std::string_view>& pieces) {
        std::u16string out;
        winlayer::qt::Utf8Pieces decoder;
        for (std::string_view piece : pieces) {
            const std::size_t used = out.size();
            out.resize(used + decoder.maxUnits(piece.size()));
            out.resize(std::size_t(decoder.append(out.data() + used, piece) - out.data()));
        }
        const std::size_t used = out.size();
        out.resize(used + decoder.maxUnits(0));
        out.resize(std::size_t(decoder.finish(out.data() + used) - out.data()));
        return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(out.size()));
    };
    for (const std::string& text : cases) {
        // The stateless Qt decoder of the whole text is the reference, ill-formed bytes included.
        QStringDecoder qt(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString whole = qt(QByteArrayView(text.data(), qsizetype(text.size())));
        const std::string_view bytes(text);
        EXPECT_EQ(decoded({bytes}), whole) << text;
        // Every two-piece split is tried, including empty first and last pieces, then a
        // one-byte-per-piece split, so every multibyte sequence gets cut at each of its bytes.
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            EXPECT_EQ(decoded({bytes.substr(0, cut), bytes.substr(cut)}), whole) << text << " cut at " << cut;
        }
        std::vector<std::string_view> oneByteEach;
        for (std::size_t i = 0; i < bytes.size(); ++i) oneByteEach.push_back(bytes.substr(i, 1));
        EXPECT_EQ(decoded(oneByteEach), whole) << text << " a byte at a time";
    }
}

}  // namespace
