// SPDX-License-Identifier: MIT
#include "widgets/logaccessible.h"

#include "widgets/logview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace widgets {

namespace {

// The log's text is the document's text without its block ends; text still
// on its way to the document follows the document's part. Offsets here count
// the log's text, positions count the document's.
class LogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogAccessible(LogView* log) : QAccessibleWidget(log, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return Log()->text();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.selectableText = true;
        state.readOnly = Log()->isReadOnly();
        state.editable = !Log()->isReadOnly();
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = Log()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = Offset(cursor.selectionStart());
        *endOffset = Offset(cursor.selectionEnd());
    }

    int selectionCount() const override { return Log()->textCursor().hasSelection() ? 1 : 0; }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = Log()->textCursor();
        cursor.clearSelection();
        Log()->setTextCursor(cursor);
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor(Log()->document());
        cursor.setPosition(Position(startOffset));
        cursor.setPosition(Position(endOffset), QTextCursor::KeepAnchor);
        Log()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return Offset(Log()->textCursor().position()); }

    void setCursorPosition(int position) override
    {
        QTextCursor cursor(Log()->document());
        cursor.setPosition(Position(position));
        Log()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = Log()->text();
        startOffset = std::clamp<int>(startOffset, 0, all.size());
        endOffset = std::clamp<int>(endOffset, startOffset, all.size());
        return all.sliced(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return static_cast<int>(Log()->length()); }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= InDocument())
            return {};
        QTextCursor cursor(Log()->document());
        cursor.setPosition(Position(offset));
        QRect rect = Log()->cursorRect(cursor);
        const QChar character = Log()->document()->characterAt(cursor.position());
        rect.setWidth(std::max(Log()->fontMetrics().horizontalAdvance(character), 1));
        return QRect(Log()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = Log()->viewport()->mapFromGlobal(point);
        if (!Log()->viewport()->rect().contains(local))
            return -1;
        return Offset(Log()->cursorForPosition(local).position());
    }

    void scrollToSubstring(int startIndex, int) override
    {
        QTextCursor cursor(Log()->document());
        cursor.setPosition(Position(startIndex));
        const QRect place = Log()->cursorRect(cursor);
        const QRect view = Log()->viewport()->rect();
        // The vertical scroll bar of a plain text edit counts lines.
        const int line = std::max(Log()->fontMetrics().lineSpacing(), 1);
        QScrollBar* bar = Log()->verticalScrollBar();
        if (place.top() < view.top())
            bar->setValue(bar->value() - (view.top() - place.top() + line - 1) / line);
        else if (place.bottom() > view.bottom())
            bar->setValue(bar->value() + (place.bottom() - view.bottom() + line - 1) / line);
    }

    // The log has one look throughout.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = count;
        return {};
    }

private:
    LogView* Log() const { return static_cast<LogView*>(widget()); }

    // Characters of the log's text that the document holds.
    int InDocument() const
    {
        const QTextDocument* document = Log()->document();
        return document->characterCount() - document->blockCount();
    }

    int Offset(int position) const { return position - Log()->document()->findBlock(position).blockNumber(); }

    // Past the document's part, the document's end.
    int Position(int offset) const
    {
        const QTextDocument* document = Log()->document();
        offset = std::clamp(offset, 0, InDocument());
        // The last block that starts at or before the offset.
        int low = 0;
        int high = document->blockCount() - 1;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (document->findBlockByNumber(middle).position() - middle <= offset)
                low = middle;
            else
                high = middle - 1;
        }
        const QTextBlock block = document->findBlockByNumber(low);
        const int start = block.position() - low;
        return block.position() + std::min(offset - start, block.length() - 1);
    }
};

QAccessibleInterface* LogFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(LogView::staticMetaObject.className()) && object && object->isWidgetType())
        return new LogAccessible(static_cast<LogView*>(object));
    return nullptr;
}

}  // namespace

void InstallLogAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(LogFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace widgets
