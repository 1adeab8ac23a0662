// SPDX-License-Identifier: MIT
#include "tests/guisupport/logfollower.h"

#include "protocol/bytetext.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"
#include "widgets/logview.h"

#include <QFile>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>

namespace {

// The emptying rule, written out here apart from the monitor's own code.
bool empties(qsizetype hexLength)
{
    // Between 601 and 1000 characters the log keeps growing; only exactly 600, or 1001 and up,
    // empties it.
    return hexLength == 600 || hexLength > 1000;
}

// Takes capital digits only; a lower-case letter gives -1, which makes parseEntries refuse the
// text.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// " 6 15 41" to the bytes 06 15 41; false when the text is no such list.
bool parseEntries(QStringView entries, QByteArray& bytes)
{
    qsizetype i = 0;
    while (i < entries.size()) {
        if (entries[i] != u' ')
            return false;
        ++i;
        int value = 0;
        int digits = 0;
        while (i < entries.size() && entries[i] != u' ') {
            const int digit = hexDigit(entries[i]);
            // At most two digits and no leading zero: "0" passes as a zero byte, while "06" is
            // refused because value is still 0 at its second digit.
            if (digit < 0 || ++digits > 2 || (digits == 2 && value == 0))
                return false;
            // For "41", value goes from 4 to 4 * 16 + 1 = 65.
            value = value * 16 + digit;
            ++i;
        }
        // A blank with no digit after it, doubled or at the end, is no entry.
        if (digits == 0)
            return false;
        bytes.append(char(value));
    }
    return true;
}

}  // namespace

// The lengths the logs have now are the baseline, so text already in them is not counted as
// received.
LogFollower::LogFollower(QWidget& window)
    : QObject(&window), text2_(findControl<widgets::LogView>(window, "Text2")),
      text3_(findControl<widgets::LogView>(window, "Text3")), textLength_(text2_->length()),
      hexLength_(text3_->length())
{
    // Either log's change marks the notification as one that brought data; follow() clears the
    // mark when it uses it.
    for (const widgets::LogView* log : {text2_, text3_})
        connect(log, &widgets::LogView::textChanged, this, [this] { changed_ = true; });
    connect(findControl<serial::MSComm>(window, "MSComm1"), &serial::MSComm::OnComm, this, &LogFollower::follow);
}

void LogFollower::follow()
{
    ++notifications_;
    // Not a data notification, or one whose reading failed. (The lengths
    // alone cannot tell: emptied logs often regain the lengths they had.)
    if (!changed_)
        return;
    changed_ = false;

    const QString text = text2_->text();
    const QString hex = text3_->text();
    // Judged by the length before this notification, since that is what called for the emptying.
    const bool emptied = empties(hexLength_);
    // After an emptying the whole log is new; otherwise only the part past the old length is. With
    // an old length of 5, " 6 15 41" leaves " 41". The min keeps sliced() within range when a log
    // came out shorter than before.
    const QStringView textEntry =
        emptied ? QStringView(text) : QStringView(text).sliced(std::min(textLength_, text.size()));
    const QStringView hexEntries =
        emptied ? QStringView(hex) : QStringView(hex).sliced(std::min(hexLength_, hex.size()));
    const qsizetype textBefore = textLength_;
    const qsizetype hexBefore = hexLength_;
    // Moved on before the checks, so that after a fault the next notification is still measured
    // from the logs as they now stand.
    textLength_ = text.size();
    hexLength_ = hex.size();

    QByteArray chunk;
    if (!parseEntries(hexEntries, chunk)) {
        setFault(QStringLiteral("notification %1: the hex log grew from %2 to %3 characters by \"%4\"")
                     .arg(notifications_)
                     .arg(hexBefore)
                     .arg(hex.size())
                     .arg(hexEntries.left(80)));
        return;
    }
    // The text log must show the same bytes, so its expected entry is built from the chunk parsed
    // out of the hex log.
    if (textEntry != QString(u' ' + protocol::logText(chunk))) {
        setFault(QStringLiteral("notification %1: the text log grew from %2 to %3 characters, "
                                "not by a blank and the %4 bytes the hex log shows")
                     .arg(notifications_)
                     .arg(textBefore)
                     .arg(text.size())
                     .arg(chunk.size()));
        return;
    }
    // The totals and the signal come only after both logs agreed; a faulty notification adds to
    // notifications_ alone.
    if (emptied)
        ++trims_;
    bytes_ += chunk.size();
    for (const char byte : chunk)
        ++counts_[quint8(byte)];
    emit logged(chunk);
}

void LogFollower::setFault(const QString& what)
{
    // Later faults may only follow from the first, so the first is kept.
    if (fault_.isEmpty())
        fault_ = what;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // From a line such as "VmRSS:   1234 kB", dropping the six-character label, trimming and
    // splitting at the blank leaves 1234.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
