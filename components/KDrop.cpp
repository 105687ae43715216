#include "components/KDrop.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/Dialogs.h"

namespace {

/// A local file as the bytes of its path, anything else as the URL's encoded text. The path is
/// decoded as bytes, not as text, so a name that is not UTF-8 still names the same file.
std::string dropName(const QUrl& url) {
  if (!url.isLocalFile()) return url.toEncoded().toStdString();
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // A host is kept in the network form, as QUrl::toLocalFile() gives it.
  if (!url.host().isEmpty()) path.prepend("//" + url.host(QUrl::FullyEncoded).toLatin1());
  return path.toStdString();
}

}  // namespace

TKAddDrop::TKAddDrop(QObject* owner, Dialogs& dialogs) : QObject(owner), dialogs_(dialogs) {}

TKAddDrop::~TKAddDrop() {
  setActive(false);
  detach();
}

void TKAddDrop::setControl(QWidget* control) {
  if (control == control_) return;
  const bool wasActive = active_;
  setActive(false);
  detach();
  control_ = control;
  if (control_) attach();
  setActive(wasActive);
}

void TKAddDrop::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  for (const QPointer<QWidget>& site : dropSites_) {
    if (site) site->setAcceptDrops(active_);
  }
}

void TKAddDrop::Notification(QObject* component) {
  if (component != control_) return;
  // The control is inside its destructor: its widgets must not be touched any more.
  dropSites_.clear();
  setControl(nullptr);
}

void TKAddDrop::attach() {
  dropSites_.emplace_back(control_);
  if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(control_)) {
    dropSites_.emplace_back(scrollArea->viewport());
  }
  for (const QPointer<QWidget>& site : dropSites_) site->installEventFilter(this);
  controlWatch_ = connect(control_, &QObject::destroyed, this, &TKAddDrop::Notification);
}

void TKAddDrop::detach() {
  disconnect(controlWatch_);
  for (const QPointer<QWidget>& site : dropSites_) {
    if (site) site->removeEventFilter(this);
  }
  dropSites_.clear();
}

bool TKAddDrop::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto& drag = static_cast<QDragMoveEvent&>(*event);
      if (takesDrop(drag)) {
        drag.setDropAction(Qt::CopyAction);
        drag.accept();
      } else {
        drag.ignore();
      }
      return true;
    }
    case QEvent::Drop:
      takeDrop(static_cast<QDropEvent&>(*event));
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}

bool TKAddDrop::takesDrop(const QDropEvent& event) const {
  return active_ && event.mimeData() && event.mimeData()->hasUrls() &&
         (event.possibleActions() & Qt::CopyAction);
}

void TKAddDrop::takeDrop(QDropEvent& event) {
  if (!takesDrop(event)) {
    event.ignore();
    return;
  }
  std::vector<std::string> dropFiles;
  for (const QUrl& url : event.mimeData()->urls()) dropFiles.push_back(dropName(url));
  event.setDropAction(Qt::CopyAction);
  event.accept();
  // Each notice keeps its own names: a handler that runs a nested event loop may see the next
  // drop arrive before it has finished with these.
  QMetaObject::invokeMethod(
      this,
      [this, target = QPointer<QWidget>(control_), dropFiles = std::move(dropFiles)] {
        raiseDropFiles(target.data(), dropFiles);
      },
      Qt::QueuedConnection);
}

void TKAddDrop::raiseDropFiles(QWidget* target, const std::vector<std::string>& dropFiles) {
  if (!onDropFiles_) return;
  // A copy, so that a handler may replace itself while it runs.
  const TKDropEvent handler = onDropFiles_;
  dialogs_.guard([&] { handler(this, target, dropFiles); });
}
