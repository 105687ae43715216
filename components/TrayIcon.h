#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/TrayIconTypes.h"
#include "components/TrayImageList.h"
#include "platform/NotifyShell.h"

class Dialogs;
class QWidget;
class TCallbackWindow;

/// One icon in the desktop's notification area for its owner: picture, tooltip, balloon
/// messages, pop-up menus for the left and right button, and mouse and balloon events (these
/// arrive through TCallbackWindow). Up to 100 icons may live in one process. Every call is made
/// on the user-interface thread.
///
/// An owner that stores a design reads it with ReadState() and then calls Loaded(), which adds
/// the icon when Visible is set; an icon made in code shows up when Visible is set to true.
class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  /// `owner` becomes the parent; when it is a window its icon is the fallback picture and it
  /// comes forward before a pop-up menu opens. `designing` makes an icon that is only edited,
  /// never shown. `shell` and `dialogs` outlive the icon. Sends nothing to the shell. Throws
  /// ENotifyIconError when 100 icons live.
  TTrayIcon(QObject* owner, ::NotifyShell& shell, Dialogs& dialogs, bool designing = false);
  /// Removes the icon from the shell; a click still pending is dropped.
  ~TTrayIcon() override;

  /// Shows a balloon of BalloonIcon, BalloonTitle, BalloonText and BalloonTimeout, replacing
  /// one on show. Makes the icon visible first when it is not.
  void ShowBalloon();
  /// Stores the four values through their setters, then shows the balloon as above.
  void ShowBalloon(TBalloonInfoIconFlag iconFlag, const std::string& title, const std::string& text,
                   TBalloonTimeout timeout);

  /// Reads the owner's stored settings for this icon: `readProperties` runs the setters while
  /// the icon is loading. The first call clears TipHelp, so that only a stored tip counts.
  void ReadState(const std::function<void(TTrayIcon&)>& readProperties);
  /// Ends loading; outside design mode adds the icon when Visible is set.
  void Loaded();
  TComponentState ComponentState() const { return componentState_; }

  TImageList* AnimateIcons() const { return animateIcons_; }
  /// Cleared by itself when the image list is destroyed.
  void setAnimateIcons(TImageList* images) { animateIcons_ = images; }
  int AnimateRate() const { return animateRate_; }
  /// At least 10.
  void setAnimateRate(int rate);
  bool AutoPopup() const { return autoPopup_; }
  void setAutoPopup(bool autoPopup) { autoPopup_ = autoPopup; }
  bool Enabled() const { return enabled_; }
  /// While false every notification of the shell is ignored; false also drops a pending click.
  void setEnabled(bool enabled);
  const QIcon& Icon() const { return icon_; }
  /// Copies the picture; a null icon falls back to the owner window's or the application's.
  void setIcon(const QIcon& icon);
  QMenu* LBPopupMenu() const { return lbPopupMenu_; }
  /// Cleared by itself when the menu is destroyed.
  void setLBPopupMenu(QMenu* menu) { lbPopupMenu_ = menu; }
  QMenu* RBPopupMenu() const { return rbPopupMenu_; }
  void setRBPopupMenu(QMenu* menu) { rbPopupMenu_ = menu; }
  std::string TipHelp() const;
  /// Keeps the first 63 CP932 bytes; empty: no tooltip.
  void setTipHelp(const std::string& tip);
  bool Visible() const { return visible_; }
  /// Stays false when there is no picture to show. May throw ENotifyIconError.
  void setVisible(bool visible);
  std::string BalloonTitle() const;
  /// Keeps the first 63 CP932 bytes; sends nothing.
  void setBalloonTitle(const std::string& title);
  std::string BalloonText() const;
  /// Keeps the first 255 CP932 bytes; sends nothing.
  void setBalloonText(const std::string& text);
  TBalloonInfoIconFlag BalloonIcon() const { return balloonIcon_; }
  void setBalloonIcon(TBalloonInfoIconFlag flag) { balloonIcon_ = flag; }
  TBalloonTimeout BalloonTimeout() const { return balloonTimeout_; }
  void setBalloonTimeout(TBalloonTimeout seconds) { balloonTimeout_ = seconds; }
  bool FormActiveByMouseup() const { return formActiveByMouseup_; }
  /// Brings the active window forward at every button release.
  void setFormActiveByMouseup(bool value) { formActiveByMouseup_ = value; }

  const TNotifyEvent& OnClick() const { return onClick_; }
  void setOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
  const TNotifyEvent& OnDblClick() const { return onDblClick_; }
  void setOnDblClick(TNotifyEvent handler) { onDblClick_ = std::move(handler); }
  const TMouseEvent& OnMouseDown() const { return onMouseDown_; }
  void setOnMouseDown(TMouseEvent handler) { onMouseDown_ = std::move(handler); }
  const TMouseEvent& OnMouseUp() const { return onMouseUp_; }
  void setOnMouseUp(TMouseEvent handler) { onMouseUp_ = std::move(handler); }
  const TMouseMoveEvent& OnMouseMove() const { return onMouseMove_; }
  void setOnMouseMove(TMouseMoveEvent handler) { onMouseMove_ = std::move(handler); }
  const TNotifyEvent& OnBalloonShow() const { return onBalloonShow_; }
  void setOnBalloonShow(TNotifyEvent handler);
  const TNotifyEvent& OnBalloonHide() const { return onBalloonHide_; }
  void setOnBalloonHide(TNotifyEvent handler);
  const TNotifyEvent& OnBalloonTimeout() const { return onBalloonTimeout_; }
  void setOnBalloonTimeout(TNotifyEvent handler);
  const TNotifyEvent& OnBalloonClick() const { return onBalloonClick_; }
  void setOnBalloonClick(TNotifyEvent handler);

  /// The id in the shell's record and in IconRegistry().
  int IconID() const { return iconId_; }
  /// Whether the shell holds the icon.
  bool Added() const { return added_; }
  /// Whether a left click waits to become OnClick.
  bool ClickPending() const { return clickPending_; }
  uint16_t ShellMajorVersion() const { return shellMajorVersion_; }
  bool WinXPOrLater() const { return winXPOrLater_; }

 private:
  friend class TCallbackWindow;
  friend class TSingleClick;

  void NotifyShell(TNotifyAction action);
  void fillRecord(TNotifyAction action);
  bool retryTimedOutAdd();
  const QIcon* CurrentIconHandle();
  void IconChanged();
  void WarnBalloonEvents();
  /// The owner when it is a window.
  QWidget* ownerForm() const;
  bool designing() const { return componentState_ & csDesigning; }

  ::NotifyShell& shell_;
  Dialogs& dialogs_;
  TComponentState componentState_ = 0;

  QPointer<TImageList> animateIcons_;
  int animateRate_ = 500;
  bool autoPopup_ = true;
  bool enabled_ = true;
  QIcon icon_;
  QPointer<QMenu> lbPopupMenu_;
  QPointer<QMenu> rbPopupMenu_;
  std::string tipHelp_;  // CP932 bytes, as are the balloon texts
  bool visible_ = false;
  TNotifyEvent onClick_;
  TNotifyEvent onDblClick_;
  TMouseMoveEvent onMouseMove_;
  TMouseEvent onMouseDown_;
  TMouseEvent onMouseUp_;

  int iconId_ = 0;
  bool added_ = false;
  std::unique_ptr<NotifyIconData> notifyData_;  // none in design mode
  bool clickPending_ = false;
  bool readingStarted_ = false;
  uint16_t shellMajorVersion_ = 0;
  bool winXPOrLater_ = false;

  std::string balloonTitle_;
  std::string balloonText_;
  TBalloonTimeout balloonTimeout_ = 10;
  TBalloonInfoIconFlag balloonIcon_ = biifNone;
  TNotifyEvent onBalloonHide_;
  TNotifyEvent onBalloonTimeout_;
  TNotifyEvent onBalloonClick_;
  TNotifyEvent onBalloonShow_;
  bool formActiveByMouseup_ = false;

  std::shared_ptr<TCallbackWindow> callbackWindow_;  // shared by the icons that run
  QIcon fallbackIcon_;  // the owner's or the application's picture while it is handed out
};
