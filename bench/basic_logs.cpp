// SPDX-License-Identifier: MIT
// What the basic edition's two receive logs cost as they grow. The real
// visor window runs offscreen on a pseudo-terminal behind the alias com1.
//
//  1. Ten million bytes go down the line from a writer thread; the window
//     logs them as they come. Resident memory before and after.
//  2. Time per appended chunk with each log at 0, 100 k and 1 M characters:
//     one notification's work on both logs (a blank and a byte in Text2, a
//     blank and its hex code in Text3) and the repaint that follows. The
//     same for a field that holds its text as one paragraph, for comparison.
//
//   basic_logs [megabytes, default 10]

#include "basic/basicpanel.h"
#include "bench/benchsupport.h"
#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"
#include "protocol/bytetext.h"
#include "tests/guisupport/messagecatcher.h"
#include "widgets/logview.h"
#include "widgets/screenpace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Kibibytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double miB(long kib)
{
    return kib / 1024.0;
}

struct Timing {
    double meanMs;
    double medianMs;
    double worstMs;
};

// Times `count` runs of append, each followed by the repaint it causes.
template <typename Append>
Timing time(int count, Append append)
{
    std::vector<double> samples;
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        append(i);
        QCoreApplication::processEvents();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    double sum = 0;
    for (const double sample : samples)
        sum += sample;
    std::sort(samples.begin(), samples.end());
    return {sum / count, samples[samples.size() / 2], samples.back()};
}

// Log text of `characters` characters made of entries like the ones that come.
QString filler(qsizetype characters, QStringView entry)
{
    QString text;
    text.reserve(characters);
    while (text.size() < characters)
        text += entry;
    text.truncate(characters);
    return text;
}

int fail(const char* what)
{
    std::fprintf(stderr, "basic_logs: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    bench::preferOffscreen();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("visor"));
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 10;
    if (megabytes < 1)
        return fail("the size is a whole number of megabytes, 1 or more");

    linekit::RuntimeAliases aliases;
    linekit::PseudoTerminal line;
    if (!aliases.isValid() || !line.isOpen() || !aliases.link(1, line.devicePath()))
        return fail("no pseudo-terminal behind com1");
    MessageCatcher catcher;
    BasicPanel window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || catcher.count() != 0)
        return fail("the window did not open port 1");
    auto* text2 = window.findChild<widgets::LogView*>(QStringLiteral("Text2"));
    auto* text3 = window.findChild<widgets::LogView*>(QStringLiteral("Text3"));
    auto* comm = window.findChild<serial::MSComm*>(QStringLiteral("MSComm1"));
    long notifications = 0;
    QObject::connect(comm, &serial::MSComm::OnComm, [&notifications] { ++notifications; });

    // 1. Bytes down the line.
    const long residentBefore = statusKiB("VmRSS");
    const qsizetype total = megabytes * 1'000'000;
    const QByteArray marker("0123456789");
    QByteArray pattern;
    for (int i = 0; i < 4096; ++i)
        pattern += static_cast<char>('a' + i % 26);
    std::atomic<bool> written{false};
    std::atomic<bool> writeFailed{false};
    QElapsedTimer clock;
    clock.start();
    std::thread writer([&] {
        for (qsizetype sent = 0; sent < total - marker.size(); sent += pattern.size()) {
            if (!line.write(pattern.left(total - marker.size() - sent), std::chrono::seconds(60))) {
                writeFailed = true;
                break;
            }
        }
        if (!writeFailed && !line.write(marker, std::chrono::seconds(60)))
            writeFailed = true;
        written = true;
    });
    QEventLoop waiting;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (writeFailed || (written && text2->text().remove(u' ').endsWith(QLatin1String(marker))))
            waiting.quit();
    });
    check.start(200);
    waiting.exec();
    writer.join();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (writeFailed)
        return fail("the line stopped taking bytes");
    std::printf("Received %lld bytes in %.1f s (%.0f kB/s), %ld notifications\n", static_cast<long long>(total),
                seconds, total / seconds / 1000, notifications);
    std::printf("  Text2 %lld characters, Text3 %lld characters\n", static_cast<long long>(text2->length()),
                static_cast<long long>(text3->length()));
    std::printf("  resident memory: %.1f MiB before, %.1f MiB after, peak %.1f MiB\n", miB(residentBefore),
                miB(statusKiB("VmRSS")), miB(statusKiB("VmHWM")));

    // 2. Time per appended chunk. The window's pace would hold most chunks
    // back for a later repaint; without it each one goes in and is painted.
    text2->setPace(nullptr);
    text3->setPace(nullptr);
    delete window.findChild<widgets::ScreenPace*>();
    constexpr qsizetype kSizes[] = {0, 100'000, 1'000'000};
    std::printf("\nTime per chunk (one byte: \" A\" to Text2, \" 41\" to Text3, then the repaint), ms\n");
    std::printf("%-12s %-26s %8s %8s %8s\n", "log size", "log", "mean", "median", "worst");
    for (const qsizetype size : kSizes) {
        window.Command1_Click();
        text2->appendText(filler(size, u" A"));
        text3->appendText(filler(size, u" 41"));
        const Timing logs = time(2000, [&](int) {
            text2->appendText(u' ' + protocol::logText(QByteArray("A")));
            text3->appendText(QStringLiteral(" 41"));
        });
        std::printf("%-12lld %-26s %8.3f %8.3f %8.3f\n", static_cast<long long>(size), "both logs of the window",
                    logs.meanMs, logs.medianMs, logs.worstMs);
    }
    std::printf("  resident memory with both logs at %lld characters: %.1f MiB\n",
                static_cast<long long>(text2->length()), miB(statusKiB("VmRSS")));

    // The same field without blocks: one paragraph, laid out whole each time.
    widgets::PlainField paragraph;
    paragraph.setFixedSize(text2->size());
    paragraph.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    paragraph.show();
    if (!QTest::qWaitForWindowExposed(&paragraph))
        return fail("the comparison field did not show");
    for (const qsizetype size : kSizes) {
        paragraph.setText(filler(size, u" A"));
        QCoreApplication::processEvents();
        const Timing one = time(size >= 1'000'000 ? 3
                                    : size > 0    ? 20
                                                  : 2000,
                                [&](int) {
                                    QTextCursor end(paragraph.document());
                                    end.movePosition(QTextCursor::End);
                                    end.insertText(QStringLiteral(" A"));
                                });
        std::printf("%-12lld %-26s %8.3f %8.3f %8.3f\n", static_cast<long long>(size), "one paragraph, one field",
                    one.meanMs, one.medianMs, one.worstMs);
    }
    return 0;
}
