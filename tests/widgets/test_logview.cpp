// SPDX-License-Identifier: MIT
#include "tests/guisupport/pacedlog.h"
#include "tests/guisupport/shown.h"
#include "tests/guisupport/stylescope.h"
#include "tests/support/patience.h"
#include "widgets/logview.h"
#include "widgets/screenpace.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <utility>

using widgets::LogView;

// Drives a LogView in a real window and measures it three ways: its text, length and cursors
// against the strings appended, its pixels against a full repaint, and its accessible interface
// against the same strings. The paced tests must make their checks on held text before the event
// loop runs again, as the next repaint puts that text into the document.
class TestLogView : public QObject {
    Q_OBJECT

private slots:
    void logAppendsWithoutTouchingTheOperator();
    void logFollowsNewestUnlessScrolledUp();
    void logShowsWhatAFullRepaintShows_data();
    void logShowsWhatAFullRepaintShows();
    void logReadsAsOneTextToAssistiveTechnology_data();
    void logReadsAsOneTextToAssistiveTechnology();
    void heldLogTextReadsToAssistiveTechnology();
    void pacedLogHoldsTextForTheRepaint_data();
    void pacedLogHoldsTextForTheRepaint();
};

void TestLogView::logAppendsWithoutTouchingTheOperator()
{
    LogView log;
    log.resize(193, 225);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    log.appendText(QStringLiteral(" first"));
    QTextCursor selection(log.document());
    selection.setPosition(1);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    log.setTextCursor(selection);
    // A marker in the document shows whether its text was rebuilt.
    QTextCursor marker(log.document());
    marker.setPosition(3);

    log.appendText(QStringLiteral(" \u2406\u00A0x"));
    QCOMPARE(log.text(), QStringLiteral(" first \u2406\u00A0x"));
    QCOMPARE(log.length(), 10);
    QCOMPARE(log.textCursor().anchor(), 1);
    QCOMPARE(log.textCursor().position(), 4);
    // Taking the text out and putting it back would have moved this cursor off 3, even with the
    // same text and selection at the end.
    QCOMPARE(marker.position(), 3);

    // A cursor standing at the end stays there too.
    QTextCursor atEnd(log.document());
    atEnd.movePosition(QTextCursor::End);
    log.setTextCursor(atEnd);
    const int end = atEnd.position();
    log.appendText(QStringLiteral(" 6"));
    // By default a QTextCursor at the place of an insertion moves along with it. The log must hold
    // the operator's cursor back: it stays at 10 while the length grows to 12.
    QCOMPARE(log.textCursor().position(), end);
    QCOMPARE(log.textCursor().anchor(), end);
    QCOMPARE(log.length(), 12);
    QVERIFY(!log.document()->isUndoAvailable());

    log.clear();
    QCOMPARE(log.length(), 0);
    QCOMPARE(log.text(), QString());
    QCOMPARE(log.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void TestLogView::logFollowsNewestUnlessScrolledUp()
{
    LogView log;
    log.resize(189, 225);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QScrollBar* bar = log.verticalScrollBar();
    for (int i = 0; i < 200; ++i)
        log.appendText(QStringLiteral(" 15"));
    // Without a range to scroll, the next comparison would pass as 0 equal to 0.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QTextCursor last(log.document());
    last.movePosition(QTextCursor::End);
    QVERIFY(log.viewport()->rect().contains(log.cursorRect(last)));

    bar->setValue(0);
    const int maximum = bar->maximum();
    for (int i = 0; i < 100; ++i)
        log.appendText(QStringLiteral(" 41"));
    QVERIFY(bar->maximum() > maximum);
    QCOMPARE(bar->value(), 0);
}

void TestLogView::logShowsWhatAFullRepaintShows_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("scrolledUp");
    // A line is 39 characters and a break, so left(16) has no break and wraps by width alone,
    // repeated(3) arrives as 120 characters at once, and 60 pieces make 2400 characters for a
    // capacity of 400.
    const QString line = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abc\n");
    for (const char* style : kStyles) {
        styleRow(style, "hex entries that wrap") << QStringLiteral(" 4A") << 150 << 0 << false;
        // Each piece carries the last word on: at a line's end the word moves
        // on to the next line, away from where the line ended before.
        styleRow(style, "words carried on by the next piece") << QStringLiteral("ab c") << 150 << 0 << false;
        styleRow(style, "right-to-left words") << QStringLiteral("\u05D0\u05D1 \u05D2") << 150 << 0 << false;
        styleRow(style, "lines in bursts") << line.left(16) << 120 << 0 << false;
        styleRow(style, "each ending in a break") << line << 40 << 0 << false;
        styleRow(style, "pieces past a block's length") << line.repeated(3) << 12 << 0 << false;
        styleRow(style, "at capacity") << line << 60 << 400 << false;
        styleRow(style, "scrolled up") << line.left(16) << 120 << 0 << true;
    }
}

void TestLogView::logShowsWhatAFullRepaintShows()
{
    QFETCH(QString, style);
    QFETCH(QString, piece);
    QFETCH(int, pieces);
    QFETCH(int, capacity);
    QFETCH(bool, scrolledUp);

    // The log and its scroll bar repaint only what an append changed; the
    // screen must still show what painting them whole shows.
    const StyleScope styled(style);
    // Fails the row if the style asked for is not the one in force, which would otherwise test
    // another style under its name.
    QCOMPARE(QApplication::style()->name(), style.toLower());
    LogView log;
    // An unfocused log draws no blinking cursor, which could differ between the two pictures.
    log.setFocusPolicy(Qt::NoFocus);
    log.setCapacity(capacity);
    log.resize(189, 225);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // The window is read back from the screen. QWidget::grab() would paint the log afresh and so
    // hide a repaint that was missed.
    const auto onScreen = [&log] {
        return log.screen()->grabWindow(log.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (int i = 0; i < pieces; ++i) {
        log.appendText(piece);
        if (scrolledUp && i == pieces / 2)
            log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum() / 2);
        // Lets this piece be painted before the next comes. Without it the appends would share one
        // repaint, and a stale line left by a single append could go unseen.
        QCoreApplication::processEvents();
    }
    const QImage painted = onScreen();
    log.viewport()->repaint();
    log.verticalScrollBar()->repaint();
    log.repaint();
    QCOMPARE(painted, onScreen());
}

void TestLogView::logReadsAsOneTextToAssistiveTechnology_data()
{
    QTest::addColumn<QStringList>("arrivals");

    QStringList hex;
    for (int i = 0; i < 400; ++i)
        hex << u' ' + QString::number(i * 37 % 256, 16).toUpper();
    QTest::newRow("hex log, entry by entry") << hex;
    QStringList text;
    for (int i = 0; i < 300; ++i)
        text << (i % 17 == 0 ? QStringLiteral(" \n") : QStringLiteral(" ab"));
    QTest::newRow("text log with line breaks") << text;
    QTest::newRow("one long arrival") << QStringList{QString(1800, u'7')};
    QTest::newRow("empty") << QStringList{};
}

void TestLogView::logReadsAsOneTextToAssistiveTechnology()
{
    QFETCH(QStringList, arrivals);

    LogView log;
    log.resize(193, 225);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QString expected;
    for (const QString& arrival : arrivals) {
        log.appendText(arrival);
        expected += arrival;
    }
    QCOMPARE(log.text(), expected);
    // The loop over block meetings further down does nothing for a single block, so this makes
    // sure long text gives it some.
    if (expected.size() > 2 * LogView::kBlockLength)
        QVERIFY(log.document()->blockCount() > 2);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&log);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().multiLine);
    QCOMPARE(accessible->text(QAccessible::Value), expected);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(expected.size()));
    QCOMPARE(text->text(0, text->characterCount()), expected);
    // Characters are read one by one as well, since a read of the whole text could be right while
    // a range that starts or ends at a block meeting is off by one.
    for (int offset = 0; offset < expected.size(); ++offset)
        QCOMPARE(text->text(offset, offset + 1), expected.mid(offset, 1));

    // Where two blocks meet, offsets name what the log holds there: the
    // selection, the cursor and the characters on the screen.
    for (QTextBlock block = log.document()->firstBlock().next(); block.isValid(); block = block.next()) {
        // Takes off one for each block end before this block, as those are in the document and not
        // in the log's text. With blocks of 100 characters, the third starts at position 202, its
        // number is 2, and the offset is 200.
        const int meet = block.position() - block.blockNumber();
        text->setSelection(0, meet - 3, meet + 3);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(meet - 3, meet + 3));
        log.copy();
        // Three characters from either side must come out as six in a row, with no line break for
        // the block end between them.
        QCOMPARE(QGuiApplication::clipboard()->text(), expected.mid(meet - 3, 6));
        text->setCursorPosition(meet);
        QCOMPARE(text->cursorPosition(), meet);
        for (const int offset : {meet - 1, meet}) {
            // An offset must lead to a place and back. It is scrolled into view first so that the
            // place is on the screen, and the point is taken at the character's left edge, as one
            // past its middle may count as the next offset.
            text->scrollToSubstring(offset, offset + 1);
            const QRect place = text->characterRect(offset);
            QVERIFY(!place.isEmpty());
            QCOMPARE(text->offsetAtPoint(QPoint(place.left(), place.center().y())), offset);
        }
    }

    // Typing goes where the cursor was put.
    const int middle = int(expected.size() / 2);
    text->setCursorPosition(middle);
    QTest::keyClick(&log, Qt::Key_Z);
    // insert() changes expected itself, so the line after compares with the z in it too. In the
    // empty row middle is 0 and the result is just "z".
    QCOMPARE(log.text(), expected.insert(middle, u'z'));
    QCOMPARE(text->text(0, text->characterCount()), expected);
}

void TestLogView::heldLogTextReadsToAssistiveTechnology()
{
    PacedLog paced;
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    LogView* log = paced.log;
    QString all(3 * LogView::kBlockLength, u'x');
    log->setText(all);
    for (int i = 0; i < 100; ++i) {
        const QString entry = QStringLiteral(" 4") + QString::number(i % 10);
        log->appendText(entry);
        all += entry;
    }
    QVERIFY(!showsAll(*log));

    // Held text is part of the log for assistive technology too, though not
    // on the screen yet.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(log)->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(all.size()));
    QCOMPARE(text->text(0, text->characterCount()), all);
    QCOMPARE(QAccessible::queryAccessibleInterface(log)->text(QAccessible::Value), all);
    // A character not laid out yet has no place, and an empty rectangle says so; the last offset
    // is asked again once the text has gone in.
    QVERIFY(text->characterRect(text->characterCount() - 1).isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(showsAll(*log), kPatience);
    QCOMPARE(text->text(0, text->characterCount()), all);
    const int last = text->characterCount() - 1;
    text->scrollToSubstring(last, last + 1);
    const QRect place = text->characterRect(last);
    QVERIFY(!place.isEmpty());
    QCOMPARE(text->offsetAtPoint(QPoint(place.left(), place.center().y())), last);
}

// What puts an end to holding text back. The first three bring it into the document, the last
// throws it away.
enum class HeldTextEnds { Repaint, Key, Click, Clear };
Q_DECLARE_METATYPE(HeldTextEnds)

void TestLogView::pacedLogHoldsTextForTheRepaint_data()
{
    QTest::addColumn<HeldTextEnds>("ends");
    QTest::newRow("the window's repaint") << HeldTextEnds::Repaint;
    QTest::newRow("a key of the operator") << HeldTextEnds::Key;
    QTest::newRow("a click of the operator") << HeldTextEnds::Click;
    QTest::newRow("emptying the log") << HeldTextEnds::Clear;
}

void TestLogView::pacedLogHoldsTextForTheRepaint()
{
    QFETCH(HeldTextEnds, ends);

    PacedLog paced;
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    LogView* log = paced.log;
    log->setText(QStringLiteral("start"));
    // toRawText() reads the document itself, so unlike text() it leaves out what is held. The
    // start has to be in before insertions are counted.
    QCOMPARE(log->document()->toRawText(), QStringLiteral("start"));

    int insertions = 0;
    connect(log->document(), &QTextDocument::contentsChange, this,
            [&](int, int, int added) { insertions += added > 0; });
    QString all = QStringLiteral("start");
    // Entries that fit one block, so that its text stays one piece.
    for (int i = 0; all.size() + 3 < LogView::kBlockLength; ++i) {
        // Each entry adds three to a length that starts at 5. Were kBlockLength 20, the loop would
        // go 8, 11, 14, 17 and stop, as 17 + 3 is not below 20.
        const QString entry = QStringLiteral(" 4") + QString::number(i % 10);
        log->appendText(entry);
        all += entry;
    }
    // Held back, yet part of the log for every reader.
    QCOMPARE(insertions, 0);
    QVERIFY(!showsAll(*log));
    QCOMPARE(log->text(), all);
    QCOMPARE(log->length(), all.size());

    switch (ends) {
    case HeldTextEnds::Repaint:
        QTRY_VERIFY_WITH_TIMEOUT(showsAll(*log), kPatience);
        // All the appends went in as one insertion.
        QCOMPARE(insertions, 1);
        QCOMPARE(log->document()->toRawText(), all);
        break;
    case HeldTextEnds::Key:
        log->setFocus();
        // The whole log is there for the key: the end is after the held text.
        QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(log, Qt::Key_X);
        QCOMPARE(log->document()->toRawText(), all + u'x');
        break;
    case HeldTextEnds::Click:
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        // Checked with no waiting, so the click itself has to bring the text in and not a repaint
        // that follows.
        QVERIFY(showsAll(*log));
        QCOMPARE(log->document()->toRawText(), all);
        break;
    case HeldTextEnds::Clear:
        log->clear();
        QCOMPARE(log->text(), QString());
        // The held text does not come back with the next repaint.
        QTest::qWait(4 * int(widgets::ScreenPace::kInterval.count()));
        QCOMPARE(log->text(), QString());
        QVERIFY(log->document()->isEmpty());
        break;
    }
    QVERIFY(showsAll(*log));
}

QTEST_MAIN(TestLogView)
#include "test_logview.moc"
