// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>
#include <utility>

namespace edition {

// Makes a control of the window under parent and gives it its design name,
// by which the tests and assistive technology find it.
template <typename Control, typename... Arguments>
Control* make(QWidget* parent, const char* name, Arguments&&... arguments)
{
    auto* control = new Control(std::forward<Arguments>(arguments)..., parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

}  // namespace edition
