// Time one playout tick takes over a long schedule: every entry armed, none due, so the tick walks
// every row and starts nothing. Goal: cost grows linearly with the rows, under 20 ms at 100,000.
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/AirTime.h"
#include "app/Unit1.h"
#include "components/RVListView.h"
#include "components/SecondTimer.h"
#include "tests/FakeClock.h"
#include "tests/FakeDataProtection.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeHttpClient.h"
#include "tests/FakeMediaPlayer.h"
#include "tests/FakeAudioOutputs.h"
#include "tests/FakeFileManager.h"
#include "tests/FakeNotifyShell.h"
#include "tests/FakeSoundPlayer.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr int kSizes[] = {1000, 10000, 100000};
constexpr int kTicks = 200;  // per size; the first few warm the caches and are kept apart

struct Figures {
  double median, p95, min, max;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
  return {at(0.5), at(0.95), ms.front(), ms.back()};
}

class Window {
 public:
  Window() {
    form_ = std::make_unique<TForm1>(TForm1Platform{
        dialogs_, clock_,
        [this](const MediaPlayerSettings& settings, QWidget* parent) {
          players_.push_back(std::make_unique<FakeMediaPlayer>(settings));
          players_.back()->makeWidget(parent);
          return std::make_unique<BorrowedPlayer>(*players_.back());
        },
        http_, protection_, chime_, shell_, dir_.filePath("setting.ini").toStdString(),
        dir_.filePath("state").toStdString(), files_, outputs_});
  }
  ~Window() { form_.reset(); }

  TForm1& form() { return *form_; }
  FakeClock& clock() { return clock_; }
  FakeDialogs& dialogs() { return dialogs_; }
  FakeMediaPlayer& mainPlayer() { return *players_.at(1); }

 private:
  QTemporaryDir dir_;
  FakeDialogs dialogs_;
  FakeClock clock_;
  FakeHttpClient http_;
  FakeDataProtection protection_;
  FakeSoundPlayer chime_;
  FakeNotifyShell shell_;
  FakeFileManager files_;
  FakeAudioOutputList outputs_;
  std::vector<std::unique_ptr<FakeMediaPlayer>> players_;  // outlive the window
  std::unique_ptr<TForm1> form_;
};

/// `count` armed entries spread over the day except 12:00; the clock stands at 12:00:30, which is
/// no entry's minute and no alert second (alerts fall on :35 with the lead of 25).
void fill(TForm1& form, int count) {
  TRVListView* list = form.ListView1;
  list->setSortType(TRVListView::stNone);
  for (int i = 0; i < count; ++i) {
    int minuteOfDay = static_cast<int>(static_cast<long long>(i) * 1439 / count);
    if (minuteOfDay >= 12 * 60) ++minuteOfDay;  // skip 12:00
    const int hour = minuteOfDay / 60, minute = minuteOfDay % 60;
    auto* entry = list->addItem<TListItemEx>();
    entry->FileName = "/clips/clip" + std::to_string(i) + ".ogg";
    entry->AirTime = encodeAirTime(hour, minute);
    entry->setCaption(airTimeText(hour, minute));
    entry->addSubItem("clip " + std::to_string(i));
    entry->addSubItem("artist");
    entry->addSubItem("00:02");
    entry->setChecked(true);
  }
  list->setSortType(TRVListView::stText);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The played log of a benchmark stays out of the user's own.
  QTemporaryDir state;
  qputenv("XDG_STATE_HOME", state.path().toUtf8());
  std::printf("tick cost: %d ticks per size, every entry armed, none due\n", kTicks);
  std::printf("%8s %10s %10s %10s %10s %12s %12s\n", "entries", "median ms", "p95 ms", "min ms", "max ms",
              "ns/entry", "fill s");
  double firstPerEntry = 0;
  for (int size : kSizes) {
    Window window;
    TForm1& form = window.form();
    const auto fillStart = Steady::now();
    fill(form, size);
    const double fillSeconds = std::chrono::duration<double>(Steady::now() - fillStart).count();
    window.clock().set(12, 0, 30);
    // The window's own timer stays out of the way: no event loop runs while ticks are timed.
    for (int i = 0; i < 5; ++i) form.Timer1Timer();
    std::vector<double> ms;
    for (int i = 0; i < kTicks; ++i) {
      const auto start = Steady::now();
      form.Timer1Timer();
      ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    }
    int armed = 0;
    for (int i = 0; i < form.ListView1->count(); ++i) armed += form.ListView1->item(i)->checked();
    const Figures f = figures(ms);
    const double perEntry = f.median * 1e6 / size;
    if (firstPerEntry == 0) firstPerEntry = perEntry;
    std::printf("%8d %10.3f %10.3f %10.3f %10.3f %12.1f %12.2f\n", size, f.median, f.p95, f.min, f.max, perEntry,
                fillSeconds);
    if (armed != size || !window.mainPlayer().calls.empty() || !window.dialogs().errors.empty()) {
      std::printf("  FAULT: %d of %d still armed, %zu main player calls, %zu error boxes\n", armed, size,
                  window.mainPlayer().calls.size(), window.dialogs().errors.size());
    }
  }
  return 0;
}
