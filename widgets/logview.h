// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/plainfield.h"

class QTextBlock;

namespace widgets {

class ScreenPace;

// A receive log: multi-line with word wrap and a vertical scroll bar,
// editable by the operator. New text goes at the end of the document without
// rebuilding it and without touching the operator's cursor or selection; the
// view follows the newest text unless the operator has scrolled up.
//
// The view lays out a changed paragraph whole, so a log kept as one paragraph
// would cost more with every arrival. Appended text therefore goes into
// blocks of a few hundred characters, each new block starting where the view
// already wraps a line, so that no split shows. These block ends are no part
// of the text: line breaks in a log, whether typed, pasted, composed or given
// by code, are held as line separators (U+2028) and read back as '\n'.
// Text goes in through appendText and setText, not through the plain text
// edit's own setters.
//
// Paced by a window's ScreenPace, appended text is held back and put into
// the document when the pace is due, so that a stream of small arrivals
// costs one insertion and one repaint per interval. text() and length() count
// held text already; the operator's keys, clicks, drops and input methods
// put it in place first, so every edit meets the whole log.
class LogView : public PlainField {
    Q_OBJECT

public:
    // Most characters a block takes before appended text starts a new one.
    // Each insertion lays the last block out again whole, so a shorter
    // block costs less at every arrival; but a line that starts a block
    // can sit a pixel higher than it would in one paragraph when it is the
    // top line of the view, so blocks are kept several lines long and such
    // lines are few. Relies on Qt (checked with 6.4.2): QPlainTextEdit offsets
    // into a block by the natural height of the lines above its top line
    // (QPlainTextEditPrivate::verticalOffset) though it places them at their
    // heights rounded up, and scrolls by whole pixels, keeping the rest.
    // Tested by test_qtbehaviour viewOffsetIntoABlockCountsNaturalLineHeights,
    // and the look of the blocks by test_basic logBlocksDoNotShow.
    static constexpr int kBlockLength = 256;

    explicit LogView(QWidget* parent = nullptr);

    QString text() const override;
    void setText(const QString& text) override;
    qsizetype length() const override;

    void appendText(const QString& text);
    // Empties the log, text held back included.
    void clear();

    // Holds appended text back for pace from now on. textChanged() tells of
    // every change of text(), held text included.
    void setPace(ScreenPace* pace);

    // Characters the log keeps, give or take a block: once an append takes it
    // more than kBlockLength beyond them, the oldest characters go from the
    // front until it holds exactly this many; a new capacity applies at once.
    // 0, the default, keeps everything.
    void setCapacity(qsizetype characters);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Backspace at the start of a block and Delete at its end take the
    // character beyond the block end too, as the operator sees no break there.
    bool eraseAcrossBlockEnd(QKeyEvent* event);
    // Puts held-back text into the document.
    void putHeldText();
    // Appends text whose line breaks are held already.
    void append(const QString& held);
    void insertAtEnd(const QString& text);
    // Splits the last block before its last line; returns where.
    int splitLastBlock();
    // Where the last line starts, as laid out now.
    int lastLineStart() const;
    // The top of the line holding position, in the viewport.
    int lineTop(int position);
    void dropFront(qsizetype characters);

    qsizetype capacity_ = 0;
    ScreenPace* pace_ = nullptr;
    // Appended, line breaks held, not yet in the document.
    QString held_;
};

}  // namespace widgets
