// SPDX-License-Identifier: MIT
#include "widgets/consoleicon.h"

#include <QIcon>
#include <QImage>
#include <QSet>
#include <QTest>

// Draws the console icon at 32 by 32 pixels and counts its distinct colours, to tell a real
// picture from a blank one and hold it to a 16-colour palette.
class TestConsoleIcon : public QObject {
    Q_OBJECT

private slots:
    void consoleIcon();
};

void TestConsoleIcon::consoleIcon()
{
    const QIcon icon = widgets::consoleIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = icon.pixmap(32, 32).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            colours.insert(image.pixel(x, y));
    // Alpha is part of the value, so transparent pixels count as a colour too.
    QVERIFY(colours.size() > 4);
    QVERIFY(colours.size() <= 16);
}

QTEST_MAIN(TestConsoleIcon)
#include "test_consoleicon.moc"
