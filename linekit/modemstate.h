// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The modem lines of one pseudo-terminal under test, as the modem-line
// library (modemlines_preload.cpp) keeps them in files of a folder that
// VISOR_MODEM_LINES names. Plain C++: the library runs inside programs that
// do not use Qt (Wine among them), and the Windows tests read the same files.
//
// For the line whose device number is major:minor, named by modemLineName:
//   <name>            the state, modemStateText's one line;
//   <name>.log        what was asked of the lines, one entry a line, in order:
//                     "open" (the device opened: DTR and RTS on, as a UART's
//                     driver raises them), "DTR on", "DTR off", "RTS on",
//                     "RTS off", or "DTR failed" / "RTS failed";
//   <name>.fail-DTR,  present: the next request that sets that line fails
//   <name>.fail-RTS   with EIO, and the file goes.
namespace linekit {

struct ModemState {
    // Set by the program.
    bool dtr = false;
    bool rts = false;
    // Set by the far end.
    bool cts = false;
    bool dsr = false;
    bool cd = false;
    bool ri = false;

    bool operator==(const ModemState&) const = default;
};

inline constexpr const char* kModemLinesVariable = "VISOR_MODEM_LINES";

// "tty-136-5" for the device 136:5.
std::string modemLineName(unsigned major, unsigned minor);

// "DTR 1 RTS 0 CTS 0 DSR 0 CD 0 RI 0\n": the same length whatever the state,
// so that a rewrite in place never shows a reader half of two states.
std::string modemStateText(const ModemState& state);
std::optional<ModemState> parseModemState(std::string_view text);

}  // namespace linekit
