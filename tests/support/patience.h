// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// How long a test waits for what the event loop, the line or another program
// brings before it calls it a failure. Generous, for shared machines that can
// be slow for a while and for the sanitizer build: only a failing wait lasts
// this long.
inline constexpr int kPatience = 60000;  // milliseconds
inline constexpr std::chrono::milliseconds kWait{kPatience};
