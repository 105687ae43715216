/*
 * Builds the player's controls and turns their use into request signals, without acting on them
 * itself. The constructor creates the picture area and calls createControls, then sets the initial
 * display through showPosition and showPlaying. After that, the owner feeds the state in through
 * the show* methods. The right-click menu copies the buttons' enabled and checked state. Its mute
 * item works through the mute button, so muteChanged comes from one place only.
 */
#include "platform/PlayerWidget.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <climits>

#include "platform/PlayerTimeText.h"
#include "platform/PlayerVideoView.h"

PlayerWidget::PlayerWidget(bool ownContextMenu, int volume, bool muted, QWidget* parent)
    : QWidget(parent), ownContextMenu_(ownContextMenu), video_(new PlayerVideoView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(1);
  layout->addWidget(video_, 1);
  layout->addLayout(createControls(volume, muted));
  // Starts as "00:00 / --:--" with the position bar disabled, and all three transport buttons are
  // disabled until a clip is open.
  showPosition(0, -1);
  showPlaying(false, false);
}

// The buttons show only an icon, so the accessible name is their only text.
QToolButton* PlayerWidget::createButton(QStyle::StandardPixmap icon, const QString& name) {
  auto* button = new QToolButton(this);
  button->setIcon(style()->standardIcon(icon));
  button->setAccessibleName(name);
  button->setAutoRaise(true);
  return button;
}

QLayout* PlayerWidget::createControls(int volume, bool muted) {
  position_ = new QSlider(Qt::Horizontal, this);
  position_->setAccessibleName(QStringLiteral("再生位置"));
  time_ = new QLabel(this);
  play_ = createButton(QStyle::SP_MediaPlay, QStringLiteral("再生"));
  pause_ = createButton(QStyle::SP_MediaPause, QStringLiteral("一時停止"));
  stop_ = createButton(QStyle::SP_MediaStop, QStringLiteral("停止"));
  // The icon matches the initial state here. After this, the toggled handler keeps it in step.
  mute_ = createButton(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume, QStringLiteral("ミュート"));
  mute_->setCheckable(true);
  // These initial values are set before the signals are connected, so building the widget emits
  // neither muteChanged nor volumeChanged.
  mute_->setChecked(muted);
  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setAccessibleName(QStringLiteral("音量"));
  volume_->setRange(0, 100);
  volume_->setValue(volume);
  volume_->setFixedWidth(60);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  // A long error text must not widen the player; the label clips it.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  connect(play_, &QToolButton::clicked, this, &PlayerWidget::playRequested);
  connect(pause_, &QToolButton::clicked, this, &PlayerWidget::pauseRequested);
  connect(stop_, &QToolButton::clicked, this, &PlayerWidget::stopRequested);
  // A seek is asked for only when the operator lets go of the handle. Dragging sends nothing, and
  // showPosition leaves the bar alone while it is held.
  connect(position_, &QSlider::sliderReleased, this, [this] { emit seekRequested(position_->value()); });
  connect(volume_, &QSlider::valueChanged, this, &PlayerWidget::volumeChanged);
  // Fires both for a click on the button and for the context menu's mute item, which sets the
  // button's checked state.
  connect(mute_, &QToolButton::toggled, this, [this](bool on) {
    mute_->setIcon(style()->standardIcon(on ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    emit muteChanged(on);
  });

  auto* positionRow = new QHBoxLayout;
  positionRow->addWidget(position_, 1);
  positionRow->addWidget(time_);
  auto* buttonRow = new QHBoxLayout;
  for (QWidget* control : {static_cast<QWidget*>(play_), static_cast<QWidget*>(pause_),
                           static_cast<QWidget*>(stop_), static_cast<QWidget*>(mute_),
                           static_cast<QWidget*>(volume_)})
    buttonRow->addWidget(control);
  buttonRow->addWidget(status_, 1);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  rows->addLayout(positionRow);
  rows->addLayout(buttonRow);
  return rows;
}

void PlayerWidget::showPosition(qint64 position, qint64 duration) {
  QString length = duration < 0 ? QStringLiteral("--:--") : QString::fromStdString(playerTimeText(duration));
  time_->setText(QString::fromStdString(playerTimeText(position)) + QStringLiteral(" / ") + length);
  // Seeking is offered only for a known positive length. An unknown length (negative) and a zero
  // length both disable the bar.
  position_->setEnabled(duration > 0);
  // While the handle is held, the time text still updates, but the bar's range and value stay put
  // so the handle does not jump away from the operator.
  if (position_->isSliderDown()) return;
  // QSlider holds int. Longer times saturate at INT_MAX, and a negative length gives the range 0
  // to 0.
  position_->setRange(0, static_cast<int>(std::clamp<qint64>(duration, 0, INT_MAX)));
  position_->setValue(static_cast<int>(std::clamp<qint64>(position, 0, INT_MAX)));
}

void PlayerWidget::showStatus(const QString& text) { status_->setText(text); }

void PlayerWidget::showFrame(const QImage& frame) { video_->showFrame(frame); }

void PlayerWidget::showPlaying(bool open, bool playing) {
  play_->setEnabled(open && !playing);
  pause_->setEnabled(open && playing);
  stop_->setEnabled(open);
}

void PlayerWidget::contextMenuEvent(QContextMenuEvent* event) {
  // An ignored event passes on to the parent widget, which can show its own menu.
  if (!ownContextMenu_) {
    event->ignore();
    return;
  }
  QMenu menu(this);
  // Each item is enabled only when its button is, so the menu never offers what the buttons
  // refuse.
  QAction* play = menu.addAction(QStringLiteral("再生"), this, &PlayerWidget::playRequested);
  play->setEnabled(play_->isEnabled());
  QAction* pause = menu.addAction(QStringLiteral("一時停止"), this, &PlayerWidget::pauseRequested);
  pause->setEnabled(pause_->isEnabled());
  QAction* stop = menu.addAction(QStringLiteral("停止"), this, &PlayerWidget::stopRequested);
  stop->setEnabled(stop_->isEnabled());
  menu.addSeparator();
  QAction* mute = menu.addAction(QStringLiteral("ミュート"));
  mute->setCheckable(true);
  mute->setChecked(mute_->isChecked());
  // Checking the item checks the button, whose toggled handler updates the icon and emits
  // muteChanged. The connection ends when the menu is destroyed on return.
  connect(mute, &QAction::toggled, mute_, &QToolButton::setChecked);
  menu.exec(event->globalPos());
}
