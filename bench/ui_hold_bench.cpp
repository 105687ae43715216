// How long outside services hold the user-interface thread: the longest stretch in which the
// event loop ran nothing else, and how late the playout clock's ticks came, while the Secret
// Service and the notification service take every call and never answer (stand-ins on a
// private bus), with the real key store, notification shell, chime and GStreamer players. Goal:
// no hold over 250 ms and no tick later than 50 ms after its second. The song information probe
// holds the thread by design and is timed apart. Also times the end with a changed password.
//
//   tests/private_session_bus.sh build/bench/ui_hold_bench [seconds]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "components/SpinEdit.h"
#include "platform/Clock.h"
#include "platform/DataProtection.h"
#include "platform/MediaPlayer.h"
#include "platform/NotifyShell.h"
#include "platform/SoundPlayer.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeHttpClient.h"
#include "tests/FakeAudioOutputs.h"
#include "tests/FakeFileManager.h"
#include "tests/MediaFixtures.h"
#include "tests/SilentService.h"

namespace {

using Steady = std::chrono::steady_clock;

// The system clock, noting the millisecond within its second of every reading: a tick reads the
// clock at once, so the first reading of each group is when the tick ran.
class NotingClock : public Clock {
 public:
  double now() const override {
    const double value = systemClock().now();
    const auto at = Steady::now();
    if (readings_.empty() || at - last_ > std::chrono::milliseconds(100)) {
      const long long ms = static_cast<long long>(value * 86400000.0 + 0.5);
      readings_.push_back(static_cast<int>(ms % 1000));
    }
    last_ = at;
    return value;
  }
  LocalTime localTime() const override { return systemClock().localTime(); }
  /// Forgets the ticks so far.
  void forget() { readings_.clear(); }
  /// How far into its second each tick ran, in ms; readings late in a second are early wake-ups
  /// of the next, which the timer skips.
  std::vector<int> tickLateness() const {
    std::vector<int> result;
    for (int ms : readings_)
      if (ms < 900) result.push_back(ms);
    return result;
  }

 private:
  mutable std::vector<int> readings_;
  mutable Steady::time_point last_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("TOLLMERE_AUDIO_SINK")) qputenv("TOLLMERE_AUDIO_SINK", "fakesink sync=true");
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  QTemporaryDir dir;
  const std::filesystem::path folder = dir.path().toStdString();
  // A key that only the silent Secret Service could give.
  qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
  QApplication app(argc, argv);
  initMediaFramework();
  SilentService services({"org.freedesktop.secrets", "org.freedesktop.Notifications"});
  if (!services.ready()) {
    std::fprintf(stderr, "the stand-in services did not start: run under tests/private_session_bus.sh\n");
    return 1;
  }
  const std::filesystem::path clip = makeTaggedClip(folder, "clip.ogg", {"Clip", "Bench", "Album"}, 3);
  const std::string settings = (folder / "setting.ini").string();
  std::ofstream(settings, std::ios::binary)
      << "[Report]\r\nURL=http://127.0.0.1:9/\r\nPassword=tollmere-sealed-v1:"
         "bm90LWEtcmVhbC1rZXktanVzdC1ieXRlcy1mb3ItdGhlLXRlc3Q=\r\n\r\n";

  NotingClock clock;
  FakeDialogs dialogs;
  FakeHttpClient http;
  const std::unique_ptr<DataProtection> protection = createDataProtection();
  const std::unique_ptr<SoundPlayer> chime = createSoundPlayer();
  const std::unique_ptr<NotifyShell> shell = createNotifyShell();

  // The longest gap between two beats of a 5 ms timer, per step of the run.
  QElapsedTimer sinceBeat;
  std::string step = "start";
  std::map<std::string, qint64> longest;
  auto beatNow = [&] {
    longest[step] = std::max(longest[step], sinceBeat.restart());
  };
  QTimer beat;
  beat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&beat, &QTimer::timeout, beatNow);
  sinceBeat.start();

  QElapsedTimer started;
  started.start();
  FakeFileManager files;
  FakeAudioOutputList outputs;
  auto form = std::make_unique<TForm1>(TForm1Platform{dialogs, clock, createMediaPlayer, http,
                                                      *protection, *chime, *shell, settings,
                                                      (folder / "state").string(), files, outputs});
  form->show();
  const qint64 shownAfter = started.elapsed();
  // Holds count from here, once the window is up and the loop runs.
  step = "idle";
  sinceBeat.restart();
  clock.forget();

  // One step every 700 ms, round and round: each outside call the window makes in a run.
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"balloon alert", [&] { form->ComboBox1->setCurrentIndex(1); form->Button2Click(); }},
      {"chime alert", [&] { form->ComboBox1->setCurrentIndex(0); form->Button2Click(); }},
      {"main player start", [&] { form->WindowsMediaPlayer1->setUrl(clip.string()); }},
      {"main player stop", [&] { form->WindowsMediaPlayer1->stop(); }},
      {"sub player open", [&] { form->WindowsMediaPlayer3->setUrl(clip.string()); }},
      {"sub player close", [&] { form->WindowsMediaPlayer3->close(); }},
      {"probe (holds by design)", [&] {
         form->Edit1->setText(QString::fromStdString(clip.string()));
         form->BitBtn1Click();
       }},
  };
  size_t next = 0;
  QTimer stepper;
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    beatNow();
    step = steps[next % steps.size()].name;
    dialogs.guard(steps[next % steps.size()].run);
    ++next;
  });
  stepper.start(700);
  beat.start(5);
  QTimer::singleShot(seconds * 1000, &app, [&] {
    stepper.stop();
    beatNow();
    step = "idle";
    QTimer::singleShot(1500, &app, &QApplication::quit);
  });
  app.exec();
  beat.stop();

  // The end, with a password changed in this run: it must be protected without the key store.
  form->Edit3->setText("changed");
  QElapsedTimer ending;
  ending.start();
  form->hide();
  form.reset();
  const qint64 endedAfter = ending.elapsed();

  const std::vector<int> ticks = clock.tickLateness();
  std::printf("window shown %lld ms after start; end with a changed password %lld ms\n",
              static_cast<long long>(shownAfter), static_cast<long long>(endedAfter));
  qint64 worst = 0;
  for (const auto& [name, ms] : longest) {
    std::printf("longest hold of the user-interface thread in %-24s %5lld ms\n", name.c_str(),
                static_cast<long long>(ms));
    if (name != "probe (holds by design)") worst = std::max(worst, ms);
  }
  const int latest = ticks.empty() ? -1 : *std::max_element(ticks.begin(), ticks.end());
  std::printf("ticks, ms after their second:");
  for (int ms : ticks) std::printf(" %d", ms);
  std::printf("\n");
  std::printf("longest hold outside the probe: %lld ms (goal 250); ticks: %zu in %d s, latest "
              "%d ms after its second (goal 50)\n",
              static_cast<long long>(worst), ticks.size(), seconds, latest);
  for (const std::string& error : dialogs.errors) std::printf("error box: %s\n", error.c_str());
  return 0;
}
