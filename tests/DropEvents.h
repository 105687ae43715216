#pragma once

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

/// Drag-and-drop events as the window system delivers them, for tests of drop targets.

struct DragResult {
  bool enterAccepted;
  bool moveAccepted;
  bool dropAccepted;
  Qt::DropAction dropAction;
};

inline std::unique_ptr<QMimeData> urlData(const std::vector<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
  return data;
}

inline std::unique_ptr<QMimeData> fileData(const std::vector<std::string>& paths) {
  std::vector<QUrl> urls;
  for (const std::string& path : paths)
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  return urlData(urls);
}

/// Drags `data` over `site` and drops it there, as the window system delivers it; the source
/// offers copy and move and proposes move, as file managers do.
inline DragResult dragAndDrop(QWidget* site, const QMimeData& data) {
  const QPoint pos(5, 5);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  DragResult result{};
  QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(site, &enter);
  result.enterAccepted = enter.isAccepted();
  QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(site, &move);
  result.moveAccepted = move.isAccepted();
  QDropEvent drop(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
  drop.setDropAction(Qt::MoveAction);
  QCoreApplication::sendEvent(site, &drop);
  result.dropAccepted = drop.isAccepted();
  result.dropAction = drop.dropAction();
  return result;
}

