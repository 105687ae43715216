#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

/// Hands SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, a closed terminal) to the event
/// loop instead of ending the process at once: while an instance lives, each of these signals
/// emits received() on the user-interface thread, between events. One instance at a time.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  /// Installs the handlers. Throws Exception when the signals cannot be caught.
  explicit TerminationSignals(QObject* parent = nullptr);
  /// Restores the handlers that were there before.
  ~TerminationSignals() override;

 signals:
  /// One of the signals arrived; `signal` is its number.
  void received(int signal);

 private:
  void readPending();

  QSocketNotifier* notifier_ = nullptr;
};
