// SPDX-License-Identifier: MIT
#include "tests/guisupport/designtable.h"

#include "tests/guisupport/findcontrol.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"
#include "widgets/plainfield.h"
#include "widgets/wrapbutton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Checks the controls of a window against a table of design rows measured in twips. The rows
// become test data as pointers, and for each one the control is looked up by name, cast to the
// class its kind calls for, and then compared in caption, place, size and focus policy. The small
// helpers give the expected pixels, the expected focus and the caption actually shown. The checks
// run from class to geometry and stop at the first failure.
QRect designPlace(const DesignRow& row)
{
    // 15 twips a pixel, worked out here apart from the windows' own conversion.
    return QRect(row.left / 15, row.top / 15, row.width / 15, row.height / 15);
}

bool takesFocus(const DesignRow& row)
{
    return row.kind != DesignKind::Label && row.kind != DesignKind::Frame;
}

// Tries each class that can carry a caption. The button branch serves check boxes as well as push
// buttons. A control of another class gives a marker text, so that a caption comparison shows what
// went wrong instead of matching an empty caption.
QString caption(const QWidget* control)
{
    if (auto* frame = qobject_cast<const QGroupBox*>(control))
        return frame->title();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* field = qobject_cast<const QLineEdit*>(control))
        return field->text();
    if (auto* text = qobject_cast<const widgets::PlainField*>(control))
        return text->text();
    return QStringLiteral("<no caption>");
}

// The test data keeps pointers into rows, not copies, so the table must outlive the whole run of
// the test; an array local to the data function would leave them dangling.
void addDesignRows(std::span<const DesignRow> rows)
{
    QTest::addColumn<const DesignRow*>("design");
    for (const DesignRow& row : rows)
        QTest::newRow(row.name) << &row;
}

namespace {

// A multi-line text of the design: editable, wrapped at the field's width,
// with its scroll bar always there or never.
void compareMultiLine(const widgets::PlainField* text, Qt::ScrollBarPolicy bar)
{
    QVERIFY(text);
    QVERIFY(!text->isReadOnly());
    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(text->verticalScrollBarPolicy(), bar);
}

}  // namespace

void compareDesign(const QWidget& window, Qt::FindChildOptions lookup)
{
    QFETCH(const DesignRow*, design);
    QWidget* control = findControl<QWidget>(window, design->name, lookup);

    switch (design->kind) {
    case DesignKind::Frame:
        QVERIFY(qobject_cast<QGroupBox*>(control));
        break;
    case DesignKind::Label:
        QVERIFY(qobject_cast<QLabel*>(control));
        break;
    case DesignKind::Field: {
        auto* field = qobject_cast<QLineEdit*>(control);
        QVERIFY(field);
        QVERIFY(!field->isReadOnly());
        break;
    }
    case DesignKind::DisplayText:
        compareMultiLine(qobject_cast<widgets::DisplayTextEdit*>(control), Qt::ScrollBarAlwaysOff);
        break;
    case DesignKind::Log:
        compareMultiLine(qobject_cast<widgets::LogView*>(control), Qt::ScrollBarAlwaysOn);
        break;
    case DesignKind::Button: {
        auto* button = qobject_cast<widgets::WrapButton*>(control);
        QVERIFY(button);
        QVERIFY(!button->isDefault());
        break;
    }
    case DesignKind::CheckBox:
        QVERIFY(qobject_cast<QCheckBox*>(control));
        break;
    }
    // A failed QVERIFY or QCOMPARE returns only from the function it stands in, so a failure
    // inside compareMultiLine comes back here and must be caught before going on.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(caption(control), QString::fromUtf8(design->caption));

    const QWidget* origin = *design->within ? findControl<QWidget>(window, design->within, lookup) : &window;
    // mapTo needs origin to be an ancestor of control, so this is checked before the place is
    // worked out.
    QVERIFY(origin->isAncestorOf(control));
    const QRect place(control->mapTo(origin, QPoint(0, 0)), control->size());
    // Whole-number division drops the remainder: 1000 twips become 66 pixels.
    const QRect expected = designPlace(*design);
    // A control fitted to its caption ignores the row's width and height; only its corner is held
    // to the design, and its size to its own hint.
    if (design->fit == DesignFit::ToCaption) {
        QCOMPARE(place.topLeft(), expected.topLeft());
        QCOMPARE(place.size(), control->sizeHint());
    } else {
        QCOMPARE(place, expected);
    }
    if (takesFocus(*design))
        QVERIFY(control->focusPolicy() != Qt::NoFocus);
    else
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
}
