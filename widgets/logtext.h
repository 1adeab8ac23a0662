// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QTextDocument;

namespace widgets {

// How a LogView's text lies in its document: every line break held as a line
// separator (U+2028), and the ends of the document's blocks, which are no
// part of the text, between its pieces. An offset counts the log's text, a
// position the document's, block ends included.

// Every line break the document would turn into a new block, held as a line
// separator instead.
QString holdBreaks(QString text);

// Document text (or held text) as the log reads it: block ends dropped, line
// separators as '\n'.
QString readBack(const QString& raw);

// Characters of the log's text that document holds.
int logCharacters(const QTextDocument& document);

int logOffset(const QTextDocument& document, int position);

// Where offset lies in document; past the document's part of the log, the
// document's end.
int documentPosition(const QTextDocument& document, int offset);

}  // namespace widgets
