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

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
    QByteArray Bytes(size_t count)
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
void CountOne(QString& counter, bool& uncounted)
{
    if (const std::optional<QString> sum = monitor::AddOne(counter))
        counter = *sum;
    else
        uncounted = true;
}

void CheckCounter(const monitor::CounterResult& result, const QString& before, const QString& after, bool counted,
                  bool uncounted)
{
    Check(result.outOfRange == uncounted, "a counter beyond a double is left uncounted");
    Check(result.changed == (counted && !uncounted), "counter written when counted");
    if (!result.changed)
        Check(result.text == before, "an uncounted counter keeps its text");
    Check(result.text == after, "counter equals one count per byte");
}

void Notify(Panel& panel, int eventCode, const QByteArray& chunk)
{
    if (eventCode != 2)
        return;  // the handler reads nothing and changes nothing
    const monitor::ChunkOutcome outcome =
        monitor::ProcessChunk(chunk, {panel.text3.size(), panel.text6, panel.text7, panel.echo});

    // The panel the rules give, one byte at a time.
    Panel next = panel;
    const qsizetype length = panel.text3.size();
    const bool trims = length == 600 || length > 1000;
    Check(outcome.trimLogs == trims, "trim rule");
    if (trims) {
        next.text2.clear();
        next.text3.clear();
    }
    QString hex;
    QList<QByteArray> echoes;
    bool anyNak = false, anyOther = false, nakUncounted = false, otherUncounted = false;
    for (const char c : chunk) {
        const quint8 byte = quint8(c);
        hex += ' ' + protocol::HexText(byte);
        if (byte == protocol::kNakByte) {
            anyNak = true;
            CountOne(next.text6, nakUncounted);
        } else if (byte != protocol::kAckByte) {
            anyOther = true;
            CountOne(next.text7, otherUncounted);
            if (panel.echo)
                echoes.append(protocol::BuildTextFrame(QByteArray(1, c), false));
        }
    }
    Check(outcome.textLogEntry == ' ' + protocol::LogText(chunk), "text-log entry");
    Check(outcome.hexLogEntries == hex, "one hex entry per byte");
    Check(outcome.echoFrames == echoes, "echo frames");
    next.text2 += outcome.textLogEntry;
    next.text3 += hex;
    CheckCounter(outcome.nakCounter, panel.text6, next.text6, anyNak, nakUncounted);
    CheckCounter(outcome.errorCounter, panel.text7, next.text7, anyOther, otherUncounted);
    panel = next;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    Panel panel;
    while (!in.Empty()) {
        switch (in.Byte() % 5) {
        case 0:
        case 1: {
            int eventCode = 2;
            if (in.Byte() % 3 == 0) {
                const int low = in.Byte();
                eventCode = low | in.Byte() << 8;
            }
            Notify(panel, eventCode, in.Bytes(in.Byte()));
            break;
        }
        case 2:
            // Only byte 2 ticks the option, so that the corpus keeps its meaning.
            panel.echo = in.Byte() == 2;
            break;
        case 3: {
            QString& counter = in.Byte() & 1 ? panel.text6 : panel.text7;
            counter = QString::fromLatin1(in.Bytes(in.Byte() % 24));
            break;
        }
        case 4:
            // The operator edits the hex log, e.g. right up to a trim length.
            panel.text3 = QString(in.Byte() * 5, 'x');
            break;
        }
    }
    return 0;
}
