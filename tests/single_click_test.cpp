/*
 * Tests how TTrayIcon turns tray messages, sent through FakeNotifyShell, into events. A left
 * release starts a TSingleClick child that holds back OnClick for the double-click interval, here
 * shortened to 100 ms. A double-click message cancels that wait and fires OnDblClick. Other
 * messages map to mouse and balloon callbacks, and exceptions thrown by handlers end up in the
 * fake dialogs' error list. MenuTest adds popup menus that open on a press, picked by a timer
 * because the menu blocks the send.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "FakeNotifyShell.h"
#include "TrayTestDialogs.h"
#include "components/SingleClick.h"
#include "components/TrayCallbackWindow.h"
#include "components/TrayIcon.h"

namespace {

// Shortened so each test waits only briefly; kWaitMs is built on top of it.
constexpr int kDoubleClickMs = 100;
// 50 ms past the double-click time, so a click scheduled for that time has surely fired by then.
constexpr int kWaitMs = kDoubleClickMs + 50;

void spin(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until every click wait of `icon` has ended, however late its timer runs.
void settle(TTrayIcon* icon) {
  QElapsedTimer timer;
  timer.start();
  // The wait is over when no TSingleClick child is left. The 10 s cap stops a wait that never ends
  // from hanging the test.
  while (!icon->findChildren<TSingleClick*>().isEmpty() && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents alone does not run deferred deletes, so they are flushed here to let finished
    // waits actually disappear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class ClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The interval is set before the icon is built, so the icon's waits use 100 ms.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(kDoubleClickMs);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    // owner_ is the icon's parent and deletes it at the end, unless a test deletes it first.
    icon_ = new TTrayIcon(owner_.get(), shell_, dialogs_);
    icon_->setIcon(QIcon(pixmap));
    icon_->setVisible(true);
  }

  void send(intptr_t what) { shell_.send(icon_->IconID(), what); }
  void sendAll(std::initializer_list<intptr_t> messages) {
    for (intptr_t m : messages) send(m);
  }
  // Records events as short names.
  void recordClicks() {
    icon_->setOnClick([this](TTrayIcon* sender) {
      EXPECT_EQ(sender, icon_);
      events_.push_back("click");
      // clickAfter_ measures the time from the last release() call to OnClick firing.
      clickAfter_ = sinceRelease_.elapsed();
    });
    icon_->setOnDblClick([this](TTrayIcon*) { events_.push_back("dblclick"); });
  }
  void release() {
    sinceRelease_.start();
    send(kTrayLeftButtonUp);
  }

  FakeNotifyShell shell_;
  TrayTestDialogs dialogs_;
  std::unique_ptr<QWidget> owner_ = std::make_unique<QWidget>();
  TTrayIcon* icon_ = nullptr;
  std::vector<std::string> events_;
  QElapsedTimer sinceRelease_;
  qint64 clickAfter_ = -1;
};

TEST_F(ClickTest, SingleClickComesAfterTheDoubleClickTime) {
  recordClicks();
  // One press and release with no second click must fire OnClick only after the double-click time,
  // and exactly once.
  send(kTrayLeftButtonDown);
  release();
  EXPECT_TRUE(icon_->ClickPending());
  spin(kWaitMs / 2);
  EXPECT_TRUE(events_.empty());
  settle(icon_);
  EXPECT_EQ(events_, std::vector<std::string>{"click"});
  // The click must have waited at least kWaitMs from the release.
  EXPECT_GE(clickAfter_, kWaitMs);
  EXPECT_FALSE(icon_->ClickPending());
}

TEST_F(ClickTest, ClickSequences) {
  struct Case {
    const char* name;
    bool withDblClick;
    std::vector<intptr_t> messages;
    std::vector<std::string> events;
  };
  // A double click gives only dblclick. Without an OnDblClick handler it gives nothing at all. A
  // third press and release after it starts a fresh wait that ends in click.
  const std::vector<intptr_t> doubleClick = {kTrayLeftButtonDown, kTrayLeftButtonUp,
                                             kTrayLeftButtonDoubleClick, kTrayLeftButtonUp};
  std::vector<intptr_t> tripleClick = doubleClick;
  tripleClick.insert(tripleClick.end(), {kTrayLeftButtonDown, kTrayLeftButtonUp});
  const std::vector<Case> cases = {
      {"double click", true, doubleClick, {"dblclick"}},
      {"double click, OnClick only", false, doubleClick, {}},
      {"triple click", true, tripleClick, {"dblclick", "click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    recordClicks();
    // Removing the OnDblClick handler checks that the double click is still taken even when nobody
    // listens for it.
    if (!c.withDblClick) icon_->setOnDblClick(nullptr);
    for (intptr_t m : c.messages) send(m);
    settle(icon_);
    EXPECT_EQ(events_, c.events);
    EXPECT_FALSE(icon_->ClickPending());
  }
}

TEST_F(ClickTest, OnMouseUpTakesTheReleaseButNotTheDoubleClick) {
  recordClicks();
  std::vector<TMouseButton> buttons;
  // Both releases reach OnMouseUp with the left shift state and the cursor position.
  icon_->setOnMouseUp([&](TTrayIcon*, TMouseButton button, TShiftState shift, int x, int y) {
    buttons.push_back(button);
    EXPECT_EQ(shift, ssLeft);
    EXPECT_EQ(QPoint(x, y), QCursor::pos());
  });
  sendAll({kTrayLeftButtonDown, kTrayLeftButtonUp, kTrayLeftButtonDoubleClick, kTrayLeftButtonUp});
  spin(kWaitMs * 2);  // no wait starts, so a late OnClick would show here
  EXPECT_EQ(buttons, (std::vector<TMouseButton>{mbLeft, mbLeft}));
  EXPECT_EQ(events_, std::vector<std::string>{"dblclick"});
  EXPECT_TRUE(icon_->ClickPending());  // set by the double-click message, cleared by no release
}

// Disabling the icon drops the waiting click at once. A double-click message that arrives later
// produces nothing.
TEST_F(ClickTest, DisablingDropsThePendingClick) {
  recordClicks();
  sendAll({kTrayLeftButtonDown, kTrayLeftButtonUp});
  icon_->setEnabled(false);
  EXPECT_FALSE(icon_->ClickPending());
  sendAll({kTrayLeftButtonDoubleClick});
  settle(icon_);
  EXPECT_TRUE(events_.empty());
}

TEST_F(ClickTest, DestroyingTheIconDropsThePendingClick) {
  recordClicks();
  sendAll({kTrayLeftButtonDown, kTrayLeftButtonUp});
  // Deleting the icon must also end its wait, so no OnClick fires after it is gone.
  delete icon_;
  spin(kWaitMs * 2);
  EXPECT_TRUE(events_.empty());
}

// An exception from OnClick goes to the error box and still clears the pending click.
TEST_F(ClickTest, FailingOnClickShowsTheErrorAndLeavesNoClickMarked) {
  icon_->setOnClick([](TTrayIcon*) { throw ENotifyIconError("handler failed"); });
  sendAll({kTrayLeftButtonDown, kTrayLeftButtonUp});
  settle(icon_);
  EXPECT_EQ(dialogs_.errors, std::vector<std::string>{"handler failed"});
  EXPECT_FALSE(icon_->ClickPending());
}

TEST_F(ClickTest, MessagesBecomeEvents) {
  std::vector<std::string> seen;
  auto mouse = [&](const char* kind) {
    return [&seen, kind](TTrayIcon*, TMouseButton button, TShiftState shift, int x, int y) {
      EXPECT_EQ(QPoint(x, y), QCursor::pos());
      seen.push_back(std::string(kind) + " " + std::to_string(button) + " " +
                     std::to_string(shift));
    };
  };
  auto named = [&](const char* kind) {
    return [&seen, kind](TTrayIcon*) { seen.push_back(kind); };
  };
  icon_->setOnMouseDown(mouse("down"));
  icon_->setOnMouseUp(mouse("up"));
  icon_->setOnMouseMove([&](TTrayIcon*, TShiftState shift, int, int) {
    seen.push_back("move " + std::to_string(shift));
  });
  icon_->setOnBalloonShow(named("show"));
  icon_->setOnBalloonHide(named("hide"));
  icon_->setOnBalloonTimeout(named("timeout"));
  icon_->setOnBalloonClick(named("balloon click"));
  // Expected strings read "kind button shift". Right and middle double clicks, and a message not
  // in this list, produce no event.
  const struct {
    intptr_t message;
    const char* event;
  } cases[] = {
      {kTrayMouseMove, "move 0"},
      {kTrayLeftButtonDown, "down 0 1"},
      {kTrayRightButtonDown, "down 1 2"},
      {kTrayRightButtonUp, "up 1 2"},
      {kTrayRightButtonDoubleClick, ""},
      {kTrayMiddleButtonDown, "down 2 4"},
      {kTrayMiddleButtonUp, "up 2 4"},
      {kTrayMiddleButtonDoubleClick, ""},
      {kTrayBalloonShow, "show"},
      {kTrayBalloonHide, "hide"},
      {kTrayBalloonTimeout, "timeout"},
      {kTrayBalloonUserClick, "balloon click"},
      {0x7FFF, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    seen.clear();
    send(c.message);
    EXPECT_EQ(seen, c.event[0] ? std::vector<std::string>{c.event} : std::vector<std::string>{});
  }

  seen.clear();
  // Each of these is ignored: a message for another icon ID, a different message number (the third
  // argument), and any message while the icon is disabled.
  shell_.send(icon_->IconID() + 1, kTrayMiddleButtonDown);    // no such icon
  shell_.send(icon_->IconID(), kTrayMiddleButtonDown, 1225);  // not the tray message
  icon_->setEnabled(false);
  send(kTrayMiddleButtonDown);
  EXPECT_TRUE(seen.empty());
}

TEST_F(ClickTest, FailingHandlerGoesToTheErrorBox) {
  icon_->setOnMouseDown([](TTrayIcon*, TMouseButton, TShiftState, int, int) {
    throw ENotifyIconError("down failed");
  });
  // An exception from OnMouseDown is shown in the error box instead of escaping from send().
  send(kTrayMiddleButtonDown);
  EXPECT_EQ(dialogs_.errors, std::vector<std::string>{"down failed"});
}

// Opens menus on the press; `choose` picks the first item of whatever menu pops up.
class MenuTest : public ClickTest {
 protected:
  void SetUp() override {
    ClickTest::SetUp();
    // The menu is parented to owner_. OnMouseDown records every press, so a test can show that a
    // press which opened a menu never reached it.
    menu_ = new QMenu(owner_.get());
    QAction* about = menu_->addAction("バージョン情報(&V)");
    QObject::connect(about, &QAction::triggered, [this] { chosen_ = true; });
    icon_->setOnMouseDown([this](TTrayIcon*, TMouseButton button, TShiftState, int, int) {
      downs_.push_back(button);
    });
  }
  void chooseWhenOpen() {
    // The 50 ms timer runs inside the menu's own loop, since send() blocks until the menu closes.
    // It picks whatever popup is active and triggers its first item.
    QTimer::singleShot(50, [this] {
      if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        openedAt_ = popup->pos();
        openedMenu_ = popup;
        popup->actions().front()->trigger();
        popup->close();
      }
    });
  }

  QMenu* menu_ = nullptr;
  bool chosen_ = false;
  QMenu* openedMenu_ = nullptr;
  QPoint openedAt_;
  std::vector<TMouseButton> downs_;
};

TEST_F(MenuTest, RightPressOpensTheMenuAtThePointer) {
  QWidget other;
  owner_->show();
  other.show();
  // Another window is active at the press. The check at the end shows that the owner is made
  // active before the menu shows.
  QApplication::setActiveWindow(&other);
  QWidget* activeAtOpen = nullptr;
  QObject::connect(menu_, &QMenu::aboutToShow,
                   [&] { activeAtOpen = QApplication::activeWindow(); });
  icon_->setRBPopupMenu(menu_);
  chooseWhenOpen();
  send(kTrayRightButtonDown);  // returns once the menu has closed
  EXPECT_TRUE(chosen_);
  EXPECT_EQ(openedMenu_, menu_);
  EXPECT_EQ(openedAt_, QCursor::pos());
  EXPECT_TRUE(downs_.empty());
  EXPECT_EQ(activeAtOpen, owner_.get());
}

TEST_F(MenuTest, LeftPressOpensItsOwnMenu) {
  icon_->setLBPopupMenu(menu_);
  chooseWhenOpen();
  send(kTrayLeftButtonDown);
  EXPECT_TRUE(chosen_);
  EXPECT_TRUE(downs_.empty());
}

TEST_F(MenuTest, WithoutAutoPopupThePressIsAnEvent) {
  icon_->setRBPopupMenu(menu_);
  icon_->setLBPopupMenu(menu_);
  // With auto popup off, even presses that have menus become plain OnMouseDown events, in the
  // order they were sent.
  icon_->setAutoPopup(false);
  send(kTrayRightButtonDown);
  send(kTrayLeftButtonDown);
  EXPECT_FALSE(chosen_);
  EXPECT_EQ(downs_, (std::vector<TMouseButton>{mbRight, mbLeft}));
}

TEST_F(MenuTest, MiddlePressNeverOpensAMenu) {
  icon_->setRBPopupMenu(menu_);
  icon_->setLBPopupMenu(menu_);
  // A middle press reaches OnMouseDown even though both menus are set.
  send(kTrayMiddleButtonDown);
  EXPECT_FALSE(chosen_);
  EXPECT_EQ(downs_, std::vector<TMouseButton>{mbMiddle});
}

}  // namespace
