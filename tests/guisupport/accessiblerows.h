// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QObject>
#include <span>

class QWidget;

// What a screen reader says of one control: its role, its name and the
// controls it tells as the control's labels (object names, a blank between).
struct AccessibleRow {
    const char* control;
    QAccessible::Role role;
    const char* name;
    const char* labels = "";
};

// The controls both editions have, with the same captions and labels.
inline constexpr AccessibleRow kSharedAccessibleRows[] = {
    {"Label1", QAccessible::StaticText, "Código ASC"},
    {"Label2", QAccessible::StaticText, "Código HEX"},
    {"Text2", QAccessible::EditableText, "Código ASC", "Label1"},
    {"Text3", QAccessible::EditableText, "Código HEX", "Label2"},
    {"Command4", QAccessible::Button, "Limpar Display"},
    {"Command5", QAccessible::Button, "Posicionhar 1º Linha Display"},
    {"Command6", QAccessible::Button, "Posicionhar 2º Linha Display"},
    {"Text1", QAccessible::EditableText, "Texto do display"},
    {"Command1", QAccessible::Button, "Limpar"},
    {"Command3", QAccessible::Button, "Escrever no display"},
    {"Command2", QAccessible::Button, "Sair"},
};

// For accessibleNames_data: the columns, then a row named after each control.
void addAccessibleColumns();
void addAccessibleRows(std::span<const AccessibleRow> rows);

// For accessibleNames: the current row held against the control of that name
// in window (found the window fixture's way), as assistive technology tells it.
void compareAccessible(const QWidget& window, Qt::FindChildOptions lookup);
