#pragma once

#include <QObject>
#include <QPointer>

class TTrayIcon;

/// Tells a single left click on a tray icon from the first half of a double click: waits the
/// system's double-click time plus 50 ms on the user-interface thread, then runs
/// SingleClickDone and deletes itself. Made by the release that marks the click; a child of the
/// icon, so it goes with the icon and a pending click is dropped.
class TSingleClick : public QObject {
  Q_OBJECT

 public:
  explicit TSingleClick(TTrayIcon* icon);

 private:
  /// Raises OnClick when the icon still has a click marked, then clears the mark.
  void SingleClickDone();

  QPointer<TTrayIcon> icon_;
};
