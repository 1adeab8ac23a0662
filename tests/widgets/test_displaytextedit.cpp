// SPDX-License-Identifier: MIT
#include "tests/guisupport/textentry.h"
#include "widgets/displaytextedit.h"

#include <QTest>
#include <QTextCursor>
#include <utility>

using widgets::DisplayTextEdit;

// Checks how a text field with a limit of 80 characters cuts what the user enters, and that it
// gives back its text unchanged. Each row gives the way of entry, the text before, an optional
// selection, the text entered and the result expected. What does not fit is dropped from the end
// of the entry, with characters counted as code points. Text set by the program is not cut.
class TestDisplayTextEdit : public QObject {
    Q_OBJECT

private slots:
    void displayTextLimit_data();
    void displayTextLimit();
    void displayTextKeepsEveryCharacter();
};

void TestDisplayTextEdit::displayTextLimit_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("before");
    // Where a selection reaching to the end of the text starts, or -1 for none. From 77 of 80
    // characters, three are selected, so "abc" fits exactly in their place.
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("after");

    const QString s78(78, u'x');
    const QString s80(80, u'x');
    const int none = -1;
    const std::pair<TextEntry, const char*> entries[] = {{TextEntry::Typed, "typed"},
                                                         {TextEntry::Pasted, "pasted"},
                                                         {TextEntry::Dropped, "dropped"},
                                                         {TextEntry::Composed, "composed"}};
    for (const auto& [entry, name] : entries) {
        const int e = static_cast<int>(entry);
        // 78 characters leave room for "ab"; the "c" is dropped.
        QTest::addRow("%s, room for two of three", name) << e << s78 << none << "abc" << s78 + "ab";
        QTest::addRow("%s, full", name) << e << s80 << none << "a" << s80;
        // A drop lands where it is let go and replaces nothing.
        if (entry != TextEntry::Dropped)
            QTest::addRow("%s, in place of a selection", name) << e << s80 << 77 << "abc" << s78.left(77) + "abc";
    }
    // 78 characters, one line break and "a" make 80, so "b" is dropped. Counting CR and LF apart
    // would lose the "a" too.
    QTest::newRow("pasted, CR LF counts once") << int(TextEntry::Pasted) << s78 << none << "\r\nab" << s78 + "\na";
    // A character is a code point: an emoji is one, a combining mark another.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    QString eightyEmoji;
    for (int i = 0; i < 80; ++i)
        eightyEmoji += emoji;
    for (const auto& [entry, name] : entries) {
        const int e = static_cast<int>(entry);
        // 79 letters and one emoji are 80 characters but 81 UTF-16 units, so a limit on QString's
        // size would refuse the emoji.
        QTest::addRow("%s, an emoji is one character", name)
            << e << QString(79, u'x') << none << emoji + emoji << QString(79, u'x') + emoji;
        QTest::addRow("%s, eighty emoji are full", name) << e << eightyEmoji << none << "a" << eightyEmoji;
        // The "e" and its first mark fill places 79 and 80; the second mark is left out.
        QTest::addRow("%s, a combining mark is a character", name)
            << e << s78 << none << QStringLiteral("e\u0301\u0301") << s78 + QStringLiteral("e\u0301");
        // Unicode normalization splits this character into three code points. Counted that way,
        // not even one would fit in the two places left.
        QTest::addRow("%s, U+FB2C is one character", name)
            << e << s78 << none << QStringLiteral("\uFB2C\uFB2C\uFB2C") << s78 + QStringLiteral("\uFB2C\uFB2C");
    }
    QTest::newRow("pasted, eighty-one emoji into an empty field")
        << int(TextEntry::Pasted) << QString() << none << eightyEmoji + emoji << eightyEmoji;
    QTest::newRow("typed line break when full") << int(TextEntry::Typed) << s80 << none << "\n" << s80;
}

void TestDisplayTextEdit::displayTextLimit()
{
    QFETCH(int, entry);
    QFETCH(QString, before);
    QFETCH(int, selectFrom);
    QFETCH(QString, entered);
    QFETCH(QString, after);

    DisplayTextEdit field(80);
    field.resize(249, 33);
    field.setText(before);
    field.show();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    QTextCursor cursor = field.textCursor();
    cursor.movePosition(QTextCursor::End);
    // The anchor stays at the end and the position moves back, which selects from selectFrom to
    // the end.
    if (selectFrom >= 0)
        cursor.setPosition(selectFrom, QTextCursor::KeepAnchor);
    field.setTextCursor(cursor);

    if (entered == u"\n")
        QTest::keyClick(&field, Qt::Key_Return);
    else
        enterText(&field, static_cast<TextEntry>(entry), entered);
    QCOMPARE(field.text(), after);
    // The length is in UTF-16 units, unlike the limit: eighty emoji are full at 80 characters, yet
    // the length is 160.
    QCOMPARE(field.length(), after.size());
}

void TestDisplayTextEdit::displayTextKeepsEveryCharacter()
{
    DisplayTextEdit field(80);
    field.show();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    QTest::keyClicks(&field, QStringLiteral("a\u00A0b"));
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClicks(&field, QStringLiteral("c "));
    // QPlainTextEdit's toPlainText() turns a no-break space into a plain one, so this fails if the
    // field hands that on. The trailing space has to stay as well.
    QCOMPARE(field.text(), QStringLiteral("a\u00A0b\nc "));
    // "a", the no-break space, "b", the line break, "c" and the space.
    QCOMPARE(field.length(), 6);
    QCOMPARE(field.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(field.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    field.setText(QString(90, u'z'));
    // The limit is for what the user enters: setText() takes all 90 characters in a field made for
    // 80.
    QCOMPARE(field.length(), 90);
}

QTEST_MAIN(TestDisplayTextEdit)
#include "test_displaytextedit.moc"
