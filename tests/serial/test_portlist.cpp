// SPDX-License-Identifier: MIT
#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"
#include "serial/portlist.h"

#include <QFile>
#include <QTest>

// Checks which numbers serial::namedPorts returns up to a given highest one, and which device and
// alias each carries. The aliases are set far above the machine's own ports, so that both kinds
// can be told apart in the one map.
class TestPortList : public QObject {
    Q_OBJECT

private slots:
    void aliasesUpToTheHighestNumber();
};

void TestPortList::aliasesUpToTheHighestNumber()
{
    linekit::RuntimeAliases aliases;
    QVERIFY(aliases.isValid());
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    // Above any number the machine's own ports take here.
    constexpr int kFar = 90;
    QVERIFY(aliases.link(kFar, line.devicePath()));
    // A dangling alias: it must still be listed, with an empty device.
    QVERIFY(aliases.link(kFar + 1, aliases.aliasPath(kFar) + QStringLiteral("-missing")));
    QVERIFY(aliases.link(kFar + 10, line.devicePath()));
    QFile stray(aliases.aliasPath(0) + QStringLiteral("x"));
    QVERIFY(stray.open(QIODevice::WriteOnly));

    // The limit is 99, so aliases 90 and 91 are within it and 100 is not.
    const std::map<int, serial::PortLocation> ports = serial::namedPorts(kFar + 9);
    QVERIFY(ports.contains(kFar));
    QCOMPARE(ports.at(kFar).device, line.devicePath());
    QCOMPARE(ports.at(kFar).alias, aliases.aliasPath(kFar));
    QVERIFY(ports.contains(kFar + 1));
    QVERIFY(ports.at(kFar + 1).device.isEmpty());
    QVERIFY(!ports.contains(kFar + 10));
    QVERIFY(!ports.contains(0));
    // The machine's ports fill 1 up without a gap.
    int expected = 1;
    // The map runs in ascending order, so ports without an alias come before the first aliased
    // one.
    for (const auto& [number, location] : ports) {
        if (!location.alias.isEmpty())
            break;
        QCOMPARE(number, expected++);
    }
}

QTEST_GUILESS_MAIN(TestPortList)
#include "test_portlist.moc"
