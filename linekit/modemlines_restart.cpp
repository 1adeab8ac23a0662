// SPDX-License-Identifier: MIT
// Linked into each test that gives its pseudo-terminals modem lines: such a
// test needs the modem-line library preloaded. ctest preloads it; a test
// started by hand starts itself again with it, before anything else of it
// runs, so that no one has to set LD_PRELOAD by hand.
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

constexpr char kRestarted[] = "VISOR_MODEM_LINES_RESTARTED";

// glibc hands a constructor in .init_array the program's arguments.
[[gnu::constructor]] void preloadModemLines(int, char** argv, char**)
{
    if (::dlsym(RTLD_DEFAULT, "visor_modem_lines_preloaded") || std::getenv(kRestarted))
        return;
    std::string preload = VISOR_MODEM_LINES_LIBRARY;
    if (const char* others = std::getenv("LD_PRELOAD"); others && *others)
        preload += std::string(":") + others;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    // Once only: a library that does not load must not make a loop.
    ::setenv(kRestarted, "1", 1);
    // By its own path, so that the program keeps its name.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    self[length] = '\0';
    ::execv(self, argv);
}

}  // namespace
