// SPDX-License-Identifier: MIT
#include "serial/portlist.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

namespace serial {

// Filters the system's port list down to names of the form COM<N> and keys each by its N, so the
// map is in order of number whatever the order of the list.
std::map<int, PortLocation> namedPorts(int highest)
{
    std::map<int, PortLocation> ports;
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]{0,8})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        const QRegularExpressionMatch match = comName.match(port.portName());
        // 0 stands for a name of another form, which the range check drops.
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (number >= 1 && number <= highest)
            ports.emplace(number, PortLocation{port.portName(), {}});
    }
    return ports;
}

}  // namespace serial
