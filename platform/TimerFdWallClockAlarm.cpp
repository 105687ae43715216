/*
 * Implements the wall-clock alarm with a Linux timerfd on CLOCK_REALTIME, armed for an absolute
 * deadline and cancelled when the clock is set. A Qt socket notifier on the descriptor calls
 * readExpiry() from the event loop, which passes false to the handler for an expiry and true for a
 * clock change.
 */
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/Exception.h"
#include "platform/WallClockAlarm.h"

namespace {

class TimerFdWallClockAlarm final : public WallClockAlarm {
 public:
  TimerFdWallClockAlarm() : fd_(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0) throw Exception(std::string("timerfd_create: ") + std::strerror(errno));
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readExpiry(); });
  }
  ~TimerFdWallClockAlarm() override {
    // The notifier is destroyed first so that it never watches a descriptor that is already
    // closed.
    notifier_.reset();
    ::close(fd_);
  }

  std::int64_t nowMs() const override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  void wakeAt(std::int64_t deadlineMs) override {
    itimerspec deadline{};
    deadline.it_value.tv_sec = static_cast<time_t>(deadlineMs / 1000);
    // The deadline is split into seconds and nanoseconds, so 1500 ms becomes 1 s and 500000000 ns.
    deadline.it_value.tv_nsec = static_cast<long>(deadlineMs % 1000) * 1000000;
    if (deadline.it_value.tv_sec == 0 && deadline.it_value.tv_nsec == 0) deadline.it_value.tv_nsec = 1;  // 0 disarms
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr) != 0)
      throw Exception(std::string("timerfd_settime: ") + std::strerror(errno));
  }

  void setHandler(std::function<void(bool)> handler) override { handler_ = std::move(handler); }

 private:
  void readExpiry() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
    // With TFD_TIMER_CANCEL_ON_SET, setting the clock makes the read fail with ECANCELED, and that
    // is reported to the handler as clockSet.
    const bool clockSet = got < 0 && errno == ECANCELED;
    // Any other outcome, such as EAGAIN after a wake-up with nothing to read, calls no handler.
    if (got != sizeof expirations && !clockSet) return;  // nothing due after all
    if (handler_) handler_(clockSet);
  }

  int fd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(bool)> handler_;
};

}  // namespace

std::unique_ptr<WallClockAlarm> createWallClockAlarm() {
  return std::make_unique<TimerFdWallClockAlarm>();
}
