// The real notification shell in a real notification area: an X server (xvfb-run), the trayer
// panel as the tray host and xdotool for the pointer. Skips when those tools are missing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TrayTestDialogs.h"
#include "components/TrayIcon.h"
#include "platform/NotifyShell.h"

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return condition();
}

// The window in which Qt draws a tray icon, once the tray host has taken it in.
QWidget* trayWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits("QSystemTrayIconSys") && widget->isVisible()) return widget;
  return nullptr;
}

class TrayHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (xvfb-run)";
    for (const char* tool : {"trayer", "xdotool"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is missing";
    if (startsWithHost()) startHost();
    if (HasFatalFailure()) return;

    shell_ = createNotifyShell();
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    icon_ = new TTrayIcon(owner_.get(), *shell_, dialogs_);
    icon_->setIcon(QIcon(pixmap));
    icon_->setOnMouseDown([this](TTrayIcon*, TMouseButton button, TShiftState, int x, int y) {
      downs_.push_back(button);
      pointer_ = QPoint(x, y);
    });
    icon_->setOnMouseUp(
        [this](TTrayIcon*, TMouseButton button, TShiftState, int, int) { ups_.push_back(button); });
    icon_->setOnDblClick([this](TTrayIcon*) { ++doubleClicks_; });
    icon_->setVisible(true);
    if (startsWithHost()) waitUntilDocked();
  }

  virtual bool startsWithHost() const { return true; }

  void startHost() {
    host_.start("trayer", {"--edge", "top", "--align", "left", "--widthtype", "request", "--height",
                           "32", "--SetDockType", "false"});
    ASSERT_TRUE(host_.waitForStarted());
    ASSERT_TRUE(waitFor(QSystemTrayIcon::isSystemTrayAvailable)) << "the tray host did not start";
  }

  void waitUntilDocked() {
    ASSERT_TRUE(waitFor([] { return trayWindow() != nullptr; })) << "the icon did not dock";
    waitFor([] { return false; }, 300);  // let the host lay the icon out
  }

  void TearDown() override {
    owner_.reset();
    if (host_.state() == QProcess::NotRunning) return;
    host_.kill();
    host_.waitForFinished();
    waitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
  }

  // Clicks `button` (1 left, 2 middle, 3 right) `repeat` times on the docked icon.
  void click(int button, int repeat = 1) {
    const QString window = QString::number(trayWindow()->winId());
    QProcess::execute("xdotool",
                      {"mousemove", "--window", window, "5", "5", "click", "--repeat",
                       QString::number(repeat), "--delay", "50", QString::number(button)});
  }

  QProcess host_;
  TrayTestDialogs dialogs_;
  std::unique_ptr<NotifyShell> shell_;
  std::unique_ptr<QWidget> owner_ = std::make_unique<QWidget>();
  TTrayIcon* icon_ = nullptr;
  std::vector<TMouseButton> downs_;
  std::vector<TMouseButton> ups_;
  int doubleClicks_ = 0;
  QPoint pointer_;
};

TEST_F(TrayHostTest, ClicksOnTheIconBecomeItsEvents) {
  click(1);
  ASSERT_TRUE(waitFor([&] { return ups_.size() == 1; }));
  EXPECT_EQ(downs_, std::vector<TMouseButton>{mbLeft});
  EXPECT_EQ(ups_, std::vector<TMouseButton>{mbLeft});
  const QWidget* window = trayWindow();
  EXPECT_EQ(pointer_, window->mapToGlobal(QPoint(5, 5)));

  click(2);
  ASSERT_TRUE(waitFor([&] { return ups_.size() == 2; }));
  EXPECT_EQ(downs_.back(), mbMiddle);

  click(1, 2);
  ASSERT_TRUE(waitFor([&] { return doubleClicks_ == 1; }));
  EXPECT_TRUE(dialogs_.errors.empty());
}

// A real press and release of the right button: the menu opens and stays open until the item is
// chosen with the pointer, as a user chooses it.
TEST_F(TrayHostTest, RightClickOpensTheMenuUntilAnItemIsChosen) {
  auto* menu = new QMenu(owner_.get());
  QAction* about = menu->addAction("バージョン情報(&V)");
  bool chosen = false;
  QObject::connect(about, &QAction::triggered, [&] { chosen = true; });
  icon_->setRBPopupMenu(menu);
  bool looked = false;
  bool openAfterASecond = false;
  // The menu runs a loop of its own while it is open; the look runs from there.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
    QTimer::singleShot(1000, menu, [&] {
      looked = true;
      openAfterASecond = menu->isVisible();
      if (!openAfterASecond) return;
      const QPoint item = menu->mapToGlobal(menu->actionGeometry(about).center());
      QProcess::execute("xdotool", {"mousemove", QString::number(item.x()),
                                    QString::number(item.y()), "click", "1"});
    });
  });
  click(3);
  ASSERT_TRUE(waitFor([&] { return looked && (chosen || !openAfterASecond); }))
      << "the menu never opened";
  EXPECT_TRUE(openAfterASecond) << "the menu closed by itself";
  EXPECT_TRUE(waitFor([&] { return chosen; })) << "the item was not chosen";
  EXPECT_TRUE(downs_.empty());
}

// No notification service on the bus: Qt draws the balloon by the icon.
TEST_F(TrayHostTest, WithoutANotificationServiceTheBalloonShowsByTheIcon) {
  bool shown = false;
  icon_->setOnBalloonShow([&](TTrayIcon*) { shown = true; });
  icon_->ShowBalloon(biifInfo, "自動放送が始まります", "あと25秒で[ファイル名]が再生されます", 10);
  ASSERT_TRUE(waitFor([&] { return shown; }));
  const auto widgets = QApplication::topLevelWidgets();
  EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(),
                          [](QWidget* w) { return w->inherits("QBalloonTip") && w->isVisible(); }));
}

// A desktop without a tray host (GNOME without an extension): the icon counts as shown, balloons
// raise nothing, and the icon docks once a tray host starts.
class NoTrayHostTest : public TrayHostTest {
 protected:
  bool startsWithHost() const override { return false; }
};

TEST_F(NoTrayHostTest, IconWaitsForAHost) {
  EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_TRUE(icon_->Added());
  icon_->ShowBalloon(biifInfo, "自動放送が始まります", "あと25秒で[ファイル名]が再生されます", 10);
  waitFor([] { return false; }, 300);
  EXPECT_TRUE(dialogs_.errors.empty());

  startHost();
  waitUntilDocked();
  click(1);
  ASSERT_TRUE(waitFor([&] { return ups_.size() == 1; }));
}

// A StatusNotifier host (KDE Plasma, or GNOME with its extension) as the tray host sees it: the
// watcher that the host keeps on the bus, which takes the icon's registration. It answers from a
// thread of its own, as the icon's set-up asks it synchronously.
class StatusNotifierWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const {
    const std::lock_guard lock(mutex_);
    return items_;
  }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    const std::lock_guard lock(mutex_);
    items_ << (service.startsWith('/') ? message.service() : service);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  mutable std::mutex mutex_;
  QStringList items_;
};

class StatusNotifierHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (xvfb-run)";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing";
    // Registered before the move: the bus gives the object a helper child, which can only be
    // made in the object's own thread and then moves with it.
    ASSERT_TRUE(hostBus_.registerObject("/StatusNotifierWatcher", &watcher_,
                                        QDBusConnection::ExportAllSlots |
                                            QDBusConnection::ExportAllSignals |
                                            QDBusConnection::ExportAllProperties));
    watcherThread_.start();
    watcher_.moveToThread(&watcherThread_);
    ASSERT_TRUE(hostBus_.registerService("org.kde.StatusNotifierWatcher"));
    shell_ = createNotifyShell();
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    icon_ = new TTrayIcon(owner_.get(), *shell_, dialogs_);
    icon_->setIcon(QIcon(pixmap));
    icon_->setVisible(true);
    ASSERT_TRUE(waitFor([this] { return !watcher_.items().isEmpty(); }))
        << "the icon did not register with the host";
  }
  void TearDown() override {
    owner_.reset();
    hostBus_.unregisterService("org.kde.StatusNotifierWatcher");
    hostBus_.unregisterObject("/StatusNotifierWatcher");
    QDBusConnection::disconnectFromBus("status-notifier-host");
    watcherThread_.quit();
    watcherThread_.wait();
  }

  QThread watcherThread_;
  StatusNotifierWatcher watcher_;
  QDBusConnection hostBus_ =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, "status-notifier-host");
  TrayTestDialogs dialogs_;
  std::unique_ptr<NotifyShell> shell_;
  std::unique_ptr<QWidget> owner_ = std::make_unique<QWidget>();
  TTrayIcon* icon_ = nullptr;
};

// The host asks for the icon's menu (a right click on its own drawing of the icon): the menu opens
// and stays open until the item is chosen with the pointer.
TEST_F(StatusNotifierHostTest, TheHostsAskOpensTheMenuUntilAnItemIsChosen) {
  auto* menu = new QMenu(owner_.get());
  QAction* about = menu->addAction("バージョン情報(&V)");
  bool chosen = false;
  QObject::connect(about, &QAction::triggered, [&] { chosen = true; });
  icon_->setRBPopupMenu(menu);
  bool looked = false;
  bool openAfterASecond = false;
  QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
    QTimer::singleShot(1000, menu, [&] {
      looked = true;
      openAfterASecond = menu->isVisible();
      if (!openAfterASecond) return;
      const QPoint item = menu->mapToGlobal(menu->actionGeometry(about).center());
      QProcess::execute("xdotool", {"mousemove", QString::number(item.x()),
                                    QString::number(item.y()), "click", "1"});
    });
  });
  QDBusMessage ask = QDBusMessage::createMethodCall(
      watcher_.items().front(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu");
  ask << 100 << 100;
  hostBus_.asyncCall(ask);
  ASSERT_TRUE(waitFor([&] { return looked && (chosen || !openAfterASecond); }))
      << "the menu never opened";
  EXPECT_TRUE(openAfterASecond) << "the menu closed by itself";
  EXPECT_TRUE(waitFor([&] { return chosen; })) << "the item was not chosen";
}

}  // namespace

#include "notify_shell_tray_test.moc"
