#pragma once

#include <QImage>
#include <QWidget>

/// The player's picture area: the latest video frame scaled to fit, black where there is none.
class PlayerVideoView : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerVideoView(QWidget* parent);

  /// Shows `frame`; a null image clears the picture.
  void showFrame(const QImage& frame);
  bool hasFrame() const { return !frame_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage frame_;
};
