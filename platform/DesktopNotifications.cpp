/*
 * Talks to the freedesktop notification service on the session bus. Every request is an
 * asynchronous method call, and send delivers its reply to a callback on the event loop. The
 * service's NotificationClosed and ActionInvoked signals come back out as this object's closed and
 * actionInvoked. notify chains two calls, GetCapabilities and then Notify, so that whether the
 * body is escaped depends on the first answer. close sends CloseNotification and reads no reply.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The bus signal is wired straight to this object's signal, with no slot in between, so its
  // arguments pass through unchanged and the signature must stay (uint, uint).
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SIGNAL(closed(uint, uint)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SIGNAL(actionInvoked(uint, QString)));
}

// Runs `answered` with the reply once the service has answered `call`.
void DesktopNotifications::send(const QDBusMessage& call,
                                std::function<void(const QDBusMessage& reply)> answered) {
  // The watcher is a child of this object; if this object is destroyed before the reply comes, the
  // watcher goes with it and `answered` never runs.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
            // deleteLater rather than delete, because the watcher is still emitting finished while
            // this runs.
            w->deleteLater();
            answered(w->reply());
          });
}

// A service that reads markup in the body gets the text escaped, so that a clip name such as
// "<a href=...>" stays text. The capabilities are asked afresh, as the service may change.
void DesktopNotifications::notify(const QString& title, const QString& body,
                                  const QString& iconName, int timeoutMs,
                                  std::function<void(uint id)> shown,
                                  std::function<void()> failed) {
  const QDBusMessage capabilities = QDBusMessage::createMethodCall(
      kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  // Everything is captured by value, because notify returns long before the reply arrives.
  send(capabilities, [=, this](const QDBusMessage& reply) {
    // An error reply covers the cases where no service is running or the call timed out. In either
    // case Notify is never sent.
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
      failed();
      return;
    }
    const bool markup =
        reply.arguments().front().toStringList().contains(QStringLiteral("body-markup"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The arguments follow Notify's order: app name, replaces-id 0 for a new notification, icon,
    // summary, body, the action pairs of key and label, hints and timeout. With markup on, a body
    // of "A & B" is sent as "A &amp; B".
    call << QGuiApplication::applicationDisplayName() << uint(0) << iconName << title
         << (markup ? body.toHtmlEscaped() : body)
         << QStringList{QStringLiteral("default"), QString()} << QVariantMap() << timeoutMs;
    send(call, [=](const QDBusMessage& answer) {
      if (answer.type() == QDBusMessage::ErrorMessage || answer.arguments().isEmpty())
        failed();
      else
        shown(answer.arguments().front().toUInt());
    });
  });
}

void DesktopNotifications::close(uint id) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("CloseNotification"));
  call << id;
  // The pending reply is dropped, so an error from the service here is never seen.
  QDBusConnection::sessionBus().asyncCall(call);
}
