// SPDX-License-Identifier: MIT
#include "serial/hangupwatch.h"

namespace serial {

// On Windows the system fails the read QSerialPort keeps pending when an
// adapter goes, and QSerialPort reports that as a ResourceError itself: there
// is nothing more to watch.
struct HangUpWatch::Watch {};

HangUpWatch::HangUpWatch(std::function<void()>) : watch_(std::make_unique<Watch>()) {}

HangUpWatch::~HangUpWatch() = default;

int HangUpWatch::start(SerialHandle)
{
    return 0;
}

void HangUpWatch::stop() {}

}  // namespace serial
