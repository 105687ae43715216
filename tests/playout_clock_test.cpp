/*
 * Runs the main form's timer handler at chosen times of day against fake players, chime, shell and
 * dialogs. Each test checks what a tick does: which armed entries start on the main player, when
 * the alert chimes or shows a balloon, which entry is held on standby, and which errors appear.
 * tickAt sets the fake clock and calls Timer1Timer through dialogs.guard. starts() turns the
 * recorded setUrl calls into file names, and the expectations rely on each read of mainCalls
 * returning only the calls since the previous read.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/AirTime.h"
#include "platform/CodePage.h"
#include "tests/MainWindowFixture.h"

namespace {

using Calls = std::vector<std::string>;

class PlayoutClock : public MainWindow {
 protected:
  /// One tick at the given time of day, as the timer delivers it.
  void tickAt(int hour, int minute, int second, double day = 46000) {
    // The day defaults to one fixed day count; passing 46001 gives the same time one day later.
    clock.set(hour, minute, second, 5, day);
    dialogs.guard([this] { form->Timer1Timer(); });
  }
  /// How many chimes the alerts have opened.
  int chimes() const {
    // Each alert opens the chime, so open calls count alerts; they are never cleared between
    // ticks, so the count is cumulative.
    return static_cast<int>(std::count(chime.calls.begin(), chime.calls.end(), "open"));
  }
  Calls starts() {
    Calls result;
    for (const std::string& call : mainCalls()) {
      // rfind at position 0 is a prefix test; substr(7) drops the seven characters of "setUrl ".
      if (call.rfind("setUrl ", 0) == 0) result.push_back(call.substr(7));
    }
    return result;
  }
};

}  // namespace

TEST_F(PlayoutClock, ArmedEntryStartsInTheFirstTickOfItsMinuteAndIsDisarmed) {
  TListItemEx* entry = add("ten.ogg", 10, 0);
  mainPlayer->state = MediaPlayer::kStopped;
  tickAt(9, 59, 59);
  EXPECT_TRUE(starts().empty());
  tickAt(10, 0, 0);
  EXPECT_EQ(starts(), (Calls{"ten.ogg"}));
  // A start unchecks the entry, which is why the later idle tick in the same minute starts
  // nothing.
  EXPECT_FALSE(entry->checked());
  mainPlayer->state = MediaPlayer::kStopped;
  tickAt(10, 0, 1);
  EXPECT_TRUE(starts().empty());
}

TEST_F(PlayoutClock, BusyPlayerHoldsTheEntryWithinItsMinute) {
  TListItemEx* entry = add("ten.ogg", 10, 0);
  for (int busy : {MediaPlayer::kPlaying, MediaPlayer::kPaused, MediaPlayer::kTransitioning}) {
    mainPlayer->state = busy;
    tickAt(10, 0, 10);
    EXPECT_TRUE(starts().empty()) << busy;
    EXPECT_TRUE(entry->checked());
  }
  mainPlayer->state = MediaPlayer::kStopped;  // the other clip ended at 10:00:40
  tickAt(10, 0, 40);
  EXPECT_EQ(starts(), (Calls{"ten.ogg"}));
}

TEST_F(PlayoutClock, MissedMinuteWaitsForTheSameTimeNextDay) {
  TListItemEx* entry = add("ten.ogg", 10, 0);
  mainPlayer->state = MediaPlayer::kPlaying;
  for (int second = 0; second < 60; ++second) tickAt(10, 0, second);
  mainPlayer->state = MediaPlayer::kStopped;
  // The start is bound to its minute: at 10:01:00 the entry is neither started nor disarmed.
  tickAt(10, 1, 0);
  EXPECT_TRUE(starts().empty());
  EXPECT_TRUE(entry->checked());
  tickAt(10, 0, 0, 46001);
  EXPECT_EQ(starts(), (Calls{"ten.ogg"}));
}

TEST_F(PlayoutClock, RefusedStartShowsTheErrorAndIsRetriedNextTick) {
  TListItemEx* entry = add("ten.ogg", 10, 0);
  mainPlayer->refuseUrl = true;
  tickAt(10, 0, 0);
  // The refusal is shown and leaves the entry armed, so the next tick of the minute tries again.
  EXPECT_EQ(dialogs.errors, (Calls{"Resource not found."}));
  EXPECT_TRUE(entry->checked());
  mainPlayer->refuseUrl = false;
  mainCalls();
  tickAt(10, 0, 1);
  EXPECT_EQ(starts(), (Calls{"ten.ogg"}));
  EXPECT_FALSE(entry->checked());
}

TEST_F(PlayoutClock, SecondEntryOfTheSameMinuteDependsOnTheStateAfterTheFirstStart) {
  add("a.ogg", 10, 0);
  add("b.ogg", 10, 0);
  // After A starts, the player reports transitioning, which counts as busy, so B waits. With an
  // undefined state after each start, both start in one tick in list order.
  mainPlayer->stateAfterStart = MediaPlayer::kTransitioning;
  tickAt(10, 0, 0);
  EXPECT_EQ(starts(), (Calls{"a.ogg"}));

  for (int row = 0; row < 2; ++row) entryAt(row)->setChecked(true);
  mainPlayer->state = MediaPlayer::kStopped;
  mainPlayer->stateAfterStart = MediaPlayer::kUndefined;
  tickAt(10, 0, 30);
  EXPECT_EQ(starts(), (Calls{"a.ogg", "b.ogg"}));
}

TEST_F(PlayoutClock, UnarmedEntryIsNeverStarted) {
  add("ten.ogg", 10, 0)->setChecked(false);
  tickAt(10, 0, 0);
  EXPECT_TRUE(starts().empty());
}

TEST_F(PlayoutClock, EntryArmedDuringItsMinuteStartsAtTheNextTick) {
  TListItemEx* entry = add("ten.ogg", 10, 0);
  entry->setChecked(false);
  tickAt(10, 0, 20);
  entry->setChecked(true);
  tickAt(10, 0, 21);
  EXPECT_EQ(starts(), (Calls{"ten.ogg"}));
}

TEST_F(PlayoutClock, AlertComesTheLeadBeforeTheAirTimeForArmedEntriesOnly) {
  struct Case {
    const char* lead;
    int hour, minute;            // air time
    int alertH, alertM, alertS;  // the one second that alerts
  };
  // Lead 25 alerts at 09:59:35 for 10:00 and at 23:59:35 for a midnight entry, and 3600 alerts a
  // full hour ahead. An empty or unreadable lead behaves like 0 and alerts at the air time itself.
  const std::vector<Case> cases = {
      {"25", 10, 0, 9, 59, 35}, {"3600", 10, 0, 9, 0, 0}, {"25", 0, 0, 23, 59, 35},
      {"0", 10, 0, 10, 0, 0},   {"", 10, 0, 10, 0, 0},    {"abc", 10, 0, 10, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh form and an empty chime log, so the check after the loop sees only
    // the last case's calls.
    createForm();
    chime.calls.clear();
    form->SpinEdit3->setText(c.lead);
    add("clip.ogg", c.hour, c.minute);
    mainPlayer->state = MediaPlayer::kPlaying;  // alerts do not care about the player
    tickAt(c.alertH, c.alertM, c.alertS);
    EXPECT_EQ(chimes(), 1) << c.lead << " " << c.hour;
    // (alertS + 1) % 60 is the next second, 35 giving 36; only one second per air time alerts.
    tickAt(c.alertH, c.alertM, (c.alertS + 1) % 60);
    EXPECT_EQ(chimes(), 1) << c.lead << " " << c.hour;
    entryAt(0)->setChecked(false);
    tickAt(c.alertH, c.alertM, c.alertS);
    EXPECT_EQ(chimes(), 1) << "unarmed " << c.lead;
  }
  EXPECT_EQ(
      chime.calls,
      (Calls{"close",
             "setFileName " + QCoreApplication::applicationDirPath().toStdString() + "/sound.wav",
             "open", "play"}));
}

TEST_F(PlayoutClock, NegativeLeadAlertsOnlyAnEntryStillWaiting) {
  form->SpinEdit3->setText("-30");
  TListItemEx* entry = add("ten.ogg", 10, 0);
  mainPlayer->state = MediaPlayer::kStopped;
  // With a lead of -30 the alert falls at 10:00:30, but the idle player started and disarmed the
  // entry at 10:00:00, so nothing chimes; once re-armed with a busy player, the same second
  // chimes.
  tickAt(10, 0, 0);
  tickAt(10, 0, 30);
  EXPECT_EQ(chimes(), 0);
  entry->setChecked(true);
  mainPlayer->state = MediaPlayer::kPlaying;
  tickAt(10, 0, 30);
  EXPECT_EQ(chimes(), 1);
}

TEST_F(PlayoutClock, FailingChimeEndsTheTickBeforeTheStartAndLaterRows) {
  form->SpinEdit3->setText("0");
  add("a.ogg", 10, 0);
  add("b.ogg", 10, 0);
  chime.openError = "The specified device is not open or is not recognized by MCI.";
  mainPlayer->state = MediaPlayer::kStopped;
  tickAt(10, 0, 0);
  // The failed open still counts. The error ends the tick, so A's start, which follows its alert
  // in list order, never runs, and neither do B's alert and start.
  EXPECT_EQ(chimes(), 1);  // the second entry's alert never came
  EXPECT_TRUE(starts().empty());
  EXPECT_EQ(dialogs.errors, (Calls{chime.openError}));
  chime.openError.clear();
  tickAt(10, 0, 1);  // no alert second, so the start goes ahead
  EXPECT_EQ(starts(), (Calls{"a.ogg"}));
}

TEST_F(PlayoutClock, BalloonNamesTheClipWithTheLeadAsTyped) {
  const auto lastBalloon = [this] {
    const FakeNotifyShell::Call& call = shell.calls.back();
    return std::make_pair(fromCodePage(call.data.infoTitle), fromCodePage(call.data.info));
  };
  // With index 1 the alert is a balloon and the chime is never touched.
  form->ComboBox1->setCurrentIndex(1);
  form->SpinEdit3->setText("25");
  probe->tags["song.ogg"] = {"Song", "", "", ""};
  form->Edit1->setText("song.ogg");
  form->SpinEdit1->setValue(10);
  form->SpinEdit2->setValue(0);
  // Adds the entry from the file, hour and minute fields, with the title the fake probe reports.
  form->BitBtn1Click();
  tickAt(9, 59, 35);
  EXPECT_EQ(lastBalloon(), std::make_pair(std::string("自動放送が始まります"),
                                          std::string("あと25秒でSongが再生されます")));
  // Button2Click shows the alert on demand, with the lead's text as typed and a placeholder for
  // the clip's name.
  form->SpinEdit3->setText("x5");
  form->Button2Click();
  EXPECT_EQ(lastBalloon().second, "あとx5秒で[ファイル名]が再生されます");
  const size_t calls = shell.calls.size();
  form->ComboBox1->setCurrentIndex(2);
  // With index 2 the same button shows no balloon.
  form->Button2Click();
  EXPECT_EQ(shell.calls.size(), calls);
  EXPECT_TRUE(chime.calls.empty());
}

TEST_F(PlayoutClock, AboutBoxComesFromTheTrayMenu) {
  form->V1->trigger();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Tollmere v1.00 by Quarnby.");
  EXPECT_EQ(dialogs.messages[0].caption, "バージョン情報");
  EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Information);
}

TEST_F(PlayoutClock, StandbyHoldsTheNextEntryFromFiveSecondsAheadUntilItStarts) {
  add("nine.ogg", 9, 0);
  add("ten.ogg", 10, 0);
  mainPlayer->state = MediaPlayer::kPlaying;
  tickAt(9, 59, 54);
  EXPECT_TRUE(mainPlayer->prerolled.empty());
  // Five seconds ahead of 10:00 the next armed entry is prerolled; nine.ogg's minute is long past.
  tickAt(9, 59, 55);
  EXPECT_EQ(mainPlayer->prerolled, (Calls{"ten.ogg"}));
  tickAt(10, 0, 30);  // due, the player still busy: the standby stays ready
  EXPECT_EQ(mainPlayer->prerolled, (Calls{"ten.ogg"}));
  mainPlayer->state = MediaPlayer::kStopped;
  tickAt(10, 0, 31);
  EXPECT_EQ(starts(), (Calls{"ten.ogg"}));
  // Once the entry has started, the standby is released with an empty preroll.
  EXPECT_EQ(mainPlayer->prerolled, (Calls{"ten.ogg", ""}));
}

TEST_F(PlayoutClock, ChangedEntryMovesOrDropsTheStandbyAtTheNextTick) {
  struct Case {
    const char* change;
    std::function<void(TListItemEx*)> apply;
    std::string standby;
  };
  // With the standby set at 09:59:57, disarming, deleting or moving the entry to 10:05 (beyond the
  // five-second window) clears it with an empty preroll, while a new file name is prerolled in its
  // place.
  const std::vector<Case> cases = {
      {"disarmed", [](TListItemEx* e) { e->setChecked(false); }, ""},
      {"deleted", [this](TListItemEx* e) { form->ListView1->deleteItem(e); }, ""},
      {"replaced", [](TListItemEx* e) { e->FileName = "other.ogg"; }, "other.ogg"},
      {"shifted", [](TListItemEx* e) { e->AirTime = encodeAirTime(10, 5); }, ""},
  };
  for (const Case& c : cases) {
    createForm();
    TListItemEx* entry = add("ten.ogg", 10, 0);
    mainPlayer->state = MediaPlayer::kPlaying;
    tickAt(9, 59, 57);
    c.apply(entry);
    tickAt(9, 59, 58);
    EXPECT_EQ(mainPlayer->prerolled, (Calls{"ten.ogg", c.standby})) << c.change;
  }
}
