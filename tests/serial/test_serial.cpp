// SPDX-License-Identifier: MIT
#include "linekit/modemlines.h"
#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"
#include "serial/commerror.h"
#include "serial/mscomm.h"
#include "serial/portlist.h"
#include "serial/portnaming.h"
#include "serial/portnumber.h"
#include "tests/support/holdingprocess.h"
#include "tests/support/lockfolder.h"
#include "tests/support/processcpu.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error an operation threw, if it threw one.
template <typename Operation>
std::optional<serial::CommError> caught(Operation operation)
{
    // Only CommError becomes a value. An exception of another type passes through to the caller,
    // so it cannot be mistaken for a refusal by the control.
    try {
        operation();
    } catch (const serial::CommError& error) {
        return error;
    }
    return std::nullopt;
}

// The number of the error an operation threw; 0 when it succeeded.
template <typename Operation>
int errorNumber(Operation operation)
{
    // Enough where only the number matters. Tests that also look at the device, the system error
    // or the holder call caught() and keep the whole error.
    const std::optional<serial::CommError> error = caught(operation);
    return error ? error->number() : 0;
}

// QFAIL returns from the function it stands in, so this fits only where a plain return is allowed,
// as in the test slots. The do-while makes it one statement, which lets it follow an if or a for
// without braces. A comma outside parentheses in the statement would split it into two macro
// arguments.
#define VERIFY_NO_COMM_ERROR(statement)             \
    do {                                            \
        try {                                       \
            statement;                              \
        } catch (const serial::CommError& caught) { \
            QFAIL(caught.what());                   \
        }                                           \
    } while (false)

// What the control has taken from the device and holds for Input, as its
// port says.
qint64 bytesWaiting(const serial::MSComm& comm)
{
    // Relies on the control keeping its QSerialPort as a QObject child; without one, findChild
    // returns null and this call would crash. The count covers what Qt has read into its own
    // buffer, not bytes that still wait in the kernel.
    return comm.findChild<QSerialPort*>()->bytesAvailable();
}

// All 256 values in ascending order, starting with the zero byte. Code that took the bytes for a C
// string would stop at the first one, and code that cleared the top bit would change the second
// half.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// Who tries the port a second time in busyPort(): a new control by the same number, a new control
// by a number whose alias leads to the same device, or the control that already has it open.
enum class SecondOpening { SameAlias, OtherAlias, SameControl };

// How another program reaches the device it holds.
enum class HolderPath { Device, OtherName };

// What is wrong, if anything, with one folder of the fallback alias path.
enum class FolderFault { Mode, OtherOwner, SymbolicLink };

// What a folder shaped as /sys/class/tty holds: by device name, the text of
// its "type"; a null text for a device's folder with no type in it.
using DeviceTypes = QMap<QString, QByteArray>;

}  // namespace

// These declarations have to stand outside the unnamed namespace. They let the types be used as
// columns in addColumn() and QFETCH().
Q_DECLARE_METATYPE(SecondOpening)
Q_DECLARE_METATYPE(HoldingProcess::Hold)
Q_DECLARE_METATYPE(HolderPath)
Q_DECLARE_METATYPE(FolderFault)

class TestSerial : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void convertPortNumber_data();
    void convertPortNumber();
    void naturalOrder_data();
    void naturalOrder();
    void naturalOrderSortsDevices();
    void numberedPortsLeaveOutDevicesWithNoUart_data();
    void numberedPortsLeaveOutDevicesWithNoUart();
    void aliasDirectoryFollowsRuntimeDir();
    void locatePortResolvesAliases();
    void aliasesOnlyFromOwnFolders_data();
    void aliasesOnlyFromOwnFolders();
    void foldersNamedInBytesThatAreNoText_data();
    void foldersNamedInBytesThatAreNoText();
    void errorTable();
    void settingsText_data();
    void settingsText();
    void closedPortOperations();

    void lineAfterOpening_data();
    void lineAfterOpening();
    void refusedLine();
    void framesArriveWholeInOrder_data();
    void framesArriveWholeInOrder();
    void handlersOutputReachesTheDriverAtOnce();
    void receiveNotifiesAndInputTakesChunks_data();
    void receiveNotifiesAndInputTakesChunks();
    void receiveBufferIsBounded();
    void modemLinesOnPseudoTerminal();
    void modemLinesChangeOnlyWhenSet();
    void busyPort_data();
    void busyPort();
    void heldBehindTheControlsBack_data();
    void heldBehindTheControlsBack();
    void openFailures_data();
    void openFailures();
    void deniedToAnotherUser();
    void lockFolderRefusals_data();
    void lockFolderRefusals();
    void oversizedOutputSendsNothing();
    void transmitBufferFull_data();
    void transmitBufferFull();
    void hangUp();

private:
    // A fresh pseudo-terminal behind alias com<number>.
    std::unique_ptr<linekit::PseudoTerminal> newLine(int number);

    // Made by init() and dropped by cleanup(), so each test function, and each row of a table, has
    // an alias folder object of its own. newLine() puts its links there.
    std::unique_ptr<linekit::RuntimeAliases> aliases_;
};

// Qt Test calls this before every test function and before every row of a table. When a check in
// here fails, the test function itself is not run, so the tests use aliases_ without looking at it
// again.
void TestSerial::init()
{
    aliases_ = std::make_unique<linekit::RuntimeAliases>();
    QVERIFY(aliases_->isValid());
}

// Destroys the old object before the next init() builds one. Left to the assignment in init(), the
// new object would be made first and both would exist for a moment.
void TestSerial::cleanup()
{
    aliases_.reset();
}

// Returns null when the terminal cannot be opened or the alias cannot be made; callers check with
// QVERIFY, which cannot be used here because it returns no value. The caller owns the terminal,
// and the far end lives as long as the pointer is kept. The same number may be linked again:
// hangUp() does so to put a new terminal behind com1.
std::unique_ptr<linekit::PseudoTerminal> TestSerial::newLine(int number)
{
    auto line = std::make_unique<linekit::PseudoTerminal>();
    if (!line->isOpen()) {
        qWarning("openpty: %s", qPrintable(line->error()));
        return nullptr;
    }
    if (!aliases_->link(number, line->devicePath()))
        return nullptr;
    return line;
}

// In refused rows the number is only a filler; convertPortNumber() compares it for valid rows
// alone.
void TestSerial::convertPortNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("number");

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "  " << false << 0;
    QTest::newRow("letter") << "x" << false << 0;
    QTest::newRow("hex prefix") << "&H" << false << 0;
    QTest::newRow("hex number") << "&H10" << false << 0;
    QTest::newRow("exponent") << "1e2" << false << 0;
    QTest::newRow("decimal comma") << "1,5" << false << 0;
    QTest::newRow("two signs") << "+-1" << false << 0;
    QTest::newRow("blank inside") << "1 2" << false << 0;
    QTest::newRow("point alone") << "." << false << 0;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("minus one") << "-1" << true << -1;
    QTest::newRow("one") << "1" << true << 1;
    QTest::newRow("leading blank") << " 1" << true << 1;
    QTest::newRow("blanks and plus") << " +7 " << true << 7;
    QTest::newRow("ninety-nine") << "99" << true << 99;
    // Halves go to the even neighbour: 1.5 gives 2, 2.5 gives 2 as well, and 3.5 gives 4. Anything
    // off the half goes to the nearer number, as 2.49 to 2.
    QTest::newRow("half up to even") << "1.5" << true << 2;
    QTest::newRow("half down to even") << "2.5" << true << 2;
    QTest::newRow("three and a half") << "3.5" << true << 4;
    QTest::newRow("below half") << "2.49" << true << 2;
    QTest::newRow("negative half") << "-0.5" << true << 0;
    QTest::newRow("trailing point") << "3." << true << 3;
    QTest::newRow("leading point") << ".6" << true << 1;
    // The limits of qint16, the type the conversion returns. Both ends are themselves allowed.
    QTest::newRow("top of range") << "32767" << true << 32767;
    QTest::newRow("bottom of range") << "-32768" << true << -32768;
    QTest::newRow("above range") << "32768" << false << 0;
    // The range applies to the rounded value. 32767.5 lies between 32767 and 32768, the even one
    // is 32768, and that no longer fits.
    QTest::newRow("rounds above range") << "32767.5" << false << 0;
    QTest::newRow("far above range") << "99999999999999999999" << false << 0;
}

void TestSerial::convertPortNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, number);

    const std::optional<qint16> converted = serial::convertPortNumber(text);
    // Checked before the value is read, since dereferencing an empty optional is undefined.
    QCOMPARE(converted.has_value(), valid);
    if (valid)
        QCOMPARE(int(*converted), number);
}

void TestSerial::naturalOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("less");

    // Runs of digits compare as numbers. Character by character, "10" would come before "2"
    // because '1' is less than '2'.
    QTest::newRow("2 before 10") << "/dev/ttyS2"
                                 << "/dev/ttyS10" << true;
    QTest::newRow("10 after 2") << "/dev/ttyS10"
                                << "/dev/ttyS2" << false;
    QTest::newRow("9 before 10") << "/dev/ttyS9"
                                 << "/dev/ttyS10" << true;
    QTest::newRow("ACM before S") << "/dev/ttyACM0"
                                  << "/dev/ttyS0" << true;
    QTest::newRow("S10 before USB0") << "/dev/ttyS10"
                                     << "/dev/ttyUSB0" << true;
    QTest::newRow("USB0 after S10") << "/dev/ttyUSB0"
                                    << "/dev/ttyS10" << false;
    QTest::newRow("USB1 before USB10") << "/dev/ttyUSB1"
                                       << "/dev/ttyUSB10" << true;
    // std::sort needs a strict order, in which nothing is less than itself. An ordering that
    // answered true here could send the sort out of bounds.
    QTest::newRow("equal") << "/dev/ttyS1"
                           << "/dev/ttyS1" << false;
    QTest::newRow("prefix first") << "/dev/ttyS"
                                  << "/dev/ttyS0" << true;
    // 01 and 1 have the same value, yet the names differ, so one of them must come first. This row
    // and the next fix the choice: the leading zero goes first, and the reverse question is
    // answered with false.
    QTest::newRow("leading zero, same value") << "/dev/ttyS01"
                                              << "/dev/ttyS1" << true;
    QTest::newRow("same value, leading zero") << "/dev/ttyS1"
                                              << "/dev/ttyS01" << false;
    // The value decides before the zeros do: 02 is larger than 1 and comes after it, although it
    // has a leading zero.
    QTest::newRow("leading zero, larger value") << "/dev/ttyS02"
                                                << "/dev/ttyS1" << false;
}

void TestSerial::naturalOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, less);

    QCOMPARE(serial::naturalLess(first, second), less);
}

void TestSerial::naturalOrderSortsDevices()
{
    const QStringList expected{"/dev/ttyACM0", "/dev/ttyS0",  "/dev/ttyS1",  "/dev/ttyS2",
                               "/dev/ttyS9",   "/dev/ttyS10", "/dev/ttyS11", "/dev/ttyUSB0"};
    QStringList devices{"/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyS0",
                        "/dev/ttyS11", "/dev/ttyACM0", "/dev/ttyS9", "/dev/ttyS1"};
    // Uses naturalLess as a caller would, as the ordering of a sort. The input holds each name
    // once and in mixed order, so only one result is right.
    std::sort(devices.begin(), devices.end(), serial::naturalLess);
    QCOMPARE(devices, expected);
}

void TestSerial::numberedPortsLeaveOutDevicesWithNoUart_data()
{
    // The USB serial and modem drivers' devices have folders with no type.
    QTest::addColumn<QStringList>("listed");
    // Becomes a small folder tree in the test: one folder per key and, unless the text is null, a
    // "type" file in it.
    QTest::addColumn<DeviceTypes>("types");
    QTest::addColumn<QStringList>("expected");

    // A default QByteArray is null, which differs from the empty but non-null "" used for ttyS4
    // below. Null means no type file at all; "" means a type file with nothing in it.
    const QByteArray none;
    // ttyS2 and ttyS3 have type 0 and drop out. ttyUSB0 has a folder without a type and stays. The
    // input is in reverse, so the result shows the sorting too.
    QTest::newRow("a PC's four 8250 devices, two with a UART")
        << QStringList{"/dev/ttyS3", "/dev/ttyS2", "/dev/ttyS1", "/dev/ttyS0", "/dev/ttyUSB0"}
        << DeviceTypes{{"ttyS0", "4\n"}, {"ttyS1", "4\n"}, {"ttyS2", "0\n"}, {"ttyS3", "0\n"}, {"ttyUSB0", none}}
        << QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"};
    // ttyUSB1 has no folder at all in the class folder. It must count just like the two devices
    // whose folders lack a type.
    QTest::newRow("other drivers' devices have no type and count")
        << QStringList{"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0"}
        << DeviceTypes{{"ttyUSB0", none}, {"ttyACM0", none}}
        << QStringList{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
    // ttyS2 and ttyS10 go, and of the rest 9 comes before 11, where a plain text sort would put 11
    // first.
    QTest::newRow("natural order after the gaps")
        << QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyS9", "/dev/ttyS11"}
        << DeviceTypes{{"ttyS2", "0\n"}, {"ttyS9", "4\n"}, {"ttyS10", "0\n"}, {"ttyS11", "1\n"}}
        << QStringList{"/dev/ttyS9", "/dev/ttyS11"};
    // Only a value of zero leaves a device out: "0" and "00" do, with or without the line end.
    // "10" merely contains a zero and counts, and so does the empty text of ttyS4, which is no
    // number.
    QTest::newRow("the type read as a number; text that is none counts")
        << QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4"}
        << DeviceTypes{{"ttyS0", "1\n"}, {"ttyS1", "10"}, {"ttyS2", "0"}, {"ttyS3", "00\n"}, {"ttyS4", ""}}
        << QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS4"};
    QTest::newRow("no word from the kernel: every device counts")
        << QStringList{"/dev/ttyS1", "/dev/ttyS0"} << DeviceTypes{} << QStringList{"/dev/ttyS0", "/dev/ttyS1"};
}

void TestSerial::numberedPortsLeaveOutDevicesWithNoUart()
{
    QFETCH(QStringList, listed);
    QFETCH(DeviceTypes, types);
    QFETCH(QStringList, expected);

    QTemporaryDir ttyClass;
    QVERIFY(ttyClass.isValid());
    for (auto entry = types.cbegin(); entry != types.cend(); ++entry) {
        QVERIFY(QDir(ttyClass.path()).mkdir(entry.key()));
        if (entry.value().isNull())
            continue;
        QFile type(ttyClass.filePath(entry.key() + "/type"));
        QVERIFY(type.open(QIODevice::WriteOnly));
        QCOMPARE(type.write(entry.value()), entry.value().size());
    }
    // The second argument replaces the system's own class folder, so the outcome does not depend
    // on the serial hardware of the machine.
    QCOMPARE(serial::numberedPorts(listed, ttyClass.path()), expected);
}

void TestSerial::aliasDirectoryFollowsRuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QCOMPARE(serial::aliasDirectory(), runtime + "/visor");
    QCOMPARE(serial::aliasPath(3), runtime + "/visor/com3");
    // The helper and the code under test must agree on the path. Other tests rest on this: they
    // link through aliases_ and then open the port by number.
    QCOMPARE(serial::aliasPath(3), aliases_->aliasPath(3));

    // With the variable unset, the folder moves under the temporary folder, to a name that starts
    // with "runtime-". The value found here is the one each relative path below has to give as
    // well.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = serial::aliasDirectory();
    QVERIFY2(fallback.startsWith(QDir::tempPath() + "/runtime-"), qPrintable(fallback));
    QVERIFY2(fallback.endsWith("/visor"), qPrintable(fallback));

    // A relative path is no runtime folder: the fallback stands, said once for each.
    QTest::failOnWarning(QRegularExpression("XDG_RUNTIME_DIR"));
    // None of these starts with a slash. "~/rt" counts as relative because only a shell expands
    // the tilde, and "C:/rt" because a drive letter means nothing here.
    for (const char* relative : {"rt", "./rt", "rt/", "~/rt", ".", "C:/rt"}) {
        qputenv("XDG_RUNTIME_DIR", relative);
        // Lets one matching warning pass and fails the test if it never comes. A second one for
        // the same value would meet failOnWarning() above, so the three looks below must give
        // exactly one.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("XDG_RUNTIME_DIR=%1 é ignorado: não é um caminho absoluto, como "
                                                       "as regras de diretórios base do XDG exigem.")
                                            .arg(QLatin1String(relative))));
        for (int look = 0; look < 3; ++look) {
            QCOMPARE(serial::aliasDirectory(), fallback);
            // This stays empty because the value is readable text. It is reserved for a variable
            // whose bytes cannot be turned into a name, as foldersNamedInBytesThatAreNoText()
            // shows.
            QCOMPARE(serial::aliasDirectoryUnnamed(), QString());
            QCOMPARE(serial::aliasPath(1), fallback + "/com1");
        }
    }
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestSerial::locatePortResolvesAliases()
{
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    // A by-id style name between the alias and the device.
    QTemporaryDir byId;
    QVERIFY(byId.isValid());
    const QString stableName = byId.filePath("usb-Adapter_1234-if00-port0");
    QVERIFY(QFile::link(line.devicePath(), stableName));
    // Makes a chain of two links: com4 leads to the stable name, and that leads to the terminal.
    QVERIFY(aliases_->link(4, stableName));
    QVERIFY(aliases_->link(5, byId.filePath("usb-Unplugged-if00-port0")));

    const std::optional<serial::PortLocation> linked = serial::locatePort(4);
    QVERIFY(linked.has_value());
    // The location carries the end of the chain, not the name in the middle, while the alias stays
    // the path of com4 itself.
    QCOMPARE(linked->device, QFileInfo(line.devicePath()).canonicalFilePath());
    QCOMPARE(linked->alias, aliases_->aliasPath(4));

    const std::optional<serial::PortLocation> dangling = serial::locatePort(5);
    // An alias that leads nowhere still gives a location, with an empty device. That keeps it
    // apart from a number that has no port at all, for which the optional is empty.
    QVERIFY(dangling.has_value());
    QVERIFY(dangling->device.isEmpty());
    QCOMPARE(dangling->alias, aliases_->aliasPath(5));

    QVERIFY(!serial::locatePort(0).has_value());
    QVERIFY(!serial::locatePort(-1).has_value());
}

void TestSerial::aliasesOnlyFromOwnFolders_data()
{
    QTest::addColumn<bool>("fallback");        // <temp>/runtime-<user>, or else XDG_RUNTIME_DIR
    QTest::addColumn<bool>("faultInRuntime");  // that folder or, when false, its visor folder
    QTest::addColumn<FolderFault>("fault");
    QTest::addColumn<int>("mode");
    // %1 the faulty folder; empty when the alias is used.
    QTest::addColumn<QString>("problem");

    // Runs the same list of cases for both places the runtime folder can come from, so the rules
    // cannot differ between them.
    for (const bool fallback : {true, false}) {
        const char* where = fallback ? "fallback" : "XDG_RUNTIME_DIR";
        // addRow() builds the row name from its format, for example "fallback: own folders, 0700".
        // The lambda returns a reference to the row, so that the columns can be streamed into it.
        const auto row = [where](const char* name) -> QTestData& { return QTest::addRow("%s: %s", where, name); };
        row("own folders, 0700") << fallback << true << FolderFault::Mode << 0700 << QString();
        // Others may read and enter a folder of mode 0755 but not write to it, so the alias is
        // still used. It is write permission that makes the difference.
        row("own folders, 0755") << fallback << true << FolderFault::Mode << 0755 << QString();
        row("runtime folder writable by its group")
            << fallback << true << FolderFault::Mode << 0770 << QStringLiteral("others may write to %1 (mode 0770)");
        row("runtime folder writable by anyone")
            << fallback << true << FolderFault::Mode << 0777 << QStringLiteral("others may write to %1 (mode 0777)");
        row("visor folder writable by anyone")
            << fallback << false << FolderFault::Mode << 0777 << QStringLiteral("others may write to %1 (mode 0777)");
        // The sticky bit does not excuse a folder that anyone may write to. It is not part of the
        // reported mode either: 01777 is told as 0777.
        row("visor folder writable by anyone, sticky")
            << fallback << false << FolderFault::Mode << 01777 << QStringLiteral("others may write to %1 (mode 0777)");
        // %1 and <user> are filled in by the test, since the temporary folder and the name of the
        // user running it are known only then.
        row("runtime folder of another user") << fallback << true << FolderFault::OtherOwner << 0700
                                              << QStringLiteral("%1 belongs to nobody, not to <user>");
        row("visor folder of another user") << fallback << false << FolderFault::OtherOwner << 0700
                                            << QStringLiteral("%1 belongs to nobody, not to <user>");
        row("runtime folder a symbolic link to an own folder")
            << fallback << true << FolderFault::SymbolicLink << 0700 << QStringLiteral("%1 is a symbolic link");
    }
}

void TestSerial::aliasesOnlyFromOwnFolders()
{
    QFETCH(bool, fallback);
    QFETCH(bool, faultInRuntime);
    QFETCH(FolderFault, fault);
    QFETCH(int, mode);
    QFETCH(QString, problem);

    const passwd* nobody = ::getpwnam("nobody");
    if (fault == FolderFault::OtherOwner && (::geteuid() != 0 || !nobody))
        QSKIP("giving a folder to the user nobody needs root and that user");

    // <temp> is a folder of this test's own.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // An empty optional means that TMPDIR was not set, which is not the same as set to an empty
    // text. The guard needs the difference to put back exactly what was there.
    const std::optional<QByteArray> previousTemp =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    // Runs on every way out, also when a check fails and returns early, so later tests do not
    // inherit a TMPDIR whose folder is gone.
    const auto restoreTemp = qScopeGuard([&] {
        if (previousTemp)
            qputenv("TMPDIR", *previousTemp);
        else
            qunsetenv("TMPDIR");
    });
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    if (fallback)
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temp.filePath("xdg")));
    // Asked only after the environment is set, since the answer depends on it. The runtime folder
    // is taken as its parent, which spares the test from building the fallback name with the user
    // in it.
    const QString aliases = serial::aliasDirectory();
    const QString runtime = QFileInfo(aliases).path();
    // Stops the test before it changes modes or owners if the folder does not lie directly in this
    // test's own temporary folder.
    QCOMPARE(QFileInfo(runtime).path(), temp.path());

    // In the symbolic link case the real folders are made under "elsewhere", and the runtime path
    // becomes a link to them. In the other cases the folders are made at the runtime path itself.
    const QString made = fault == FolderFault::SymbolicLink ? temp.filePath("elsewhere") : runtime;
    QVERIFY(QDir().mkpath(made + "/visor"));
    if (fault == FolderFault::SymbolicLink)
        QVERIFY(QFile::link(made, runtime));
    const QString faulty = faultInRuntime ? runtime : aliases;
    // Sets both modes outright, because those given by mkpath() depend on the umask. With mode
    // 0770 and the fault in the runtime folder, that folder gets 0770 and visor 0700. In the link
    // case neither path equals the faulty one, so both get 0700 and the link is the only fault.
    for (const QString& folder : {made, made + "/visor"})
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folder == faulty ? mode_t(mode) : 0700), 0);
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    QVERIFY(QFile::link(line.devicePath(), aliases + "/com1"));
    // Comes after the alias is in place, so that the owner is the one thing that changes. A group
    // of -1 tells chown() to leave the group as it is.
    if (fault == FolderFault::OtherOwner)
        QCOMPARE(::chown(QFile::encodeName(faulty).constData(), nobody->pw_uid, gid_t(-1)), 0);

    const QString device = QFileInfo(line.devicePath()).canonicalFilePath();
    // An empty problem marks the rows where the alias must work: no problem is reported, no
    // warning of any kind is allowed, and com1 leads to the terminal.
    if (problem.isEmpty()) {
        QCOMPARE(serial::aliasDirectoryProblem(), QString());
        QTest::failOnWarning(QRegularExpression(".*"));
        const std::optional<serial::PortLocation> located = serial::locatePort(1);
        QVERIFY(located.has_value());
        QCOMPARE(located->device, device);
        QCOMPARE(located->alias, aliases + "/com1");
        return;
    }
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    // The path goes in first and the user name second, giving for example "others may write to
    // <folder> (mode 0770)" with the real folder in it.
    const QString why = problem.arg(faulty).replace(QStringLiteral("<user>"), user);
    QCOMPARE(serial::aliasDirectoryProblem(), why);
    // Said once, however often the number is looked up.
    const QString warning = QStringLiteral("Port aliases in %1 are ignored: %2.").arg(aliases, why);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QTest::failOnWarning(QRegularExpression(".*"));
    // One warning is expected and any further one fails the test, so the second and third lookup
    // must be silent. They must still refuse the alias.
    for (int lookup = 0; lookup < 3; ++lookup) {
        const std::optional<serial::PortLocation> located = serial::locatePort(1);
        // Number 1 may still belong to a port of the machine itself. So a location is accepted as
        // long as it has no alias and is not the test's terminal; finding nothing is accepted too.
        QVERIFY2(!located || (located->alias.isEmpty() && located->device != device),
                 qPrintable(located ? QStringLiteral("alias %1 used for %2").arg(located->alias, located->device)
                                    : QString()));
    }
}

void TestSerial::foldersNamedInBytesThatAreNoText_data()
{
    QTest::addColumn<QByteArray>("variable");

    QTest::newRow("XDG_RUNTIME_DIR") << QByteArray("XDG_RUNTIME_DIR");
    QTest::newRow("TMPDIR, XDG_RUNTIME_DIR unset") << QByteArray("TMPDIR");
}

void TestSerial::foldersNamedInBytesThatAreNoText()
{
    QFETCH(QByteArray, variable);

    // A folder whose name holds the byte FF, which is no UTF-8, with a live
    // alias com1 in it: no port number may name another device then.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // The name is built from raw bytes and not as a QString, which could not hold the byte FF. The
    // escape ends after FF because n is no hex digit.
    const QByteArray folder = QFile::encodeName(temp.path()) + "/odd\xFFname";
    const QByteArray runtime =
        variable == "TMPDIR" ? folder + "/runtime-" + QByteArray(::getpwuid(::geteuid())->pw_name) : folder;
    const QByteArray aliasFolder = runtime + "/visor";
    // QTemporaryDir cannot remove what Qt cannot name.
    const auto removeOdd = qScopeGuard([&] {
        ::unlink((aliasFolder + "/com1").constData());
        ::rmdir(aliasFolder.constData());
        ::rmdir(runtime.constData());
        ::rmdir(folder.constData());
    });
    // In the XDG_RUNTIME_DIR row, folder and runtime are the same path, so the second mkdir()
    // finds it there already. EEXIST is therefore no failure.
    for (const QByteArray& made : {folder, runtime, aliasFolder})
        QVERIFY(::mkdir(made.constData(), 0700) == 0 || errno == EEXIST);
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    // Uses the system call because the path of the alias cannot be given to QFile::link() without
    // loss.
    QCOMPARE(::symlink(QFile::encodeName(line.devicePath()).constData(), (aliasFolder + "/com1").constData()), 0);

    const std::optional<QByteArray> previousTemp =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    // Guards run in the reverse order of their declaration: TMPDIR is restored first, then
    // removeOdd clears the odd folders, and temp is removed last. removeOdd has to come before
    // temp, which would otherwise find a folder it cannot delete.
    const auto restoreTemp = qScopeGuard([&] {
        if (previousTemp)
            qputenv("TMPDIR", *previousTemp);
        else
            qunsetenv("TMPDIR");
    });
    // TMPDIR matters only for the fallback, so XDG_RUNTIME_DIR has to be unset for its row. In the
    // other row the odd folder is the runtime folder itself.
    if (variable == "TMPDIR") {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", folder);
    } else {
        qputenv("XDG_RUNTIME_DIR", folder);
    }
    // Gives the name of the variable at fault, the same name the warning below carries.
    QCOMPARE(serial::aliasDirectoryUnnamed(), QString::fromLatin1(variable));

    const QString warning = QStringLiteral("Port aliases cannot be read: %1 holds bytes that are not valid in the "
                                           "system's encoding; every port number is refused.")
                                .arg(QString::fromLatin1(variable));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QTest::failOnWarning(QRegularExpression(".*"));
    // Number 1 has a live alias in the odd folder and number 2 has none. Both must fail alike,
    // because without readable aliases nobody can tell whether a number was meant for another
    // device. One warning has to serve both attempts and the listing after them.
    for (const qint16 number : {1, 2}) {
        serial::MSComm comm;
        VERIFY_NO_COMM_ERROR(comm.SetCommPort(number));
        const std::optional<serial::CommError> error = caught([&] { comm.SetPortOpen(true); });
        QVERIFY(error);
        QCOMPARE(error->code(), serial::CommErrorCode::NoDevice);
        // EILSEQ, the system's error for an invalid byte sequence, tells this case from a port
        // that is simply absent, which has the same code NoDevice.
        QCOMPARE(error->systemError(), EILSEQ);
        QVERIFY(!comm.PortOpen());
    }
    // Empty even where the machine has serial ports of its own, in line with the refusal of every
    // number.
    QVERIFY(serial::namedPorts(99).empty());
}

void TestSerial::errorTable()
{
    // Kept by hand: a new error code is covered by the checks below only once it is added here.
    const QList<serial::CommErrorCode> codes{
        serial::CommErrorCode::NoDevice,        serial::CommErrorCode::AccessDenied,
        serial::CommErrorCode::NotSerialDevice, serial::CommErrorCode::InvalidSettings,
        serial::CommErrorCode::PortAlreadyOpen, serial::CommErrorCode::InvalidPortNumber,
        serial::CommErrorCode::PortNotOpen,     serial::CommErrorCode::TransmitBufferFull,
        serial::CommErrorCode::DeviceGone,      serial::CommErrorCode::IoError,
        serial::CommErrorCode::LockRefused};
    QSet<int> numbers;
    QSet<QString> texts;
    for (const serial::CommErrorCode code : codes) {
        numbers.insert(static_cast<int>(code));
        texts.insert(serial::commErrorText(code));
    }
    // A set holds equal entries once, so the sizes match only if every code has its own number and
    // its own text. Two codes sharing a text would leave 10 texts for 11 codes.
    QCOMPARE(numbers.size(), codes.size());
    QCOMPARE(texts.size(), codes.size());
    // A null QString compares equal to an empty one, so this finds either kind of missing text.
    QVERIFY(!texts.contains(QString()));
    QCOMPARE(static_cast<int>(serial::CommErrorCode::PortAlreadyOpen), 8005);
    QCOMPARE(serial::commErrorText(serial::CommErrorCode::PortAlreadyOpen),
             QStringLiteral("Porta já aberta por outro programa"));

    // Built by hand to check the message layout: number, text, a colon, the device, and the detail
    // in parentheses.
    const serial::CommError error(serial::CommErrorCode::TransmitBufferFull, "/dev/pts/9",
                                  "Resource temporarily unavailable");
    QCOMPARE(error.number(), 8008);
    QCOMPARE(error.code(), serial::CommErrorCode::TransmitBufferFull);
    QCOMPARE(error.text(), QStringLiteral("Buffer de transmissão cheio"));
    QCOMPARE(error.device(), "/dev/pts/9");
    // what() gives UTF-8 bytes, so it is decoded as such before the comparison; the accented
    // letters would not survive otherwise.
    QCOMPARE(QString::fromUtf8(error.what()),
             QStringLiteral("8008 Buffer de transmissão cheio: /dev/pts/9 (Resource temporarily unavailable)"));
}

void TestSerial::settingsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");  // empty: refused

    QTest::newRow("the console's line") << "9600,N,8,1"
                                        << "9600,N,8,1";
    QTest::newRow("blanks and lower case") << " 19200 , e , 7 , 2 "
                                           << "19200,E,7,2";
    QTest::newRow("odd, five bits, 1.5 stop") << "1200,o,5,1.5"
                                              << "1200,O,5,1.5";
    QTest::newRow("mark parity") << "300,M,6,1"
                                 << "300,M,6,1";
    QTest::newRow("space parity") << "110,S,8,2"
                                  << "110,S,8,2";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("three fields") << "9600,N,8"
                                  << "";
    QTest::newRow("five fields") << "9600,N,8,1,1"
                                 << "";
    QTest::newRow("semicolons") << "9600;N;8;1"
                                << "";
    QTest::newRow("baud zero") << "0,N,8,1"
                               << "";
    QTest::newRow("baud negative") << "-9600,N,8,1"
                                   << "";
    QTest::newRow("baud not a number") << "abc,N,8,1"
                                       << "";
    QTest::newRow("baud with blank inside") << "96 00,N,8,1"
                                            << "";
    QTest::newRow("baud beyond 32 bits") << "99999999999,N,8,1"
                                         << "";
    QTest::newRow("parity unknown") << "9600,X,8,1"
                                    << "";
    QTest::newRow("parity two letters") << "9600,NN,8,1"
                                        << "";
    QTest::newRow("data bits 9") << "9600,N,9,1"
                                 << "";
    QTest::newRow("data bits 4") << "9600,N,4,1"
                                 << "";
    QTest::newRow("stop bits 3") << "9600,N,8,3"
                                 << "";
    QTest::newRow("stop bits 1.2") << "9600,N,8,1.2"
                                   << "";
    QTest::newRow("stop bits empty") << "9600,N,8,"
                                     << "";
}

void TestSerial::settingsText()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);

    serial::MSComm comm;
    // A starting value that is neither the default nor the result of any row. So a refused text
    // can be seen to leave the old settings alone, and an accepted one to replace them.
    VERIFY_NO_COMM_ERROR(comm.SetSettings("2400,E,7,2"));
    const int number = errorNumber([&] { comm.SetSettings(text); });
    // A refusal has two sides: the error, and the earlier settings still in place. A control that
    // stored the text first and checked it later would fail the second.
    if (normalized.isEmpty()) {
        QCOMPARE(number, int(serial::CommErrorCode::InvalidSettings));
        QCOMPARE(comm.Settings(), "2400,E,7,2");
    } else {
        QCOMPARE(number, 0);
        QCOMPARE(comm.Settings(), normalized);
    }
}

void TestSerial::closedPortOperations()
{
    serial::MSComm comm;
    QCOMPARE(comm.Settings(), "9600,N,8,1");
    QCOMPARE(comm.CommPort(), 1);
    QVERIFY(!comm.PortOpen());

    // Every operation that needs the device says the same thing on a closed port, PortNotOpen,
    // instead of returning an empty result.
    QCOMPARE(errorNumber([&] { comm.Output("\xA0\x01"); }), int(serial::CommErrorCode::PortNotOpen));
    QCOMPARE(errorNumber([&] { comm.Input(); }), int(serial::CommErrorCode::PortNotOpen));
    QCOMPARE(errorNumber([&] { comm.OutBufferCount(); }), int(serial::CommErrorCode::PortNotOpen));
    // Closing a port that is not open is no error, so callers may close without asking first.
    QCOMPARE(errorNumber([&] { comm.SetPortOpen(false); }), 0);
    // Numbers below 1 are refused when they are set, not at the opening, and the earlier number 1
    // stays.
    QCOMPARE(errorNumber([&] { comm.SetCommPort(0); }), int(serial::CommErrorCode::InvalidPortNumber));
    QCOMPARE(errorNumber([&] { comm.SetCommPort(-1); }), int(serial::CommErrorCode::InvalidPortNumber));
    QCOMPARE(comm.CommPort(), 1);
    // Zero is allowed and means everything at once, as receiveNotifiesAndInputTakesChunks() shows;
    // a negative length is refused and leaves the zero in place.
    QCOMPARE(errorNumber([&] { comm.SetInputLen(-1); }), int(serial::CommErrorCode::InvalidSettings));
    QCOMPARE(comm.InputLen(), 0);
    // Modem lines wait for the opening.
    QCOMPARE(errorNumber([&] { comm.SetDTREnable(true); }), 0);
    QVERIFY(comm.DTREnable());

    const auto line = newLine(2);
    QVERIFY(line);
    VERIFY_NO_COMM_ERROR(comm.SetCommPort(2));
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    // The number cannot change under an open port. The refusal keeps 2, the number of the port
    // that is really open.
    QCOMPARE(errorNumber([&] { comm.SetCommPort(3); }), int(serial::CommErrorCode::PortAlreadyOpen));
    QCOMPARE(comm.CommPort(), 2);
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(false));
    QVERIFY(!comm.PortOpen());
    // After closing, the control is back in the state it started in, with the same error for the
    // same call.
    QCOMPARE(errorNumber([&] { comm.Output("\xA0\x01"); }), int(serial::CommErrorCode::PortNotOpen));
}

void TestSerial::lineAfterOpening_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("whileOpen");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStopBits");

    // A pseudo-terminal holds only 8 data bits without parity.
    QTest::newRow("9600 8N1 at opening") << "9600,N,8,1" << false << int(B9600) << false;
    QTest::newRow("19200 8N2 at opening") << "19200,N,8,2" << false << int(B19200) << true;
    QTest::newRow("1200 8N1 while open") << "1200,N,8,1" << true << int(B1200) << false;
}

// Spoils the terminal's settings on purpose, opens the control on it, and reads back from the
// terminal what the control has made of them. The settings text is given before the opening or
// after it, depending on the row, and must lead to the same kind of line.
void TestSerial::lineAfterOpening()
{
    QFETCH(QString, settings);
    QFETCH(bool, whileOpen);
    QFETCH(int, speed);
    QFETCH(bool, twoStopBits);

    const auto line = newLine(1);
    QVERIFY(line);
    // Leave the line cooked and at other settings, so that only the control can make it right.
    std::optional<termios> before = line->attributes();
    QVERIFY(before);
    // Each flag set here and in the next three lines is one the checks at the end want cleared.
    // CSTOPB is the exception, as it depends on the row.
    before->c_iflag |= ICRNL | IXON | ISTRIP;
    before->c_oflag |= OPOST | ONLCR;
    before->c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    before->c_cflag |= CSTOPB | CRTSCTS;
    // 38400 is the speed of no row, so a matching speed at the end must have been set by the
    // control.
    QVERIFY(::cfsetspeed(&*before, B38400) == 0);
    QVERIFY(line->setAttributes(*before));
    // Makes sure that the terminal really took the second stop bit. If it had ignored the flag,
    // finding it clear at the end would prove nothing about the control.
    if (!twoStopBits)
        QVERIFY(line->attributes()->c_cflag & CSTOPB);

    serial::MSComm comm;
    if (!whileOpen)
        VERIFY_NO_COMM_ERROR(comm.SetSettings(settings));
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    if (whileOpen)
        VERIFY_NO_COMM_ERROR(comm.SetSettings(settings));

    const std::optional<termios> after = line->attributes();
    QVERIFY(after);
    QCOMPARE(int(::cfgetospeed(&*after)), speed);
    QCOMPARE(int(::cfgetispeed(&*after)), speed);
    QCOMPARE(after->c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(after->c_cflag & PARENB, tcflag_t(0));
    QCOMPARE(bool(after->c_cflag & CSTOPB), twoStopBits);
    QCOMPARE(after->c_cflag & CRTSCTS, tcflag_t(0));
    QVERIFY(after->c_cflag & CREAD);
    // With any of these set, the driver would translate, swallow or act on certain input bytes,
    // and frames with arbitrary values would not arrive as they were sent.
    QCOMPARE(after->c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), tcflag_t(0));
    QCOMPARE(after->c_oflag & OPOST, tcflag_t(0));
    // Canonical mode would hold input back until a line end, and echo would send every received
    // byte back to the device.
    QCOMPARE(after->c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
}

void TestSerial::refusedLine()
{
    const auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;

    // Valid text, but not a line a pseudo-terminal can hold.
    VERIFY_NO_COMM_ERROR(comm.SetSettings("19200,E,7,2"));
    // The text itself is well formed, so SetSettings() takes it while the port is closed. Only the
    // opening can find that this device does not hold 7 data bits with parity.
    const std::optional<serial::CommError> refused = caught([&] { comm.SetPortOpen(true); });
    QVERIFY(refused);
    QCOMPARE(refused->code(), serial::CommErrorCode::InvalidSettings);
    // Told as the device's refusal, whether or not Qt asked the device.
    QCOMPARE(serial::systemCauseText(*refused), QStringLiteral("O dispositivo recusa a configuração da linha."));
    QVERIFY(!comm.PortOpen());

    // The same control must recover from the failed opening, with nothing left of the attempt that
    // would block a second one.
    VERIFY_NO_COMM_ERROR(comm.SetSettings("9600,N,8,1"));
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    // While the port is open, the device is asked at once. The refusal has to leave the old line
    // in both places: in Settings(), and on the terminal, whose speed is read back below.
    QCOMPARE(errorNumber([&] { comm.SetSettings("2400,O,7,1"); }), int(serial::CommErrorCode::InvalidSettings));
    QCOMPARE(comm.Settings(), "9600,N,8,1");
    const std::optional<termios> kept = line->attributes();
    QVERIFY(kept);
    QCOMPARE(int(::cfgetospeed(&*kept)), int(B9600));
    VERIFY_NO_COMM_ERROR(comm.Output("\xA0\x01"));
    QCOMPARE(line->read(2), QByteArray("\xA0\x01"));
}

void TestSerial::framesArriveWholeInOrder_data()
{
    QTest::addColumn<QByteArrayList>("frames");

    QTest::newRow("one text frame") << QByteArrayList{"\xA5\x05HELLO"};
    // Lengths are given outright in this row. The text frame is written as two literals because a
    // hex escape takes every hex digit that follows: "\x03abc" would be read as a single escape.
    QTest::newRow("instruction, text, instruction") << QByteArrayList{QByteArray("\xA0\x80", 2),
                                                                      QByteArray("\xA5\x03"
                                                                                 "abc",
                                                                                 5),
                                                                      QByteArray("\xA0\xC0", 2)};
    QTest::newRow("every byte value") << QByteArrayList{allByteValues()};
    // The largest frame Output() takes; one byte more is refused, as oversizedOutputSendsNothing()
    // shows.
    QTest::newRow("whole transmit buffer") << QByteArrayList{QByteArray(serial::MSComm::kTransmitBufferSize, '\x11')};
}

void TestSerial::framesArriveWholeInOrder()
{
    QFETCH(QByteArrayList, frames);

    const auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    for (const QByteArray& frame : frames)
        VERIFY_NO_COMM_ERROR(comm.Output(frame));

    // The frames are compared as one run of bytes, so a lost byte, a swapped frame or anything put
    // between two frames would show.
    const QByteArray expected = frames.join();
    QCOMPARE(line->read(expected.size()), expected);
}

// Shows that bytes sent from an OnComm handler are with the driver when the handler returns,
// without waiting for the event loop. A second slot on the same arrival blocks the loop and reads
// the far end meanwhile. Bytes left in Qt's write queue could not get out during that time.
void TestSerial::handlersOutputReachesTheDriverAtOnce()
{
    const auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    // Two literals again, because A is a hex digit and "\x01A" would be one escape.
    const QByteArray echo("\xA5\x01"
                          "A",
                          3);
    // Takes the input first and then answers, the way a program replies to a received byte.
    connect(&comm, &serial::MSComm::OnComm, this, [&] {
        comm.Input();
        comm.Output(echo);
    });
    // Connected after the control's own handling of the same arrival: runs
    // once the handler has returned, before the event loop turns again, and
    // holds the loop while it reads the line.
    auto* port = comm.findChild<QSerialPort*>();
    QVERIFY(port);
    QByteArray onTheLine;
    bool arrived = false;
    connect(port, &QSerialPort::readyRead, this, [&] {
        const QDeadlineTimer deadline(std::chrono::seconds(5));
        while (onTheLine.size() < echo.size() && !deadline.hasExpired()) {
            pollfd far{line->farEnd(), POLLIN, 0};
            // No data within 100 ms, or a failed poll, only starts another round. The deadline
            // ends the loop.
            if (::poll(&far, 1, 100) <= 0)
                continue;
            char chunk[16];
            // A read may return part of the echo, so the pieces are collected until all three
            // bytes are there.
            const ssize_t got = ::read(line->farEnd(), chunk, sizeof chunk);
            if (got > 0)
                onTheLine.append(chunk, got);
        }
        // Set even when the deadline has passed, so a failure shows up in the comparison below,
        // with the bytes that did come. The wait of 10 seconds there is longer than the 5 seconds
        // allowed here for the same reason.
        arrived = true;
    });
    QVERIFY(line->write("A"));
    QTRY_VERIFY_WITH_TIMEOUT(arrived, 10000);
    QCOMPARE(onTheLine, echo);
}

void TestSerial::receiveNotifiesAndInputTakesChunks_data()
{
    QTest::addColumn<int>("inputLen");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArrayList>("chunks");

    QTest::newRow("one byte") << 0 << QByteArray("\x06") << QByteArrayList{"\x06"};
    QTest::newRow("InputLen 0 takes all") << 0 << QByteArray("ABCDE") << QByteArrayList{"ABCDE"};
    // Five bytes taken two at a time give "AB", "CD" and then "E": the last call returns what is
    // left and does not wait for a full chunk.
    QTest::newRow("InputLen 2 takes two") << 2 << QByteArray("ABCDE") << QByteArrayList{"AB", "CD", "E"};
    QTest::newRow("every byte value") << 0 << allByteValues() << QByteArrayList{allByteValues()};
}

void TestSerial::receiveNotifiesAndInputTakesChunks()
{
    QFETCH(int, inputLen);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArrayList, chunks);

    const auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetInputLen(qint16(inputLen)));
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    QList<qint16> events;
    // The handler only notes the event and leaves the bytes where they are, so that the calls to
    // Input() below find all of them.
    connect(&comm, &serial::MSComm::OnComm, this, [&] { events << comm.CommEvent(); });

    QVERIFY(line->write(sent));
    QTRY_VERIFY(!events.isEmpty());
    QCOMPARE(events.first(), serial::MSComm::kComEvReceive);
    // The bytes may arrive in several pieces, and the first event can come before the last piece.
    // Taking them earlier could give shorter chunks than the row expects.
    QTRY_COMPARE(bytesWaiting(comm), sent.size());
    for (const QByteArray& chunk : chunks)
        QCOMPARE(comm.Input(), chunk);
    // With nothing left, Input() on an open port returns an empty array; it neither waits nor
    // throws.
    QCOMPARE(comm.Input(), QByteArray());
}

void TestSerial::receiveBufferIsBounded()
{
    const auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));

    QByteArray sent;
    // 3000 bytes are nearly three times the buffer. The pattern repeats every 26 bytes and 1024
    // leaves a remainder of 10 when divided by 26, so losing or swapping a whole buffer would
    // shift the letters and show.
    for (int i = 0; i < 3000; ++i)
        sent.append(char('a' + i % 26));
    QVERIFY(line->write(sent));
    // Nobody takes the bytes: the control holds 1024, the rest waits in the kernel.
    QTRY_COMPARE(bytesWaiting(comm), serial::MSComm::kReceiveBufferSize);

    QByteArray received;
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    // Each Input() makes room, and qWait() turns the event loop so that the port can fetch more
    // from the kernel. At best three rounds are needed: 1024, 1024 and 952 bytes. The deadline
    // ends the loop if bytes are lost.
    while (received.size() < sent.size() && !deadline.hasExpired()) {
        const QByteArray chunk = comm.Input();
        // InputLen is 0 here, so one call takes all there is, and that can never exceed the
        // buffer.
        QVERIFY(chunk.size() <= serial::MSComm::kReceiveBufferSize);
        received += chunk;
        QTest::qWait(10);
    }
    QCOMPARE(received, sent);
}

void TestSerial::modemLinesOnPseudoTerminal()
{
    const auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetDTREnable(true));
    VERIFY_NO_COMM_ERROR(comm.SetRTSEnable(true));
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    // Goes through both directions for each line. On a device without modem lines the calls must
    // still succeed, and the properties must give back what was last set.
    for (const bool enable : {false, true, false}) {
        VERIFY_NO_COMM_ERROR(comm.SetDTREnable(enable));
        VERIFY_NO_COMM_ERROR(comm.SetRTSEnable(enable));
        QCOMPARE(comm.DTREnable(), enable);
        QCOMPARE(comm.RTSEnable(), enable);
    }
    // The line still works after the refused modem-line calls.
    VERIFY_NO_COMM_ERROR(comm.Output("\xA0\x01"));
    QCOMPARE(line->read(2), QByteArray("\xA0\x01"));
}

void TestSerial::modemLinesChangeOnlyWhenSet()
{
    // Without the preloaded library there is nothing to record the changes on a pseudo-terminal,
    // so the test fails with a plain reason instead of an odd comparison later.
    QVERIFY2(linekit::PtyModemLines::preloaded(), "the modem-line library is not preloaded (ctest preloads it)");
    const auto line = newLine(1);
    QVERIFY(line);
    linekit::PtyModemLines modem(line->devicePath());
    QVERIFY2(modem.error().isEmpty(), qPrintable(modem.error()));
    serial::MSComm comm;
    // Set while closed: the program's wish, which opening does not put on the line.
    VERIFY_NO_COMM_ERROR(comm.SetDTREnable(false));
    VERIFY_NO_COMM_ERROR(comm.SetRTSEnable(false));
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    // Only the opening is on record, and both lines are up although the control was told to keep
    // them down. The values set while closed stay out of the device.
    QCOMPARE(modem.changes(), QStringList({"open"}));
    QVERIFY(modem.state().dtr);
    QVERIFY(modem.state().rts);

    // Both values are repeats: RTS was already set to false in the control, and DTR is already on
    // at the device. Each call must reach the line all the same, so the setters may not skip a
    // value that seems unchanged.
    VERIFY_NO_COMM_ERROR(comm.SetRTSEnable(false));
    VERIFY_NO_COMM_ERROR(comm.SetDTREnable(true));
    QCOMPARE(modem.changes(), QStringList({"open", "RTS off", "DTR on"}));
    QVERIFY(modem.state().dtr);
    QVERIFY(!modem.state().rts);

    // A line the device refuses is a failure of that call; the port stays open.
    QVERIFY(modem.failNext(QStringLiteral("DTR")));
    const std::optional<serial::CommError> error = caught([&] { comm.SetDTREnable(false); });
    QVERIFY(error);
    QCOMPARE(error->systemError(), EIO);
    QCOMPARE(error->device(), line->devicePath());
    QVERIFY(comm.PortOpen());
    QVERIFY(modem.state().dtr);
    QCOMPARE(modem.changes().last(), QStringLiteral("DTR failed"));
}

void TestSerial::busyPort_data()
{
    QTest::addColumn<SecondOpening>("second");

    QTest::newRow("another control, same alias") << SecondOpening::SameAlias;
    QTest::newRow("another control, another alias") << SecondOpening::OtherAlias;
    QTest::newRow("the same control again") << SecondOpening::SameControl;
}

void TestSerial::busyPort()
{
    QFETCH(SecondOpening, second);

    const auto line = newLine(1);
    QVERIFY(line);
    // A second number for the same device. The port has to be recognised as busy by its device,
    // not by its number or alias.
    QVERIFY(aliases_->link(2, line->devicePath()));
    serial::MSComm first;
    VERIFY_NO_COMM_ERROR(first.SetPortOpen(true));

    // The control that holds the port gets the same error as a stranger, but its own opening must
    // survive it: the port stays open and still sends.
    if (second == SecondOpening::SameControl) {
        const std::optional<serial::CommError> error = caught([&] { first.SetPortOpen(true); });
        QVERIFY(error);
        QCOMPARE(error->number(), 8005);
        QCOMPARE(error->device(), line->devicePath());
        QVERIFY(first.PortOpen());
        VERIFY_NO_COMM_ERROR(first.Output("\xA0\x80"));
        QCOMPARE(line->read(2), QByteArray("\xA0\x80"));
        return;
    }

    serial::MSComm other;
    VERIFY_NO_COMM_ERROR(other.SetCommPort(second == SecondOpening::SameAlias ? 1 : 2));
    const std::optional<serial::CommError> error = caught([&] { other.SetPortOpen(true); });
    QVERIFY(error);
    QCOMPARE(error->number(), 8005);
    QCOMPARE(error->device(), line->devicePath());
    // The message closes with the detail in parentheses, the form checked in errorTable(), so the
    // cause is there for the user to read.
    QVERIFY2(QString::fromUtf8(error->what()).endsWith(u')'), error->what());
    QCOMPARE(error->systemError(), EBUSY);
    QVERIFY(!other.PortOpen());

    // Once the first lets the port go, the other one gets it.
    VERIFY_NO_COMM_ERROR(first.SetPortOpen(false));
    // The same control that was refused is used again, so this also shows that a failed opening
    // leaves nothing behind in it.
    VERIFY_NO_COMM_ERROR(other.SetPortOpen(true));
    VERIFY_NO_COMM_ERROR(other.Output("\xA0\xC0"));
    QCOMPARE(line->read(2), QByteArray("\xA0\xC0"));
}

void TestSerial::heldBehindTheControlsBack_data()
{
    QTest::addColumn<HoldingProcess::Hold>("hold");
    QTest::addColumn<HolderPath>("path");

    QTest::newRow("open, no lock file, no exclusive use") << HoldingProcess::Hold::Plain << HolderPath::Device;
    QTest::newRow("open through another name") << HoldingProcess::Hold::Plain << HolderPath::OtherName;
    QTest::newRow("open with flock") << HoldingProcess::Hold::FileLock << HolderPath::Device;
    QTest::newRow("open in exclusive use") << HoldingProcess::Hold::ExclusiveUse << HolderPath::Device;
}

void TestSerial::heldBehindTheControlsBack()
{
    QFETCH(HoldingProcess::Hold, hold);
    QFETCH(HolderPath, path);

    const auto line = newLine(1);
    QVERIFY(line);
    QTemporaryDir names;
    QVERIFY(names.isValid());
    const QString byOtherName = names.filePath("usb-Adapter-if00-port0");
    // Gives the holder another path to the device. The control must notice the holder even though
    // the two paths do not match as text.
    QVERIFY(QFile::link(line->devicePath(), byOtherName));
    std::optional<serial::CommError> error;
    std::optional<termios> before;
    {
        // Lives to the end of this block, and the hold with it. Everything checked in here happens
        // while the other process has the device open.
        const HoldingProcess holder(path == HolderPath::Device ? line->devicePath() : byOtherName, hold);
        QVERIFY2(holder.isHolding(), qPrintable(holder.error()));
        // Taken after the holder has the device, so anything that process changed by opening it is
        // not blamed on the control.
        before = line->attributes();
        QVERIFY(before);
        serial::MSComm comm;
        error = caught([&] { comm.SetPortOpen(true); });
        QVERIFY(error);
        QCOMPARE(error->number(), 8005);
        QCOMPARE(error->device(), line->devicePath());
        QCOMPARE(error->systemError(), EBUSY);
        QVERIFY(!comm.PortOpen());
        // Seen before opening, whoever may open it: the holder's line
        // settings stay as they were.
        QVERIFY2(error->holder(), error->what());
        // The error names the very process that holds the device, so a user can be told which
        // program to close.
        QCOMPARE(error->holder()->pid, qint64(holder.pid()));
        QCOMPARE(error->holder()->name, QStringLiteral("test_serial"));
        const std::optional<termios> after = line->attributes();
        QVERIFY(after);
        // Compares the whole structure byte by byte: modes, control characters and speeds. An
        // opening that set up the line first and noticed the holder afterwards would fail here.
        QVERIFY(std::memcmp(&*before, &*after, sizeof(termios)) == 0);
    }
    // Once the other program lets the device go, the control gets it.
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    VERIFY_NO_COMM_ERROR(comm.Output("\xA0\x01"));
    QCOMPARE(line->read(2), QByteArray("\xA0\x01"));
}

void TestSerial::openFailures_data()
{
    QTest::addColumn<QString>("target");  // what alias com<port> points at; empty: no alias
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("systemError");  // 0: not the system's failure

    // The alias exists but its target does not, so the system reports ENOENT.
    QTest::newRow("alias pointing nowhere")
        << "/nonexistent/serial/by-id/usb-adapter" << 1 << int(serial::CommErrorCode::NoDevice) << ENOENT;
    // 32767 is the highest number a qint16 can hold. There is no path to try, so no system error
    // goes with the refusal.
    QTest::newRow("no alias, beyond the listed ports") << "" << 32767 << int(serial::CommErrorCode::NoDevice) << 0;
    // /dev/null can be opened, but it is no terminal, and ENOTTY says so. The regular file and the
    // directory below are told the same way, since for the user they are the same mistake.
    QTest::newRow("alias to a device that is no terminal")
        << "/dev/null" << 1 << int(serial::CommErrorCode::NotSerialDevice) << ENOTTY;
    QTest::newRow("alias to a regular file")
        << "/etc/passwd" << 1 << int(serial::CommErrorCode::NotSerialDevice) << ENOTTY;
    QTest::newRow("alias to a directory") << "/tmp" << 1 << int(serial::CommErrorCode::NotSerialDevice) << ENOTTY;
    // A link to itself can never be resolved. The system gives up with ELOOP, and the control
    // treats it as a missing device.
    QTest::newRow("alias to itself") << "<itself>" << 1 << int(serial::CommErrorCode::NoDevice) << ELOOP;
}

void TestSerial::openFailures()
{
    QFETCH(QString, target);
    QFETCH(int, port);
    QFETCH(int, number);
    QFETCH(int, systemError);

    // The path of the alias exists only once init() has run, so the table carries a placeholder
    // that is replaced here.
    if (target == u"<itself>")
        target = aliases_->aliasPath(port);
    if (!target.isEmpty())
        QVERIFY(aliases_->link(port, target));
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetCommPort(qint16(port)));
    const std::optional<serial::CommError> error = caught([&] { comm.SetPortOpen(true); });
    QVERIFY(error);
    QCOMPARE(error->number(), number);
    QCOMPARE(error->systemError(), systemError);
    QVERIFY(!comm.PortOpen());
    // With no device to name, the error names the alias, which is what the user has to mend. The
    // row without an alias has nothing to compare.
    if (!target.isEmpty() && number == int(serial::CommErrorCode::NoDevice))
        QCOMPARE(error->device(), aliases_->aliasPath(port));
}

Q_DECLARE_METATYPE(RefusingLockFolder::Refusal)

void TestSerial::lockFolderRefusals_data()
{
    QTest::addColumn<RefusingLockFolder::Refusal>("refusal");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("systemError");

    using Refusal = RefusingLockFolder::Refusal;
    // The first three rows share this code and differ in the system error, which tells a full
    // folder from a read-only one.
    const int refused = int(serial::CommErrorCode::LockRefused);
    QTest::newRow("full: no room for the pid") << Refusal::Full << refused << ENOSPC;
    QTest::newRow("no file can be made") << Refusal::NoFileLeft << refused << ENOSPC;
    QTest::newRow("read-only, a dead program's lock in the way") << Refusal::StaleReadOnly << refused << EROFS;
    // A live program's lock file is a held port, however full the folder.
    QTest::newRow("full, a live program's lock")
        << Refusal::HeldWhileFull << int(serial::CommErrorCode::PortAlreadyOpen) << EBUSY;
}

void TestSerial::lockFolderRefusals()
{
    QFETCH(RefusingLockFolder::Refusal, refusal);
    QFETCH(int, number);
    QFETCH(int, systemError);

    // Where the folder cannot be made to refuse, the test is skipped with the reason instead of
    // passing without having checked anything.
    if (const QString why = RefusingLockFolder::unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const auto line = newLine(1);
    QVERIFY(line);
    // Made after the terminal, because it needs the device's path, and kept to the end of the
    // test, so that the folder still refuses when the control tries to open.
    const RefusingLockFolder folder(refusal, line->devicePath());
    QVERIFY2(folder.error().isEmpty(), qPrintable(folder.error()));

    serial::MSComm comm;
    const std::optional<serial::CommError> error = caught([&] { comm.SetPortOpen(true); });
    QVERIFY(error);
    QCOMPARE(error->number(), number);
    QCOMPARE(error->systemError(), systemError);
    QCOMPARE(error->device(), line->devicePath());
    QVERIFY(!comm.PortOpen());
    // Only a refused lock has a lock file to name. In the remaining row the port is simply held,
    // and the checks above cover it.
    if (number == int(serial::CommErrorCode::LockRefused)) {
        // Qt took the machine's lock folder, and the error names it.
        QCOMPARE(error->lockFile(),
                 RefusingLockFolder::folder() + u'/' + RefusingLockFolder::lockName(line->devicePath()));
        QCOMPARE(serial::lockRefusalText(*error),
                 QStringLiteral("A pasta de travas /run/lock não aceitou o arquivo de trava %1.")
                     .arg(RefusingLockFolder::lockName(line->devicePath())));
    }
    // Nothing of the probe stays behind.
    QCOMPARE(QDir(RefusingLockFolder::folder()).entryList({"*.probe-*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestSerial::deniedToAnotherUser()
{
    // Only root can give folders away and change its effective user.
    if (::geteuid() != 0)
        QSKIP("Needs root, to try the device as another user");
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    const auto line = newLine(1);
    QVERIFY(line);
    // The device is the owner's alone; the aliases are the other user's own.
    QVERIFY(QFile::setPermissions(line->devicePath(), QFile::ReadOwner | QFile::WriteOwner));
    const QString aliases = QFileInfo(aliases_->aliasPath(1)).absolutePath();
    // Aliases count only from folders that belong to the user asking, as
    // aliasesOnlyFromOwnFolders() shows. Without the new owner the alias would be ignored, and the
    // test would not get as far as the device's own permissions.
    for (const QString& folder : {aliases, QFileInfo(aliases).absolutePath()})
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    serial::MSComm comm;
    // Changes the effective user alone, so the process may go back to root afterwards. The error
    // is stored, and root is restored before any check on it can return; otherwise later tests
    // would run as nobody.
    QCOMPARE(::seteuid(nobody->pw_uid), 0);
    const std::optional<serial::CommError> error = caught([&] { comm.SetPortOpen(true); });
    QCOMPARE(::seteuid(0), 0);
    QVERIFY(error);
    QVERIFY2(error->code() == serial::CommErrorCode::AccessDenied, error->what());
    QCOMPARE(error->systemError(), EACCES);
    QCOMPARE(error->device(), line->devicePath());
    QVERIFY(!comm.PortOpen());

    // Its owner opens it.
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
}

void TestSerial::oversizedOutputSendsNothing()
{
    const auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));

    // One byte too many. The frame is refused as a whole and not cut to the part that would fit.
    QCOMPARE(errorNumber([&] { comm.Output(QByteArray(serial::MSComm::kTransmitBufferSize + 1, 'Z')); }),
             int(serial::CommErrorCode::TransmitBufferFull));
    // Exactly the size of the buffer. That it is accepted also shows that the refused frame took
    // up no room.
    const QByteArray fits = QByteArray(serial::MSComm::kTransmitBufferSize, 'a');
    VERIFY_NO_COMM_ERROR(comm.Output(fits));
    // Had any byte of the refused frame gone out, it would come first.
    QCOMPARE(line->read(fits.size()), fits);
}

void TestSerial::transmitBufferFull_data()
{
    QTest::addColumn<int>("frameSize");
    // Outputs between two turns of the event loop, where Qt hands its queue
    // to the driver.
    QTest::addColumn<int>("outputsPerTurn");
    // Big frames with a turn of the loop after each one, and small ones with seven outputs, 21
    // bytes, between turns. In the second case part of the data still waits in Qt's queue when the
    // control counts what is pending.
    QTest::newRow("half-buffer frames, a turn after each") << serial::MSComm::kTransmitBufferSize / 2 << 1;
    QTest::newRow("echo frames, seven to a turn") << 3 << 7;
}

void TestSerial::transmitBufferFull()
{
    QFETCH(int, frameSize);
    QFETCH(int, outputsPerTurn);
    const auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));

    // The far end reads nothing: fill the kernel and then the control's buffer.
    const QByteArray chunk = QByteArray(frameSize, 'a');
    QByteArray accepted;
    std::optional<serial::CommError> full;
    // Ends with the first refusal. The limit of 16 MiB is there for a control that never refuses:
    // the loop then stops and the check after it fails.
    for (int outputs = 1; !full && accepted.size() < 16 * 1024 * 1024; ++outputs) {
        full = caught([&] { comm.Output(chunk); });
        if (!full) {
            accepted += chunk;
            // No frame is taken beyond the buffer, however the count was had.
            QVERIFY2(comm.OutBufferCount() <= serial::MSComm::kTransmitBufferSize,
                     qPrintable(QString::number(comm.OutBufferCount())));
            // The loop turns only after every outputsPerTurn accepted frames, 7, 14, 21 and so on
            // in the second row.
            if (outputs % outputsPerTurn == 0)
                QCoreApplication::processEvents();
        }
    }
    QVERIFY(full);
    QCOMPARE(full->number(), int(serial::CommErrorCode::TransmitBufferFull));

    const int held = comm.OutBufferCount();
    // The last frame was refused because it did not fit, so less room is left than one frame
    // needs. With frames of 3 bytes, at most 2 bytes are free.
    QVERIFY2(held > serial::MSComm::kTransmitBufferSize - chunk.size() && held <= serial::MSComm::kTransmitBufferSize,
             qPrintable(QString::number(held)));
    const int room = serial::MSComm::kTransmitBufferSize - held;
    // The limit is exact: one byte more than the free room is refused, and the very room is
    // accepted below. If the buffer is full to the last byte, this tries a single Z, and the next
    // output is empty.
    QCOMPARE(errorNumber([&] { comm.Output(QByteArray(room + 1, 'Z')); }),
             int(serial::CommErrorCode::TransmitBufferFull));
    const QByteArray last = QByteArray(room, 'y');
    VERIFY_NO_COMM_ERROR(comm.Output(last));
    accepted += last;

    // Reading the far end lets the kernel and then the control drain. The size is compared first,
    // because a difference in length says more than two very long texts.
    const QByteArray received = line->read(accepted.size(), std::chrono::seconds(60));
    QCOMPARE(received.size(), accepted.size());
    // Z occurs only in the refused frame, so a single one would show that part of it was sent.
    QVERIFY(!received.contains('Z'));
    QCOMPARE(received, accepted);
    // Once everything has been read, the count must fall back to zero; a count that stayed up
    // would refuse later frames without need.
    QTRY_COMPARE(comm.OutBufferCount(), 0);
}

void TestSerial::hangUp()
{
    auto line = newLine(1);
    QVERIFY(line);
    serial::MSComm comm;
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    // Listens before the hang-up, so that the signal cannot be missed.
    QSignalSpy failed(&comm, &serial::MSComm::failed);
    QVERIFY(failed.isValid());
    // Kept as a copy, because line is given a new terminal further down.
    const QString device = line->devicePath();

    const double cpuBefore = processCpuSeconds();
    line->hangUp();
    // Turns the event loop for a second, in which the control gets its chance to notice the loss
    // and report it.
    QTest::qWait(1000);
    // A spin on the dead device would burn the whole second; this bound only catches that.
    const double cpuSpent = processCpuSeconds() - cpuBefore;
    QVERIFY2(cpuSpent < 0.5, qPrintable(QString("%1 s of CPU in the second after the hang-up").arg(cpuSpent)));

    // One hang-up, one signal, even though the loop has gone on turning for a while on the dead
    // device.
    QTRY_COMPARE(failed.count(), 1);
    const serial::CommError error = failed.at(0).at(0).value<serial::CommError>();
    QCOMPARE(error.code(), serial::CommErrorCode::DeviceGone);
    QCOMPARE(error.device(), device);
    // The control does not close itself. The port counts as open until the program closes it, and
    // until then each operation answers with DeviceGone instead of PortNotOpen.
    QVERIFY(comm.PortOpen());
    QCOMPARE(errorNumber([&] { comm.Output("\xA0\x01"); }), int(serial::CommErrorCode::DeviceGone));
    QCOMPARE(errorNumber([&] { comm.Input(); }), int(serial::CommErrorCode::DeviceGone));
    // The two refused calls above reported through their own exceptions and must not have sent the
    // signal again.
    QCOMPARE(failed.count(), 1);

    // The device comes back (here: a new pseudo-terminal behind the same alias).
    line = newLine(1);
    QVERIFY(line);
    // The port has to be closed first, since opening an open control is refused, as busyPort()
    // shows. The new opening follows the alias afresh and so reaches the new terminal.
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(false));
    VERIFY_NO_COMM_ERROR(comm.SetPortOpen(true));
    VERIFY_NO_COMM_ERROR(comm.Output("\xA0\xC0"));
    QCOMPARE(line->read(2), QByteArray("\xA0\xC0"));
}

// Gives the tests a QCoreApplication, whose event loop the serial port, the signals and the waits
// need, without asking for a display.
QTEST_GUILESS_MAIN(TestSerial)
#include "test_serial.moc"
