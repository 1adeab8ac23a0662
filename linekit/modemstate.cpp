// SPDX-License-Identifier: MIT
#include "linekit/modemstate.h"

#include <array>
#include <utility>

namespace linekit {

namespace {

using Field = std::pair<const char*, bool ModemState::*>;
// Writer and parser both walk this table, so its names and order are the file format; changing
// either makes existing state files unreadable.
constexpr std::array<Field, 6> kFields{{
    {"DTR", &ModemState::dtr},
    {"RTS", &ModemState::rts},
    {"CTS", &ModemState::cts},
    {"DSR", &ModemState::dsr},
    {"CD", &ModemState::cd},
    {"RI", &ModemState::ri},
}};

}  // namespace

std::string modemLineName(unsigned major, unsigned minor)
{
    return "tty-" + std::to_string(major) + "-" + std::to_string(minor);
}

std::string modemStateText(const ModemState& state)
{
    std::string text;
    for (const auto& [name, member] : kFields) {
        if (!text.empty())
            text += ' ';
        text += name;
        text += state.*member ? " 1" : " 0";
    }
    return text + '\n';
}

std::optional<ModemState> parseModemState(std::string_view text)
{
    ModemState state;
    for (const auto& [name, member] : kFields) {
        const std::string_view field(name);
        // The size test comes before the indexing: "DTR" needs 3 + 2 characters, so text[3] and
        // text[4] exist once it has passed.
        if (text.substr(0, field.size()) != field || text.size() < field.size() + 2 || text[field.size()] != ' ')
            return std::nullopt;
        const char value = text[field.size() + 1];
        if (value != '0' && value != '1')
            return std::nullopt;
        state.*member = value == '1';
        // From "DTR 1 RTS 0 ..." this drops five characters and then the blank, leaving "RTS 0
        // ..." for the next turn. The final newline goes the same way.
        text.remove_prefix(field.size() + 2);
        if (!text.empty() && (text.front() == ' ' || text.front() == '\n'))
            text.remove_prefix(1);
    }
    // Anything after the sixth field makes the whole text invalid.
    if (!text.empty())
        return std::nullopt;
    return state;
}

}  // namespace linekit
