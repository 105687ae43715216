/*
 * Routes termination signals to the Qt event loop through a self-pipe. The handler writes the
 * signal number as one byte to the non-blocking write end, and a socket notifier on the read end
 * drains the bytes and emits received() once for each. The pipe ends and the saved handlers are
 * file-level statics, so a second live instance throws.
 */
#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/Exception.h"

namespace {

constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler may only write a byte; the event loop reads it.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[kSignals.size()];

extern "C" void onSignal(int signal) {
  // The handler can interrupt code that is about to read errno, so the errno set by write must not
  // leak into it.
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a wake-up, so a lost byte changes nothing.
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (pipeEnds[0] >= 0) throw Exception("Termination signals are already caught");
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw Exception(std::string("Cannot catch termination signals: ") + std::strerror(errno));
  }
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals() {
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous[i], nullptr);
  delete notifier_;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  // Resetting the ends to -1 lets a later instance be made after this one is gone.
  pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readPending() {
  unsigned char byte = 0;
  while (::read(pipeEnds[0], &byte, 1) == 1) emit received(byte);
}
