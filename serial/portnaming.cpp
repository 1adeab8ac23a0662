// SPDX-License-Identifier: MIT
#include "serial/portnaming.h"

namespace serial {

namespace {

// Length of the run of digits (or of non-digits) starting at from.
qsizetype runLength(const QString& text, qsizetype from)
{
    const bool digits = text.at(from).isDigit();
    qsizetype end = from;
    while (end < text.size() && text.at(end).isDigit() == digits)
        ++end;
    return end - from;
}

// Compares two runs of digits by value: leading zeros dropped, then the
// longer is larger, then digit by digit.
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const qsizetype runA = runLength(a, i);
        const qsizetype runB = runLength(b, j);
        const QStringView partA = QStringView(a).mid(i, runA);
        const QStringView partB = QStringView(b).mid(j, runB);
        const bool numbers = a.at(i).isDigit() && b.at(j).isDigit();
        const int order = numbers ? compareNumbers(partA, partB) : partA.compare(partB);
        if (order != 0)
            return order < 0;
        i += runA;
        j += runB;
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    return a < b;
}

}  // namespace serial
