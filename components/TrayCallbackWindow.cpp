/*
 * Receives the shell's tray reports, finds the icon by the id carried in wParam, and turns each
 * notification into the icon's handler, a pop-up menu or the single-click logic. A single instance
 * is shared through a weak pointer, so it lasts only while some holder keeps a shared_ptr to it.
 * trayCallback wraps dispatch in Dialogs::guard so a failing handler is reported. Left releases
 * without OnMouseUp use the icon's clickPending_ mark together with TSingleClick to tell a click
 * from a double click.
 */
#include "components/TrayCallbackWindow.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>
#include <string>

#include "components/SingleClick.h"
#include "components/TrayIcon.h"
#include "components/TrayIconRegistry.h"
#include "platform/Dialogs.h"

namespace {

void bringToForeground(QWidget* window) {
  window->raise();
  window->activateWindow();
}

// Copies the handler first, so that a handler that replaces itself runs to its end.
template <typename Handler, typename... Args>
void fire(const Handler& handler, Args... args) {
  if (!handler) return;
  // A copy of a std::function is a separate object, so reassigning the handler leaves the running
  // copy intact.
  const Handler copy = handler;
  copy(args...);
}

}  // namespace

std::shared_ptr<TCallbackWindow> TCallbackWindow::instance(Dialogs& dialogs) {
  // While an instance lives, later calls return it and ignore their `dialogs`; once the last
  // holder lets go, the next call makes a new one.
  static std::weak_ptr<TCallbackWindow> current;
  std::shared_ptr<TCallbackWindow> window = current.lock();
  if (!window) {
    window = std::make_shared<TCallbackWindow>(dialogs);
    current = window;
  }
  return window;
}

void TCallbackWindow::trayCallback(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != TrayCallbackMessage) return;
  dialogs_.guard([&] { WMTrayCallback(wParam, lParam); });
}

void TCallbackWindow::WMTrayCallback(uintptr_t wParam, intptr_t lParam) {
  // The registry is searched by the decimal text of wParam.
  TTrayIcon* icon = IconRegistry().find(std::to_string(wParam));
  if (!icon) return;
  // Recorded before the enabled check, so CurrentTrayIcon also names a disabled icon that was
  // reported.
  currentTrayIcon_ = icon;
  if (!icon->Enabled()) return;
  // The position is read from the cursor at dispatch time, not taken from the report.
  const QPoint at = QCursor::pos();
  const int x = at.x();
  const int y = at.y();
  switch (lParam) {
    case kTrayMouseMove:
      fire(icon->OnMouseMove(), icon, TShiftState{0}, x, y);
      return;
    case kTrayLeftButtonDown:
      // A menu replaces OnMouseDown only when one is set and AutoPopup is on.
      if (icon->LBPopupMenu() && icon->AutoPopup())
        popupMenu(icon, icon->LBPopupMenu(), at);
      else
        fire(icon->OnMouseDown(), icon, mbLeft, TShiftState{ssLeft}, x, y);
      return;
    case kTrayLeftButtonUp:
      ActivateFormOnMouseUp();
      // With OnMouseUp set, the single-click detection is skipped.
      if (icon->OnMouseUp())
        fire(icon->OnMouseUp(), icon, mbLeft, TShiftState{ssLeft}, x, y);
      else
        leftButtonUp(icon);
      return;
    case kTrayLeftButtonDoubleClick:
      // The release that follows a double click finds this mark set and clears it, so the
      // TSingleClick made by the first release raises no OnClick.
      icon->clickPending_ = true;
      fire(icon->OnDblClick(), icon);
      return;
    case kTrayRightButtonDown:
      if (icon->RBPopupMenu() && icon->AutoPopup())
        popupMenu(icon, icon->RBPopupMenu(), at);
      else
        fire(icon->OnMouseDown(), icon, mbRight, TShiftState{ssRight}, x, y);
      return;
    case kTrayRightButtonUp:
      ActivateFormOnMouseUp();
      fire(icon->OnMouseUp(), icon, mbRight, TShiftState{ssRight}, x, y);
      return;
    case kTrayMiddleButtonDown:
      fire(icon->OnMouseDown(), icon, mbMiddle, TShiftState{ssMiddle}, x, y);
      return;
    case kTrayMiddleButtonUp:
      ActivateFormOnMouseUp();
      fire(icon->OnMouseUp(), icon, mbMiddle, TShiftState{ssMiddle}, x, y);
      return;
    case kTrayBalloonShow:
      fire(icon->OnBalloonShow(), icon);
      return;
    case kTrayBalloonHide:
      fire(icon->OnBalloonHide(), icon);
      return;
    case kTrayBalloonTimeout:
      fire(icon->OnBalloonTimeout(), icon);
      return;
    case kTrayBalloonUserClick:
      fire(icon->OnBalloonClick(), icon);
      return;
    default:
      return;
  }
}

void TCallbackWindow::ActivateFormOnMouseUp() {
  QWidget* active = QApplication::activeWindow();
  if (active && currentTrayIcon_ && currentTrayIcon_->FormActiveByMouseup())
    bringToForeground(active);
}

// A release without OnMouseUp: the first one marks a click and waits out the double-click
// time; one that finds a click marked ends a double click.
void TCallbackWindow::leftButtonUp(TTrayIcon* icon) {
  // Without an OnClick handler there is nothing to wait for, so any mark is dropped.
  if (!icon->OnClick()) {
    icon->clickPending_ = false;
  } else if (!icon->clickPending_) {
    icon->clickPending_ = true;
    new TSingleClick(icon);
  } else {
    icon->clickPending_ = false;
  }
}

// The owner comes forward first, so that the menu closes when the operator clicks elsewhere.
void TCallbackWindow::popupMenu(TTrayIcon* icon, QMenu* menu, QPoint at) {
  // The guard catches a menu deleted while events are processed.
  const QPointer<QMenu> guarded(menu);
  if (QWidget* form = icon->ownerForm()) {
    bringToForeground(form);
    // Events are processed so the activation takes effect before exec starts its own loop.
    QCoreApplication::processEvents();
  }
  if (guarded) guarded->exec(at);
}
