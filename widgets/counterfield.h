// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <optional>

namespace widgets {

class ScreenPace;

// A counter's text field. Paced by a window's ScreenPace, a text written by
// code is held back and shown when the pace is due, so a counter that
// changes at every notification costs one text layout and one repaint per
// interval. text() is the counter as it stands, held or shown; the operator's
// keys, clicks and input methods put the held text in place first, so every
// edit starts from the counter's value. A text set through QLineEdit itself
// replaces a held one.
class CounterField : public QLineEdit {
    Q_OBJECT

public:
    CounterField(const QString& text, QWidget* parent);

    QString text() const { return held_ ? *held_ : QLineEdit::text(); }
    void setText(const QString& text);
    void setPace(ScreenPace* pace);

protected:
    bool event(QEvent* event) override;

private:
    void putHeldText();

    ScreenPace* pace_ = nullptr;
    std::optional<QString> held_;
    bool putting_ = false;
};

}  // namespace widgets
