#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

/// Runs the event loop until `done` holds or `seconds` pass; returns whether it held.
inline bool waitFor(const std::function<bool()>& done, double seconds = 10) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}
