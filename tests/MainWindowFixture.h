#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "components/RVListView.h"
#include "components/SpinEdit.h"
#include "tests/FakeClock.h"
#include "tests/FakeDataProtection.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeHttpClient.h"
#include "tests/FakeLoudnessMeter.h"
#include "tests/FakeMediaPlayer.h"
#include "tests/FakeAudioOutputs.h"
#include "tests/FakeFileManager.h"
#include "tests/FakeNotifyShell.h"
#include "tests/FakeSoundPlayer.h"

// A main window on fake players, dialogs and clock.
class MainWindow : public testing::Test {
 protected:
  MainWindow() { createForm(); }

  /// Builds the window afresh, as at program start.
  void createForm() {
    form.reset();
    owned.clear();
    players.clear();
    form = std::make_unique<TForm1>(TForm1Platform{
        dialogs, clock,
        [this](const MediaPlayerSettings& settings, QWidget* parent) {
          owned.push_back(std::make_unique<FakeMediaPlayer>(settings));
          owned.back()->makeWidget(parent);
          players.push_back(owned.back().get());
          return std::make_unique<BorrowedPlayer>(*owned.back());
        },
        http, protection, chime, shell, settingsDir.filePath("setting.ini").toStdString(),
        stateFolder(), files, outputs,
        [this] {
          auto made = std::make_unique<FakeLoudnessMeter>(loudness);
          meter = made.get();
          return made;
        },
        settingsDir.filePath("cache").toStdString()});
    mainPlayer = players.at(1);
    probe = players.at(0);
    subPlayer = players.at(2);
  }

  /// Adds an entry through the editor, as Add does.
  TListItemEx* add(const std::string& path, int hour, int minute) {
    probe->tags[path] = {"title " + path, "artist " + path, "album", "00:02"};
    form->Edit1->setText(QString::fromStdString(path));
    form->SpinEdit1->setValue(hour);
    form->SpinEdit2->setValue(minute);
    const int before = form->ListView1->count();
    form->BitBtn1Click();
    for (int i = 0; i < form->ListView1->count(); ++i) {
      auto* entry = entryAt(i);
      if (entry->FileName == path) return entry;
    }
    ADD_FAILURE() << "no entry for " << path << " (" << before << " rows before)";
    return nullptr;
  }
  /// Shows the window as the active one, so that focus changes reach its controls.
  void showActive() {
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  /// The folder of the recovery copy; it outlives the window, as the program's does a run. A
  /// child run of a test is told the folder of its parent.
  std::string stateFolder() const {
    if (qEnvironmentVariableIsSet("TOLLMERE_TEST_STATE")) return qgetenv("TOLLMERE_TEST_STATE").toStdString();
    return settingsDir.filePath("state").toStdString();
  }
  TListItemEx* entryAt(int row) { return static_cast<TListItemEx*>(form->ListView1->item(row)); }
  void select(TListItemEx* entry) { form->ListView1->setCurrentItem(entry); }
  std::vector<std::string> paths() {
    std::vector<std::string> result;
    for (int i = 0; i < form->ListView1->count(); ++i) result.push_back(entryAt(i)->FileName);
    return result;
  }
  std::vector<std::string> mainCalls() { return std::exchange(mainPlayer->calls, {}); }

  QTemporaryDir settingsDir;
  FakeHttpClient http;
  FakeDataProtection protection;
  FakeSoundPlayer chime;
  FakeNotifyShell shell;
  FakeFileManager files;
  FakeAudioOutputList outputs;
  FakeDialogs dialogs;
  FakeClock clock;
  std::vector<std::unique_ptr<FakeMediaPlayer>> owned;  // outlive the window
  std::vector<FakeMediaPlayer*> players;
  std::unique_ptr<TForm1> form;
  FakeMediaPlayer* mainPlayer;
  FakeMediaPlayer* probe;
  FakeMediaPlayer* subPlayer;
  std::map<std::string, Loudness> loudness;  ///< what each new window's loudness meter answers
  FakeLoudnessMeter* meter = nullptr;        ///< the window's
};
