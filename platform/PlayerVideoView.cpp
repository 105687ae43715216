/*
 * Keeps the latest video frame and paints it scaled to fit with its aspect ratio kept, centred on
 * black.
 */
#include "platform/PlayerVideoView.h"

#include <QPainter>

PlayerVideoView::PlayerVideoView(QWidget* parent) : QWidget(parent) {
  // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Lets the layout shrink the picture area to nothing before the controls below it.
  setMinimumHeight(0);
}

void PlayerVideoView::showFrame(const QImage& frame) {
  frame_ = frame;
  update();
}

void PlayerVideoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (frame_.isNull()) return;
  // A 640x480 frame in an 800x400 view becomes 533x400, drawn 133 pixels from the left.
  QSize size = frame_.size().scaled(this->size(), Qt::KeepAspectRatio);
  QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, frame_);
}
