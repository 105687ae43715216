#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/MainWindowFixture.h"

namespace {

using Calls = std::vector<std::string>;

class PlayoutClock : public MainWindow {
 protected:
  /// One tick at the given time of day, as the timer delivers it.
  void tickAt(int hour, int minute, int second, double day = 46000) {
    clock.set(hour, minute, second, 5, day);
    dialogs.guard([this] { form->Timer1Timer(); });
  }
  Calls starts() {
    Calls result;
    for (const std::string& call : mainCalls()) {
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
