// The frontlite window in process, on a real X server (scripts/bench runs it in Xvfb with
// openbox), with links far longer than anyone types: 10 MB subscription links are what a user
// pastes when a provider inlines every node. Prints one "key value" line per figure:
//   (c) peak memory with 10 MB in the Clash row's source box and 10 MB in its result box,
//   (a) a click on the Clash button with 10 MB in the source box, until the result box holds the
//       whole link,
//   (b) one repaint of the focused source box holding 1 MB.
// (c) is measured first, on a fresh process, so that the buffers of the repeated clicks of (a)
// cannot raise the peak. The boxes are reached only through the window's content operations and
// as plain widgets, so the program keeps measuring whatever control the window layer uses.
//
// `window_bench long MB RUNS [cjk|emoji]` times, in the same window, what a user does with a link
// of MB megabytes: a paste from another program (xclip owns the clipboard), End, Ctrl+A and a
// click, each until the box shows the result, and a copy of the result box out to another
// program until that program has it; first of all the peak memory of the paste, on a fresh
// process. The link is ASCII, or with cjk Chinese text (3 bytes a character), or with emoji
// pictographs (4 bytes, two UTF-16 units each); its figures are then named "100mb_cjk" and so on.
// `window_bench control editbox|lineedit` measures one box of either kind alone in a window:
// its repaint holding 1 MB and its peak memory holding 10 MB, so the choice of the edit box over
// the toolkit's line edit can be checked again on a newer toolkit.
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ordinary_link.h"
#include "frontlite/front_end_window.h"
#include "winlayer/application.h"
#include "winlayer/qt/edit_box/edit_box.h"
#include "winlayer/qt/window.h"

namespace {

// The peak resident size so far, in MiB, as the kernel counts it (VmHWM).
double peakMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// The CPU time the process has used, in ms: on a machine busy with other work the wall-clock
// time of a click is mostly the wait for a core, this is not.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lets every paint and pending event of the last step happen, outside any timed part.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    QTest::qWait(30);
}

std::size_t contentLength(const winlayer::qt::Window& window, std::string_view box) {
    const core::Text content = window.readContent(box);
    return content ? std::strlen(content.get()) : 0;
}

// Milliseconds that `step` keeps the thread, through the repaint that shows its result.
template <class Step>
double timed(QWidget* box, Step step) {
    QElapsedTimer timer;
    timer.start();
    step();
    box->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

winlayer::qt::Window* openFrontEndWindow(winlayer::Application& application) {
    auto* window = static_cast<winlayer::qt::Window*>(application.open(frontlite::frontEndWindow()));
    if (!window || !QTest::qWaitForWindowExposed(window) || !QTest::qWaitForWindowActive(window)) {
        std::fprintf(stderr, "window_bench: the window did not show\n");
        return nullptr;
    }
    return window;
}

// A link of `bytes` UTF-8 bytes, less at most three: ASCII, or after its start Chinese text from a
// few thousand common characters, or emoji, in an order that repeats nowhere nearby. Written as
// UTF-8 straight away, so that making it holds no more memory than an ASCII link of that size.
std::string longLink(std::size_t bytes, std::string_view script) {
    if (script.empty()) return ordinaryLink(bytes);
    const bool chinese = script == "cjk";
    const char32_t first = chinese ? 0x4e00 : 0x1f400, count = chinese ? 3000 : 0x250;
    std::string link = QStringLiteral("https://例子.测试/订阅?").toStdString();
    link.reserve(bytes);
    unsigned state = 12345;
    while (link.size() + (chinese ? 3 : 4) <= bytes) {
        state = state * 1103515245u + 12345u;
        const char32_t c = first + (state >> 8) % count;
        if (chinese) {
            link.push_back(char(0xe0 | (c >> 12)));
        } else {
            link.push_back(char(0xf0 | (c >> 18)));
            link.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        }
        link.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        link.push_back(char(0x80 | (c & 0x3f)));
    }
    return link;
}

// The UTF-16 units of a UTF-8 text: one for each byte that starts a character, two for those
// that start a character outside the basic plane.
qsizetype utf16Size(std::string_view utf8) {
    qsizetype units = 0;
    for (char byte : utf8) {
        const auto b = static_cast<unsigned char>(byte);
        units += (b & 0xc0) == 0x80 ? 0 : b >= 0xf0 ? 2 : 1;
    }
    return units;
}

// What a user does with a link of `megabytes` in the Clash row's boxes, `runs` times each.
int longTexts(winlayer::Application& application, std::size_t megabytes, int runs,
              std::string_view script) {
    winlayer::qt::Window* window = openFrontEndWindow(application);
    if (!window) return 1;
    auto* box = static_cast<winlayer::qt::EditBox*>(window->control(frontlite::clashRow.sourceBox));
    auto* result = static_cast<winlayer::qt::EditBox*>(window->control(frontlite::clashRow.resultBox));
    QString tag = QString::number(megabytes) + "mb";
    if (!script.empty()) tag += "_" + QString::fromLatin1(script.data(), qsizetype(script.size()));
    settle();
    const double idle = peakMiB();
    // Made after the empty window's peak is read, and given back before the paste.
    std::string link = longLink(megabytes << 20, script);
    const std::size_t bytes = link.size();
    const qsizetype characters = utf16Size(link);

    // Another program owns the clipboard and hands the link out for as long as it is asked.
    QTemporaryFile file;
    if (!file.open() || file.write(link.c_str(), qint64(bytes)) != qint64(bytes)) {
        std::fprintf(stderr, "window_bench: cannot write the link to paste\n");
        return 1;
    }
    file.close();
    std::string().swap(link);
    if (QProcess::execute("xclip", {"-selection", "clipboard", "-i", file.fileName()}) != 0) {
        std::fprintf(stderr, "window_bench: xclip cannot own the clipboard\n");
        return 1;
    }
    box->setFocus(Qt::OtherFocusReason);
    settle();
    const auto pasted = [&] {
        return box->text().size() == characters &&
               box->cursorPosition() == box->text().size();
    };

    std::vector<double> paste, pasteCpu, xclipOut, end, all, click, copy, copyCpu;
    for (int i = 0; i < runs; ++i) {
        window->writeContent(frontlite::clashRow.sourceBox, nullptr);
        settle();
        const double cpuBefore = cpuMs();
        paste.push_back(timed(box, [&] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }));
        pasteCpu.push_back(cpuMs() - cpuBefore);
        if (!pasted()) {
            std::fprintf(stderr, "window_bench: the paste left %lld characters\n",
                         static_cast<long long>(box->text().size()));
            return 1;
        }
        settle();
        // What the transfer alone costs, side by side with the paste: another program taking
        // the same bytes from the same owner.
        QProcess reader;
        reader.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer taking;
        taking.start();
        reader.start("xclip", {"-o", "-selection", "clipboard"});
        if (!reader.waitForFinished(-1) || reader.exitCode() != 0) {
            std::fprintf(stderr, "window_bench: xclip -o failed\n");
            return 1;
        }
        xclipOut.push_back(double(taking.nsecsElapsed()) / 1e6);
        // The first paste into a fresh process is the one whose peak counts.
        if (i == 0) std::printf("paste_%s_peak_mib %.1f\nidle_%s_peak_mib %.1f\n",
                                qPrintable(tag), peakMiB(), qPrintable(tag), idle);
    }
    const QString text = box->text();
    for (int i = 0; i < runs; ++i) {
        box->setText(text);  // caret at the start, nothing measured yet
        settle();
        end.push_back(timed(box, [&] { QTest::keyClick(box, Qt::Key_End); }));
        settle();
        box->setText(text);
        settle();
        all.push_back(timed(box, [&] { QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier); }));
        settle();
        // The end shows; a click in the middle of the box puts the caret among its characters.
        click.push_back(timed(box, [&] {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        }));
        settle();
    }
    const QByteArray name = tag.toLatin1();
    std::printf("paste_%s_ms %.1f\npaste_%s_cpu_ms %.1f\nend_%s_ms %.1f\n", name.data(),
                median(paste), name.data(), median(pasteCpu), name.data(), median(end));
    std::printf("xclip_out_%s_ms %.1f\n", name.data(), median(xclipOut));
    std::printf("select_all_%s_ms %.1f\ncaret_click_%s_ms %.1f\n", name.data(), median(all),
                name.data(), median(click));

    // The result box holds a link as a conversion leaves it; the user selects it all, copies it
    // and pastes it into another program, here xclip writing it to a file.
    for (int i = 0; i < runs; ++i) {
        result->setText(text);
        result->setFocus(Qt::OtherFocusReason);
        settle();
        QProcess reader;
        reader.setStandardOutputFile(file.fileName());
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuMs();
        QTest::keyClick(result, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier);
        // The event loop waits without spinning, as the program's own would, so that the CPU
        // time below is the work of answering xclip.
        QEventLoop wait;
        QObject::connect(&reader, &QProcess::finished, &wait, &QEventLoop::quit);
        QObject::connect(&reader, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
        reader.start("xclip", {"-o", "-selection", "clipboard"});
        if (reader.state() != QProcess::NotRunning) wait.exec();
        copy.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        copyCpu.push_back(cpuMs() - cpuBefore);
        if (QFileInfo(file.fileName()).size() != qint64(bytes)) {
            std::fprintf(stderr, "window_bench: the other program got %lld bytes\n",
                         static_cast<long long>(QFileInfo(file.fileName()).size()));
            return 1;
        }
        settle();
    }
    // The CPU time is this process's alone: the rest of the wait is the X server and xclip.
    std::printf("copy_out_%s_ms %.1f\ncopy_out_%s_cpu_ms %.1f\n", name.data(), median(copy),
                name.data(), median(copyCpu));
    std::fflush(stdout);
    QGuiApplication::clipboard()->clear();
    window->close();
    return 0;
}

// One box of the given kind alone in a window the size of frontlite's source box: its repaint,
// focused, holding 1 MB, and its peak memory once it holds 10 MB and has been drawn. 10 MB comes
// last, on the same fresh process for both kinds.
int oneControl(const std::string& kind, int repaints) {
    QWidget window;
    window.resize(400, 40);
    QWidget* box = nullptr;
    std::function<void(const QString&)> setText;
    if (kind == "lineedit") {
        auto* line = new QLineEdit(&window);
        line->setMaxLength(std::numeric_limits<int>::max());
        setText = [line](const QString& text) { line->setText(text); };
        box = line;
    } else {
        auto* edit = new winlayer::qt::EditBox(&window);
        setText = [edit](const QString& text) { edit->setText(text); };
        box = edit;
    }
    box->setGeometry(8, 8, 384, 24);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    window.activateWindow();
    box->setFocus(Qt::OtherFocusReason);
    settle();
    const double idle = peakMiB();

    setText(QString::fromLatin1(ordinaryLink(1u << 20)));
    settle();
    std::vector<double> repaintMs;
    for (int i = 0; i < repaints; ++i) {
        repaintMs.push_back(timed(box, [] {}));
        settle();
    }
    setText(QString::fromLatin1(ordinaryLink(10u << 20)));
    box->repaint();
    settle();
    std::printf("%s_repaint_1mb_ms %.2f\n%s_peak_10mb_mib %.1f\n%s_idle_peak_mib %.1f\n",
                kind.c_str(), median(repaintMs), kind.c_str(), peakMiB(), kind.c_str(), idle);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "long") {
        return longTexts(application, argc > 2 ? std::stoul(argv[2]) : 10,
                         argc > 3 ? std::atoi(argv[3]) : 5, argc > 4 ? argv[4] : "");
    }
    if (mode == "control") return oneControl(argc > 2 ? argv[2] : "editbox", 9);

    const int clicks = argc > 1 ? std::atoi(argv[1]) : 5;
    const int repaints = argc > 2 ? std::atoi(argv[2]) : 9;
    winlayer::qt::Window* window = openFrontEndWindow(application);
    if (!window) return 1;
    const auto& row = frontlite::clashRow;
    QWidget* button = window->control(row.button);
    QWidget* sourceBox = window->control(row.sourceBox);
    settle();
    std::printf("idle_peak_mib %.1f\n", peakMiB());

    // (c) Both boxes of the row hold 10 MB and have been drawn.
    const std::size_t tenMB = 10u << 20;
    {
        const std::string source = ordinaryLink(tenMB);
        window->writeContent(row.sourceBox, source.c_str());
    }
    QTest::mouseClick(button, Qt::LeftButton);
    window->repaint();
    settle();
    const double peak = peakMiB();
    const core::Text expected = core::composeLink(row.link, ordinaryLink(tenMB).c_str());
    const std::size_t expectedLength = std::strlen(expected.get());
    if (contentLength(*window, row.resultBox) != expectedLength) {
        std::fprintf(stderr, "window_bench: the result box does not hold the whole link\n");
        return 1;
    }
    std::printf("peak_10mb_row_mib %.1f\n", peak);

    // (a) The source box keeps its 10 MB; the result box is emptied before each click so that
    // the read afterwards can only find the link this click composed.
    std::vector<double> clickMs, clickCpuMs;
    for (int i = 0; i < clicks; ++i) {
        window->writeContent(row.resultBox, nullptr);
        settle();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuMs();
        QTest::mouseClick(button, Qt::LeftButton);
        const std::size_t length = contentLength(*window, row.resultBox);
        clickMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        clickCpuMs.push_back(cpuMs() - cpuBefore);
        if (length != expectedLength) {
            std::fprintf(stderr, "window_bench: click %d left %zu of %zu bytes\n", i, length,
                         expectedLength);
            return 1;
        }
        settle();
    }
    std::printf("click_10mb_ms %.1f\nclick_10mb_cpu_ms %.1f\n", median(clickMs),
                median(clickCpuMs));

    // (b) Only the source box holds text, 1 MB, and has the focus with its caret shown.
    window->writeContent(row.resultBox, nullptr);
    window->writeContent(row.sourceBox, ordinaryLink(1u << 20).c_str());
    sourceBox->setFocus(Qt::OtherFocusReason);
    settle();
    if (!sourceBox->hasFocus()) std::fprintf(stderr, "window_bench: the box did not get the focus\n");
    std::vector<double> repaintMs;
    for (int i = 0; i < repaints; ++i) {
        QElapsedTimer timer;
        timer.start();
        sourceBox->repaint();
        repaintMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        settle();
    }
    std::printf("repaint_1mb_ms %.2f\n", median(repaintMs));
    std::fflush(stdout);

    window->close();
    return 0;
}
