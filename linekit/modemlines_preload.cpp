// SPDX-License-Identifier: MIT
// The modem-line library. Preloaded (LD_PRELOAD) into a test, a benchmark or
// Wine, it answers the modem-line requests that the kernel refuses on a
// pseudo-terminal (TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC) from the state
// files that modemstate.h describes, and raises DTR and RTS whenever such a
// device is opened, as a UART's driver does. A device without a state file,
// and every request the kernel answers itself, pass through untouched: on a
// real serial device the library changes nothing. Never part of a program's
// build or of the package.

// The library defines open() itself, which the fortified inline wrappers of
// the C library's headers would shadow.
#undef _FORTIFY_SOURCE

#include "linekit/modemstate.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>

using linekit::ModemState;

namespace {

// Unix98 pseudo-terminal device ends.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

// The library's own files are opened past open(), which it replaces.
int openOwnFile(const std::string& path, int flags)
{
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path.c_str(), flags | O_CLOEXEC, 0644));
}

// The state file of the line behind fd; empty when fd is no pseudo-terminal
// given modem lines.
std::string statePath(int fd)
{
    const char* folder = std::getenv(linekit::kModemLinesVariable);
    if (!folder || !*folder)
        return {};
    struct stat node = {};
    if (::fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode))
        return {};
    const unsigned major = ::major(node.st_rdev);
    if (major < kFirstPtyMajor || major > kLastPtyMajor)
        return {};
    std::string path = std::string(folder) + '/' + linekit::modemLineName(major, ::minor(node.st_rdev));
    return ::access(path.c_str(), F_OK) == 0 ? path : std::string();
}

// One line's state, held under its file's lock for one request. Signals
// wait meanwhile: Wine runs a thread's pending work (the wait for comm
// events among it) from a signal handler, which would ask for the lock that
// the interrupted request of the same thread holds.
class LockedLine {
public:
    explicit LockedLine(std::string path) : path_(std::move(path))
    {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &signals_);
        fd_ = openOwnFile(path_, O_RDWR);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            return;
        char text[128] = {};
        const ssize_t got = ::pread(fd_, text, sizeof text - 1, 0);
        if (got > 0) {
            if (const std::optional<ModemState> state = linekit::parseModemState(std::string_view(text, size_t(got))))
                state_ = *state;
        }
    }
    ~LockedLine()
    {
        if (fd_ >= 0)
            ::close(fd_);
        ::pthread_sigmask(SIG_SETMASK, &signals_, nullptr);
    }
    LockedLine(const LockedLine&) = delete;
    LockedLine& operator=(const LockedLine&) = delete;

    bool isValid() const { return state_.has_value(); }
    ModemState& state() { return *state_; }

    bool save()
    {
        const std::string text = linekit::modemStateText(*state_);
        return ::pwrite(fd_, text.data(), text.size(), 0) == ssize_t(text.size());
    }

    void log(const std::string& entry)
    {
        const int fd = openOwnFile(path_ + ".log", O_WRONLY | O_CREAT | O_APPEND);
        if (fd < 0)
            return;
        const std::string text = entry + '\n';
        [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
        ::close(fd);
    }

    // Whether the test asked for the next request on this line to fail; the
    // request takes the ask with it.
    bool takeFailure(const char* line) { return ::unlink((path_ + ".fail-" + line).c_str()) == 0; }

private:
    std::string path_;
    sigset_t signals_{};
    int fd_ = -1;
    std::optional<ModemState> state_;
};

bool isModemRequest(unsigned long request)
{
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

int modemBits(const ModemState& state)
{
    return (state.dtr ? TIOCM_DTR : 0) | (state.rts ? TIOCM_RTS : 0) | (state.cts ? TIOCM_CTS : 0)
        | (state.dsr ? TIOCM_DSR : 0) | (state.cd ? TIOCM_CAR : 0) | (state.ri ? TIOCM_RNG : 0);
}

// Answers a modem-line request the kernel refused, as a UART would.
int answer(LockedLine& line, unsigned long request, int* bits)
{
    ModemState& state = line.state();
    if (request == TIOCMGET) {
        *bits = modemBits(state);
        return 0;
    }
    struct Change {
        const char* name;
        decltype(&ModemState::dtr) member;
        bool on;
    };
    Change changes[2];
    int count = 0;
    for (const auto& [name, mask, member] :
         {std::tuple{"DTR", TIOCM_DTR, &ModemState::dtr}, std::tuple{"RTS", TIOCM_RTS, &ModemState::rts}}) {
        if (request == TIOCMSET)
            changes[count++] = {name, member, (*bits & mask) != 0};
        else if (*bits & mask)
            changes[count++] = {name, member, request == TIOCMBIS};
    }
    for (int i = 0; i < count; ++i) {
        if (line.takeFailure(changes[i].name)) {
            line.log(std::string(changes[i].name) + " failed");
            errno = EIO;
            return -1;
        }
    }
    for (int i = 0; i < count; ++i) {
        state.*changes[i].member = changes[i].on;
        line.log(std::string(changes[i].name) + (changes[i].on ? " on" : " off"));
    }
    if (!line.save()) {
        errno = EIO;
        return -1;
    }
    return 0;
}

// A device given modem lines was opened: the driver raises DTR and RTS.
int opened(int fd)
{
    if (fd < 0)
        return fd;
    const int saved = errno;
    if (const std::string path = statePath(fd); !path.empty()) {
        LockedLine line(path);
        if (line.isValid()) {
            line.state().dtr = line.state().rts = true;
            line.save();
            line.log("open");
        }
    }
    errno = saved;
    return fd;
}

template <typename Function>
Function* next(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// The mode argument of an open, which only some flags carry.
mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

// Lets a test tell that the library is in its process; looked up by this C name.
extern const int visor_modem_lines_preloaded;  // NOLINT(readability-identifier-naming)
const int visor_modem_lines_preloaded = 1;     // NOLINT(readability-identifier-naming)

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    static auto* const kNext = next<int(int, unsigned long, ...)>("ioctl");
    const int result = kNext(fd, request, argument);
    if (result >= 0 || !isModemRequest(request) || (errno != ENOTTY && errno != EINVAL) || !argument)
        return result;
    const int refusal = errno;
    const std::string path = statePath(fd);
    if (!path.empty()) {
        LockedLine line(path);
        if (line.isValid())
            return answer(line, request, static_cast<int*>(argument));
    }
    errno = refusal;
    return result;
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    static auto* const kNext = next<int(const char*, int, ...)>("open");
    return opened(kNext(path, flags, mode));
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    static auto* const kNext = next<int(const char*, int, ...)>("open64");
    return opened(kNext(path, flags, mode));
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    static auto* const kNext = next<int(int, const char*, int, ...)>("openat");
    return opened(kNext(folder, path, flags, mode));
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    static auto* const kNext = next<int(int, const char*, int, ...)>("openat64");
    return opened(kNext(folder, path, flags, mode));
}

}  // extern "C"
