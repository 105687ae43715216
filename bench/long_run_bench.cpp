// A simulated week of playout in the real window: the real GStreamer main player, probe and
// chime, the real HTTP client and now-playing report talking to a loopback server, balloons on a
// fake notification area, and a fake clock that runs a few hundred times faster than real time.
// 500 armed entries spread over the day, each armed again once its minute has passed.
//
// Checked every simulated day: each entry starts exactly once, each start is reported by one
// regist request in the order of the starts, every entry gets one alert, the day's played log
// holds one row for each start with the start the player reported; and the process's resident
// memory, heap in use, open descriptors and threads, so that growth shows.
//
//   TOLLMERE_AUDIO_SINK="fakesink sync=true" long_run_bench [days] [simulated seconds a real second]
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "app/AirTime.h"
#include "app/NowPlayingReport.h"
#include "app/PlayedLog.h"
#include "app/PlayedLogFormat.h"
#include "app/Unit1.h"
#include "components/RVListView.h"
#include "components/SecondTimer.h"
#include "components/SpinEdit.h"
#include "platform/HttpClient.h"
#include "platform/MediaPlayer.h"
#include "platform/SoundPlayer.h"
#include "tests/FakeClock.h"
#include "tests/FakeDataProtection.h"
#include "tests/ForwardingPlayer.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeAudioOutputs.h"
#include "tests/FakeFileManager.h"
#include "tests/FakeNotifyShell.h"
#include "tests/MediaFixtures.h"
#include "tests/PlayedLogFiles.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kEntries = 500;
constexpr long long kLogToleranceMs = 5;  // a played log row's start against the start the player reported
constexpr int kDaySeconds = 86400;
constexpr double kFirstDay = 46000;

std::string clipTitle(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "Clip%03d", i);
  return text;
}

// ---- the receiver, in a process of its own so that its records never count as our memory ----

struct Receiver {
  pid_t pid = -1;
  int control = -1;  // closing it ends the receiver
  int port = 0;
  fs::path log;
};

/// Forks a loopback server that appends the target of every request to `log`, one a line.
/// Called before any thread exists.
Receiver startReceiver(const fs::path& log) {
  int portPipe[2], controlPipe[2];
  if (pipe(portPipe) != 0 || pipe(controlPipe) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(portPipe[0]);
    close(controlPipe[1]);
    FILE* out = std::fopen(log.c_str(), "w");
    {
      LoopbackHttpServer server;
      server.setResponder([out](const LoopbackHttpServer::Request& request) {
        std::fprintf(out, "%s\n", request.target.c_str());
        std::fflush(out);
        return std::optional<std::string>(LoopbackHttpServer::ok());
      });
      const int port = server.port();
      if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(2);
      close(portPipe[1]);
      char byte;
      while (read(controlPipe[0], &byte, 1) > 0) {
      }
    }
    std::fclose(out);
    _exit(0);
  }
  close(portPipe[1]);
  close(controlPipe[0]);
  Receiver receiver{pid, controlPipe[1], 0, log};
  if (read(portPipe[0], &receiver.port, sizeof receiver.port) != sizeof receiver.port) std::abort();
  close(portPipe[0]);
  return receiver;
}

void stopReceiver(Receiver& receiver) {
  close(receiver.control);
  waitpid(receiver.pid, nullptr, 0);
}

/// Reads the lines the receiver has written since the last call.
class LogReader {
 public:
  explicit LogReader(fs::path path) : path_(std::move(path)) {}
  template <class Each>
  void readNew(Each each) {
    std::ifstream in(path_);
    in.seekg(offset_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      offset_ = in.tellg();
      each(line);
    }
  }

 private:
  fs::path path_;
  std::streamoff offset_ = 0;
};

// ---- the process ----

struct ProcessFigures {
  long rssKb;
  size_t heapInUse;
  int fds, threads;
};

int countEntries(const char* dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

ProcessFigures processFigures() {
  ProcessFigures f{};
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  f.rssKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
  const struct mallinfo2 heap = mallinfo2();
  f.heapInUse = heap.uordblks + heap.hblkhd;
  f.fds = countEntries("/proc/self/fd") - 1;  // less the directory being read
  f.threads = countEntries("/proc/self/task");
  return f;
}

// ---- watched platform parts ----

/// The real main player; records each clip the window gives it and each time it reports playing.
class WatchedPlayer : public ForwardingPlayer {
 public:
  using ForwardingPlayer::ForwardingPlayer;
  void setUrl(const std::string& url) override {
    ForwardingPlayer::setUrl(url);
    if (onUrl) onUrl(url);
  }
  void setPlayStateHandler(std::function<void(int)> handler) override {
    if (!handler) return ForwardingPlayer::setPlayStateHandler(nullptr);
    ForwardingPlayer::setPlayStateHandler([this, handler = std::move(handler)](int state) {
      if (state == kPlaying && onPlaying) onPlaying();
      handler(state);
    });
  }

  std::function<void(const std::string&)> onUrl;
  std::function<void()> onPlaying;
};

/// "2026-12-17T10:00:00.004+09:00" as milliseconds of local time since 1899-12-30.
long long localMsOfText(const std::string& text) {
  int year, month, day, hour, minute, second, ms;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%d", &year, &month, &day, &hour, &minute, &second, &ms) != 7)
    return -1;
  return std::llround(dayCount(year, month, day, hour, minute, second, ms) * 86400000.0);
}

/// A start as the benchmark saw it: the clock when the player reported playing, and the entry.
struct SeenStart {
  LocalTime at;
  int entry;
};

/// The real chime player; counts the chimes.
class CountedChime : public SoundPlayer {
 public:
  explicit CountedChime(std::unique_ptr<SoundPlayer> player) : player_(std::move(player)) {}
  void close() override { player_->close(); }
  void setFileName(const std::string& path) override { player_->setFileName(path); }
  void open() override {
    player_->open();
    ++opened;
  }
  void play() override {
    player_->play();
    if (!player_->lastError().empty()) ++refused;
  }
  std::string lastError() const override { return player_->lastError(); }
  void setOutput(const AudioOutput& output) override { player_->setOutput(output); }

  long opened = 0, refused = 0;

 private:
  std::unique_ptr<SoundPlayer> player_;
};

int entryIndex(const std::string& path) {
  const size_t at = path.rfind("clip");
  return at == std::string::npos ? -1 : std::atoi(path.c_str() + at + 4);
}

/// The index of the clip named by the title of a regist request, or -1 for a finish request.
int registIndex(const std::string& target) {
  const size_t at = target.find("mode=regist");
  if (at == std::string::npos) return -1;
  const size_t title = target.find("&title=Clip", at);
  return title == std::string::npos ? -2 : std::atoi(target.c_str() + title + 11);
}

struct Day {
  int startsOnce = 0, startsNever = 0, startsTwice = 0, lateStarts = 0, maxLateSeconds = 0;
  long chimes = 0, balloons = 0, regists = 0, finishes = 0;
  double maxTickMs = 0;
  size_t errors = 0;
  int logRows = 0, logMatched = 0;  // rows in the day's played log; those matching a start seen
  long long logMaxDiffMs = 0;        // the largest difference between a row's start and the start seen
  ProcessFigures atEnd{};
  double realSeconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("TOLLMERE_AUDIO_SINK")) qputenv("TOLLMERE_AUDIO_SINK", "fakesink sync=true");
  const int days = argc > 1 ? std::atoi(argv[1]) : 7;
  const double speed = argc > 2 ? std::atof(argv[2]) : 420;  // simulated seconds per real second

  const fs::path work = fs::temp_directory_path() / ("tollmere-long-run." + std::to_string(getpid()));
  fs::create_directories(work);
  Receiver receiver = startReceiver(work / "requests.log");
  setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
  const fs::path playedFolder = playedLogFolder();

  QApplication app(argc, argv);
  initMediaFramework();
  int status = 0;
  {
    const fs::path clips = fs::temp_directory_path() / "tollmere-long-run-clips";
    fs::create_directories(clips);
    std::vector<std::string> paths;
    for (int i = 0; i < kEntries; ++i) {
      fs::path path = clips / ("clip" + std::to_string(i) + ".ogg");
      if (!fs::exists(path) || fs::file_size(path) == 0)
        path = makeTaggedClip(clips, path.filename().string(), {clipTitle(i), "Bench", "Week"}, 0.2);
      paths.push_back(path.string());
    }
    const std::string chimeFile = (QCoreApplication::applicationDirPath() + "/sound.wav").toStdString();
    if (!fs::exists(chimeFile)) {
      std::fprintf(stderr, "no chime at %s\n", chimeFile.c_str());
      return 1;
    }

    const ProcessFigures beforeWindow = processFigures();
    FakeClock clock;
    FakeDialogs dialogs;
    FakeDataProtection protection;
    FakeNotifyShell shell;
    FakeFileManager files;
    FakeAudioOutputList outputs;
    CountedChime chime(createSoundPlayer());
    std::unique_ptr<HttpClient> http = createHttpClient(kReportHttpLimits);
    WatchedPlayer* main = nullptr;
    auto form = std::make_unique<TForm1>(TForm1Platform{
        dialogs, clock, watchMainPlayer(main),
        *http, protection, chime, shell, (work / "setting.ini").string(),
        (work / "state").string(), files, outputs});
    // Every simulated second gets exactly one tick, from the loop below.
    delete form->Timer1;
    form->Timer1 = nullptr;
    form->Edit2->setText(QString::fromStdString("http://127.0.0.1:" + std::to_string(receiver.port) + "/now.php"));
    form->Edit3->setText("pw");
    form->CheckBox1->setChecked(true);
    form->ComboBox1->setCurrentIndex(0);
    form->show();

    // Entry i airs at minute i * 1440 / 500 of the day: 2 or 3 minutes apart, the first at 00:00.
    std::vector<TListItemEx*> entries(kEntries, nullptr);
    std::vector<int> airMinute(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      airMinute[i] = i * 1440 / kEntries;
      form->Edit1->setText(QString::fromStdString(paths[i]));
      form->SpinEdit1->setValue(airMinute[i] / 60);
      form->SpinEdit2->setValue(airMinute[i] % 60);
      dialogs.guard([&] { form->BitBtn1Click(); });
    }
    for (int row = 0; row < form->ListView1->count(); ++row) {
      auto* entry = static_cast<TListItemEx*>(form->ListView1->item(row));
      const int i = entryIndex(entry->FileName);
      if (i >= 0 && i < kEntries) entries[i] = entry;
    }
    for (int i = 0; i < kEntries; ++i) {
      if (!entries[i] || !entries[i]->checked() || entries[i]->subItem(0) != clipTitle(i)) {
        std::fprintf(stderr, "entry %d was not made as expected\n", i);
        return 1;
      }
    }
    if (!dialogs.errors.empty()) {
      std::fprintf(stderr, "error box while adding: %s\n", dialogs.errors[0].c_str());
      return 1;
    }

    // What the run sees, reserved up front so that its own records do not grow the heap.
    std::vector<int> started;  // entry index of every start, in order
    started.reserve(static_cast<size_t>(days + 1) * kEntries);
    std::vector<int> registered;  // entry index of every regist request, in order
    registered.reserve(static_cast<size_t>(days + 1) * kEntries + 16);
    std::vector<SeenStart> seen;  // every start the player reported, in order
    seen.reserve(static_cast<size_t>(days + 1) * kEntries + 16);
    size_t seenChecked = 0;
    int lastEntry = -1;
    std::vector<int> startsToday(kEntries, 0);
    std::vector<int> rearmAt(kEntries, -1);  // minute of day after which the entry is armed again
    long simSecond = 0;                      // seconds since the run began
    Day today;
    std::vector<Day> record;
    LogReader requests(receiver.log);
    long registsTotal = 0, finishesTotal = 0, badRequests = 0;

    main->onPlaying = [&] { seen.push_back({clock.localTime(), lastEntry}); };
    main->onUrl = [&](const std::string& url) {
      const int i = entryIndex(url);
      lastEntry = i;
      if (i < 0 || i >= kEntries) return;
      started.push_back(i);
      ++startsToday[i];
      rearmAt[i] = airMinute[i];
      const int late = static_cast<int>(simSecond % 60);
      if (late > 0) {
        ++today.lateStarts;
        today.maxLateSeconds = std::max(today.maxLateSeconds, late);
      }
    };
    auto readRequests = [&] {
      requests.readNew([&](const std::string& target) {
        const int i = registIndex(target);
        if (i >= 0) {
          registered.push_back(i);
          ++today.regists;
          ++registsTotal;
        } else if (i == -1 && target.find("mode=finish&pass=pw") != std::string::npos) {
          ++today.finishes;
          ++finishesTotal;
        } else {
          ++badRequests;
        }
      });
    };
    // Lets the player, the report and the receiver catch up while no time passes on the clock.
    auto settle = [&](int ms) {
      const auto until = Steady::now() + std::chrono::milliseconds(ms);
      while (Steady::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };

    // The run begins at 23:59:00 so that each simulated day, counted from then, holds every
    // entry's alert (the 00:00 entry's comes at 23:59:35) and every start once.
    const double origin = kFirstDay - 60.0 / kDaySeconds;
    const ProcessFigures atStart = processFigures();
    std::printf("long run: %d simulated days, %.0f simulated seconds a real second, %d entries\n", days, speed,
                kEntries);
    std::printf("before the window: rss %ld kB, heap %zu kB, %d fds, %d threads\n", beforeWindow.rssKb,
                beforeWindow.heapInUse / 1024, beforeWindow.fds, beforeWindow.threads);
    std::printf("day 1 begins:      rss %ld kB, heap %zu kB, %d fds, %d threads\n", atStart.rssKb,
                atStart.heapInUse / 1024, atStart.fds, atStart.threads);
    std::printf("%4s %6s %6s %6s %5s %7s %6s %6s %7s %7s %8s %6s %6s %6s %6s %9s %9s %4s %4s %7s\n", "day", "once",
                "never", "twice", "late", "maxlate", "chime", "ballo", "regist", "finish", "maxtick", "errors", "logrow",
                "logok", "logdms", "rss kB",
                "heap kB", "fds", "thr", "real s");
    std::fflush(stdout);

    const Steady::time_point runBegin = Steady::now();
    Steady::time_point dayBegin = runBegin;
    const auto period = std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(1.0 / speed));
    Steady::time_point deadline = Steady::now();
    const long total = static_cast<long>(days) * kDaySeconds;
    for (simSecond = 0; simSecond < total; ++simSecond) {
      clock.value = origin + static_cast<double>(simSecond) / kDaySeconds;
      const int minuteOfDay = static_cast<int>(((simSecond / 60) + 1439) % 1440);
      for (int i = 0; i < kEntries; ++i) {
        if (rearmAt[i] >= 0 && rearmAt[i] != minuteOfDay) {
          entries[i]->setChecked(true);
          rearmAt[i] = -1;
        }
      }
      const long chimesBefore = chime.opened;
      const size_t shellBefore = shell.calls.size();
      const auto tickBegin = Steady::now();
      form->Timer1Timer();
      today.maxTickMs = std::max(today.maxTickMs,
                                 std::chrono::duration<double, std::milli>(Steady::now() - tickBegin).count());
      const bool chimed = chime.opened != chimesBefore;
      const bool ballooned = shell.calls.size() != shellBefore;
      today.chimes += chimed;
      today.balloons += ballooned;
      // The two kinds of alert take turns.
      if (chimed || ballooned) form->ComboBox1->setCurrentIndex(form->ComboBox1->currentIndex() == 0 ? 1 : 0);
      shell.calls.clear();

      deadline += period;
      const auto now = Steady::now();
      if (deadline < now - std::chrono::milliseconds(20)) deadline = now;  // never catch up in a burst
      do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (Steady::now() >= deadline) break;
        std::this_thread::sleep_for(std::min<Steady::duration>(deadline - Steady::now(),
                                                               std::chrono::microseconds(500)));
      } while (Steady::now() < deadline);

      if ((simSecond + 1) % kDaySeconds == 0) {
        settle(300);
        readRequests();
        for (int i = 0; i < kEntries; ++i) {
          if (startsToday[i] == 1) ++today.startsOnce;
          else if (startsToday[i] == 0) ++today.startsNever;
          else ++today.startsTwice;
          startsToday[i] = 0;
        }
        today.errors = dialogs.errors.size();
        dialogs.errors.clear();
        // The day's played log against the starts seen on that day, in order.
        {
          const std::string dayFile = playedLogFileName(clock.localTime());
          const auto rows = playedRows(playedFolder / dayFile);
          today.logRows = static_cast<int>(rows.size());
          for (size_t r = 0; r < rows.size() && seenChecked < seen.size(); ++r, ++seenChecked) {
            const SeenStart& start = seen[seenChecked];
            const long long diff = std::llabs(localMsOfText(rows[r].at("start")) - localMilliseconds(start.at));
            today.logMaxDiffMs = std::max(today.logMaxDiffMs, diff);
            const bool same = playedLogFileName(start.at) == dayFile && entryIndex(rows[r].at("file")) == start.entry &&
                              rows[r].at("started_by") == "schedule" && rows[r].at("ended_by") == "end" &&
                              rows[r].at("title") == clipTitle(start.entry);
            today.logMatched += same;
          }
        }
        today.atEnd = processFigures();
        const auto now2 = Steady::now();
        today.realSeconds = std::chrono::duration<double>(now2 - dayBegin).count();
        dayBegin = now2;
        const Day& d = today;
        std::printf("%4zu %6d %6d %6d %5d %7d %6ld %6ld %7ld %7ld %8.2f %6zu %6d %6d %6lld %9ld %9zu %4d %4d %7.0f\n",
                    record.size() + 1, d.startsOnce, d.startsNever, d.startsTwice, d.lateStarts, d.maxLateSeconds,
                    d.chimes, d.balloons, d.regists, d.finishes, d.maxTickMs, d.errors, d.logRows, d.logMatched,
                    d.logMaxDiffMs, d.atEnd.rssKb,
                    d.atEnd.heapInUse / 1024, d.atEnd.fds, d.atEnd.threads, d.realSeconds);
        std::fflush(stdout);
        record.push_back(today);
        today = Day{};
        deadline = Steady::now();
      }
    }
    settle(1000);
    readRequests();

    // Verdicts.
    bool ok = true;
    for (size_t d = 0; d < record.size(); ++d) {
      const Day& day = record[d];
      if (day.startsOnce != kEntries || day.chimes + day.balloons != kEntries || day.errors) {
        std::printf("FAULT day %zu: %d entries started once, %d never, %d more than once; %ld alerts; %zu error boxes\n",
                    d + 1, day.startsOnce, day.startsNever, day.startsTwice, day.chimes + day.balloons, day.errors);
        ok = false;
      }
      if (day.logRows != kEntries || day.logMatched != kEntries || day.logMaxDiffMs > kLogToleranceMs) {
        std::printf("FAULT day %zu: played log %d rows, %d matching a start, start at most %lld ms from the one seen\n",
                    d + 1, day.logRows, day.logMatched, day.logMaxDiffMs);
        ok = false;
      }
    }
    const bool inOrder = registered == started;
    std::printf("starts %zu, regist requests %zu (%s), finish requests %ld, unexpected requests %ld\n",
                started.size(), registered.size(), inOrder ? "one per start, in start order" : "NOT matching the starts",
                finishesTotal, badRequests);
    if (!inOrder) {
      ok = false;
      size_t at = 0;
      while (at < started.size() && at < registered.size() && started[at] == registered[at]) ++at;
      std::printf("FAULT: first difference at start %zu: started %d, regist %d\n", at,
                  at < started.size() ? started[at] : -1, at < registered.size() ? registered[at] : -1);
    }
    std::printf("chime plays refused: %ld\n", chime.refused);
    if (record.size() >= 2) {
      const ProcessFigures& second = record[0].atEnd;  // the start of day 2
      const ProcessFigures& last = record.back().atEnd;
      const double perDay = double(last.rssKb - second.rssKb) / (record.size() - 1);
      const double heapPerDay = (double(last.heapInUse) - double(second.heapInUse)) / 1024 / (record.size() - 1);
      std::printf("from the start of day 2 to the end: rss %+ld kB (%+.1f kB a day), heap %+.1f kB a day, "
                  "fds %d -> %d, threads %d -> %d\n",
                  last.rssKb - second.rssKb, perDay, heapPerDay, second.fds, last.fds, second.threads, last.threads);
      if (last.fds != second.fds || last.threads != second.threads) ok = false;
    }
    std::printf("real time of the simulated days: %.0f s\n",
                std::chrono::duration<double>(Steady::now() - runBegin).count());
    form.reset();
    settle(500);
    const ProcessFigures afterWindow = processFigures();
    std::printf("after the window:  rss %ld kB, heap %zu kB, %d fds, %d threads\n", afterWindow.rssKb,
                afterWindow.heapInUse / 1024, afterWindow.fds, afterWindow.threads);
    status = ok ? 0 : 1;
  }
  stopReceiver(receiver);
  fs::remove_all(work);
  return status;
}
