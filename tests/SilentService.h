#pragma once

#include <QProcess>
#include <QStringList>

/// A stand-in for a hung desktop service on the test's private session bus: it owns `names`
/// and never answers a call. Stopped when this object goes.
class SilentService {
 public:
  explicit SilentService(const QStringList& names) {
    process_.start(TOLLMERE_SILENT_SERVICE, names);
    ready_ = process_.waitForReadyRead(30000) && process_.readLine().trimmed() == "ready";
  }
  ~SilentService() {
    process_.kill();
    process_.waitForFinished();
  }
  SilentService(const SilentService&) = delete;
  SilentService& operator=(const SilentService&) = delete;

  /// Whether it owns every name.
  bool ready() const { return ready_; }

 private:
  QProcess process_;
  bool ready_ = false;
};
