#include <QApplication>
#include <QPushButton>
#include <memory>

#include "app/NowPlayingReport.h"
#include "app/ReportSettings.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/AudioOutputs.h"
#include "platform/Clock.h"
#include "platform/DataProtection.h"
#include "platform/Folder.h"
#include "platform/Dialogs.h"
#include "platform/FileManager.h"
#include "platform/HttpClient.h"
#include "platform/MediaPlayer.h"
#include "platform/MusicLibrary.h"
#include "platform/NotifyShell.h"
#include "platform/SoundPlayer.h"
#include "platform/TerminationSignals.h"

int main(int argc, char** argv) {
  // The media framework stands first: every player is made and released after it.
  initMediaFramework();
  QApplication app(argc, argv);
  app.setApplicationName("Tollmere");
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName("tollmere");
  // From here on a signal to end waits in the event loop for the window, which it closes.
  TerminationSignals terminationSignals;
  const std::unique_ptr<HttpClient> http = createHttpClient(kReportHttpLimits);
  const std::unique_ptr<DataProtection> protection = createDataProtection();
  const std::unique_ptr<SoundPlayer> chime = createSoundPlayer();
  const std::unique_ptr<NotifyShell> shell = createNotifyShell();
  const std::unique_ptr<FileManager> files = createFileManager();
  const std::unique_ptr<AudioOutputList> outputs = createAudioOutputList();
  auto form = std::make_unique<TForm1>(TForm1Platform{qtDialogs(), systemClock(), createMediaPlayer,
                                                      *http, *protection, *chime, *shell,
                                                      kSettingsFileName, stateFolderPath(),
                                                      *files, *outputs});
  // The import window goes with the main window, after its FormDestroy.
  form->Form2 =
      new TForm2(connectMusicLibrary, form->ListView1, form->BitBtn4, qtDialogs(), form.get());
  QObject::connect(&terminationSignals, &TerminationSignals::received, form.get(),
                   [&form] { form->closeBySignal(); });
  form->show();
  const int result = app.exec();
  form->hide();
  form.reset();
  return result;
}
