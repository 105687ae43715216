#include <QApplication>
#include <memory>

#include "app/NowPlayingReport.h"
#include "app/ReportSettings.h"
#include "app/Unit1.h"
#include "platform/Clock.h"
#include "platform/DataProtection.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"
#include "platform/MediaPlayer.h"

int main(int argc, char** argv) {
  // The media framework stands first and goes last: every player is made and released in between.
  initMediaFramework();
  int result;
  {
    QApplication app(argc, argv);
    app.setApplicationName("Tollmere");
    const std::unique_ptr<HttpClient> http = createHttpClient(kReportHttpLimits);
    const std::unique_ptr<DataProtection> protection = createDataProtection();
    auto form = std::make_unique<TForm1>(TForm1Platform{
        qtDialogs(), systemClock(), createMediaPlayer, *http, *protection, kSettingsFileName});
    form->show();
    result = app.exec();
    form->hide();
    form.reset();
  }
  releaseMediaFramework();
  return result;
}
