// SPDX-License-Identifier: MIT
#include "edition/errorboundary.h"
#include "serial/commerror.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/shown.h"
#include "tests/guisupport/textentry.h"
#include "tests/support/patience.h"
#include "widgets/clickablelabel.h"
#include "widgets/consoleicon.h"
#include "widgets/counterfield.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"
#include "widgets/screenpace.h"
#include "widgets/stripedscrollbar.h"
#include "widgets/twips.h"
#include "widgets/wrapbutton.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

using edition::ErrorBoundary;
using widgets::ClickableLabel;
using widgets::ControlPlace;
using widgets::DisplayTextEdit;
using widgets::LogView;
using widgets::Sizing;
using widgets::WrapButton;

namespace {

// The part of image within the given rectangle that holds ink darker than a button face.
QRect inkBounds(const QImage& image, QRect within)
{
    // Starts as a null rectangle, which |= replaces with the first dark pixel and widens with
    // later ones. Without a dark pixel it stays null, so a caller must check isEmpty() before it
    // reads the edges. The rectangle to search has to lie inside the image, as pixel() is defined
    // only there.
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The styles the repaint comparisons run under: Fusion, the Linux editions'
// style, and Windows, the one of Qt's Windows styles there is on Linux (the
// Windows zip's own, "windowsvista", exists only on Windows).
constexpr const char* kStyles[] = {"Fusion", "Windows"};

// A data row named "<style>: <name>", its first column the style.
QTestData& styleRow(const char* style, const char* name)
{
    // The style is streamed in here, so a test that uses this must declare its style column first.
    // The caller streams the remaining columns into the returned row, in the order they were
    // added.
    return QTest::addRow("%s: %s", style, name) << QString::fromLatin1(style);
}

// The application's style while it lives; the style before comes back after.
class StyleScope {
public:
    // The old name is read in the initialiser, before the body replaces the style. An unknown name
    // leaves the style as it was, which is why the tests compare the style's name right after they
    // build a scope.
    explicit StyleScope(const QString& style) : before_(QApplication::style()->name())
    {
        QApplication::setStyle(style);
    }
    // A scope declared ahead of a test's widgets is destroyed after them, so they keep the chosen
    // style until they are gone.
    ~StyleScope() { QApplication::setStyle(before_); }
    // A copy would bring the old style back while the first scope is still in force.
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

private:
    // A name and not a pointer, since QApplication owns the style object and deletes it once
    // another takes its place.
    QString before_;
};

// Counts the paint events an object receives.
struct PaintCounter : QObject {
    // The filter sees the events sent to the watched object itself, not those of its children.
    // Counting starts here, so a counter built after the window is exposed leaves out the paints
    // of showing it.
    explicit PaintCounter(QObject* watched) { watched->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        // Lets the event go on to the watched object, which paints as it would without a counter.
        return false;
    }
};

// A log paced by a window of its own, shown.
struct PacedLog {
    // The members below are initialised before this body runs, so the log and its pace both exist
    // here. The log has its pace before the window is shown.
    PacedLog()
    {
        window.resize(200, 240);
        log->setGeometry(5, 5, 189, 225);
        log->setPace(pace);
        window.show();
    }
    // Must stay the first member, as the two below take its address for their parent. Its
    // destructor deletes them both, so neither pointer may be used or deleted after it.
    QWidget window;
    LogView* log = new LogView(&window);
    widgets::ScreenPace* pace = new widgets::ScreenPace(&window);
};

}  // namespace

// Qt Test runs these slots in order, and a slot whose name ends in _data fills the rows its test
// is called with, one call a row. They share one QApplication, so the style, the clipboard and the
// application name carry over to later tests unless put back, as StyleScope does. Tests of
// painting read pixels, tests of paced fields compare what a field reports with what its document
// or line edit holds, and the boundary tests count the boxes a MessageCatcher recorded.
class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    void wrapButtonShowsWholeCaption_data();
    void wrapButtonShowsWholeCaption();
    void clickableLabel_data();
    void clickableLabel();
    void displayTextLimit_data();
    void displayTextLimit();
    void displayTextKeepsEveryCharacter();
    void logAppendsWithoutTouchingTheOperator();
    void logFollowsNewestUnlessScrolledUp();
    void logShowsWhatAFullRepaintShows_data();
    void logShowsWhatAFullRepaintShows();
    void logReadsAsOneTextToAssistiveTechnology_data();
    void logReadsAsOneTextToAssistiveTechnology();
    void heldLogTextReadsToAssistiveTechnology();
    void pacedLogHoldsTextForTheRepaint_data();
    void pacedLogHoldsTextForTheRepaint();
    void pacedTextGoesInAtOnceAfterAQuietSpell();
    void pacedTextGoesInWithTheFirstArrivalAfterTheInterval();
    void pacedLogRepaintsOnceAnInterval();
    void pacedCounterHoldsTextForTheRepaint_data();
    void pacedCounterHoldsTextForTheRepaint();
    void stripedScrollBarPaintsAsAPlainOne_data();
    void stripedScrollBarPaintsAsAPlainOne();
    void streamedFieldsRepaintAlone_data();
    void streamedFieldsRepaintAlone();
    void boundaryReportsOnceAfterTheHandler();
    void boundaryDoesNotStackBoxes();
    void boundaryShowsALostDeviceOnceTheBoxCloses();
    void boundaryReportsOtherExceptions_data();
    void boundaryReportsOtherExceptions();
    void placesFromTwips();
    void placesRefuseUnknownNames();
    void tabOrderSkipsWhatTakesNoFocus();
    void consoleIcon();
};

void TestWidgets::wrapButtonShowsWholeCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    // Whether the painted caption must be taller than one line of its font.
    QTest::addColumn<bool>("wraps");

    QTest::newRow("line 1, 97 x 57") << "Posicionhar 1º Linha Display" << QSize(97, 57) << true;
    QTest::newRow("restart, 97 x 37") << "Reiniciar a Porta Serial" << QSize(97, 37) << true;
    QTest::newRow("loop, 99 x 43") << "Loop de envio p/ o Display" << QSize(99, 43) << true;
    QTest::newRow("one short word") << "Sair" << QSize(97, 57) << false;
}

// Checks the caption twice: first by the font metrics, which tell whether it fits when laid out
// with the button's own flags, then by the pixels of a grab, which tell whether it was really
// painted that way.
void TestWidgets::wrapButtonShowsWholeCaption()
{
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(bool, wraps);

    QWidget window;
    QFont font = window.font();
    // A size in pixels with a fixed stretch keeps the caption's width from following the screen's
    // resolution. Set on the window, the font reaches the button by inheritance.
    font.setPixelSize(11);
    font.setStretch(80);
    window.setFont(font);
    WrapButton button(caption, &window);
    button.setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Wrapping is a matter of painting: the text gets no line breaks put into it.
    QCOMPARE(button.text(), caption);
    const QRect area = button.captionArea();
    const QRect laidOut = button.fontMetrics().boundingRect(area, widgets::kWrapButtonTextFlags, caption);
    QVERIFY2(area.contains(laidOut),
             qPrintable(QStringLiteral("caption needs %1 x %2 in %3 x %4")
                            .arg(laidOut.width())
                            .arg(laidOut.height())
                            .arg(area.width())
                            .arg(area.height())));

    // What is really painted: ink inside the caption area, on one line or two.
    const QImage image = button.grab().toImage();
    // One pixel less on each side keeps ink at the very edge of the caption area out of the
    // search.
    const QRect ink = inkBounds(image, area.adjusted(1, 1, -1, -1));
    // Goes first, since the edges of a null rectangle would say nothing about the caption.
    QVERIFY(!ink.isEmpty());
    // The search covers area.left() + 1 to area.right() - 1. Ink in the first or last of these
    // columns would mean a caption that reaches the edge and may be cut off there.
    QVERIFY(ink.left() > area.left() + 1 && ink.right() < area.right() - 1);
    // Ink of one line is no taller than the font's height, ink of two lines is, so one comparison
    // serves both kinds of row.
    QCOMPARE(ink.height() > button.fontMetrics().height(), wraps);
    // Two pixels of leeway, as glyphs rarely fill their advance evenly on both sides.
    QVERIFY(qAbs(ink.center().x() - area.center().x()) <= 2);
}

void TestWidgets::clickableLabel_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("clicks");

    QTest::newRow("left click") << "left" << 1;
    QTest::newRow("right click") << "right" << 0;
    QTest::newRow("pressed, released outside") << "drag out" << 0;
    // A label for the keyboard: it neither takes the focus nor fires on a key.
    QTest::newRow("Space") << "space" << 0;
    QTest::newRow("Return") << "return" << 0;
    QTest::newRow("Enter on the keypad") << "enter" << 0;
    QTest::newRow("a letter") << "letter" << 0;
}

// The first three actions use the mouse on the label; the others are keys, sent to the label
// directly even though it never holds the focus. The spy is read once at the end, so a row passes
// only with its exact number of signals.
void TestWidgets::clickableLabel()
{
    QFETCH(QString, action);
    QFETCH(int, clicks);

    QWidget window;
    ClickableLabel label(QStringLiteral("Preencher c/ 80 caracteres"), &window);
    label.adjustSize();
    // Somewhere for the focus to be, and the only widget in the window that accepts it by Tab.
    QLineEdit other(&window);
    other.move(0, 40);
    window.show();
    // Active and not just exposed, because hasFocus() below is true only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy spy(&label, &ClickableLabel::clicked);

    QCOMPARE(label.foregroundRole(), QPalette::Highlight);
    QCOMPARE(label.focusPolicy(), Qt::NoFocus);
    if (action == u"left") {
        QTest::mouseClick(&label, Qt::LeftButton);
    } else if (action == u"right") {
        QTest::mouseClick(&label, Qt::RightButton);
    } else if (action == u"drag out") {
        QTest::mousePress(&label, Qt::LeftButton);
        // Five pixels past the bottom right corner, so the button goes up outside the label that
        // took the press.
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() + 5, label.height() + 5));
    } else {
        // Tab passes the label by.
        other.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&other, Qt::Key_Tab);
        // With the label out of the tab order, Tab goes round the chain and comes back to this
        // field.
        QVERIFY(other.hasFocus());
        const Qt::Key key = action == u"space" ? Qt::Key_Space
            : action == u"return"              ? Qt::Key_Return
            : action == u"enter"               ? Qt::Key_Enter
                                               : Qt::Key_A;
        // The modifier marks Enter as the keypad's key; the other keys come without one.
        QTest::keyClick(&label, key, action == u"enter" ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(spy.count(), clicks);
}

void TestWidgets::displayTextLimit_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("before");
    // Start of the selection that the entry replaces, which runs to the end of the text; -1 for
    // none.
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
        // 78 characters leave room for two of the limit of 80, so "ab" goes in and the "c" is cut
        // off. An entry that is too long is shortened, not refused whole.
        QTest::addRow("%s, room for two of three", name) << e << s78 << none << "abc" << s78 + "ab";
        QTest::addRow("%s, full", name) << e << s80 << none << "a" << s80;
        // A drop lands where it is let go and replaces nothing.
        if (entry != TextEntry::Dropped)
            QTest::addRow("%s, in place of a selection", name) << e << s80 << 77 << "abc" << s78.left(77) + "abc";
    }
    // CR LF becomes one line break: 78 + 1 = 79, "a" makes 80, and "b" no longer fits.
    QTest::newRow("pasted, CR LF counts once") << int(TextEntry::Pasted) << s78 << none << "\r\nab" << s78 + "\na";
    // A character is a code point: an emoji is one, a combining mark another.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // Eighty characters by the limit, yet 160 QChars, since each emoji is a surrogate pair. A
    // limit that counted QChars would stop at forty.
    QString eightyEmoji;
    for (int i = 0; i < 80; ++i)
        eightyEmoji += emoji;
    for (const auto& [entry, name] : entries) {
        const int e = static_cast<int>(entry);
        // One place is left and two emoji come. The first goes in whole and the second stays out,
        // with no half of a surrogate pair left behind.
        QTest::addRow("%s, an emoji is one character", name)
            << e << QString(79, u'x') << none << emoji + emoji << QString(79, u'x') + emoji;
        QTest::addRow("%s, eighty emoji are full", name) << e << eightyEmoji << none << "a" << eightyEmoji;
        // The letter and its first mark take places 79 and 80, so the second mark is dropped.
        // Counting what the eye sees as one character would have let it in.
        QTest::addRow("%s, a combining mark is a character", name)
            << e << s78 << none << QStringLiteral("e\u0301\u0301") << s78 + QStringLiteral("e\u0301");
        // U+FB2C has a canonical decomposition into several code points. Counted as it stands it
        // takes one place, so two of the three fit after 78.
        QTest::addRow("%s, U+FB2C is one character", name)
            << e << s78 << none << QStringLiteral("\uFB2C\uFB2C\uFB2C") << s78 + QStringLiteral("\uFB2C\uFB2C");
    }
    QTest::newRow("pasted, eighty-one emoji into an empty field")
        << int(TextEntry::Pasted) << QString() << none << eightyEmoji + emoji << eightyEmoji;
    // A line break takes a place like any other character, so a full field takes none.
    QTest::newRow("typed line break when full") << int(TextEntry::Typed) << s80 << none << "\n" << s80;
}

// Puts the cursor where the row wants it, enters the text in the row's way and compares the whole
// field. The limit has to hold alike for typing, pasting, dropping and composing.
void TestWidgets::displayTextLimit()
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
    // At the end first, which also sets the anchor there. Moving on to selectFrom with KeepAnchor
    // then selects backwards: from 80 to 77 in the rows that replace three characters.
    cursor.movePosition(QTextCursor::End);
    if (selectFrom >= 0)
        cursor.setPosition(selectFrom, QTextCursor::KeepAnchor);
    field.setTextCursor(cursor);

    // A line break is entered with the Return key, the way an operator would do it.
    if (entered == u"\n")
        QTest::keyClick(&field, Qt::Key_Return);
    else
        enterText(&field, static_cast<TextEntry>(entry), entered);
    QCOMPARE(field.text(), after);
    // length() counts QChars and not the characters of the limit: a field full of eighty emoji has
    // a length of 160.
    QCOMPARE(field.length(), after.size());
}

void TestWidgets::displayTextKeepsEveryCharacter()
{
    DisplayTextEdit field(80);
    field.show();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    QTest::keyClicks(&field, QStringLiteral("a\u00A0b"));
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClicks(&field, QStringLiteral("c "));
    // The no-break space must come back as it was typed; QPlainTextEdit's own toPlainText() would
    // turn it into a plain space. The trailing space has to stay as well.
    QCOMPARE(field.text(), QStringLiteral("a\u00A0b\nc "));
    // a, no-break space, b, line break, c, space: the break counts as one.
    QCOMPARE(field.length(), 6);
    QCOMPARE(field.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(field.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The limit of 80 binds what is entered by the operator, not what the program sets, so all
    // ninety stay.
    field.setText(QString(90, u'z'));
    QCOMPARE(field.length(), 90);
}

// The log must grow without moving the selection or the cursor, and without replacing text it
// already holds. Two kinds of cursor watch that: the widget's own and a separate one on the
// document.
void TestWidgets::logAppendsWithoutTouchingTheOperator()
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
    // In the middle of the text. Taking the old text out and putting it in again would push this
    // cursor to one end of the replaced part.
    marker.setPosition(3);

    log.appendText(QStringLiteral(" \u2406\u00A0x"));
    QCOMPARE(log.text(), QStringLiteral(" first \u2406\u00A0x"));
    // Six characters of " first" and four of the second piece.
    QCOMPARE(log.length(), 10);
    QCOMPARE(log.textCursor().anchor(), 1);
    QCOMPARE(log.textCursor().position(), 4);
    QCOMPARE(marker.position(), 3);

    // A cursor standing at the end stays there too.
    QTextCursor atEnd(log.document());
    atEnd.movePosition(QTextCursor::End);
    log.setTextCursor(atEnd);
    // A cursor at the place of insertion is normally carried along by the text that goes in. Here
    // it has to stay at 10 while the log grows to 12.
    const int end = atEnd.position();
    log.appendText(QStringLiteral(" 6"));
    QCOMPARE(log.textCursor().position(), end);
    QCOMPARE(log.textCursor().anchor(), end);
    QCOMPARE(log.length(), 12);
    // Undo would otherwise let the operator take back what the log received.
    QVERIFY(!log.document()->isUndoAvailable());

    log.clear();
    QCOMPARE(log.length(), 0);
    QCOMPARE(log.text(), QString());
    QCOMPARE(log.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Follows the scroll bar through both cases: at the end, where new text pulls the view along, and
// at the top, where the view must stay as the operator left it.
void TestWidgets::logFollowsNewestUnlessScrolledUp()
{
    LogView log;
    log.resize(189, 225);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QScrollBar* bar = log.verticalScrollBar();
    for (int i = 0; i < 200; ++i)
        log.appendText(QStringLiteral(" 15"));
    // Without something to scroll, the next comparison would hold as 0 == 0 and show nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QTextCursor last(log.document());
    last.movePosition(QTextCursor::End);
    // The bar could stand at its maximum with the last line still cut off, so the end of the text
    // is looked up in the viewport as well.
    QVERIFY(log.viewport()->rect().contains(log.cursorRect(last)));

    bar->setValue(0);
    const int maximum = bar->maximum();
    for (int i = 0; i < 100; ++i)
        log.appendText(QStringLiteral(" 41"));
    // Shows that the second run really lengthened the log, so that a value of 0 means it stayed
    // and not that nothing happened.
    QVERIFY(bar->maximum() > maximum);
    QCOMPARE(bar->value(), 0);
}

void TestWidgets::logShowsWhatAFullRepaintShows_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("scrolledUp");
    // Forty characters with the break. Its first sixteen, used by some rows, have neither a space
    // nor a break in them.
    const QString line = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abc\n");
    for (const char* style : kStyles) {
        styleRow(style, "hex entries that wrap") << QStringLiteral(" 4A") << 150 << 0 << false;
        // Each piece carries the last word on: at a line's end the word moves
        // on to the next line, away from where the line ended before.
        styleRow(style, "words carried on by the next piece") << QStringLiteral("ab c") << 150 << 0 << false;
        styleRow(style, "right-to-left words") << QStringLiteral("\u05D0\u05D1 \u05D2") << 150 << 0 << false;
        // 120 pieces of sixteen unbroken letters run together into one word of 1920, so lines can
        // end only in the middle of it.
        styleRow(style, "lines in bursts") << line.left(16) << 120 << 0 << false;
        styleRow(style, "each ending in a break") << line << 40 << 0 << false;
        styleRow(style, "pieces past a block's length") << line.repeated(3) << 12 << 0 << false;
        // Sixty lines of forty make 2400 characters against a capacity of 400, so text goes out at
        // the front while more comes in at the end.
        styleRow(style, "at capacity") << line << 60 << 400 << false;
        styleRow(style, "scrolled up") << line.left(16) << 120 << 0 << true;
    }
}

void TestWidgets::logShowsWhatAFullRepaintShows()
{
    QFETCH(QString, style);
    QFETCH(QString, piece);
    QFETCH(int, pieces);
    QFETCH(int, capacity);
    QFETCH(bool, scrolledUp);

    // The log and its scroll bar repaint only what an append changed; the
    // screen must still show what painting them whole shows.
    const StyleScope styled(style);
    QCOMPARE(QApplication::style()->name(), style.toLower());
    LogView log;
    // Without focus there is no blinking cursor that could differ between the two pictures.
    log.setFocusPolicy(Qt::NoFocus);
    log.setCapacity(capacity);
    log.resize(189, 225);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // Reads the pixels from the screen. QWidget::grab() would paint the log anew and so hide
    // whatever a partial repaint had left stale.
    const auto onScreen = [&log] {
        return log.screen()->grabWindow(log.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (int i = 0; i < pieces; ++i) {
        log.appendText(piece);
        // Halfway through the pieces the view moves to the middle of the log, so the later ones
        // arrive below what is on screen.
        if (scrolledUp && i == pieces / 2)
            log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum() / 2);
        // Lets each piece be painted by itself. Without it, the updates would add up to one large
        // repaint and the small ones would go untested.
        QCoreApplication::processEvents();
    }
    // Has to be taken before the full repaints below, which would cover up the differences looked
    // for.
    const QImage painted = onScreen();
    log.viewport()->repaint();
    log.verticalScrollBar()->repaint();
    log.repaint();
    QCOMPARE(painted, onScreen());
}

void TestWidgets::logReadsAsOneTextToAssistiveTechnology_data()
{
    QTest::addColumn<QStringList>("arrivals");

    QStringList hex;
    // Steps of 37 through 256 values give entries such as " 0", " 25" and " 4A", one or two digits
    // long, so entries don't line up with block ends in a regular way.
    for (int i = 0; i < 400; ++i)
        hex << u' ' + QString::number(i * 37 % 256, 16).toUpper();
    QTest::newRow("hex log, entry by entry") << hex;
    QStringList text;
    // Each seventeenth arrival, from the first on, carries a line break: 18 of the 300.
    for (int i = 0; i < 300; ++i)
        text << (i % 17 == 0 ? QStringLiteral(" \n") : QStringLiteral(" ab"));
    QTest::newRow("text log with line breaks") << text;
    // A single append longer than the others, with no space in it at which to part it.
    QTest::newRow("one long arrival") << QStringList{QString(1800, u'7')};
    // With no arrivals the loops below do nothing, and the key typed at the end goes into an empty
    // log.
    QTest::newRow("empty") << QStringList{};
}

// The log keeps its text in several document blocks, while a screen reader must meet one text
// without the seams. The test reads it whole, then by single offsets, then around each seam by
// selection, cursor and place on screen, and types into it last.
void TestWidgets::logReadsAsOneTextToAssistiveTechnology()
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
    // Makes sure that a long log is split at all; in a single block the loop over the seams would
    // have nothing to check.
    if (expected.size() > 2 * LogView::kBlockLength)
        QVERIFY(log.document()->blockCount() > 2);

    // Qt keeps this interface in its cache and owns it, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&log);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().multiLine);
    QCOMPARE(accessible->text(QAccessible::Value), expected);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    // The ends of the blocks are not counted, though each takes a position in the document.
    QCOMPARE(text->characterCount(), int(expected.size()));
    QCOMPARE(text->text(0, text->characterCount()), expected);
    // Reading the whole range can come out right even when single offsets are shifted behind a
    // seam, so each one is asked for by itself.
    for (int offset = 0; offset < expected.size(); ++offset)
        QCOMPARE(text->text(offset, offset + 1), expected.mid(offset, 1));

    // Where two blocks meet, offsets name what the log holds there: the
    // selection, the cursor and the characters on the screen.
    for (QTextBlock block = log.document()->firstBlock().next(); block.isValid(); block = block.next()) {
        // Turns a document position into an offset of the text. Block n has n block ends before
        // it, none of them part of the text: if block 1 starts at position 101, its offset is 100.
        const int meet = block.position() - block.blockNumber();
        text->setSelection(0, meet - 3, meet + 3);
        // Values that no selection has, so that a call which left them untouched would be noticed.
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(meet - 3, meet + 3));
        log.copy();
        // Three characters from each side of the seam and nothing in between: the block end must
        // not reach the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), expected.mid(meet - 3, 6));
        text->setCursorPosition(meet);
        QCOMPARE(text->cursorPosition(), meet);
        for (const int offset : {meet - 1, meet}) {
            // characterRect() is asked for a place on the screen, so the character is brought into
            // view first.
            text->scrollToSubstring(offset, offset + 1);
            const QRect place = text->characterRect(offset);
            QVERIFY(!place.isEmpty());
            // There and back: the left edge of a character is nearer to the gap before it than to
            // the one after, so the point has to lead to the same offset.
            QCOMPARE(text->offsetAtPoint(QPoint(place.left(), place.center().y())), offset);
        }
    }

    // Typing goes where the cursor was put.
    const int middle = int(expected.size() / 2);
    text->setCursorPosition(middle);
    QTest::keyClick(&log, Qt::Key_Z);
    // insert() changes expected itself, so the comparison after this one expects the new letter
    // too.
    QCOMPARE(log.text(), expected.insert(middle, u'z'));
    QCOMPARE(text->text(0, text->characterCount()), expected);
}

// While appended text is held back, the accessible text must already have it; only its place on
// the screen is missing. Once the repaint has come, the same offsets must still name the same
// characters and have a place too.
void TestWidgets::heldLogTextReadsToAssistiveTechnology()
{
    PacedLog paced;
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    LogView* log = paced.log;
    // Longer than one block, so the held text comes after several seams and its offsets have to
    // take them into account.
    QString all(3 * LogView::kBlockLength, u'x');
    log->setText(all);
    // The event loop doesn't run in this loop, so the 300 characters stay held until the checks
    // below are done.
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
    // The last character is a held one, with no place on the screen to report.
    QVERIFY(text->characterRect(text->characterCount() - 1).isEmpty());

    // Waits with the event loop running, which is what lets the held text go in.
    QTRY_VERIFY_WITH_TIMEOUT(showsAll(*log), kPatience);
    QCOMPARE(text->text(0, text->characterCount()), all);
    const int last = text->characterCount() - 1;
    text->scrollToSubstring(last, last + 1);
    const QRect place = text->characterRect(last);
    QVERIFY(!place.isEmpty());
    QCOMPARE(text->offsetAtPoint(QPoint(place.left(), place.center().y())), last);
}

// What puts an end to the holding back of appended text, one value for each row of the test.
enum class HeldTextEnds { Repaint, Key, Click, Clear };
// Lets the enum be stored in a column of test data. It has to stand at global scope, after the
// enum and ahead of its first use in a column.
Q_DECLARE_METATYPE(HeldTextEnds)

void TestWidgets::pacedLogHoldsTextForTheRepaint_data()
{
    QTest::addColumn<HeldTextEnds>("ends");
    QTest::newRow("the window's repaint") << HeldTextEnds::Repaint;
    QTest::newRow("a key of the operator") << HeldTextEnds::Key;
    QTest::newRow("a click of the operator") << HeldTextEnds::Click;
    QTest::newRow("emptying the log") << HeldTextEnds::Clear;
}

// Holds text back within one turn of the event loop, then ends that in one of four ways. text()
// and length() count held text throughout, while the document gets it when the repaint, a key or a
// click comes, or not at all after clear().
void TestWidgets::pacedLogHoldsTextForTheRepaint()
{
    QFETCH(HeldTextEnds, ends);

    PacedLog paced;
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    LogView* log = paced.log;
    log->setText(QStringLiteral("start"));
    QCOMPARE(log->document()->toRawText(), QStringLiteral("start"));

    int insertions = 0;
    // Connected after setText(), so "start" is not counted. Changes that merely remove or reformat
    // text may report nothing added and are passed over.
    connect(log->document(), &QTextDocument::contentsChange, this,
            [&](int, int, int added) { insertions += added > 0; });
    QString all = QStringLiteral("start");
    // Entries that fit one block, so that its text stays one piece.
    for (int i = 0; all.size() + 3 < LogView::kBlockLength; ++i) {
        const QString entry = QStringLiteral(" 4") + QString::number(i % 10);
        log->appendText(entry);
        all += entry;
    }
    // Held back, yet part of the log for every reader.
    QCOMPARE(insertions, 0);
    QVERIFY(!showsAll(*log));
    // The log answers for held text as well, although its document still has "start" alone.
    QCOMPARE(log->text(), all);
    QCOMPARE(log->length(), all.size());

    switch (ends) {
    case HeldTextEnds::Repaint:
        QTRY_VERIFY_WITH_TIMEOUT(showsAll(*log), kPatience);
        // All the appends went in as one insertion.
        QCOMPARE(insertions, 1);
        // Everything fits one block, so the raw text has no block ends and can be compared as it
        // is.
        QCOMPARE(log->document()->toRawText(), all);
        break;
    case HeldTextEnds::Key:
        log->setFocus();
        // The whole log is there for the key: the end is after the held text.
        QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(log, Qt::Key_X);
        // An "x" between "start" and the held text would mean that the key was handled before the
        // log had put that text in.
        QCOMPARE(log->document()->toRawText(), all + u'x');
        break;
    case HeldTextEnds::Click:
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        // Checked without waiting: the click itself must bring the held text in, not a repaint
        // some time later.
        QVERIFY(showsAll(*log));
        QCOMPARE(log->document()->toRawText(), all);
        break;
    case HeldTextEnds::Clear:
        log->clear();
        QCOMPARE(log->text(), QString());
        // The held text does not come back with the next repaint.
        QTest::qWait(4 * int(widgets::ScreenPace::kInterval.count()));
        // Asked again after four intervals, long enough for a repaint that was still to come when
        // the log was emptied.
        QCOMPARE(log->text(), QString());
        QVERIFY(log->document()->isEmpty());
        break;
    }
    QVERIFY(showsAll(*log));
}

// Takes the pace through its two cases. The first text after a quiet spell waits only for the
// event loop, while text that follows closely waits out the interval.
void TestWidgets::pacedTextGoesInAtOnceAfterAQuietSpell()
{
    PacedLog paced;
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    LogView* log = paced.log;
    const int interval = int(widgets::ScreenPace::kInterval.count());
    // Three intervals without an append, so nothing from the setup is near enough to hold back the
    // first text.
    QTest::qWait(3 * interval);
    // Created after the wait, so it counts only the dues that the appends below bring about.
    QSignalSpy dues(paced.pace, &widgets::ScreenPace::due);

    // After a quiet spell: once the handler that appends has returned, with
    // all it appended.
    log->appendText(QStringLiteral("a"));
    log->appendText(QStringLiteral("b"));
    // Neither append has touched the document, as the handler that made them has not returned to
    // the event loop.
    QCOMPARE(log->document()->toRawText(), QString());
    QCoreApplication::processEvents();
    // One due for both appends.
    QCOMPARE(dues.count(), 1);
    QCOMPARE(log->document()->toRawText(), QStringLiteral("ab"));

    // Right after: held for the interval, not longer.
    QElapsedTimer sinceDue;
    // Starts a little after the due itself and so measures slightly less than the real distance.
    // The check against interval - 1 below leaves a millisecond for that.
    sinceDue.start();
    log->appendText(QStringLiteral("c"));
    QCoreApplication::processEvents();
    // A pass of the event loop is not enough this time, as the interval since the last due has not
    // run out.
    QCOMPARE(log->document()->toRawText(), QStringLiteral("ab"));
    QTRY_COMPARE_WITH_TIMEOUT(log->document()->toRawText(), QStringLiteral("abc"), kPatience);
    QVERIFY(sinceDue.elapsed() >= interval - 1);
    // One due for "ab" and one for "c", with no empty one in between.
    QCOMPARE(dues.count(), 2);
}

// Held text can go in by an arrival as well as by a timer. The second text is held, then the
// thread sleeps past the interval without running the event loop, so the third text is the one
// that finds the interval over.
void TestWidgets::pacedTextGoesInWithTheFirstArrivalAfterTheInterval()
{
    PacedLog paced;
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    LogView* log = paced.log;
    const int interval = int(widgets::ScreenPace::kInterval.count());
    QTest::qWait(3 * interval);
    log->appendText(QStringLiteral("a"));
    // Brings the first due, from which the interval is counted.
    QCoreApplication::processEvents();
    QElapsedTimer sinceDue;
    sinceDue.start();
    QCOMPARE(log->document()->toRawText(), QStringLiteral("a"));

    // Held half an interval after the due, and waiting for the deadline an
    // interval later.
    QTest::qWait(interval / 2);
    log->appendText(QStringLiteral("b"));
    QCoreApplication::processEvents();
    // Half an interval is too early, so "b" waits.
    QCOMPARE(log->document()->toRawText(), QStringLiteral("a"));
    // An arrival once the interval has passed, before that deadline, takes
    // the held text along: no timer ran while the program slept.
    QThread::msleep(std::max<qint64>(interval + 2 - sinceDue.elapsed(), 0));
    log->appendText(QStringLiteral("c"));
    // A single pass must do. Waiting any longer could let the timer bring the text in and prove
    // nothing about the arrival.
    QCoreApplication::processEvents();
    QCOMPARE(log->document()->toRawText(), QStringLiteral("abc"));
}

void TestWidgets::pacedLogRepaintsOnceAnInterval()
{
    PacedLog paced;
    // No cursor to blink: nothing but the appends asks for a repaint.
    paced.log->setReadOnly(true);
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    const int interval = int(widgets::ScreenPace::kInterval.count());
    QTest::qWait(3 * interval);
    QSignalSpy dues(paced.pace, &widgets::ScreenPace::due);
    // Built after the window was exposed and had its quiet spell, so the paints of showing it are
    // not counted.
    const PaintCounter viewport(paced.log->viewport());

    // An arrival a millisecond, as at the line's rate, for ten intervals.
    QString all;
    QElapsedTimer streaming;
    streaming.start();
    // The loop goes by time and not by a number of entries, since a wait of one millisecond may
    // well take longer on a busy machine.
    while (streaming.elapsed() < 10 * interval) {
        // The last digit follows the length, which grows by three: 0, 3, 6, 9, 2 and so on.
        // Neighbouring entries differ, so one that was lost or swapped would show.
        const QString entry = QStringLiteral(" 4") + QString::number(all.size() % 10);
        paced.log->appendText(entry);
        all += entry;
        QTest::qWait(1);
    }
    // The time really taken, which can exceed ten intervals. The limit on dues is worked out from
    // it: ten full intervals allow twelve, the two more being for the first due and for the text
    // left over at the end.
    const qint64 streamed = streaming.elapsed();
    // The block ends are no part of the text.
    QTRY_COMPARE_WITH_TIMEOUT(paced.log->document()->toRawText().remove(QChar::ParagraphSeparator), all, kPatience);
    // Gives the last due and its repaint time to arrive before they are counted.
    QTest::qWait(2 * interval);
    // Dues come an interval apart, and each is one repaint of the log.
    QVERIFY2(dues.count() <= streamed / interval + 2, qPrintable(QString::number(dues.count())));
    // Fewer is fine, as Qt may merge updates; more would mean that something other than a due made
    // the log repaint.
    QVERIFY2(viewport.paints <= dues.count(), qPrintable(QString::number(viewport.paints)));
    // A log that never painted would pass both limits above.
    QVERIFY(viewport.paints > 0);
}

// What ends the holding back of a counter's text: the repaint, a key, or a text set behind the
// counter's back through its base class.
enum class HeldCountEnds { Repaint, Key, SetThroughLineEdit };
Q_DECLARE_METATYPE(HeldCountEnds)

void TestWidgets::pacedCounterHoldsTextForTheRepaint_data()
{
    QTest::addColumn<HeldCountEnds>("ends");
    // Text that the counter and its line edit must both have in the end.
    QTest::addColumn<QString>("after");
    QTest::newRow("the window's repaint") << HeldCountEnds::Repaint << QStringLiteral("7");
    // The held 7 has to be in the field before the key, so that the 1 comes after it; typed after
    // the old 0 it would give "01".
    QTest::newRow("a key of the operator") << HeldCountEnds::Key << QStringLiteral("71");
    QTest::newRow("a text set through QLineEdit") << HeldCountEnds::SetThroughLineEdit << QStringLiteral("9");
}

// The counter hides QLineEdit's text() and setText() with its own. The test uses both views of the
// same object to tell the newest count from the one in the line edit.
void TestWidgets::pacedCounterHoldsTextForTheRepaint()
{
    QFETCH(HeldCountEnds, ends);
    QFETCH(QString, after);

    QWidget window;
    auto* counter = new widgets::CounterField(QStringLiteral("0"), &window);
    counter->setPace(new widgets::ScreenPace(&window));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Seven counts in one turn of the event loop: the last one replaces those before it instead of
    // queueing behind them.
    for (int i = 1; i <= 7; ++i)
        counter->setText(QString::number(i));
    QVERIFY(!showsAll(*counter));
    QCOMPARE(counter->text(), QStringLiteral("7"));
    // These functions are not virtual, so a call through this pointer reaches QLineEdit's and
    // passes the counter's own by.
    QLineEdit* field = counter;
    // The line edit still has the text the counter was created with.
    QCOMPARE(field->text(), QStringLiteral("0"));

    switch (ends) {
    case HeldCountEnds::Repaint:
        QTRY_VERIFY_WITH_TIMEOUT(showsAll(*counter), kPatience);
        break;
    case HeldCountEnds::Key:
        counter->setFocus();
        // Moves the cursor behind the held count, which has to be in the field by then.
        QTest::keyClick(counter, Qt::Key_End);
        QTest::keyClick(counter, Qt::Key_1);
        break;
    case HeldCountEnds::SetThroughLineEdit:
        // A text set this way is newer than the held 7, which must be given up.
        field->setText(QStringLiteral("9"));
        // Four intervals, in which a 7 that was still held would come in and replace the 9.
        QTest::qWait(4 * int(widgets::ScreenPace::kInterval.count()));
        break;
    }
    QVERIFY(showsAll(*counter));
    QCOMPARE(field->text(), after);
    // Both views agree once nothing is held.
    QCOMPARE(counter->text(), after);
}

void TestWidgets::stripedScrollBarPaintsAsAPlainOne_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    // Part of the bar repainted, as Qt asks when only some of it changed.
    QTest::addColumn<QRect>("part");
    // Held down with the mouse at this point, if any.
    QTest::addColumn<QPoint>("held");
    // Maximum (x) and value (y) the bar is given next, one after the other,
    // each time repainting only what it finds changed, as a log's bar does.
    QTest::addColumn<QList<QPoint>>("steps");
    // Heights taken from the band itself keep the rows at the band's edges right if its size
    // changes.
    const int band = widgets::StripedScrollBar::kBandRows;
    // Value and maximum rise together, as in a log that stays at its newest line.
    QList<QPoint> growing;
    for (int lines = 1; lines <= 60; ++lines)
        growing << QPoint(lines, lines);
    // Only the maximum rises, so the slider shrinks and moves although the value stays at 10.
    QList<QPoint> scrolledUp;
    for (int lines = 41; lines <= 80; ++lines)
        scrolledUp << QPoint(lines, 10);
    QList<QPoint> upwards;
    for (int value = 40; value >= 0; --value)
        upwards << QPoint(40, value);
    for (const char* style : kStyles) {
        styleRow(style, "a log's bar, nothing to scroll") << 223 << 0 << 0 << QRect() << QPoint() << QList<QPoint>();
        styleRow(style, "a log's bar, at the end") << 223 << 40 << 40 << QRect() << QPoint() << QList<QPoint>();
        styleRow(style, "long document, halfway") << 223 << 5000 << 2500 << QRect() << QPoint() << QList<QPoint>();
        // The bands fill the height with no rows left over.
        styleRow(style, "exactly two bands") << 2 * band << 10 << 3 << QRect() << QPoint() << QList<QPoint>();
        // One row short of a single band, so no whole band fits.
        styleRow(style, "less than a band") << band - 1 << 10 << 7 << QRect() << QPoint() << QList<QPoint>();
        // From half a band down to two and a half, so the part starts and stops inside a band and
        // crosses two band ends.
        styleRow(style, "a part across band ends")
            << 223 << 40 << 20 << QRect(0, band / 2, 17, 2 * band) << QPoint() << QList<QPoint>();
        // Five rows above the bottom of a bar 223 high and in the middle of its width of 17, which
        // is on the down arrow.
        styleRow(style, "down arrow held") << 223 << 40 << 20 << QRect() << QPoint(8, 218) << QList<QPoint>();
        styleRow(style, "up arrow held") << 223 << 40 << 20 << QRect() << QPoint(8, 4) << QList<QPoint>();
        // At value 0 the slider is at the top, so this point far below it is in the area that
        // scrolls by a page.
        styleRow(style, "page area held") << 223 << 40 << 0 << QRect() << QPoint(8, 190) << QList<QPoint>();
        styleRow(style, "slider held") << 223 << 40 << 0 << QRect() << QPoint(8, 30) << QList<QPoint>();
        styleRow(style, "a log grows at its end") << 223 << 0 << 0 << QRect() << QPoint() << growing;
        styleRow(style, "a log grows, scrolled up") << 223 << 40 << 10 << QRect() << QPoint() << scrolledUp;
        styleRow(style, "scrolled up line by line") << 223 << 40 << 40 << QRect() << QPoint() << upwards;
        // Maximum 0 leaves nothing to scroll, so the slider has to go and come back twice.
        styleRow(style, "emptied and growing again")
            << 223 << 40 << 40 << QRect() << QPoint() << QList<QPoint>{{0, 0}, {2, 2}, {0, 0}, {3, 3}};
    }
}

// Gives a plain bar and a striped one the same state and expects the same pixels on screen. The
// first comparison repaints a given area of both; the steps after it rely on the updates each bar
// asks for by itself, which is where a partial repaint could leave something stale.
void TestWidgets::stripedScrollBarPaintsAsAPlainOne()
{
    QFETCH(QString, style);
    QFETCH(int, height);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QRect, part);
    QFETCH(QPoint, held);
    QFETCH(QList<QPoint>, steps);

    const StyleScope styled(style);
    // Stops here if the style could not be set; the comparison would otherwise run under another
    // style than the row names.
    QCOMPARE(QApplication::style()->name(), style.toLower());
    // Each bar on a window of its own, painted through its backing store.
    QWidget plainWindow;
    // A window for each, so that neither bar's repaint can touch the other's pixels.
    QWidget stripedWindow;
    QScrollBar* plain = new QScrollBar(Qt::Vertical, &plainWindow);
    QScrollBar* striped = new widgets::StripedScrollBar(Qt::Vertical, &stripedWindow);
    for (QScrollBar* bar : {plain, striped}) {
        bar->setFixedSize(17, height);
        bar->setRange(0, maximum);
        // Sets the slider's length together with the range, and so has to be the same for both.
        bar->setPageStep(12);
        bar->setValue(value);
        bar->window()->setFixedSize(17, height);
        // Away from the pointer: a bar under it paints as a plain one.
        bar->window()->move(QCursor::pos() + QPoint(40, 40));
        bar->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar->window()));
    }
    // The state under which the striped bar paints in its own way; under the pointer, the test
    // would compare two plain ones.
    QCOMPARE(striped->underMouse(), false);
    const QRect area = part.isNull() ? QRect(0, 0, 17, height) : part;
    // Takes the pixels from the screen, since grabbing the widget would paint it afresh.
    const auto onScreen = [&](QScrollBar* bar) {
        QWidget* window = bar->window();
        return window->screen()
            ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto compare = [&] {
        for (QScrollBar* bar : {plain, striped})
            bar->repaint(area);
        // Tries again for a while, as the screen may show a repaint a little later than repaint()
        // returns.
        QTRY_COMPARE(onScreen(striped), onScreen(plain));
    };

    // QPoint() marks a row without a press. It equals (0, 0), so a row cannot ask for a press at
    // that corner.
    if (!held.isNull()) {
        for (QScrollBar* bar : {plain, striped})
            QTest::mousePress(bar, Qt::LeftButton, {}, held);
        // A press on an arrow or on the page area changes the value. If the two bars differed in
        // that, comparing their pixels would be pointless.
        QCOMPARE(striped->value(), plain->value());
        // Compared while the button is still down, so that the sunken look is part of it.
        compare();
        for (QScrollBar* bar : {plain, striped})
            QTest::mouseRelease(bar, Qt::LeftButton, {}, held);
    } else {
        compare();
    }
    for (const QPoint step : steps) {
        for (QScrollBar* bar : {plain, striped}) {
            // The range goes first: setValue() keeps to the range in force, so a value of 41 would
            // be cut to 40 if the maximum were still 40.
            bar->setRange(0, step.x());
            bar->setValue(step.y());
        }
        // Both windows repaint what their bar asked for.
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(striped), onScreen(plain));
    }
}

// The kinds of field that change with each arrival and are compared with their plain Qt
// counterpart.
enum class StreamedField { Counter, ScrollBar };
Q_DECLARE_METATYPE(StreamedField)

void TestWidgets::streamedFieldsRepaintAlone_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<StreamedField>("kind");
    // Whether nothing beneath the field is painted when it repaints.
    QTest::addColumn<bool>("alone");
    for (const char* style : kStyles) {
        // A counter is compared with a plain line edit by its looks alone; false means that paints
        // beneath it are not checked.
        styleRow(style, "a counter") << StreamedField::Counter << false;
        // Under Fusion alone: elsewhere the bar is a plain one.
        styleRow(style, "a log's scroll bar") << StreamedField::ScrollBar << (qstrcmp(style, "Fusion") == 0);
    }
}

// Puts our field and the plain one into two equal windows, changes both in the same five steps and
// compares the windows after each. A counter on our window tells whether the field's repaints made
// the window paint as well.
void TestWidgets::streamedFieldsRepaintAlone()
{
    QFETCH(QString, style);
    QFETCH(StreamedField, kind);
    QFETCH(bool, alone);
    const StyleScope styled(style);
    QCOMPARE(QApplication::style()->name(), style.toLower());

    // The fields that change with every arrival look as the plain control
    // does, repaint after repaint; a log's scroll bar paints all it covers,
    // so that its repaints paint nothing beneath it.
    const auto make = [kind](QWidget* window, bool ours) -> QWidget* {
        if (kind == StreamedField::Counter) {
            QLineEdit* counter = ours ? new widgets::CounterField(QStringLiteral("0"), window)
                                      : new QLineEdit(QStringLiteral("0"), window);
            counter->setGeometry(10, 10, 49, 21);
            // No blinking cursor in either.
            counter->setFocusPolicy(Qt::NoFocus);
            // Returned as a QLineEdit, with no pace set, so a changed text shows with the next
            // repaint.
            return counter;
        }
        QScrollBar* bar =
            ours ? new widgets::StripedScrollBar(Qt::Vertical, window) : new QScrollBar(Qt::Vertical, window);
        bar->setGeometry(10, 10, 17, 223);
        bar->setRange(0, 40);
        bar->setValue(40);
        return bar;
    };
    const auto change = [kind](QWidget* field, int step) {
        if (kind == StreamedField::Counter) {
            // Goes through QLineEdit for both fields. The texts 7, 14, 21, 28 and 35 change in
            // length once, so old digits would show if they were not painted over.
            static_cast<QLineEdit*>(field)->setText(QString::number(step * 7));
            return;
        }
        auto* bar = static_cast<QScrollBar*>(field);
        // The maximum goes up before the value, which could not pass the old maximum otherwise.
        bar->setMaximum(40 + step);
        bar->setValue(bar->maximum());
    };

    QWidget plainWindow;
    QWidget ourWindow;
    QWidget* plain = make(&plainWindow, false);
    QWidget* ours = make(&ourWindow, true);
    for (QWidget* window : {&plainWindow, &ourWindow}) {
        // Larger than either field, so some of the window shows around it and is compared too.
        window->resize(80, 250);
        // Away from the pointer: a bar under it paints as a plain one.
        window->move(QCursor::pos() + QPoint(40, 40));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // Qt has the window paint beneath a child that doesn't claim to cover its whole area, and this
    // counts those paints. It is built once the window is on screen, which leaves the first ones
    // out.
    const PaintCounter beneath(&ourWindow);
    const auto onScreen = [](QWidget* window) {
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (int step = 1; step <= 5; ++step) {
        change(plain, step);
        change(ours, step);
        // One pass for each step, so that every change is painted by itself.
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(&ourWindow), onScreen(&plainWindow));
    }
    if (alone)
        QCOMPARE(beneath.paints, 0);
}

// Follows one failure from a button's handler to its box: nothing opens while the handler runs, a
// second failure meanwhile is only logged, and after the box has closed the next one is shown
// again.
void TestWidgets::boundaryReportsOnceAfterTheHandler()
{
    // Compared with the title of the box below.
    QApplication::setApplicationName(QStringLiteral("visor1"));
    QWidget window;
    ErrorBoundary boundary(&window);
    QPushButton button(&window);
    MessageCatcher catcher;
    // A local struct can't have Q_OBJECT, and needs none: the handler is given as a pointer to a
    // member function.
    struct Receiver : QObject {
        void fail() { throw serial::CommError(serial::CommErrorCode::PortNotOpen); }
    } receiver;
    // The boundary stands between the signal and the handler, as an exception must not travel
    // through Qt's signal delivery.
    boundary.connectHandler(&button, &QPushButton::clicked, &receiver, &Receiver::fail);

    // Not shown inside the handler: click() returns before any box opens.
    button.click();
    // No event loop has run yet, so the box can only be pending.
    QCOMPARE(catcher.count(), 0);
    // Pending already: a second failure now goes to the log, not into a box.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8007"));
    button.click();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    const CaughtMessage& box = catcher.messages().first();
    QCOMPARE(box.text, QStringLiteral("Erro 8007: A porta não está aberta"));
    // The error was made from its code alone, with neither a device nor a cause to tell about.
    QCOMPARE(box.informativeText, QString());
    QCOMPARE(box.title, QStringLiteral("visor1"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // No box is left open that would block what follows.
    QVERIFY(!QApplication::activeModalWidget());

    // The program goes on: the next failure is reported in its turn.
    // The system's cause in Portuguese, never its own English words.
    boundary.report(serial::CommError(serial::CommErrorCode::DeviceGone, QStringLiteral("/dev/pts/9"),
                                      QStringLiteral("I/O error"), EIO));
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 2, kPatience);
    QCOMPARE(catcher.messages().at(1).text, QStringLiteral("Erro 8009: Dispositivo desconectado"));
    // The device comes first and the cause, worded from EIO, on the line below it.
    QCOMPARE(catcher.messages().at(1).informativeText,
             QStringLiteral("/dev/pts/9\nO dispositivo respondeu com erro de entrada e saída."));
}

// Of two failures in the same turn the first gets the box. The log message is expected by its
// beginning, and Qt Test fails the test if it never comes.
void TestWidgets::boundaryDoesNotStackBoxes()
{
    QWidget window;
    ErrorBoundary boundary(&window);
    MessageCatcher catcher;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8008"));
    // run() returns normally although its function throws; otherwise the next line would not be
    // reached.
    boundary.run([] { throw serial::CommError(serial::CommErrorCode::PortNotOpen); });
    boundary.run([] { throw serial::CommError(serial::CommErrorCode::TransmitBufferFull); });
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(catcher.messages().first().text, QStringLiteral("Erro 8007: A porta não está aberta"));
    // Nothing is thrown, so nothing may be shown. This also makes sure that the failure that was
    // only logged does not turn up now.
    boundary.run([] {});
    QCoreApplication::processEvents();
    QCOMPARE(catcher.count(), 1);
}

// A lost device is the exception to the rule of one box at a time: it waits for its turn instead
// of going to the log alone. Its repeats do go to the log, both while it waits and while its own
// box is pending.
void TestWidgets::boundaryShowsALostDeviceOnceTheBoxCloses()
{
    QWidget window;
    ErrorBoundary boundary(&window);
    MessageCatcher catcher;
    const serial::CommError lost(serial::CommErrorCode::DeviceGone, QStringLiteral("/dev/ttyUSB0"), {}, ENOENT);
    boundary.run([] { throw serial::CommError(serial::CommErrorCode::TransmitBufferFull); });
    // The device goes while the box of a full buffer waits: the loss is
    // shown after it, once however often it is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Shown once the box that is open closes: Erro 8009"));
    // The first report is the one kept for later, the second finds it waiting, so each brings a
    // different message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8009"));
    boundary.report(lost);
    boundary.report(lost);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 2, kPatience);
    // The boxes come in the order of the failures, the full buffer first.
    QCOMPARE(catcher.messages().at(0).text, QStringLiteral("Erro 8008: Buffer de transmissão cheio"));
    QCOMPARE(catcher.messages().at(1).text, QStringLiteral("Erro 8009: Dispositivo desconectado"));
    // ENOENT gives another sentence than EIO does, again below the device's name.
    QCOMPARE(catcher.messages().at(1).informativeText,
             QStringLiteral("/dev/ttyUSB0\nO sistema não encontra o dispositivo."));

    // A loss reported while its own box waits is not shown again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8009"));
    boundary.report(lost);
    boundary.report(lost);
    // Two boxes from before and one for this pair of reports.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 3, kPatience);
    // Time for a fourth box to open, should the repeated report have been kept after all.
    QTest::qWait(200);
    QCOMPARE(catcher.count(), 3);
}

void TestWidgets::boundaryReportsOtherExceptions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("the program's own") << "logic"
                                       << "Erro interno do programa";
    // The operator is told the cause in Portuguese, derived from the error code.
    QTest::newRow("the system's") << "system" << QStringLiteral("Erro: O dispositivo recusa a configuração da linha.");
    QTest::newRow("written for the operator") << "operator"
                                              << "Erro: O contador \"Erro\" não foi incrementado.";
}

// Runs three sources of failure that are no CommError: an error in the program, an error of the
// system and a sentence written for the operator. They differ in how much of them the box may
// tell.
void TestWidgets::boundaryReportsOtherExceptions()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);

    QWidget window;
    ErrorBoundary boundary(&window);
    MessageCatcher catcher;
    // The exception's own words, in English, go to the log and never to a box.
    if (kind == u"logic") {
        // The detail must reach the log word for word, while the box has a fixed sentence for an
        // exception of this kind.
        QTest::ignoreMessage(QtWarningMsg, "Unexpected error: interval 70000");
        boundary.run([] { throw std::out_of_range("interval 70000"); });
    } else if (kind == u"system") {
        // std::system_error builds this text itself, from the given prefix and the words for
        // EINVAL.
        QTest::ignoreMessage(QtWarningMsg, "Unexpected error: timerfd_settime: Invalid argument");
        boundary.run([] { throw std::system_error(EINVAL, std::generic_category(), "timerfd_settime"); });
    } else {
        // Shown as it is written, with "Erro: " put before it.
        boundary.reportText(QStringLiteral("O contador \"Erro\" não foi incrementado."));
    }
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QCOMPARE(catcher.messages().first().text, text);
    // All there is to say is in the main text, so no second one is given.
    QCOMPARE(catcher.messages().first().informativeText, QString());
}

// Places three controls by name, one of them inside another, and reads their geometry back in
// pixels, at fifteen twips each.
void TestWidgets::placesFromTwips()
{
    QWidget window;
    auto* frame = new QWidget(&window);
    frame->setObjectName(QStringLiteral("frame"));
    auto* inside = new QLineEdit(frame);
    inside->setObjectName(QStringLiteral("inside"));
    auto* label = new QLabel(QStringLiteral("Código ASC"), &window);
    label->setObjectName(QStringLiteral("label"));
    const ControlPlace rows[] = {
        {"frame", 90, 60, 7485, 5505, 0},
        {"inside", 4350, 2370, 675, 285, 1},
        {"label", 120, 240, 855, 195, 2, Sizing::ToCaption},
    };
    widgets::applyPlaces(&window, rows);
    // 90 / 15 = 6 and 60 / 15 = 4 for the corner.
    QCOMPARE(frame->geometry(), QRect(6, 4, 499, 367));
    // 4350 / 15 = 290 and 2370 / 15 = 158 are taken as they are, since the field's position is
    // relative to the frame it is in.
    QCOMPARE(inside->geometry(), QRect(290, 158, 45, 19));
    QCOMPARE(label->pos(), QPoint(8, 16));
    // The row's size would give 57 x 13, but ToCaption has the label follow its own text and font.
    QCOMPARE(label->size(), label->sizeHint());
}

// A row that names no control must be refused and not passed over, so that a misspelt name comes
// to light. The window has no children, so this name can't be found.
void TestWidgets::placesRefuseUnknownNames()
{
    QWidget window;
    const ControlPlace rows[] = {{"Command9", 0, 0, 15, 15, 0}};
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, widgets::applyPlaces(&window, rows));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, widgets::applyTabOrder(&window, rows));
}

// The last number of a row is its place in the tab order. Here it differs from the order of
// creation, which is what the chain would follow by itself.
void TestWidgets::tabOrderSkipsWhatTakesNoFocus()
{
    QWidget window;
    QStringList names = {"a", "b", "label", "c"};
    for (const QString& name : names) {
        QWidget* control = name == u"label" ? static_cast<QWidget*>(new QLabel(name, &window)) : new QLineEdit(&window);
        control->setObjectName(name);
    }
    const ControlPlace rows[] = {
        {"a", 0, 0, 15, 15, 3},
        {"b", 0, 0, 15, 15, 0},
        {"label", 0, 0, 15, 15, 1},
        {"c", 0, 0, 15, 15, 2},
    };
    widgets::applyTabOrder(&window, rows);
    QStringList chain;
    QWidget* widget = window.findChild<QWidget*>(QStringLiteral("b"));
    // Starts at b and goes once round the ring, which also passes the window. The label and the
    // window take no focus and are left out, so places 0, 2 and 3 remain: b, c, a.
    do {
        if (widget->focusPolicy() != Qt::NoFocus)
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != u"b");
    QCOMPARE(chain, QStringList({"b", "c", "a"}));
}

// Checks that the icon comes in 32 x 32 and looks like a drawing in few colours, without fixing
// the drawing itself.
void TestWidgets::consoleIcon()
{
    const QIcon icon = widgets::consoleIcon();
    // The size must be there as such and not come from scaling another one, which would also blend
    // in new colours.
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = icon.pixmap(32, 32).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    // A set keeps each colour once, so its size is the number of different ones. Pixels with
    // different alpha count as different colours.
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            colours.insert(image.pixel(x, y));
    // More than four colours rule out an empty or plain picture, and at most sixteen rule out
    // smoothed edges.
    QVERIFY(colours.size() > 4);
    QVERIFY(colours.size() <= 16);
}

// Makes a QApplication before the tests run, which widgets and styles need.
QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
