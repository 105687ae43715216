/*
 * A tray icon component that keeps one shell notification record and sends add, modify, delete,
 * balloon and show or hide messages through NotifyShell. Texts are stored as code-page bytes cut
 * to fixed byte limits, and the getters turn them back into text. At design time no record exists,
 * so nothing reaches the shell. During loading, from ReadState to Loaded, visibility changes are
 * held until Loaded adds the icon. Each icon takes an id from IconRegistry when built and returns
 * it when destroyed, and all running icons share one callback window.
 */
#include "components/TrayIcon.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "components/TrayCallbackWindow.h"
#include "components/TrayIconRegistry.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"

namespace {

// Limits in code-page bytes applied to the stored texts; a cut counts bytes, not characters.
constexpr size_t kTipBytes = 63;
constexpr size_t kBalloonTitleBytes = 63;
constexpr size_t kBalloonTextBytes = 255;
// The smallest rate setAnimateRate stores.
constexpr int kMinAnimateRate = 10;
// At most five waits of 100 ms each, 500 ms in all, before a timed-out add is given up.
constexpr int kAddRetryWaits = 5;
constexpr auto kAddRetryWait = std::chrono::milliseconds(100);

constexpr const char* kRegisterError = "タスクトレイにアイコンを登録できません。";
constexpr const char* kBalloonError =
    "タスクトレイアイコンのバルーンメッセージ表示が切り替えられません。";
constexpr const char* kVisibilityError = "タスクトレイアイコンの表示が切り替えられません。";
constexpr const char* kBalloonWarning =
    "OnBalloon系イベントはWindows XP/2003などの環境でのみ有効です。\r\n"
    "作成アプリケーションの対応OSには充分注意してください。";
constexpr const char* kBalloonWarningCaption = "注意";

// Process-wide, so the design-time warning is shown once, whichever icon triggers it.
bool balloonWarningShown = false;

// Clears state flags when it goes out of scope, on every path.
struct ClearState {
  TComponentState& state;
  TComponentState flags;
  // Only the given flags are removed; any others set meanwhile stay.
  ~ClearState() { state &= ~flags; }
};

// The first `limit` CP932 bytes of a UTF-8 text.
std::string codePageCut(const std::string& utf8, size_t limit) {
  return toCodePage(utf8).substr(0, limit);
}

// Copies bytes and a terminating zero into a record field that holds them.
template <size_t N>
void putField(char (&field)[N], const std::string& bytes) {
  // Bytes beyond the field's room are cut so that the terminating zero always fits.
  const size_t n = std::min(bytes.size(), N - 1);
  std::memcpy(field, bytes.data(), n);
  field[n] = '\0';
}

}  // namespace

TTrayIcon::TTrayIcon(QObject* owner, ::NotifyShell& shell, Dialogs& dialogs, bool designing)
    : QObject(owner), shell_(shell), dialogs_(dialogs) {
  if (designing) componentState_ |= csDesigning;
  shellMajorVersion_ = shell_.shellMajorVersion();
  const ::NotifyShell::SystemVersion system = shell_.systemVersion();
  // True from version 5.1 on: 5.1 and 6.0 pass, 5.0 does not.
  winXPOrLater_ = system.major > 5 || (system.major == 5 && system.minor > 0);
  // The check comes before add, so a full registry throws before an id is taken; the destructor
  // does not run for a constructor that throws.
  if (IconRegistry().full()) throw ENotifyIconError(kRegisterError);
  iconId_ = IconRegistry().add(this);
  // Default tip, cleared by the first ReadState so that a loaded component keeps only the tip it
  // stores.
  tipHelp_ = "TipHelp";
  if (!designing) {
    callbackWindow_ = TCallbackWindow::instance(dialogs_);
    notifyData_ = std::make_unique<NotifyIconData>();
    // The record size follows the shell's major version.
    notifyData_->size = shellMajorVersion_ >= 5 ? kNotifyIconDataV2Size : kNotifyIconDataV1Size;
    notifyData_->callbackMessage = TrayCallbackMessage;
    notifyData_->id = static_cast<uint32_t>(iconId_);
  }
}

TTrayIcon::~TTrayIcon() {
  if (!designing() && added_) NotifyShell(naDelete);
  IconRegistry().remove(iconId_);
}

// The stored values go out as they are: read back as text, a character cut in half at the byte
// limit would be lost.
void TTrayIcon::ShowBalloon() {
  NotifyShell(naHideBalloon);
  NotifyShell(naShowBalloon);
}

void TTrayIcon::ShowBalloon(TBalloonInfoIconFlag iconFlag, const std::string& title,
                            const std::string& text, TBalloonTimeout timeout) {
  balloonIcon_ = iconFlag;
  setBalloonTitle(title);
  setBalloonText(text);
  balloonTimeout_ = timeout;
  NotifyShell(naHideBalloon);
  NotifyShell(naShowBalloon);
}

void TTrayIcon::ReadState(const std::function<void(TTrayIcon&)>& readProperties) {
  componentState_ |= csLoading | csReading;
  // csReading is cleared on return even when readProperties throws, while csLoading stays set
  // until Loaded.
  const ClearState endReading{componentState_, csReading};
  if (!readingStarted_) {
    readingStarted_ = true;
    setTipHelp("");
  }
  readProperties(*this);
}

void TTrayIcon::Loaded() {
  // Reset so that the next ReadState clears the tip again.
  readingStarted_ = false;
  // Loading ends even when the add fails, so that later settings reach the shell.
  const ClearState endLoading{componentState_, csLoading};
  if (!designing()) NotifyShell(naAdd);
}

void TTrayIcon::setAnimateRate(int rate) {
  // The comparison is made before the minimum is applied, so a rate of 5 stores 10.
  if (rate == animateRate_) return;
  animateRate_ = std::max(rate, kMinAnimateRate);
}

void TTrayIcon::setEnabled(bool enabled) {
  enabled_ = enabled;
  // Dropping the mark makes a waiting TSingleClick raise nothing.
  if (!enabled) clickPending_ = false;
}

void TTrayIcon::setIcon(const QIcon& icon) {
  // Only assignment to itself is skipped; any other icon, even an equal one, updates the shell.
  if (&icon == &icon_) return;
  icon_ = icon;
  if (!designing()) IconChanged();
}

std::string TTrayIcon::TipHelp() const { return textOfCodePageBytes(tipHelp_); }

void TTrayIcon::setTipHelp(const std::string& tip) {
  const std::string bytes = codePageCut(tip, kTipBytes);
  // The cut bytes are compared, so a change lying past the limit sends nothing.
  if (bytes == tipHelp_) return;
  tipHelp_ = bytes;
  if (!designing()) IconChanged();
}

void TTrayIcon::setVisible(bool visible) {
  if (visible == visible_) return;
  // Without any icon, its own or a fallback, the icon cannot be shown and visible_ stays false.
  visible_ = visible && CurrentIconHandle() != nullptr;
  if (designing() || (componentState_ & csLoading)) return;
  // Shells from version 5 on can hide an added icon by its state, keeping it registered; older
  // ones delete it and add it again.
  const bool keepsHidden = shellMajorVersion_ >= 5;
  if (visible_)
    NotifyShell(added_ && keepsHidden ? naShowIcon : naAdd);
  else if (added_)
    NotifyShell(keepsHidden ? naHideIcon : naDelete);
}

std::string TTrayIcon::BalloonTitle() const { return textOfCodePageBytes(balloonTitle_); }

void TTrayIcon::setBalloonTitle(const std::string& title) {
  balloonTitle_ = codePageCut(title, kBalloonTitleBytes);
}

std::string TTrayIcon::BalloonText() const { return textOfCodePageBytes(balloonText_); }

void TTrayIcon::setBalloonText(const std::string& text) {
  balloonText_ = codePageCut(text, kBalloonTextBytes);
}

void TTrayIcon::setOnBalloonShow(TNotifyEvent handler) {
  onBalloonShow_ = std::move(handler);
  WarnBalloonEvents();
}

void TTrayIcon::setOnBalloonHide(TNotifyEvent handler) {
  onBalloonHide_ = std::move(handler);
  WarnBalloonEvents();
}

void TTrayIcon::setOnBalloonTimeout(TNotifyEvent handler) {
  onBalloonTimeout_ = std::move(handler);
  WarnBalloonEvents();
}

void TTrayIcon::setOnBalloonClick(TNotifyEvent handler) {
  onBalloonClick_ = std::move(handler);
  WarnBalloonEvents();
}

void TTrayIcon::NotifyShell(TNotifyAction action) {
  if (!notifyData_) return;  // design mode: the shell never hears of the icon
  fillRecord(action);
  NotifyIconData& data = *notifyData_;
  using Message = ::NotifyShell::Message;
  switch (action) {
    case naAdd:
      // A hidden icon is not added, so Loaded on a hidden icon sends nothing.
      if (!visible_) return;
      data.window = callbackWindow_.get();
      // The retry runs only on systems from 5.1 on and only after a timeout.
      if (shell_.notifyIcon(Message::kAdd, data) ||
          (winXPOrLater_ && shell_.lastError() == ::NotifyShell::kErrorTimeout &&
           retryTimedOutAdd())) {
        added_ = true;
        return;
      }
      throw ENotifyIconError(kRegisterError);
    case naModify:
      if (!shell_.notifyIcon(Message::kModify, data)) throw ENotifyIconError(kRegisterError);
      return;
    case naDelete:
      // The delete's result is not checked; the icon counts as removed either way.
      shell_.notifyIcon(Message::kDelete, data);
      added_ = false;
      return;
    case naShowBalloon:
    case naHideBalloon:
      // Showing a balloon on a hidden icon first makes it visible, which adds it, then sends the
      // show again; hiding a balloon of a hidden icon does nothing.
      if (!visible_) {
        if (action == naHideBalloon) return;
        setVisible(true);
        if (visible_) NotifyShell(naShowBalloon);
        return;
      }
      if (!shell_.notifyIcon(Message::kModify, data)) throw ENotifyIconError(kBalloonError);
      return;
    case naShowIcon:
    case naHideIcon:
      if (!shell_.notifyIcon(Message::kModify, data)) throw ENotifyIconError(kVisibilityError);
      return;
  }
}

void TTrayIcon::fillRecord(TNotifyAction action) {
  NotifyIconData& data = *notifyData_;
  data.icon = CurrentIconHandle();
  const bool modern = shellMajorVersion_ >= 5;
  if (modern && (action == naShowBalloon || action == naHideBalloon)) {
    data.flags = kNifInfo | kNifMessage;
    // Seconds to milliseconds: a timeout of 10 is sent as 10000.
    data.timeout = balloonTimeout_ * 1000u;
    std::memset(data.infoTitle, 0, sizeof data.infoTitle);
    std::memset(data.info, 0, sizeof data.info);
    if (action == naShowBalloon) {
      putField(data.infoTitle, balloonTitle_);
      // An empty balloon text is sent as a single space.
      putField(data.info, balloonText_.empty() ? std::string(" ") : balloonText_);
      data.infoFlags = static_cast<uint32_t>(balloonIcon_);
    }
  } else if (modern && (action == naShowIcon || action == naHideIcon)) {
    data.flags = kNifState;
    data.state = action == naHideIcon ? kNisHidden : 0;
    // The mask covers the shared bit too, and it is always sent cleared.
    data.stateMask = kNisHidden | kNisSharedIcon;
  } else {
    // Older shells and every other action send the icon, the tip and the callback message; the tip
    // flag is set only for a non-empty tip.
    putField(data.tip, tipHelp_);
    data.flags = kNifMessage | kNifIcon | (tipHelp_.empty() ? 0 : kNifTip);
  }
}

// A shell that is slow to start may time out on the add and still take the icon, so the first
// wait is followed by a probe before adding again.
bool TTrayIcon::retryTimedOutAdd() {
  using Message = ::NotifyShell::Message;
  for (int waits = 1; waits <= kAddRetryWaits; ++waits) {
    std::this_thread::sleep_for(kAddRetryWait);
    // The probe runs only after the first wait: when the modify succeeds, the timed-out add is
    // taken to have gone through.
    if (waits == 1 && shell_.notifyIcon(Message::kModify, *notifyData_)) return true;
    if (shell_.notifyIcon(Message::kAdd, *notifyData_)) return true;
    // Any error other than a timeout ends the retries at once.
    if (shell_.lastError() != ::NotifyShell::kErrorTimeout) return false;
  }
  return false;
}

const QIcon* TTrayIcon::CurrentIconHandle() {
  if (!icon_.isNull()) return &icon_;
  QWidget* form = ownerForm();
  // Fallback order: the owner form's icon when one was set on it, else the application's icon. The
  // copy is kept in a member so the returned pointer stays valid until the next call.
  if (form && form->testAttribute(Qt::WA_SetWindowIcon) && !form->windowIcon().isNull())
    fallbackIcon_ = form->windowIcon();
  else
    fallbackIcon_ = QGuiApplication::windowIcon();
  return fallbackIcon_.isNull() ? nullptr : &fallbackIcon_;
}

void TTrayIcon::IconChanged() {
  // Changes before the icon is added reach the shell with the add itself.
  if (added_) NotifyShell(naModify);
}

void TTrayIcon::WarnBalloonEvents() {
  // The warning appears only at design time, never during loading or reading, and once per
  // process.
  if (!designing() || (componentState_ & (csLoading | csReading)) || balloonWarningShown) return;
  balloonWarningShown = true;
  dialogs_.showMessage(kBalloonWarning, kBalloonWarningCaption, Dialogs::Icon::Warning);
}

QWidget* TTrayIcon::ownerForm() const {
  QWidget* owner = qobject_cast<QWidget*>(parent());
  // The parent counts as the owner form only when it is a top-level window.
  return owner && owner->isWindow() ? owner : nullptr;
}
