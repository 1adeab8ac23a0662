// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <algorithm>

// How a run of timer ticks sits on a grid of one interval from the start.
// A busy machine makes ticks late by a little or a lot, and a tick stalled
// past stays missed, but the next is as late as the machine makes it, not
// later: the lateness does not add up. A timer that counts each interval
// from a tick drifts, each tick later than the one before by what came
// between; one that doubles its interval steps two intervals at a time; one
// that makes up for missed ticks puts them together in one interval. A
// timer of coarse resolution (Wine's) may put two in one now and then.
struct TickGrid {
    bool inOrder = true;       // each tick after the one before, none before the first is due
    int medianStep = 0;        // intervals from one tick to the next
    qint64 medianDriftMs = 0;  // how much later a tick is in its interval than the one before in its own
    QString ticks;             // "interval n + late ms", for a failure message
};

// at: each tick's time in ms since the timer was started; early: how early a
// tick may come (the clocks differ by a little).
inline TickGrid fitToGrid(const QList<qint64>& at, int interval, int early = 2)
{
    TickGrid grid;
    QList<int> steps;
    QList<qint64> drifts;
    qint64 previous = 0;
    qint64 previousLate = 0;
    qint64 previousTick = 0;
    for (const qint64 tick : at) {
        const qint64 index = (tick + early) / interval;
        const qint64 late = std::max<qint64>(0, tick - index * interval);
        if (index < 1 || tick < previousTick)
            grid.inOrder = false;
        previousTick = tick;
        if (index == previous + 1 && previous > 0)
            drifts << late - previousLate;
        steps << int(index - previous);
        grid.ticks += QStringLiteral("%1+%2 ").arg(index).arg(late);
        previous = index;
        previousLate = late;
    }
    if (!steps.isEmpty()) {
        std::sort(steps.begin(), steps.end());
        grid.medianStep = steps.at(steps.size() / 2);
    }
    if (!drifts.isEmpty()) {
        std::sort(drifts.begin(), drifts.end());
        grid.medianDriftMs = drifts.at(drifts.size() / 2);
    }
    return grid;
}
