/*
 * Carries out the shell's notify-icon requests with Qt tray icons, one QSystemTrayIcon per window
 * and id pair, kept in icons_. Mouse activations and balloon events become the shell's callback
 * messages. These are queued through the event loop to the owning window. Balloons go first to the
 * desktop notification service, whose returned ids are mapped in balloons_, so its closed and
 * action signals find their icon again. A per-icon request counter drops answers meant for
 * balloons that were replaced or closed meanwhile. Failures are kept in lastError_ until the next
 * successful call.
 */
#include <sys/utsname.h>

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/DesktopNotifications.h"
#include "platform/NotifyShell.h"

namespace {

// Hidden icons and balloons are understood, as from the shell of version 5 on.
constexpr uint16_t kShellMajorVersion = 6;
constexpr uint32_t kNotifyReasonExpired = DesktopNotifications::kExpired;
constexpr uint32_t kNotifyReasonDismissed = DesktopNotifications::kDismissed;

// Reads at most `capacity` bytes, so a field without a terminator is not overrun, and converts
// them from code-page bytes.
QString fieldText(const char* field, size_t capacity) {
  return QString::fromStdString(
      textOfCodePageBytes(std::string_view(field, strnlen(field, capacity))));
}

QString notificationIconName(uint32_t infoFlags) {
  // The whole flag value is compared, so any value other than these three exactly gives no icon
  // name.
  switch (infoFlags) {
    case kNiifInfo:
      return QStringLiteral("dialog-information");
    case kNiifWarning:
      return QStringLiteral("dialog-warning");
    case kNiifError:
      return QStringLiteral("dialog-error");
    default:
      return QString();
  }
}

QSystemTrayIcon::MessageIcon trayMessageIcon(uint32_t infoFlags) {
  // As above: only the exact values map to an icon; anything else shows none.
  switch (infoFlags) {
    case kNiifInfo:
      return QSystemTrayIcon::Information;
    case kNiifWarning:
      return QSystemTrayIcon::Warning;
    case kNiifError:
      return QSystemTrayIcon::Critical;
    default:
      return QSystemTrayIcon::NoIcon;
  }
}

// The mouse messages that one of Qt's activations stands for, in the order the shell sends them.
std::vector<intptr_t> mouseMessages(QSystemTrayIcon::ActivationReason reason) {
  // Activation reasons not listed here produce no messages.
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return {kTrayLeftButtonDown, kTrayLeftButtonUp};
    case QSystemTrayIcon::DoubleClick:
      return {kTrayLeftButtonDoubleClick, kTrayLeftButtonUp};
    case QSystemTrayIcon::Context:
      return {kTrayRightButtonDown, kTrayRightButtonUp};
    case QSystemTrayIcon::MiddleClick:
      return {kTrayMiddleButtonDown, kTrayMiddleButtonUp};
    default:
      return {};
  }
}

using IconKey = std::pair<NotifyCallbackWindow*, uint32_t>;

struct TrayEntry {
  uint32_t callbackMessage = 0;  // 0: the icon reports nothing
  std::unique_ptr<QSystemTrayIcon> tray;
  bool hidden = false;
  uint notification = 0;        // the desktop notification on show, 0: none
  uint64_t balloonRequest = 0;  // counts balloon changes, so that a late answer is dropped
};

class QtNotifyShell final : public NotifyShell {
 public:
  QtNotifyShell() {
    // context_ is the receiver, so these handlers stop when it is destroyed.
    QObject::connect(&notifications_, &DesktopNotifications::closed, &context_,
                     [this](uint id, uint reason) { notificationClosed(id, reason); });
    QObject::connect(&notifications_, &DesktopNotifications::actionInvoked, &context_,
                     [this](uint id, const QString& key) { notificationInvoked(id, key); });
  }

  bool notifyIcon(Message message, const NotifyIconData& data) override {
    const IconKey key{data.window, data.id};
    const auto it = icons_.find(key);
    // Adding a key that already exists, or modifying or deleting one that does not, fails with
    // kErrorInvalidParameter.
    if ((message == Message::kAdd) == (it != icons_.end())) return fail(kErrorInvalidParameter);
    switch (message) {
      case Message::kAdd:
        apply(add(key), key, data);
        break;
      case Message::kModify:
        apply(*it->second, key, data);
        break;
      case Message::kDelete:
        remove(it);
        break;
    }
    // Success clears the error recorded by an earlier failure.
    lastError_ = 0;
    return true;
  }

  uint32_t lastError() const override { return lastError_; }
  uint16_t shellMajorVersion() const override { return kShellMajorVersion; }

  SystemVersion systemVersion() const override {
    utsname name{};
    SystemVersion version;
    // A release such as "6.5.0-generic" gives major 6 and minor 5. If parsing fails, the default
    // values stay.
    if (uname(&name) == 0) std::sscanf(name.release, "%d.%d", &version.major, &version.minor);
    return version;
  }

 private:
  bool fail(uint32_t error) {
    lastError_ = error;
    return false;
  }

  TrayEntry& add(const IconKey& key) {
    auto entry = std::make_unique<TrayEntry>();
    entry->tray = std::make_unique<QSystemTrayIcon>();
    // The key is captured by value, and post looks the entry up again when the message is
    // delivered.
    QObject::connect(entry->tray.get(), &QSystemTrayIcon::activated, &context_,
                     [this, key](QSystemTrayIcon::ActivationReason reason) {
                       for (intptr_t message : mouseMessages(reason)) post(key, message);
                     });
    QObject::connect(entry->tray.get(), &QSystemTrayIcon::messageClicked, &context_,
                     [this, key] { post(key, kTrayBalloonUserClick); });
    // The entry lives behind a unique_ptr, so the returned reference stays valid as the map grows.
    return *icons_.emplace(key, std::move(entry)).first->second;
  }

  void remove(std::map<IconKey, std::unique_ptr<TrayEntry>>::iterator it) {
    // The balloon is closed first so its pending answers are discarded; erasing the entry then
    // destroys the tray icon.
    closeBalloon(*it->second);
    icons_.erase(it);
  }

  // Takes the fields that the flags select and that the record's layout holds.
  void apply(TrayEntry& entry, const IconKey& key, const NotifyIconData& data) {
    const bool secondLayout = data.size >= kNotifyIconDataV2Size;
    if (data.flags & kNifMessage) entry.callbackMessage = data.callbackMessage;
    // A null icon pointer clears the icon.
    if (data.flags & kNifIcon) entry.tray->setIcon(data.icon ? *data.icon : QIcon());
    if (data.flags & kNifTip)
      entry.tray->setToolTip(
          fieldText(data.tip, secondLayout ? sizeof data.tip : kNotifyIconDataV1TipBytes));
    // Only the hidden bit is taken, and only when the mask selects it.
    if (secondLayout && (data.flags & kNifState) && (data.stateMask & kNisHidden))
      entry.hidden = data.state & kNisHidden;
    // Visibility is applied again on every add or modify, even when the state field was not given.
    entry.tray->setVisible(!entry.hidden);
    if (secondLayout && (data.flags & kNifInfo)) {
      // New info always replaces the current balloon; empty info text only closes it.
      closeBalloon(entry);
      if (data.info[0] != '\0') showBalloon(entry, key, data);
    }
  }

  // The desktop's notification service shows the balloon; without one, Qt draws it by the icon.
  void showBalloon(TrayEntry& entry, const IconKey& key, const NotifyIconData& data) {
    // The request number is captured now. closeBalloon raises it, so a later answer can tell that
    // it is stale.
    const uint64_t request = entry.balloonRequest;
    const QString title = fieldText(data.infoTitle, sizeof data.infoTitle);
    const QString text = fieldText(data.info, sizeof data.info);
    const uint32_t flags = data.infoFlags;
    const int timeout = static_cast<int>(data.timeout);
    notifications_.notify(
        title, text, notificationIconName(flags), timeout,
        [this, key, request](uint id) {
          TrayEntry* current = find(key);
          // If the icon is gone or its balloon was replaced while the service answered, the
          // notification is closed again and nothing is reported.
          if (!current || current->balloonRequest != request) {
            notifications_.close(id);
            return;
          }
          // Recording the id lets closeBalloon close this notification, and lets the signal
          // handlers route its events to this key.
          current->notification = id;
          balloons_[id] = key;
          post(key, kTrayBalloonShow);
        },
        [this, key, request, title, text, flags, timeout] {
          TrayEntry* current = find(key);
          if (!current || current->balloonRequest != request) return;
          current->tray->showMessage(title, text, trayMessageIcon(flags), timeout);
          // The show is reported only when the icon is visible and a system tray exists.
          if (current->tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
            post(key, kTrayBalloonShow);
        });
  }

  void closeBalloon(TrayEntry& entry) {
    // The counter is raised even when nothing is shown, which invalidates any answer still on its
    // way.
    ++entry.balloonRequest;
    if (entry.notification == 0) return;
    // balloons_ keeps the id, so the closed signal that follows still reports the balloon as
    // hidden.
    notifications_.close(std::exchange(entry.notification, 0));
  }

  void notificationClosed(uint id, uint reason) {
    const auto it = balloons_.find(id);
    if (it == balloons_.end()) return;
    const IconKey key = it->second;
    balloons_.erase(it);
    // The field is cleared only if the entry still shows this notification, so a newer balloon
    // keeps its id.
    if (TrayEntry* entry = find(key); entry && entry->notification == id) entry->notification = 0;
    // For example, a closed signal with reason kDismissed posts kTrayBalloonTimeout, while any
    // other reason posts kTrayBalloonHide.
    const bool timedOut = reason == kNotifyReasonExpired || reason == kNotifyReasonDismissed;
    post(key, timedOut ? kTrayBalloonTimeout : kTrayBalloonHide);
  }

  // A click reports the click alone, not the closing that follows it.
  void notificationInvoked(uint id, const QString& actionKey) {
    const auto it = balloons_.find(id);
    // Only the default action counts. Erasing the id here is what makes the later closed signal
    // find nothing and report nothing.
    if (it == balloons_.end() || actionKey != QStringLiteral("default")) return;
    const IconKey key = it->second;
    balloons_.erase(it);
    if (TrayEntry* entry = find(key); entry && entry->notification == id) entry->notification = 0;
    post(key, kTrayBalloonUserClick);
  }

  TrayEntry* find(const IconKey& key) {
    const auto it = icons_.find(key);
    return it == icons_.end() ? nullptr : it->second.get();
  }

  // Reports reach the window from the event loop, one at a time, and only while it holds the
  // icon.
  void post(const IconKey& key, intptr_t message) {
    // Queued delivery means the window's callback never runs inside notifyIcon or a signal
    // handler.
    QMetaObject::invokeMethod(
        &context_,
        [this, key, message] {
          const TrayEntry* entry = find(key);
          // A deleted icon, or one with callback message 0, drops the report at delivery time.
          if (!entry || entry->callbackMessage == 0) return;
          // The callback receives the icon's callback message, its id and the event.
          key.first->trayCallback(entry->callbackMessage, key.second, message);
        },
        Qt::QueuedConnection);
  }

  QObject context_;  // owns the connections and the queued reports; declared first, goes last
  DesktopNotifications notifications_;
  std::map<IconKey, std::unique_ptr<TrayEntry>> icons_;
  std::map<uint, IconKey> balloons_;  // desktop notification id: the icon that asked for it
  uint32_t lastError_ = 0;
};

}  // namespace

std::unique_ptr<NotifyShell> createNotifyShell() { return std::make_unique<QtNotifyShell>(); }
