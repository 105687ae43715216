#include "app/ReportPassword.h"

#include <QFutureWatcher>
#include <QLineEdit>

#include "platform/DataProtection.h"

ReportPassword::ReportPassword(QLineEdit& field, DataProtection& protection, QObject* parent)
    : QObject(parent), field_(field), protection_(protection) {}

void ReportPassword::load(const std::string& stored) {
  stored_ = stored;
  if (!protection_.isProtected(stored_)) {
    shown_ = QString::fromStdString(stored_);
    field_.setText(shown_);
    return;
  }
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
    watcher->deleteLater();
    keyArrived();
  });
  watcher->setFuture(protection_.keyReady());
}

void ReportPassword::keyArrived() {
  // What the operator typed while the key was on its way stays.
  if (field_.text() != shown_) return;
  try {
    shown_ = QString::fromStdString(protection_.unprotect(stored_));
  } catch (const DataProtectionError&) {
    // Another account's file or a lost key: the operator types the password again.
    return;
  }
  field_.setText(shown_);
}

std::string ReportPassword::stored() const {
  const QString text = field_.text();
  if (protection_.isProtected(stored_) && text == shown_) return stored_;
  return text.isEmpty() ? std::string() : protection_.protect(text.toStdString());
}
