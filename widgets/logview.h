#pragma once

#include "widgets/plainfield.h"

namespace widgets {

// A receive log: multi-line with word wrap and a vertical scroll bar,
// editable by the operator. New text goes at the end of the document without
// rebuilding it and without touching the operator's cursor or selection; the
// view follows the newest text unless the operator has scrolled up.
class LogView : public PlainField {
    Q_OBJECT

public:
    explicit LogView(QWidget* parent = nullptr);

    void appendText(const QString& text);
};

}  // namespace widgets
