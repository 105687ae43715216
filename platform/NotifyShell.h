#pragma once

#include <cstdint>
#include <memory>

#include "platform/NotifyIconData.h"

/// Where the shell sends what happens to an icon: the record's callback message, the icon's id
/// as the first parameter and a TrayNotification as the second. Called on the user-interface
/// thread, from the event loop, one message at a time.
class NotifyCallbackWindow {
 public:
  NotifyCallbackWindow() = default;
  NotifyCallbackWindow(const NotifyCallbackWindow&) = delete;
  NotifyCallbackWindow& operator=(const NotifyCallbackWindow&) = delete;
  virtual ~NotifyCallbackWindow() = default;

  virtual void trayCallback(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

/// The desktop's notification area: icons with a picture, a tooltip, a hidden state and balloon
/// messages, each named by the pair (record's window, record's id). Abstract so that the tray
/// icon component can be tested against a scripted shell. Every call is made on the
/// user-interface thread.
class NotifyShell {
 public:
  /// lastError() after a call that did not get an answer in time.
  static constexpr uint32_t kErrorTimeout = 1460;
  /// lastError() after a call with a record that the shell cannot take (an icon added twice, an
  /// icon that it does not hold).
  static constexpr uint32_t kErrorInvalidParameter = 87;

  enum class Message { kAdd, kModify, kDelete };

  struct SystemVersion {
    int major = 0;
    int minor = 0;
  };

  NotifyShell() = default;
  NotifyShell(const NotifyShell&) = delete;
  NotifyShell& operator=(const NotifyShell&) = delete;
  virtual ~NotifyShell() = default;

  /// Adds, modifies or deletes the icon that the record names, with the fields that its flags
  /// select. Returns true on success; on false, lastError() says why. The shell keeps no pointer
  /// into the record; the window stays in use until the icon is deleted.
  virtual bool notifyIcon(Message message, const NotifyIconData& data) = 0;

  /// The reason for the latest failed notifyIcon(); 0 after a success.
  virtual uint32_t lastError() const = 0;

  /// The major version of the shell's notification-area facility: from 5 on it keeps icons in
  /// a hidden state and shows balloons (the 488-byte record); below 5 it takes the 88-byte
  /// record only. 0 when it cannot be told.
  virtual uint16_t shellMajorVersion() const = 0;

  /// The operating system's version.
  virtual SystemVersion systemVersion() const = 0;
};

/// The desktop's notification area through Qt's tray icon, with balloons as desktop
/// notifications (org.freedesktop.Notifications on the session bus). Needs a QApplication.
std::unique_ptr<NotifyShell> createNotifyShell();
