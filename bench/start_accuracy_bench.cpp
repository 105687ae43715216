// How late a scheduled clip starts: real time from the moment the clock enters an entry's minute
// to the main player's play-state event 3 (playing), with the window's own once-a-second timer,
// the real GStreamer main player and a real clip. Every start, the first included, plays a clip
// file that the process has not opened before, as on air. Goal: median <= 4 ms, 95th percentile
// <= 8 ms, maximum <= 15 ms.
//
// The clock runs in step with the system's wall clock within each second (the timer wakes on
// that clock's boundaries), but every 5 real seconds it jumps to the next minute, so that a minute
// boundary (and a start) comes every 5 s at a known instant.
//
// With TOLLMERE_FIRST_SOUND_MONITOR naming a PulseAudio source (the monitor of the null sink the
// player plays to), it also gives the time from the boundary to the first sound at that monitor.
// A null sink's monitor can hand its samples on in blocks of seconds; compare the onsets seen.
//
//   TOLLMERE_AUDIO_SINK="fakesink sync=true" start_accuracy_bench [starts] [other armed entries]
#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "app/AirTime.h"
#include "app/Unit1.h"
#include "components/RVListView.h"
#include "components/SpinEdit.h"
#include "platform/Clock.h"
#include "platform/MediaPlayer.h"
#include "tests/FakeDataProtection.h"
#include "tests/ForwardingPlayer.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeHttpClient.h"
#include "tests/FakeAudioOutputs.h"
#include "tests/FakeFileManager.h"
#include "tests/FakeNotifyShell.h"
#include "tests/FakeSoundPlayer.h"
#include "tests/MediaFixtures.h"

namespace {

using Steady = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kMinuteMs = 5000;     // real length of one minute of the clock
constexpr int kShownBeforeMs = 3000;  // of it, the time shown before the minute's boundary
constexpr int kFirstMinute = 9 * 60;  // the clock starts at 08:59:57.000
constexpr double kDay = 46000;

/// The steady clock's instant of the wall clock's next whole second.
Steady::time_point nextWallClockSecond() {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  return Steady::now() + std::chrono::nanoseconds(1000000000L - wall.tv_nsec);
}

/// Real time, with the hour and minute remapped: slot m of the run lasts from origin + 5 s * m to
/// origin + 5 s * (m + 1) and shows the last 3 s before minute m and the first 2 s of it, the
/// seconds and milliseconds following real time. The origin is a boundary of the wall clock's
/// second, so the clock's seconds begin when the wall clock's do.
class AcceleratedClock : public Clock {
 public:
  AcceleratedClock() : origin_(nextWallClockSecond() - std::chrono::seconds(1)) {}

  double now() const override {
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - origin_).count();
    const long long minute = elapsed / kMinuteMs;
    const long long within = elapsed % kMinuteMs;
    return kDay + ((kFirstMinute + minute) * 60000.0 - kShownBeforeMs + within) / 86400000.0;
  }
  LocalTime localTime() const override { return {now(), 0}; }
  /// The real instant at which minute `minute` of the run begins.
  Steady::time_point boundary(long long minute) const {
    return origin_ + std::chrono::milliseconds(minute * kMinuteMs + kShownBeforeMs);
  }
  long long minuteAt(Steady::time_point t) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - origin_).count() / kMinuteMs;
  }

 private:
  Steady::time_point origin_;
};

/// The real main player, watched: when the window gives it a clip and when it reports playing.
class WatchedPlayer : public ForwardingPlayer {
 public:
  using ForwardingPlayer::ForwardingPlayer;
  void setUrl(const std::string& url) override {
    const auto start = Steady::now();
    ForwardingPlayer::setUrl(url);
    urlCalls.push_back({start, Steady::now()});
  }
  void setPlayStateHandler(std::function<void(int)> handler) override {
    ForwardingPlayer::setPlayStateHandler([this, handler = std::move(handler)](int state) {
      if (state == kPlaying && onPlaying) onPlaying(Steady::now());
      if (handler) handler(state);
    });
  }

  struct Call {
    Steady::time_point start, end;
  };
  std::vector<Call> urlCalls;
  std::function<void(Steady::time_point)> onPlaying;
};

struct Start {
  double boundaryToTick, tickInSetUrl, boundaryToPlaying;
  Steady::time_point boundary;
};

/// Reads a PulseAudio source with parec on a thread of its own and notes when sound begins after
/// at least 100 ms of silence.
class SoundWatch {
 public:
  explicit SoundWatch(const std::string& source) {
    const std::string command = "parec --raw --format=s16le --rate=48000 --channels=1 --latency=192 --process-time=1 -d '" +
                                source + "'";
    pipe_ = popen(command.c_str(), "r");
    if (pipe_) reader_ = std::thread([this] { read(); });
  }
  ~SoundWatch() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (pipe_) pclose(pipe_);
  }
  size_t onsets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return onsets_.size();
  }
  /// The first onset at or after `from`, or a negative value when none came.
  double firstSoundAfter(Steady::time_point from) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& onset : onsets_)
      if (onset >= from) return Ms(onset - from).count();
    return -1;
  }

 private:
  void read() {
    short samples[48];  // 1 ms
    Steady::time_point lastSound = Steady::now() - std::chrono::seconds(1);
    while (!stop_) {
      const size_t got = fread(samples, sizeof(short), 48, pipe_);
      if (got == 0) return;
      const Steady::time_point now = Steady::now();
      bool sound = false;
      for (size_t i = 0; i < got; ++i) sound = sound || std::abs(samples[i]) > 300;
      if (!sound) continue;
      if (now - lastSound > std::chrono::milliseconds(100)) {
        std::lock_guard<std::mutex> lock(mutex_);
        onsets_.push_back(now);
      }
      lastSound = now;
    }
  }

  FILE* pipe_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Steady::time_point> onsets_;
};

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(std::ceil(q * values.size()) - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("TOLLMERE_AUDIO_SINK")) qputenv("TOLLMERE_AUDIO_SINK", "fakesink sync=true");
  const int wanted = argc > 1 ? std::atoi(argv[1]) : 25;
  const int others = argc > 2 ? std::atoi(argv[2]) : 0;
  QApplication app(argc, argv);
  // The played log of a benchmark stays out of the user's own.
  QTemporaryDir state;
  qputenv("XDG_STATE_HOME", state.path().toUtf8());
  initMediaFramework();
  int status = 0;
  {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const std::filesystem::path clip = makeTaggedClip(folder, "short.ogg", {"Short", "Bench", "Album"}, 0.2);
    int copies = 0;
    // A copy under a new name: a file that no player of this process has opened.
    auto freshClip = [&] {
      const std::filesystem::path copy = folder / ("clip" + std::to_string(++copies) + ".ogg");
      std::filesystem::copy_file(clip, copy);
      return copy.string();
    };
    std::unique_ptr<SoundWatch> sound;
    if (!qEnvironmentVariableIsEmpty("TOLLMERE_FIRST_SOUND_MONITOR"))
      sound = std::make_unique<SoundWatch>(qEnvironmentVariable("TOLLMERE_FIRST_SOUND_MONITOR").toStdString());

    AcceleratedClock clock;
    FakeDialogs dialogs;
    FakeHttpClient http;
    FakeDataProtection protection;
    FakeSoundPlayer chime;
    FakeNotifyShell shell;
    FakeFileManager files;
    FakeAudioOutputList outputs;
    WatchedPlayer* main = nullptr;
    auto form = std::make_unique<TForm1>(TForm1Platform{
        dialogs, clock, watchMainPlayer(main),
        http, protection, chime, shell, (folder / "setting.ini").string(),
        (folder / "state").string(), files, outputs});
    form->ComboBox1->setCurrentIndex(2);  // no alert: only the start is timed
    form->show();

    // Armed entries that are never due: 12:00 and after, while the run stays before 12:00.
    form->ListView1->setSortType(TRVListView::stNone);
    for (int i = 0; i < others; ++i) {
      const int minuteOfDay = 12 * 60 + i % (12 * 60);
      auto* other = form->ListView1->addItem<TListItemEx>();
      other->FileName = clip.string();
      other->AirTime = encodeAirTime(minuteOfDay / 60, minuteOfDay % 60);
      other->setCaption(airTimeText(other->AirTime));
      other->addSubItem("Other");
      other->addSubItem("Bench");
      other->addSubItem("00:00");
      other->setChecked(true);
    }
    form->ListView1->setSortType(TRVListView::stText);

    // The timed entry goes in through the editor, as an operator adds it, unarmed until its turn.
    form->Edit1->setText(QString::fromStdString(clip.string()));
    form->SpinEdit1->setValue(8);
    form->SpinEdit2->setValue(0);
    dialogs.guard([&] { form->BitBtn1Click(); });
    TListItemEx* entry = nullptr;
    for (int i = 0; i < form->ListView1->count(); ++i) {
      auto* row = static_cast<TListItemEx*>(form->ListView1->item(i));
      if (row->caption() == "08:00") entry = row;
    }
    if (!entry || !dialogs.errors.empty()) {
      std::fprintf(stderr, "cannot add the entry: %s\n", dialogs.errors.empty() ? "" : dialogs.errors[0].c_str());
      return 1;
    }
    entry->setChecked(false);

    long long target = -1;
    size_t callsBefore = 0;
    std::vector<Start> starts;
    std::vector<std::string> problems;
    auto arm = [&] {
      // The next minute that is at least 3.5 s away, as an entry is armed well before its time.
      target = clock.minuteAt(Steady::now() + std::chrono::milliseconds(3500 - kShownBeforeMs));
      if (clock.boundary(target) < Steady::now() + std::chrono::milliseconds(3500)) ++target;
      const int minuteOfDay = kFirstMinute + static_cast<int>(target);
      entry->AirTime = encodeAirTime(minuteOfDay / 60 % 24, minuteOfDay % 60);
      entry->FileName = freshClip();
      entry->setCaption(airTimeText(entry->AirTime));
      entry->setChecked(true);
      callsBefore = main->urlCalls.size();
    };
    main->onPlaying = [&](Steady::time_point at) {
      if (target < 0) return;
      const Steady::time_point boundary = clock.boundary(target);
      if (main->urlCalls.size() != callsBefore + 1 || entry->checked()) {
        problems.push_back("minute " + std::to_string(target) + ": " +
                           std::to_string(main->urlCalls.size() - callsBefore) + " starts, armed " +
                           std::to_string(entry->checked()));
      }
      const auto& call = main->urlCalls.back();
      starts.push_back({Ms(call.start - boundary).count(), Ms(call.end - call.start).count(),
                        Ms(at - boundary).count(), boundary});
      target = -1;
      if (static_cast<int>(starts.size()) >= wanted) {
        QTimer::singleShot(500, &app, &QApplication::quit);
      } else {
        QTimer::singleShot(1000, &app, arm);
      }
    };
    QTimer::singleShot(0, &app, arm);
    // A start that never comes ends the run rather than hanging it.
    QTimer watchdog;
    long long lastSeen = -1;
    QObject::connect(&watchdog, &QTimer::timeout, &app, [&] {
      if (target >= 0 && clock.minuteAt(Steady::now()) > target + 1) {
        problems.push_back("minute " + std::to_string(target) + " never started");
        if (lastSeen == target) app.quit();
        lastSeen = target;
        arm();
      }
    });
    watchdog.start(kMinuteMs);
    app.exec();

    std::printf("start accuracy: %zu starts, each with a clip not opened before, %d other armed entries\n",
                starts.size(), others);
    if (!starts.empty()) {
      std::vector<double> tick, inSetUrl, playing, firstSound;
      for (const Start& start : starts) {
        tick.push_back(start.boundaryToTick);
        inSetUrl.push_back(start.tickInSetUrl);
        playing.push_back(start.boundaryToPlaying);
        if (sound) {
          const double at = sound->firstSoundAfter(start.boundary);
          if (at >= 0 && at < 2000) firstSound.push_back(at);
        }
      }
      std::printf("first start: boundary -> playing %.1f ms\n", starts[0].boundaryToPlaying);
      std::printf("%-28s %9s %9s %9s %9s\n", "ms", "median", "p95", "max", "min");
      auto row = [](const char* name, const std::vector<double>& v) {
        std::printf("%-28s %9.2f %9.2f %9.2f %9.2f\n", name, quantile(v, 0.5), quantile(v, 0.95),
                    *std::max_element(v.begin(), v.end()), *std::min_element(v.begin(), v.end()));
      };
      row("boundary -> tick (setUrl)", tick);
      row("time inside setUrl", inSetUrl);
      row("boundary -> playing event", playing);
      if (!firstSound.empty()) row("boundary -> first sound", firstSound);
      if (sound)
        std::printf("first sound seen for %zu of %zu starts (%zu onsets at the monitor)\n", firstSound.size(),
                    starts.size(), sound->onsets());
      std::printf("each, boundary -> playing:");
      for (double v : playing) std::printf(" %.1f", v);
      std::printf("\n");
    }
    for (const auto& problem : problems) std::printf("FAULT: %s\n", problem.c_str());
    for (const auto& error : dialogs.errors) std::printf("error box: %s\n", error.c_str());
    status = problems.empty() && dialogs.errors.empty() ? 0 : 1;
    form.reset();
  }
  return status;
}
