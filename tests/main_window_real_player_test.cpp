/*
 * Drives the main window, with real media players and fakes for the clock, dialogs, HTTP, key
 * store, chime, shell, files and audio outputs, through adding entries and starting them. addEntry
 * types a path and a time into the form and presses the add button inside dialogs.guard. It then
 * finds the new list entry by its file name. The main player's play-state handler collects every
 * state in states, and waitForPlaying runs the event loop until kPlaying shows up there. The
 * settings and state files live in a temporary folder that lasts as long as the fixture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "components/RVListView.h"
#include "components/SpinEdit.h"
#include "tests/FakeClock.h"
#include "tests/FakeDataProtection.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeHttpClient.h"
#include "tests/FakeAudioOutputs.h"
#include "tests/FakeFileManager.h"
#include "tests/FakeNotifyShell.h"
#include "tests/FakeSoundPlayer.h"
#include "tests/MediaFixtures.h"
#include "tests/WaitFor.h"

namespace {

// The main window on the real media players; everything else is a fake.
class RealPlayers : public testing::Test {
 protected:
  RealPlayers() {
    // Runs after dir is built, so the folder exists before the window is given its settings and
    // state paths inside it.
    folder = std::filesystem::path(dir.path().toStdString());
    form =
        std::make_unique<TForm1>(TForm1Platform{dialogs, clock, createMediaPlayer, http, protection,
                                                chime, shell, folder.string() + "/setting.ini",
                                                folder.string() + "/state", files, outputs});
    // The report is not under test here: watch the main player's states instead.
    form->WindowsMediaPlayer1->setPlayStateHandler([this](int state) { states.push_back(state); });
  }

  // Returns the first entry whose FileName equals the path, so adding a path twice yields the
  // earlier entry; nullptr means the add made no entry.
  TListItemEx* addEntry(const std::filesystem::path& path, int hour, int minute) {
    form->Edit1->setText(QString::fromStdString(path.string()));
    form->SpinEdit1->setValue(hour);
    form->SpinEdit2->setValue(minute);
    dialogs.guard([this] { form->BitBtn1Click(); });
    for (int i = 0; i < form->ListView1->count(); ++i) {
      auto* entry = static_cast<TListItemEx*>(form->ListView1->item(i));
      if (entry->FileName == path.string()) return entry;
    }
    return nullptr;
  }

  /// Runs the event loop until the main player reports playing, or five seconds pass.
  bool waitForPlaying() {
    return waitFor(
        [this] {
          return std::find(states.begin(), states.end(), MediaPlayer::kPlaying) != states.end();
        },
        5);
  }

  // Declared first so it is destroyed last, after the window that was given paths inside this
  // folder.
  QTemporaryDir dir;
  std::filesystem::path folder;
  FakeClock clock;
  FakeDialogs dialogs;
  FakeHttpClient http;
  FakeDataProtection protection;
  FakeSoundPlayer chime;
  FakeNotifyShell shell;
  FakeFileManager files;
  FakeAudioOutputList outputs;
  std::vector<int> states;  // outlives the window, whose players report to it until the end
  std::unique_ptr<TForm1> form;
};

}  // namespace

TEST_F(RealPlayers, AddReadsTagsAndLengthFromTheClip) {
  TListItemEx* tagged = addEntry(makeTaggedOgg(folder), 7, 5);
  ASSERT_NE(tagged, nullptr);
  // The caption is the scheduled time, with hour and minute both padded to two digits: 7 and 5
  // give 07:05.
  EXPECT_EQ(tagged->caption(), "07:05");
  EXPECT_EQ(tagged->subItem(0), "曲目");
  EXPECT_EQ(tagged->subItem(1), "アーティスト");
  EXPECT_EQ(tagged->subItem(2), "00:02");
  TListItemEx* untagged = addEntry(makeUntaggedWav(folder), 8, 0);
  ASSERT_NE(untagged, nullptr);
  EXPECT_EQ(untagged->subItem(2), "00:01");
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RealPlayers, UnreadableClipsShowTheMediaFrameworksTextAndStayHalfMade) {
  const std::vector<std::filesystem::path> bad = {makeNonMediaFile(folder), folder / "missing.ogg"};
  for (const auto& path : bad) {
    TListItemEx* entry = addEntry(path, 9, 0);
    ASSERT_NE(entry, nullptr) << path;
    // An entry is still made for a clip that cannot be read, but its caption stays empty and it
    // stays checked.
    EXPECT_EQ(entry->caption(), "") << path;
    EXPECT_TRUE(entry->checked()) << path;
  }
  ASSERT_EQ(dialogs.errors.size(), 2u);
  EXPECT_FALSE(dialogs.errors[0].empty());
  EXPECT_NE(dialogs.errors[1].find("missing.ogg"), std::string::npos) << dialogs.errors[1];
}

TEST_F(RealPlayers, DoubleClickPlaysTheEntryThroughThePipeline) {
  TListItemEx* entry = addEntry(makeTaggedOgg(folder), 10, 0);
  form->ListView1->setCurrentItem(entry);
  dialogs.guard([this] { form->ListView1DblClick(); });
  EXPECT_TRUE(waitForPlaying());
  EXPECT_TRUE(entry->checked());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RealPlayers, TickStartsTheDueEntryInTheRealPlayer) {
  TListItemEx* entry = addEntry(makeTaggedOgg(folder), 10, 0);
  clock.set(10, 0, 0, 4);
  dialogs.guard([this] { form->Timer1Timer(); });
  // Unlike a double-click, a start by the timer clears the entry's check mark.
  EXPECT_FALSE(entry->checked());
  EXPECT_TRUE(waitForPlaying());
  EXPECT_TRUE(dialogs.errors.empty());
}
