#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class Dialogs;
class QDropEvent;
class QWidget;

class TKAddDrop;

/// The drop notice. `target` is the control the names were dropped on, or null when it was
/// destroyed before the notice came; `dropFiles` holds the dropped names in the desktop's order
/// and belongs to this one notice.
using TKDropEvent = std::function<void(TKAddDrop* sender, QWidget* target,
                                       const std::vector<std::string>& dropFiles)>;

/// Makes one control accept files dragged from the desktop and reports each drop as one
/// OnDropFiles notice. Local files arrive as paths in the file system's encoding, other URLs as
/// their encoded text; names are never cut.
///
/// An event filter on the control (and on its viewport when it is a scroll area, where item views
/// receive drops) takes the drag-enter, drag-move and drop events; every other event passes on
/// unchanged. Drops are taken as copies, so the source never deletes the files.
///
/// The notice is raised from the event loop once the drop has finished, so the desktop is not held
/// while the handler works. A failure that leaves the handler is shown in the error box of the
/// Dialogs given at construction. Main thread only.
class TKAddDrop : public QObject {
  Q_OBJECT

 public:
  /// Active, no control. `dialogs` must outlive the component.
  TKAddDrop(QObject* owner, Dialogs& dialogs);
  ~TKAddDrop() override;

  QWidget* Control() const { return control_; }
  /// Moves the component to `control` (null: to none). The previous control stops accepting
  /// drops and loses the filter; the new one gets it and accepts drops when Active. The component
  /// lets go by itself when the control is destroyed.
  void setControl(QWidget* control);

  bool Active() const { return active_; }
  /// Switches the control's acceptance of dropped files.
  void setActive(bool active);

  const TKDropEvent& OnDropFiles() const { return onDropFiles_; }
  void setOnDropFiles(TKDropEvent handler) { onDropFiles_ = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Notification(QObject* component);
  void attach();
  void detach();
  bool takesDrop(const QDropEvent& event) const;
  void takeDrop(QDropEvent& event);
  void raiseDropFiles(QWidget* target, const std::vector<std::string>& dropFiles);

  QWidget* control_ = nullptr;
  TKDropEvent onDropFiles_;
  bool active_ = true;
  Dialogs& dialogs_;
  /// The widgets that carry the filter: the control and, for a scroll area, its viewport as it
  /// was when the control was set.
  std::vector<QPointer<QWidget>> dropSites_;
  QMetaObject::Connection controlWatch_;
};
