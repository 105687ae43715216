#pragma once

#include <QImage>
#include <QStyle>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;
class PlayerVideoView;

/// The player's own controls: picture, position bar with time, play, pause, stop, mute, volume
/// and a status line. It only shows and asks; the player behind it decides.
class PlayerWidget : public QWidget {
  Q_OBJECT

 public:
  /// With `ownContextMenu` the widget offers its own right-click menu; without it the right click
  /// goes to the owner.
  PlayerWidget(bool ownContextMenu, int volume, bool muted, QWidget* parent);

  /// Position and length in milliseconds; a negative length is unknown.
  void showPosition(qint64 position, qint64 duration);
  void showStatus(const QString& text);
  void showFrame(const QImage& frame);
  /// Whether a clip is open and whether it plays, for the buttons' availability.
  void showPlaying(bool open, bool playing);

 signals:
  void playRequested();
  void pauseRequested();
  void stopRequested();
  void seekRequested(qint64 position);
  void volumeChanged(int volume);
  void muteChanged(bool muted);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QToolButton* createButton(QStyle::StandardPixmap icon, const QString& name);
  QLayout* createControls(int volume, bool muted);

  bool ownContextMenu_;
  PlayerVideoView* video_;
  QSlider* position_;
  QLabel* time_;
  QToolButton* play_;
  QToolButton* pause_;
  QToolButton* stop_;
  QToolButton* mute_;
  QSlider* volume_;
  QLabel* status_;
};
