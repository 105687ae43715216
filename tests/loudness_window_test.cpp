/*
 * Drives levelling in the main window through the MainWindow fixture, which supplies a fake meter,
 * fake players and a settings folder holding setting.ini. Each test registers a measurement per
 * clip file with the fake meter. It then reads the result back by calling a player's level rule
 * directly, polling until the rule's text shows a measurement. The tests cover the title-bar menu,
 * the off-by-default state, which clips get measured, the gain applied on a double-click,
 * undecodable clips, the saved choice, and how the [Loudness] section is parsed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QCoreApplication>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/LoudnessGain.h"
#include "app/LoudnessSettings.h"
#include "tests/DropEvents.h"
#include "tests/MainWindowFixture.h"
#include "tests/WaitFor.h"

namespace {

class LoudnessWindow : public MainWindow {
 protected:
  /// A file on disk, so that it has a size and a time to be known by, measured as `loudness`.
  std::string clip(const std::string& name, Loudness measured) {
    // The file goes in the fixture's settings folder, so it is removed with that folder.
    const std::string path = settingsDir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path) << name;
    loudness[path] = measured;
    // The fake meter will return `measured` for this path; a path given no answer, as in the
    // undecodable-clip test, is reported as unmeasurable.
    meter->answer(path, measured);
    return path;
  }
  ClipLevel levelOf(FakeMediaPlayer* player, const std::string& path) {
    // With no rule installed on the player, a value-initialised ClipLevel (gain 0, empty text)
    // stands in instead of a call through an empty function.
    return player->levelRule ? player->levelRule(path, std::nullopt) : ClipLevel{};
  }
  /// Waits until the main player's rule knows the clip's measurement.
  bool measured(const std::string& path) {
    // "LUFS" appears only in the text of a successful measurement, such as "-14.0 LUFS → -23 (-9.0
    // dB)". It does not appear in "測定できません (+0.0 dB)" or in the "無音 → ..." of silence, so this
    // waits for a real reading, not just any answer.
    return waitFor([&] { return levelOf(mainPlayer, path).text.find("LUFS") != std::string::npos; });
  }
  bool wasMeasured(const std::string& path) {
    // The meter's record of requested paths includes paths whose measurement failed, so this is
    // true even for an undecodable clip.
    const auto all = meter->measured();
    return std::find(all.begin(), all.end(), path) != all.end();
  }
  void closeForm() {
    // Destroying the window is what writes setting.ini; the tests read the file only after this
    // and call createForm to start again.
    form.reset();
  }
};

TEST_F(LoudnessWindow, TheMainPlayersTitleBarOffersLevellingAndItsTargets) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), form->Panel2->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(form->Panel2, &event);
  ASSERT_TRUE(waitFor([&] { return form->PopupMenu4->isVisible(); }));
  EXPECT_TRUE(form->PopupMenu4->actions().contains(form->Levelling1));
  EXPECT_EQ(form->Levelling1->text(), QStringLiteral("音量を揃える"));
  EXPECT_TRUE(form->Levelling1->isCheckable());
  QStringList targets;
  // A trailing "*" marks the checked target, so the expected list also shows -23 LUFS as the
  // default.
  for (QAction* target : form->LevellingTarget1->actions()) targets << target->text() + (target->isChecked() ? "*" : "");
  EXPECT_EQ(targets, (QStringList{"-23 LUFS*", "-18 LUFS", "-16 LUFS"}));
  form->PopupMenu4->close();
}

TEST_F(LoudnessWindow, OffByDefaultNothingIsMeasuredAndTheVolumeStaysTheOperators) {
  EXPECT_FALSE(form->Levelling1->isChecked());
  const std::string path = clip("loud.ogg", {-10, -1});
  add(path, 10, 0);
  select(entryAt(0));
  form->ListView1DblClick();
  EXPECT_EQ(mainPlayer->level.gain, 0);
  EXPECT_EQ(mainPlayer->level.text, "");
  // The predicate is never true, so this just lets 0.3 s pass, giving a background measurement
  // time to be requested if one were started.
  waitFor([] { return false; }, 0.3);
  EXPECT_TRUE(meter->measured().empty());

  closeForm();
  std::ifstream file(settingsDir.filePath("setting.ini").toStdString());
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  // The file must not contain the section at all while levelling has never been switched on.
  EXPECT_EQ(text.find("Loudness"), std::string::npos) << "the file keeps the form it had without levelling";
}

TEST_F(LoudnessWindow, EveryClipEnteringTheScheduleOrAPlayerIsMeasuredOnceOn) {
  const std::string early = clip("early.ogg", {-20, -5});
  add(early, 9, 0);
  // Switching on must request measurements for clips already in the schedule, not only for clips
  // added later.
  form->Levelling1->trigger();
  ASSERT_TRUE(measured(early)) << "switched on: what the schedule holds is measured";

  const std::string edited = clip("edited.ogg", {-14, -1});
  const std::string dropped = clip("dropped.ogg", {-30, -12});
  const std::string sub = clip("sub.ogg", {-25, -8});
  add(edited, 10, 0);
  probe->tags[dropped] = {"D", "", "", "00:01"};
  dragAndDrop(form->ListView1->viewport(), *fileData({dropped}));
  dragAndDrop(subPlayer->widget(), *fileData({sub}));
  // Processes the posted drop events now, so the three clips reach the schedule and the sub player
  // before polling begins.
  QCoreApplication::sendPostedEvents();
  for (const std::string& path : {edited, dropped, sub}) EXPECT_TRUE(measured(path)) << path;

  // For -30 LUFS at target -23 the gain is +7 dB, and the -12 dBTP peak rises only to -5, under
  // the -1 ceiling.
  EXPECT_DOUBLE_EQ(levelOf(mainPlayer, dropped).gain, levellingGain(-23, {-30, -12}));
  EXPECT_EQ(levelOf(mainPlayer, edited).text, "-14.0 LUFS → -23 (-9.0 dB)");
  EXPECT_EQ(levelOf(subPlayer, sub).text, levelOf(mainPlayer, sub).text) << "both players are levelled alike";

  // A run ended by a signal is restored at the next start, which finds every clip in the cache.
  form->closeBySignal();
  createForm();
  ASSERT_EQ(form->ListView1->count(), 3);
  for (const std::string& path : {early, edited, dropped}) EXPECT_TRUE(measured(path)) << path;
  EXPECT_TRUE(meter->measured().empty());
}

TEST_F(LoudnessWindow, ADoubleClickedClipStartsAtItsGainAndTheTargetComesFromTheMenu) {
  form->Levelling1->trigger();
  const std::string path = clip("song.ogg", {-14, -1});
  add(path, 10, 0);
  ASSERT_TRUE(measured(path));
  // Targets are ordered -23, -18, -16, so index 2 gives -16 - (-14) = -2 dB; the -1 dBTP peak
  // falls to -3.
  form->LevellingTargets[2]->trigger();  // -16 LUFS
  select(entryAt(0));
  form->ListView1DblClick();
  EXPECT_DOUBLE_EQ(mainPlayer->level.gain, -2);
  EXPECT_EQ(mainPlayer->level.text, "-14.0 LUFS → -16 (-2.0 dB)");
}

TEST_F(LoudnessWindow, AClipThatCannotBeDecodedPlaysAtUnityWithoutAnErrorBox) {
  form->Levelling1->trigger();
  const std::string path = settingsDir.filePath("broken.ogg").toStdString();
  std::ofstream(path) << "not sound";
  add(path, 10, 0);
  ASSERT_TRUE(waitFor([&] { return wasMeasured(path); }));
  // Waits first for the request and then for the rule's text, because the failure reaches the rule
  // after the meter has been asked.
  ASSERT_TRUE(waitFor([&] { return levelOf(mainPlayer, path).text == "測定できません (+0.0 dB)"; }));
  select(entryAt(0));
  form->ListView1DblClick();
  EXPECT_EQ(mainPlayer->level.gain, 0);
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(LoudnessWindow, TheChoiceIsKeptInSettingIni) {
  form->Levelling1->trigger();
  form->LevellingTargets[1]->trigger();  // -18 LUFS
  closeForm();
  EXPECT_EQ(readLoudnessSettings(settingsDir.filePath("setting.ini").toStdString()), (LoudnessSettings{true, -18}));
  createForm();
  EXPECT_TRUE(form->Levelling1->isChecked());
  EXPECT_TRUE(form->LevellingTargets[1]->isChecked());
  EXPECT_FALSE(form->LevellingTargets[0]->isChecked());

  // The second trigger switches levelling off; the target chosen earlier stays -18 in the file.
  form->Levelling1->trigger();
  closeForm();
  EXPECT_EQ(readLoudnessSettings(settingsDir.filePath("setting.ini").toStdString()), (LoudnessSettings{false, -18}))
      << "once written, the section stays";
}

// Section and key names match in any case. A Target that is not an integer, such as -16.5 or loud,
// gives the defaults. Enabled=yes with Target=-20 also gives both defaults.
TEST(LoudnessSettingsFile, ValuesNotWrittenByTheProgramGiveTheDefaults) {
  QTemporaryDir folder;
  const std::string path = folder.filePath("setting.ini").toStdString();
  const struct {
    const char* text;
    LoudnessSettings expected;
  } cases[] = {
      {"", {false, -23}},
      {"[Loudness]\r\nEnabled=1\r\nTarget=-16\r\n", {true, -16}},
      {"[loudness]\r\nenabled=1\r\ntarget=-18\r\n", {true, -18}},
      {"[Loudness]\r\nEnabled=yes\r\nTarget=-20\r\n", {false, -23}},
      {"[Loudness]\r\nEnabled=0\r\nTarget=-16.5\r\n", {false, -23}},
      {"[Loudness]\r\nTarget=loud\r\n", {false, -23}},
  };
  for (const auto& c : cases) {
    // Binary mode keeps the \r\n as written, and trunc replaces the previous case's text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(readLoudnessSettings(path), c.expected) << c.text;
  }
}

}  // namespace
