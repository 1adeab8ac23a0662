// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The ways text reaches a field from the operator.
enum class TextEntry { Typed, Pasted, Dropped, Composed };

// Enters text into field (a line edit or a plain text edit): typed key by
// key, pasted from the clipboard, dropped at the end of the text, or
// committed by an input method.
void enterText(QWidget* field, TextEntry entry, const QString& text);
