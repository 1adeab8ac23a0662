// SPDX-License-Identifier: MIT
// Random notifications, event codes, counter and log texts and echo values
// through the receive monitor's core, held against the rules it implements:
// every byte in the hex log (or gone with a trim that came before it),
// counters exact, echoes exactly the bytes other than ACK and NAK when the
// echo option is 1.
#include "monitor/counter.h"
#include "monitor/receive.h"
#include "protocol/bytetext.h"
#include "protocol/frames.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    QByteArray bytes(size_t count)
    {
        count = std::min(count, size_ - at_);
        QByteArray bytes(reinterpret_cast<const char*>(data_ + at_), qsizetype(count));
        at_ += count;
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The panel fields the monitor works on.
struct Panel {
    QString text2, text3, text6 = "0", text7 = "0";
    bool echo = false;
};

// One NAK or error count on a counter text; a number beyond a double leaves
// the text as it is.
void countOne(QString& counter, bool& uncounted)
{
    if (const std::optional<QString> sum = monitor::addOne(counter))
        counter = *sum;
    else
        uncounted = true;
}

void checkCounter(const monitor::CounterResult& result, const QString& before, const QString& after, bool counted,
                  bool uncounted)
{
    check(result.outOfRange == uncounted, "a counter beyond a double is left uncounted");
    check(result.changed == (counted && !uncounted), "counter written when counted");
    if (!result.changed)
        check(result.text == before, "an uncounted counter keeps its text");
    check(result.text == after, "counter equals one count per byte");
}

void notify(Panel& panel, int eventCode, const QByteArray& chunk)
{
    if (eventCode != 2)
        return;  // the handler reads nothing and changes nothing
    const monitor::ChunkOutcome outcome =
        monitor::processChunk(chunk, {panel.text3.size(), panel.text6, panel.text7, panel.echo});

    // The panel the rules give, one byte at a time.
    Panel next = panel;
    const qsizetype length = panel.text3.size();
    const bool trims = length == 600 || length > 1000;
    check(outcome.trimLogs == trims, "trim rule");
    if (trims) {
        next.text2.clear();
        next.text3.clear();
    }
    QString hex;
    QList<QByteArray> echoes;
    bool anyNak = false, anyOther = false, nakUncounted = false, otherUncounted = false;
    for (const char c : chunk) {
        const quint8 byte = quint8(c);
        hex += ' ' + protocol::hexText(byte);
        if (byte == protocol::kNakByte) {
            anyNak = true;
            countOne(next.text6, nakUncounted);
        } else if (byte != protocol::kAckByte) {
            anyOther = true;
            countOne(next.text7, otherUncounted);
            if (panel.echo)
                echoes.append(protocol::BuildTextFrame(QByteArray(1, c), false));
        }
    }
    check(outcome.textLogEntry == ' ' + protocol::logText(chunk), "text-log entry");
    check(outcome.hexLogEntries == hex, "one hex entry per byte");
    check(outcome.echoFrames == echoes, "echo frames");
    next.text2 += outcome.textLogEntry;
    next.text3 += hex;
    checkCounter(outcome.nakCounter, panel.text6, next.text6, anyNak, nakUncounted);
    checkCounter(outcome.errorCounter, panel.text7, next.text7, anyOther, otherUncounted);
    panel = next;
}

}  // namespace

// libFuzzer calls its entry point by this name.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    Panel panel;
    while (!in.empty()) {
        switch (in.byte() % 5) {
        case 0:
        case 1: {
            int eventCode = 2;
            if (in.byte() % 3 == 0) {
                const int low = in.byte();
                eventCode = low | in.byte() << 8;
            }
            notify(panel, eventCode, in.bytes(in.byte()));
            break;
        }
        case 2:
            // Only byte 2 ticks the option, so that the corpus keeps its meaning.
            panel.echo = in.byte() == 2;
            break;
        case 3: {
            QString& counter = in.byte() & 1 ? panel.text6 : panel.text7;
            counter = QString::fromLatin1(in.bytes(in.byte() % 24));
            break;
        }
        case 4:
            // The operator edits the hex log, e.g. right up to a trim length.
            panel.text3 = QString(in.byte() * 5, 'x');
            break;
        }
    }
    return 0;
}
