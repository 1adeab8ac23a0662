// SPDX-License-Identifier: MIT
#include "tests/guisupport/shown.h"
#include "tests/guisupport/streamedrepaint.h"
#include "tests/guisupport/stylescope.h"
#include "tests/support/patience.h"
#include "widgets/counterfield.h"
#include "widgets/screenpace.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

// Checks a counter field that holds new text back until a repaint, and compares its look with a
// plain QLineEdit's. The first test sets a run of values, confirms that they are held, and then
// ends the hold in one of three ways. The second hands a pair of functions, one making either
// field and one changing its text, to a shared comparison that is run for each style.
class TestCounterField : public QObject {
    Q_OBJECT

private slots:
    void pacedCounterHoldsTextForTheRepaint_data();
    void pacedCounterHoldsTextForTheRepaint();
    void streamedFieldsRepaintAlone_data();
    void streamedFieldsRepaintAlone();
};

// What ends the hold: the paced repaint itself, typing into the field, or a setText() call that
// goes past the counter's own.
enum class HeldCountEnds { Repaint, Key, SetThroughLineEdit };
Q_DECLARE_METATYPE(HeldCountEnds)

void TestCounterField::pacedCounterHoldsTextForTheRepaint_data()
{
    QTest::addColumn<HeldCountEnds>("ends");
    QTest::addColumn<QString>("after");
    QTest::newRow("the window's repaint") << HeldCountEnds::Repaint << QStringLiteral("7");
    QTest::newRow("a key of the operator") << HeldCountEnds::Key << QStringLiteral("71");
    QTest::newRow("a text set through QLineEdit") << HeldCountEnds::SetThroughLineEdit << QStringLiteral("9");
}

void TestCounterField::pacedCounterHoldsTextForTheRepaint()
{
    QFETCH(HeldCountEnds, ends);
    QFETCH(QString, after);

    QWidget window;
    auto* counter = new widgets::CounterField(QStringLiteral("0"), &window);
    counter->setPace(new widgets::ScreenPace(&window));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The event loop does not run between these calls, so no repaint can come in and all but the
    // last value are overtaken.
    for (int i = 1; i <= 7; ++i)
        counter->setText(QString::number(i));
    QVERIFY(!showsAll(*counter));
    QCOMPARE(counter->text(), QStringLiteral("7"));
    // QLineEdit's text() and setText() are not virtual. Through this pointer they reach the line
    // edit's real content, still "0", while the counter's own text() already answers "7".
    QLineEdit* field = counter;
    QCOMPARE(field->text(), QStringLiteral("0"));

    switch (ends) {
    case HeldCountEnds::Repaint:
        QTRY_VERIFY_WITH_TIMEOUT(showsAll(*counter), kPatience);
        break;
    case HeldCountEnds::Key:
        counter->setFocus();
        QTest::keyClick(counter, Qt::Key_End);
        // The held "7" has to be in the line edit before the key acts: "1" typed at its end then
        // gives "71", where the stale "0" would give "01".
        QTest::keyClick(counter, Qt::Key_1);
        break;
    case HeldCountEnds::SetThroughLineEdit:
        field->setText(QStringLiteral("9"));
        // Waits several pace intervals, so that a "7" still held would have had time to overwrite
        // the "9".
        QTest::qWait(4 * int(widgets::ScreenPace::kInterval.count()));
        break;
    }
    QVERIFY(showsAll(*counter));
    QCOMPARE(field->text(), after);
    QCOMPARE(counter->text(), after);
}

void TestCounterField::streamedFieldsRepaintAlone_data()
{
    QTest::addColumn<QString>("style");
    for (const char* style : kStyles)
        styleRow(style, "a counter");
}

void TestCounterField::streamedFieldsRepaintAlone()
{
    QFETCH(QString, style);
    // Has to live until the comparison is done, since the style is in force for its scope.
    const StyleScope styled(style);
    QCOMPARE(QApplication::style()->name(), style.toLower());

    const auto make = [](QWidget* window, bool ours) -> QWidget* {
        QLineEdit* counter =
            ours ? new widgets::CounterField(QStringLiteral("0"), window) : new QLineEdit(QStringLiteral("0"), window);
        counter->setGeometry(10, 10, 49, 21);
        // No blinking cursor in either.
        counter->setFocusPolicy(Qt::NoFocus);
        return counter;
    };
    const auto change = [](QWidget* field, int step) {
        // The cast picks QLineEdit's own setText() for both fields, so they get the same text the
        // same way: step 3 shows "21".
        static_cast<QLineEdit*>(field)->setText(QString::number(step * 7));
    };
    // The look alone: a counter does not paint all it covers.
    compareStreamedRepaints({make, change}, false);
}

QTEST_MAIN(TestCounterField)
#include "test_counterfield.moc"
