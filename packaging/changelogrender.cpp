// SPDX-License-Identifier: MIT
// changelogrender: writes the project's CHANGELOG.md as a Debian changelog,
// the file dpkg and lintian read as the package's history. The newest entry
// must be the version being built, so a version raised without an entry
// stops the build.
//
//   changelogrender <CHANGELOG.md> <package> <version> <maintainer> <out>
//
// CHANGELOG.md holds, after any introduction, one entry per version, newest
// first: a heading "## <version> (<YYYY-MM-DD>)" and a list of "- " items,
// continued on lines indented by two spaces; an item indented by two spaces
// is a sub-item.

#include <QDate>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace {

// Reads a changelog in Markdown form into a list of entries and writes them out in Debian's form.
// main splits the source into lines, and parse turns these into entries, stopping at the first
// fault and leaving its line and reason in a Failure. main then compares the newest version with
// the one asked for, and render builds the whole text in memory before the output file is opened.
// Input that is refused therefore leaves an existing output file as it was. The exit code is 2 for
// a wrong number of arguments and 1 for the other failures.
constexpr int kLineWidth = 80;

struct Item {
    bool sub = false;
    // The item's source lines joined by single blanks; wrapped chooses the line breaks anew.
    QString text;
};

struct Entry {
    // The heading's line, counted from 1, so that the checks made after all lines are read can
    // still point to it.
    int line = 0;
    QString version;
    QDate date;
    QList<Item> items;
};

struct Failure {
    // Stays 0 when nothing was refused. With an empty list from parse, this tells a source without
    // version headings from a faulty one.
    int line = 0;
    QString message;
};

// Words of text on lines of at most kLineWidth characters, the first line
// after firstPrefix and the others after an indentation as wide.
QString wrapped(const QString& firstPrefix, const QString& text)
{
    const QString indent(firstPrefix.size(), QLatin1Char(' '));
    QString out;
    QString line = firstPrefix;
    bool lineHasWord = false;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The blank before the word is counted too: on a line of 76 characters a word of 3 makes
        // 80 and stays, a word of 4 moves to the next line. A word too long for any line is still
        // placed, alone and running over, because a line without a word is never broken.
        if (lineHasWord && line.size() + 1 + word.size() > kLineWidth) {
            out += line + QLatin1Char('\n');
            line = indent;
            lineHasWord = false;
        }
        if (lineHasWord)
            line += QLatin1Char(' ');
        line += word;
        lineHasWord = true;
    }
    return out + line + QLatin1Char('\n');
}

QList<Entry> parse(const QStringList& lines, Failure& failure)
{
    static const QRegularExpression kHeading(QStringLiteral("^## (\\S+) \\((\\d{4}-\\d{2}-\\d{2})\\)$"));
    // A native package's version: no hyphen, as there is no Debian revision.
    static const QRegularExpression kVersionForm(QStringLiteral("^[0-9][A-Za-z0-9.+~]*$"));
    static const QRegularExpression kSubItem(QStringLiteral("^  - (.*)$"));
    static const QRegularExpression kContinuation(QStringLiteral("^  +(\\S.*)$"));

    QList<Entry> entries;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int number = i + 1;
        // Tested before the introduction is skipped, so a "## Notes" heading above the first entry
        // is refused too, not passed over.
        if (line.startsWith(QLatin1String("## "))) {
            const QRegularExpressionMatch match = kHeading.match(line);
            if (!match.hasMatch()) {
                failure = {number, QStringLiteral("a version heading reads \"## <version> (<YYYY-MM-DD>)\"")};
                return {};
            }
            Entry entry{number, match.captured(1), QDate::fromString(match.captured(2), Qt::ISODate), {}};
            if (!kVersionForm.match(entry.version).hasMatch()) {
                failure = {number, QStringLiteral("%1 is not a version of a native Debian package").arg(entry.version)};
                return {};
            }
            // The pattern checks only the shape of the date; a 30th of February matches it and is
            // caught here.
            if (!entry.date.isValid()) {
                failure = {number, QStringLiteral("%1 is not a date").arg(match.captured(2))};
                return {};
            }
            entries.append(entry);
            continue;
        }
        // Until the first version heading everything else is introduction. Blank lines are dropped
        // without ending an item, so an indented line after one still continues it.
        if (entries.isEmpty() || line.trimmed().isEmpty())
            continue;
        QList<Item>& items = entries.last().items;
        if (line.startsWith(QLatin1String("- "))) {
            items.append({false, line.mid(2).trimmed()});
        } else if (const QRegularExpressionMatch match = kSubItem.match(line); match.hasMatch()) {
            if (items.isEmpty()) {
                failure = {number, QStringLiteral("a sub-item needs an item above it")};
                return {};
            }
            // Sub-items share the flat list with the items; only the order ties one to the item
            // above it.
            items.append({true, match.captured(1).trimmed()});
        } else if (const QRegularExpressionMatch more = kContinuation.match(line);
                   more.hasMatch() && !items.isEmpty() && !more.captured(1).startsWith(QLatin1String("- "))) {
            // Joins whatever came last, an item or a sub-item.
            items.last().text += QLatin1Char(' ') + more.captured(1).trimmed();
        } else {
            // A dash indented deeper than a sub-item ends up here as well: "    - x" has the shape
            // of a continuation, but is refused rather than folded into the text above it.
            failure = {number, QStringLiteral("expected a \"- \" item, an indented continuation or a version heading")};
            return {};
        }
    }

    // These checks compare entries with each other or need their full item lists, so they wait
    // until every line is read.
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.items.isEmpty()) {
            failure = {entry.line, QStringLiteral("the entry of %1 lists no change").arg(entry.version)};
            return {};
        }
        for (int j = 0; j < i; ++j) {
            if (entries[j].version == entry.version) {
                failure = {entry.line, QStringLiteral("a second entry of %1").arg(entry.version)};
                return {};
            }
        }
        // Equal dates pass, so two versions may come out on the same day.
        if (i > 0 && entry.date > entries[i - 1].date) {
            failure = {entry.line,
                       QStringLiteral("the entry of %1 is dated after the newer entry above it").arg(entry.version)};
            return {};
        }
    }
    return entries;
}

QString render(const QList<Entry>& entries, const QString& package, const QString& maintainer)
{
    QString out;
    for (const Entry& entry : entries) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        // Both values go in with one arg call, which fills the places in a single pass; a "%2"
        // inside the first value would stay as typed.
        out += QStringLiteral("%1 (%2) unstable; urgency=medium\n\n").arg(package, entry.version);
        for (const Item& item : entry.items)
            out += wrapped(item.sub ? QStringLiteral("    - ") : QStringLiteral("  * "), item.text);
        // The C locale gives English day and month names, as the Debian format wants, whatever the
        // build machine's language.
        const QString date = QLocale::c().toString(entry.date, QStringLiteral("ddd, dd MMM yyyy"));
        // The heading gives a day without a time, so midnight UTC stands in and the same source
        // always renders the same text. The format requires the two blanks before the date.
        out += QStringLiteral("\n -- %1  %2 00:00:00 +0000\n").arg(maintainer, date);
    }
    return out;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::fputs("usage: changelogrender <CHANGELOG.md> <package> <version> <maintainer> <out>\n", stderr);
        return 2;
    }
    const QString version = QString::fromLocal8Bit(argv[3]);

    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "changelogrender: cannot read %s\n", argv[1]);
        return 1;
    }
    QStringList lines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Files with CRLF line ends are thus parsed like those with LF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }

    Failure failure;
    const QList<Entry> entries = parse(lines, failure);
    if (entries.isEmpty()) {
        if (failure.line > 0) {
            std::fprintf(stderr, "changelogrender: %s:%d: %s\n", argv[1], failure.line, qPrintable(failure.message));
        } else {
            std::fprintf(stderr, "changelogrender: %s has no \"## <version> (<YYYY-MM-DD>)\" entry\n", argv[1]);
        }
        return 1;
    }
    // Compared as text: "1.0" and "1.0.0" are different versions here.
    if (entries.first().version != version) {
        std::fprintf(stderr,
                     "changelogrender: %s has no entry for version %s at the top (the newest is %s); "
                     "add one before building this version\n",
                     argv[1], argv[3], qPrintable(entries.first().version));
        return 1;
    }

    QFile out(QString::fromLocal8Bit(argv[5]));
    const QByteArray text = render(entries, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[4])).toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size()) {
        std::fprintf(stderr, "changelogrender: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
