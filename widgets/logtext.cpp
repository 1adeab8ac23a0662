// SPDX-License-Identifier: MIT
#include "widgets/logtext.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace widgets {

QString holdBreaks(QString text)
{
    // The pair goes first: the loop below works one character at a time and would make two
    // separators of it.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    }
    return text;
}

QString readBack(const QString& raw)
{
    QString text;
    text.reserve(raw.size());
    // holdBreaks leaves no paragraph separator in held text, so one met here stands for a block
    // end.
    for (const QChar c : raw) {
        if (c == QChar::LineSeparator)
            text.append(u'\n');
        else if (c != QChar::ParagraphSeparator)
            text.append(c);
    }
    return text;
}

int logCharacters(const QTextDocument& document)
{
    // One block end per block, the document's last one included.
    return document.characterCount() - document.blockCount();
}

int logOffset(const QTextDocument& document, int position)
{
    // A block's number is also the count of block ends before it: position 4, the start of block 1
    // after "abc", is offset 3.
    return position - document.findBlock(position).blockNumber();
}

int documentPosition(const QTextDocument& document, int offset)
{
    offset = std::clamp(offset, 0, logCharacters(document));
    // The last block that starts at or before the offset.
    int low = 0;
    int high = document.blockCount() - 1;
    while (low < high) {
        // Rounded up, so that low = middle moves on even when high is low + 1.
        const int middle = (low + high + 1) / 2;
        // Where two blocks meet, one offset fits both; <= picks the later block's start.
        if (document.findBlockByNumber(middle).position() - middle <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    const QTextBlock block = document.findBlockByNumber(low);
    const int start = block.position() - low;
    return block.position() + std::min(offset - start, block.length() - 1);
}

}  // namespace widgets
