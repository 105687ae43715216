/*
 * Checks how the main window reads and writes its report settings in setting.ini, and how it sends
 * now-playing requests through a fake HTTP client. The helpers read and write the settings file
 * raw, with CRLF lines. requests polls the fake client from the test thread until enough URLs have
 * arrived. When a test needs a settings file in place before start, it closes the fixture's window
 * and builds a new one with createForm.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <string>
#include <vector>

#include "tests/MainWindowFixture.h"
#include "tests/WaitFor.h"

namespace {

using Texts = std::vector<std::string>;

class MainWindowReport : public MainWindow {
 protected:
  std::string settingsFile() const { return settingsDir.filePath("setting.ini").toStdString(); }
  std::string readSettings() const {
    QFile file(QString::fromStdString(settingsFile()));
    // A missing file reads as an empty string, which is how a test sees that nothing was written.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
  }
  void writeSettings(const std::string& text) const {
    QFile file(QString::fromStdString(settingsFile()));
    // On failure this ASSERT ends only this helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
  /// The requests the sender thread has made once `count` have gone out (or two seconds passed).
  Texts requests(size_t count) {
    QElapsedTimer waited;
    waited.start();
    while (http.urls().size() < count && waited.elapsed() < 2000) QThread::msleep(5);
    return http.urls();
  }
};

}  // namespace

TEST_F(MainWindowReport, SettingsAreReadAtStartAndWrittenProtectedAtExit) {
  // The fixture's window writes its settings on the way out, so it is closed before the file is
  // prepared; otherwise that write would replace the file.
  form.reset();
  writeSettings("[Report]\r\nURL=http://radio.example/now.cgi\r\nPassword=sealed:terces\r\n");
  createForm();
  EXPECT_EQ(form->Edit2->text(), "http://radio.example/now.cgi");
  EXPECT_TRUE(waitFor([&] { return form->Edit3->text() == "secret"; }));
  form->Edit3->setText("new pass");
  form.reset();
  const std::string written = readSettings();
  EXPECT_NE(written.find("URL=http://radio.example/now.cgi\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Password=sealed:ssap wen\r\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("new pass"), std::string::npos);
}

// A key store that keeps the key back holds up neither the window nor its end.
TEST_F(MainWindowReport, ThePasswordWaitsForTheKeyWithoutHoldingTheWindow) {
  form.reset();
  writeSettings("[Report]\r\nURL=http://radio.example/\r\nPassword=sealed:terces\r\n");
  protection.holdKey();
  createForm();
  EXPECT_EQ(form->Edit2->text(), "http://radio.example/");
  EXPECT_EQ(form->Edit3->text(), "");
  protection.releaseKey();
  EXPECT_TRUE(waitFor([&] { return form->Edit3->text() == "secret"; }));

  form.reset();
  protection.holdKey();
  createForm();
  form.reset();
  // When the window closes while the key is still held, it writes back the sealed password it
  // read, unchanged.
  EXPECT_NE(readSettings().find("Password=sealed:terces\r\n"), std::string::npos) << readSettings();
}

TEST_F(MainWindowReport, PlayerThatRefusesToCloseAtExitLeavesTheSettingsUnwritten) {
  form->Edit2->setText("http://radio.example/");
  players[2]->refuseClose = true;
  form.reset();
  EXPECT_EQ(readSettings(), "");
  EXPECT_EQ(dialogs.errors, (Texts{"close refused"}));
}

TEST_F(MainWindowReport, StartOfTheMainPlayerSendsRegistAndOtherStatesFinish) {
  form->Edit2->setText("http://radio.example/now.cgi");
  form->Edit3->setText("pw");
  probe->tags.clear();
  mainPlayer->tags["a.ogg"] = {"Title 1", "Artist 1", "Album 1", "00:10"};
  add("a.ogg", 10, 0);
  entryAt(0)->setChecked(false);
  select(entryAt(0));
  form->ListView1DblClick();  // transitioning: finish
  mainPlayer->changeState(MediaPlayer::kPlaying);
  form->CheckBox1->setChecked(false);  // switched off: nothing
  mainPlayer->changeState(MediaPlayer::kStopped);
  // The double-click reports finish while transitioning, and playing reports regist with spaces
  // sent as plus signs. The stop after CheckBox1 is cleared sends nothing, so exactly these two
  // requests arrive, in this order.
  EXPECT_EQ(requests(2),
            (Texts{"http://radio.example/now.cgi?mode=finish&pass=pw",
                   "http://radio.example/"
                   "now.cgi?mode=regist&pass=pw&title=Title+1&artist=Artist+1&album=Album+1"}));
}
