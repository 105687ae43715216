// The main window on the real players and the system clock, run as a process of its own so that
// a test can end it for real: it schedules the clip named on its command line for the current
// minute, writes "playing" once the playout clock has started it and the start is on disk, and
// closes the window when it reads "close" on its input, unless it is killed first.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/PlayedLog.h"
#include "app/Unit1.h"
#include "components/SpinEdit.h"
#include "platform/Clock.h"
#include "platform/MediaPlayer.h"
#include "tests/FakeDataProtection.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeAudioOutputs.h"
#include "tests/FakeFileManager.h"
#include "tests/FakeHttpClient.h"
#include "tests/FakeNotifyShell.h"
#include "tests/FakeSoundPlayer.h"

namespace {

/// Whether a journal in the folder holds a play.
bool startOnDisk(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(".playing-", 0) == 0 && entry.file_size(error) > 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s clip\n", argv[0]);
    return 2;
  }
  initMediaFramework();
  QApplication app(argc, argv);
  QTemporaryDir settings;
  FakeDialogs dialogs;
  FakeHttpClient http;
  FakeDataProtection protection;
  FakeSoundPlayer chime;
  FakeNotifyShell shell;
  FakeFileManager files;
  FakeAudioOutputList outputs;
  auto form = std::make_unique<TForm1>(TForm1Platform{dialogs, systemClock(), createMediaPlayer, http, protection,
                                                      chime, shell, settings.filePath("setting.ini").toStdString(),
                                                      settings.filePath("state").toStdString(), files, outputs});
  form->CheckBox1->setChecked(false);
  form->ComboBox1->setCurrentIndex(2);

  // The clip must start within the minute it is scheduled for.
  if (QTime::currentTime().second() >= 55) QThread::sleep(61 - QTime::currentTime().second());
  const QTime now = QTime::currentTime();
  form->Edit1->setText(QString::fromLocal8Bit(argv[1]));
  form->SpinEdit1->setValue(now.hour());
  form->SpinEdit2->setValue(now.minute());
  dialogs.guard([&] { form->BitBtn1Click(); });
  if (!dialogs.errors.empty()) {
    std::fprintf(stderr, "%s\n", dialogs.errors[0].c_str());
    return 1;
  }

  const std::filesystem::path folder = playedLogFolder();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (form->WindowsMediaPlayer1->playState() == MediaPlayer::kPlaying && startOnDisk(folder)) {
      watch.stop();
      std::printf("playing\n");
      std::fflush(stdout);
    }
  });
  watch.start(50);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char line[64];
    const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
    if (got <= 0 || std::string(line, static_cast<size_t>(got)).find("close") != std::string::npos) {
      input.setEnabled(false);
      form->close();
    }
  });
  form->show();
  const int result = app.exec();
  form.reset();
  return result;
}
