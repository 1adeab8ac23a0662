// SPDX-License-Identifier: MIT
#include "widgets/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <stdexcept>

using widgets::ControlPlace;
using widgets::Sizing;

// Checks how rows of places given in twips become the geometry and the tab order of named widgets.
// Each test builds a window with its controls, names them through objectName, the key by which a
// row finds its control, then hands the rows to applyPlaces or applyTabOrder and reads the result
// back from the widgets. No window is shown, as geometry and focus chain exist without that.
class TestTwips : public QObject {
    Q_OBJECT

private slots:
    void placesFromTwips();
    void placesRefuseUnknownNames();
    void tabOrderSkipsWhatTakesNoFocus();
};

void TestTwips::placesFromTwips()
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
    // Fifteen twips make a pixel: 7485 / 15 = 499 and 5505 / 15 = 367.
    QCOMPARE(frame->geometry(), QRect(6, 4, 499, 367));
    // Counted from the frame, its parent, not from the window.
    QCOMPARE(inside->geometry(), QRect(290, 158, 45, 19));
    QCOMPARE(label->pos(), QPoint(8, 16));
    // ToCaption ignores the row's 855 x 195.
    QCOMPARE(label->size(), label->sizeHint());
}

void TestTwips::placesRefuseUnknownNames()
{
    QWidget window;
    const ControlPlace rows[] = {{"Command9", 0, 0, 15, 15, 0}};
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, widgets::applyPlaces(&window, rows));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, widgets::applyTabOrder(&window, rows));
}

void TestTwips::tabOrderSkipsWhatTakesNoFocus()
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
    // The chain is a ring, so the walk ends when it is back at b.
    do {
        if (widget->focusPolicy() != Qt::NoFocus)
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != u"b");
    QCOMPARE(chain, QStringList({"b", "c", "a"}));
}

QTEST_MAIN(TestTwips)
#include "test_twips.moc"
