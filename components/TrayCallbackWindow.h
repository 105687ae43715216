#pragma once

#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "platform/NotifyShell.h"

class Dialogs;
class QMenu;
class TTrayIcon;

/// The receiving end of the shell's reports for every tray icon of the process: finds the icon
/// by its id and turns mouse messages and balloon notifications into the icon's events and
/// pop-up menus. One instance lives while any icon that runs holds it.
class TCallbackWindow : public NotifyCallbackWindow {
 public:
  /// The process's window, made on first use with `dialogs` for its error box.
  static std::shared_ptr<TCallbackWindow> instance(Dialogs& dialogs);

  explicit TCallbackWindow(Dialogs& dialogs) : dialogs_(dialogs) {}

  /// Runs WMTrayCallback for TrayCallbackMessage, showing a failure of a handler or a menu in
  /// the error box; drops every other message.
  void trayCallback(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  /// Dispatches one report: `wParam` is the icon's id, `lParam` a TrayNotification. Reports for
  /// an id that no icon has, for a disabled icon or of an unknown kind are dropped. Throws what
  /// an event handler or a menu throws.
  void WMTrayCallback(uintptr_t wParam, intptr_t lParam);

  /// The icon that the latest report was for, while it lives.
  TTrayIcon* CurrentTrayIcon() const { return currentTrayIcon_; }

 private:
  void ActivateFormOnMouseUp();
  void leftButtonUp(TTrayIcon* icon);
  void popupMenu(TTrayIcon* icon, QMenu* menu, QPoint at);

  Dialogs& dialogs_;
  QPointer<TTrayIcon> currentTrayIcon_;
};
