// SPDX-License-Identifier: MIT
#pragma once

#include "serial/lineprobe.h"

#include <functional>
#include <memory>

namespace serial {

// Tells when the open device hangs up (its other end closed, its adapter
// pulled out) as soon as the system reports it, on the thread that started
// the watch. QSerialPort does not say it the same way in every version: Qt
// SerialPort 6.4 reports a ResourceError, 6.8 reads nothing and reports
// nothing. One implementation per system (hangupwatch_linux.cpp,
// hangupwatch_windows.cpp), chosen by the build.
class HangUpWatch {
public:
    // hungUp is called once a watch, from the event loop; it may stop the watch.
    explicit HangUpWatch(std::function<void()> hungUp);
    ~HangUpWatch();
    HangUpWatch(const HangUpWatch&) = delete;
    HangUpWatch& operator=(const HangUpWatch&) = delete;

    // Watches the open device behind handle until stop(). The system's error
    // number when the watch cannot be set up (no descriptor left); 0 when it is.
    int start(SerialHandle handle);
    // Does nothing when nothing is watched.
    void stop();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace serial
