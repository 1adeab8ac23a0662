// SPDX-License-Identifier: MIT
#include "widgets/wrapbutton.h"

#include <QImage>
#include <QTest>

using widgets::WrapButton;

namespace {

// The part of image within the given rectangle that holds ink darker than a button face.
QRect inkBounds(const QImage& image, QRect within)
{
    // A null QRect united with a pixel gives just that pixel, so ink grows to the smallest box
    // round the dark pixels and stays empty when there are none.
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

}  // namespace

// Runs one test over rows of caption, button size and expected wrapping. It checks the layout that
// the font metrics compute first, then the pixels the button really paints.
class TestWrapButton : public QObject {
    Q_OBJECT

private slots:
    void wrapButtonShowsWholeCaption_data();
    void wrapButtonShowsWholeCaption();
};

void TestWrapButton::wrapButtonShowsWholeCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wraps");

    QTest::newRow("line 1, 97 x 57") << "Posicionhar 1º Linha Display" << QSize(97, 57) << true;
    QTest::newRow("restart, 97 x 37") << "Reiniciar a Porta Serial" << QSize(97, 37) << true;
    QTest::newRow("loop, 99 x 43") << "Loop de envio p/ o Display" << QSize(99, 43) << true;
    // The one-line row keeps the height check honest: without it, a button that broke every
    // caption would pass.
    QTest::newRow("one short word") << "Sair" << QSize(97, 57) << false;
}

void TestWrapButton::wrapButtonShowsWholeCaption()
{
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(bool, wraps);

    QWidget window;
    QFont font = window.font();
    // A size in pixels keeps the caption's width from following the screen's resolution; the
    // button inherits this font from the window.
    font.setPixelSize(11);
    font.setStretch(80);
    window.setFont(font);
    WrapButton button(caption, &window);
    button.setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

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
    const QRect ink = inkBounds(image, area.adjusted(1, 1, -1, -1));
    QVERIFY(!ink.isEmpty());
    // Ink that reaches the edge of the searched part may be cut off. With area.left() at 5, the
    // search starts at 6 and the ink must start at 7 or later.
    QVERIFY(ink.left() > area.left() + 1 && ink.right() < area.right() - 1);
    // One line's ink is no taller than the font's height, so taller ink means a second line.
    QCOMPARE(ink.height() > button.fontMetrics().height(), wraps);
    QVERIFY(qAbs(ink.center().x() - area.center().x()) <= 2);
}

QTEST_MAIN(TestWrapButton)
#include "test_wrapbutton.moc"
