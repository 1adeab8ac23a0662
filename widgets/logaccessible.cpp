// SPDX-License-Identifier: MIT
#include "widgets/logaccessible.h"

#include "widgets/logtext.h"
#include "widgets/logview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <mutex>
#include <utility>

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
            return logView()->text();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.selectableText = true;
        state.readOnly = logView()->isReadOnly();
        state.editable = !logView()->isReadOnly();
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = logView()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = toOffset(cursor.selectionStart());
        *endOffset = toOffset(cursor.selectionEnd());
    }

    int selectionCount() const override { return logView()->textCursor().hasSelection() ? 1 : 0; }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = logView()->textCursor();
        cursor.clearSelection();
        logView()->setTextCursor(cursor);
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor(logView()->document());
        cursor.setPosition(toPosition(startOffset));
        cursor.setPosition(toPosition(endOffset), QTextCursor::KeepAnchor);
        logView()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return toOffset(logView()->textCursor().position()); }

    void setCursorPosition(int position) override
    {
        QTextCursor cursor(logView()->document());
        cursor.setPosition(toPosition(position));
        logView()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = logView()->text();
        startOffset = std::clamp<int>(startOffset, 0, all.size());
        endOffset = std::clamp<int>(endOffset, startOffset, all.size());
        return all.sliced(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return static_cast<int>(logView()->length()); }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= charactersInDocument())
            return {};
        QTextCursor cursor(logView()->document());
        cursor.setPosition(toPosition(offset));
        QRect rect = logView()->cursorRect(cursor);
        const QChar character = logView()->document()->characterAt(cursor.position());
        rect.setWidth(std::max(logView()->fontMetrics().horizontalAdvance(character), 1));
        return QRect(logView()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = logView()->viewport()->mapFromGlobal(point);
        if (!logView()->viewport()->rect().contains(local))
            return -1;
        return toOffset(logView()->cursorForPosition(local).position());
    }

    void scrollToSubstring(int startIndex, int) override
    {
        QTextCursor cursor(logView()->document());
        cursor.setPosition(toPosition(startIndex));
        const QRect place = logView()->cursorRect(cursor);
        const QRect view = logView()->viewport()->rect();
        // The vertical scroll bar of a plain text edit counts lines.
        const int line = std::max(logView()->fontMetrics().lineSpacing(), 1);
        QScrollBar* bar = logView()->verticalScrollBar();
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
    LogView* logView() const { return static_cast<LogView*>(widget()); }
    int charactersInDocument() const { return logCharacters(*logView()->document()); }
    int toOffset(int position) const { return logOffset(*logView()->document(), position); }
    int toPosition(int offset) const { return documentPosition(*logView()->document(), offset); }
};

QAccessibleInterface* logFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(LogView::staticMetaObject.className()) && object && object->isWidgetType())
        return new LogAccessible(static_cast<LogView*>(object));
    return nullptr;
}

// Qt tells assistive technology of a plain text edit's changes itself, and
// counts document positions, block ends included, where a log's text
// interface counts offsets: a bridge (AT-SPI) passes the numbers on as they
// are, and a screen reader following new text would read it in the wrong
// place. Qt's notices of a log are put into its offsets on their way.
// Relies on Qt 6.4.2:
// - QAccessible::installUpdateHandler, an internal function: while
//   accessibility is active, QAccessible::updateAccessibility hands every
//   event to the handler installed instead of to the platform's bridge, and
//   to the bridge when none is installed;
// - QWidgetTextControl sends its text notices (insert, remove, update) from
//   a connection to the document's contentsChange that QPlainTextEdit makes
//   as its document is set, one notice a change, a removed text as blanks;
//   its cursor and selection notices count positions too.
// Tested by test_logaccessible: qtToldDocumentPositions (Qt's side) and
// logToldInItsOwnOffsets (the log's).

QAccessible::UpdateHandler handlerBefore = nullptr;
// Events made here count the log's offsets already.
bool ownEvent = false;
const LogView* heldGoingIn = nullptr;

void tellInLogOffsets(QAccessibleEvent* event);

// To the handler that was there before, or else to the platform's bridge,
// where updateAccessibility hands an event while no handler is installed.
void passOn(QAccessibleEvent* event)
{
    if (handlerBefore) {
        handlerBefore(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(tellInLogOffsets);
}

void tell(QAccessibleEvent* event)
{
    const QScopedValueRollback own(ownEvent, true);
    QAccessible::updateAccessibility(event);
}

// The log's characters its document held before a change, while Qt tells of
// the change: connected after Qt's own receiver, it counts anew after it.
class CharactersBefore : public QObject {
public:
    explicit CharactersBefore(QTextDocument* document);
    ~CharactersBefore() override;
    int characters() const { return characters_; }

    static const CharactersBefore* of(const QTextDocument* document) { return counted_.value(document); }

private:
    static inline QHash<const QTextDocument*, const CharactersBefore*> counted_;
    const QTextDocument* document_;
    int characters_;
};

CharactersBefore::CharactersBefore(QTextDocument* document)
    : QObject(document), document_(document), characters_(logCharacters(*document))
{
    counted_.insert(document, this);
    connect(document, &QTextDocument::contentsChange, this, [this] { characters_ = logCharacters(*document_); });
}

CharactersBefore::~CharactersBefore()
{
    counted_.remove(document_);
}

// A change of the log's text at offset: added came in, removed characters went.
void tellChange(LogView* log, int offset, const QString& added, int removed)
{
    if (removed > 0 && !added.isEmpty()) {
        QAccessibleTextUpdateEvent told(log, offset, QString(removed, u' '), added);
        passOn(&told);
    } else if (removed > 0) {
        QAccessibleTextRemoveEvent told(log, offset, QString(removed, u' '));
        passOn(&told);
    } else if (!added.isEmpty()) {
        QAccessibleTextInsertEvent told(log, offset, added);
        passOn(&told);
    }
}

void tellInLogOffsets(QAccessibleEvent* event)
{
    auto* log = ownEvent ? nullptr : qobject_cast<LogView*>(event->object());
    const CharactersBefore* before = log ? CharactersBefore::of(log->document()) : nullptr;
    if (!before) {
        passOn(event);
        return;
    }
    const QTextDocument& document = *log->document();
    int position = 0;
    QString inserted;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        if (log == heldGoingIn)
            return;
        const auto* change = static_cast<const QAccessibleTextInsertEvent*>(event);
        position = change->changePosition();
        inserted = change->textInserted();
        break;
    }
    case QAccessible::TextRemoved:
        position = static_cast<const QAccessibleTextRemoveEvent*>(event)->changePosition();
        break;
    case QAccessible::TextUpdated: {
        const auto* change = static_cast<const QAccessibleTextUpdateEvent*>(event);
        position = change->changePosition();
        inserted = change->textInserted();
        break;
    }
    case QAccessible::TextCaretMoved: {
        QAccessibleTextCursorEvent told(
            log, logOffset(document, static_cast<const QAccessibleTextCursorEvent*>(event)->cursorPosition()));
        passOn(&told);
        return;
    }
    case QAccessible::TextSelectionChanged: {
        const auto* change = static_cast<const QAccessibleTextSelectionEvent*>(event);
        QAccessibleTextSelectionEvent told(log, logOffset(document, change->selectionStart()),
                                           logOffset(document, change->selectionEnd()));
        told.setCursorPosition(logOffset(document, change->cursorPosition()));
        passOn(&told);
        return;
    }
    default:
        passOn(event);
        return;
    }
    // A block end going or coming (a block split) changes nothing in the text.
    const QString added = readBack(inserted);
    tellChange(log, logOffset(document, position), added,
               before->characters() + int(added.size()) - logCharacters(document));
}

}  // namespace

void installLogAccessible()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(logFactory); });
}

void translateNotices(LogView* log)
{
    // In front of whatever handler is there (an accessibility test's).
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(tellInLogOffsets);
    if (current != tellInLogOffsets)
        handlerBefore = current;
    new CharactersBefore(log->document());
}

void tellHeldTextAdded(const LogView* log, qsizetype offset, const QString& held)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextInsertEvent told(const_cast<LogView*>(log), int(offset), readBack(held));
    tell(&told);
}

void tellHeldTextDropped(const LogView* log, qsizetype offset, qsizetype characters)
{
    if (!QAccessible::isActive() || characters == 0)
        return;
    QAccessibleTextRemoveEvent told(const_cast<LogView*>(log), int(offset), QString(characters, u' '));
    tell(&told);
}

HeldTextGoingIn::HeldTextGoingIn(const LogView* log) : before_(std::exchange(heldGoingIn, log)) {}

HeldTextGoingIn::~HeldTextGoingIn()
{
    heldGoingIn = before_;
}

}  // namespace widgets
