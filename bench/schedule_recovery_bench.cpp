// What keeping the recovery copy of the schedule costs, at 1,000 and 10,000 rows:
// - on the user-interface thread, per change of the list (one arm toggled, one entry added, a bulk
//   shift of every row): the change itself (the list's own cost) and the snapshot of plain values
//   that the writer is handed. Goal: at most 2 ms on the user-interface thread per change at
//   10,000 rows.
// - on the writer thread: making the file's text and writing it durably (fsync, rename, folder
//   sync) into a folder on the disk that holds the temporary folder.
// - coalescing: 1,000 changes at the pace of a real drop (one every 5 ms), how many writes, and
//   how long after the last change the copy holds it. Goal: a handful of writes; within 1 s.
//
//   schedule_recovery_bench [folder on the disk to measure; default the temporary folder]
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AirTime.h"
#include "app/ScheduleFile.h"
#include "app/ScheduleList.h"
#include "app/ScheduleRecovery.h"
#include "app/Unit1.h"
#include "components/RVListView.h"
#include "components/SpinEdit.h"
#include "platform/Folder.h"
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
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kSizes[] = {1000, 10000};
constexpr int kRepeats = 50;

struct Figures {
  double median, p95, max;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))];
  };
  return {at(0.5), at(0.95), ms.back()};
}

void print(const char* what, int rows, const Figures& f) {
  std::printf("%-52s %6d rows: median %7.3f ms  p95 %7.3f ms  max %7.3f ms\n", what, rows, f.median,
              f.p95, f.max);
}

std::vector<ScheduleRow> sampleRows(int count) {
  std::vector<ScheduleRow> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back({"/srv/music/番組/clip number " + std::to_string(i) + ".ogg",
                    encodeAirTime(i / 60 % 24, i % 60), i % 2 == 0, airTimeText(i / 60 % 24, i % 60),
                    {"曲目 " + std::to_string(i), "アーティスト", "3:25"}});
  }
  return rows;
}

double threadCpuMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Per change: the change itself (the list's own work), the snapshot that the recovery copy
// needs of it (the user-interface thread's whole share: the hand-over after it is a move under
// a lock), in wall time and in this thread's processor time, which a loaded machine does not
// inflate.
template <class Change>
void timeChanges(const char* what, int rows, const TRVListView& list, Change change) {
  std::vector<double> changing, snapshot, snapshotCpu;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = Steady::now();
    change(i);
    const auto changed = Steady::now();
    const double cpu = threadCpuMs();
    const ScheduleRows taken = scheduleSnapshot(list);
    snapshotCpu.push_back(threadCpuMs() - cpu);
    snapshot.push_back(Ms(Steady::now() - changed).count());
    changing.push_back(Ms(changed - start).count());
    QCoreApplication::processEvents();
  }
  print((std::string(what) + ": the change").c_str(), rows, figures(changing));
  print((std::string(what) + ": its snapshot, wall").c_str(), rows, figures(snapshot));
  print((std::string(what) + ": its snapshot, processor").c_str(), rows, figures(snapshotCpu));
}

void userInterfaceThread(int count) {
  QTemporaryDir dir;
  FakeDialogs dialogs;
  FakeClock clock;
  FakeHttpClient http;
  FakeDataProtection protection;
  FakeSoundPlayer chime;
  FakeNotifyShell shell;
  FakeFileManager files;
  FakeAudioOutputList outputs;
  std::vector<std::unique_ptr<FakeMediaPlayer>> players;
  auto form = std::make_unique<TForm1>(TForm1Platform{
      dialogs, clock,
      [&](const MediaPlayerSettings& settings, QWidget* parent) {
        players.push_back(std::make_unique<FakeMediaPlayer>(settings));
        players.back()->makeWidget(parent);
        return std::make_unique<BorrowedPlayer>(*players.back());
      },
      http, protection, chime, shell, dir.filePath("setting.ini").toStdString(),
      dir.filePath("state").toStdString(), files, outputs});
  appendScheduleRows(*form->ListView1, sampleRows(count));
  QCoreApplication::processEvents();

  auto* list = form->ListView1;
  timeChanges("arm toggled", count, *list, [&](int i) {
    auto* entry = list->item(i * 97 % count);
    entry->setChecked(!entry->checked());
  });
  players[0]->tags["/m/new.ogg"] = {"新曲", "誰か", "", "2:00"};
  form->Edit1->setText("/m/new.ogg");
  timeChanges("Add (fake probe, list sort)", count, *list, [&](int i) {
    form->SpinEdit1->setValue(i % 24);
    form->BitBtn1Click();
  });
  dialogs.inputAnswers.assign(kRepeats, std::string("1"));
  timeChanges("bulk shift of every row", count, *list, [&](int) { form->Button3Click(); });
}

void writerThread(int count, const std::string& folderPath) {
  ScheduleRows rows;
  for (const ScheduleRow& row : sampleRows(count)) rows.push_back(std::make_shared<const ScheduleRow>(row));
  std::vector<double> text, write;
  auto folder = openFolder(folderPath);
  size_t bytes = 0;
  for (int i = 0; i < 20; ++i) {
    const auto start = Steady::now();
    const std::string file = writeScheduleFile(rows, "/home/op");
    const auto made = Steady::now();
    folder->replace("schedule.m3u8", file);
    text.push_back(Ms(made - start).count());
    write.push_back(Ms(Steady::now() - made).count());
    bytes = file.size();
  }
  print("file text made", count, figures(text));
  print("durable write (fsync, rename, folder sync)", count, figures(write));
  std::printf("%-52s %6d rows: %zu bytes\n", "file size", count, bytes);
}

void coalescing(const std::string& folderPath) {
  auto folder = openFolder(folderPath + "/coalesce");
  ScheduleRecovery recovery(openFolder(folderPath + "/coalesce"), "/home/op");
  recovery.start();
  const std::vector<ScheduleRow> all = sampleRows(1000);
  ScheduleRows rows;
  const Steady::time_point first = Steady::now();
  Steady::time_point last;
  for (const ScheduleRow& row : all) {
    rows.push_back(std::make_shared<const ScheduleRow>(row));
    recovery.changed(rows);
    last = Steady::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double onDisk = -1;
  while (Ms(Steady::now() - last).count() < 10000) {
    const std::optional<std::string> copy = folder->read(ScheduleRecovery::kCurrent);
    try {
      if (copy && readScheduleFile(*copy).size() == all.size()) {
        onDisk = Ms(Steady::now() - last).count();
        break;
      }
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::printf("1,000 changes over %.1f s: %d writes; the last change on disk after %.0f ms\n",
              Ms(last - first).count() / 1000, recovery.writes(),
              onDisk);
  recovery.end(true);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir scratch(argc > 1 ? QString(argv[1]) + "/recovery-bench-XXXXXX" : QString());
  const std::string folder = scratch.path().toStdString();
  std::printf("writing into %s\n", folder.c_str());
  for (int count : kSizes) userInterfaceThread(count);
  for (int count : kSizes) writerThread(count, folder);
  coalescing(folder);
  return 0;
}
