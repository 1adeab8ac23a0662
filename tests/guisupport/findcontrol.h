// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

// The control of kind Control named name under root. A test or benchmark
// that cannot find one of the window's named controls cannot go on.
template <typename Control = QWidget>
Control* findControl(const QObject& root, const char* name, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    auto* control = root.findChild<Control*>(QString::fromLatin1(name), options);
    if (!control)
        qFatal("%s holds no control %s of that kind", qPrintable(root.objectName()), name);
    return control;
}
