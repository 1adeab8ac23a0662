// SPDX-License-Identifier: MIT
#include "serial/hangupwatch.h"

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>
#include <utility>

namespace serial {

// An epoll set that holds the device with no event asked for: the system
// still reports EPOLLHUP and EPOLLERR, and only those make the set readable,
// so waiting bytes (held back while the receive buffer is full) never wake it.
struct HangUpWatch::Watch {
    std::function<void()> hungUp;
    int set = -1;
    int device = -1;
    QSocketNotifier notifier{QSocketNotifier::Read};

    ~Watch()
    {
        stop();
        if (set >= 0)
            ::close(set);
    }

    void stop()
    {
        notifier.setEnabled(false);
        if (device >= 0)
            ::epoll_ctl(set, EPOLL_CTL_DEL, device, nullptr);
        device = -1;
    }

    void check()
    {
        epoll_event event{};
        if (device < 0 || ::epoll_wait(set, &event, 1, 0) != 1 || (event.events & (EPOLLHUP | EPOLLERR)) == 0)
            return;
        stop();
        hungUp();
    }
};

HangUpWatch::HangUpWatch(std::function<void()> hungUp) : watch_(std::make_unique<Watch>())
{
    watch_->hungUp = std::move(hungUp);
    QObject::connect(&watch_->notifier, &QSocketNotifier::activated, [watch = watch_.get()] { watch->check(); });
}

HangUpWatch::~HangUpWatch() = default;

int HangUpWatch::start(SerialHandle handle)
{
    stop();
    if (watch_->set < 0) {
        watch_->set = ::epoll_create1(EPOLL_CLOEXEC);
        if (watch_->set < 0)
            return errno;
        watch_->notifier.setSocket(watch_->set);
    }
    epoll_event event{};
    event.data.fd = handle;
    if (::epoll_ctl(watch_->set, EPOLL_CTL_ADD, handle, &event) != 0)
        return errno;
    watch_->device = handle;
    watch_->notifier.setEnabled(true);
    return 0;
}

void HangUpWatch::stop()
{
    watch_->stop();
}

}  // namespace serial
