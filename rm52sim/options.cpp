// SPDX-License-Identifier: MIT
#include "rm52sim/options.h"

#include "protocol/bytetext.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <limits>

namespace rm52sim {

namespace {

// Turns the command line into a SimOptions, or throws UsageError with a message for the user. The
// option objects below are shared: addOptions() registers them with a parser, both for parsing and
// for the help text, and parseOptions() looks its values up through the same objects. Numbers go
// through parseWhole(), which checks their range, and the --send text through parseSendBytes(),
// which resolves the escapes. Options that depend on or exclude each other are checked here too,
// so a returned result is consistent.
constexpr int kMaxPort = std::numeric_limits<qint16>::max();
constexpr int kMaxTimeoutMs = 60000;
constexpr int kIntMax = std::numeric_limits<int>::max();

const QCommandLineOption kPort(QStringLiteral("port"), QStringLiteral("Publish the line as port N (alias comN)."),
                               QStringLiteral("N"));
const QCommandLineOption kPrint(QStringLiteral("print"),
                                QStringLiteral("Plain lines for scripts instead of the interactive view."));
const QCommandLineOption kSend(QStringLiteral("send"),
                               QStringLiteral("Send BYTES at start (escapes \\xHH \\n \\r \\t \\e \\\\)."),
                               QStringLiteral("BYTES"));
const QCommandLineOption kEvery(QStringLiteral("every"),
                                QStringLiteral("Send the --send bytes again every MS milliseconds."),
                                QStringLiteral("MS"));
const QCommandLineOption kNakEvery(QStringLiteral("nak-every"),
                                   QStringLiteral("Reject every Nth complete frame with NAK."), QStringLiteral("N"));
const QCommandLineOption kSilent(QStringLiteral("silent"), QStringLiteral("Answer nothing: no ACK, no NAK."));
const QCommandLineOption
    kTimeout(QStringLiteral("timeout"),
             QStringLiteral("Drop an incomplete frame MS milliseconds after its last byte (default 50)."),
             QStringLiteral("MS"));
const QCommandLineOption kHelp(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("Show this help."));

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("A model of the RM 52 terminal on a pseudo-terminal, for trying the console without one.\n"
                       "Interactive view: every key typed is sent as its byte; Ctrl-] or Ctrl-C quits."));
    parser.addOptions({kPort, kPrint, kSend, kEvery, kNakEvery, kSilent, kTimeout, kHelp});
}

// Accepts ASCII digits only, so a sign, a blank or an empty value is refused before any
// conversion.
int parseWhole(const QCommandLineParser& parser, const QCommandLineOption& option, int min, int max)
{
    const QString text = parser.value(option);
    bool ok = !text.isEmpty();
    for (const QChar c : text)
        ok = ok && c >= u'0' && c <= u'9';
    // toLongLong() clears ok when the digits overflow 64 bits, so a huge number ends in the same
    // error as a malformed one.
    const qlonglong value = ok ? text.toLongLong(&ok) : 0;
    // The user's text is the last argument filled in below, so a %1 typed by the user is not taken
    // for a placeholder.
    if (!ok || value < min || value > max) {
        throw UsageError(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                             .arg(option.names().constFirst())
                             .arg(min)
                             .arg(max)
                             .arg(text));
    }
    // The cast loses nothing, since value lies between two int bounds by now.
    return int(value);
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, which the caller must test
// before using the result.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

}  // namespace

UsageError::UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString helpText()
{
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}

SimOptions parseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst()));

    SimOptions options;
    // Help wins over the checks below, so --help works without --port; the other fields then keep
    // their defaults.
    if (parser.isSet(kHelp)) {
        options.help = true;
        return options;
    }
    if (!parser.isSet(kPort))
        throw UsageError(QStringLiteral("--port is required: the number of the port to publish, e.g. --port 1"));
    options.port = parseWhole(parser, kPort, 1, kMaxPort);
    options.print = parser.isSet(kPrint);
    if (parser.isSet(kSend)) {
        options.send = parseSendBytes(parser.value(kSend));
        // An empty send means "nothing to send" to the simulator, so an explicit --send "" is
        // refused rather than ignored.
        if (options.send.isEmpty())
            throw UsageError(QStringLiteral("--send needs at least one byte"));
    }
    if (parser.isSet(kEvery)) {
        if (!parser.isSet(kSend))
            throw UsageError(QStringLiteral("--every needs --send: the bytes to repeat"));
        // The minimum of 1 keeps 0 free to mean "do not repeat" in everyMs.
        options.everyMs = parseWhole(parser, kEvery, 1, kIntMax);
    }
    options.terminal.silent = parser.isSet(kSilent);
    if (parser.isSet(kNakEvery)) {
        if (options.terminal.silent)
            throw UsageError(
                QStringLiteral("--nak-every and --silent contradict each other: a silent terminal answers nothing"));
        options.terminal.nakEvery = parseWhole(parser, kNakEvery, 1, kIntMax);
    }
    if (parser.isSet(kTimeout))
        options.terminal.timeoutMs = parseWhole(parser, kTimeout, 1, kMaxTimeoutMs);
    return options;
}

QByteArray parseSendBytes(const QString& text)
{
    QByteArray bytes;
    QString plain;  // characters since the last escape, encoded together
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            plain.append(text[i]);
            continue;
        }
        // Flushes the plain characters gathered before this escape, so that the bytes keep the
        // order of the text.
        bytes.append(protocol::toByteText(plain));
        plain.clear();
        // Steps onto the character that names the escape; a backslash at the very end has none.
        if (++i == text.size())
            throw UsageError(QStringLiteral("--send ends in a lone \\ (write \\\\ for a backslash)"));
        switch (text[i].unicode()) {
        case u'\\':
            bytes.append('\\');
            break;
        case u'n':
            bytes.append('\n');
            break;
        case u'r':
            bytes.append('\r');
            break;
        case u't':
            bytes.append('\t');
            break;
        case u'e':
            bytes.append('\x1B');
            break;
        case u'x': {
            // The size checks come before the indexing, so a text cut short after \x gives -1 here
            // and not a read past its end.
            const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw UsageError(QStringLiteral("--send: \\x needs two hexadecimal digits, as in \\x06"));
            // For \x1B, high is 1 and low is 11, giving 16 + 11 = 27. Skipping two digits leaves i
            // on the last one, and the loop's own ++i moves past it.
            bytes.append(char(high * 16 + low));
            i += 2;
            break;
        }
        default:
            throw UsageError(
                QStringLiteral("--send: unknown escape \\%1 (known: \\xHH \\n \\r \\t \\e \\\\)").arg(text[i]));
        }
    }
    // Characters after the last escape are still waiting in plain; for a text without escapes that
    // is the whole of it.
    return bytes + protocol::toByteText(plain);
}

}  // namespace rm52sim
