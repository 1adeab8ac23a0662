// SPDX-License-Identifier: MIT
#pragma once

// CPU seconds this process has spent so far, user and system, for a test
// that tells a wait from a spin.
double processCpuSeconds();
