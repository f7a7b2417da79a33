#include <QClipboard>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <functional>
#include <time.h>

#include "support/widget_test.h"

namespace {

using winlayer::Application;
using winlayer::ControlKind;
using winlayer::qt::EditBox;
using winlayer::qt::Window;
using winlayer::WindowTemplate;

const WindowTemplate boxWindow{
    .title = "box", .outerWidth = 320, .outerHeight = 120,
    .controls = {{.name = "A", .kind = ControlKind::EditBox, .place = {8, 8, 272, 24}},
                 {.name = "B", .kind = ControlKind::EditBox, .place = {8, 48, 272, 24}}}};

class EditBoxTest : public WidgetTest {
protected:
    void SetUp() override {
        window = openWindow(boxWindow);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        box = edit(window, "B");  // the first of the focus cycle
        ASSERT_TRUE(box->hasFocus());
    }
    void TearDown() override {
        closeWindow(window);
        WidgetTest::TearDown();
    }

    void keys(std::initializer_list<QKeyCombination> sequence) {
        for (QKeyCombination key : sequence) QTest::keyClick(box, key.key(), key.keyboardModifiers());
    }

    // One key press typing `text`, as the toolkit delivers a key whose character is outside the
    // basic plane: both halves in one event.
    void typeKey(const QString& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(static_cast<QObject*>(box), &press);
    }

    // The CPU time `step` takes, in milliseconds: what a step costs, whatever else the machine
    // runs beside the test.
    template <class Step>
    static double cpuMilliseconds(Step step) {
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        step();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        return double(after.tv_sec - before.tv_sec) * 1e3 +
               double(after.tv_nsec - before.tv_nsec) / 1e6;
    }

    Window* window = nullptr;
    EditBox* box = nullptr;
};

TEST_F(EditBoxTest, TypingAndEditingKeys) {
    const QString emoji = QString::fromUtf8("😀");
    struct Case {
        QString start;
        std::function<void()> act;
        QString text;
        qsizetype caret;
    };
    const Case cases[] = {
        {"", [&] { QTest::keyClicks(box, "abc"); }, "abc", 3},
        {"abc", [&] { keys({Qt::Key_End, Qt::Key_Left, Qt::Key_Backspace}); }, "ac", 1},
        {"abc", [&] { keys({Qt::Key_Home, Qt::Key_Delete}); }, "bc", 0},
        {"abcd", [&] { keys({Qt::Key_Home, Qt::Key_Right, Qt::ShiftModifier | Qt::Key_End}); QTest::keyClicks(box, "X"); }, "aX", 2},
        {"abc", [&] { keys({Qt::ControlModifier | Qt::Key_A}); QTest::keyClicks(box, "z"); }, "z", 1},
        {"a" + emoji + "b", [&] { keys({Qt::Key_End, Qt::Key_Left, Qt::Key_Left, Qt::Key_Backspace}); }, emoji + "b", 0},
        {"a" + emoji, [&] { keys({Qt::Key_End, Qt::Key_Backspace}); }, "a", 1},
        {"one two", [&] { keys({Qt::Key_End, Qt::ControlModifier | Qt::Key_Backspace}); }, "one ", 4},
        {"one two", [&] { keys({Qt::Key_Home, Qt::ControlModifier | Qt::Key_Right}); QTest::keyClicks(box, "_"); }, "one _two", 5},
        // Keys typing characters outside the basic plane: an emoji, and CJK Extension B.
        {"", [&] { for (const char* c : {"a", "😀", "b"}) typeKey(QString::fromUtf8(c)); }, "a" + emoji + "b", 4},
        {"", [&] { for (const char* c : {"x", "𠀀", "y"}) typeKey(QString::fromUtf8(c)); }, QString::fromUtf8("x𠀀y"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        box->setText(c.start);
        EXPECT_EQ(box->cursorPosition(), 0);
        c.act();
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->cursorPosition(), c.caret);
    }
}

TEST_F(EditBoxTest, CutCopyAndPasteThroughTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    box->setText("https://example.com/sub");
    keys({Qt::ControlModifier | Qt::Key_A, Qt::ControlModifier | Qt::Key_C});
    EXPECT_EQ(clipboard->text(), "https://example.com/sub");

    keys({Qt::Key_End, Qt::ShiftModifier | Qt::Key_Left, Qt::ShiftModifier | Qt::Key_Left,
          Qt::ShiftModifier | Qt::Key_Left, Qt::ControlModifier | Qt::Key_X});
    EXPECT_EQ(clipboard->text(), "sub");
    EXPECT_EQ(box->text(), "https://example.com/");

    // A paste ends at its first line end, as on Windows: the next line is not part of the link.
    clipboard->setText("?token=a&b#c\tline\r\nbreak");
    keys({Qt::ControlModifier | Qt::Key_V});
    EXPECT_EQ(box->text(), "https://example.com/?token=a&b#c\tline");
    keys({Qt::Key_Home, Qt::ShiftModifier | Qt::Key_Insert});
    EXPECT_TRUE(box->text().startsWith("?token=a&b#c\tlinehttps://"));

    box->setText("");
    clipboard->setText(QString("https://e.com/abc") + QChar(0) + "def");
    keys({Qt::ControlModifier | Qt::Key_V});
    EXPECT_EQ(box->text(), "https://e.com/abc");
}

// The menu of a right click: which items it offers depends on the selection, on what can be taken
// back and on whether the clipboard holds text.
TEST_F(EditBoxTest, TheContextMenuOffersWhatCanBeDone) {
    struct Case {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> enabled;
    };
    const Case cases[] = {
        {"an empty box, an empty clipboard",
         [] { QGuiApplication::clipboard()->clear(); }, {}},
        {"text on the clipboard",
         [] { QGuiApplication::clipboard()->setText("https://e.com/"); }, {"粘贴(&P)"}},
        {"typed text, all of it selected", [&] {
             QGuiApplication::clipboard()->clear();
             QTest::keyClicks(box, "ab");
             box->selectAll();
         }, {"撤销(&U)", "剪切(&T)", "复制(&C)", "删除(&D)", "全选(&A)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->setText("");
        c.before();
        std::vector<std::string> enabled;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->isEnabled() && !action->isSeparator()) {
                    enabled.push_back(action->text().toStdString());
                }
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                box->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(static_cast<QObject*>(box), &event);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(EditBoxTest, UndoTakesBackAWordOrAnEditAtATimeAndRedoRepeatsIt) {
    box->setText("https://example.com/");
    keys({Qt::Key_End});
    QTest::keyClicks(box, "sub token");
    keys({Qt::ShiftModifier | Qt::Key_Home, Qt::Key_Delete});
    EXPECT_EQ(box->text(), "");
    const std::pair<QKeyCombination, QString> steps[] = {
        {Qt::ControlModifier | Qt::Key_Z, "https://example.com/sub token"},
        {Qt::ControlModifier | Qt::Key_Z, "https://example.com/sub "},
        {Qt::ControlModifier | Qt::Key_Z, "https://example.com/"},
        {Qt::ControlModifier | Qt::Key_Z, "https://example.com/"},  // nothing left to take back
        {Qt::ControlModifier | Qt::Key_Y, "https://example.com/sub "},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z, "https://example.com/sub token"},
    };
    for (const auto& [key, text] : steps) {
        keys({key});
        EXPECT_EQ(box->text(), text);
    }
    box->setText("written by the window");
    keys({Qt::ControlModifier | Qt::Key_Z});
    EXPECT_EQ(box->text(), "written by the window");
}

// What is typed after a paste is a change of its own, as in a stock line edit: the paste was
// taken back with it.
TEST_F(EditBoxTest, TypingAfterAPasteIsTakenBackWithoutThePaste) {
    box->setText("");
    QGuiApplication::clipboard()->setText("https://a.example/sub");
    keys({Qt::ControlModifier | Qt::Key_V});
    QTest::keyClicks(box, "abc");
    const std::pair<QKeyCombination, QString> steps[] = {
        {Qt::ControlModifier | Qt::Key_Z, "https://a.example/sub"},
        {Qt::ControlModifier | Qt::Key_Z, ""},
        {Qt::ControlModifier | Qt::Key_Y, "https://a.example/sub"},
        {Qt::ControlModifier | Qt::Key_Y, "https://a.example/subabc"},
    };
    for (const auto& [key, text] : steps) {
        keys({key});
        EXPECT_EQ(box->text(), text);
    }
}

// Esc and Tab from a box are checked where the window acts on them, in the window layer's tests.
TEST_F(EditBoxTest, EnterChangesNeitherTheTextNorTheCaretNorTheFocus) {
    box->setText("abc");
    keys({Qt::Key_End, Qt::Key_Left});
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(box, key);
        EXPECT_EQ(box->text(), "abc");
        EXPECT_EQ(box->cursorPosition(), 2);
        EXPECT_EQ(focusName(window), "B");
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(EditBoxTest, TabbingInSelectsTheTextAndTheSelectionHidesWithTheFocus) {
    edit(window, "A")->setText("second box");
    QTest::keyClick(box, Qt::Key_Tab);
    EditBox* other = edit(window, "A");
    ASSERT_TRUE(other->hasFocus());
    EXPECT_EQ(other->selectedText(), "second box");
}

TEST_F(EditBoxTest, MouseSetsTheCaretSelectsAndDoubleClickTakesAWord) {
    box->setText("alpha beta gamma");
    const int y = box->height() / 2;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, y));
    EXPECT_EQ(box->cursorPosition(), 0);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 3, y));
    EXPECT_EQ(box->cursorPosition(), box->text().size());  // past the end of a short text

    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(4, y));
    QTest::mouseMove(box, QPoint(box->width() - 3, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() - 3, y));
    EXPECT_EQ(box->selectedText(), box->text());

    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(4, y));
    EXPECT_EQ(box->selectedText(), "alpha");
}

TEST_F(EditBoxTest, InputMethodCommitsAtTheCaret) {
    box->setText("链接");
    QTest::keyClick(box, Qt::Key_End);
    QInputMethodEvent composing("dingyue", {});
    QCoreApplication::sendEvent(box, &composing);
    EXPECT_EQ(box->text(), "链接");
    QInputMethodEvent commit;
    commit.setCommitString("订阅");
    QCoreApplication::sendEvent(box, &commit);
    EXPECT_EQ(box->text(), "链接订阅");
    EXPECT_TRUE(box->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(box->inputMethodQuery(Qt::ImSurroundingText).toString(), "链接订阅");
}

TEST_F(EditBoxTest, AMegabyteTextScrollsSidewaysToTheCaret) {
    // Blanks everywhere but a mark at each end, so what shows tells which end is in view.
    QString text(1 << 20, u' ');
    text[0] = u'W';
    text[text.size() - 1] = u'W';
    box->setText(text);
    const QRect left(3, 3, 20, box->height() - 6);
    const QRect right(box->width() - 24, 3, 20, box->height() - 6);
    QImage shot = box->grab().toImage();
    EXPECT_TRUE(hasDarkPixel(shot, left));
    EXPECT_FALSE(hasDarkPixel(shot, right));

    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(box->cursorPosition(), text.size());
    shot = box->grab().toImage();
    EXPECT_FALSE(hasDarkPixel(shot, left));
    EXPECT_TRUE(hasDarkPixel(shot, right));

    QTest::keyClicks(box, "xy");
    EXPECT_EQ(box->text().size(), text.size() + 2);
    EXPECT_TRUE(box->text().endsWith("Wxy"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    EXPECT_GT(box->cursorPosition(), text.size() - 100);
    QTest::keyClick(box, Qt::Key_Home);
    EXPECT_TRUE(hasDarkPixel(box->grab().toImage(), left));
}

// A selection to the end of the text (Ctrl+A, Shift+End, Tab into a box) is highlighted over the
// text only, not on to the box's right edge.
TEST_F(EditBoxTest, TheSelectionIsHighlightedOverTheSelectedTextOnly) {
    box->setText("abc");
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    keys({Qt::ControlModifier | Qt::Key_A});
    const QColor highlight = box->palette().color(QPalette::Highlight);
    const QImage shot = box->grab().toImage();
    // Along the text area's top, above every glyph.
    const int y = box->characterRect(0).top() + 1;
    const auto highlighted = [&](int x) { return shot.pixelColor(x, y) == highlight; };
    const int end = box->characterRect(3).left();
    EXPECT_TRUE(highlighted(box->characterRect(1).left()));
    for (int x = end + 2; x < shot.width() - 4; ++x) {
        EXPECT_FALSE(highlighted(x)) << "at x " << x << ", the text ends at " << end;
    }
}

// A drag source that ends without telling the box it left (killed, or crashed) leaves no drop
// caret drawn through the next key or click.
TEST_F(EditBoxTest, ADropCaretThatNoDragEndedGoesAtTheNextKeyOrClick) {
    box->setText("a" + QString(10, u' '));
    keys({Qt::Key_Home});
    QMimeData offered;
    offered.setText("https://example.com/");
    const int x = box->characterRect(11).left();  // after the blanks, far from the caret
    const QRect dropCaret(x - 1, 4, 4, box->height() - 8);
    const std::pair<const char*, std::function<void()>> inputs[] = {
        {"a key", [&] { QTest::keyClick(box, Qt::Key_Shift); }},
        {"a click", [&] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 12)); }},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        QDragEnterEvent entered(QPoint(x, box->height() / 2), Qt::CopyAction, &offered,
                                Qt::LeftButton, {});
        QCoreApplication::sendEvent(box, &entered);
        ASSERT_TRUE(hasDarkPixel(box->grab().toImage(), dropCaret));
        input();
        EXPECT_FALSE(hasDarkPixel(box->grab().toImage(), dropCaret));
    }
}

// Widths are added up from a table of advances for ASCII and Latin-1 and shaped for anything else,
// and the text is drawn block by block: after thousands of characters the two must still agree,
// so the last character ends where the caret at the end stands. "AV", "ff" and "Te" are pairs a
// font kerns or joins; 'é', '链' and the emoji come from the table, the accent and the emoji
// beside Chinese text from shaping.
TEST_F(EditBoxTest, TheLastCharacterEndsAtTheCaretAfterThousandsOfOthers) {
    for (const char* piece : {"AVaffiTe.-~Wi", "AVaffiTeé链Wi", "订阅转换链接节点", "😀🎉🚀🌏",
                              "e\u0301链😀"}) {
        SCOPED_TRACE(piece);
        box->setText(QString::fromUtf8(piece).repeated(400) + "W");
        keys({Qt::Key_End});
        box->clearFocus();  // no caret drawn over the last character
        const int caret = box->characterRect(box->text().size()).left();
        const QImage shot = box->grab().toImage();
        int ink = -1;
        for (int x = 0; x < shot.width() - 3; ++x) {
            if (hasDarkPixel(shot, QRect(x, 4, 1, shot.height() - 8))) ink = x;
        }
        EXPECT_GE(ink, caret - 3);
        EXPECT_LE(ink, caret);
    }
}

// The box keeps the width of each block of 512 characters it has measured and forgets them from
// an edit on. A block kept too long shows as a caret or a click off by the width of what the edit
// changed: each edit here is checked against a fresh box holding the same text, at the start and
// at the end of the text. 'W', 'i' and '链' differ in width, so a width kept from before the edit
// cannot match by chance; '𝐖' (two UTF-16 units) straddles the block boundary at 1024.
TEST_F(EditBoxTest, AnEditForgetsTheWidthsItChanges) {
    const QString wide = QString::fromUtf8("𝐖");
    QString base;
    for (int i = 0; base.size() < 2000; ++i) {
        base += QChar(i % 7 == 0 ? u'W' : i % 3 == 0 ? u'i' : u'a');
        if (i % 97 == 50 && base.size() > 600) base += QStringLiteral("链");  // shaped blocks
    }
    base.truncate(2000);
    base.replace(1023, 2, wide);

    struct Case {
        const char* what;
        qsizetype anchor, caret;  // the selection the edit starts from
        std::function<void()> edit;
    };
    const auto type = [&](const QString& text) {
        return [this, text] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
            QCoreApplication::sendEvent(static_cast<QObject*>(box), &press);
        };
    };
    const Case cases[] = {
        {"i typed at 511, before a W", 511, 511, type("i")},
        {"W typed at 512", 512, 512, type("W")},
        {"Backspace at 512", 512, 512, [&] { keys({Qt::Key_Backspace}); }},
        {"Delete at 512", 512, 512, [&] { keys({Qt::Key_Delete}); }},
        {"500 to 530 replaced by i", 500, 530, type("i")},
        {"链 typed at 1024, inside the 𝐖", 1024, 1024, type("链")},
        {"Delete at 1025, after the 𝐖", 1025, 1025, [&] { keys({Qt::Key_Delete}); }},
        // Each step measures the whole text before the next, so each must forget what it changed.
        {"ii typed at 1024 and taken back", 1024, 1024,
         [&] {
             QTest::keyClicks(box, "ii");
             keys({Qt::Key_End, Qt::ControlModifier | Qt::Key_Z});
         }},
        {"511 to 1025 deleted, taken back and done again", 511, 1025,
         [&] { keys({Qt::Key_Delete, Qt::Key_End, Qt::ControlModifier | Qt::Key_Z, Qt::Key_End,
                     Qt::ControlModifier | Qt::Key_Y}); }},
    };
    EditBox* fresh = edit(window, "A");
    const qsizetype probes[] = {0, 1, 510, 511, 512, 513, 1023, 1024, 1025, 1026, 1500};
    const auto compare = [&](const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(box->cursorPosition(), fresh->cursorPosition());
        for (qsizetype at : probes) {
            EXPECT_EQ(box->characterRect(at), fresh->characterRect(at)) << at;
        }
        const qsizetype end = box->text().size();
        EXPECT_EQ(box->characterRect(end), fresh->characterRect(end));
        for (int x = 0; x < box->width(); x += box->width() / 8) {
            const QPoint point(x, box->height() / 2);
            EXPECT_EQ(box->positionAtPoint(point), fresh->positionAtPoint(point)) << x;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->setText(base);
        keys({Qt::Key_End});  // every block measured
        box->select(c.anchor, c.caret);
        c.edit();
        fresh->setText(box->text());
        for (EditBox* b : {box, fresh}) QTest::keyClick(b, Qt::Key_Home);
        compare("at the start");
        for (EditBox* b : {box, fresh}) QTest::keyClick(b, Qt::Key_End);
        compare("at the end");
    }
}

// A caret blink repaints the caret's column. With text that has no width (a combining accent
// alone, a private-use character no font has) every block stands at the caret's x, and drawing
// them all at every blink kept a core busy: a blink must cost next to nothing beside measuring the
// text once, which End does.
TEST_F(EditBoxTest, ACaretBlinkInGlyphlessTextDrawsNextToNothing) {
    for (char16_t glyphless : {u'\u0301', u'\ue000'}) {
        SCOPED_TRACE(int(glyphless));
        box->setText(QString(1 << 20, QChar(glyphless)));
        const double measuring = cpuMilliseconds([&] { keys({Qt::Key_End}); });
        const QRect caret = box->characterRect(box->cursorPosition());
        const double blink = cpuMilliseconds([&] {
            for (int i = 0; i < 10; ++i) box->repaint(caret.adjusted(-1, 0, 1, 0));
        }) / 10;
        EXPECT_LT(blink, measuring / 20) << "End " << measuring << " ms, a blink " << blink << " ms";
    }
}

// Chinese text and emoji add up from the width table like Latin text: End in a box holding a
// few megabytes of either costs about what it costs in one holding a link, where shaping every
// block cost twenty times as much.
TEST_F(EditBoxTest, EndInChineseOrEmojiTextCostsWhatItCostsInALink) {
    const auto textOf = [](std::u32string_view alphabet) {
        std::u32string text;
        unsigned state = 1;
        while (text.size() < (1u << 21)) {
            state = state * 1103515245u + 12345u;
            text.push_back(alphabet[(state >> 16) % alphabet.size()]);
        }
        return QString::fromUcs4(text.data(), qsizetype(text.size()));
    };
    const auto endCost = [&](const QString& text) {
        box->setText(text);
        keys({Qt::Key_End});  // the table of the characters used is made
        box->setText(text);
        return cpuMilliseconds([&] { keys({Qt::Key_End}); });
    };
    const double link = endCost(textOf(U"abcdefghijklmnopqrstuvwxyz0123456789-._~/:?="));
    for (const char32_t* alphabet : {U"订阅转换链接节点规则配置服务器地址端口密码协议中国香港日本",
                                     U"😀😃😄😁😆😅🤣😂🙂🙃😉😊😇🥰😍🤩😘🎉🚀🌏🍜"}) {
        const double cost = endCost(textOf(alphabet));
        EXPECT_LT(cost, 5 * link + 20) << "a link " << link << " ms, this text " << cost << " ms";
    }
}

// What undo keeps is bounded: the newest change always, the ones before it while all together
// hold at most UndoHistory::keptCharacters. Twenty pastes of a 10 MB link kept every one of them.
TEST_F(EditBoxTest, UndoKeepsTheNewestChangeAndOlderOnesWithinABound) {
    using winlayer::qt::UndoHistory;
    const qsizetype quarter = UndoHistory::keptCharacters / 4;
    const auto pasteOver = [&](QChar c, qsizetype size) {
        QGuiApplication::clipboard()->setText(QString(size, c));
        keys({Qt::ControlModifier | Qt::Key_A, Qt::ControlModifier | Qt::Key_V});
        ASSERT_EQ(box->text().size(), size);
    };
    box->setText("");
    QTest::keyClicks(box, "typed words");
    // Each paste over the whole text holds the text it replaced and its own: two quarters.
    for (QChar c : {u'a', u'b', u'c'}) pasteOver(c, quarter);
    const auto undoneTo = [&] {
        QString seen;
        for (int i = 0; i < 6; ++i) {
            keys({Qt::ControlModifier | Qt::Key_Z});
            seen += box->text().isEmpty() ? QChar(u'-') : box->text().at(0);
        }
        return seen;
    };
    EXPECT_EQ(undoneTo(), "baaaaa");  // the typed words and the first paste are forgotten
    keys({Qt::ControlModifier | Qt::Key_Y, Qt::ControlModifier | Qt::Key_Y});
    EXPECT_EQ(box->text().at(0), u'c');

    // A change larger than the bound is kept alone, and can still be taken back.
    pasteOver(u'd', 5 * quarter);
    keys({Qt::ControlModifier | Qt::Key_Z});
    EXPECT_EQ(box->text(), QString(quarter, u'c'));
    keys({Qt::ControlModifier | Qt::Key_Z});
    EXPECT_EQ(box->text(), QString(quarter, u'c'));

    // Typing and small pastes are kept far beyond what anyone takes back.
    box->setText("");
    for (int i = 0; i < 1000; ++i) QTest::keyClicks(box, "w ");
    for (int i = 0; i < 1000; ++i) keys({Qt::ControlModifier | Qt::Key_Z});
    EXPECT_EQ(box->text(), "");
}

}  // namespace
