// SPDX-License-Identifier: MIT
#pragma once

#include "tests/realdrivers/hostend.h"

#include <QTest>

Q_DECLARE_METATYPE(GuestDevice)

// The first column of a table run on each guest device.
inline void addDeviceColumn()
{
    QTest::addColumn<GuestDevice>("device");
}

// One row per device for a named case: "UART: name" and "adapter: name",
// the device first, then values.
template <typename... Values>
void addDeviceRows(const char* name, Values... values)
{
    for (const GuestDevice device : {GuestDevice::Uart, GuestDevice::Adapter}) {
        const char* prefix = device == GuestDevice::Uart ? "UART" : "adapter";
        QTestData& row = QTest::addRow("%s: %s", prefix, name) << device;
        ((row << values), ...);
    }
}
