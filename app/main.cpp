#include <QApplication>
#include <memory>

#include "app/Unit1.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MediaPlayer.h"

int main(int argc, char** argv) {
  // The media framework stands first and goes last: every player is made and released in between.
  initMediaFramework();
  int result;
  {
    QApplication app(argc, argv);
    app.setApplicationName("Tollmere");
    auto form = std::make_unique<TForm1>(TForm1Platform{qtDialogs(), systemClock(), createMediaPlayer});
    form->show();
    result = app.exec();
    form->hide();
    form.reset();
  }
  releaseMediaFramework();
  return result;
}
