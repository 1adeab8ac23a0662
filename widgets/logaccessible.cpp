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
    int InDocument() const { return LogCharacters(*Log()->document()); }
    int Offset(int position) const { return LogOffset(*Log()->document(), position); }
    int Position(int offset) const { return DocumentPosition(*Log()->document(), offset); }
};

QAccessibleInterface* LogFactory(const QString& className, QObject* object)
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

QAccessible::UpdateHandler passOn = nullptr;
// Events made here count the log's offsets already.
bool ownEvent = false;
const LogView* heldGoingIn = nullptr;

void TellInLogOffsets(QAccessibleEvent* event);

// To the handler that was there before, or else to the platform's bridge,
// where updateAccessibility hands an event while no handler is installed.
void PassOn(QAccessibleEvent* event)
{
    if (passOn) {
        passOn(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(TellInLogOffsets);
}

void Tell(QAccessibleEvent* event)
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

    static const CharactersBefore* Of(const QTextDocument* document) { return counted.value(document); }

private:
    static inline QHash<const QTextDocument*, const CharactersBefore*> counted;
    const QTextDocument* document_;
    int characters_;
};

CharactersBefore::CharactersBefore(QTextDocument* document)
    : QObject(document), document_(document), characters_(LogCharacters(*document))
{
    counted.insert(document, this);
    connect(document, &QTextDocument::contentsChange, this, [this] { characters_ = LogCharacters(*document_); });
}

CharactersBefore::~CharactersBefore()
{
    counted.remove(document_);
}

// A change of the log's text at offset: added came in, removed characters went.
void TellChange(LogView* log, int offset, const QString& added, int removed)
{
    if (removed > 0 && !added.isEmpty()) {
        QAccessibleTextUpdateEvent told(log, offset, QString(removed, u' '), added);
        PassOn(&told);
    } else if (removed > 0) {
        QAccessibleTextRemoveEvent told(log, offset, QString(removed, u' '));
        PassOn(&told);
    } else if (!added.isEmpty()) {
        QAccessibleTextInsertEvent told(log, offset, added);
        PassOn(&told);
    }
}

void TellInLogOffsets(QAccessibleEvent* event)
{
    auto* log = ownEvent ? nullptr : qobject_cast<LogView*>(event->object());
    const CharactersBefore* before = log ? CharactersBefore::Of(log->document()) : nullptr;
    if (!before) {
        PassOn(event);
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
            log, LogOffset(document, static_cast<const QAccessibleTextCursorEvent*>(event)->cursorPosition()));
        PassOn(&told);
        return;
    }
    case QAccessible::TextSelectionChanged: {
        const auto* change = static_cast<const QAccessibleTextSelectionEvent*>(event);
        QAccessibleTextSelectionEvent told(log, LogOffset(document, change->selectionStart()),
                                           LogOffset(document, change->selectionEnd()));
        told.setCursorPosition(LogOffset(document, change->cursorPosition()));
        PassOn(&told);
        return;
    }
    default:
        PassOn(event);
        return;
    }
    // A block end going or coming (a block split) changes nothing in the text.
    const QString added = ReadBack(inserted);
    TellChange(log, LogOffset(document, position), added,
               before->characters() + int(added.size()) - LogCharacters(document));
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

void TranslateNotices(LogView* log)
{
    // In front of whatever handler is there (an accessibility test's).
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(TellInLogOffsets);
    if (current != TellInLogOffsets)
        passOn = current;
    new CharactersBefore(log->document());
}

void TellHeldTextAdded(const LogView* log, qsizetype offset, const QString& held)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextInsertEvent told(const_cast<LogView*>(log), int(offset), ReadBack(held));
    Tell(&told);
}

void TellHeldTextDropped(const LogView* log, qsizetype offset, qsizetype characters)
{
    if (!QAccessible::isActive() || characters == 0)
        return;
    QAccessibleTextRemoveEvent told(const_cast<LogView*>(log), int(offset), QString(characters, u' '));
    Tell(&told);
}

HeldTextGoingIn::HeldTextGoingIn(const LogView* log) : before_(std::exchange(heldGoingIn, log)) {}

HeldTextGoingIn::~HeldTextGoingIn()
{
    heldGoingIn = before_;
}

}  // namespace widgets
