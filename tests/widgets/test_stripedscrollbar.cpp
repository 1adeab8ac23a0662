// SPDX-License-Identifier: MIT
#include "tests/guisupport/streamedrepaint.h"
#include "tests/guisupport/stylescope.h"
#include "widgets/stripedscrollbar.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

class TestStripedScrollBar : public QObject {
    Q_OBJECT

private slots:
    void stripedScrollBarPaintsAsAPlainOne_data();
    void stripedScrollBarPaintsAsAPlainOne();
    void streamedFieldsRepaintAlone_data();
    void streamedFieldsRepaintAlone();
};

void TestStripedScrollBar::stripedScrollBarPaintsAsAPlainOne_data()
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
    const int band = widgets::StripedScrollBar::kBandRows;
    QList<QPoint> growing;
    for (int lines = 1; lines <= 60; ++lines)
        growing << QPoint(lines, lines);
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
        styleRow(style, "exactly two bands") << 2 * band << 10 << 3 << QRect() << QPoint() << QList<QPoint>();
        styleRow(style, "less than a band") << band - 1 << 10 << 7 << QRect() << QPoint() << QList<QPoint>();
        styleRow(style, "a part across band ends")
            << 223 << 40 << 20 << QRect(0, band / 2, 17, 2 * band) << QPoint() << QList<QPoint>();
        styleRow(style, "down arrow held") << 223 << 40 << 20 << QRect() << QPoint(8, 218) << QList<QPoint>();
        styleRow(style, "up arrow held") << 223 << 40 << 20 << QRect() << QPoint(8, 4) << QList<QPoint>();
        styleRow(style, "page area held") << 223 << 40 << 0 << QRect() << QPoint(8, 190) << QList<QPoint>();
        styleRow(style, "slider held") << 223 << 40 << 0 << QRect() << QPoint(8, 30) << QList<QPoint>();
        styleRow(style, "a log grows at its end") << 223 << 0 << 0 << QRect() << QPoint() << growing;
        styleRow(style, "a log grows, scrolled up") << 223 << 40 << 10 << QRect() << QPoint() << scrolledUp;
        styleRow(style, "scrolled up line by line") << 223 << 40 << 40 << QRect() << QPoint() << upwards;
        styleRow(style, "emptied and growing again")
            << 223 << 40 << 40 << QRect() << QPoint() << QList<QPoint>{{0, 0}, {2, 2}, {0, 0}, {3, 3}};
    }
}

void TestStripedScrollBar::stripedScrollBarPaintsAsAPlainOne()
{
    QFETCH(QString, style);
    QFETCH(int, height);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QRect, part);
    QFETCH(QPoint, held);
    QFETCH(QList<QPoint>, steps);

    const StyleScope styled(style);
    QCOMPARE(QApplication::style()->name(), style.toLower());
    // Each bar on a window of its own, painted through its backing store.
    QWidget plainWindow;
    QWidget stripedWindow;
    QScrollBar* plain = new QScrollBar(Qt::Vertical, &plainWindow);
    QScrollBar* striped = new widgets::StripedScrollBar(Qt::Vertical, &stripedWindow);
    for (QScrollBar* bar : {plain, striped}) {
        bar->setFixedSize(17, height);
        bar->setRange(0, maximum);
        bar->setPageStep(12);
        bar->setValue(value);
        bar->window()->setFixedSize(17, height);
        // Away from the pointer: a bar under it paints as a plain one.
        bar->window()->move(QCursor::pos() + QPoint(40, 40));
        bar->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar->window()));
    }
    QCOMPARE(striped->underMouse(), false);
    const QRect area = part.isNull() ? QRect(0, 0, 17, height) : part;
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
        QTRY_COMPARE(onScreen(striped), onScreen(plain));
    };

    if (!held.isNull()) {
        for (QScrollBar* bar : {plain, striped})
            QTest::mousePress(bar, Qt::LeftButton, {}, held);
        QCOMPARE(striped->value(), plain->value());
        compare();
        for (QScrollBar* bar : {plain, striped})
            QTest::mouseRelease(bar, Qt::LeftButton, {}, held);
    } else {
        compare();
    }
    for (const QPoint step : steps) {
        for (QScrollBar* bar : {plain, striped}) {
            bar->setRange(0, step.x());
            bar->setValue(step.y());
        }
        // Both windows repaint what their bar asked for.
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(striped), onScreen(plain));
    }
}

void TestStripedScrollBar::streamedFieldsRepaintAlone_data()
{
    QTest::addColumn<QString>("style");
    // Whether nothing beneath the bar is painted when it repaints.
    QTest::addColumn<bool>("alone");
    for (const char* style : kStyles) {
        // Under Fusion alone: elsewhere the bar is a plain one.
        styleRow(style, "a log's scroll bar") << (qstrcmp(style, "Fusion") == 0);
    }
}

void TestStripedScrollBar::streamedFieldsRepaintAlone()
{
    QFETCH(QString, style);
    QFETCH(bool, alone);
    const StyleScope styled(style);
    QCOMPARE(QApplication::style()->name(), style.toLower());

    // A log's scroll bar changes with every arrival and paints all it
    // covers, so that its repaints paint nothing beneath it.
    const auto make = [](QWidget* window, bool ours) -> QWidget* {
        QScrollBar* bar =
            ours ? new widgets::StripedScrollBar(Qt::Vertical, window) : new QScrollBar(Qt::Vertical, window);
        bar->setGeometry(10, 10, 17, 223);
        bar->setRange(0, 40);
        bar->setValue(40);
        return bar;
    };
    const auto change = [](QWidget* field, int step) {
        auto* bar = static_cast<QScrollBar*>(field);
        bar->setMaximum(40 + step);
        bar->setValue(bar->maximum());
    };
    compareStreamedRepaints({make, change}, alone);
}

QTEST_MAIN(TestStripedScrollBar)
#include "test_stripedscrollbar.moc"
