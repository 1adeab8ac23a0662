// SPDX-License-Identifier: MIT
#include "widgets/counterfield.h"

#include "widgets/screenpace.h"

#include <QEvent>
#include <QScopedValueRollback>

namespace widgets {

// Sends a text straight to QLineEdit or, when paced, keeps it in held_ and asks the pace to call
// putHeldText later. The handler here drops a held text once another change overtakes it.
CounterField::CounterField(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!putting_)
            held_.reset();
    });
}

void CounterField::setText(const QString& text)
{
    if (!pace_) {
        QLineEdit::setText(text);
        return;
    }
    held_ = text;
    pace_->request();
}

void CounterField::setPace(ScreenPace* pace)
{
    ScreenPace::pace(pace_, pace, this, &CounterField::putHeldText);
}

void CounterField::putHeldText()
{
    if (!held_)
        return;
    // held_ is emptied before the text is set, so slots on textChanged already read the new text.
    const QScopedValueRollback guard(putting_, true);
    QLineEdit::setText(*std::exchange(held_, std::nullopt));
}

bool CounterField::event(QEvent* event)
{
    if (ScreenPace::meetsHeldText(*event))
        putHeldText();
    return QLineEdit::event(event);
}

}  // namespace widgets
