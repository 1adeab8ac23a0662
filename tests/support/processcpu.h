// SPDX-License-Identifier: MIT
#pragma once

// CPU seconds spent so far, user and system: by this process, for a test
// that tells a wait from a spin or a benchmark's figures; by the calling
// thread, for a benchmark that leaves its far end's threads out.
double processCpuSeconds();
double threadCpuSeconds();
