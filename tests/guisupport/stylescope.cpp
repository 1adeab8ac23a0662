// SPDX-License-Identifier: MIT
#include "tests/guisupport/stylescope.h"

#include <QApplication>
#include <QStyle>
#include <QTest>

// Labels test rows by style and switches the application's style for a scope, noting the old
// style's name before the switch so that the destructor can restore it.
QTestData& styleRow(const char* style, const char* name)
{
    return QTest::addRow("%s: %s", style, name) << QString::fromLatin1(style);
}

StyleScope::StyleScope(const QString& style) : before_(QApplication::style()->name())
{
    QApplication::setStyle(style);
}

StyleScope::~StyleScope()
{
    QApplication::setStyle(before_);
}
