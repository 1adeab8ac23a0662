// SPDX-License-Identifier: MIT
#include "tests/guisupport/accessiblerows.h"

#include "tests/guisupport/findcontrol.h"

#include <QStringList>
#include <QTest>
#include <QWidget>

// Turns a table of expected accessibility facts into QTest data rows, then holds the current row
// against the live control through its accessible interface. Columns must be added before rows,
// and the values streamed into a row must keep the columns' order and types, because QFETCH later
// reads them back by column name.
void addAccessibleColumns()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("labels");
}

void addAccessibleRows(std::span<const AccessibleRow> rows)
{
    for (const AccessibleRow& row : rows)
        QTest::newRow(row.control) << QString::fromLatin1(row.control) << int(row.role) << QString::fromUtf8(row.name)
                                   << QString::fromLatin1(row.labels).split(u' ', Qt::SkipEmptyParts);
}

void compareAccessible(const QWidget& window, Qt::FindChildOptions lookup)
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QStringList, labels);

    QWidget* widget = findControl<QWidget>(window, control.toLatin1().constData(), lookup);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Each relation pairs another control's interface with its relation flags. The list comparison
    // minds order, so a row must name its labels in the order relations() gives them.
    QStringList told;
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
        told << other->object()->objectName();
    QCOMPARE(told, labels);
}
