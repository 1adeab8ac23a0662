// SPDX-License-Identifier: MIT
#include "widgets/clickablelabel.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using widgets::ClickableLabel;

// Checks which input makes a clickable label emit clicked(), and that it stays out of keyboard
// focus. Each row names an action and the number of signals expected; the test plays it on a label
// that shares a window with a line edit. The line edit gives the Tab key somewhere to start from
// and return to.
class TestClickableLabel : public QObject {
    Q_OBJECT

private slots:
    void clickableLabel_data();
    void clickableLabel();
};

void TestClickableLabel::clickableLabel_data()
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

void TestClickableLabel::clickableLabel()
{
    QFETCH(QString, action);
    QFETCH(int, clicks);

    QWidget window;
    ClickableLabel label(QStringLiteral("Preencher c/ 80 caracteres"), &window);
    label.adjustSize();
    QLineEdit other(&window);
    other.move(0, 40);
    window.show();
    // Focus can be given and checked reliably only in an active window.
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
        // The position is in the label's coordinates, 5 pixels past its width and height, so the
        // release falls outside although the label receives it.
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() + 5, label.height() + 5));
    } else {
        // Tab passes the label by.
        other.setFocus(Qt::TabFocusReason);
        // The line edit is the one stop in the window's Tab order, so the focus comes back to it.
        // A label that accepted Tab would take it here.
        QTest::keyClick(&other, Qt::Key_Tab);
        QVERIFY(other.hasFocus());
        const Qt::Key key = action == u"space" ? Qt::Key_Space
            : action == u"return"              ? Qt::Key_Return
            : action == u"enter"               ? Qt::Key_Enter
                                               : Qt::Key_A;
        // Sent straight to the label, which does not have the focus, so a key handler in it would
        // still show up in the count.
        QTest::keyClick(&label, key, action == u"enter" ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(spy.count(), clicks);
}

QTEST_MAIN(TestClickableLabel)
#include "test_clickablelabel.moc"
