#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SIGNAL(closed(uint, uint)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SIGNAL(actionInvoked(uint, QString)));
}

void DesktopNotifications::notify(const QString& title, const QString& body,
                                  const QString& iconName, int timeoutMs,
                                  std::function<void(uint id)> shown,
                                  std::function<void()> failed) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << QGuiApplication::applicationDisplayName() << uint(0) << iconName << title << body
       << QStringList{QStringLiteral("default"), QString()} << QVariantMap() << timeoutMs;
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [shown = std::move(shown), failed = std::move(failed)](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError())
              failed();
            else
              shown(reply.value());
          });
}

void DesktopNotifications::close(uint id) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("CloseNotification"));
  call << id;
  QDBusConnection::sessionBus().asyncCall(call);
}
