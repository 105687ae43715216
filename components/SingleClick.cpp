#include "components/SingleClick.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

#include "components/TrayIcon.h"
#include "platform/Dialogs.h"

namespace {

// Past the double-click time, so that the double-click message of a double click has come.
constexpr int kMarginMs = 50;

}  // namespace

TSingleClick::TSingleClick(TTrayIcon* icon) : QObject(icon), icon_(icon) {
  const int wait = QGuiApplication::styleHints()->mouseDoubleClickInterval() + kMarginMs;
  QTimer::singleShot(wait, Qt::PreciseTimer, this, &TSingleClick::SingleClickDone);
}

void TSingleClick::SingleClickDone() {
  deleteLater();
  if (!icon_) return;
  TTrayIcon* icon = icon_;
  const bool raise = icon->OnClick() && icon->clickPending_;
  // The mark goes before the handler runs, so that a failing handler does not leave it set for
  // the next click to find.
  icon->clickPending_ = false;
  if (!raise) return;
  const TNotifyEvent handler = icon->OnClick();
  icon->dialogs_.guard([&] { handler(icon); });
}
