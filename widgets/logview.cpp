// SPDX-License-Identifier: MIT
#include "widgets/logview.h"

#include "widgets/logaccessible.h"
#include "widgets/logtext.h"
#include "widgets/screenpace.h"
#include "widgets/stripedscrollbar.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <utility>

namespace widgets {

namespace {

// The plain text layout, but while the log appends text to its last block
// the layout asks for no repaint itself: the log repaints just the lines the
// text went into. The plain layout repaints a whole block for a few
// characters, and the whole view whenever the last block gains a line.
// Relies on Qt (checked with 6.4.2) beyond its documented API: a
// QPlainTextEdit repaints a change of its document only as its layout asks,
// through the layout's update and updateBlock signals
// (QPlainTextDocumentLayout::documentChanged), and follows the document's
// size only through documentSizeChanged. Tested by test_qtbehaviour
// plainLayoutAsksForTheViewsRepaints, and the log's repaints by test_logview
// logShowsWhatAFullRepaintShows.
class AppendingLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // While one lives, the log's layout, if it is an AppendingLayout (a
    // document set from outside has the plain one), asks for no repaint.
    class Appending {
    public:
        explicit Appending(QAbstractTextDocumentLayout* layout) : layout_(dynamic_cast<AppendingLayout*>(layout))
        {
            if (layout_)
                layout_->appending_ = true;
        }
        ~Appending()
        {
            if (layout_)
                layout_->appending_ = false;
        }
        Appending(const Appending&) = delete;
        Appending& operator=(const Appending&) = delete;

    private:
        AppendingLayout* layout_;
    };

protected:
    void documentChanged(int from, int removed, int added) override
    {
        if (!appending_) {
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
            return;
        }
        const QSizeF before = documentSize();
        {
            const QSignalBlocker quiet(this);
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
        }
        // The scroll bar still follows the document's size.
        if (documentSize() != before)
            emit documentSizeChanged(documentSize());
    }

private:
    bool appending_ = false;
};

}  // namespace

LogView::LogView(QWidget* parent) : PlainField(parent)
{
    installLogAccessible();
    auto* log = new QTextDocument(this);
    log->setDocumentLayout(new AppendingLayout(log));
    setDocument(log);
    translateNotices(this);
    setVerticalScrollBar(new StripedScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every arrival would otherwise stay in the undo history for good.
    setUndoRedoEnabled(false);
    // Laying out and drawing a log is mostly shaping its characters; the
    // Latin and symbol characters of a log look the same without it, at less
    // than half the cost. Only the strategy is set: the rest of the font is
    // still the window's.
    QFont unshaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    setFont(unshaped);
}

QString LogView::text() const
{
    return readBack(document()->toRawText()) + readBack(held_);
}

void LogView::setText(const QString& text)
{
    clear();
    append(holdBreaks(text));
}

qsizetype LogView::length() const
{
    // A held line break is one character, as it reads back.
    return logCharacters(*document()) + held_.size();
}

void LogView::clear()
{
    const qsizetype dropped = held_.size();
    held_.clear();
    tellHeldTextDropped(this, logCharacters(*document()), dropped);
    PlainField::clear();
}

void LogView::setPace(ScreenPace* pace)
{
    ScreenPace::pace(pace_, pace, this, &LogView::putHeldText);
}

void LogView::putHeldText()
{
    if (held_.isEmpty())
        return;
    const HeldTextGoingIn told(this);
    append(std::exchange(held_, QString()));
}

void LogView::setCapacity(qsizetype characters)
{
    putHeldText();
    capacity_ = std::max<qsizetype>(characters, 0);
    if (capacity_ > 0 && length() > capacity_)
        dropFront(length() - capacity_);
}

void LogView::appendText(const QString& text)
{
    if (text.isEmpty())
        return;
    if (!pace_) {
        append(holdBreaks(text));
        return;
    }
    const qsizetype offset = length();
    const QString held = holdBreaks(text);
    held_ += held;
    tellHeldTextAdded(this, offset, held);
    // The capacity bounds what the log holds, shown or not.
    if (capacity_ > 0 && length() > capacity_ + kBlockLength)
        putHeldText();
    else
        pace_->request();
    emit textChanged();
}

void LogView::append(const QString& held)
{
    if (held.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    const int scrolled = bar->value();
    // The document's growth moves the range, the follow below the value.
    auto* striped = dynamic_cast<StripedScrollBar*>(bar);
    if (striped)
        striped->setLookHeld(true);
    // The new text starts on the last line; only the lines from there down
    // hold anything new. Its place is found from the lines already laid out:
    // a cursor set there would shape the line again.
    int lastLine = lastLineStart();

    // Each piece fills the last block up to kBlockLength, so a long text
    // leaves blocks as short as many small ones do.
    qsizetype from = 0;
    while (from < held.size()) {
        // Split first: the operator's cursor follows the split like any edit.
        if (document()->lastBlock().length() > kBlockLength) {
            const int at = splitLastBlock();
            if (at <= lastLine)
                ++lastLine;
            // The line before the split now ends its block, and a block's
            // last line lays out right-to-left text otherwise than a line
            // that goes on in the next one.
            lastLine = std::min(lastLine, std::max(at - 1, 0));
        }
        const qsizetype room = std::max(kBlockLength - (document()->lastBlock().length() - 1), 1);
        qsizetype count = std::min<qsizetype>(held.size() - from, room);
        if (from + count < held.size() && held.at(from + count - 1).isHighSurrogate())
            count += count > 1 ? -1 : 1;
        insertAtEnd(held.sliced(from, count));
        from += count;
    }
    // A block's worth at a time: cutting the first block at every append
    // would lay it out again at every append. The whole view moves then.
    if (capacity_ > 0 && length() > capacity_ + kBlockLength) {
        dropFront(length() - capacity_);
        lastLine = 0;
    }
    bar->setValue(following ? bar->maximum() : scrolled);
    if (striped)
        striped->setLookHeld(false);
    // Scrolling moved what was there already.
    const int top = std::max(lineTop(lastLine), 0);
    if (top < viewport()->height())
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
}

int LogView::lastLineStart() const
{
    const QTextBlock last = document()->lastBlock();
    const QTextLayout* layout = last.layout();
    if (!layout || layout->lineCount() == 0)
        return last.position();
    return last.position() + layout->lineAt(layout->lineCount() - 1).textStart();
}

int LogView::lineTop(int position)
{
    const QTextBlock block = document()->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout || layout->lineCount() == 0)
        return 0;
    const int offset = position - block.position();
    int line = layout->lineCount() - 1;
    while (line > 0 && layout->lineAt(line).textStart() > offset)
        --line;
    return int(blockBoundingGeometry(block).translated(contentOffset()).top() + layout->lineAt(line).y());
}

void LogView::insertAtEnd(const QString& text)
{
    const QTextCursor own = textCursor();
    const int position = own.position();
    const int anchor = own.anchor();
    const AppendingLayout::Appending quiet(document()->documentLayout());

    // Inside an edit block a cursor leaves its place on the screen unworked
    // out; outside one every move and insertion shapes the line again. Relies
    // on Qt (checked with 6.4.2): outside an edit block a cursor works out its
    // x after each move and insertion (QTextCursorPrivate::setX, through
    // QTextLine::cursorToX), and the plain text layout keeps no glyphs once a
    // block is laid out; inside one the cursor leaves x unknown. Tested by
    // test_qtbehaviour cursorWorksItsLineOutOnlyOutsideAnEditBlock.
    QTextCursor end(document());
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    end.endEditBlock();

    // A cursor standing at the end would be carried along by the insertion.
    if (textCursor().position() != position || textCursor().anchor() != anchor) {
        QTextCursor restored(document());
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(restored);
    }
}

int LogView::splitLastBlock()
{
    const QTextBlock last = document()->lastBlock();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // Lays the block out if the view has not yet.
    layout->blockBoundingRect(last);
    const QTextLayout* lines = last.layout();
    int at = last.length() - 1;
    if (lines->lineCount() > 1)
        at = lines->lineAt(lines->lineCount() - 1).textStart();
    // Every line stays where it is on the screen: the view repaints nothing
    // for the split (append repaints from the line before it), and both
    // blocks are laid out again at once, so that the view's line count is
    // right before anything else reads it.
    {
        const AppendingLayout::Appending quiet(layout);
        QTextCursor split(document());
        split.beginEditBlock();
        split.setPosition(last.position() + at);
        split.insertBlock();
        split.endEditBlock();
    }
    layout->blockBoundingRect(last);
    layout->blockBoundingRect(document()->lastBlock());
    return last.position() + at;
}

void LogView::dropFront(qsizetype characters)
{
    QTextBlock block = document()->firstBlock();
    int end = block.position();
    while (characters > 0) {
        const int inBlock = block.length() - 1;
        if (characters < inBlock || !block.next().isValid()) {
            end = block.position() + static_cast<int>(std::min<qsizetype>(characters, inBlock));
            break;
        }
        characters -= inBlock;
        block = block.next();
        // The block end goes with the text before it.
        end = block.position();
    }
    QTextCursor front(document());
    front.setPosition(end, QTextCursor::KeepAnchor);
    front.removeSelectedText();
}

bool LogView::event(QEvent* event)
{
    if (ScreenPace::meetsHeldText(*event))
        putHeldText();
    return PlainField::event(event);
}

bool LogView::viewportEvent(QEvent* event)
{
    if (ScreenPace::meetsHeldText(*event))
        putHeldText();
    return PlainField::viewportEvent(event);
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && event->matches(QKeySequence::InsertParagraphSeparator)) {
        insertPlainText(QString(QChar::LineSeparator));
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (eraseAcrossBlockEnd(event)) {
        event->accept();
        return;
    }
    PlainField::keyPressEvent(event);
}

bool LogView::eraseAcrossBlockEnd(QKeyEvent* event)
{
    QTextCursor cursor = textCursor();
    if (isReadOnly() || cursor.hasSelection())
        return false;
    const bool backward = event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    const bool forward = event->matches(QKeySequence::Delete);
    if (backward && cursor.atBlockStart() && cursor.block().previous().isValid())
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, 2);
    else if (forward && cursor.atBlockEnd() && cursor.block().next().isValid())
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 2);
    else
        return false;
    cursor.removeSelectedText();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void LogView::inputMethodEvent(QInputMethodEvent* event)
{
    commitInstead(event, holdBreaks(event->commitString()));
}

void LogView::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) {
        PlainField::insertFromMimeData(source);
        return;
    }
    QMimeData held;
    held.setText(holdBreaks(source->text()));
    PlainField::insertFromMimeData(&held);
}

QMimeData* LogView::createMimeDataFromSelection() const
{
    auto* mime = new QMimeData;
    mime->setText(readBack(textCursor().selection().toRawText()));
    return mime;
}

}  // namespace widgets
