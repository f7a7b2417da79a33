// The window layer's own rules, the same under every toolkit: the template check, the focus cycle
// and where Tab takes the focus, the keys of a whole window, which caption labels which box, the
// text rules (a paste's line, a label's spoken text), a window's life (the modal record, the
// focus given back, which window blocks which, the close rule, nested loops) and the end rule,
// driven through a toolkit that only keeps books and windows that only give the layer's
// primitives. This test includes no toolkit header, so it runs wherever the layer is built,
// Windows included.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "frontdual/local_window.h"
#include "frontdual/mode_window.h"
#include "frontdual/online_window.h"
#include "frontlite/front_end_window.h"
#include "rows/conversion_rows.h"
#include "winlayer/application.h"
#include "winlayer/focus_cycle.h"
#include "winlayer/text_rules.h"
#include "winlayer/window_keys.h"

namespace {

using winlayer::Application;
using winlayer::ControlKind;
using winlayer::Key;
using winlayer::KeyModifiers;
using winlayer::WindowKeyAction;
using winlayer::WindowTemplate;

struct Books;

// A window that is only its state: whether it takes input, whether it has been shown and is active,
// which control has the focus, and what the layer's rule asked of it. Its close requests go to the
// real rule, as a close box's do.
class BookWindow final : public winlayer::Window {
public:
    BookWindow(Application& application, const WindowTemplate& from, bool owned, Books& books)
        : winlayer::Window(application, from, owned), books_(books) {}

    core::Text readContent(std::string_view) const override { return nullptr; }
    void writeContent(std::string_view, const char*) override {}
    bool takesInput() const override { return takesInput_; }

    bool shown = false;
    bool active = false;
    std::string_view focused;  // as the toolkit has it

    // The user clicks the control, or activates another window.
    void click(std::string_view control) { focused = control; }
    void deactivate() {
        active = false;
        activationChanged(false);
        focused = {};
    }
    void activate() {
        active = true;
        activationChanged(true);
    }

protected:
    void hideAndEndOwnLoops() override;
    void destroyNatively() override;
    // As a toolkit does, a window that stops taking input loses the focus.
    void enableInput(bool takes) override {
        takesInput_ = takes;
        if (!takes) focused = {};
    }
    bool isActive() const override { return active; }
    std::string_view focusedControl() const override { return focused; }
    void focusControl(std::string_view name) override {
        EXPECT_TRUE(active) << "the focus given to an inactive window";
        focused = name;
    }

private:
    bool takesInput_ = true;
    Books& books_;
};

struct Books {
    std::vector<std::string> calls;
    std::vector<int> quitCodes;
    // What the user does while a modal window's nested loop runs; it must close that window.
    std::function<void(BookWindow&)> insideModalLoop = [](BookWindow& w) { w.requestClose(); };
    std::function<void()> whileBoxIsShown = [] {};
    // What the user does while the program's event loop runs.
    std::function<void()> whileLoopRuns = [] {};
    // Seen just before the layer destroys a window, while it still exists.
    std::function<void(BookWindow&)> beforeDestroyed = [](BookWindow&) {};
    std::vector<BookWindow*> created;
};

void BookWindow::hideAndEndOwnLoops() {
    shown = false;
    books_.calls.push_back("hide " + std::string(windowTemplate().title));
}

void BookWindow::destroyNatively() {
    books_.beforeDestroyed(*this);
    books_.calls.push_back("destroy " + std::string(windowTemplate().title));
    delete this;
}

class BookToolkit final : public winlayer::Toolkit {
public:
    explicit BookToolkit(Books& books) : books_(books) {}

    winlayer::Window* createHidden(Application& application, const WindowTemplate& from,
                                   bool owned) override {
        books_.calls.push_back("create " + std::string(from.title));
        return books_.created.emplace_back(new BookWindow(application, from, owned, books_));
    }
    void show(winlayer::Window& window) override {
        static_cast<BookWindow&>(window).shown = true;
        books_.calls.push_back("show " + std::string(window.windowTemplate().title));
    }
    int runEventLoop() override {
        books_.whileLoopRuns();
        return books_.quitCodes.empty() ? -1 : books_.quitCodes.back();
    }
    void quitEventLoop(int code) override { books_.quitCodes.push_back(code); }
    void runUntilDestroyed(winlayer::Window& window) override {
        books_.calls.push_back("loop " + std::string(window.windowTemplate().title));
        Application& application = window.application();
        books_.insideModalLoop(static_cast<BookWindow&>(window));
        if (application.isOpen(&window)) {
            ADD_FAILURE() << "the nested loop would never return: its window is still open";
            delete &window;
        }
    }
    void showInformation(std::string_view message) override {
        books_.calls.push_back("box " + std::string(message));
        books_.whileBoxIsShown();
    }

private:
    Books& books_;
};

class WindowRules : public testing::Test {
protected:
    Books books;
    Application application{std::make_unique<BookToolkit>(books), {}};

    BookWindow* open(const WindowTemplate& from) {
        return static_cast<BookWindow*>(application.open(from));
    }
};

const WindowTemplate plain{.title = "甲",
                           .outerWidth = 100,
                           .outerHeight = 80,
                           .controls = {{.name = "按钮1", .kind = ControlKind::Button, .place = {0, 0, 40, 20}}}};

TEST(TemplateCheck, EveryProgramWindowIsSoundAndARowMustNameEditBoxesOfItsWindow) {
    for (const WindowTemplate* window : {&frontlite::frontEndWindow(), &frontdual::modeWindow(),
                                         &frontdual::localWindow(), &frontdual::onlineWindow()}) {
        const auto fault = winlayer::findTemplateFault(*window);
        EXPECT_FALSE(fault.has_value()) << *fault;
    }
    struct Case {
        std::string_view box;
        std::string fault;
    };
    // A row of the front-end window whose source box is misspelt, or names a label or a button.
    const Case cases[] = {
        {"编辑框9", "names missing \"编辑框9\""},
        {"透明标签1", "names \"透明标签1\", which is no edit box"},
        {"按钮2", "names \"按钮2\", which is no edit box"},
    };
    for (const Case& c : cases) {
        WindowTemplate window = frontlite::frontEndWindow();
        window.clicks[0].editBoxes[0] = c.box;
        const auto fault = winlayer::findTemplateFault(window);
        ASSERT_TRUE(fault.has_value()) << c.box;
        EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
    }
}

std::vector<std::string_view> names(const WindowTemplate& window) {
    std::vector<std::string_view> cycle;
    for (const winlayer::ControlEntry* entry : winlayer::focusCycle(window)) cycle.push_back(entry->name);
    return cycle;
}

TEST(FocusCycle, IsTheReversedStoredOrderOfWhatTakesTheFocusOrderedByTabValue) {
    WindowTemplate example{.title = "例", .outerWidth = 100, .outerHeight = 100,
                           .controls = {{.name = "标签", .kind = ControlKind::Label, .place = {0, 0, 9, 9}},
                                        {.name = "A", .kind = ControlKind::EditBox, .place = {0, 10, 9, 9}},
                                        {.name = "B", .kind = ControlKind::Button, .place = {0, 20, 9, 9}},
                                        {.name = "C", .kind = ControlKind::EditBox, .place = {0, 30, 9, 9}}}};
    EXPECT_EQ(names(example), (std::vector<std::string_view>{"C", "B", "A"}));

    WindowTemplate ordered = example;
    ordered.controls[1].tabValue = -1;  // A first, then the tie between B and C as before
    ordered.controls[2].visible = false;
    EXPECT_EQ(names(ordered), (std::vector<std::string_view>{"A", "C"}));

    EXPECT_EQ(names(frontlite::frontEndWindow()),
              (std::vector<std::string_view>{"编辑框1", "按钮1", "编辑框2", "编辑框3", "编辑框4", "按钮2"}));
    EXPECT_EQ(names(frontdual::modeWindow()), (std::vector<std::string_view>{"按钮1", "按钮2"}));
}

// Tab and Shift+Tab along the cycle C, B, A of the example, round its ends, from whatever has the
// focus; the edit box reached has its text selected, the button has none to select.
TEST(FocusCycle, TabMovesAlongTheCycleRoundItsEndsAndSelectsTheTextOfABoxItReaches) {
    const WindowTemplate example{.title = "例", .outerWidth = 100, .outerHeight = 100,
                                 .controls = {{.name = "标签", .kind = ControlKind::Label, .place = {0, 0, 9, 9}},
                                              {.name = "A", .kind = ControlKind::EditBox, .place = {0, 10, 9, 9}},
                                              {.name = "B", .kind = ControlKind::Button, .place = {0, 20, 9, 9}},
                                              {.name = "C", .kind = ControlKind::EditBox, .place = {0, 30, 9, 9}}}};
    const struct {
        std::string_view from;
        bool backward;
        std::string_view to;
        bool selectsText;
    } cases[] = {
        {"C", false, "B", false}, {"B", false, "A", true},  {"A", false, "C", true},
        {"C", true, "A", true},   {"A", true, "B", false},  {"B", true, "C", true},
        {"", false, "C", true},   {"", true, "A", true},    {"标签", false, "C", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.backward ? " Shift+Tab" : " Tab"));
        const winlayer::FocusMove move = winlayer::focusMove(example, c.from, c.backward);
        ASSERT_NE(move.to, nullptr);
        EXPECT_EQ(move.to->name, c.to);
        EXPECT_EQ(move.selectsText, c.selectsText);
    }
    const WindowTemplate onlyLabels{.title = "空", .outerWidth = 100, .outerHeight = 100,
                                    .controls = {example.controls[0]}};
    EXPECT_EQ(winlayer::focusMove(onlyLabels, "", false).to, nullptr);
}

// The keys of a whole window. Shift turns Tab backwards and changes nothing else; Ctrl, Alt or the
// logo key leaves every key to the focused control or the desktop.
TEST(WindowKeys, EscClosesEnterDoesNothingTabMovesAndCtrlAltOrLogoLeaveTheKeyAlone) {
    const KeyModifiers none{}, shift{.shift = true}, control{.control = true}, alt{.alt = true},
        logo{.logo = true}, shiftControl{.shift = true, .control = true};
    const struct {
        Key key;
        KeyModifiers held;
        WindowKeyAction action;
    } cases[] = {
        {Key::Escape, none, WindowKeyAction::Close},
        {Key::Escape, shift, WindowKeyAction::Close},
        {Key::Escape, control, WindowKeyAction::None},
        {Key::Escape, logo, WindowKeyAction::None},
        {Key::Return, none, WindowKeyAction::Nothing},
        {Key::Return, shift, WindowKeyAction::Nothing},
        {Key::Return, alt, WindowKeyAction::None},
        {Key::Tab, none, WindowKeyAction::FocusNext},
        {Key::Tab, shift, WindowKeyAction::FocusPrevious},
        {Key::Tab, control, WindowKeyAction::None},
        {Key::Tab, alt, WindowKeyAction::None},
        {Key::Tab, logo, WindowKeyAction::None},
        {Key::Tab, shiftControl, WindowKeyAction::None},
        {Key::Other, none, WindowKeyAction::None},
        {Key::Other, shift, WindowKeyAction::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.key) << " shift " << c.held.shift << " control "
                                        << c.held.control << " alt " << c.held.alt << " logo "
                                        << c.held.logo);
        EXPECT_EQ(winlayer::windowKeyAction(c.key, c.held), c.action);
    }
}

// Which caption labels which box is said by the windows' templates, not guessed from where the
// controls lie: in every conversion window each source box is captioned "原链接" and each result
// box "转换后", and a screen reader names a box without a name of its own by its caption.
TEST(TemplateCheck, EachCaptionedBoxOfTheProgramsIsLabelledByTheCaptionOfItsPlaceInItsRow) {
    for (const WindowTemplate* window : {&frontdual::localWindow(), &frontdual::onlineWindow()}) {
        int captioned = 0;
        for (const winlayer::ControlEntry& box : window->controls) {
            if (box.kind != ControlKind::EditBox) continue;
            SCOPED_TRACE(std::string(window->title) + " " + std::string(box.name));
            const winlayer::ControlEntry* caption = winlayer::captionOf(*window, box);
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(winlayer::captionedBy(*window, *caption), &box);
            const bool isSource = box.accessibleName.ends_with(rows::sourceCaption);
            EXPECT_EQ(caption->text, isSource ? rows::sourceCaption : rows::resultCaption);
            ++captioned;
        }
        EXPECT_GT(captioned, 0);
    }
    for (const winlayer::ControlEntry& box : frontlite::frontEndWindow().controls)
        EXPECT_EQ(winlayer::captionOf(frontlite::frontEndWindow(), box), nullptr) << box.name;

    WindowTemplate unnamed = frontdual::localWindow();
    for (winlayer::ControlEntry& entry : unnamed.controls) entry.accessibleName.clear();
    const winlayer::ControlEntry& source = *winlayer::findControl(unnamed, "编辑框1");
    EXPECT_EQ(winlayer::accessibleNameOf(unnamed, source), rows::sourceCaption);
    EXPECT_EQ(winlayer::accessibleNameOf(frontdual::localWindow(),
                                         *winlayer::findControl(frontdual::localWindow(), "编辑框1")),
              "Clash 原链接");
    EXPECT_EQ(winlayer::accessibleNameOf(unnamed, *winlayer::findControl(unnamed, "按钮1")), "");

    struct Case {
        std::string_view box;
        std::string_view caption;
        std::string fault;
    };
    const Case cases[] = {
        {"编辑框1", "标签9", "caption of \"编辑框1\" names missing \"标签9\""},
        {"编辑框1", "按钮1", "caption of \"编辑框1\" names \"按钮1\", which is no label"},
        {"按钮1", "标签4", "caption of \"按钮1\", which is no edit box"},
    };
    for (const Case& c : cases) {
        WindowTemplate window = frontdual::localWindow();
        for (winlayer::ControlEntry& entry : window.controls) {
            if (entry.name == c.box) entry.caption = c.caption;
        }
        const auto fault = winlayer::findTemplateFault(window);
        ASSERT_TRUE(fault.has_value()) << c.box;
        EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
    }
}

// The test's own UTF-16 to UTF-8, for well-formed text.
std::string toUtf8(std::u16string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        if (point >= 0xD800 && point < 0xDC00)
            point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
        const int more = point < 0x80 ? 0 : point < 0x800 ? 1 : point < 0x10000 ? 2 : 3;
        bytes += more ? char((0xFF << (7 - more)) | (point >> 6 * more)) : char(point);
        for (int k = more - 1; k >= 0; --k) bytes += char(0x80 | (point >> 6 * k & 0x3F));
    }
    return bytes;
}

// Each case in UTF-8 and as the UTF-16 units of both toolkits (a QString's char16_t, Win32's
// wchar_t): a rule that read one encoding otherwise would compose a different link from the same
// paste on the two desktops.
TEST(TextRules, APasteEndsAtItsFirstLineEndOrZeroAndALabelIsSpokenWithoutMnemonicsOrBlanks) {
    using namespace std::string_view_literals;
    const struct {
        std::u16string_view text;
        std::size_t pasted;
        std::u16string_view spoken;
        bool rule;
    } cases[] = {
        {u"https://a.example/s?t=1"sv, 23, u"https://a.example/s?t=1"sv, false},
        {u"first\r\nsecond"sv, 5, u"first\r\nsecond"sv, false},
        {u"first\nsecond"sv, 5, u"first\nsecond"sv, false},
        {u"\nlink"sv, 0, u"link"sv, false},
        {u"abc\0def"sv, 3, u"abc\0def"sv, false},
        {u"订阅😀\r"sv, 4, u"订阅😀"sv, false},
        {u"服务条款&用户条款"sv, 9, u"服务条款用户条款"sv, false},
        {u"A&&B&"sv, 5, u"A&B&"sv, false},
        {u"                  Clash转换"sv, 25, u"Clash转换"sv, false},
        {u"- - - - -"sv, 9, u"- - - - -"sv, true},
        {u"-----"sv, 5, u"-----"sv, true},
        {u"   "sv, 3, u""sv, false},
        {u""sv, 0, u""sv, false},
    };
    for (const auto& c : cases) {
        const std::wstring wide(c.text.begin(), c.text.end());
        const std::string utf8 = toUtf8(c.text);
        SCOPED_TRACE(utf8);
        EXPECT_EQ(winlayer::pastedLength(c.text), c.pasted);
        EXPECT_EQ(winlayer::pastedLength(std::wstring_view(wide)), c.pasted);
        EXPECT_EQ(std::string_view(utf8).substr(0, winlayer::pastedLength(std::string_view(utf8))),
                  utf8.substr(0, utf8.find_first_of(std::string_view("\0\r\n", 3))));
        EXPECT_EQ(winlayer::spokenText(c.text), c.spoken);
        EXPECT_EQ(winlayer::spokenText(std::wstring_view(wide)),
                  std::wstring(c.spoken.begin(), c.spoken.end()));
        EXPECT_EQ(winlayer::isRule(c.text), c.rule);
        EXPECT_EQ(winlayer::isRule(std::string_view(utf8)), c.rule);
    }
}

// A long paste is looked through a block at a time: its end is found at, just before and just
// after a block's edge, after a block that holds a low unit which ends nothing (a tab), and
// past bytes of Chinese characters, which are negative as a signed char.
TEST(TextRules, ALongPasteEndsAtItsFirstLineEndWhereverItLies) {
    const std::u16string link = u"https://a.example/s?" + std::u16string(300, u'x');
    const std::u16string chinese = u"订阅" + std::u16string(200, u'中');
    for (const std::u16string& text : {link, chinese}) {
        for (const std::size_t at : {0, 1, 63, 64, 65, 127, 128, 200}) {
            for (const char16_t end : {u'\n', u'\r', u'\0'}) {
                std::u16string pasted = text;
                pasted[at] = end;
                pasted[at / 2] = at >= 2 ? u'\t' : pasted[at / 2];
                const std::wstring wide(pasted.begin(), pasted.end());
                const std::string utf8 = toUtf8(pasted);
                SCOPED_TRACE(at);
                EXPECT_EQ(winlayer::pastedLength(std::u16string_view(pasted)), at);
                EXPECT_EQ(winlayer::pastedLength(std::wstring_view(wide)), at);
                EXPECT_EQ(winlayer::pastedLength(std::string_view(utf8)),
                          utf8.find_first_of(std::string_view("\0\r\n", 3)));
            }
        }
        EXPECT_EQ(winlayer::pastedLength(std::u16string_view(text)), text.size());
        EXPECT_EQ(winlayer::pastedLength(std::string_view(toUtf8(text))), toUtf8(text).size());
    }
}

TEST_F(WindowRules, TheCreatedEventRunsWhileTheWindowIsHiddenAndMayCloseIt) {
    WindowTemplate greeting = plain;
    bool shownDuringCreated = true;
    greeting.created = [&](winlayer::Window& w) {
        shownDuringCreated = static_cast<BookWindow&>(w).shown;
        w.application().showInformation("请选择转换方式");
    };
    BookWindow* window = open(greeting);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(shownDuringCreated);
    EXPECT_EQ(books.calls, (std::vector<std::string>{"create 甲", "box 请选择转换方式", "show 甲"}));
    window->requestClose();

    WindowTemplate closesItself = plain;
    closesItself.created = [](winlayer::Window& w) { static_cast<BookWindow&>(w).requestClose(); };
    EXPECT_EQ(open(closesItself), nullptr);
    EXPECT_EQ(application.openWindowCount(), 0u);
}

TEST_F(WindowRules, AModalWindowBlocksTheOthersAndGivesBackExactlyTheirStateBeforeItGoes) {
    BookWindow* mode = open(plain);
    BookWindow* alreadyBlocked = open(plain);
    alreadyBlocked->setTakesInput(false);

    bool modeTookInput = true, blockedTookInput = true, modalTookInput = false;
    bool modeBackBeforeModalGone = false;
    books.insideModalLoop = [&](BookWindow& modal) {
        modeTookInput = mode->takesInput();
        blockedTookInput = alreadyBlocked->takesInput();
        modalTookInput = modal.takesInput();
        EXPECT_TRUE(modal.isOwned());
        mode->requestClose();  // refused: a blocked window refuses every input
        EXPECT_TRUE(application.isOpen(mode));
        books.beforeDestroyed = [&](BookWindow& gone) {
            if (&gone == &modal) modeBackBeforeModalGone = mode->takesInput();
        };
        modal.requestClose();
    };
    EXPECT_TRUE(application.openModal(plain));

    EXPECT_FALSE(modeTookInput);
    EXPECT_FALSE(blockedTookInput);
    EXPECT_TRUE(modalTookInput);
    EXPECT_TRUE(modeBackBeforeModalGone);
    EXPECT_TRUE(mode->takesInput());
    EXPECT_FALSE(alreadyBlocked->takesInput());
    EXPECT_EQ(application.openWindowCount(), 2u);
    EXPECT_TRUE(books.quitCodes.empty());  // the end rule applies only to a running event loop
    alreadyBlocked->setTakesInput(true);
    alreadyBlocked->requestClose();
    mode->requestClose();
    EXPECT_EQ(application.openWindowCount(), 0u);
}

// A context menu of an edit box: the window's close is accepted during the menu's loop, but the
// window goes only when that loop has returned, and the end rule waits for it.
TEST_F(WindowRules, AWindowIsNeverDestroyedWhileANestedLoopOfItsOwnRuns) {
    books.whileLoopRuns = [&] {
        BookWindow* start = books.created.at(0);
        {
            const winlayer::Window::NestedLoop menu(start);
            {
                const winlayer::Window::NestedLoop submenu(start);
                start->requestClose();
                start->requestClose();  // a second request changes nothing
            }
            EXPECT_TRUE(application.isOpen(start)) << "destroyed under the outer loop";
            EXPECT_FALSE(start->shown);
            EXPECT_TRUE(books.quitCodes.empty());
        }
        EXPECT_FALSE(application.isOpen(start));
    };
    EXPECT_EQ(application.run(plain), 0);
    EXPECT_EQ(books.calls,
              (std::vector<std::string>{"create 甲", "show 甲", "hide 甲", "destroy 甲"}));
    EXPECT_EQ(books.quitCodes, std::vector<int>{0});
}

// The same in a modal window: the windows it blocked are given back with the accepted close, and
// its own modal loop ends once the menu's has returned and the window is gone.
const WindowTemplate boxes{.title = "乙",
                           .outerWidth = 100,
                           .outerHeight = 80,
                           .controls = {{.name = "A", .kind = ControlKind::EditBox, .place = {0, 0, 40, 20}},
                                        {.name = "B", .kind = ControlKind::EditBox, .place = {0, 30, 40, 20}}}};

// The control that had the focus gets it back when its window comes out from under a modal window,
// at once if it is the active window, else when it is activated; the same after the window has
// merely lost the activation. A window that was never focused by the user starts with the first
// of its cycle.
TEST_F(WindowRules, TheControlThatHadTheFocusGetsItBackWhenItsWindowIsUnblockedAndActive) {
    BookWindow* window = open(boxes);
    window->activate();
    EXPECT_EQ(window->focused, "B");
    window->click("A");

    window->setTakesInput(false);
    EXPECT_EQ(window->focused, "");
    window->setTakesInput(true);
    EXPECT_EQ(window->focused, "A") << "unblocked while active";

    window->setTakesInput(false);
    window->deactivate();
    window->setTakesInput(true);
    EXPECT_EQ(window->focused, "") << "an inactive window is given no focus";
    window->activate();
    EXPECT_EQ(window->focused, "A") << "unblocked, then activated";

    window->click("B");
    window->deactivate();
    window->activate();
    EXPECT_EQ(window->focused, "B") << "activated again";

    window->setTakesInput(false);
    window->deactivate();
    window->activate();
    EXPECT_EQ(window->focused, "") << "a blocked window is given no focus when activated";
    window->setTakesInput(true);
    EXPECT_EQ(window->focused, "B");
    window->requestClose();
}

// The window that blocks another, which takes over the activation when the user tries to
// activate the blocked one, is the modal window the application opened last and that still takes
// input; and the first shown unowned window is the one a modal window is kept above.
TEST_F(WindowRules, TheWindowThatBlocksAnotherIsTheLatestModalWindowThatTakesInput) {
    BookWindow* mode = open(plain);
    EXPECT_EQ(application.blockerOf(*mode), nullptr);
    EXPECT_EQ(application.firstShownUnownedWindow(), mode);
    WindowTemplate inner = plain;
    inner.title = "内";
    books.insideModalLoop = [&](BookWindow& modal) {
        EXPECT_EQ(application.blockerOf(*mode), &modal);
        EXPECT_EQ(application.firstShownUnownedWindow(), mode);
        if (modal.windowTemplate().title == "甲") {
            BookWindow* other = open(plain);
            EXPECT_EQ(application.firstShownUnownedWindow(), mode);
            EXPECT_TRUE(application.openModal(inner));  // blocks `other`, not the first modal
            EXPECT_EQ(application.blockerOf(*mode), &modal) << "the inner one has gone";
            other->requestClose();
        }
        modal.requestClose();
    };
    EXPECT_TRUE(application.openModal(plain));
    EXPECT_EQ(application.blockerOf(*mode), nullptr);
    mode->requestClose();
    EXPECT_EQ(application.firstShownUnownedWindow(), nullptr);
}

TEST_F(WindowRules, AModalWindowClosedInItsOwnLoopGivesTheOthersBackAtOnce) {
    BookWindow* mode = open(plain);
    books.insideModalLoop = [&](BookWindow& modal) {
        const winlayer::Window::NestedLoop menu(&modal);
        modal.requestClose();
        EXPECT_TRUE(mode->takesInput());
        EXPECT_TRUE(application.isOpen(&modal));
    };
    EXPECT_TRUE(application.openModal(plain));
    EXPECT_EQ(application.openWindowCount(), 1u);
    mode->requestClose();
}

TEST_F(WindowRules, AModalWindowThatCannotBeCreatedBlocksNothingAndRunsNoLoop) {
    BookWindow* mode = open(plain);
    WindowTemplate broken = plain;
    broken.outerHeight = 0;
    EXPECT_FALSE(application.openModal(broken));
    EXPECT_TRUE(mode->takesInput());
    EXPECT_EQ(books.calls, (std::vector<std::string>{"create 甲", "show 甲"}));
    mode->requestClose();
}

TEST_F(WindowRules, TheInformationBoxBlocksEveryWindowUntilItIsDismissed) {
    BookWindow* mode = open(plain);
    BookWindow* blocked = open(plain);
    blocked->setTakesInput(false);
    bool modeTookInput = true;
    books.whileBoxIsShown = [&] { modeTookInput = mode->takesInput(); };
    application.showInformation("您当前选择的是本地订阅转换");
    EXPECT_FALSE(modeTookInput);
    EXPECT_TRUE(mode->takesInput());
    EXPECT_FALSE(blocked->takesInput());
    blocked->setTakesInput(true);
    blocked->requestClose();
    mode->requestClose();
}

TEST_F(WindowRules, TheProgramEndsWithZeroExactlyWhenItsLastWindowIsDestroyed) {
    books.whileLoopRuns = [&] {
        BookWindow* start = books.created.at(0);
        BookWindow* other = open(plain);
        start->requestClose();
        EXPECT_TRUE(books.quitCodes.empty()) << "a window is still open";
        other->requestClose();
    };
    EXPECT_EQ(application.run(plain), 0);
    EXPECT_EQ(books.quitCodes, std::vector<int>{0});
}

// A damaged template is found wherever it is read: each fault is named, and no window is created
// from it.
TEST_F(WindowRules, TemplateFaultsAreNamedAndNoWindowIsCreatedFromADamagedTemplate) {
    const unsigned char notPng[] = {1, 2, 3};
    auto with = [](auto change) {
        WindowTemplate t{.title = "w", .outerWidth = 100, .outerHeight = 80,
                         .controls = {{.name = "按钮1", .kind = ControlKind::Button, .place = {0, 0, 10, 10}},
                                      {.name = "标签1", .kind = ControlKind::Label, .place = {0, 20, 10, 10}}},
                         .clicks = {{"按钮1", [](winlayer::Window&) {}}}};
        change(t);
        return t;
    };
    struct Case {
        WindowTemplate window;
        std::string fault;  // empty: sound
    };
    const Case cases[] = {
        {with([](WindowTemplate&) {}), ""},
        {with([](WindowTemplate& t) { t.outerWidth = 0; }), "size is not positive"},
        {with([](WindowTemplate& t) { t.outerHeight = -4; }), "size is not positive"},
        {with([](WindowTemplate& t) { t.controls[1].place.height = 0; }), "\"标签1\" has a size that is not positive"},
        {with([](WindowTemplate& t) { t.controls[1].kind = static_cast<ControlKind>(7); }), "\"标签1\" is of an unknown kind"},
        {with([](WindowTemplate& t) { t.controls[1].name = "按钮1"; }), "\"按钮1\" appears twice"},
        {with([](WindowTemplate& t) { t.clicks[0].button = "按钮9"; }), "missing control \"按钮9\""},
        {with([](WindowTemplate& t) { t.clicks[0].button = "标签1"; }), "\"标签1\", which is no push button"},
        {with([&](WindowTemplate& t) { t.picture = notPng; }), "picture does not decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto fault = winlayer::findTemplateFault(c.window);
        if (c.fault.empty()) {
            EXPECT_FALSE(fault.has_value()) << *fault;
        } else {
            ASSERT_TRUE(fault.has_value());
            EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
            books.calls.clear();
            EXPECT_EQ(open(c.window), nullptr);
            EXPECT_FALSE(application.openModal(c.window));
            EXPECT_EQ(books.calls, std::vector<std::string>{});
        }
    }
}

// The exit code -1 as the parent sees it: 255 in a POSIX wait status, all of it on Windows.
#ifdef _WIN32
constexpr int exitCodeMinusOne = -1;
#else
constexpr int exitCodeMinusOne = 255;
#endif

// The two ways a program fails to start: a damaged template among those it reads at start-up, and
// a start window that cannot be opened. Each ends the process through the run-time error report
// (here, with no toolkit's report installed, its text on stderr) with exit code -1, before any
// window is shown.
TEST(StartUp, ADamagedTemplateOrAStartWindowThatCannotOpenEndsTheProgramWithMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WindowTemplate broken = plain;
    broken.outerWidth = 0;
    auto startReading = [](std::initializer_list<const WindowTemplate*> templates) {
        Books books;
        Application application(std::make_unique<BookToolkit>(books), templates);
        return application.run(plain);
    };
    auto startWith = [](const WindowTemplate& startWindow) {
        Books books;
        Application application(std::make_unique<BookToolkit>(books), {&plain});
        return application.run(startWindow);
    };
    EXPECT_EXIT(startReading({&plain, &broken}), testing::ExitedWithCode(exitCodeMinusOne),
                "载入窗口模板数据段出错!");
    EXPECT_EXIT(startWith(broken), testing::ExitedWithCode(exitCodeMinusOne), "载入启动窗口失败");
}

}  // namespace
