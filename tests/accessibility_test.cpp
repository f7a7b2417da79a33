// What a screen reader learns of the windows: each edit box and push button by a name made of the
// captions around it, each label as text. And what an input method needs: edit boxes that accept
// its composed text.
#include <chrono>
#include <cstdio>
#include <set>

#include <QAccessible>
#include <QPushButton>

#include "frontdual/local_window.h"
#include "frontdual/mode_window.h"
#include "frontdual/online_window.h"
#include "frontlite/front_end_window.h"
#include "support/widget_test.h"
#include "winlayer/qt/edit_box/accessible_edit_box.h"

namespace {

using winlayer::Application;
using winlayer::qt::answeredTextLimit;
using winlayer::qt::TextUnit;
using winlayer::qt::UnitPlace;
using winlayer::qt::Window;
using winlayer::WindowTemplate;

using TemplateOf = const WindowTemplate& (*)();

// Every window of both programs.
const TemplateOf allWindows[] = {frontlite::frontEndWindow, frontdual::modeWindow,
                                 frontdual::localWindow, frontdual::onlineWindow};

struct Announced {
    TemplateOf window;
    const char* control;
    QAccessible::Role role;
    const char* name;
};

class Accessibility : public WidgetTest {
protected:
    // Opens each window in turn, answering the mode window's greeting, and hands it to `check`.
    template <typename Check>
    static void forEachWindow(Check check) {
        BoxAnswerer answerer;
        for (TemplateOf from : allWindows) {
            Window* window = openWindow(from());
            ASSERT_NE(window, nullptr);
            SCOPED_TRACE(window->windowTitle().toStdString());
            check(from, window);
            closeWindow(window);
        }
    }

    static QAccessibleInterface* announced(QWidget* control) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(control);
        EXPECT_NE(interface, nullptr) << control->objectName().toStdString();
        return interface;
    }
};

TEST_F(Accessibility, ControlsAreAnnouncedByTheCaptionsAroundThem) {
    using Role = QAccessible::Role;
    const Announced cases[] = {
        {frontlite::frontEndWindow, "编辑框1", Role::EditableText, "Clash 原链接"},
        {frontlite::frontEndWindow, "按钮1", Role::PushButton, "按钮 Clash 转换"},
        {frontlite::frontEndWindow, "编辑框2", Role::EditableText, "Clash 转换后"},
        {frontlite::frontEndWindow, "编辑框3", Role::EditableText, "Base64 原链接"},
        {frontlite::frontEndWindow, "按钮2", Role::PushButton, "按钮 Base64 转换"},
        {frontlite::frontEndWindow, "编辑框4", Role::EditableText, "Base64 转换后"},
        {frontlite::frontEndWindow, "透明标签1", Role::StaticText, "Clash"},
        {frontlite::frontEndWindow, "透明标签3", Role::StaticText, "Base64"},
        {frontdual::modeWindow, "按钮1", Role::PushButton, "本地订阅转换"},
        {frontdual::modeWindow, "按钮2", Role::PushButton, "在线订阅转换"},
        {frontdual::localWindow, "编辑框1", Role::EditableText, "Clash 原链接"},
        {frontdual::localWindow, "按钮1", Role::PushButton, "按钮 Clash 转换"},
        {frontdual::localWindow, "编辑框2", Role::EditableText, "Clash 转换后"},
        {frontdual::localWindow, "编辑框3", Role::EditableText, "Base64 原链接"},
        {frontdual::localWindow, "按钮2", Role::PushButton, "按钮 Base64 转换"},
        {frontdual::localWindow, "编辑框4", Role::EditableText, "Base64 转换后"},
        {frontdual::localWindow, "标签2", Role::StaticText, "Clash转换"},
        {frontdual::localWindow, "标签4", Role::StaticText, "Clash 原链接"},  // named as its box
        {frontdual::localWindow, "标签7", Role::StaticText, "Base64 转换后"},
        {frontdual::onlineWindow, "编辑框1", Role::EditableText, "Clash 原链接"},
        {frontdual::onlineWindow, "按钮1", Role::PushButton, "按钮 Clash 转换"},
        {frontdual::onlineWindow, "编辑框2", Role::EditableText, "Clash 转换后"},
        {frontdual::onlineWindow, "混合1", Role::EditableText, "混合订阅 原链接"},
        {frontdual::onlineWindow, "按钮2", Role::PushButton, "按钮 混合订阅 转换"},
        {frontdual::onlineWindow, "混合2", Role::EditableText, "混合订阅 转换后"},
        {frontdual::onlineWindow, "冲1", Role::EditableText, "冲浪板 原链接"},
        {frontdual::onlineWindow, "按钮3", Role::PushButton, "按钮 冲浪板 转换"},
        {frontdual::onlineWindow, "冲2", Role::EditableText, "冲浪板 转换后"},
        // The quanx boxes are numbered against their order: 编辑框8 is the upper one.
        {frontdual::onlineWindow, "编辑框8", Role::EditableText, "圈X 原链接"},
        {frontdual::onlineWindow, "按钮4", Role::PushButton, "按钮 圈X 转换"},
        {frontdual::onlineWindow, "编辑框7", Role::EditableText, "圈X 转换后"},
        {frontdual::onlineWindow, "标签12", Role::StaticText, "圈X"},
    };
    forEachWindow([&](TemplateOf from, Window* window) {
        for (const Announced& c : cases) {
            if (c.window != from) continue;
            SCOPED_TRACE(c.control);
            QWidget* control = window->control(c.control);
            ASSERT_NE(control, nullptr);
            QAccessibleInterface* interface = announced(control);
            ASSERT_NE(interface, nullptr);
            EXPECT_EQ(interface->role(), c.role);
            EXPECT_EQ(interface->text(QAccessible::Name).toStdString(), c.name);
        }
    });
}

TEST_F(Accessibility, LabelsAreReadAsTheWordsTheyShow) {
    Window* window = openWindow(frontlite::frontEndWindow());
    ASSERT_NE(window, nullptr);
    // The "&" of the heading only underlines 用; the line breaks stay where the window shows them.
    const QString terms = announced(window->control("透明标签4"))->text(QAccessible::Name);
    EXPECT_TRUE(terms.startsWith("服务条款用户条款\n1.本订阅转换前端只能在本机使用")) << terms.toStdString();
    EXPECT_FALSE(terms.contains('\r'));
    closeWindow(window);
}

TEST_F(Accessibility, EveryBoxAndButtonHasANameOfItsOwnAndBoxesTakeInputMethods) {
    forEachWindow([](TemplateOf, Window* window) {
        std::set<QString> names;
        for (const winlayer::ControlEntry& entry : window->windowTemplate().controls) {
            if (!winlayer::takesFocus(entry.kind)) continue;
            SCOPED_TRACE(std::string(entry.name));
            QWidget* control = window->control(entry.name);
            const QString name = announced(control)->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty());
            EXPECT_TRUE(names.insert(name).second) << "announced twice: " << name.toStdString();
            // Chinese is typed through an input method, which only reaches widgets that accept it.
            if (entry.kind == winlayer::ControlKind::EditBox) {
                EXPECT_TRUE(control->testAttribute(Qt::WA_InputMethodEnabled));
            }
        }
    });
}

TEST_F(Accessibility, EditBoxesShowTheirTextCaretAndSelectionToScreenReaders) {
    Window* window = openWindow(frontlite::frontEndWindow());
    auto* box = edit(window, "编辑框1");
    box->setText("https://例子.测试/sub");
    QAccessibleTextInterface* text = announced(box)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), box->text().size());
    EXPECT_EQ(text->text(8, 13), "例子.测试");
    EXPECT_EQ(announced(box)->text(QAccessible::Value), box->text());

    text->setSelection(0, 8, 10);
    EXPECT_EQ(box->selectedText(), "例子");
    int start = -1, end = -1;
    // A box shows its selection only with the focus, and only then reports it: Orca's Where Am
    // I in another box would read it too.
    EXPECT_EQ(text->selectionCount(), 0);
    window->activateWindow();
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    text->setSelection(0, 8, 10);
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(8, 10));
    text->setCursorPosition(3);
    EXPECT_EQ(text->cursorPosition(), 3);
    EXPECT_EQ(text->selectionCount(), 0);

    // The character under a point is the one whose rectangle holds it.
    const QRect fourth = text->characterRect(4);
    EXPECT_GT(fourth.width(), 0);
    EXPECT_EQ(text->offsetAtPoint(fourth.center() - QPoint(fourth.width() / 4, 0)), 4);
    closeWindow(window);
}

TEST_F(Accessibility, CaptionsLabelTheirBoxesAndButtonsControlNoWindow) {
    forEachWindow([](TemplateOf, Window* window) {
        for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(control);
            if (!interface) continue;
            SCOPED_TRACE(control->objectName().toStdString());
            const auto labels = interface->relations(QAccessible::Label);
            if (interface->role() == QAccessible::EditableText) {
                // The local and online windows put "原链接" or "转换后" before every box.
                const bool captioned = window->windowTitle() != QStringLiteral("简易订阅转换前端");
                ASSERT_EQ(labels.size(), captioned ? 1u : 0u);
                if (!captioned) continue;
                QAccessibleInterface* caption = labels.front().first;
                const QString shown = caption->object()->property("accessibleName").toString();
                EXPECT_TRUE(shown == "原链接" || shown == "转换后") << shown.toStdString();
                // Named as the box, since Orca speaks the label in the box's place.
                EXPECT_EQ(caption->text(QAccessible::Name), interface->text(QAccessible::Name));
                const auto labelled = caption->relations(QAccessible::Labelled);
                ASSERT_EQ(labelled.size(), 1u);
                EXPECT_EQ(labelled.front().first->object(), control);
            }
            if (auto* button = qobject_cast<QPushButton*>(control)) {
                EXPECT_TRUE(interface->text(QAccessible::Name).startsWith(button->text()));
                for (const auto& [target, relation] : interface->relations())
                    EXPECT_NE(target->object(), window) << "a button claims to control its window";
            }
        }
    });
}

// A window on its own is a frame named by its title: a "filler" left Orca nothing to name.
TEST_F(Accessibility, WindowsAreFramesNamedByTheirTitles) {
    forEachWindow([](TemplateOf from, Window* window) {
        QAccessibleInterface* interface = announced(window);
        ASSERT_NE(interface, nullptr);
        EXPECT_EQ(interface->role(), QAccessible::Window);
        EXPECT_EQ(interface->text(QAccessible::Name).toStdString(), from().title);
    });
}

struct UnitCase {
    const char16_t* text;
    int offset;
    TextUnit unit;
    UnitPlace place;
    const char16_t* expected;
    int start, end;
};

// What a screen reader reads as the character, word, sentence or line at, before or after an
// offset: the end of the text included, where Qt 6.4's own answer never returned (Orca asks there
// on Ctrl+Right, and the program froze for good).
TEST(TextUnits, AreFoundAtEveryOffsetTheEndIncluded) {
    using enum TextUnit;
    using enum UnitPlace;
    const UnitCase cases[] = {
        {u"ab cd", 0, Word, At, u"ab ", 0, 3},
        {u"ab cd", 2, Word, At, u"ab ", 0, 3},
        {u"ab cd", 3, Word, At, u"cd", 3, 5},
        {u"ab cd", 5, Word, At, u"cd", 3, 5},
        {u"ab cd", -1, Word, At, u"cd", 3, 5},
        {u"ab cd", 5, Word, Before, u"ab ", 0, 3},
        {u"ab cd", 1, Word, After, u"cd", 3, 5},
        {u"ab cd", 3, Word, After, u"", 5, 5},
        {u"ab cd", 1, Word, Before, u"", 0, 0},
        {u"src1 https://a.example/sub", 5, Word, At, u"https://", 5, 13},
        {u"ab cd", 4, Character, At, u"d", 4, 5},
        {u"ab cd", 5, Character, At, u"", 5, 5},
        {u"ab cd", 5, Character, Before, u"d", 4, 5},
        {u"ab cd", 4, Character, After, u"", 5, 5},
        {u"a😀b", 2, Character, At, u"😀", 1, 3},
        {u"a😀b", 0, Character, After, u"😀", 1, 3},
        {u"a😀b", 3, Character, Before, u"😀", 1, 3},
        {u"你好，世界。再见", 0, Word, At, u"你好，", 0, 3},
        {u"你好，世界。再见", 4, Word, At, u"世界。", 3, 6},
        {u"你好，世界。再见", 8, Word, At, u"再见", 6, 8},
        {u"你好，世界。再见", 8, Word, Before, u"世界。", 3, 6},
        {u"你好，世界。再见", 7, Character, At, u"见", 7, 8},
        {u"你好，世界。再见", 1, Sentence, At, u"你好，世界。", 0, 6},
        {u"你好，世界。再见", 8, Sentence, At, u"再见", 6, 8},
        {u"你好，世界。再见", 2, Sentence, After, u"再见", 6, 8},
        {u"Go. Now!", 5, Sentence, At, u"Now!", 4, 8},
        {u"Go. Now!", 1, Sentence, At, u"Go. ", 0, 4},
        {u"https://a.example/sub", 21, Sentence, At, u"https://a.example/sub", 0, 21},
        {u"ab\ncd", 1, Line, At, u"ab\n", 0, 3},
        {u"ab\ncd", 5, Line, At, u"cd", 3, 5},
        {u"ab\ncd", 0, Line, After, u"cd", 3, 5},
        {u"ab\ncd", 4, Line, Before, u"ab\n", 0, 3},
        {u"ab\n", 3, Line, At, u"", 3, 3},
        {u"abc", 3, Line, At, u"abc", 0, 3},
        {u"", 0, Word, At, u"", 0, 0},
        {u"", 0, Character, At, u"", 0, 0},
        {u"", 0, Sentence, Before, u"", 0, 0},
        {u"", -1, Line, After, u"", 0, 0},
    };
    for (const UnitCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString() + " at " + std::to_string(c.offset) + " unit " +
                     std::to_string(int(c.unit)) + " place " + std::to_string(int(c.place)));
        int start = -2, end = -2;
        EXPECT_EQ(winlayer::qt::textUnit(text, c.offset, c.unit, c.place, &start, &end).toStdString(),
                  QString::fromUtf16(c.expected).toStdString());
        EXPECT_EQ(std::pair(start, end), std::pair(c.start, c.end));
    }
}

// A box of 10 million characters, read as a screen reader reads it: every answer is at most
// answeredTextLimit characters, found at once, and a word or line longer than that is read piece
// by piece; each piece starts where the one before it ended.
TEST_F(Accessibility, AHugeBoxIsReadInBoundedPiecesAtOnce) {
    Window* window = openWindow(frontlite::frontEndWindow());
    auto* box = edit(window, "编辑框2");
    const int size = 10'000'000;
    box->setText(QString(size, u'a'));
    QAccessibleTextInterface* text = announced(box)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), size);
    EXPECT_EQ(text->text(0, -1).size(), answeredTextLimit);
    EXPECT_EQ(text->text(size - 10, size + 1000), QString(10, u'a'));
    EXPECT_EQ(announced(box)->text(QAccessible::Value).size(), answeredTextLimit);

    const auto began = std::chrono::steady_clock::now();
    for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                                QAccessible::NoBoundary}) {
        SCOPED_TRACE(int(boundary));
        for (const int offset : {0, 1, size / 2, size - 1, size, -1}) {
            int start = -2, end = -2;
            const QString at = text->textAtOffset(offset, boundary, &start, &end);
            EXPECT_LE(at.size(), answeredTextLimit);
            EXPECT_EQ(at.size(), end - start);
            int afterStart = -2, afterEnd = -2;
            text->textAfterOffset(offset, boundary, &afterStart, &afterEnd);
            if (afterEnd > afterStart && boundary != QAccessible::NoBoundary) {
                EXPECT_EQ(afterStart, end);
            }
            int beforeStart = -2, beforeEnd = -2;
            text->textBeforeOffset(offset, boundary, &beforeStart, &beforeEnd);
            if (beforeEnd > beforeStart && boundary != QAccessible::NoBoundary) {
                EXPECT_EQ(beforeEnd, start);
            }
        }
    }
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LT(took, std::chrono::seconds(1));

    // The extents of a range as the bridge makes them, one rectangle per offset: what shows of
    // the box at most, whatever the range. The time is printed, as the machine's load sets it.
    const QRect shown(box->mapToGlobal(QPoint(0, 0)), box->size());
    for (const auto& [from, to] : {std::pair(0, size), std::pair(-1000, size + 1000)}) {
        const auto sweep = std::chrono::steady_clock::now();
        QRect extents = text->characterRect(from);
        for (int offset = from + 1; offset <= to; ++offset) extents |= text->characterRect(offset);
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - sweep;
        std::printf("extents of [%d, %d]: %.1f ms, %.2f ns per offset\n", from, to, ms.count(),
                    ms.count() * 1e6 / (double(to) - from + 1));
        EXPECT_TRUE(shown.contains(extents)) << extents.x() << " " << extents.width();
        EXPECT_GT(extents.width(), 0);
    }
    closeWindow(window);
}

}  // namespace
