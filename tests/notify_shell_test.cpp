// The real notification shell against a notification service on the session bus that this test
// provides itself. Run under private_session_bus.sh (CTest does), a private session bus on which
// no installed service can start.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TrayTestDialogs.h"
#include "tests/SilentService.h"
#include "components/TrayIcon.h"
#include "platform/NotifyShell.h"

namespace {

// The fixed bus name and object path the shell calls; the test registers its own object under
// them.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Records Notify and CloseNotification calls and sends the service's signals on request.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // One recorded Notify call; id is the value Notify returned to the caller.
  struct Notice {
    QString appName;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    int timeout;
    uint id;
  };

  std::vector<Notice> notices;
  std::vector<uint> closes;
  // Reported by GetCapabilities on every call; a test appends "body-markup" between balloons to
  // switch escaping on.
  QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")};

 public slots:
  // The replaces-id and hints arguments are ignored; ids start at 1 and only grow while this
  // object lives.
  uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap&, int timeout) {
    notices.push_back({appName, icon, summary, body, actions, timeout, ++lastId_});
    return lastId_;
  }
  // Emits a close with reason 3 at once, so the shell hears about the close it asked for.
  void CloseNotification(uint id) {
    closes.push_back(id);
    emit NotificationClosed(id, 3);
  }
  QStringList GetCapabilities() { return capabilities; }

 signals:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& actionKey);

 private:
  uint lastId_ = 0;
};

// Pumps events for up to 10 s and returns the final check, so a condition that turns true at the
// last moment still passes.
bool waitFor(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return condition();
}

// Pumps events for a fixed time; used before an exact comparison so that unwanted late events have
// a chance to show.
void spin(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class NotifyShellTest : public ::testing::Test {
 protected:
  // The service is registered before the shell is created, so the shell finds it from the start.
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "needs a session bus: run under private_session_bus.sh";
    ASSERT_TRUE(serviceBus_.registerObject(
        kPath, &service_, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(serviceBus_.registerService(kService));
    shell_ = createNotifyShell();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    // icon_ is never deleted directly; resetting owner_ is what removes it, as the removal test
    // relies on.
    icon_ = new TTrayIcon(owner_.get(), *shell_, dialogs_);
    icon_->setIcon(QIcon(pixmap));
    icon_->setBalloonIcon(biifInfo);
    // Each balloon callback appends its own name to events_, so tests compare whole event
    // sequences.
    for (auto [name, setter] : {std::pair{"show", &TTrayIcon::setOnBalloonShow},
                                {"hide", &TTrayIcon::setOnBalloonHide},
                                {"timeout", &TTrayIcon::setOnBalloonTimeout},
                                {"click", &TTrayIcon::setOnBalloonClick}})
      (icon_->*setter)([this, name = std::string(name)](TTrayIcon*) { events_.push_back(name); });
    icon_->setVisible(true);
  }
  void TearDown() override {
    // The owner goes first, while the service is still registered, so the closing of a shown
    // balloon can still reach it.
    owner_.reset();
    serviceBus_.unregisterService(kService);
    serviceBus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
  }

  // A separate named connection keeps the fake service off the shell's own session connection;
  // TearDown disconnects it by that name.
  QDBusConnection serviceBus_ =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification-service");
  NotificationService service_;
  TrayTestDialogs dialogs_;
  std::unique_ptr<NotifyShell> shell_;
  std::unique_ptr<QWidget> owner_ = std::make_unique<QWidget>();
  TTrayIcon* icon_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(NotifyShellTest, BalloonArrivesWithTitleTextIconAndTime) {
  icon_->setBalloonTitle("自動放送が始まります");
  icon_->setBalloonText("あと25秒で[ファイル名]が再生されます");
  icon_->ShowBalloon();
  ASSERT_TRUE(waitFor([&] { return service_.notices.size() == 1; }));
  const NotificationService::Notice& notice = service_.notices[0];
  EXPECT_EQ(notice.summary.toStdString(), "自動放送が始まります");
  EXPECT_EQ(notice.body.toStdString(), "あと25秒で[ファイル名]が再生されます");
  EXPECT_EQ(notice.icon, "dialog-information");
  // Without an explicit time the balloon asks for 10000 ms; given seconds are multiplied by 1000,
  // as 12 becoming 12000 shows.
  EXPECT_EQ(notice.timeout, 10000);
  EXPECT_TRUE(notice.actions.contains("default"));
  ASSERT_TRUE(waitFor([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, std::vector<std::string>{"show"});

  // A click reports the click only, not the closing that follows.
  emit service_.ActionInvoked(notice.id, "default");
  emit service_.NotificationClosed(notice.id, 2);
  ASSERT_TRUE(waitFor([&] { return events_.size() == 2; }));
  spin(100);
  EXPECT_EQ(events_, (std::vector<std::string>{"show", "click"}));
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(NotifyShellTest, NextBalloonTakesTheOneOnShowAway) {
  icon_->ShowBalloon(biifWarning, "first", "one", 12);
  ASSERT_TRUE(waitFor([&] { return events_.size() == 1; }));
  icon_->ShowBalloon(biifError, "second", "two", 10);
  ASSERT_TRUE(waitFor([&] { return service_.notices.size() == 2 && events_.size() == 3; }));
  // Showing the second balloon closes the first; the service's close signal produces the "hide"
  // between the two "show" events.
  EXPECT_EQ(service_.closes, std::vector<uint>{service_.notices[0].id});
  EXPECT_EQ(service_.notices[0].icon, "dialog-warning");
  EXPECT_EQ(service_.notices[0].timeout, 12000);
  EXPECT_EQ(service_.notices[1].icon, "dialog-error");
  EXPECT_EQ(service_.notices[1].summary, "second");
  EXPECT_EQ(events_, (std::vector<std::string>{"show", "hide", "show"}));

  // A close with reason 1 is reported as a timeout.
  emit service_.NotificationClosed(service_.notices[1].id, 1);
  ASSERT_TRUE(waitFor([&] { return events_.size() == 4; }));
  EXPECT_EQ(events_.back(), "timeout");
}

TEST_F(NotifyShellTest, EmptyTextShowsOneSpace) {
  icon_->ShowBalloon();
  ASSERT_TRUE(waitFor([&] { return service_.notices.size() == 1; }));
  // Empty text is sent as a single space, never as an empty body.
  EXPECT_EQ(service_.notices[0].body, " ");
}

TEST_F(NotifyShellTest, RemovingTheIconTakesItsBalloonAway) {
  icon_->ShowBalloon(biifInfo, "title", "text", 10);
  ASSERT_TRUE(waitFor([&] { return events_.size() == 1; }));
  owner_.reset();
  // Destroying the owner closes the balloon on the service by its id.
  ASSERT_TRUE(waitFor([&] { return service_.closes.size() == 1; }));
  EXPECT_EQ(service_.closes[0], service_.notices[0].id);
}

// Markup in a clip name stays text, escaped only for a service that reads markup.
TEST_F(NotifyShellTest, BodyMarkupIsEscapedWhereTheServiceReadsIt) {
  const std::string text = "あと25秒で<a href=\"x\">A&B</a>が再生されます";
  icon_->ShowBalloon(biifInfo, "<b>title</b>", text, 10);
  ASSERT_TRUE(waitFor([&] { return service_.notices.size() == 1; }));
  EXPECT_EQ(service_.notices[0].body.toStdString(), text);

  // Capabilities are asked again for each balloon, so adding one between calls changes only the
  // second notice.
  service_.capabilities << QStringLiteral("body-markup");
  icon_->ShowBalloon(biifInfo, "<b>title</b>", text, 10);
  ASSERT_TRUE(waitFor([&] { return service_.notices.size() == 2; }));
  EXPECT_EQ(service_.notices[1].body.toStdString(),
            "あと25秒で&lt;a href=&quot;x&quot;&gt;A&amp;B&lt;/a&gt;が再生されます");
  EXPECT_EQ(service_.notices[1].summary, "<b>title</b>");  // the summary is never markup
}

// No notification service: Qt's own balloon by the icon takes over, and the caller gets no error.
TEST_F(NotifyShellTest, WithoutAServiceTheBalloonRequestStillSucceeds) {
  // The wait makes sure the name is gone from the bus before the balloon is requested.
  serviceBus_.unregisterService(kService);
  ASSERT_TRUE(waitFor([] {
    return !QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value();
  }));
  icon_->ShowBalloon(biifInfo, "title", "text", 10);
  spin(300);
  EXPECT_TRUE(service_.notices.empty());
  EXPECT_TRUE(icon_->Added());
}

// A service that takes every call and never answers holds up neither the caller nor the event
// loop.
TEST_F(NotifyShellTest, ASilentServiceHoldsNothingUp) {
  serviceBus_.unregisterService(kService);
  // Takes the same bus name but never answers any call.
  SilentService silent({kService});
  ASSERT_TRUE(silent.ready());
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longestGap = 0;
  // Ticks every 10 ms and records the longest gap between ticks; any stall of the event loop shows
  // up as a long gap.
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, clock.elapsed() - last);
    last = clock.elapsed();
  });
  beat.start(10);
  for (int i = 0; i < 3; ++i) {
    icon_->ShowBalloon(biifInfo, "title", "text " + std::to_string(i), 10);
    spin(500);
  }
  // Far below the 25 s that a call waits for its answer.
  EXPECT_LT(longestGap, 2000);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_TRUE(icon_->Added());
}

// Runs without a notification service and checks only the shell's bookkeeping of icon records.
TEST(NotifyShellContract, RefusesRecordsItCannotTake) {
  std::unique_ptr<NotifyShell> shell = createNotifyShell();
  EXPECT_GE(shell->shellMajorVersion(), 5);
  EXPECT_GT(shell->systemVersion().major, 0);

  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::green);
  const QIcon picture(pixmap);
  NotifyIconData data;
  data.size = kNotifyIconDataV2Size;
  data.id = 7;
  data.flags = kNifIcon | kNifTip;
  data.icon = &picture;
  std::strcpy(data.tip, "tip");
  using Message = NotifyShell::Message;
  // Modifying an icon that was never added fails with an invalid-parameter error.
  EXPECT_FALSE(shell->notifyIcon(Message::kModify, data));
  EXPECT_EQ(shell->lastError(), NotifyShell::kErrorInvalidParameter);
  // A successful call resets lastError to 0.
  EXPECT_TRUE(shell->notifyIcon(Message::kAdd, data));
  EXPECT_EQ(shell->lastError(), 0u);
  // A second add of the same id fails, and so does a second delete below.
  EXPECT_FALSE(shell->notifyIcon(Message::kAdd, data));
  EXPECT_TRUE(shell->notifyIcon(Message::kModify, data));
  EXPECT_TRUE(shell->notifyIcon(Message::kDelete, data));
  EXPECT_FALSE(shell->notifyIcon(Message::kDelete, data));
  EXPECT_EQ(shell->lastError(), NotifyShell::kErrorInvalidParameter);
}

}  // namespace

#include "notify_shell_test.moc"
