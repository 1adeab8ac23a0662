// SPDX-License-Identifier: MIT
#include "rm52sim/view.h"

#include "protocol/bytetext.h"

#include <QStringEncoder>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace rm52sim {

namespace {

// How many of the latest bytes each way the interactive view shows.
constexpr qsizetype kRecentBytes = 16;

// Single exit for both views' text, apart from the screen's restore sequence in the destructor.
// The text is converted to the system's encoding first, so the count compared is in bytes, not
// characters. Flushing here lets a script on the other end of a pipe see a line at once, and makes
// a failed write surface in this call instead of a later one.
void writeOut(const QString& text)
{
    QStringEncoder encode(QStringEncoder::System);
    const QByteArray bytes = encode(text);
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot write to standard output");
    }
}

void writeLine(const QString& line)
{
    writeOut(line + u'\n');
}

// Appends first and trims the front after, so the newest bytes survive: 14 held plus 5 new make
// 19, and the oldest 3 go. A single block longer than 16 bytes leaves just its own last 16.
void keepRecent(QByteArray& recent, const QByteArray& more)
{
    recent.append(more);
    if (recent.size() > kRecentBytes)
        recent.remove(0, recent.size() - kRecentBytes);
}

}  // namespace

PrintView::PrintView(int port) : port_(port) {}

void PrintView::started(const QString& alias, const QString& device)
{
    // The port goes in first, then alias and device in one call, which fills both places in a
    // single pass. A "%3" inside the alias is therefore left as it is.
    writeLine(QStringLiteral("port com%1 %2 %3").arg(port_).arg(alias, device));
}

void PrintView::received(const QByteArray&, const QList<Outcome>& outcomes)
{
    // Outcomes are printed in list order, and within one outcome the display line comes before the
    // reply line. Scripts can rely on that sequence. The raw bytes are not printed.
    for (const Outcome& outcome : outcomes) {
        if (outcome.display)
            writeLine(displayReport(*outcome.display));
        if (const std::optional<QString> reply = replyReport(outcome))
            writeLine(*reply);
    }
}

void PrintView::sent(const QByteArray& sent, const QByteArray& dropped)
{
    if (!sent.isEmpty())
        writeLine(QStringLiteral("sent ") + hexBytes(sent));
    // Shares the method for dropped replies, so lost keys and lost replies read alike. When both
    // arrays are empty nothing is printed.
    repliesDropped(dropped);
}

void PrintView::repliesDropped(const QByteArray& dropped)
{
    if (!dropped.isEmpty())
        writeLine(QStringLiteral("dropped ") + hexBytes(dropped));
}

// The terminal is kept by reference and read at each redraw, so it must outlive this view.
ScreenView::ScreenView(const Terminal& terminal, int port) : terminal_(terminal), port_(port)
{
    writeOut(QStringLiteral("\x1b[?1049h\x1b[?25l"));  // alternate screen, no cursor
}

ScreenView::~ScreenView()
{
    // Undoes the constructor's two switches in reverse order. It goes past writeOut because an
    // exception leaving a destructor would end the program; a failure is reported on standard
    // error instead.
    const char restore[] = "\x1b[?25h\x1b[?1049l";
    if (std::fputs(restore, stdout) < 0 || std::fflush(stdout) != 0)
        std::perror("rm52sim: cannot restore the terminal screen");
}

void ScreenView::started(const QString& alias, const QString& device)
{
    line_ = QStringLiteral("com%1  %2 -> %3").arg(port_).arg(alias, device);
    redraw();
}

// The outcomes are not needed, since redraw reads the terminal's current state. An empty array, as
// for a timeout, still redraws because the counts or display may have changed.
void ScreenView::received(const QByteArray& bytes, const QList<Outcome>&)
{
    keepRecent(received_, bytes);
    redraw();
}

void ScreenView::sent(const QByteArray& sent, const QByteArray& dropped)
{
    keepRecent(sent_, sent);
    // A running total for the life of the view, shared by lost keys and lost replies and not
    // reset.
    dropped_ += dropped.size();
    redraw();
}

void ScreenView::repliesDropped(const QByteArray& dropped)
{
    dropped_ += dropped.size();
    redraw();
}

// Builds the whole picture and sends it in one write from the top left corner, without clearing
// first. Each row erases to its right, so a shorter row leaves no remains of a longer one, and the
// final escape clears what lies below.
void ScreenView::redraw()
{
    const Display& display = terminal_.currentDisplay();
    const Counts& counts = terminal_.currentCounts();
    const TerminalOptions& options = terminal_.options();
    const QString border = u'+' + QString(Display::kColumns, u'-') + u'+';

    QStringList rows;
    rows << QStringLiteral("rm52sim  ") + line_ << border;
    for (int number = 1; number <= Display::kLines; ++number) {
        QString row = QString(protocol::logText(display.line(number)));
        if (Display::lineOf(display.address()) == number) {
            // Columns count from 1 and string positions from 0, so column 1 is position 0. The
            // escapes go in around that one character, which relies on the row text having one
            // character for each display column.
            const int at = Display::columnOf(display.address()) - 1;
            row = row.left(at) + QStringLiteral("\x1b[7m") + row.at(at) + QStringLiteral("\x1b[27m") + row.mid(at + 1);
        }
        rows << u'|' + row + u'|';
    }
    rows << border;
    rows << QStringLiteral("cursor    line %1, column %2 (address %3)")
                .arg(Display::lineOf(display.address()))
                .arg(Display::columnOf(display.address()))
                .arg(hexBytes(QByteArray(1, char(display.address()))));
    rows << QStringLiteral("frames %1   ACKs %2   NAKs %3").arg(counts.frames).arg(counts.acks).arg(counts.naks);
    rows << QStringLiteral("received  ") + hexBytes(received_);
    rows << QStringLiteral("sent      ") + hexBytes(sent_);
    QStringList settings{QStringLiteral("timeout %1 ms").arg(options.timeoutMs)};
    if (options.nakEvery > 0)
        settings << QStringLiteral("NAK every %1 frames").arg(options.nakEvery);
    if (options.silent)
        settings << QStringLiteral("silent");
    rows << QStringLiteral("options   ") + settings.join(QStringLiteral(", "));
    if (dropped_ > 0)
        rows << QStringLiteral("dropped   %1 bytes the line did not take (is the console reading?)").arg(dropped_);
    rows << QString() << QStringLiteral("Keys typed here are sent as their bytes.  Ctrl-] or Ctrl-C quits.");

    // Raw mode leaves no newline translation: every row ends in CR LF.
    writeOut(QStringLiteral("\x1b[H") + rows.join(QStringLiteral("\x1b[K\r\n")) + QStringLiteral("\x1b[K\x1b[J"));
}

}  // namespace rm52sim
