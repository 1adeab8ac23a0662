// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QString>
#include <span>

class QWidget;

// A window as designed, written down by its test apart from the window's own
// table, one control a row.
enum class DesignKind { Frame, Label, Field, DisplayText, Log, Button, CheckBox };

// Whether a control keeps its designed size or, as a label does, grows to
// its caption from its designed corner.
enum class DesignFit { Fixed, ToCaption };

struct DesignRow {
    const char* name;
    DesignKind kind;
    const char* caption;
    int left, top, width, height;  // twips, from the corner of `within`
    int tab;
    const char* within = "";  // the frame the place is measured in, or "" for the window
    DesignFit fit = DesignFit::Fixed;
};
Q_DECLARE_METATYPE(const DesignRow*)

// The row's place and size in pixels.
QRect designPlace(const DesignRow& row);
// Whether the row's control takes the focus: all but labels and frames.
bool takesFocus(const DesignRow& row);
// What a control shows as its caption: a frame's title, a label's or a
// button's text, a field's text.
QString caption(const QWidget* control);

// For controls_data: a row named after each control.
void addDesignRows(std::span<const DesignRow> rows);
// For controls: the current row held against the control of that name in
// window (found the window fixture's way): its class and what the design
// says of that class, its caption, place and size, and whether it takes the
// focus. A test checks what its window adds once this has not failed
// (QTest::currentTestFailed).
void compareDesign(const QWidget& window, Qt::FindChildOptions lookup);
