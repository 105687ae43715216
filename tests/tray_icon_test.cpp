/*
 * Drives TTrayIcon against a FakeNotifyShell that records each message with its notify record, the
 * picture's cache key and the time, and answers from a script, so the tests can check which add,
 * modify and delete calls each property change produces. The fixture owns the shells, an owner
 * widget and recording dialogs. shown() hands back an icon already added with its calls cleared,
 * so later checks see only the calls of the step under test. Refusals surface as ENotifyIconError,
 * which errorOf turns into its text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstring>
#include <memory>
#include <vector>

#include "FakeNotifyShell.h"
#include "TrayTestDialogs.h"
#include "components/TrayIcon.h"
#include "components/TrayIconRegistry.h"
#include "platform/CodePage.h"

namespace {

using Message = NotifyShell::Message;

// Expected what() texts for a failed add or tip update, a failed balloon change and a failed
// visibility change; they must match the icon's messages byte for byte.
constexpr const char* kRegisterError = "タスクトレイにアイコンを登録できません。";
constexpr const char* kBalloonError =
    "タスクトレイアイコンのバルーンメッセージ表示が切り替えられません。";
constexpr const char* kVisibilityError = "タスクトレイアイコンの表示が切り替えられません。";

// Each call builds a new solid 16×16 QIcon; passing another colour makes a second picture that
// differs from the first.
QIcon picture(Qt::GlobalColor colour = Qt::red) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

// With a multibyte character such as あ, each copy adds that character's bytes, which lets the
// tests reach the byte limits exactly.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Reads a fixed char array of the notify record up to its first NUL, so the unused bytes of the
// buffer don't count.
std::string field(const char* bytes) { return std::string(bytes); }

// Returns the ENotifyIconError text, or an empty string when f throws nothing; any other exception
// passes through and fails the test.
template <typename F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const ENotifyIconError& e) {
    return e.what();
  }
  return "";
}

class TrayIconTest : public ::testing::Test {
 protected:
  // With designing set to true the icon starts in design mode, where the design-mode test shows
  // that no call ever reaches the shell.
  TTrayIcon* make(FakeNotifyShell& shell, bool designing = false) {
    return new TTrayIcon(owner_.get(), shell, dialogs_, designing);
  }
  // An icon with a picture that the shell already holds, the calls so far forgotten.
  TTrayIcon* shown(FakeNotifyShell& shell) {
    TTrayIcon* icon = make(shell);
    icon->setIcon(picture());
    icon->setVisible(true);
    shell.calls.clear();
    return icon;
  }

  // Defaults to shell version 6 on system 5.1; the retry cases show that a timed-out add is
  // retried only from 5.1 up.
  FakeNotifyShell& newShell(uint16_t version = 6, NotifyShell::SystemVersion system = {5, 1}) {
    return *shells_.emplace_back(std::make_unique<FakeNotifyShell>(version, system));
  }

  // Declared before owner_, so it is destroyed after it, while icons created under that owner may
  // still send their delete to a shell.
  std::vector<std::unique_ptr<FakeNotifyShell>> shells_;  // outlive the icons
  std::unique_ptr<QWidget> owner_ = std::make_unique<QWidget>();
  TrayTestDialogs dialogs_;
};

TEST_F(TrayIconTest, IdsFollowTheYoungestLivingIcon) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* a = make(shell);
  TTrayIcon* b = make(shell);
  EXPECT_EQ(a->IconID(), 1);
  EXPECT_EQ(b->IconID(), 2);
  // With b (ID 2) gone, the newest living icon is a (ID 1), so c gets 1 + 1 = 2.
  delete b;
  TTrayIcon* c = make(shell);
  EXPECT_EQ(c->IconID(), 2);
  // Deleting the older a changes nothing: c (2) is still the newest, so the next ID is 3 and 1
  // stays unused.
  delete a;
  EXPECT_EQ(make(shell)->IconID(), 3);
  // The registry is keyed by the ID as text, and a deleted icon's key is gone from it.
  EXPECT_EQ(IconRegistry().find("2"), c);
  EXPECT_EQ(IconRegistry().find("1"), nullptr);
}

TEST_F(TrayIconTest, AHundredIconsAtMost) {
  FakeNotifyShell& shell = newShell();
  std::vector<TTrayIcon*> icons;
  for (int i = 0; i < 100; ++i) icons.push_back(make(shell));
  // The hundred-and-first icon throws the register error and is not registered.
  EXPECT_EQ(errorOf([&] { make(shell); }), kRegisterError);
  EXPECT_EQ(IconRegistry().size(), 100u);
  // The newest icon still has ID 100, so freeing a slot in the middle gives 101, not 51; no shell
  // call is made because none of these icons is visible.
  delete icons[50];
  EXPECT_EQ(make(shell)->IconID(), 101);
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(TrayIconTest, InitialValues) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = make(shell);
  EXPECT_EQ(icon->TipHelp(), "TipHelp");
  EXPECT_EQ(icon->AnimateRate(), 500);
  EXPECT_TRUE(icon->AutoPopup());
  EXPECT_TRUE(icon->Enabled());
  EXPECT_FALSE(icon->Visible());
  EXPECT_EQ(icon->BalloonTimeout(), 10);
  EXPECT_EQ(icon->BalloonIcon(), biifNone);
  EXPECT_FALSE(icon->Added());
  // WinXPOrLater follows the fake's default system version 5.1, and ShellMajorVersion follows its
  // default 6.
  EXPECT_TRUE(icon->WinXPOrLater());
  EXPECT_EQ(icon->ShellMajorVersion(), 6);
  // Building an icon sends nothing; the shell is first called when the icon becomes visible with a
  // picture.
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(TrayIconTest, ModernShellAddsShowsBalloonsAndHidesByState) {
  FakeNotifyShell& shell = newShell(6);
  TTrayIcon* icon = make(shell);
  const QIcon own = picture();
  icon->setIcon(own);
  // A single add goes out, using the long record for shell version 6; compare the 88-byte record
  // that older shells receive below.
  icon->setVisible(true);
  ASSERT_EQ(shell.calls.size(), 1u);
  const FakeNotifyShell::Call& add = shell.calls[0];
  EXPECT_EQ(add.message, Message::kAdd);
  EXPECT_EQ(add.data.size, 488u);
  EXPECT_EQ(add.data.flags, 7u);
  EXPECT_NE(add.data.window, nullptr);
  EXPECT_EQ(add.data.id, 1u);
  EXPECT_EQ(add.data.callbackMessage, 1224u);
  // Comparing cache keys checks that the icon's own picture was sent rather than a fallback.
  EXPECT_EQ(add.iconKey, icon->Icon().cacheKey());
  EXPECT_EQ(field(add.data.tip), "TipHelp");
  EXPECT_TRUE(icon->Added());

  shell.calls.clear();
  // A balloon costs two modifies: the first, with empty texts, clears any balloon already up, and
  // the second shows the new one; both carry the timeout in milliseconds, 15 s → 15000.
  icon->ShowBalloon(biifInfo, "自動放送が始まります", "あと25秒でSongが再生されます", 15);
  ASSERT_EQ(shell.calls.size(), 2u);
  const NotifyIconData& hide = shell.calls[0].data;
  EXPECT_EQ(shell.calls[0].message, Message::kModify);
  EXPECT_EQ(hide.flags, 0x11u);
  EXPECT_EQ(hide.timeout, 15000u);
  EXPECT_EQ(field(hide.info), "");
  EXPECT_EQ(field(hide.infoTitle), "");
  const NotifyIconData& show = shell.calls[1].data;
  EXPECT_EQ(shell.calls[1].message, Message::kModify);
  EXPECT_EQ(show.flags, 0x11u);
  EXPECT_EQ(show.timeout, 15000u);
  EXPECT_EQ(show.infoFlags, 1u);
  // Balloon texts are converted to the code page before they go into the record, so the expected
  // values pass through toCodePage too.
  EXPECT_EQ(field(show.infoTitle), toCodePage("自動放送が始まります"));
  EXPECT_EQ(field(show.info), toCodePage("あと25秒でSongが再生されます"));

  shell.calls.clear();
  // On a modern shell, hiding and showing never delete the icon. Both are modifies that change
  // only the state under mask 3, state 1 when hidden and 0 when shown, and the icon stays added.
  icon->setVisible(false);
  icon->setVisible(true);
  ASSERT_EQ(shell.calls.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shell.calls[i].message, Message::kModify);
    EXPECT_EQ(shell.calls[i].data.flags, 8u);
    EXPECT_EQ(shell.calls[i].data.stateMask, 3u);
  }
  EXPECT_EQ(shell.calls[0].data.state, 1u);
  EXPECT_EQ(shell.calls[1].data.state, 0u);
  EXPECT_TRUE(icon->Added());

  shell.calls.clear();
  // Deleting a visible icon removes it from the shell with one delete.
  delete icon;
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].message, Message::kDelete);
}

// Below version 5 the shell takes the short record, deletes and adds again for visibility and
// gets tip and icon in place of a balloon.
TEST_F(TrayIconTest, OldShellsUseTheShortRecordAndNoBalloons) {
  // Versions 0 and 4 are both below 5.
  for (uint16_t version : {0, 4}) {
    SCOPED_TRACE(version);
    FakeNotifyShell& shell = newShell(version);
    TTrayIcon* icon = make(shell);
    icon->setIcon(picture());
    icon->setVisible(true);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].message, Message::kAdd);
    EXPECT_EQ(shell.calls[0].data.size, 88u);
    EXPECT_EQ(shell.calls[0].data.flags, 7u);

    shell.calls.clear();
    // On old shells the balloon becomes two plain modifies with flags 7: the tip stays as it is
    // and no info text is sent.
    icon->setBalloonText("text");
    icon->ShowBalloon();
    ASSERT_EQ(shell.calls.size(), 2u);
    for (const auto& call : shell.calls) {
      EXPECT_EQ(call.message, Message::kModify);
      EXPECT_EQ(call.data.flags, 7u);
      EXPECT_EQ(field(call.data.info), "");
      EXPECT_EQ(field(call.data.tip), "TipHelp");
    }

    shell.calls.clear();
    // Here visibility costs a delete and a fresh add instead of a state change.
    icon->setVisible(false);
    icon->setVisible(true);
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[0].message, Message::kDelete);
    EXPECT_EQ(shell.calls[1].message, Message::kAdd);
    delete icon;
  }
}

TEST_F(TrayIconTest, TipKeepsSixtyThreeBytes) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = shown(shell);
  // 70 bytes are cut to 63 both in the stored tip and in the record, and the change is sent at
  // once because the icon is shown.
  icon->setTipHelp(repeat("a", 70));
  EXPECT_EQ(icon->TipHelp(), repeat("a", 63));
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(field(shell.calls[0].data.tip), repeat("a", 63));

  shell.calls.clear();
  // This text cuts to the same 63 bytes, so nothing is sent: the comparison with the old tip
  // happens after the cut.
  icon->setTipHelp(repeat("a", 63) + "bbb");
  EXPECT_TRUE(shell.calls.empty());

  // 40 two-byte characters: the cut falls inside the 32nd.
  icon->setTipHelp(repeat("あ", 40));
  // The record keeps 63 raw bytes, half a character included, while TipHelp drops the broken
  // character and keeps 31 whole ones.
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(std::strlen(shell.calls[0].data.tip), 63u);
  EXPECT_EQ(icon->TipHelp(), repeat("あ", 31));
}

TEST_F(TrayIconTest, BalloonTextsKeepTheirByteLimits) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = shown(shell);
  // The title is 40 × 2 = 80 bytes, cut to 63; the text runs past 255 bytes and is cut to 255.
  icon->ShowBalloon(biifInfo, repeat("題", 40), "あと25秒で" + repeat("曲", 200) + "が再生されます",
                    10);
  // back() is the second modify, the one that shows the balloon.
  const NotifyIconData& show = shell.calls.back().data;
  EXPECT_EQ(std::strlen(show.infoTitle), 63u);
  EXPECT_EQ(std::strlen(show.info), 255u);
  EXPECT_EQ(icon->BalloonText(),
            "あと25秒で" + repeat("曲", 122));  // 10 + 244 bytes, the 255th cut off
  // Everything after the cut is dropped, not just shortened.
  EXPECT_EQ(icon->BalloonText().find("が再生されます"), std::string::npos);

  shell.calls.clear();
  icon->ShowBalloon();  // the stored bytes again, the cut character included
  ASSERT_EQ(shell.calls.size(), 2u);
  // The stored bytes are resent unchanged, so both lengths stay at their limits even though
  // BalloonText reads back one byte shorter.
  EXPECT_EQ(std::strlen(shell.calls.back().data.info), 255u);
  EXPECT_EQ(std::strlen(shell.calls.back().data.infoTitle), 63u);
}

TEST_F(TrayIconTest, EmptyBalloonTextIsOneSpace) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = shown(shell);
  // With no balloon text set, the showing record gets a single space rather than an empty string.
  icon->ShowBalloon();
  EXPECT_EQ(field(shell.calls.back().data.info), " ");
}

TEST_F(TrayIconTest, EmptyTipLeavesTheTipFlagOut) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = make(shell);
  // With an empty tip the flags fall from 7 to 3, both on the add and on the later picture change.
  icon->setTipHelp("");
  icon->setIcon(picture());
  icon->setVisible(true);
  // Changing the picture of an added icon is a modify, not a second add.
  icon->setIcon(picture(Qt::blue));
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].data.flags, 3u);
  EXPECT_EQ(shell.calls[1].message, Message::kModify);
  EXPECT_EQ(shell.calls[1].data.flags, 3u);
}

TEST_F(TrayIconTest, ShowBalloonMakesTheIconVisibleFirst) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = make(shell);
  icon->setIcon(picture());
  // An icon never made visible is added first and then gets only the showing modify; the clearing
  // modify seen elsewhere is not sent after this add.
  icon->ShowBalloon(biifInfo, "title", "text", 10);
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].message, Message::kAdd);
  EXPECT_EQ(shell.calls[1].data.flags, 0x11u);
  EXPECT_EQ(field(shell.calls[1].data.info), "text");

  // Hidden in a modern shell: shown again by state, not added.
  icon->setVisible(false);
  shell.calls.clear();
  // Hidden on a modern shell, the icon is shown again by a state modify with state 0, then the
  // balloon follows, again without a clearing modify.
  icon->ShowBalloon();
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].data.flags, 8u);
  EXPECT_EQ(shell.calls[0].data.state, 0u);
  EXPECT_EQ(field(shell.calls[1].data.info), "text");
}

TEST_F(TrayIconTest, NothingToShowKeepsTheIconInvisible) {
  FakeNotifyShell& shell = newShell();
  // The test depends on there being no application icon, otherwise the fallback would give the
  // icon a picture.
  ASSERT_TRUE(QGuiApplication::windowIcon().isNull());
  TTrayIcon* icon = make(shell);
  // With no picture of its own, no owner window icon and no application icon, setVisible(true) has
  // no effect: Visible stays false, nothing is thrown and nothing is sent.
  icon->setVisible(true);
  EXPECT_FALSE(icon->Visible());
  // ShowBalloon cannot make it visible either.
  icon->ShowBalloon();
  EXPECT_FALSE(icon->Visible());
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(TrayIconTest, ClearedIconFallsBackToTheOwnerWindowThenTheApplication) {
  FakeNotifyShell& shell = newShell();
  const QIcon formIcon = picture(Qt::green);
  owner_->setWindowIcon(formIcon);
  TTrayIcon* icon = shown(shell);
  // Clearing the picture of a shown icon sends a modify that carries the owner window's icon
  // instead.
  icon->setIcon(QIcon());
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].message, Message::kModify);
  EXPECT_EQ(shell.calls[0].iconKey, owner_->windowIcon().cacheKey());

  QObject plainOwner;
  // A plain QObject owner has no window icon, so the fallback goes on to the application icon.
  TTrayIcon* unowned = new TTrayIcon(&plainOwner, shell, dialogs_);
  const QIcon appIcon = picture(Qt::yellow);
  QGuiApplication::setWindowIcon(appIcon);
  unowned->setVisible(true);
  EXPECT_EQ(shell.calls.back().message, Message::kAdd);
  EXPECT_EQ(shell.calls.back().iconKey, QGuiApplication::windowIcon().cacheKey());
  // Reset so that later tests, such as the one that asserts no application icon, start clean.
  QGuiApplication::setWindowIcon(QIcon());
}

TEST_F(TrayIconTest, AnimateRateHasAFloorOfTen) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = make(shell);
  // Values under 10 are raised to 10, while 20 is kept as given.
  icon->setAnimateRate(5);
  EXPECT_EQ(icon->AnimateRate(), 10);
  icon->setAnimateRate(20);
  EXPECT_EQ(icon->AnimateRate(), 20);
}

TEST_F(TrayIconTest, DestroyedMenusAndImageListsAreForgotten) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = make(shell);
  auto* menu = new QMenu(owner_.get());
  auto* images = new TImageList(owner_.get());
  icon->setLBPopupMenu(menu);
  icon->setRBPopupMenu(menu);
  icon->setAnimateIcons(images);
  // Destroying the menu and the image list clears the icon's pointers to them, so the icon holds
  // no pointer to a deleted object.
  delete menu;
  delete images;
  EXPECT_EQ(icon->LBPopupMenu(), nullptr);
  EXPECT_EQ(icon->RBPopupMenu(), nullptr);
  EXPECT_EQ(icon->AnimateIcons(), nullptr);
}

TEST_F(TrayIconTest, TimedOutAddIsRetried) {
  using Answer = FakeNotifyShell::Answer;
  // Only kErrorTimeout is retried; refused carries another error code and ends the attempt at
  // once.
  const Answer ok{true, 0};
  const Answer timeout{false, NotifyShell::kErrorTimeout};
  const Answer refused{false, 5};
  struct Case {
    const char* name;
    NotifyShell::SystemVersion system;
    std::vector<Answer> script;
    std::vector<Message> calls;
    bool added;
  };
  // From 5.1 on, a timed-out add is followed by a probing modify. If the probe fails too, adds are
  // repeated until one succeeds, a non-timeout error comes back, or five more have timed out. On
  // 5.0 no retry is made.
  const std::vector<Case> cases = {
      {"probe finds the icon", {5, 1}, {timeout, ok}, {Message::kAdd, Message::kModify}, true},
      {"second add",
       {5, 1},
       {timeout, timeout, ok},
       {Message::kAdd, Message::kModify, Message::kAdd},
       true},
      {"five waits",
       {6, 0},
       {timeout, timeout, timeout, timeout, timeout, timeout, timeout},
       {Message::kAdd, Message::kModify, Message::kAdd, Message::kAdd, Message::kAdd, Message::kAdd,
        Message::kAdd},
       false},
      {"other failure ends it",
       {5, 1},
       {timeout, timeout, refused},
       {Message::kAdd, Message::kModify, Message::kAdd},
       false},
      {"not a timeout", {5, 1}, {refused}, {Message::kAdd}, false},
      {"before XP", {5, 0}, {timeout}, {Message::kAdd}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNotifyShell& shell = newShell(6, c.system);
    shell.script.assign(c.script.begin(), c.script.end());
    TTrayIcon* icon = make(shell);
    icon->setIcon(picture());
    EXPECT_EQ(errorOf([&] { icon->setVisible(true); }), c.added ? "" : kRegisterError);
    EXPECT_EQ(icon->Added(), c.added);
    // Visible is set even when every add fails, so the icon counts as visible while not added.
    EXPECT_TRUE(icon->Visible());
    std::vector<Message> messages;
    for (const auto& call : shell.calls) messages.push_back(call.message);
    EXPECT_EQ(messages, c.calls);
    // A wait of 100 ms comes before the probe and before every later add.
    for (size_t i = 1; i < shell.calls.size(); ++i) {
      if (i == 2) continue;  // the second add follows the probe at once
      EXPECT_GE(shell.calls[i].at - shell.calls[i - 1].at, std::chrono::milliseconds(100));
    }
    delete icon;
  }
}

TEST_F(TrayIconTest, RefusalsRaiseTheMessageOfTheirAction) {
  using Answer = FakeNotifyShell::Answer;
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = shown(shell);
  // A refused tip modify raises the register error, yet the new tip is kept.
  shell.script = {Answer{false, 5}};
  EXPECT_EQ(errorOf([&] { icon->setTipHelp("new tip"); }), kRegisterError);
  EXPECT_EQ(icon->TipHelp(), "new tip");
  // The first answer lets the clearing modify through; the showing modify is refused and raises
  // the balloon error.
  shell.script = {Answer{true, 0}, Answer{false, 5}};
  EXPECT_EQ(errorOf([&] { icon->ShowBalloon(); }), kBalloonError);
  shell.script = {Answer{false, 5}};
  // Even when the hide is refused, Visible ends up false.
  EXPECT_EQ(errorOf([&] { icon->setVisible(false); }), kVisibilityError);
  EXPECT_FALSE(icon->Visible());
}

TEST_F(TrayIconTest, LoadingAddsOnceTheStoredSettingsAreRead) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = make(shell);
  // ReadState runs the lambda with both loading and reading set; changes made there are only
  // stored.
  icon->ReadState([&](TTrayIcon& t) {
    EXPECT_EQ(t.ComponentState() & (csLoading | csReading), csLoading | csReading);
    // While reading, the tip starts empty rather than at its default, so only a stored value sets
    // it.
    EXPECT_EQ(t.TipHelp(), "");
    t.setIcon(picture());
    t.setVisible(true);
    t.setBalloonIcon(biifInfo);
  });
  // Nothing is sent while loading.
  EXPECT_TRUE(shell.calls.empty());
  // Reading is cleared when ReadState returns, but loading lasts until Loaded().
  EXPECT_EQ(icon->ComponentState(), csLoading);
  // Loaded ends loading and makes the one add for the stored visible state.
  icon->Loaded();
  EXPECT_EQ(icon->ComponentState(), 0u);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].message, Message::kAdd);
  EXPECT_EQ(shell.calls[0].data.flags, 3u);  // no stored tip, no tooltip

  TTrayIcon* hidden = make(shell);
  // An icon whose stored state leaves it hidden sends nothing at Loaded, and its stored tip is
  // kept.
  hidden->ReadState([](TTrayIcon& t) { t.setTipHelp("TipHelp"); });
  hidden->Loaded();
  EXPECT_EQ(hidden->TipHelp(), "TipHelp");
  EXPECT_EQ(shell.calls.size(), 1u);
}

TEST_F(TrayIconTest, FailedAddAtLoadingStillEndsLoading) {
  FakeNotifyShell& shell = newShell();
  shell.script = {FakeNotifyShell::Answer{false, 5}};
  TTrayIcon* icon = make(shell);
  icon->ReadState([&](TTrayIcon& t) {
    t.setIcon(picture());
    t.setVisible(true);
  });
  // Loaded still ends loading when the add fails, and passes the register error on.
  EXPECT_EQ(errorOf([&] { icon->Loaded(); }), kRegisterError);
  EXPECT_TRUE(icon->Visible());
  EXPECT_FALSE(icon->Added());
  icon->ShowBalloon();  // makes no add: the icon counts as visible
  EXPECT_EQ(shell.calls.back().message, Message::kModify);
  // Hiding and showing again makes a fresh add, which succeeds and marks the icon added.
  icon->setVisible(false);
  icon->setVisible(true);
  EXPECT_EQ(shell.calls.back().message, Message::kAdd);
  EXPECT_TRUE(icon->Added());
}

TEST_F(TrayIconTest, DesignModeNeverReachesTheShellAndWarnsOnceAboutBalloonEvents) {
  FakeNotifyShell& shell = newShell();
  TTrayIcon* icon = make(shell, true);
  // A balloon handler read while loading in design mode gives no warning.
  icon->ReadState([](TTrayIcon& t) { t.setOnBalloonClick([](TTrayIcon*) {}); });
  icon->Loaded();
  EXPECT_TRUE(dialogs_.messages.empty());
  icon->setIcon(picture());
  icon->setVisible(true);
  icon->setTipHelp("tip");
  icon->ShowBalloon();
  // In design mode no call reaches the shell, whatever is set.
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_FALSE(icon->Added());

  // Set by hand in design mode, the first balloon handler shows one warning dialog and the second
  // shows none.
  icon->setOnBalloonShow([](TTrayIcon*) {});
  icon->setOnBalloonHide([](TTrayIcon*) {});
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text,
            "OnBalloon系イベントはWindows XP/2003などの環境でのみ有効です。\r\n"
            "作成アプリケーションの対応OSには充分注意してください。");
  EXPECT_EQ(dialogs_.messages[0].caption, "注意");
  EXPECT_EQ(dialogs_.messages[0].icon, Dialogs::Icon::Warning);
  // Deleting a design-mode icon sends nothing either.
  delete icon;
  EXPECT_TRUE(shell.calls.empty());

  TTrayIcon* running = make(shell);
  // An icon outside design mode never warns.
  running->setOnBalloonTimeout([](TTrayIcon*) {});
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

}  // namespace
