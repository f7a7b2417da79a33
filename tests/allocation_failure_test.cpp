// Running out of memory while a button composes a link: the run-time error report must name the
// exact byte count asked for, leave the result box unwritten and end the process with -1 (255).
// Memory is not really exhausted: this executable replaces the nothrow array new that
// core::obtainText uses, so that it fails for one request above a chosen size.
//
// Running out anywhere else in a click or a paste, inside the toolkit too, must end the same way.
// There the address space is limited (RLIMIT_AS) a chosen margin above what the process uses, so
// that one real request of the click or paste fails.
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include <QClipboard>
#include <QRegularExpression>

#include "core/link.h"
#include "core/text.h"
#include "frontlite/front_end_window.h"
#include "support/widget_test.h"

namespace {

// The next nothrow array request above this many bytes fails; later ones succeed again, so the
// report can still be drawn. SIZE_MAX: nothing fails.
std::atomic<std::size_t> failAbove{SIZE_MAX};

}  // namespace

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    std::size_t limit = failAbove.load();
    if (bytes > limit && failAbove.compare_exchange_strong(limit, SIZE_MAX)) return nullptr;
    // Taken from the throwing form, so that delete[] (the sanitizers' own under ASan) matches it.
    try {
        return ::operator new[](bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

using winlayer::Application;
using winlayer::qt::Window;

class AllocationFailure : public WidgetTest {};

// Prints what the report box shows, and the result box behind it, then presses OK the way a user
// does; the death test's pattern reads these lines from stderr.
void answerTheReport(const QPointer<Window>& window) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const core::Text result = window ? window->readContent("编辑框2") : nullptr;
    std::fprintf(stderr, "caption: %s\nicon: %s\ntext: %s\nresult box: %s\n",
                 box->windowTitle().toUtf8().constData(),
                 !box->iconPixmap().isNull() ? "critical" : "other",
                 box->text().toUtf8().constData(), result ? result.get() : "(null)");
    box->buttons().front()->click();
}

TEST_F(AllocationFailure, ReportNamesTheExactByteCountAndEndsWithMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // "&", "#" and the blank each grow to three bytes in the link.
    const std::string source = "https://例子.测试/订阅?token=a&b#top 1";
    const core::LinkTemplate& clash = frontlite::clashRow.link;
    const std::size_t linkBytes = clash.prefix.size() + source.size() + 3 * 2 + clash.suffix.size() + 1;

    struct Case {
        const char* what;
        std::size_t failAbove;  // above the source's own copy, which reading the box takes
        std::function<void(Window*)> trigger;
        std::size_t reportedBytes;
    };
    const Case cases[] = {
        {"clicking 按钮1 fails the link's allocation", source.size() + 1,
         [](Window* window) { QTest::mouseClick(window->control("按钮1"), Qt::LeftButton); },
         linkBytes},
        // No source box can hold gigabytes; these sizes are only asked for, never allocated.
        // A 32-bit count would show them as negative or as 1.
        {"2^31 + 1 bytes", 0, [](Window*) { core::obtainText((std::size_t{1} << 31) + 1); },
         (std::size_t{1} << 31) + 1},
        {"2^32 + 1 bytes", 0, [](Window*) { core::obtainText((std::size_t{1} << 32) + 1); },
         (std::size_t{1} << 32) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                QPointer<Window> window = openWindow(frontlite::frontEndWindow());
                if (!window || !QTest::qWaitForWindowActive(window)) std::abort();
                window->writeContent("编辑框1", source.c_str());
                QTimer reader;
                QObject::connect(&reader, &QTimer::timeout, [&window] { answerTheReport(window); });
                reader.start(5);
                failAbove = c.failAbove;
                c.trigger(window);
            },
            testing::ExitedWithCode(255),
            "caption: 错误\nicon: critical\ntext: 运行时出错!\n(.|\n)*错误信息：分配 " +
                std::to_string(c.reportedBytes) + " 字节内存失败!\nresult box: \\(null\\)\n");
    }
}


// The address space in use now, from /proc/self/status ("VmSize:   386860 kB").
std::size_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
    }
    std::abort();
}

// Lets the process grow by `margin` bytes from now on, and no further.
void limitGrowthTo(std::size_t margin) {
    const rlimit limit{addressSpaceInUse() + margin, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::abort();
}

// Prints the report as answerTheReport does, but the byte count only as whether it lies in
// [least, most]: the toolkit's own containers ask for a header and a terminator on top.
void answerWithBytesIn(const QPointer<Window>& window, std::size_t least, std::size_t most) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const core::Text result = window ? window->readContent("编辑框2") : nullptr;
    const QRegularExpressionMatch bytes =
        QRegularExpression(QStringLiteral("分配 (\\d+) 字节内存失败!")).match(box->text());
    const std::size_t asked = bytes.hasMatch() ? bytes.captured(1).toULongLong() : 0;
    std::fprintf(stderr, "caption: %s\ntext: %s\nbytes: %s\nresult box: %s\n",
                 box->windowTitle().toUtf8().constData(),
                 box->text().toUtf8().left(box->text().toUtf8().indexOf("分配")).constData(),
                 asked >= least && asked <= most ? "as asked" : std::to_string(asked).c_str(),
                 result ? result.get() : "(null)");
    box->buttons().front()->click();
}

TEST_F(AllocationFailure, RunningOutInAClickOrAPasteEndsThroughTheReport) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Every block of a megabyte or more is mapped on its own and unmapped when freed, so the
    // address space in use is what is held: glibc would otherwise raise that threshold after the
    // first such block is freed, and serve later ones from heap already mapped.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // A Chinese character is 2 bytes in the box and 3 in UTF-8, which the link keeps as they are.
    // Reading the box holds its UTF-8 form and the text's copy (3 + 3 bytes a character), writing
    // holds the link and the result box's new text (3 + 6), so a margin can place the failure in
    // either. Composing holds the text and the link (3 + 3), as much as reading: the failure is
    // placed there by the test above.
    constexpr std::size_t characters = 4 << 20;
    std::string source;
    for (std::size_t i = 0; i < characters; ++i) source += "例";
    const core::LinkTemplate& clash = frontlite::clashRow.link;
    const std::size_t linkBytes = clash.prefix.size() + 3 * characters + clash.suffix.size() + 1;
    constexpr std::size_t header = 64;  // the most a container of the toolkit adds

    const auto click = [](Window* window) {
        QTest::mouseClick(window->control("按钮1"), Qt::LeftButton);
    };
    struct Case {
        const char* what;
        bool sourceFilled;  // else the source is on the clipboard, to be pasted
        std::size_t margin;  // growth allowed from just before the trigger
        std::function<void(Window*)> trigger;
        std::size_t least, most;  // bytes the report may name
    };
    const Case cases[] = {
        // The toolkit makes room for up to twice what it inserts.
        {"pasting: the box's new text", false, characters,
         [](Window* window) {
             QTest::keyClick(window->control("编辑框1"), Qt::Key_V, Qt::ControlModifier);
         },
         2 * characters, 4 * characters + header},
        {"reading the box: its UTF-8 form", true, characters, click, 3 * characters,
         3 * characters + header},
        {"reading the box: the text's copy", true, 4 * characters, click, 3 * characters + 1,
         3 * characters + 1},
        {"writing the result box: its new text", true, 7 * characters, click,
         2 * (linkBytes - 1), 2 * linkBytes + header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                QPointer<Window> window = openWindow(frontlite::frontEndWindow());
                if (!window || !QTest::qWaitForWindowActive(window)) std::abort();
                if (c.sourceFilled) {
                    window->writeContent("编辑框1", source.c_str());
                } else {
                    // Pasted into an empty box the text would be shared, not copied: a box that
                    // already holds a little makes the paste build a new text.
                    window->writeContent("编辑框1", "订阅");
                    QGuiApplication::clipboard()->setText(QString::fromStdString(source));
                }
                QTimer reader;
                QObject::connect(&reader, &QTimer::timeout,
                                 [&] { answerWithBytesIn(window, c.least, c.most); });
                reader.start(5);
                limitGrowthTo(c.margin);
                c.trigger(window);
            },
            testing::ExitedWithCode(255),
            "caption: 错误\ntext: 运行时出错!\n\n错误信息：\nbytes: as asked\nresult box: \\(null\\)\n");
    }
}

}  // namespace
