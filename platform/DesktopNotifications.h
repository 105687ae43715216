#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QDBusMessage;

/// The desktop's notification service (org.freedesktop.Notifications on the session bus).
/// Calls never wait for the service; answers and signals arrive on the event loop.
class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  /// Values of closed()'s reason.
  enum CloseReason : uint { kExpired = 1, kDismissed = 2, kClosedByCall = 3 };

  explicit DesktopNotifications(QObject* parent = nullptr);

  /// Asks for a notification with the default action (a click on it), shown for `timeoutMs`;
  /// `body` is plain text. Later `shown` gets its id, or `failed` runs when no service answers.
  void notify(const QString& title, const QString& body, const QString& iconName, int timeoutMs,
              std::function<void(uint id)> shown, std::function<void()> failed);
  /// Takes a notification away; the service then reports closed(id, kClosedByCall).
  void close(uint id);

 signals:
  void closed(uint id, uint reason);
  void actionInvoked(uint id, const QString& actionKey);

 private:
  void send(const QDBusMessage& call, std::function<void(const QDBusMessage& reply)> answered);
};
