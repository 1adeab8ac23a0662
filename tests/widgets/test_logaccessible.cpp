// SPDX-License-Identifier: MIT
// What assistive technology is told of a log's changes, with Qt's AT-SPI
// bridge active: tests/widgets/atspi-session.sh runs this program under an
// X server and an accessibility bus of its own.
#include "tests/guisupport/shown.h"
#include "widgets/logview.h"
#include "widgets/screenpace.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <tuple>

using widgets::LogView;

namespace {

// What a screen reader following the notices of one object holds, and where
// a notice disagreed with the object's text interface when it came.
struct Follower {
    // follow() drops events of other objects by comparing with this. It stays null until a test
    // sets it, so notices from widgets still being built and filled are not recorded.
    const QObject* watched = nullptr;
    // The test seeds this with the object's text and from then on only notices edit it, so
    // comparing it with the real text at the end shows a change that was lost, doubled or
    // misplaced.
    QString text;
    int changes = 0;
    QStringList misreads;
    // Every notice as it came: type, offset, characters removed, text inserted.
    QList<std::tuple<QAccessible::Event, int, int, QString>> notices;
    // Whether a receiver of contentsChange connected after the object's
    // document was set had run when a text notice came.
    const bool* laterReceiverRan = nullptr;
    // Once false it stays false. The flag behind laterReceiverRan has to be put back to false
    // before another edit, or the last edit's receiver counts against the next notice.
    bool noticedBeforeLaterReceiver = true;

    // Applies one change as a reader would: an insertion comes with 0 removed, a removal with
    // nothing inserted. Over "ab\ncdx", offset 1 with 3 removed leaves "adx".
    void noteChange(QAccessibleTextInterface* interface, QAccessible::Event type, int offset, int removed,
                    const QString& inserted)
    {
        notices.append({type, offset, removed, inserted});
        ++changes;
        if (laterReceiverRan && *laterReceiverRan)
            noticedBeforeLaterReceiver = false;
        // The bounds are those of the copy before this change. An insertion at the very end
        // passes, as offset + 0 equals the size; a change that does not fit is noted and not
        // applied, so the copy keeps its older text.
        if (offset < 0 || removed < 0 || offset + removed > text.size()) {
            misreads << QStringLiteral("%1 characters at %2 of %3").arg(removed).arg(offset).arg(text.size());
            return;
        }
        text.replace(offset, removed, inserted);
        // The object is asked at the moment of the notice, so text told too early or at a wrong
        // offset shows here. For a removal the range is empty and matches whatever went; a wrong
        // removal is left to the final comparison of text.
        const QString reads = interface->text(offset, offset + int(inserted.size()));
        if (reads != inserted)
            misreads << QStringLiteral("told \"%1\" at %2 of %3, reads \"%4\"")
                            .arg(QString(inserted).replace(u'\n', u'|'))
                            .arg(offset)
                            .arg(interface->characterCount())
                            .arg(QString(reads).replace(u'\n', u'|'));
    }
};

Follower follower;

void follow(QAccessibleEvent* event)
{
    if (event->object() != follower.watched)
        return;
    switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        break;
    default:
        // Other notices may come as the object goes, with no interface left (Qt 6.8).
        return;
    }
    QAccessibleInterface* object = event->accessibleInterface();
    QAccessibleTextInterface* interface = object ? object->textInterface() : nullptr;
    if (!interface) {
        follower.misreads << QStringLiteral("a text notice of type %1 with no text to read").arg(int(event->type()));
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* change = static_cast<const QAccessibleTextInsertEvent*>(event);
        follower.noteChange(interface, event->type(), change->changePosition(), 0, change->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* change = static_cast<const QAccessibleTextRemoveEvent*>(event);
        follower.noteChange(interface, event->type(), change->changePosition(), int(change->textRemoved().size()),
                            QString());
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* change = static_cast<const QAccessibleTextUpdateEvent*>(event);
        follower.noteChange(interface, event->type(), change->changePosition(), int(change->textRemoved().size()),
                            change->textInserted());
        break;
    }
    case QAccessible::TextCaretMoved: {
        const int told = static_cast<const QAccessibleTextCursorEvent*>(event)->cursorPosition();
        follower.notices.append({event->type(), told, 0, QString()});
        if (told != interface->cursorPosition())
            follower.misreads
                << QStringLiteral("cursor told at %1, is at %2").arg(told).arg(interface->cursorPosition());
        break;
    }
    case QAccessible::TextSelectionChanged: {
        const auto* change = static_cast<const QAccessibleTextSelectionEvent*>(event);
        const int from = std::min(change->selectionStart(), change->selectionEnd());
        const int to = std::max(change->selectionStart(), change->selectionEnd());
        int start = 0;
        int end = 0;
        interface->selection(0, &start, &end);
        // The ends are sorted, so a selection told backwards still compares. One with equal ends
        // selects nothing and is not held against the interface's answer.
        if (from != to && (from != start || to != end))
            follower.misreads
                << QStringLiteral("selection told %1 to %2, is %3 to %4").arg(from).arg(to).arg(start).arg(end);
        break;
    }
    default:
        break;
    }
}

// The offset where the log's first two blocks meet.
int firstMeeting(const LogView& log)
{
    // The log's text has no character for a block end, so its offsets fall one behind the
    // document's for each block passed. If the first block holds 100 characters, the second starts
    // at position 101 and the offset is 100. A single block gives -1.
    const QTextBlock second = log.document()->firstBlock().next();
    return second.isValid() ? second.position() - 1 : -1;
}

QString hexEntries(int entries)
{
    // 37 shares no factor with 256, so the values run through all 256 before one repeats, and
    // neighbours differ enough to expose a shifted offset. Nothing is padded: the first three
    // entries are " 0", " 25" and " 4A", so their lengths vary too.
    QString hex;
    for (int i = 0; i < entries; ++i)
        hex += u' ' + QString::number(i * 37 % 256, 16).toUpper();
    return hex;
}

}  // namespace

class TestLogAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void qtToldDocumentPositions();
    void logToldInItsOwnOffsets_data();
    void logToldInItsOwnOffsets();
};

void TestLogAccessible::initTestCase()
{
    // The bridge turns accessibility on once it has found the bus.
    QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: run under tests/widgets/atspi-session.sh");
}

void TestLogAccessible::init()
{
    // The last row's follower points at a widget, and perhaps a flag, that lived in a test
    // function since returned.
    follower = Follower();
    // A log made after this puts its translation in front of it.
    QAccessible::installUpdateHandler(follow);
}

void TestLogAccessible::cleanup()
{
    // Qt holds a single update handler, so this also takes off a translation that a log put in
    // front of follow().
    QAccessible::installUpdateHandler(nullptr);
}

void TestLogAccessible::qtToldDocumentPositions()
{
    // Qt's own notices of a plain text edit count document positions, block
    // ends included, and come from the document's contentsChange ahead of a
    // receiver connected after the document was set. The log's translation
    // of them rests on both.
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("ab\ncd"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    bool laterReceiverRan = false;
    connect(edit.document(), &QTextDocument::contentsChange, this, [&] { laterReceiverRan = true; });
    follower.watched = &edit;
    follower.text = edit.toPlainText();
    follower.laterReceiverRan = &laterReceiverRan;

    // A cursor of the test's own makes the edits, so the edit's caret stays at 0 and the insertion
    // brings a single notice. Positions run a 0, b 1, block end 2, c 3, d 4, which puts the end at
    // 5.
    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("x"));
    QCOMPARE(follower.notices.size(), 1);
    QCOMPARE(follower.notices.at(0), std::tuple(QAccessible::TextInserted, 5, 0, QStringLiteral("x")));
    QVERIFY(follower.noticedBeforeLaterReceiver);

    laterReceiverRan = false;
    QTextCursor across(edit.document());
    across.setPosition(1);
    // From 1 to 4 lie b, the block end and c, so a removal of three shows that the block end is
    // counted.
    across.setPosition(4, QTextCursor::KeepAnchor);
    across.removeSelectedText();
    QCOMPARE(follower.notices.at(1), std::tuple(QAccessible::TextRemoved, 1, 3, QString()));
    QVERIFY(follower.noticedBeforeLaterReceiver);

    follower.notices.clear();
    QTextCursor caret(edit.document());
    caret.setPosition(2);
    edit.setTextCursor(caret);
    QVERIFY(follower.notices.contains(std::tuple(QAccessible::TextCaretMoved, 2, 0, QString())));
}

enum class LogChange {
    Appended,
    HeldForTheRepaint,
    TypedAfterABlockEnd,
    DeletedAcrossABlockEnd,
    ErasedBackAtABlockStart,
    TypedOverASelection,
    CutAtCapacity,
    ClearedWithTextHeld,
    SetAnew,
};
Q_DECLARE_METATYPE(LogChange)

void TestLogAccessible::logToldInItsOwnOffsets_data()
{
    QTest::addColumn<LogChange>("change");
    QTest::newRow("appended, block after block") << LogChange::Appended;
    QTest::newRow("held back for the repaint") << LogChange::HeldForTheRepaint;
    QTest::newRow("typed just after a block end") << LogChange::TypedAfterABlockEnd;
    QTest::newRow("deleted across a block end") << LogChange::DeletedAcrossABlockEnd;
    QTest::newRow("erased back at a block start") << LogChange::ErasedBackAtABlockStart;
    QTest::newRow("typed over a selection across a block end") << LogChange::TypedOverASelection;
    QTest::newRow("cut from the front at capacity") << LogChange::CutAtCapacity;
    QTest::newRow("emptied with text held back") << LogChange::ClearedWithTextHeld;
    QTest::newRow("set anew") << LogChange::SetAnew;
}

void TestLogAccessible::logToldInItsOwnOffsets()
{
    QFETCH(LogChange, change);

    QWidget window;
    window.resize(200, 240);
    auto* log = new LogView(&window);
    log->setGeometry(5, 5, 189, 225);
    auto* pace = new widgets::ScreenPace(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    log->appendText(hexEntries(300));
    QVERIFY(log->document()->blockCount() > 2);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(log)->textInterface();
    QVERIFY(text);
    follower.watched = log;
    follower.text = log->text();
    const int meeting = firstMeeting(*log);

    switch (change) {
    case LogChange::Appended:
        for (int i = 0; i < 200; ++i)
            log->appendText(QStringLiteral(" 4A\n"));
        break;
    case LogChange::HeldForTheRepaint:
        log->setPace(pace);
        for (int i = 0; i < 200; ++i)
            log->appendText(QStringLiteral(" 4B"));
        // Shows that text really was held when the loop ended; the wait after it runs the event
        // loop until the repaint, so notices sent at either moment reach the follower before the
        // checks.
        QVERIFY(!showsAll(*log));
        QTRY_VERIFY(showsAll(*log));
        break;
    case LogChange::TypedAfterABlockEnd:
        text->setCursorPosition(meeting);
        QTest::keyClick(log, Qt::Key_Z);
        break;
    case LogChange::DeletedAcrossABlockEnd:
        // Two characters on either side of the meeting: four in the log's offsets, five positions
        // in the document, whose block end lies between. A notice passed on untranslated would
        // take one too many from the copy.
        text->setSelection(0, meeting - 2, meeting + 2);
        QTest::keyClick(log, Qt::Key_Delete);
        break;
    case LogChange::ErasedBackAtABlockStart:
        text->setCursorPosition(meeting);
        QTest::keyClick(log, Qt::Key_Backspace);
        break;
    case LogChange::TypedOverASelection:
        text->setSelection(0, meeting - 2, meeting + 2);
        QTest::keyClick(log, Qt::Key_Q);
        break;
    case LogChange::CutAtCapacity:
        // The 300 entries already come to over 800 characters. Text cut from the front moves all
        // offsets behind it, so the copy follows only if cuts and insertions are told in the order
        // they happen.
        log->setCapacity(600);
        for (int i = 0; i < 100; ++i)
            log->appendText(QStringLiteral(" 4C"));
        break;
    case LogChange::ClearedWithTextHeld:
        log->setPace(pace);
        log->appendText(QStringLiteral(" 4D"));
        QVERIFY(!showsAll(*log));
        log->clear();
        break;
    case LogChange::SetAnew:
        log->setText(QStringLiteral("one\ntwo"));
        break;
    }
    // Each check catches what the others let through: a log that tells nothing, a notice wrong
    // when it came though later ones made up for it, and a change never told.
    QVERIFY(follower.changes > 0);
    QVERIFY2(follower.misreads.isEmpty(), qPrintable(follower.misreads.mid(0, 3).join(u"; ")));
    QCOMPARE(follower.text, log->text());
}

QTEST_MAIN(TestLogAccessible)
#include "test_logaccessible.moc"
