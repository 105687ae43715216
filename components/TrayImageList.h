#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

/// A list of pictures of one size, the frames that a tray icon may show in turn.
class TImageList : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  QList<QIcon> images;
};
