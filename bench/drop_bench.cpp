// Dropping 1,000 tagged clips on the schedule of the real window, with the real probe player:
// files per second, and the longest stretch in which the window handles no events (the gaps
// between the firings of a 1 ms timer while the drop handler runs). Goal: at least 200 files a
// second and no gap over 100 ms.
//
//   TOLLMERE_AUDIO_SINK="fakesink sync=true" drop_bench [rounds] [clip folder]
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "components/KDrop.h"
#include "components/RVListView.h"
#include "platform/MediaPlayer.h"
#include "platform/Clock.h"
#include "tests/DropEvents.h"
#include "tests/FakeDataProtection.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeHttpClient.h"
#include "tests/FakeAudioOutputs.h"
#include "tests/FakeFileManager.h"
#include "tests/FakeNotifyShell.h"
#include "tests/FakeSoundPlayer.h"
#include "tests/MediaFixtures.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kFiles = 1000;

std::string title(int i) { return "曲目 " + std::to_string(i); }

/// The clips, made once and kept in `folder` for later runs.
std::vector<std::string> clips(const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "clip" + std::to_string(i) + ".ogg";
    fs::path path = folder / name;
    if (!fs::exists(path) || fs::file_size(path) == 0) {
      path = makeTaggedClip(folder, name, {title(i), "アーティスト", "Album"}, 0.5);
    }
    paths.push_back(path.string());
  }
  return paths;
}

struct Round {
  double seconds;
  double cpuSeconds;
  double maxGap, maxGapAt;  // ms, and when it began, from the start of the handler
  int gapsOver20, gapsOver100, firings;
  int rows, faults;
  size_t errors;
};

Round dropOnce(const std::vector<std::string>& paths) {
  QTemporaryDir dir;
  FakeDialogs dialogs;
  FakeHttpClient http;
  FakeDataProtection protection;
  FakeSoundPlayer chime;
  FakeNotifyShell shell;
  FakeFileManager files;
  FakeAudioOutputList outputs;
  auto form = std::make_unique<TForm1>(TForm1Platform{
      dialogs, systemClock(),
      [](const MediaPlayerSettings& settings, QWidget* parent) { return createMediaPlayer(settings, parent); },
      http, protection, chime, shell, dir.filePath("setting.ini").toStdString(),
      dir.filePath("state").toStdString(), files, outputs});
  form->show();
  QApplication::processEvents();

  std::vector<Steady::time_point> firings;
  firings.reserve(200000);
  QTimer pulse;
  pulse.setTimerType(Qt::PreciseTimer);
  pulse.setInterval(1);
  QObject::connect(&pulse, &QTimer::timeout, [&] { firings.push_back(Steady::now()); });
  pulse.start();

  Steady::time_point begin, end;
  std::clock_t cpuBegin = 0, cpuEnd = 0;
  // The same handler the window wires, timed from its first to its last instruction.
  form->KAddDrop1->setOnDropFiles([&](TKAddDrop* sender, QWidget* target, const std::vector<std::string>& files) {
    begin = Steady::now();
    cpuBegin = std::clock();
    dialogs.guard([&] { form->KAddDrop1DropFiles(sender, target, files); });
    cpuEnd = std::clock();
    end = Steady::now();
    QTimer::singleShot(50, qApp, &QApplication::quit);
  });
  // Let the pulse settle, then drop as the window system delivers it.
  QTimer::singleShot(200, qApp, [&] { dragAndDrop(form->ListView1->viewport(), *fileData(paths)); });
  QTimer::singleShot(600000, qApp, &QApplication::quit);
  qApp->exec();
  pulse.stop();

  Round round{};
  round.seconds = std::chrono::duration<double>(end - begin).count();
  round.cpuSeconds = double(cpuEnd - cpuBegin) / CLOCKS_PER_SEC;
  Steady::time_point previous = begin;
  auto gap = [&](Steady::time_point at) {
    const double ms = Ms(at - previous).count();
    if (ms > round.maxGap) {
      round.maxGap = ms;
      round.maxGapAt = Ms(previous - begin).count();
    }
    round.gapsOver20 += ms > 20;
    round.gapsOver100 += ms > 100;
    previous = at;
  };
  for (const auto& at : firings) {
    if (at <= begin || at >= end) continue;
    ++round.firings;
    gap(at);
  }
  gap(end);

  round.rows = form->ListView1->count();
  for (int i = 0; i < round.rows; ++i) {
    auto* entry = static_cast<TListItemEx*>(form->ListView1->item(i));
    const int n = std::atoi(entry->FileName.substr(entry->FileName.rfind("clip") + 4).c_str());
    if (entry->caption() != "00:00" || entry->checked() || entry->subItem(0) != title(n) ||
        entry->subItem(1) != "アーティスト" || entry->subItem(2).empty())
      ++round.faults;
  }
  round.errors = dialogs.errors.size();
  for (const auto& error : dialogs.errors) std::printf("  error box: %s\n", error.c_str());
  form.reset();
  return round;
}

/// The probe alone over the same files, for comparison: what the drop costs beyond reading tags.
double probeOnly(const std::vector<std::string>& paths) {
  QWidget window;
  auto probe = createMediaPlayer({.visible = false, .autoStart = false, .mute = true}, &window);
  const auto begin = Steady::now();
  for (const auto& path : paths) {
    probe->setUrl(path);
    auto item = probe->currentMedia();
    item->setItemInfo("a", "b");
    item->getItemInfo("Title");
    item->getItemInfo("Artist");
    item->getItemInfo("Album");
    item->durationString();
    probe->stop();
  }
  return std::chrono::duration<double>(Steady::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("TOLLMERE_AUDIO_SINK")) qputenv("TOLLMERE_AUDIO_SINK", "fakesink sync=true");
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tollmere-drop-bench-clips";
  QApplication app(argc, argv);
  // The played log of a benchmark stays out of the user's own.
  QTemporaryDir state;
  qputenv("XDG_STATE_HOME", state.path().toUtf8());
  initMediaFramework();
  int status = 0;
  {
    const auto made = Steady::now();
    const std::vector<std::string> paths = clips(folder);
    std::printf("drop: %d tagged clips of 0.5 s in %s (ready in %.1f s)\n", kFiles, folder.c_str(),
                std::chrono::duration<double>(Steady::now() - made).count());
    std::printf("%5s %8s %8s %10s %10s %12s %7s %8s %8s %6s %6s %6s\n", "round", "s", "files/s", "cpu s",
                "max gap ms", "at ms", "pulses", ">20ms", ">100ms", "rows", "bad", "errors");
    for (int r = 1; r <= rounds; ++r) {
      const Round round = dropOnce(paths);
      std::printf("%5d %8.2f %8.0f %10.2f %10.1f %12.0f %7d %8d %8d %6d %6d %6zu\n", r, round.seconds,
                  kFiles / round.seconds, round.cpuSeconds, round.maxGap, round.maxGapAt, round.firings,
                  round.gapsOver20, round.gapsOver100, round.rows, round.faults, round.errors);
      if (round.rows != kFiles || round.faults || round.errors) status = 1;
    }
    const double probe = probeOnly(paths);
    std::printf("probe alone over the same files: %.2f s = %.0f files/s\n", probe, kFiles / probe);
  }
  return status;
}
