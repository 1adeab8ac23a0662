// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace loop {

// Put into an empty display text when the loop starts: six groups of
// "8-8-8= Teste", two blanks before the fourth so that it starts line 2.
extern const QString kLoopDefaultText;

// The ten digits eight times over: the display text's 80-character maximum.
extern const QString kFillText;

// Largest interval the loop timer takes, in milliseconds.
inline constexpr int kMaxRate = 65535;

// The rate typed under "Taxa (ms)": a decimal whole number from 0 to
// kMaxRate, blanks around it allowed. Anything else (empty, letters, a sign,
// a fraction, too large) is refused with nullopt rather than guessed at.
std::optional<int> convertRate(const QString& text);

}  // namespace loop
