// SPDX-License-Identifier: MIT
#include "tools/rm52sim/view.h"

#include "protocol/bytetext.h"

#include <QStringEncoder>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace rm52sim {

namespace {

// How many of the latest bytes each way the interactive view shows.
constexpr qsizetype kRecentBytes = 16;

// Encodes the text for the system's locale and writes it whole or throws. The flush matters when
// the output goes to a pipe or a file, where a line would otherwise wait in the buffer.
void WriteOut(const QString& text)
{
    QStringEncoder encode(QStringEncoder::System);
    const QByteArray bytes = encode(text);
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot write to standard output");
    }
}

void WriteLine(const QString& line)
{
    WriteOut(line + u'\n');
}

void KeepRecent(QByteArray& recent, const QByteArray& more)
{
    // The oldest bytes go first: 14 held and 5 more make 19, so 3 are removed from the front and
    // 16 stay.
    recent.append(more);
    if (recent.size() > kRecentBytes)
        recent.remove(0, recent.size() - kRecentBytes);
}

}  // namespace

// PrintView keeps only the port number and writes plain lines as things happen, while ScreenView
// below keeps state and redraws the whole screen.
PrintView::PrintView(int port) : port_(port) {}

void PrintView::Started(const QString& alias, const QString& device)
{
    WriteLine(QStringLiteral("port com%1 %2 %3").arg(port_).arg(alias, device));
}

void PrintView::Received(const QByteArray&, const QList<Outcome>& outcomes)
{
    // A frame's display line comes before its reply line. An outcome with neither, as from a
    // silent terminal that only moved its address, prints nothing.
    for (const Outcome& outcome : outcomes) {
        if (outcome.display)
            WriteLine(DisplayReport(*outcome.display));
        if (const std::optional<QString> reply = ReplyReport(outcome))
            WriteLine(*reply);
    }
}

void PrintView::Sent(const QByteArray& sent, const QByteArray& dropped)
{
    // When the line takes only part of the replies, both a "sent" and a "dropped" line appear.
    if (!sent.isEmpty())
        WriteLine(QStringLiteral("sent ") + HexBytes(sent));
    RepliesDropped(dropped);
}

void PrintView::RepliesDropped(const QByteArray& dropped)
{
    if (!dropped.isEmpty())
        WriteLine(QStringLiteral("dropped ") + HexBytes(dropped));
}

// Holds a reference to the terminal, which must outlive the view, and reads its display, counts
// and options afresh at each redraw.
ScreenView::ScreenView(const Terminal& terminal, int port) : terminal_(terminal), port_(port)
{
    WriteOut(QStringLiteral("\x1b[?1049h\x1b[?25l"));  // alternate screen, no cursor
}

ScreenView::~ScreenView()
{
    // Undoes the constructor's sequence in reverse order. It avoids WriteOut, which may throw, and
    // reports a failure on standard error.
    const char restore[] = "\x1b[?25h\x1b[?1049l";
    if (std::fputs(restore, stdout) < 0 || std::fflush(stdout) != 0)
        std::perror("rm52sim: cannot restore the terminal screen");
}

void ScreenView::Started(const QString& alias, const QString& device)
{
    line_ = QStringLiteral("com%1  %2 -> %3").arg(port_).arg(alias, device);
    Redraw();
}

void ScreenView::Received(const QByteArray& bytes, const QList<Outcome>&)
{
    // The outcomes are not needed, because Redraw asks the terminal itself; the terminal must
    // therefore have handled these bytes before this call.
    KeepRecent(received_, bytes);
    Redraw();
}

void ScreenView::Sent(const QByteArray& sent, const QByteArray& dropped)
{
    KeepRecent(sent_, sent);
    // A running total, unlike the sent bytes, of which only the latest are kept.
    dropped_ += dropped.size();
    Redraw();
}

void ScreenView::RepliesDropped(const QByteArray& dropped)
{
    dropped_ += dropped.size();
    Redraw();
}

// Draws over the old screen from the top left corner instead of clearing it first, which would
// flicker. Each row erases the rest of its line and the last sequence erases all below, so a row
// that got shorter leaves nothing old behind.
void ScreenView::Redraw()
{
    const Display& display = terminal_.CurrentDisplay();
    const Counts& counts = terminal_.CurrentCounts();
    const TerminalOptions& options = terminal_.Options();
    const QString border = u'+' + QString(Display::kColumns, u'-') + u'+';

    QStringList rows;
    rows << QStringLiteral("rm52sim  ") + line_ << border;
    for (int number = 1; number <= Display::kLines; ++number) {
        QString row = QString(protocol::LogText(display.Line(number)));
        if (Display::LineOf(display.Address()) == number) {
            // Columns count from 1 and string positions from 0, so column 1 is position 0. The
            // real cursor is hidden, and the character there is shown in reverse video instead.
            // This needs LogText to give one character for each cell.
            const int at = Display::ColumnOf(display.Address()) - 1;
            row = row.left(at) + QStringLiteral("\x1b[7m") + row.at(at) + QStringLiteral("\x1b[27m") + row.mid(at + 1);
        }
        rows << u'|' + row + u'|';
    }
    rows << border;
    rows << QStringLiteral("cursor    line %1, column %2 (address %3)")
                .arg(Display::LineOf(display.Address()))
                .arg(Display::ColumnOf(display.Address()))
                .arg(HexBytes(QByteArray(1, char(display.Address()))));
    rows << QStringLiteral("frames %1   ACKs %2   NAKs %3").arg(counts.frames).arg(counts.acks).arg(counts.naks);
    rows << QStringLiteral("received  ") + HexBytes(received_);
    rows << QStringLiteral("sent      ") + HexBytes(sent_);
    QStringList settings{QStringLiteral("timeout %1 ms").arg(options.timeoutMs)};
    // Options that are off are left out, so the row may read "timeout 50 ms, NAK every 3 frames"
    // or give the timeout alone.
    if (options.nakEvery > 0)
        settings << QStringLiteral("NAK every %1 frames").arg(options.nakEvery);
    if (options.silent)
        settings << QStringLiteral("silent");
    rows << QStringLiteral("options   ") + settings.join(QStringLiteral(", "));
    if (dropped_ > 0)
        rows << QStringLiteral("dropped   %1 bytes the line did not take (is the console reading?)").arg(dropped_);
    rows << QString() << QStringLiteral("Keys typed here are sent as their bytes.  Ctrl-] or Ctrl-C quits.");

    // Raw mode leaves no newline translation: every row ends in CR LF.
    WriteOut(QStringLiteral("\x1b[H") + rows.join(QStringLiteral("\x1b[K\r\n")) + QStringLiteral("\x1b[K\x1b[J"));
}

}  // namespace rm52sim
