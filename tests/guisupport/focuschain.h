// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <functional>

class QWidget;

// The names of a design table's rows that pass `takes`, in the order of
// their tab places (each row has a name and a tab).
template <typename Row, std::size_t N, typename Takes>
QStringList namesByTab(const Row (&rows)[N], Takes takes)
{
    QList<const Row*> byTab;
    for (const Row& row : rows) {
        if (takes(row))
            byTab << &row;
    }
    std::sort(byTab.begin(), byTab.end(), [](const Row* a, const Row* b) { return a->tab < b->tab; });
    QStringList names;
    for (const Row* row : byTab)
        names << QString::fromLatin1(row->name);
    return names;
}

// Once round the focus chain from first: the object names of the widgets
// that count.
QStringList focusChain(QWidget* first, const std::function<bool(const QWidget&)>& counts);

// Presses Tab `presses` times on whatever has the focus: the name of the
// widget that had it before each press.
QStringList tabThrough(qsizetype presses);
