/*
 * Drives the main window TForm1 through the MainWindow fixture, which supplies three fake media
 * players (main, probe and sub), recording dialogs, and helpers that add, select and read schedule
 * entries. The tests cover the shutdown order and the Enter and Escape keys. They also cover how
 * the list tracks the last picked entry across sorts, deletes and replaces, and how the hour and
 * minute spin edits and the track bar follow each other. Finally, they cover what an add or
 * replace leaves behind when the time or the clip can't be read.
 */
#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AirTime.h"
#include "components/RVListView.h"
#include "components/SpinEdit.h"
#include "platform/Exception.h"
#include "tests/MainWindowFixture.h"

namespace {

using Paths = std::vector<std::string>;

}  // namespace

// ---- window and players ----

TEST_F(MainWindow, PlayersCarryTheirDesignSettings) {
  // Only the probe is hidden, never starts by itself and is muted; GetSongInfo asks it for tags.
  EXPECT_TRUE(mainPlayer->settings.visible && mainPlayer->settings.autoStart);
  EXPECT_FALSE(mainPlayer->settings.mute);
  EXPECT_TRUE(!probe->settings.visible && !probe->settings.autoStart && probe->settings.mute);
  EXPECT_TRUE(subPlayer->settings.visible && !subPlayer->settings.autoStart);
  EXPECT_FALSE(subPlayer->settings.enableContextMenu);
}

TEST_F(MainWindow, ClosingStopsThenClosesEveryPlayer) {
  std::vector<std::string> order;
  mainPlayer->name = "main";
  probe->name = "probe";
  subPlayer->name = "sub";
  for (FakeMediaPlayer* p : players) p->journal = &order;
  // Resetting the form destroys it: every player is stopped first, then every player is closed,
  // each pass in the same order.
  form.reset();
  EXPECT_EQ(order, (Paths{"main stop", "probe stop", "sub stop", "main close", "probe close",
                          "sub close"}));
}

TEST_F(MainWindow, PlayerRefusingToStopAtExitIsShownAndTheRestSkipped) {
  // Once the probe refuses to stop, the error is shown and the sub player gets no call at all,
  // neither stop nor close.
  probe->refuseStop = true;
  for (FakeMediaPlayer* p : players) p->calls.clear();
  form.reset();
  EXPECT_EQ(dialogs.errors, (Paths{"stop refused"}));
  EXPECT_TRUE(subPlayer->calls.empty());
}

TEST_F(MainWindow, ASignalClosesTheWindowWithTheDialogOpenOverIt) {
  showActive();
  // A plain close does not count as a close by signal.
  form->close();
  EXPECT_FALSE(form->closedBySignal());
  showActive();
  QMessageBox box(QMessageBox::Information, "バージョン情報", "Tollmere v1.00 by Quarnby.",
                  QMessageBox::Ok, form.get());
  // Posted with a zero delay, so it runs inside the box's own event loop while exec() blocks.
  QTimer::singleShot(0, form.get(), [this] { form->closeBySignal(); });
  // A box left open would hold the end back for good; this one gives up after a while.
  QTimer::singleShot(20000, &box, [&box] {
    ADD_FAILURE() << "the box stayed open";
    box.done(0);
  });
  // Returns once the close by signal has ended the box together with the window.
  box.exec();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->closedBySignal());
}

TEST_F(MainWindow, EnterRunsAddAndEscRunsDeleteUnlessAButtonHasTheFocus) {
  showActive();
  probe->tags["a.ogg"] = {};
  form->Edit1->setText("a.ogg");
  form->Edit1->setFocus();
  // Enter in the path edit runs Add.
  QTest::keyClick(form->Edit1, Qt::Key_Return);
  ASSERT_EQ(form->ListView1->count(), 1);
  select(entryAt(0));
  form->SpinEdit1->editor()->setFocus();
  // Escape in the hour spin's editor runs Delete on the selected entry.
  QTest::keyClick(form->SpinEdit1->editor(), Qt::Key_Escape);
  EXPECT_EQ(form->ListView1->count(), 0);
  // Enter on the replace button presses that button, not Add.
  form->BitBtn3->setFocus();
  QTest::keyClick(form->BitBtn3, Qt::Key_Return);
  EXPECT_EQ(form->ListView1->count(), 0);
}

// ---- schedule list and tracking ----

TEST_F(MainWindow, SelectingAnEntryFillsTheEditorAndTracksIt) {
  // The bar counts minutes, so b's 9:30 gives 9 × 60 + 30 = 570.
  add("a.ogg", 7, 5);
  TListItemEx* b = add("b.ogg", 9, 30);
  form->Edit1->setText("typed");
  select(b);
  EXPECT_EQ(form->Edit1->text(), "b.ogg");
  EXPECT_EQ(form->SpinEdit1->value(), 9);
  EXPECT_EQ(form->SpinEdit2->value(), 30);
  EXPECT_EQ(form->TrackBar1->value(), 570);
  EXPECT_EQ(form->trackedEntry(), b);
  // trackedPosition is the row index of the tracked entry.
  EXPECT_EQ(form->trackedPosition(), 1);
}

TEST_F(MainWindow, DeselectionWritesTheEntryBackIntoTheEditor) {
  TListItemEx* a = add("a.ogg", 7, 5);
  select(a);
  form->Edit1->setText("typed over");
  // Losing the selection writes the tracked entry's path back over the typed text and keeps the
  // entry tracked.
  form->ListView1->clearSelection();
  EXPECT_EQ(form->Edit1->text(), "a.ogg");
  EXPECT_EQ(form->trackedEntry(), a);
}

TEST_F(MainWindow, DeleteNeverRemovesAnEntryNobodyPicked) {
  add("a.ogg", 1, 0);
  add("b.ogg", 2, 0);
  add("c.ogg", 3, 0);
  form->BitBtn2Click();  // nothing selected since start
  EXPECT_EQ(paths(), (Paths{"a.ogg", "b.ogg", "c.ogg"}));
}

TEST_F(MainWindow, DeleteFollowsTheTrackedEntryAfterASortAndReplaceToo) {
  add("a.ogg", 1, 0);
  add("b.ogg", 2, 0);
  add("c.ogg", 3, 0);
  TListItemEx* d = add("d.ogg", 4, 0);
  select(d);
  add("early.ogg", 0, 30);  // sorts first and moves d to the fifth row
  EXPECT_EQ(form->trackedPosition(), 3);
  form->Edit1->setText("d2.ogg");
  // Replace renames the tracked entry itself, not whatever row it used to sit on.
  form->BitBtn3Click();
  EXPECT_EQ(d->FileName, "d2.ogg");
  // Delete then removes d2 wherever the sort has put it.
  form->BitBtn2Click();
  EXPECT_EQ(paths(), (Paths{"early.ogg", "a.ogg", "b.ogg", "c.ogg"}));
}

TEST_F(MainWindow, DeleteTwiceRemovesTheRowThatMovedUp) {
  add("a.ogg", 1, 0);
  TListItemEx* b = add("b.ogg", 2, 0);
  add("c.ogg", 3, 0);
  add("d.ogg", 4, 0);
  select(b);
  form->ListView1->clearSelection();  // empty space clicked: b stays tracked
  // The first delete removes b and the tracking moves to c, which took its row; the second removes
  // c and clears the tracking.
  form->BitBtn2Click();
  form->BitBtn2Click();
  EXPECT_EQ(paths(), (Paths{"a.ogg", "d.ogg"}));
  EXPECT_EQ(form->trackedEntry(), nullptr);
}

TEST_F(MainWindow, ReplaceDoesNothingWithoutATrackedEntry) {
  TListItemEx* a = add("a.ogg", 1, 0);
  form->Edit1->setText("x.ogg");
  form->BitBtn3Click();  // never selected
  EXPECT_EQ(a->FileName, "a.ogg");
  select(a);
  form->BitBtn2Click();
  form->BitBtn3Click();  // tracked entry deleted
  EXPECT_EQ(form->ListView1->count(), 0);
  // Neither case shows an error.
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(MainWindow, DoubleClickPlaysTheSelectedEntryAtOnceAndKeepsItArmed) {
  TListItemEx* a = add("a.ogg", 10, 0);
  // The main player reports playing, so a double click has to stop it before loading the entry.
  mainPlayer->state = MediaPlayer::kPlaying;
  // The result is discarded; the call only drops the calls recorded so far, as the next check
  // shows.
  mainCalls();
  form->ListView1DblClick();  // nothing selected
  EXPECT_TRUE(mainCalls().empty());
  select(a);
  form->ListView1DblClick();
  EXPECT_EQ(mainCalls(), (Paths{"stop", "setUrl a.ogg"}));
  // The entry stays checked, so it is still armed for its time.
  EXPECT_TRUE(a->checked());
}

// ---- entry editor ----

TEST_F(MainWindow, PickersFollowEachOther) {
  struct Case {
    const char* name;
    std::function<void(TForm1&)> act;
    int hour, minute, bar;
  };
  // Each case starts with all three controls at 0 and neither the bar nor the hour spin focused;
  // the bar holds hour × 60 + minute.
  const std::vector<Case> cases = {
      {"hour typed with the minute at 30",
       [](TForm1& f) {
         f.SpinEdit2->setValue(30);
         // The hour is edited while its spin has the focus, so the bar moves to 7 × 60 + 30 = 450.
         f.SpinEdit1Enter();
         f.SpinEdit1->setText("7");
         f.SpinEdit1Exit();
       },
       7, 30, 450},
      {"bar dragged to 451",
       [](TForm1& f) {
         // The bar is dragged while it has the focus, so the spins follow: 451 = 7 × 60 + 31.
         f.TrackBar1Enter();
         f.TrackBar1->setValue(451);
       },
       7, 31, 451},
      {"bar dragged to 1445 shows 23 and 5",
       [](TForm1& f) {
         f.TrackBar1Enter();
         // 1445 minutes would be hour 24, minute 5; the hour is held at 23 and the minute is kept.
         f.TrackBar1->setValue(1445);
       },
       23, 5, 1445},
      {"typed hour 99 moves the bar to its end",
       [](TForm1& f) {
         f.SpinEdit1Enter();
         // An hour of 99 puts the bar at its maximum of 1499, with the minute still 0.
         f.SpinEdit1->setText("99");
       },
       99, 0, 1499},
      {"typed hour -1 moves the bar to 0",
       [](TForm1& f) {
         f.TrackBar1->setValue(100);
         f.SpinEdit1Enter();
         // Bar 100 first sets the spins to 1 and 40; a typed hour of -1 then puts the bar at 0 and
         // leaves the minute at 40.
         f.SpinEdit1->setText("-1");
       },
       -1, 40, 0},
      {"empty minute counts as 0",
       [](TForm1& f) {
         f.TrackBar1->setValue(605);
         f.SpinEdit1Enter();
         // Bar 605 gives 10:05; the empty minute counts as 0, so the bar goes to 600.
         f.SpinEdit2->setText("");
       },
       10, 0, 600},
      {"spin change while the bar has the focus leaves the bar",
       [](TForm1& f) {
         f.TrackBar1->setValue(60);
         f.TrackBar1Enter();
         // The bar has the focus, so changing the hour spin leaves it at 60.
         f.SpinEdit1->setValue(5);
       },
       5, 0, 60},
  };
  for (const Case& c : cases) {
    TForm1& f = *form;
    f.TrackBar1Exit();
    f.SpinEdit1Exit();
    f.SpinEdit1->setValue(0);
    f.SpinEdit2->setValue(0);
    f.TrackBar1->setValue(0);
    c.act(f);
    EXPECT_EQ(f.SpinEdit1->value(), c.hour) << c.name;
    EXPECT_EQ(f.SpinEdit2->value(), c.minute) << c.name;
    EXPECT_EQ(f.TrackBar1->value(), c.bar) << c.name;
  }
}

TEST_F(MainWindow, AddTakesTheTimeFromTheSpinEditsNotTheBar) {
  form->TrackBar1Enter();
  form->TrackBar1->setValue(1445);
  form->TrackBar1Exit();
  probe->tags["late.ogg"] = {"Late", "Artist", "Album", "01:00"};
  form->Edit1->setText("late.ogg");
  // The spins show 23:05 after the clamp, so the entry takes 23:05 from them, while the bar keeps
  // 1445.
  form->BitBtn1Click();
  TListItemEx* entry = entryAt(0);
  EXPECT_EQ(entry->caption(), "23:05");
  EXPECT_TRUE(entry->checked());
  EXPECT_EQ(entry->subItem(0), "Late");
  EXPECT_EQ(entry->subItem(1), "Artist");
  // Sub items hold title, artist and duration; the album is not shown.
  EXPECT_EQ(entry->subItem(2), "01:00");
  EXPECT_EQ(form->TrackBar1->value(), 1445);
  EXPECT_EQ(airTimeText(entry->AirTime), "23:05");
}

TEST_F(MainWindow, SpinEditClampsWhenItLosesTheFocusButNotOnEnter) {
  showActive();
  form->SpinEdit2->setValue(7);
  form->SpinEdit1->editor()->setFocus();
  form->SpinEdit1->setText("99");
  form->Edit1->setText("enter.ogg");
  // Enter runs Add before the spin has clamped 99, so the time can't be built. The error is shown,
  // and an unchecked entry is left with no caption and an air time of 0.
  QTest::keyClick(form->SpinEdit1->editor(), Qt::Key_Return);
  ASSERT_EQ(form->ListView1->count(), 1);
  TListItemEx* half = entryAt(0);
  EXPECT_EQ(half->FileName, "enter.ogg");
  EXPECT_EQ(half->AirTime, 0.0);
  EXPECT_FALSE(half->checked());
  EXPECT_EQ(half->caption(), "");
  EXPECT_EQ(dialogs.errors, (Paths{"''1988-02-19 99:7:0.0'' は日付時刻ではありません"}));

  form->Edit1->setText("mouse.ogg");
  QTest::mouseClick(form->BitBtn1, Qt::LeftButton);  // the button takes the focus first
  // Losing the focus to the button clamps the hour to 23 before Add runs, which gives 23:07.
  EXPECT_EQ(form->SpinEdit1->value(), 23);
  EXPECT_EQ(paths(), (Paths{"enter.ogg", "mouse.ogg"}));
  EXPECT_EQ(entryAt(1)->caption(), "23:07");
}

TEST_F(MainWindow, AddWithAnUnreadableClipLeavesAHalfMadeArmedEntry) {
  probe->refusedUrls = {"bad.ogg"};
  add("a.ogg", 5, 0);
  form->Edit1->setText("bad.ogg");
  form->SpinEdit1->setValue(1);
  // The probe's error is shown, yet the entry stays in the list, checked, with its air time but no
  // caption or sub items.
  form->BitBtn1->click();
  EXPECT_EQ(dialogs.errors, (Paths{"Resource not found."}));
  TListItemEx* bad = entryAt(1);  // not sorted into place: its caption was never set
  EXPECT_EQ(bad->FileName, "bad.ogg");
  EXPECT_TRUE(bad->checked());
  EXPECT_EQ(bad->caption(), "");
  EXPECT_EQ(bad->subItemCount(), 0);
  EXPECT_EQ(airTimeText(bad->AirTime), "01:00");
}

TEST_F(MainWindow, ReplaceRearmsWithoutResortingAndFailsOnAHalfMadeEntry) {
  TListItemEx* a = add("a.ogg", 5, 0);
  add("b.ogg", 6, 0);
  a->setChecked(false);
  select(a);
  // Replace checks an unchecked entry again and leaves its place in the list unchanged.
  form->BitBtn3Click();
  EXPECT_TRUE(a->checked());
  EXPECT_EQ(paths(), (Paths{"a.ogg", "b.ogg"}));

  probe->refusedUrls = {"bad.ogg"};
  form->Edit1->setText("bad.ogg");
  form->BitBtn1->click();
  TListItemEx* bad = entryAt(2);
  probe->refusedUrls.clear();
  select(bad);
  form->Edit1->setText("c.ogg");
  // Replacing the half-made entry renames it and gives it a caption, then shows the list index
  // error.
  form->BitBtn3->click();
  EXPECT_EQ(dialogs.errors.back(), "リストのインデックスが範囲を超えています (0)");
  EXPECT_EQ(bad->FileName, "c.ogg");
  EXPECT_EQ(bad->caption(), "05:00");
}

TEST_F(MainWindow, GetSongInfoAsksTheProbeInOrderAndOverwritesEveryField) {
  probe->tags["one.ogg"] = {"One", "A1", "B1", "00:01"};
  probe->tags["two.ogg"] = {"", "", "", ""};
  TDataRecord info;
  form->GetSongInfo("one.ogg", info);
  probe->calls.clear();
  form->GetSongInfo("two.ogg", info);
  EXPECT_EQ(probe->calls,
            (Paths{"setUrl two.ogg", "setItemInfo a=b", "getItemInfo Title", "getItemInfo Artist",
                   "getItemInfo Album", "durationString", "stop"}));
  // Empty tags overwrite the values from the previous clip rather than leaving them in place.
  EXPECT_EQ(info.Title + info.Artist + info.Album + info.Duration, "");

  // Reading Album fails after Title and Artist were written, so Album and Duration keep their old
  // values.
  probe->failOnInfo = "Album";
  info = {"old", "old", "old", "old"};
  EXPECT_THROW(form->GetSongInfo("one.ogg", info), Exception);
  EXPECT_EQ(info.Title, "One");
  EXPECT_EQ(info.Artist, "A1");
  EXPECT_EQ(info.Album, "old");
  EXPECT_EQ(info.Duration, "old");
  EXPECT_NE(probe->calls.back(), "stop");  // the clip stays open, muted
}

TEST_F(MainWindow, FileChooserFillsThePathOnlyWhenConfirmed) {
  form->Edit1->setText("kept");
  // The first answer is a cancel, the second a chosen path.
  dialogs.fileAnswers = {std::nullopt, std::string("/music/x.mp3")};
  form->Button1Click();
  EXPECT_EQ(form->Edit1->text(), "kept");
  form->Button1Click();
  EXPECT_EQ(form->Edit1->text(), "/music/x.mp3");
  // The filter is given as description|pattern pairs separated by pipes.
  EXPECT_EQ(dialogs.filters.front(),
            "音楽ファイル(*.mp3;*.wav;*.wma)|*.mp3;*.wav;*.wma|すべてのファイル(*.*)|*.*");
}
